#include "export/xlsx_provider.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include <xlsxwriter.h>

namespace cx {

namespace {

// The cell limits of the format.
constexpr int kMaxCols = 16384;
constexpr int kMaxRows = 1048576;
// The longest text a cell holds.
constexpr std::size_t kMaxTextBytes = 32767;

// The workbook until it is written; freed without writing when anything fails first.
struct WorkbookDeleter {
  void operator()(lxw_workbook* AWorkbook) const { lxw_workbook_free(AWorkbook); }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, WorkbookDeleter>;

[[noreturn]] void Fail(lxw_error AError) {
  throw EcxExportData(cxGetResourceString(scxXlsxWrite) + ": " + lxw_strerror(AError));
}

void Check(lxw_error AError) {
  if (AError != LXW_NO_ERROR) Fail(AError);
}

// 0x00BBGGRR to the library's 0xRRGGBB, in which 0 means "no colour" and black has a value
// of its own.
lxw_color_t RgbOf(TColor AColor) {
  const lxw_color_t rgb = ((AColor & 0xFF) << 16) | (AColor & 0xFF00) | ((AColor >> 16) & 0xFF);
  return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb;
}

std::uint8_t BorderOf(const TcxCellBorders& ABorder) {
  if (ABorder.NoLine || ABorder.LineWidth <= 0) return LXW_BORDER_NONE;
  if (ABorder.LineWidth == 1) return LXW_BORDER_THIN;
  if (ABorder.LineWidth == 2) return LXW_BORDER_MEDIUM;
  return LXW_BORDER_THICK;
}

// The number formats the .xls writer gives dates, times and amounts.
constexpr std::uint8_t kFormatDateTime = 22;
constexpr std::uint8_t kFormatDate = 14;
constexpr std::uint8_t kFormatTime = 21;
constexpr std::uint8_t kFormatCurrency = 7;

// Spreadsheets count 29 February 1900 as a day, so day numbers up to 28 February 1900 move
// one down onto their count; and the number format follows the value's parts.
std::pair<double, std::uint8_t> SpreadsheetDateTime(double ADays) {
  const double whole = std::trunc(ADays);
  if (whole != 0 && whole <= 60) ADays -= 1;
  if (std::trunc(ADays) == 0) return {ADays, kFormatTime};
  if (ADays - std::trunc(ADays) == 0) return {ADays, kFormatDate};
  return {ADays, kFormatDateTime};
}

// The formats of one workbook, one per style and number format in use.
class FormatTable {
 public:
  FormatTable(lxw_workbook* AWorkbook, const TcxSheetProvider& ASheet) : FWorkbook(AWorkbook), FSheet(ASheet) {}

  lxw_format* Get(int AStyle, std::uint8_t ANumberFormat) {
    const auto key = std::make_pair(AStyle, ANumberFormat);
    if (auto it = FFormats.find(key); it != FFormats.end()) return it->second;
    lxw_format* format = Make(FSheet.ResolveStyle(AStyle), ANumberFormat);
    FFormats.emplace(key, format);
    return format;
  }

  // The number format a cell is shown in: the one its value needs, else its style's.
  static std::uint8_t NumberFormatOf(const TcxSheetCell& ACell, const TcxCacheCellStyle& AStyle) {
    if (ACell.kind == TcxSheetCell::Kind::Currency) return kFormatCurrency;
    if (ACell.kind == TcxSheetCell::Kind::DateTime) return SpreadsheetDateTime(ACell.number).second;
    return AStyle.Format > 0 && AStyle.Format < 256 ? static_cast<std::uint8_t>(AStyle.Format) : 0;
  }

