/*
 * Pulls bytes from a ByteSource into one buffer, settles the text encoding from its first bytes,
 * and splits the text into records of ';'-separated fields, quoted values allowed to hold ';',
 * line breaks and doubled quotes. The constructor reads and checks the head and skips a BOM.
 * ReadHeader returns the first record's names, SelectColumns maps columns to slots, and each Next
 * fills a Record with views of just those slots. The views point into the buffer or into
 * unescaped_, so they hold only until the next call to Next, which may move, grow or overwrite
 * both.
 */
#include "importer/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace importer {
namespace {

// Bytes after the data that a block scan may read without looking at them.
constexpr std::size_t kPadding = 64;

std::string Line(std::uint64_t line) { return "рядок " + std::to_string(line); }

// The first ';' or '\n' at or after p, or end. Fields are short (most are a few bytes), so a
// block of sixteen bytes at a time finds most of them with one load.
inline const char* FindDelimiter(const char* p, const char* end) {
#if defined(__SSE2__)
  // Bit i of the mask is set when byte i of the block is ';' or '\n'. For "ab;c" the mask is
  // 0b100, so __builtin_ctz gives 2 and the result is p + 2. Bytes left over after the last full
  // block of sixteen go to the byte loop below.
  const __m128i semicolon = _mm_set1_epi8(';');
  const __m128i newline = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, semicolon), _mm_cmpeq_epi8(v, newline))));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (p < end && *p != ';' && *p != '\n') ++p;
  return p;
}

std::uint64_t CountLineBreaks(const char* p, const char* end) {
  std::uint64_t n = 0;
  while (p < end) {
    // Counts the line breaks inside a quoted value, so that line_ still gives file line numbers
    // for the records after it.
    const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (!found) break;
    ++n;
    p = static_cast<const char*>(found) + 1;
  }
  return n;
}

// A quoted value with its doubled quotes made single.
void Unescape(const char* begin, const char* end, std::string& out) {
  out.clear();
  while (begin < end) {
    // Every quote found is taken as the first of a doubled pair: one quote is kept and the second
    // is skipped. For a""b this gives a"b. ParseRecord calls this only for values it scanned as
    // closed pairs, with the closing quote left outside end.
    const char* quote = static_cast<const char*>(std::memchr(begin, '"', static_cast<std::size_t>(end - begin)));
    if (!quote) {
      out.append(begin, end);
      break;
    }
    out.append(begin, quote + 1);
    begin = quote + 2;  // the second quote of the pair
  }
}

} // namespace

// ---- sources ------------------------------------------------------------------------------

FileSource::FileSource(const std::filesystem::path& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw ImportError("Не вдалося відкрити файл " + path.string() + ": " + std::strerror(errno));
  struct stat st{};
  if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw ImportError("Не вдалося відкрити файл " + path.string() + ": це тека, а не файл");
  }
  // Pipes and other non-regular files report size 0, the "unknown" total that ImportHost::Progress
  // is given.
  size_ = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t FileSource::Read(char* buffer, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, n);
    // A return of 0 means the end of the data. A read interrupted by a signal is simply retried.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    throw ImportError("Не вдалося прочитати файл " + path_.string() + ": " + std::strerror(errno));
  }
}

std::size_t MemorySource::Read(char* buffer, std::size_t n) {
  // Clamped to what is left, so a read past the end returns 0 instead of copying.
  n = std::min(n, bytes_.size() - pos_);
  if (n) std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

// ---- encodings ----------------------------------------------------------------------------

std::string_view EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Utf8Bom: return "UTF-8 (BOM)";
    case TextEncoding::Windows1251: return "Windows-1251";
  }
  return "?";
}

bool IsValidUtf8(std::string_view bytes, bool allowCutEnd) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    // Plain ASCII runs are the common case; skip them eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      // A set high bit in any of the eight bytes stops the fast skip, and the byte loop below
      // takes over from there.
      if (word & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p == end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int length;
    std::uint32_t min;
    std::uint32_t value;
    // The lead byte gives the length and the smallest value that length may encode. A stray
    // continuation byte (0x80–0xBF) or a byte from 0xF8 up fails at once.
    if ((c & 0xE0) == 0xC0) {
      length = 2, min = 0x80, value = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, min = 0x800, value = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, min = 0x10000, value = c & 0x07u;
    } else {
      return false;
    }
    for (int i = 1; i < length; ++i) {
      // A sequence that runs past the end of the slice is accepted only when the slice may have
      // cut a character in two.
      if (p + i == end) return allowCutEnd;
      if ((p[i] & 0xC0) != 0x80) return false;
      value = (value << 6) | (p[i] & 0x3Fu);
    }
    // Rejects overlong forms such as C0 80 for U+0000, values past U+10FFFF, and UTF-16
    // surrogates.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    p += length;
  }
  return true;
}

