// The open-data reader on small inputs: fields, quotes, line ends and line numbers, read whole
// and a byte at a time (so every block boundary falls everywhere once), and the inputs it
// refuses with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "importer/reader.h"

using namespace importer;

namespace {

// Hands out one byte per read: the reader then meets the end of its bytes at every position.
class TrickleSource : public ByteSource {
public:
  // The source holds only a view, so the bytes it was given must outlive it; in ReadBothWays the
  // view points into the test case's string.
  explicit TrickleSource(std::string_view bytes) : bytes_(bytes) {}
  // Hands back at most one byte whatever n asks for, and returns 0 at the end or when n is 0, so a
  // return of 0 is the only signal that the bytes are used up.
  std::size_t Read(char* buffer, std::size_t n) override {
    if (pos_ == bytes_.size() || n == 0) return 0;
    *buffer = bytes_[pos_++];
    return 1;
  }
  // Reports the full length from the start, even while bytes are still unread.
  std::uint64_t Size() const override { return bytes_.size(); }

private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// The outcome of one read: lines[i] is the line number of records[i], so the two vectors always
// grow together.
struct Read {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> records;
  std::vector<std::uint64_t> lines;
  TextEncoding encoding = TextEncoding::Utf8;
};

// Reads the encoding and then the header before any record, and maps each column i to slot i, so
// values[i] is the record's i-th field.
Read ReadAll(ByteSource& source, ReaderLimits limits) {
  RecordReader reader(source, limits);
  Read r;
  r.encoding = reader.Encoding();
  r.header = reader.ReadHeader();
  // Eight slots are more than any record in these tests holds; the widest has three fields.
  constexpr int kColumns = 8;
  std::vector<int> slots(kColumns);
  for (int i = 0; i < kColumns; ++i) slots[static_cast<std::size_t>(i)] = i;
  reader.SelectColumns(slots, kColumns);
  RecordReader::Record record;
  while (reader.Next(record)) {
    std::vector<std::string> fields;
    // fieldCount is the number of fields the record itself has, not the number of slots: "1" gives
    // 1 and "1;2;3" gives 3, so short and long records keep their own width. Each view is copied
    // into a string before the next call to Next.
    for (std::size_t i = 0; i < record.fieldCount; ++i) fields.emplace_back(record.values.at(i));
    r.records.push_back(std::move(fields));
    r.lines.push_back(record.line);
  }
  return r;
}

// Four-byte detection and blocks, so in the byte-at-a-time read even a short header crosses
// several block ends.
ReaderLimits Tiny() {
  ReaderLimits limits;
  limits.detectBytes = 4;
  limits.blockBytes = 4;
  return limits;
}

// Read whole and a byte at a time; both must agree.
Read ReadBothWays(std::string_view bytes) {
  // The whole read uses the default limits and the trickle read uses Tiny; both records and line
  // numbers must match, and the encoding is not compared.
  MemorySource whole(bytes);
  Read a = ReadAll(whole, {});
  TrickleSource trickle(bytes);
  Read b = ReadAll(trickle, Tiny());
  EXPECT_EQ(a.header, b.header);
  EXPECT_EQ(a.records, b.records);
  EXPECT_EQ(a.lines, b.lines);
  return a;
}

using Fields = std::vector<std::string>;

struct Case {
  const char* what;
  std::string input;
  Fields header;
  std::vector<Fields> records;
  std::vector<std::uint64_t> lines;
};

TEST(Reader, FieldsQuotesAndLineEnds) {
  const Case cases[] = {
      {"LF", "a;b;c\n1;2;3\n4;5;6\n", {"a", "b", "c"}, {{"1", "2", "3"}, {"4", "5", "6"}}, {2, 3}},
      {"CR LF", "a;b\r\n1;2\r\n", {"a", "b"}, {{"1", "2"}}, {2}},
      {"no line end at the end", "a;b\n1;2", {"a", "b"}, {{"1", "2"}}, {2}},
      {"quoted ';', doubled quotes and line breaks",
       "a;b\n\"x;y\";\"say \"\"hi\"\"\"\n\"multi\r\nline\";z\n3;\"\"\"\"\n",
       {"a", "b"},
       {{"x;y", "say \"hi\""}, {"multi\r\nline", "z"}, {"3", "\""}},
       {2, 3, 5}},
      {"quoted header and a quoted value ending the line with CR LF", "\"a\";\"b\"\r\n\"1\";\"2\"\r\n",
       {"a", "b"}, {{"1", "2"}}, {2}},
      {"empty fields and a quoted empty value", "a;b;c\n;;\n\"\";x;\n", {"a", "b", "c"}, {{"", "", ""}, {"", "x", ""}}, {2, 3}},
      {"blank lines hold nothing", "\na;b\n\n1;2\r\n\r\n\n3;4\n\n", {"a", "b"}, {{"1", "2"}, {"3", "4"}}, {4, 7}},
      {"a quote inside an unquoted value is a character", "a;b\nx\"y;2\n", {"a", "b"}, {{"x\"y", "2"}}, {2}},
      {"text after a closing quote stays with its field", "a;b\n\"x\"y;2\n", {"a", "b"}, {{"\"x\"y", "2"}}, {2}},
      {"more and fewer fields than the header", "a;b\n1\n1;2;3\n", {"a", "b"}, {{"1"}, {"1", "2", "3"}}, {2, 3}},
      {"byte-order mark", "\xEF\xBB\xBF" "a;b\n1;2\n", {"a", "b"}, {{"1", "2"}}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = ReadBothWays(c.input);
    EXPECT_EQ(r.header, c.header);
    EXPECT_EQ(r.records, c.records);
    EXPECT_EQ(r.lines, c.lines);
  }
}

// A slot of -1 skips a column, and any other value is the column's place in values. With {-1, 1,
// -1, 0}, column d goes to values[0] and column b to values[1], which gives {"4", "x\"y"}. Column
// b's doubled quote arrives undoubled.
TEST(Reader, OnlyTheSelectedColumnsAreHandedOut) {
  MemorySource source("a;b;c;d\n1;\"x\"\"y\";3;4\n5;6\n");
  RecordReader reader(source);
  ASSERT_EQ(reader.ReadHeader().size(), 4u);
  reader.SelectColumns({-1, 1, -1, 0}, 2);
  RecordReader::Record r;
  ASSERT_TRUE(reader.Next(r));
  EXPECT_EQ(r.fieldCount, 4u);
  EXPECT_EQ(r.values, (std::vector<std::string_view>{"4", "x\"y"}));
  ASSERT_TRUE(reader.Next(r));
  EXPECT_EQ(r.fieldCount, 2u);
  EXPECT_EQ(r.values, (std::vector<std::string_view>{"", "6"}));  // the record stops before column d
  EXPECT_FALSE(reader.Next(r));
}

// DetectEncoding's second argument tells whether the bytes are the whole file. When they are not,
// a multi-byte character cut off at the end is still read as UTF-8. When they are the whole file,
// that same cut-off character counts as invalid. Overlong forms, surrogates and code points past
// U+10FFFF also count as invalid, and invalid UTF-8 makes the guess Windows-1251.
TEST(Reader, EncodingFromTheFirstBytes) {
  struct {
    const char* what;
    std::string bytes;
    bool whole;
    TextEncoding expected;
  } cases[] = {
      {"ASCII", "a;b\n1;2\n", true, TextEncoding::Utf8},
      {"Cyrillic UTF-8", "назва;тип\n", true, TextEncoding::Utf8},
      {"byte-order mark", "\xEF\xBB\xBF" "a", true, TextEncoding::Utf8Bom},
      {"Windows-1251", "\xED\xE0\xE7\xE2\xE0;\xF2\xE8\xEF\n", true, TextEncoding::Windows1251},
      {"overlong form", "a\xC0\xAF", true, TextEncoding::Windows1251},
      {"surrogate", "a\xED\xA0\x80", true, TextEncoding::Windows1251},
      {"past U+10FFFF", "a\xF4\x90\x80\x80", true, TextEncoding::Windows1251},
      {"a character cut by the end of the first megabyte", "назва\xD0", false, TextEncoding::Utf8},
      {"the same bytes as a whole file", "назва\xD0", true, TextEncoding::Windows1251},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DetectEncoding(c.bytes, c.whole), c.expected);
  }
  // The reader decides from its first megabyte.
  MemorySource source("\xED\xE0\xE7\xE2\xE0;b\n1;2\n");
  // The encoding is already known right after construction, before any header or record is read.
  EXPECT_EQ(RecordReader(source).Encoding(), TextEncoding::Windows1251);
}

// Returns the message of the first ImportError thrown while reading the header and every record.
// An empty string means the input was read without one; any other exception escapes to the test.
std::string ErrorOf(std::string_view bytes, ReaderLimits limits = {}) {
  try {
    MemorySource source(bytes);
    RecordReader reader(source, limits);
    reader.ReadHeader();
    reader.SelectColumns({0, 1}, 2);
    RecordReader::Record r;
    while (reader.Next(r)) {
    }
  } catch (const ImportError& e) {
    return e.what();
  }
  return "";
}

TEST(Reader, RefusesWhatItCannotReadWithAMessage) {
  ReaderLimits small;
  small.maxRecordBytes = 64;
  const std::string longLine = "a;b\n1;" + std::string(100, 'x') + "\n";
  const std::string openQuote = "a;b\n1;\"never closed\n" + std::string(20, '\n') + std::string(80, 'y') + "\n";
  struct {
    const char* what;
    std::string bytes;
    ReaderLimits limits;
    std::vector<std::string> parts;  // the message holds each of them
  } cases[] = {
      {"empty file", "", {}, {"Файл порожній"}},
      {"only a byte-order mark", "\xEF\xBB\xBF", {}, {"Файл порожній"}},
      {"only line ends", "\r\n\n", {}, {"Файл порожній"}},
      {"not text", std::string("a;b\n\x01\x00\x02", 7), {}, {"не текстовий"}},
      {"UTF-16", "\xFF\xFE" "a\0;\0", {}, {"UTF-16"}},
      {"unterminated quote", "a;b\n1;2\n3;\"open\n4;5\n", {}, {"рядок 3", "не закрито до кінця файлу"}},
      {"a line past the limit", longLine, small, {"рядок 2", "довший за"}},
      {"a quoted value past the limit", openQuote, small, {"рядок 2", "відкрите в рядку 2", "закривної лапки"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = ErrorOf(c.bytes, c.limits);
    // Every case must be refused; a case that reads through without an error fails here.
    ASSERT_FALSE(message.empty());
    for (const auto& part : c.parts) EXPECT_NE(message.find(part), std::string::npos) << message;
  }
}

// With 8-byte blocks, the 5,000-byte quoted value must keep growing the buffer past the block
// size. It is still under the 10,000-byte record limit, so it is read rather than refused.
TEST(Reader, LongRecordsWithinTheLimitGrowTheBuffer) {
  ReaderLimits limits;
  limits.detectBytes = 8;
  limits.blockBytes = 8;
  limits.maxRecordBytes = 10'000;
  const std::string big(5'000, 'z');
  const std::string input = "a;b\n\"" + big + "\";1\n2;3\n";
  MemorySource source(input);
  const Read r = ReadAll(source, limits);
  ASSERT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.records[0][0], big);
  EXPECT_EQ(r.records[1], (Fields{"2", "3"}));
}

} // namespace