 private:
  lxw_format* Make(const TcxCacheCellStyle& AStyle, std::uint8_t ANumberFormat) {
    lxw_format* f = workbook_add_format(FWorkbook);
    if (!f) Fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
    const std::string font = cxUtf16ToUtf8(cxGetFontName(AStyle));
    if (!font.empty()) format_set_font_name(f, font.c_str());
    if (AStyle.FontSize > 0) format_set_font_size(f, AStyle.FontSize);
    if (AStyle.FontStyle & cfsBold) format_set_bold(f);
    if (AStyle.FontStyle & cfsItalic) format_set_italic(f);
    if (AStyle.FontStyle & cfsUnderline) format_set_underline(f, LXW_UNDERLINE_SINGLE);
    if (AStyle.FontStyle & cfsStrikeOut) format_set_font_strikeout(f);
    format_set_font_color(f, RgbOf(AStyle.FontColor));

    switch (AStyle.AlignText) {
      case catLeft: format_set_align(f, LXW_ALIGN_LEFT); break;
      case catCenter: format_set_align(f, LXW_ALIGN_CENTER); break;
      case catRight: format_set_align(f, LXW_ALIGN_RIGHT); break;
    }
    // As in the .xls: text at the top of its cell, wrapped unless the style keeps one line.
    format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
    if (!AStyle.SingleLine) format_set_text_wrap(f);

    // The window colour is no fill, as in the .xls, so the sheet's grid lines show there.
    if (AStyle.BrushStyle == cbsSolid && AStyle.BrushBkColor != cxDefaultCellStyle().BrushBkColor) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_bg_color(f, RgbOf(AStyle.BrushBkColor));
    }

    using SetLine = void (*)(lxw_format*, std::uint8_t);
    using SetColor = void (*)(lxw_format*, lxw_color_t);
    const struct {
      TcxBorderSide side;
      SetLine line;
      SetColor color;
    } sides[] = {{bLeft, format_set_left, format_set_left_color},
                 {bTop, format_set_top, format_set_top_color},
                 {bRight, format_set_right, format_set_right_color},
                 {bBottom, format_set_bottom, format_set_bottom_color}};
    for (const auto& s : sides) {
      const TcxCellBorders& border = AStyle.Borders[s.side];
      if (const std::uint8_t line = BorderOf(border); line != LXW_BORDER_NONE) {
        s.line(f, line);
        s.color(f, RgbOf(border.LineColor));
      }
    }

    if (ANumberFormat != 0) format_set_num_format_index(f, ANumberFormat);
    return f;
  }

