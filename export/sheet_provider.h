#pragma once
// The common part of the providers that keep a sheet of typed cells and write it out only at
// Commit: the .xlsx workbook (through libxlsxwriter) and the CSV text. They receive the very
// calls the .xls writer receives from the grid layout, so all three files hold the same
// cells, merges, widths and heights; each decides only how to write them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_framework.h"

namespace cx {

// One cell as the layout left it.
struct TcxSheetCell {
  enum class Kind : std::uint8_t { Blank, Boolean, Integer, Float, Currency, DateTime, Text };
  Kind kind = Kind::Blank;
  bool merged = false;     // inside a merged rectangle: its style is the rectangle's
  int style = 0;           // index in the file's style table
  std::int64_t integer = 0;  // Boolean (0 or 1), Integer, Currency (amount × 10,000)
  double number = 0;         // Float; DateTime as days since 30 December 1899
  std::string text;          // Text, valid UTF-8 without carriage returns
};

class TcxSheetProvider : public TcxCustomExportProvider, public IcxExportProvider {
 public:
  // IcxUnknown
  bool QueryInterface(const TcxGUID& AIID, void** AObj) override;
  int AddRef() override { return TcxCustomExportProvider::AddRef(); }
  int Release() override { return TcxCustomExportProvider::Release(); }

  // IcxExportProvider, Commit aside
  const TcxCacheCellStyle* StyleOfCell(int ACol, int ARow) override;
  const TcxCacheCellStyle* StyleAt(int AStyleIndex) override;
  int AddStyle(TcxCacheCellStyle& AStyle) override;
  void PutBoolean(int ACol, int ARow, bool AValue) override;
  void PutCurrency(int ACol, int ARow, std::int64_t AValue) override;
  void PutFloat(int ACol, int ARow, double AValue) override;
  void PutDateTime(int ACol, int ARow, double AValue) override;
  void PutInteger(int ACol, int ARow, std::int32_t AValue) override;
  void PutText(int ACol, int ARow, std::string_view AText) override;
  void PutWideText(int ACol, int ARow, std::u16string_view AText) override;
  void ApplyStyle(int ACol, int ARow, int AStyleIndex) override;
  void CopyStyle(int ACol, int ARow, int ASrcCol, int ASrcRow) override;
  void ApplyStyleRecord(int ACol, int ARow, const TcxCacheCellStyle& AStyle) override;
  void ApplyMergedStyle(int ACol, int ARow, int ARowCount, int AColCount, int AStyleIndex) override;
  void MergeRange(int ACol, int ARow, int ARowCount, int AColCount) override;
  void PutValue(int ACol, int ARow, const ExportValue& AValue) override;
  void DefineColumnWidth(int ACol, int AWidth) override;
  void DefineDefaultStyle(const TcxCacheCellStyle& AStyle) override;
  void DefineSize(int AColCount, int ARowCount, bool AShowGridLines) override;
  void DefineRowHeight(int ARow, int AHeight) override;
  void PutGraphic(int ACol, int ARow, std::span<const std::uint8_t> APicture) override;
  void PutImage(int ACol, int ARow, std::span<const std::uint8_t> APngImage) override;
  bool AcceptsImages() override { return false; }

  // The sheet as the layout left it; -1 before DefineSize.
  int ColCount() const { return FColCount; }
  int RowCount() const { return FRowCount; }
  bool ShowGridLines() const { return FShowGridLines; }
  const TcxSheetCell& Cell(int ACol, int ARow) const {
    return FCells[static_cast<std::size_t>(ARow) * static_cast<std::size_t>(FColCount) + static_cast<std::size_t>(ACol)];
  }
  // Merged rectangles in the order they came, clipped to the sheet.
  const std::vector<TcxRect>& Merges() const { return FMerges; }
  // Pixels; -1 for a column or row that got no size.
  int ColumnWidth(int ACol) const;
  int RowHeight(int ARow) const;
  // The registered style with that index; the default style for an index not registered.
  const TcxCacheCellStyle& ResolveStyle(int AStyleIndex) const;

 protected:
  // A sheet of at most AMaxCols × AMaxRows cells: the limits of the file format.
  TcxSheetProvider(const std::string& AFileName, int AMaxCols, int AMaxRows);
  ~TcxSheetProvider() override;

 private:
  // Whether the cell lies inside the sheet; fails before DefineSize.
  bool CheckCell(int ACol, int ARow) const;
  TcxSheetCell& At(int ACol, int ARow) {
    return FCells[static_cast<std::size_t>(ARow) * static_cast<std::size_t>(FColCount) + static_cast<std::size_t>(ACol)];
  }
  // Gives a cell a value; the style and the merge stay.
  TcxSheetCell* ValueCell(int ACol, int ARow, TcxSheetCell::Kind AKind);

  const int FMaxCols;
  const int FMaxRows;
  int FColCount = -1;
  int FRowCount = -1;
  bool FShowGridLines = false;
  std::vector<TcxSheetCell> FCells;  // row by row
  std::vector<TcxRect> FMerges;
  std::vector<int> FColumnWidths;
  std::vector<int> FRowHeights;
  TcxExportStyleManager* FStyleCache = nullptr;
};

}  // namespace cx
