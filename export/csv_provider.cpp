/*
 * Turns the cells held by TcxSheetProvider into CSV text and writes it to a file stream opened as
 * soon as the provider is created. Three free functions format the values that are not text:
 * doubles through std::to_chars, currency amounts from their scaled integer, and date-times from
 * serial days. The separators start from their defaults and may be replaced, in order, through
 * AddSeparator. Commit then formats, quotes and writes every row at once. Commit moves the stream
 * out of the provider, so a second Commit throws.
 */
#include "export/csv_provider.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace cx {

namespace {

// The cell limits of the spreadsheet programs that read the file.
constexpr int kMaxCols = 16384;
// Passed to TcxSheetProvider by the constructor as the largest sheet it will hold.
constexpr int kMaxRows = 1048576;

// Only the first '.' is replaced, which is enough because to_chars writes at most one. A mark of
// "." leaves the text unchanged.
void ReplaceDecimalPoint(std::string& AText, std::string_view ADecimalMark) {
  if (ADecimalMark == ".") return;
  if (const auto at = AText.find('.'); at != std::string::npos) AText.replace(at, 1, ADecimalMark);
}

}  // namespace

// Plain to_chars gives the shortest text that reads back as the same double, in fixed or exponent
// form, whichever is shorter, so 1e20 comes out as "1e+20". 64 bytes hold any such text.
std::string cxNumberText(double AValue, std::string_view ADecimalMark) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
  std::string text(buffer, result.ptr);
  ReplaceDecimalPoint(text, ADecimalMark);
  return text;
}

// Example with mark ",": -12345 gives "-1,2345"; 5000 gives "0,5" once the trailing zeros of
// "5000" are cut; 20000 gives "2" with no mark at all.
std::string cxCurrencyText(std::int64_t AScaled, std::string_view ADecimalMark) {
  const bool negative = AScaled < 0;
  // Through unsigned arithmetic, so that the most negative amount has a magnitude too.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(AScaled) : static_cast<std::uint64_t>(AScaled);
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / 10000);
  std::uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    // The fraction is below 10,000, so four digits and the terminator fit.
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
    std::string places(digits);
    while (places.back() == '0') places.pop_back();
    text.append(ADecimalMark);
    text += places;
  }
  return text;
}

std::string cxDateTimeText(double ADays) {
  // NaN or infinity gives an empty cell.
  if (!std::isfinite(ADays)) return {};
  // Whole seconds; a time that rounds up to midnight belongs to the next day.
  const long long seconds = std::llround(ADays * 86400.0);
  // This is floor division, so a negative time falls on the day before. For seconds = -1, days =
  // -1 and secondOfDay = 86399, which prints as 23:59:59.
  long long days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  const long long secondOfDay = seconds - days * 86400;
  // Days since 1 March of year 0 in the proleptic Gregorian calendar, then the civil date.
  const long long z = days - 25569 + 719468;  // 30 December 1899 is 25,569 days before 1970
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);

  char buffer[64];
  // Day 0 prints only the time, so 0.5 gives "12:00:00". Midnight of any other day prints only the
  // date. Day 0 at midnight prints "00:00:00".
  const bool hasDate = days != 0;
  const bool hasTime = secondOfDay != 0 || !hasDate;
  int n = 0;
  if (hasDate) n = std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld", year, month, day);
  if (hasTime)
    std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n), "%s%02lld:%02lld:%02lld", hasDate ? " " : "",
                  secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
  // snprintf always leaves a terminated string, so the buffer converts as a C string.
  return buffer;
}

// ---------------------------------------------------------------------------------------

const TcxExportProviderClass& TcxCSVExportProvider::ClassInfo() {
  // The registry calls these three functions without an instance; Create hands out the provider
  // already counted once.
  static const TcxExportProviderClass info{&TcxCSVExportProvider::ExportType, &TcxCSVExportProvider::ExportName,
                                           &TcxCSVExportProvider::Create};
  return info;
}