  lxw_workbook* FWorkbook;
  const TcxSheetProvider& FSheet;
  std::map<std::pair<int, std::uint8_t>, lxw_format*> FFormats;
};

// A text as the format takes it: at most 32,767 bytes, cut between characters.
const char* CellText(const std::string& AText, std::string& ABuffer) {
  if (AText.size() <= kMaxTextBytes) return AText.c_str();
  std::size_t n = kMaxTextBytes;
  while (n > 0 && (static_cast<unsigned char>(AText[n]) & 0xC0) == 0x80) --n;
  ABuffer.assign(AText, 0, n);
  return ABuffer.c_str();
}

}  // namespace

std::string cxWorksheetName(const std::string& AFileName) {
  std::string name = cxExtractFileNamePart(AFileName);
  if (const auto dot = name.find_last_of('.'); dot != std::string::npos) name.erase(dot);
  std::u16string wide = cxUtf8ToUtf16(name);
  for (char16_t& c : wide)
    if (std::u16string_view(u"[]:*?/\\").find(c) != std::u16string_view::npos) c = u'_';
  // Thirty-one characters, a surrogate pair not cut in half.
  std::size_t characters = 0, end = 0;
  while (end < wide.size() && characters < 31) {
    end += (wide[end] >= 0xD800 && wide[end] <= 0xDBFF && end + 1 < wide.size()) ? 2 : 1;
    ++characters;
  }
  wide.resize(end);
  // A name may not begin or end with an apostrophe.
  if (!wide.empty() && wide.front() == u'\'') wide.front() = u'_';
  if (!wide.empty() && wide.back() == u'\'') wide.back() = u'_';
  if (wide.empty()) return "Аркуш1";
  return cxUtf16ToUtf8(wide);
}

const TcxExportProviderClass& TcxXLSXExportProvider::ClassInfo() {
  static const TcxExportProviderClass info{&TcxXLSXExportProvider::ExportType, &TcxXLSXExportProvider::ExportName,
                                           &TcxXLSXExportProvider::Create};
  return info;
}

TcxIntf<IcxExportProvider> TcxXLSXExportProvider::Create(const std::string& AFileName) {
  return TcxIntf<IcxExportProvider>(static_cast<IcxExportProvider*>(new TcxXLSXExportProvider(AFileName)));
}

TcxXLSXExportProvider::TcxXLSXExportProvider(const std::string& AFileName)
    : TcxSheetProvider(AFileName, kMaxCols, kMaxRows), FSheetName(cxWorksheetName(AFileName)) {
  FTarget = std::make_unique<TcxTargetFile>(AFileName);
  FSizeFactor = std::max(cxScreenPixelsPerInch() / 96.0, 1.0);
}

TcxXLSXExportProvider::~TcxXLSXExportProvider() = default;

void TcxXLSXExportProvider::Commit() {
  if (!FTarget) throw EcxExportData(cxGetResourceString(scxXlsxWrite));
  // The target's destructor removes the unfinished file when anything here fails.
  const std::unique_ptr<TcxTargetFile> target = std::move(FTarget);

  // The library writes the whole file by name at the end; it writes our temporary file,
  // which then takes the target's place.
  lxw_workbook_options options{};
  WorkbookPtr workbook(workbook_new_opt(target->TempFileName().c_str(), &options));
  if (!workbook) Fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
  // The name is made valid beforehand; should the library still refuse it, it would say so on
  // standard error, so it is asked first.
  const char* name = FSheetName.c_str();
  if (workbook_validate_sheet_name(workbook.get(), name) != LXW_NO_ERROR) name = "Аркуш1";
  lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), name);
  if (!sheet) Fail(LXW_ERROR_PARAMETER_VALIDATION);
  if (!ShowGridLines()) worksheet_gridlines(sheet, LXW_HIDE_ALL_GRIDLINES);

  // The sizes the .xls writer gives: widths in characters of the default font, heights in
  // points. The library takes a width without the five pixels of padding the file adds.
  for (int col = 0; col < ColCount(); ++col) {
    const int pixels = ColumnWidth(col);
    if (pixels < 0) continue;
    const double characters = std::min(pixels * 36.6 / 256 / FSizeFactor, 255.0);
    Check(worksheet_set_column(sheet, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col),
                               std::max(characters - 5.0 / 7.0, 0.0), nullptr));
  }
  for (int row = 0; row < RowCount(); ++row) {
    const int pixels = RowHeight(row);
    if (pixels < 0) continue;
    const double points = std::min(std::round(pixels * 20 / (1.325 * FSizeFactor)), 8192.0) / 20;
    Check(worksheet_set_row(sheet, static_cast<lxw_row_t>(row), points, nullptr));
  }

  FormatTable formats(workbook.get(), *this);
  auto formatOf = [&](const TcxSheetCell& cell) {
    return formats.Get(cell.style, FormatTable::NumberFormatOf(cell, ResolveStyle(cell.style)));
  };
  for (const TcxRect& r : Merges()) {
    // A rectangle of one cell is no merge; the library refuses it.
    if (r.Left == r.Right && r.Top == r.Bottom) continue;
    Check(worksheet_merge_range(sheet, static_cast<lxw_row_t>(r.Top), static_cast<lxw_col_t>(r.Left),
                                static_cast<lxw_row_t>(r.Bottom), static_cast<lxw_col_t>(r.Right), "",
                                formatOf(Cell(r.Left, r.Top))));
  }

  std::string buffer;
  for (int row = 0; row < RowCount(); ++row) {
    for (int col = 0; col < ColCount(); ++col) {
      const TcxSheetCell& cell = Cell(col, row);
      const auto r = static_cast<lxw_row_t>(row);
      const auto c = static_cast<lxw_col_t>(col);
      lxw_format* format = formatOf(cell);
      switch (cell.kind) {
        case TcxSheetCell::Kind::Blank: Check(worksheet_write_blank(sheet, r, c, format)); break;
        case TcxSheetCell::Kind::Boolean: Check(worksheet_write_boolean(sheet, r, c, cell.integer != 0, format)); break;
        case TcxSheetCell::Kind::Integer:
          Check(worksheet_write_number(sheet, r, c, static_cast<double>(cell.integer), format));
          break;
        case TcxSheetCell::Kind::Currency:
          Check(worksheet_write_number(sheet, r, c, static_cast<double>(cell.integer) / 10000.0, format));
          break;
        case TcxSheetCell::Kind::Float: Check(worksheet_write_number(sheet, r, c, cell.number, format)); break;
        case TcxSheetCell::Kind::DateTime:
          Check(worksheet_write_number(sheet, r, c, SpreadsheetDateTime(cell.number).first, format));
          break;
        case TcxSheetCell::Kind::Text: Check(worksheet_write_string(sheet, r, c, CellText(cell.text, buffer), format)); break;
      }
    }
  }

  // Closing writes the file and frees the workbook, whatever it answers.
  const lxw_error error = workbook_close(workbook.release());
  if (error != LXW_NO_ERROR) Fail(error);
  target->Commit();
}

}  // namespace cx
