#pragma once
// The file formats the export action offers, in the save dialog's order: the .xls workbook
// first, as it always was, then the .xlsx workbook and CSV text. Shared by the window and
// orvant-export, so that both pick a format by the same rule.

#include <array>
#include <optional>
#include <string_view>

namespace browser {

enum class TExportFormat { Xls, Xlsx, Csv };

struct TExportFormatEntry {
  TExportFormat format;
  std::string_view extension;  // without the dot
  std::string_view filter;     // the save dialog's filter
};

inline constexpr std::array<TExportFormatEntry, 3> kExportFormats{{
    {TExportFormat::Xls, "xls", "Microsoft Excel 4.0 Worksheet (*.xls)"},
    {TExportFormat::Xlsx, "xlsx", "Книга Excel (*.xlsx)"},
    {TExportFormat::Csv, "csv", "CSV (*.csv)"},
}};

inline const TExportFormatEntry& ExportFormatEntry(TExportFormat format) {
  for (const TExportFormatEntry& e : kExportFormats)
    if (e.format == format) return e;
  return kExportFormats[0];
}

inline bool SameAsciiIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The format of an extension ("xlsx", "CSV"), or nothing.
inline std::optional<TExportFormat> ExportFormatOfExtension(std::string_view extension) {
  for (const TExportFormatEntry& e : kExportFormats)
    if (SameAsciiIgnoringCase(e.extension, extension)) return e.format;
  return std::nullopt;
}

// The format a file name asks for by its ending (".xlsx", ".CSV"), or nothing: a name such
// as "Математика Вінницька область, м.Жмеринка" asks for none.
inline std::optional<TExportFormat> ExportFormatOfFileName(std::string_view fileName) {
  const auto slash = fileName.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return ExportFormatOfExtension(name.substr(dot + 1));
}

// The format the export writes: the one the chosen name ends with, else the one whose filter
// was selected, else the .xls workbook.
inline TExportFormat ChosenExportFormat(std::string_view fileName, std::string_view selectedFilter) {
  if (const auto byName = ExportFormatOfFileName(fileName)) return *byName;
  for (const TExportFormatEntry& e : kExportFormats)
    if (e.filter == selectedFilter) return e.format;
  return TExportFormat::Xls;
}

} // namespace browser