TcxIntf<IcxExportProvider> TcxCSVExportProvider::Create(const std::string& AFileName) {
  // The TcxIntf constructor counts the first reference; the last Release deletes the provider.
  return TcxIntf<IcxExportProvider>(static_cast<IcxExportProvider*>(new TcxCSVExportProvider(AFileName)));
}

// kMaxCols and kMaxRows bound the sheet in the base class. The stream is created here, so the
// target file exists from the start.
TcxCSVExportProvider::TcxCSVExportProvider(const std::string& AFileName)
    : TcxSheetProvider(AFileName, kMaxCols, kMaxRows) {
  FStream = std::make_unique<TFileStreamEx>(AFileName);
}

TcxCSVExportProvider::~TcxCSVExportProvider() = default;

// Only the separator interface is added here; every other request falls back to the sheet
// provider's answer.
bool TcxCSVExportProvider::QueryInterface(const TcxGUID& AIID, void** AObj) {
  if (AIID == IcxExportWithSeparators::IID) {
    *AObj = static_cast<IcxExportWithSeparators*>(this);
    AddRef();
    return true;
  }
  return TcxSheetProvider::QueryInterface(AIID, AObj);
}

// Calls one, two and three replace the cell separator, the decimal mark and the quote, and later
// calls are ignored. An empty call still uses up its place: after "" and ".", ";" stays and the
// decimal mark becomes ".".
void TcxCSVExportProvider::AddSeparator(std::string_view ASeparator) {
  std::string* const targets[] = {&FCellSeparator, &FDecimalMark, &FQuote};
  if (FSeparatorsGiven >= 3) return;
  std::string* target = targets[FSeparatorsGiven++];
  if (!ASeparator.empty()) target->assign(ASeparator);
}

std::string TcxCSVExportProvider::CellText(const TcxSheetCell& ACell) const {
  using Kind = TcxSheetCell::Kind;
  switch (ACell.kind) {
    case Kind::Blank: return {};
    // A Boolean cell keeps its value in the integer field.
    case Kind::Boolean: return ACell.integer ? "TRUE" : "FALSE";
    case Kind::Integer: return std::to_string(ACell.integer);
    case Kind::Float: return cxNumberText(ACell.number, FDecimalMark);
    case Kind::Currency: return cxCurrencyText(ACell.integer, FDecimalMark);
    case Kind::DateTime: return cxDateTimeText(ACell.number);
    case Kind::Text: return ACell.text;
  }
  return {};
}

// A cell is quoted only when it holds the separator, the quote or a line feed. Each quote inside
// is doubled: with quote ", the text a"b is written as "a""b".
std::string TcxCSVExportProvider::Quoted(const std::string& AText) const {
  const bool needed = AText.find(FCellSeparator) != std::string::npos || AText.find(FQuote) != std::string::npos ||
                      AText.find('\n') != std::string::npos;
  if (!needed || FQuote.empty()) return AText;
  std::string out = FQuote;
  for (std::size_t at = 0; at < AText.size();) {
    if (AText.compare(at, FQuote.size(), FQuote) == 0) {
      out += FQuote;
      out += FQuote;
      at += FQuote.size();
    } else {
      out.push_back(AText[at++]);
    }
  }
  out += FQuote;
  return out;
}

void TcxCSVExportProvider::Commit() {
  if (!FStream) throw EcxExportData(cxGetResourceString(scxCsvWrite));
  // The stream's destructor removes the unfinished file when anything here fails.
  const std::unique_ptr<TFileStreamEx> stream = std::move(FStream);
  // The UTF-8 byte order mark comes first.
  stream->Write("\xEF\xBB\xBF", 3);
  std::string line;
  for (int row = 0; row < RowCount(); ++row) {
    line.clear();
    for (int col = 0; col < ColCount(); ++col) {
      if (col > 0) line += FCellSeparator;
      line += Quoted(CellText(Cell(col, row)));
    }
    // Every row ends with CR LF, the last row too.
    line += "\r\n";
    stream->Write(line.data(), line.size());
  }
  stream->Commit();
}

}  // namespace cx
