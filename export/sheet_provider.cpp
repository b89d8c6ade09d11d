/*
 * Keeps one sheet of typed cells in memory, with its merges, column widths and row heights, so
 * that a derived provider can read it all back through the public accessors when it writes its
 * file. The cells sit in one flat vector, row by row, and their size is fixed by DefineSize.
 * DefineSize must come before any cell call, because CheckCell throws while the counts are still
 * negative. The Put methods replace only a cell's value. ApplyStyle and ApplyMergedStyle store an
 * index into the style manager that is shared per file name. A merged cell keeps its rectangle's
 * style index against later ApplyStyle calls.
 */
#include "export/sheet_provider.h"

#include <algorithm>

namespace cx {

// The limits only feed the clamps in DefineSize. The style manager is looked up by file name here,
// and the destructor clears it.
TcxSheetProvider::TcxSheetProvider(const std::string& AFileName, int AMaxCols, int AMaxRows)
    : TcxCustomExportProvider(AFileName), FMaxCols(AMaxCols), FMaxRows(AMaxRows) {
  FStyleCache = TcxExportStyleManager::GetInstance(AFileName);
}

TcxSheetProvider::~TcxSheetProvider() {
  if (FStyleCache) FStyleCache->Clear();
}

// Only IcxExportProvider is answered here, with one AddRef on success; every other interface ID
// goes to the base class.
bool TcxSheetProvider::QueryInterface(const TcxGUID& AIID, void** AObj) {
  if (AIID == IcxExportProvider::IID) {
    *AObj = static_cast<IcxExportProvider*>(this);
    AddRef();
    return true;
  }
  return TcxCustomExportProvider::QueryInterface(AIID, AObj);
}

// ---------------------------------------------------------------------------------------
// Size

void TcxSheetProvider::DefineSize(int AColCount, int ARowCount, bool AShowGridLines) {
  // Clamping keeps both counts at zero or above from here on, so CheckCell stops throwing. For
  // example, with FMaxCols at 1000, a request for 1500 columns gives 1000 and a request for -3
  // gives 0.
  FColCount = std::clamp(AColCount, 0, FMaxCols);
  FRowCount = std::clamp(ARowCount, 0, FMaxRows);
  FShowGridLines = AShowGridLines;
  // The product is taken in size_t so a large sheet cannot overflow int. A second DefineSize
  // starts over: every cell goes blank with style 0, every width and height goes back to -1, and
  // all merges are dropped.
  FCells.assign(static_cast<std::size_t>(FColCount) * static_cast<std::size_t>(FRowCount), TcxSheetCell{});
  FColumnWidths.assign(static_cast<std::size_t>(FColCount), -1);
  FRowHeights.assign(static_cast<std::size_t>(FRowCount), -1);
  FMerges.clear();
}

bool TcxSheetProvider::CheckCell(int ACol, int ARow) const {
  // A negative count means DefineSize has not run yet; after DefineSize(0, 0, ...) the check
  // returns false for every cell instead of throwing.
  if (FColCount < 0 || FRowCount < 0) throw EcxExportData(cxGetResourceString(scxInvalidCellDimension));
  return ACol >= 0 && ACol < FColCount && ARow >= 0 && ARow < FRowCount;
}

void TcxSheetProvider::DefineColumnWidth(int ACol, int AWidth) {
  // An index outside the sheet is ignored without error. A negative width is stored as 0, so -1
  // marks only columns that were never sized.
  if (ACol < 0 || ACol >= static_cast<int>(FColumnWidths.size())) return;
  FColumnWidths[static_cast<std::size_t>(ACol)] = std::max(AWidth, 0);
}

void TcxSheetProvider::DefineRowHeight(int ARow, int AHeight) {
  if (ARow < 0 || ARow >= static_cast<int>(FRowHeights.size())) return;
  FRowHeights[static_cast<std::size_t>(ARow)] = std::max(AHeight, 0);
}

int TcxSheetProvider::ColumnWidth(int ACol) const {
  // Out-of-range indexes also give -1, the same answer as a column that never got a width.
  if (ACol < 0 || ACol >= static_cast<int>(FColumnWidths.size())) return -1;
  return FColumnWidths[static_cast<std::size_t>(ACol)];
}

int TcxSheetProvider::RowHeight(int ARow) const {
  if (ARow < 0 || ARow >= static_cast<int>(FRowHeights.size())) return -1;
  return FRowHeights[static_cast<std::size_t>(ARow)];
}

// ---------------------------------------------------------------------------------------
// Values

TcxSheetCell* TcxSheetProvider::ValueCell(int ACol, int ARow, TcxSheetCell::Kind AKind) {
  // All three payload fields are cleared, so a cell holds only the value of its last Put; the
  // style index and the merged flag are left untouched.
  if (!CheckCell(ACol, ARow)) return nullptr;
  TcxSheetCell& cell = At(ACol, ARow);
  cell.kind = AKind;
  cell.integer = 0;
  cell.number = 0;
  cell.text.clear();
  return &cell;
}

void TcxSheetProvider::PutBoolean(int ACol, int ARow, bool AValue) {
  // A boolean is kept in the integer field as 0 or 1.
  if (TcxSheetCell* cell = ValueCell(ACol, ARow, TcxSheetCell::Kind::Boolean)) cell->integer = AValue ? 1 : 0;
}

void TcxSheetProvider::PutCurrency(int ACol, int ARow, std::int64_t AValue) {
  if (TcxSheetCell* cell = ValueCell(ACol, ARow, TcxSheetCell::Kind::Currency)) cell->integer = AValue;
}

void TcxSheetProvider::PutFloat(int ACol, int ARow, double AValue) {
  if (TcxSheetCell* cell = ValueCell(ACol, ARow, TcxSheetCell::Kind::Float)) cell->number = AValue;
}

void TcxSheetProvider::PutDateTime(int ACol, int ARow, double AValue) {
  if (TcxSheetCell* cell = ValueCell(ACol, ARow, TcxSheetCell::Kind::DateTime)) cell->number = AValue;
}

void TcxSheetProvider::PutInteger(int ACol, int ARow, std::int32_t AValue) {
  if (TcxSheetCell* cell = ValueCell(ACol, ARow, TcxSheetCell::Kind::Integer)) cell->integer = AValue;
}

void TcxSheetProvider::PutText(int ACol, int ARow, std::string_view AText) {
  // An empty text leaves the cell as it was, as in the .xls.
  if (!CheckCell(ACol, ARow) || AText.empty()) return;
  // The text is stored only after its carriage returns are removed and it is made valid UTF-8; an
  // empty input was already turned away by the check above.
  if (TcxSheetCell* cell = ValueCell(ACol, ARow, TcxSheetCell::Kind::Text))
    cell->text = cxValidUtf8(cxRemoveCarriageReturns(AText));
}

void TcxSheetProvider::PutWideText(int ACol, int ARow, std::u16string_view AText) {
  if (!CheckCell(ACol, ARow) || AText.empty()) return;
  // UTF-16 input goes through the same cell path as PutText but is converted to UTF-8, so every
  // Text cell holds UTF-8.
  if (TcxSheetCell* cell = ValueCell(ACol, ARow, TcxSheetCell::Kind::Text))
    cell->text = cxUtf16ToUtf8(cxRemoveCarriageReturns(AText));
}

void TcxSheetProvider::PutValue(int ACol, int ARow, const ExportValue& AValue) {
  // The value is handed to cxExportValue together with this object's IcxExportProvider view.
  cxExportValue(*static_cast<IcxExportProvider*>(this), ACol, ARow, AValue);
}

// Pictures are dropped here, which matches AcceptsImages returning false.
void TcxSheetProvider::PutGraphic(int, int, std::span<const std::uint8_t>) {}

void TcxSheetProvider::PutImage(int, int, std::span<const std::uint8_t>) {}

// ---------------------------------------------------------------------------------------
// Styles and merges

const TcxCacheCellStyle& TcxSheetProvider::ResolveStyle(int AStyleIndex) const {
  // A negative index, or one at or past Count, falls back to the default cell style instead of
  // failing.
  if (AStyleIndex >= 0 && AStyleIndex < FStyleCache->Count()) return *FStyleCache->GetStyle(AStyleIndex);
  return cxDefaultCellStyle();
}

const TcxCacheCellStyle* TcxSheetProvider::StyleOfCell(int ACol, int ARow) {
  // This returns nullptr both for a cell outside the sheet and for a merged cell, so CopyStyle
  // copies nothing from either.
  if (!CheckCell(ACol, ARow)) return nullptr;
  const TcxSheetCell& cell = At(ACol, ARow);
  // A merged cell takes its rectangle's style, as in the .xls, where it names no style.
  if (cell.merged) return nullptr;
  return &ResolveStyle(cell.style);
}

const TcxCacheCellStyle* TcxSheetProvider::StyleAt(int AStyleIndex) { return FStyleCache->GetStyle(AStyleIndex); }

// The returned index is the number that ApplyStyle stores in a cell's style field.
int TcxSheetProvider::AddStyle(TcxCacheCellStyle& AStyle) { return FStyleCache->RegisterStyle(AStyle); }

void TcxSheetProvider::DefineDefaultStyle(const TcxCacheCellStyle& AStyle) {
  // A copy is registered because AddStyle takes a non-const reference. No cell is changed.
  TcxCacheCellStyle style = AStyle;
  AddStyle(style);
}

void TcxSheetProvider::ApplyStyle(int ACol, int ARow, int AStyleIndex) {
  if (!CheckCell(ACol, ARow)) return;
  TcxSheetCell& cell = At(ACol, ARow);
  // A merged cell keeps the style index its rectangle gave it.
  if (!cell.merged) cell.style = AStyleIndex;
}

void TcxSheetProvider::CopyStyle(int ACol, int ARow, int ASrcCol, int ASrcRow) {
  if (!CheckCell(ASrcCol, ASrcRow)) return;
  // The source's style is registered again and applied to the target, which can be a cell outside
  // the sheet; ApplyStyle then ignores it.
  if (const TcxCacheCellStyle* style = StyleOfCell(ASrcCol, ASrcRow)) ApplyStyleRecord(ACol, ARow, *style);
}

void TcxSheetProvider::ApplyStyleRecord(int ACol, int ARow, const TcxCacheCellStyle& AStyle) {
  // The record is copied because AddStyle takes a non-const reference, and the index it returns is
  // applied at once.
  TcxCacheCellStyle style = AStyle;
  ApplyStyle(ACol, ARow, AddStyle(style));
}

void TcxSheetProvider::MergeRange(int ACol, int ARow, int ARowCount, int AColCount) {
  if (!CheckCell(ACol, ARow) || ARowCount < 1 || AColCount < 1) return;
  // The rectangle is clipped to the sheet but does not mark its cells. For example, with ACol 8,
  // AColCount 5 and FColCount 10, Right becomes min(13, 10) - 1 = 9.
  FMerges.push_back({ACol, ARow, std::min(ACol + AColCount, FColCount) - 1, std::min(ARow + ARowCount, FRowCount) - 1});
}

void TcxSheetProvider::ApplyMergedStyle(int ACol, int ARow, int ARowCount, int AColCount, int AStyleIndex) {
  if (!CheckCell(ACol, ARow)) return;
  // A 1 × 1 request is a plain style change and records no merge.
  if (ARowCount == 1 && AColCount == 1) {
    ApplyStyle(ACol, ARow, AStyleIndex);
    return;
  }
  if (ARowCount < 1 || AColCount < 1) return;
  MergeRange(ACol, ARow, ARowCount, AColCount);
  // The checks above guarantee MergeRange has just pushed, so back() is this rectangle, already
  // clipped, and the loops stay inside the sheet.
  const TcxRect& r = FMerges.back();
  for (int row = r.Top; row <= r.Bottom; ++row) {
    for (int col = r.Left; col <= r.Right; ++col) {
      TcxSheetCell& cell = At(col, row);
      // Once a cell is marked, ApplyStyle leaves it alone, while Put calls can still give it a
      // value.
      cell.merged = true;
      cell.style = AStyleIndex;
    }
  }
}

}  // namespace cx