TextEncoding DetectEncoding(std::string_view head, bool whole) {
  if (head.starts_with("\xEF\xBB\xBF")) return TextEncoding::Utf8Bom;
  // When `whole` is set the head is the entire file, so a sequence cut off at its end is invalid
  // and not merely truncated.
  return IsValidUtf8(head, !whole) ? TextEncoding::Utf8 : TextEncoding::Windows1251;
}

// ---- the reader ---------------------------------------------------------------------------

RecordReader::RecordReader(ByteSource& source, ReaderLimits limits) : source_(source), limits_(limits) {
  // blockBytes is raised to at least the detection size, so the loop below can hold the whole head
  // in the first buffer.
  const std::size_t detect = std::max<std::size_t>(limits_.detectBytes, 4);
  limits_.blockBytes = std::max(limits_.blockBytes, detect);
  limits_.maxRecordBytes = std::max<std::size_t>(limits_.maxRecordBytes, 1);
  capacity_ = limits_.blockBytes;
  buffer_ = std::make_unique<char[]>(capacity_ + kPadding);
  sourceSize_ = source_.Size();
  // The first megabyte decides the encoding; read until it is there or the file ends.
  while (!eof_ && end_ < detect) {
    const std::size_t got = source_.Read(buffer_.get() + end_, capacity_ - end_);
    if (got == 0) eof_ = true;
    end_ += got;
    bytesRead_ += got;
  }
  const std::string_view head(buffer_.get(), std::min(end_, detect));
  if (head.empty()) throw ImportError("Файл порожній");
  if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF"))
    throw ImportError("Файл у кодуванні UTF-16: збережіть його як UTF-8 або Windows-1251");
  if (head.find('\0') != std::string_view::npos)
    throw ImportError("Це не текстовий файл: файл відкритих даних — текст, поля якого розділені «;»");
  // The head counts as the whole file only when the source ended within the detection size.
  encoding_ = DetectEncoding(head, eof_ && end_ <= detect);
  // The three BOM bytes are skipped, so the first header name starts clean.
  if (encoding_ == TextEncoding::Utf8Bom) begin_ = 3;
}

RecordReader::~RecordReader() = default;

void RecordReader::Refill() {
  const std::size_t keep = end_ - begin_;
  // Unparsed bytes move to the front. That move is why views from an earlier record do not outlive
  // the next Next.
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, keep);
    begin_ = 0;
    end_ = keep;
  }
  // A record longer than half a block gets room for a whole block more.
  if (capacity_ - end_ < limits_.blockBytes / 2) {
    const std::size_t grown = end_ + limits_.blockBytes;
    auto bigger = std::make_unique<char[]>(grown + kPadding);
    std::memcpy(bigger.get(), buffer_.get(), end_);
    buffer_ = std::move(bigger);
    capacity_ = grown;
  }
  const std::size_t got = source_.Read(buffer_.get() + end_, capacity_ - end_);
  if (got == 0) eof_ = true;
  end_ += got;
  bytesRead_ += got;
}

void RecordReader::FailOversized(std::uint64_t line, std::uint64_t quoteLine) const {
  const std::size_t max = limits_.maxRecordBytes;
  const std::string limit = max >= 1024 ? std::to_string(max / 1024) + " КБ" : std::to_string(max) + " байтів";
  // quoteLine 0 means the record was not inside an open quote.
  if (quoteLine != 0)
    throw ImportError(Line(line) + ": значення в лапках, відкрите в рядку " + std::to_string(quoteLine) +
                      ", не закрито в межах " + limit + " — бракує закривної лапки");
  throw ImportError(Line(line) + ": запис довший за " + limit + " — це не файл відкритих даних або він пошкоджений");
}

std::vector<std::string> RecordReader::ReadHeader() {
  std::vector<std::string> names;
  // While this points at a vector, ParseRecord stores every field's name there in place of filling
  // slots. It is reset right after so later records fill slots.
  headerNames_ = &names;
  Record record;
  const bool found = Next(record);
  headerNames_ = nullptr;
  if (!found) throw ImportError("Файл порожній");
  return names;
}

void RecordReader::SelectColumns(std::vector<int> slotOfColumn, int slots) {
  slotOf_ = std::move(slotOfColumn);
  // Columns past slotOfColumn's size, or mapped to -1, are read but never stored. unescaped_ holds
  // one owned string per slot for values whose doubled quotes had to be collapsed.
  slots_ = static_cast<std::size_t>(std::max(slots, 0));
  unescaped_.assign(slots_, std::string());
}

