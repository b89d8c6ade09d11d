#pragma once
// The streaming reader of the exam centre's open-data files: ';'-separated text, a header
// line of column names, values optionally in double quotes (a quote inside doubled; a quoted
// value may hold ';' and line breaks), CR LF or LF line ends, UTF-8 with or without a
// byte-order mark or Windows-1251.
//
// The file is read in blocks and never held whole. Only the columns the caller selects are
// handed out; every other field is only stepped over. A handed-out value points into the
// reader's buffer and stays valid until the next call to Next.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace importer {

// Input that cannot be imported. The message is for the person who chose the file.
class ImportError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Where the bytes come from.
class ByteSource {
public:
  virtual ~ByteSource() = default;
  // Reads up to n bytes; 0 only at the end.
  virtual std::size_t Read(char* buffer, std::size_t n) = 0;
  // The whole size in bytes when known (for progress), 0 otherwise.
  virtual std::uint64_t Size() const = 0;
};

class FileSource : public ByteSource {
public:
  // Throws ImportError when the file cannot be opened or is a folder.
  explicit FileSource(const std::filesystem::path& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  std::size_t Read(char* buffer, std::size_t n) override;
  std::uint64_t Size() const override { return size_; }

private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

class MemorySource : public ByteSource {
public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Read(char* buffer, std::size_t n) override;
  std::uint64_t Size() const override { return bytes_.size(); }

private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

enum class TextEncoding { Utf8, Utf8Bom, Windows1251 };

// "UTF-8", "UTF-8 (BOM)", "Windows-1251".
std::string_view EncodingName(TextEncoding encoding);

// The encoding of a file from its first bytes: a byte-order mark means UTF-8; otherwise the
// bytes are UTF-8 when they are valid UTF-8 throughout, else Windows-1251. `head` is the
// first megabyte or the whole file when `whole` is set; when it is not, a character cut off
// at its end does not count against UTF-8.
TextEncoding DetectEncoding(std::string_view head, bool whole);

// Whether bytes are valid UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
// With `allowCutEnd`, a character that is incomplete only because the bytes end is accepted.
bool IsValidUtf8(std::string_view bytes, bool allowCutEnd = false);

struct ReaderLimits {
  // A record (one candidate's line, with the line breaks of its quoted values) longer than
  // this is not an open-data record: the reader stops with an error instead of growing its
  // buffer without end.
  std::size_t maxRecordBytes = std::size_t{1} << 20;
  // How much is read from the source at a time.
  std::size_t blockBytes = std::size_t{4} << 20;
  // How much of the file's start decides the encoding and is checked for being text. Tests
  // make it and the block small, to put block ends everywhere.
  std::size_t detectBytes = std::size_t{1} << 20;
};

class RecordReader {
public:
  // Reads the first block, detects the encoding and refuses what is not text. Throws
  // ImportError for an empty file, a file with NUL bytes in its first megabyte (not text) and
  // a UTF-16 file.
  RecordReader(ByteSource& source, ReaderLimits limits = {});
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  TextEncoding Encoding() const { return encoding_; }

  // The first record: every column name, unquoted, in the file's encoding. Call once, before
  // Next. Throws ImportError for a damaged header (an unterminated quote, an oversized line).
  std::vector<std::string> ReadHeader();

  // Chooses the columns Next hands out: slotOfColumn[i] is the slot of column i, or -1 to
  // step over it. slots is how many slots there are.
  void SelectColumns(std::vector<int> slotOfColumn, int slots);

  struct Record {
    std::uint64_t line = 0;      // line of the file the record starts on; the header is line 1
    std::size_t fieldCount = 0;  // fields the record has
    // The values of the selected columns, by slot, quotes removed and doubled quotes made
    // single; a column the record does not reach is empty.
    std::vector<std::string_view> values;
  };

  // The next record; false at the end of the file. A record may have more or fewer fields
  // than the header: the caller decides. Throws ImportError for an unterminated quote and an
  // oversized record, naming the line.
  bool Next(Record& record);

  // Bytes taken from the source so far (for progress) and its whole size (0 when unknown).
  std::uint64_t BytesRead() const { return bytesRead_; }
  std::uint64_t SourceSize() const { return sourceSize_; }

private:
  enum class Parse { Done, NeedMore };
  Parse ParseRecord(Record& record);
  void Refill();
  // A record past the size limit, starting on `line`; quoteLine names the line of a quote
  // that is still open, or is 0.
  [[noreturn]] void FailOversized(std::uint64_t line, std::uint64_t quoteLine) const;

  ByteSource& source_;
  ReaderLimits limits_;
  TextEncoding encoding_ = TextEncoding::Utf8;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // the record being parsed starts here
  std::size_t end_ = 0;    // bytes read into the buffer end here
  bool eof_ = false;
  std::uint64_t bytesRead_ = 0;
  std::uint64_t sourceSize_ = 0;
  std::uint64_t line_ = 1;  // line of the file at begin_

  std::vector<int> slotOf_;
  std::size_t slots_ = 0;
  std::vector<std::string> unescaped_;  // per slot: a value whose doubled quotes were made single
  std::vector<std::string>* headerNames_ = nullptr;  // while the header is read: every name
  bool blankLine_ = false;  // the record just parsed is an empty line
  // Where the record being parsed stopped for lack of bytes: inside a quoted value that began
  // on this line, or not (0).
  std::uint64_t openQuoteLine_ = 0;
};

} // namespace importer