bool RecordReader::Next(Record& record) {
  for (;;) {
    // An empty buffer at EOF ends the records. Otherwise it is refilled and parsing starts over.
    if (begin_ == end_) {
      if (eof_) return false;
      Refill();
      continue;
    }
    openQuoteLine_ = 0;
    const std::size_t start = begin_;
    if (ParseRecord(record) == Parse::Done) {
      // The length check runs after a whole record is parsed, so a record just over the limit
      // still fails even if it fit in one read.
      if (begin_ - start > limits_.maxRecordBytes) FailOversized(record.line, 0);
      // Blank lines (the empty line after the last record, mostly) hold nothing.
      if (record.fieldCount == 1 && blankLine_) continue;
      return true;
    }
    // A record still incomplete once its bytes pass the limit fails here, before the buffer grows
    // again.
    if (end_ - begin_ > limits_.maxRecordBytes) FailOversized(line_, openQuoteLine_);
    // Without an open quote, ParseRecord at EOF treats the end of the data as the end of the
    // record and returns Done.
    if (eof_) {
      // Only an open quote makes a record wait for bytes past the end of the file.
      throw ImportError(Line(line_) + ": значення в лапках, відкрите в рядку " + std::to_string(openQuoteLine_) +
                        ", не закрито до кінця файлу");
    }
    Refill();
  }
}

RecordReader::Parse RecordReader::ParseRecord(Record& record) {
  char* const base = buffer_.get();
  const char* p = base + begin_;
  const char* const end = base + end_;
  std::size_t field = 0;
  std::uint64_t breaks = 0;  // line breaks inside quoted values
  if (headerNames_) headerNames_->clear();
  record.values.assign(slots_, std::string_view());
  blankLine_ = false;

  for (;;) {
    const char* valueBegin = p;
    const char* valueEnd;
    const char* delimiter;
    bool escaped = false;
    if (p < end && *p == '"') {
      const char* quote = p + 1;
      for (;;) {
        quote = static_cast<const char*>(std::memchr(quote, '"', static_cast<std::size_t>(end - quote)));
        // A quote on the last byte read so far could be the first of a "" pair, so the parse waits
        // for more bytes unless the file has ended.
        if (!quote || (quote + 1 == end && !eof_)) {
          // Also a quote at the very end of the bytes so far: it may be the first of a pair.
          openQuoteLine_ = line_ + breaks;
          return Parse::NeedMore;
        }
        if (quote + 1 < end && quote[1] == '"') {
          escaped = true;
          quote += 2;
          continue;
        }
        break;
      }
      valueBegin = p + 1;
      valueEnd = quote;
      breaks += CountLineBreaks(valueBegin, valueEnd);
      delimiter = quote + 1;
      // A '\r' right after the closing quote is skipped when '\n' or the end of the file follows,
      // so CRLF lines end cleanly. A '\r' on the last byte read waits for the next byte.
      if (delimiter < end && *delimiter == '\r') {
        if (delimiter + 1 == end && !eof_) return Parse::NeedMore;
        if (delimiter + 1 == end || delimiter[1] == '\n') ++delimiter;
      }
      // For "ab"c; the whole text "ab"c becomes the value and no quotes are removed.
      if (delimiter < end && *delimiter != ';' && *delimiter != '\n') {
        // Text after the closing quote: the field is taken as it stands, quotes and all.
        delimiter = FindDelimiter(delimiter, end);
        if (delimiter == end && !eof_) return Parse::NeedMore;
        valueBegin = p;
        valueEnd = delimiter;
        escaped = false;
        if (valueEnd > valueBegin && valueEnd[-1] == '\r' && (delimiter == end || *delimiter == '\n')) --valueEnd;
      }
    } else {
      delimiter = FindDelimiter(p, end);
      if (delimiter == end && !eof_) return Parse::NeedMore;
      valueEnd = delimiter;
      // A trailing '\r' is trimmed only before '\n' or the end of the data, so a '\r' before ';'
      // stays in the value.
      if (valueEnd > valueBegin && valueEnd[-1] == '\r' && (delimiter == end || *delimiter == '\n')) --valueEnd;
    }

    if (headerNames_) {
      std::string& name = headerNames_->emplace_back();
      if (escaped) Unescape(valueBegin, valueEnd, name);
      else name.assign(valueBegin, valueEnd);
    } else {
      const int slot = field < slotOf_.size() ? slotOf_[field] : -1;
      if (slot >= 0) {
        const auto s = static_cast<std::size_t>(slot);
        if (escaped) {
          Unescape(valueBegin, valueEnd, unescaped_[s]);
          record.values[s] = unescaped_[s];
        } else {
          record.values[s] = std::string_view(valueBegin, static_cast<std::size_t>(valueEnd - valueBegin));
        }
      }
    }
    ++field;

    if (delimiter == end || *delimiter == '\n') {
      // Only a line whose single field is empty and unquoted counts as blank; "" on its own line
      // does not.
      if (field == 1 && valueBegin == p && valueEnd == valueBegin) blankLine_ = true;
      record.line = line_;
      record.fieldCount = field;
      // The record keeps its first line number. line_ then moves past the quoted breaks and the
      // ending newline.
      line_ += breaks + (delimiter == end ? 0 : 1);
      begin_ = delimiter == end ? end_ : static_cast<std::size_t>(delimiter + 1 - base);
      return Parse::Done;
    }
    p = delimiter + 1;
  }
}

} // namespace importer
