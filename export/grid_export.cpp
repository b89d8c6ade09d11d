/*
 * Turns a table or banded table grid view into a spreadsheet through an export provider.
 * ExportGridByType picks the export class from the view's kind and creates it, which creates the
 * target. It then runs DoExport inside the grid's export and update brackets. DoExport collects
 * the records to export and lays out the header and each record as pixel rectangles (visual items)
 * whose edges feed the column and row scales. It arranges the scales into sheet columns and rows,
 * maps every item to a cell range that gets a value or a style, and commits. The banded export
 * reuses the table's record layout; it only lays out bands first and shifts column headers by
 * their band.
 */
#include "export/grid_export.h"

#include <algorithm>
#include <array>

#include "memdata/errors.h"

namespace cx {

using controls::TExBand;
using controls::TExColumnHeader;
using controls::TExEditorKind;
using controls::TExGridLines;
using controls::TExRecordKind;
using controls::TExViewKind;

namespace {

// The four sides in the order every border loop below visits them.
constexpr TcxBorderSide kSides[] = {bLeft, bTop, bRight, bBottom};

// An alignment outside the three listed falls back to left.
TcxAlignText AlignText(TExAlignment AAlignment) {
  switch (AAlignment) {
    case TExAlignment::Left: return catLeft;
    case TExAlignment::Center: return catCenter;
    case TExAlignment::Right: return catRight;
  }
  return catLeft;
}

// A drawn side is one pixel wide in the given colour.
void DrawBorder(TcxCacheCellStyle& AStyle, TcxBorderSide ASide, TColor AColor) {
  AStyle.Borders[ASide].NoLine = false;
  AStyle.Borders[ASide].LineWidth = 1;
  AStyle.Borders[ASide].LineColor = AColor;
}

// A left-out side has no line and zero width, overriding whatever the style held before.
void LeaveOutBorder(TcxCacheCellStyle& AStyle, TcxBorderSide ASide) {
  AStyle.Borders[ASide].NoLine = true;
  AStyle.Borders[ASide].LineWidth = 0;
}

// Tests one side's bit in a border set built with cxBorderBit.
bool Has(TcxBorders ASet, TcxBorderSide ASide) { return (ASet & cxBorderBit(ASide)) != 0; }

TExRect Moved(TExRect ARect, int ADx, int ADy) {
  ARect.left += ADx;
  ARect.right += ADx;
  ARect.top += ADy;
  ARect.bottom += ADy;
  return ARect;
}

// Moves the rectangle down by ATop and clamps both horizontal edges to at least ALeft, so a part
// left of ALeft collapses onto it. Bounds 10..50 with ALeft 30 give 30..50; with ALeft 60 they
// give 60..60, an empty cell.
TExRect RelativeTo(const TExRect& ABounds, int ATop, int ALeft) {
  TExRect r = Moved(ABounds, 0, ATop);
  r.left = std::max(r.left, ALeft);
  r.right = std::max(r.right, ALeft);
  return r;
}

// Only A to Z are lowered, so ".XLS" matches ".xls" while any other characters must match exactly.
bool EndsWithIgnoringCase(const std::string& AText, const std::string& ASuffix) {
  if (AText.size() < ASuffix.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(ASuffix.begin(), ASuffix.end(), AText.end() - static_cast<std::ptrdiff_t>(ASuffix.size()),
                    [&](char a, char b) { return lower(a) == lower(b); });
}

// Copies a table variant into an ExportValue of the matching kind, the BCD fields one by one; an
// array becomes an Empty value.
ExportValue ToExportValue(const memdata::Variant& AValue) {
  using memdata::VarType;
  switch (AValue.Type()) {
    case VarType::Null: return ExportValue::Null();
    case VarType::Boolean: return ExportValue::Boolean(AValue.AsBoolean());
    case VarType::Integer: return ExportValue::Int32(AValue.AsInteger());
    case VarType::Int64: return ExportValue::Int64(AValue.AsInt64());
    case VarType::Double: return ExportValue::Double(AValue.AsDouble());
    case VarType::Currency: return ExportValue::Currency(AValue.AsCurrency().scaled);
    case VarType::Decimal: {
      const memdata::TBcd b = AValue.AsBcd();
      ExportBcd e;
      e.Precision = b.Precision;
      e.SignSpecialPlaces = b.SignSpecialPlaces;
      e.Fraction = b.Fraction;
      return ExportValue::Decimal(e);
    }
    case VarType::DateTime: return ExportValue::DateTime(AValue.AsDateTime().value);
    case VarType::String: return ExportValue::Text(AValue.AsString());
    case VarType::Array: break;
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Entry

std::int32_t cxNumberFormatOf(std::string_view ADisplayFormat) {
  // Only these exact display formats map to a fixed format, with ",0" and "#,##0" treated alike;
  // anything else, including other decimal counts, gets the general format.
  if (ADisplayFormat == "0") return cxNumberFormatFixed0;
  if (ADisplayFormat == "0.00") return cxNumberFormatFixed2;
  if (ADisplayFormat == ",0" || ADisplayFormat == "#,##0") return cxNumberFormatThousands0;
  if (ADisplayFormat == ",0.00" || ADisplayFormat == "#,##0.00") return cxNumberFormatThousands2;
  return cxNumberFormatGeneral;
}

// Appends the extension with its dot unless the name already ends with it in any letter case.
// "Report.XLSX" with "xlsx" stays as it is, and "Report" becomes "Report.xlsx". An empty extension
// leaves the name alone.
std::string cxApplyFileExtension(const std::string& AFileName, const std::string& AFileExt) {
  if (AFileExt.empty()) return AFileName;
  const std::string suffix = "." + AFileExt;
  return EndsWithIgnoringCase(AFileName, suffix) ? AFileName : AFileName + suffix;
}

void ExportGridAsWorkbook(const std::string& AFileName, IGridExportView* AGrid, bool AExpand, bool ASaveAll,
                          bool AUseNativeFormat, const std::string& AFileExt) {
  // Fixed to the spreadsheet type, with no separators.
  ExportGridByType(AFileName, cxExportToExcel, AGrid, AExpand, ASaveAll, AUseNativeFormat, "", "", "", AFileExt);
}

void ExportGridByType(const std::string& AFileName, int AExportType, IGridExportView* AGrid, bool AExpand,
                      bool ASaveAll, bool AUseNativeFormat, const std::string& ASeparator1,
                      const std::string& ASeparator2, const std::string& ASeparator3,
                      const std::string& AFileExt) {
  // A null grid exports nothing and creates no file.
  if (!AGrid) return;
  const std::string fileName = cxApplyFileExtension(AFileName, AFileExt);
  // An unsupported view kind throws here, before any file exists.
  const TcxGridExportClass exportClass = ExportClassForView(AGrid);
  // Creating the export creates the target file; when that fails the grid was not touched.
  std::unique_ptr<TcxGridCustomExport> gridExport = exportClass(fileName, AExportType, AGrid, AGrid);
  gridExport->SetSaveAll(ASaveAll);
  gridExport->SetExpand(AExpand);
  gridExport->SetUseNativeFormat(AUseNativeFormat);
  const std::string separators[] = {ASeparator1, ASeparator2, ASeparator3};
  // Separators reach only a provider that supports them; other providers never see them.
  gridExport->AddSeparators(separators);

  // Both brackets are closed in reverse order on the success path and on the failure path.
  AGrid->BeginExport();
  AGrid->BeginUpdate();
  try {
    gridExport->DoExport();
  } catch (...) {
    // The export object and its provider are destroyed before the grid leaves its update and
    // export state, and the exception is then rethrown unchanged.
    gridExport.reset();
    AGrid->EndUpdate();
    AGrid->EndExport();
    throw;
  }
  gridExport.reset();
  AGrid->EndUpdate();
  AGrid->EndExport();
}

// Only the table and banded table kinds have an export; Other and a null view throw EcxGridExport.
TcxGridExportClass ExportClassForView(const IGridExportView* AView) {
  if (AView) {
    switch (AView->Kind()) {
      case TExViewKind::BandedTable: return &TcxGridBandedTableViewExport::Create;
      case TExViewKind::Table: return &TcxGridTableViewExport::Create;
      case TExViewKind::Other: break;
    }
  }
  throw EcxGridExport(cxGetResourceString(scxNotExistGridView));
}

// ---------------------------------------------------------------------------------------
// Items

TExRect TcxExportVisualItem::GetBoundsRelativeTo(int ATop, int ALeft) const { return RelativeTo(Bounds, ATop, ALeft); }

TExRect TcxExportPattern::GetBoundsRelativeTo(int ATop, int ALeft) const { return RelativeTo(Bounds, ATop, ALeft); }

// ---------------------------------------------------------------------------------------
// TcxGridCustomExport

TcxGridCustomExport::TcxGridCustomExport(const std::string& AFileName, int AExportType, IGridExportView* AGridView,
                                         IGridExportView* AGrid)
    : FExportType(AExportType), FFileName(AFileName), FGrid(AGrid), FGridView(AGridView) {
  // The provider for the type is created for the file here. Its internal cache interface is
  // optional, and whether it is present is recorded once.
  FProvider = TcxExport::Provider(AExportType, AFileName);
  FInternalProvider = Supports<IcxCellInternalCache>(FProvider);
  FInternalProviderSupported = static_cast<bool>(FInternalProvider);
  // A starting value: the table export replaces it with the header height or the first data
  // record's height in LayOutColumnHeaders.
  FDefaultRowHeight = 19;
}

TcxGridCustomExport::~TcxGridCustomExport() = default;

void TcxGridCustomExport::AddSeparators(std::span<const std::string> ASeparators) {
  if (auto withSeparators = Supports<IcxExportWithSeparators>(FProvider)) {
    for (const std::string& s : ASeparators) withSeparators->AddSeparator(s);
  }
}

// Commit runs only after the whole layout is written and BeforeCommit has run; an exception before
// that leaves the provider uncommitted.
void TcxGridCustomExport::DoExport() {
  BuildLayout();
  BeforeCommit();
  FProvider->Commit();
}

// Records must be collected before layout, and both scales must be arranged before cells are
// written; FinishBuild runs on both paths, so per-build state is released even when a step throws.
void TcxGridCustomExport::BuildLayout() {
  PrepareBuild();
  try {
    CollectRecords();
    PrepareDefaultStyle();
    LayOutView();
    FColumns.Arrange();
    FRows.Arrange();
    // Without a visible column or row, no sheet size is defined and no cells are written, yet
    // DoExport still commits.
    if (FColumns.VisibleCount() > 0 && FRows.VisibleCount() > 0) {
      // The sheet hides the spreadsheet program's own grid lines: the cells carry the grid's.
      FProvider->DefineSize(FColumns.VisibleCount(), FRows.VisibleCount(), false);
      WriteCells();
    }
  } catch (...) {
    FinishBuild();
    throw;
  }
  FinishBuild();
}

void TcxGridCustomExport::PrepareBuild() {
  // The grid always holds every record of its table (it has no paging grid mode), so there
  // is no record position to save here.
  FColumns.Add(0);
  // Edge 0 is always on both scales, so the first sheet column and row start at the layout's left
  // and top.
  FRows.Add(0);
  // One empty slot per grid column, filled lazily by ColumnInfo; a negative count gives no slots.
  FColumnInfos.assign(static_cast<std::size_t>(std::max(0, FGridView->ColumnCount())), std::nullopt);
}

bool TcxGridCustomExport::IsChosen(int ARecord) const { return FGridView->RecordSelected(ARecord); }

bool TcxGridCustomExport::HasChosenRecords() const { return FGridView->SelectedRecordCount() > 0; }

void TcxGridCustomExport::CollectRecords() {
  // Without a selection every record is exported, whatever SaveAll says.
  FSaveAll = FSaveAll || !HasChosenRecords();
  FGridView->BeginUpdate();
  try {
    // Expanding a group row inserts its rows right after it: the count is read again at
    // every step, and they are visited later in the same walk.
    for (int i = 0; i < FGridView->RecordCount(); ++i) {
      if (!FSaveAll && !IsChosen(i)) continue;
      // Expansion is requested only when expanding was asked for and the record can expand; the
      // record itself is exported either way.
      if (FExpand && FGridView->RecordExpandable(i)) FGridView->SetRecordExpanded(i, true);
      FRecordsList.push_back(i);
    }
  } catch (...) {
    FGridView->EndUpdate();
    throw;
  }
  FGridView->EndUpdate();
}

void TcxGridCustomExport::PrepareDefaultStyle() {
  // Built from the background params with no borders and left alignment, it becomes the provider's
  // default and also an indexed style that WriteCells applies to every cell.
  FDefaultStyle = MakeCellStyle(FGridView->BackgroundParams(), std::nullopt, 0, TExAlignment::Left);
  FProvider->DefineDefaultStyle(FDefaultStyle);
  FDefaultStyleIndex = FProvider->AddStyle(FDefaultStyle);
}

TcxCacheCellStyle TcxGridCustomExport::MakeCellStyle(const TExViewParams& AParams, std::optional<TColor> ABorderColor,
                                                     TcxBorders ABorders, TExAlignment AAlignment) {
  TcxCacheCellStyle s = cxDefaultCellStyle();
  s.BrushBkColor = AParams.color.ColorRef();
  s.FontColor = AParams.textColor.ColorRef();
  // Each distinct font name is converted to UTF-16 once and cached in FFontNames, which is
  // searched linearly.
  auto name = std::find_if(FFontNames.begin(), FFontNames.end(),
                           [&](const auto& entry) { return entry.first == AParams.font.name; });
  if (name == FFontNames.end()) {
    FFontNames.emplace_back(AParams.font.name, cxUtf8ToUtf16(AParams.font.name));
    name = FFontNames.end() - 1;
  }
  cxSetFontName(s, name->second);
  // Each set font flag adds its style bit, and the result replaces the default style's font style.
  std::uint8_t fontStyle = 0;
  if (AParams.font.bold) fontStyle |= cfsBold;
  if (AParams.font.italic) fontStyle |= cfsItalic;
  if (AParams.font.underline) fontStyle |= cfsUnderline;
  if (AParams.font.strikeOut) fontStyle |= cfsStrikeOut;
  s.FontStyle = fontStyle;
  s.FontSize = AParams.font.size;
  s.FontCharset = AParams.font.charset;
  s.AlignText = AlignText(AAlignment);
  // A side is drawn only when a colour is given and its bit is in ABorders; every other side is
  // explicitly cleared.
  for (TcxBorderSide side : kSides) {
    if (ABorderColor && Has(ABorders, side))
      DrawBorder(s, side, *ABorderColor);
    else
      LeaveOutBorder(s, side);
  }
  return s;
}

const TExColumn& TcxGridCustomExport::ColumnInfo(int AColumn) {
  // at throws for a column outside the range sized in PrepareBuild. Each column is fetched from
  // the view once and then kept.
  auto& info = FColumnInfos.at(static_cast<std::size_t>(AColumn));
  if (!info) info = FGridView->Column(AColumn);
  return *info;
}

void TcxGridCustomExport::WriteCells() {
  // Each visible column and row gets the size its arranged scale gives for that index.
  for (int i = 0; i < FColumns.VisibleCount(); ++i)
    FProvider->DefineColumnWidth(i, static_cast<int>(FColumns.GetDelta(i)));
  // Every row gets its height, the rows as high as a record line included: a row without
  // one shows at the spreadsheet's own default height (17 pixels), which is not the grid's,
  // and a header of two lines would be cut in half.
  for (int j = 0; j < FRows.VisibleCount(); ++j) FProvider->DefineRowHeight(j, static_cast<int>(FRows.GetDelta(j)));
  // Every cell first gets the default style, so cells that no item covers show the grid's
  // background; the table export restyles the cells it covers afterwards.
  for (int j = 0; j < FRows.VisibleCount(); ++j)
    for (int i = 0; i < FColumns.VisibleCount(); ++i) FProvider->ApplyStyle(i, j, FDefaultStyleIndex);
}

bool TcxGridCustomExport::TakesNativeValue(const TExColumn& AColumn) const {
  // Native values are used only when they were asked for, and only for the editor kinds listed;
  // every other column exports its display text.
  if (!FUseNativeFormat) return false;
  switch (AColumn.editorKind) {
    case TExEditorKind::DateEdit:
    case TExEditorKind::SpinEdit:
    case TExEditorKind::TimeEdit:
    case TExEditorKind::MaskEdit:
    case TExEditorKind::CalcEdit:
    case TExEditorKind::CurrencyEdit: return true;
    default: return false;
  }
}

memdata::Variant TcxGridCustomExport::NormaliseNativeValue(const TExColumn& AColumn,
                                                           const memdata::Variant& AValue) const {
  // A currency field shown by a mask, calc or currency editor, or any value in a currency editor,
  // becomes a currency value. A currency or decimal value in a non-currency column becomes a
  // double.
  const bool currencyColumn = AColumn.fieldIsCurrency;
  const TExEditorKind editor = AColumn.editorKind;
  const bool currencyEditor = editor == TExEditorKind::CurrencyEdit;
  const bool amountEditor = editor == TExEditorKind::MaskEdit || editor == TExEditorKind::CalcEdit || currencyEditor;
  try {
    if ((currencyColumn && amountEditor && FUseNativeFormat) || currencyEditor)
      return memdata::Variant(AValue.AsCurrency());
    // A decimal field hands its value over as an amount; outside a currency column it is a
    // plain number, with every digit the double can hold (the currency type would keep four
    // places, and an exact value would be written in the currency number format).
    const bool amount = AValue.Type() == memdata::VarType::Currency || AValue.Type() == memdata::VarType::Decimal;
    if (amount && !currencyColumn) return memdata::Variant(AValue.AsDouble());
  } catch (const memdata::EConvertError&) {
    // A value that cannot be converted goes out as it is.
  }
  return AValue;
}

ExportValue TcxGridCustomExport::CellValueOf(int ARecord, int AColumn) {
  const TExColumn& column = ColumnInfo(AColumn);
  if (TakesNativeValue(column))
    return ToExportValue(NormaliseNativeValue(column, FGridView->Value(ARecord, AColumn)));
  // Text, key and value editors alike: the grid's display text is what the editor shows
  // (a lookup's name, a formatted number) in its full form.
  return ExportValue::WideText(cxUtf8ToUtf16(FGridView->DisplayText(ARecord, AColumn)));
}

// ---------------------------------------------------------------------------------------
// TcxGridTableViewExport

std::unique_ptr<TcxGridCustomExport> TcxGridTableViewExport::Create(const std::string& AFileName, int AExportType,
                                                                    IGridExportView* AGridView,
                                                                    IGridExportView* AGrid) {
  return std::make_unique<TcxGridTableViewExport>(AFileName, AExportType, AGridView, AGrid);
}

TColor TcxGridTableViewExport::GridLineColor() const { return FOptions.gridLineColor.ColorRef(); }

// Maps the grid-lines option to the sides cells draw; an unknown value draws all four.
TcxBorders TcxGridTableViewExport::GridLines() const {
  switch (FOptions.gridLines) {
    case TExGridLines::Both: return cxBordersAll;
    case TExGridLines::None: return 0;
    case TExGridLines::Vertical: return cxBorderBit(bLeft) | cxBorderBit(bRight);
    case TExGridLines::Horizontal: return cxBorderBit(bTop) | cxBorderBit(bBottom);
  }
  return cxBordersAll;
}

void TcxGridTableViewExport::PrepareBuild() {
  TcxGridCustomExport::PrepareBuild();
  // A plain table has one line per record; the banded export sets its own count in LayOutHeader.
  FRecordRowCount = 1;
  FPatternsList.clear();
  FVisualItemsList.clear();
  FOptions = FGridView->Options();
  FButtonShadow = cxSystemColors().BtnShadow;
  FButtonFace = cxSystemColors().BtnFace;
  // One flag per pixel edge from 0 to the data width, with between 1 and 65,536 flags; edges
  // outside this range are added to the scale every time they occur.
  FColumnEdges.assign(static_cast<std::size_t>(std::clamp(FGridView->DataWidth() + 1, 1, 1 << 16)), false);
  // Resets the last row pair, so the first item adds its top and bottom unless it spans 0 to 0.
  FLastRowEdges = {0, 0};
}

void TcxGridTableViewExport::FinishBuild() {
  TcxGridCustomExport::FinishBuild();
  FPatternsList = {};
  FVisualItemsList = {};
  FColumnEdges = {};
  FColumnIndex = {};
  FRowIndex = {};
}

void TcxGridTableViewExport::LayOutView() {
  FTop = 0;
  FLeft = 0;
  // Group rows span this full data width.
  FRecordWidth = FGridView->DataWidth();
  LayOutHeader();
  // Room for every item at once: a data row places a cell per pattern and its indents, a
  // group row its indents and two items.
  const std::size_t perRecord = FPatternsList.size() + FGridView->GroupedColumns().size() + 2;
  FVisualItemsList.reserve(FVisualItemsList.size() + FRecordsList.size() * perRecord);
  LayOutRecords();
}

TcxExportVisualItem& TcxGridTableViewExport::AddVisualItem(const TExRect& ABounds) {
  TcxExportVisualItem& item = FVisualItemsList.emplace_back();
  item.Bounds = ABounds;
  // Each item starts with the grid-line sides and the shadow colour; WriteCells reads these only
  // for background items, in StyleCellRange.
  item.ItemBorders = GridLines();
  item.ItemBorderColor = FButtonShadow;
  // Every record repeats the column edges of the one before, and every cell of a record its
  // row edges: an edge the scale already holds is left out (arranging would drop it anyway).
  for (const int edge : {ABounds.left, ABounds.right}) {
    const bool known = edge >= 0 && edge < static_cast<int>(FColumnEdges.size());
    // An edge outside the flag table cannot be remembered, so it goes to the scale each time.
    if (known && FColumnEdges[static_cast<std::size_t>(edge)]) continue;
    if (known) FColumnEdges[static_cast<std::size_t>(edge)] = true;
    FColumns.Add(edge);
  }
  // Consecutive items on one record line share their top and bottom, so only a change adds a new
  // pair.
  if (ABounds.top != FLastRowEdges.first || ABounds.bottom != FLastRowEdges.second) {
    FRows.AddPairs(ABounds.top, ABounds.bottom);
    FLastRowEdges = {ABounds.top, ABounds.bottom};
  }
  return item;
}

TcxExportVisualItem& TcxGridTableViewExport::AddTextItem(const TExRect& ABounds, std::u16string AText,
                                                         std::optional<TColor> ABorderColor, TcxBorders ABorders,
                                                         TExAlignment AAlignment, const TExViewParams& AParams,
                                                         bool AIsBackground) {
  // Starts from a style with every side cleared, then draws only the requested sides in the given
  // colour; SingleLine is off so the text may wrap.
  TcxCacheCellStyle style = MakeCellStyle(AParams, std::nullopt, 0, AAlignment);
  if (ABorderColor) {
    for (TcxBorderSide side : kSides)
      if (Has(ABorders, side)) DrawBorder(style, side, *ABorderColor);
  }
  style.SingleLine = false;
  const int index = FProvider->AddStyle(style);
  TcxExportVisualItem& item = AddVisualItem(ABounds);
  item.DisplayText = std::move(AText);
  item.IsBackground = AIsBackground;
  item.Style = index;
  return item;
}

void TcxGridTableViewExport::LayOutHeader() {
  // A plain table view: the column headers are the whole header. They move to where the
  // records' cells begin, right after the group indents, whatever the scroll position and
  // the indicator.
  int left = 0;
  int width = 0;
  bool first = true;
  for (const TExColumnHeader& h : FGridView->ColumnHeaders()) {
    // Finds the headers' leftmost edge and summed widths. With headers from 40 to 240 (width 200)
    // and a data width of 220, the shift is (220 − 200) − 40 = −20, so they start at 20, just
    // after 20 pixels of indent.
    left = first ? h.bounds.left : std::min(left, h.bounds.left);
    width += h.bounds.Width();
    first = false;
  }
  FColumnShift = (FGridView->DataWidth() - width) - left;
  LayOutColumnHeaders(FTop);
}

int TcxGridTableViewExport::ColumnOffset(const TExColumnHeader&) { return FColumnShift; }

void TcxGridTableViewExport::LayOutColumnHeaders(int ATop) {
  // dy moves the grid's header area top to ATop.
  const int dy = ATop - FGridView->HeaderAreaTop();
  const bool shown = FOptions.headers && FGridView->HeaderAreaVisible();
  const std::vector<TExColumnHeader> headers = FGridView->ColumnHeaders();
  int y = FTop;
  // Starts below any plausible top, so the first header sets it.
  int minTop = 32000;
  for (const TExColumnHeader& h : headers) {
    const TExRect r = Moved(h.bounds, ColumnOffset(h), dy);
    minTop = std::min(minTop, r.top);
    // When the headers are not shown, the item is made with an empty rectangle so its edges do not
    // reach the scales; its real bounds are set right after.
    TcxExportVisualItem& item = AddTextItem(shown ? r : TExRect{}, cxUtf8ToUtf16(h.text), FButtonShadow,
                                            cxBordersAll, h.alignment, h.params, false);
    item.Bounds = r;
    item.Hidden = !FOptions.headers;
    item.HeaderColumn = h.column;
    y = std::max(y, r.bottom);
    // Each header becomes a column pattern at its shifted place, with band -1 and shift 0.
    FPatternsList.push_back({r, -1, h.column, 0});
  }
  // Without a column nothing measures a record; its patterns are empty.
  if (headers.empty()) minTop = y;
  const int h = y - minTop;
  for (TcxExportPattern& p : FPatternsList) {
    // Patterns are made relative to the topmost header and clamped to 0..h. Headers from 30 to 49
    // give h = 19 and patterns from 0 to 19.
    p.Bounds.top = std::max(p.Bounds.top - minTop, 0);
    p.Bounds.bottom = std::min(p.Bounds.bottom - minTop, h);
  }
  if (h != 0) {
    FRecordHeight = h;
  } else {
    // No header height to go by: a record's own height, as the first data row has it.
    FRecordHeight = FDefaultRowHeight;
    for (int r : FRecordsList)
      if (FGridView->RecordKind(r) != TExRecordKind::Group) {
        FRecordHeight = FGridView->RecordDataHeight(r);
        break;
      }
  }
  // The header height becomes the reference height that ScaledPattern divides by.
  FDefaultRowHeight = FRecordHeight;
  // Records start below the header only when headers are exported; otherwise they start at 0.
  FTop = FOptions.headers ? y : 0;
}

void TcxGridTableViewExport::LayOutRecords() {
  for (int record : FRecordsList) {
    FLeft = 0;
    if (FGridView->RecordKind(record) == TExRecordKind::Group)
      LayOutGroupRow(record);
    else
      LayOutDataRow(record);  // the views have no detail levels: a master row is a data row
  }
}

TExRect TcxGridTableViewExport::ScaledPattern(const TcxExportPattern& APattern) const {
  // Patterns span the header's height; a record stretches them to its own. Integer steps,
  // so that every cell of a record line shares its top and bottom.
  const int from = std::max(1, FDefaultRowHeight);
  const int to = FRecordHeight / FRecordRowCount;
  TExRect r = APattern.Bounds;
  // Dividing before multiplying snaps each edge to whole lines. With a reference of 19 and a line
  // of 25, edges 0 and 19 become 0 and 25, while an edge at 10 becomes 0.
  r.top = r.top / from * to;
  r.bottom = r.bottom / from * to;
  return r;
}

void TcxGridTableViewExport::LayOutDataRow(int ARecord) {
  // FRecordHeight is taken over for this record and restored at the end, because ScaledPattern
  // reads it and header-based values must hold for the next record.
  const int h0 = FRecordHeight;
  FRecordHeight = FGridView->RecordDataHeight(ARecord);
  // The preview part is taken off, so only the data lines are laid out.
  if (FOptions.preview) FRecordHeight -= FGridView->RecordPreviewHeight(ARecord);
  // FLeft becomes the right edge of the indents, and RelativeTo clamps every cell's left to it.
  FLeft = LayOutIndents(FTop, FRecordHeight, -1, FGridView->RecordExpandable(ARecord), ARecord);
  const TcxBorders gridLines = GridLines();
  const TColor gridLineColor = GridLineColor();
  for (std::size_t i = 0; i < FPatternsList.size(); ++i) {
    const TcxExportPattern& pattern = FPatternsList[i];
    const TExRect r = RelativeTo(ScaledPattern(pattern), FTop, FLeft);
    if (pattern.IsColumn()) {
      const TExColumn& column = ColumnInfo(pattern.Column);
      TcxCacheCellStyle style = MakeCellStyle(FGridView->ContentParams(ARecord, pattern.Column), gridLineColor,
                                              gridLines, column.alignment);
      // Numbers keep every digit; the format shows them as the grid does.
      if (TakesNativeValue(column)) style.Format = cxNumberFormatOf(column.displayFormat);
      const int index = FProvider->AddStyle(style);
      TcxExportVisualItem& item = AddVisualItem(r);
      item.Style = index;
      item.Record = ARecord;
      item.Column = pattern.Column;
    } else {
      // A band pattern becomes a background rectangle in the band's content colours, with no text.
      AddTextItem(r, std::u16string(), std::nullopt, 0, TExAlignment::Left, PatternParams(pattern, ARecord), true);
    }
  }
  // Records stack downwards, each directly below the previous one.
  FTop += FRecordHeight;
  FRecordHeight = h0;
}

int TcxGridTableViewExport::LayOutIndents(int ATop, int AHeight, int ALevel, bool AWithExpandSign, int ARecord) {
  int level = ALevel;
  // With -1 the level is derived. A record at level 2 without an expand sign gets indents for
  // levels 1 and 0; with a sign it gets a third indent, at level 2, for the sign.
  if (level == -1) level = FGridView->RecordLevel(ARecord) + (AWithExpandSign ? 1 : 0) - 1;
  int record = ARecord;
  // Climbs to the ancestor whose level the first indent belongs to; a record without a parent
  // stops the climb.
  while (level >= 0 && level < FGridView->RecordLevel(record)) {
    const int parent = FGridView->ParentRecord(record);
    if (parent < 0) break;
    record = parent;
  }
  const int w = FGridView->LevelIndentWidth();
  TExRect r{level * w, ATop, (level + 1) * w, ATop + AHeight};
  TcxBorders borders = GridLines();
  // The bottom line is dropped unless the record is the last one and, with a sign, not expanded,
  // so the indent runs on into the rows below.
  if (!FGridView->RecordIsLast(record) || (AWithExpandSign && FGridView->RecordExpanded(record)))
    borders &= static_cast<TcxBorders>(~cxBorderBit(bBottom));
  const TColor gridLineColor = GridLineColor();
  // Indents are drawn right to left, one per level, each for the next ancestor up; running out of
  // parents ends the loop early.
  for (int current = level; current >= 0 && record >= 0; --current) {
    TcxCacheCellStyle style;
    std::u16string text;
    if (current == level && AWithExpandSign) {
      text = FGridView->RecordExpanded(record) ? u"-" : u"+";
      style = FDefaultStyle;
      for (TcxBorderSide side : kSides) {
        if (Has(borders, side))
          DrawBorder(style, side, gridLineColor);
        else
          LeaveOutBorder(style, side);
      }
      // The sign cell always gets the button face colour, over the default style with the indent's
      // borders.
      style.BrushBkColor = FButtonFace;
    } else {
      const TExViewParams params = FGridView->RecordKind(record) == TExRecordKind::Group
                                       ? FGridView->GroupParams(record, current)
                                       : FGridView->ContentParams(record, -1);
      // Other indents never draw a top line, so an indent column reads as one continuous strip.
      style = MakeCellStyle(params, gridLineColor, borders & static_cast<TcxBorders>(~cxBorderBit(bTop)),
                            TExAlignment::Left);
    }
    record = FGridView->ParentRecord(record);
    const int index = FProvider->AddStyle(style);
    TcxExportVisualItem& item = AddVisualItem(r);
    item.DisplayText = std::move(text);
    item.Style = index;
    r = Moved(r, -w, 0);
  }
  // The returned value is where the record's cells begin.
  return (level + 1) * w;
}

void TcxGridTableViewExport::LayOutGroupRow(int ARecord) {
  const int height = FGridView->GroupRowHeight();
  TExRect r{0, FTop, FRecordWidth, FTop + height};
  r.left = LayOutIndents(FTop, height, -1, true, ARecord);
  const TExViewParams params = FGridView->GroupParams(ARecord, FGridView->RecordLevel(ARecord));
  // Two items cover the same rectangle: a background that styles every cell it covers, then the
  // merged text item that carries the group text and the grid-line borders.
  AddTextItem(r, std::u16string(), std::nullopt, 0, TExAlignment::Left, params, true);
  AddTextItem(r, cxUtf8ToUtf16(FGridView->GroupRowText(ARecord)), GridLineColor(), GridLines(), TExAlignment::Left,
              params, false);
  FTop += height;
}

TExViewParams TcxGridTableViewExport::PatternParams(const TcxExportPattern&, int ARecord) {
  return FGridView->ContentParams(ARecord, -1);
}

void TcxGridTableViewExport::TEdgeIndex::Build(const TcxExportScale& AScale) {
  Scale = &AScale;
  Index.clear();
  // A table by pixel while the sheet is of a sensible size; the scale's own search beyond.
  const std::intptr_t last = AScale.Count() > 0 ? AScale.Last() : -1;
  // No table is built for an empty scale, a scale starting below 0, or one whose last edge is
  // 4,194,304 or more; Of then searches the scale for every edge.
  if (AScale.Count() == 0 || AScale.First() < 0 || last >= (1 << 22)) return;
  Index.assign(static_cast<std::size_t>(last) + 1, -1);
  // Each edge pixel maps to its position on the scale; pixels that are not edges stay -1.
  for (int i = 0; i < AScale.Count(); ++i) Index[static_cast<std::size_t>(AScale.GetItem(i))] = i;
}

int TcxGridTableViewExport::TEdgeIndex::Of(std::intptr_t AEdge) const {
  if (AEdge >= 0 && static_cast<std::size_t>(AEdge) < Index.size()) {
    const int i = Index[static_cast<std::size_t>(AEdge)];
    if (i >= 0) return i;
  }
  // Not a boundary: the scale's search fails with its list error.
  return Scale->IndexOf(AEdge);
}

TcxRect TcxGridTableViewExport::CellRectOf(const TExRect& ABounds) const {
  TcxRect cells;
  cells.Left = FColumnIndex.Of(ABounds.left);
  cells.Top = FRowIndex.Of(ABounds.top);
  // Inclusive: the last column and row the rectangle covers.
  cells.Right = FColumnIndex.Of(ABounds.right) - 1;
  cells.Bottom = FRowIndex.Of(ABounds.bottom) - 1;
  return cells;
}

void TcxGridTableViewExport::StyleCellRange(const TcxRect& ACells, int AStyle, TcxBorders ABorders,
                                            std::optional<TColor> ABorderColor) {
  for (int row = ACells.Top; row <= ACells.Bottom; ++row) {
    for (int col = ACells.Left; col <= ACells.Right; ++col) {
      int index = AStyle;
      // When a colour is given and any border bit is set, each cell gets its own copy of the style
      // with the range's outer sides drawn, and that copy is added as a new style.
      if (ABorderColor && ABorders != 0) {
        TcxCacheCellStyle style = *FProvider->StyleAt(AStyle);
        if (col == ACells.Left) DrawBorder(style, bLeft, *ABorderColor);
        if (row == ACells.Top) DrawBorder(style, bTop, *ABorderColor);
        if (col == ACells.Right) DrawBorder(style, bRight, *ABorderColor);
        if (row == ACells.Bottom) DrawBorder(style, bBottom, *ABorderColor);
        index = FProvider->AddStyle(style);
      }
      FProvider->ApplyStyle(col, row, index);
    }
  }
}

void TcxGridTableViewExport::WriteCells() {
  // The base pass styles every cell before the items restyle theirs. The edge indexes are built
  // from the arranged scales before CellRectOf uses them.
  TcxGridCustomExport::WriteCells();
  FColumnIndex.Build(FColumns);
  FRowIndex.Build(FRows);
  for (const TcxExportVisualItem& item : FVisualItemsList) {
    // Empty, slave and hidden items take no cells.
    if (item.Bounds.IsEmpty() || item.Slave || item.Hidden) continue;
    const TcxRect cells = CellRectOf(item.Bounds);
    if (item.IsBackground) {
      StyleCellRange(cells, item.Style, item.ItemBorders, item.ItemBorderColor);
      continue;
    }
    // The value first: a merged rectangle takes no value afterwards.
    if (item.IsDataCell())
      FProvider->PutValue(cells.Left, cells.Top, CellValueOf(item.Record, item.Column));
    else
      FProvider->PutValue(cells.Left, cells.Top, ExportValue::WideText(item.DisplayText));
    // The row and column spans come from the inclusive range: rows 3 to 4 and columns 1 to 2 merge
    // a 2 × 2 block.
    FProvider->ApplyMergedStyle(cells.Left, cells.Top, cells.Bottom - cells.Top + 1, cells.Right - cells.Left + 1,
                                item.Style);
  }
}

// ---------------------------------------------------------------------------------------
// TcxGridBandedTableViewExport

std::unique_ptr<TcxGridCustomExport> TcxGridBandedTableViewExport::Create(const std::string& AFileName,
                                                                          int AExportType,
                                                                          IGridExportView* AGridView,
                                                                          IGridExportView* AGrid) {
  return std::make_unique<TcxGridBandedTableViewExport>(AFileName, AExportType, AGridView, AGrid);
}

void TcxGridBandedTableViewExport::LayOutHeader() {
  // Bands are read once per build; RootBandOf and BandPattern search this copy.
  FBands = FGridView->Bands();
  const int y0 = FTop;
  // Root bands are laid out from the top of the layout and child bands from the starting top; FTop
  // ends at the lowest shown band header.
  FTop = std::max(FTop, LayOutBands(0, true));
  FTop = std::max(FTop, LayOutBands(y0, false));
  const int before = FTop;
  LayOutColumnHeaders(y0);
  // LayOutColumnHeaders sets FTop to the column header bottom, or 0 with headers off, so the band
  // bottom is kept whenever it is lower.
  FTop = std::max(before, FTop);
  // A view reports at least one band line; a record is never split into zero lines.
  FRecordRowCount = std::max(1, FGridView->BandLineCount());
  // The reference height becomes one line's height, matching ScaledPattern's division by the same
  // count: a 38-pixel header over two lines gives 19.
  FDefaultRowHeight = FGridView->BandLineCount() > 0 ? FRecordHeight / FRecordRowCount : FRecordHeight;
}

int TcxGridBandedTableViewExport::RootBandOf(int ABand) const {
  int band = ABand;
  // At most one step per band: a parent chain never holds a band twice.
  for (std::size_t step = 0; step < FBands.size(); ++step) {
    const auto it = std::find_if(FBands.begin(), FBands.end(), [&](const TExBand& b) { return b.index == band; });
    // Stops at a root band, at a band without a parent, or at an index missing from the list, and
    // returns the last band reached.
    if (it == FBands.end() || it->isRoot || it->parentBand < 0) break;
    band = it->parentBand;
  }
  return band;
}

const TcxExportPattern* TcxGridBandedTableViewExport::BandPattern(int ABand) const {
  for (const TcxExportPattern& p : FPatternsList)
    if (!p.IsColumn() && p.Band == ABand) return &p;
  return nullptr;
}

int TcxGridBandedTableViewExport::LayOutBands(int ATop, bool ARootPass) {
  const int dy = ATop - FGridView->HeaderAreaTop();
  // The bands start where a record's cells start: after the group indents, which this grid
  // draws left of the bands.
  int rootWidth = 0;
  for (const TExBand& band : FBands)
    if (band.isRoot) rootWidth += band.bounds.Width();
  // Root bands line up from the end of the indents: with a data width of 300 and root bands 250
  // wide in all, the first one starts at 50.
  int bx = std::max(0, FGridView->DataWidth() - rootWidth);
  int firstRightFixed = -1;
  for (const TExBand& band : FBands)
    if (band.isRoot && band.fixedKind == controls::TExFixedKind::Right) {
      firstRightFixed = band.index;
      break;
    }
  int bottom = 0;
  for (const TExBand& band : FBands) {
    if (band.isRoot != ARootPass) continue;
    int left = bx;
    if (!ARootPass) {
      const TcxExportPattern* rootPattern = BandPattern(RootBandOf(band.index));
      // A child band keeps its own left plus its root band's shift, so it moves with its root; a
      // root without a pattern leaves it unshifted.
      left = (rootPattern ? rootPattern->Shift : 0) + band.bounds.left;
    }
    const std::u16string text = cxUtf8ToUtf16(band.text);
    const TExRect area = Moved(band.bounds, left - band.bounds.left, dy);
    // An empty area adds no background item but still gets a pattern, so every band has a shift
    // for its columns.
    if (!area.IsEmpty()) AddTextItem(area, text, std::nullopt, 0, band.alignment, band.headerParams, true);
    // The pattern records the horizontal shift applied to the band, which ColumnOffset and child
    // bands reuse.
    FPatternsList.push_back({area, band.index, -1, left - band.bounds.left});

    TExRect header = Moved(band.headerBounds, left - band.headerBounds.left, dy);
    if (band.fixedKind == controls::TExFixedKind::Right && band.index == firstRightFixed)
      header = Moved(header, FOptions.fixedBandSeparatorWidth, 0);
    TcxExportVisualItem& item =
        AddTextItem(header, text, FButtonShadow, cxBordersAll, band.alignment, band.headerParams, false);
    item.Band = band.index;
    item.Hidden = !FOptions.bandHeaders;
    // Only shown band headers count towards the returned bottom; with band headers off the result
    // is 0.
    if (FOptions.bandHeaders) bottom = std::max(bottom, header.bottom);
    // Root bands are placed side by side in list order.
    if (ARootPass) bx += band.bounds.Width();
  }
  return bottom;
}

int TcxGridBandedTableViewExport::ColumnOffset(const TExColumnHeader& AHeader) {
  const TcxExportPattern* pattern = BandPattern(AHeader.band);
  // A header whose band has no pattern is not shifted.
  return pattern ? pattern->Shift : 0;
}

TExViewParams TcxGridBandedTableViewExport::PatternParams(const TcxExportPattern& APattern, int ARecord) {
  // Band patterns take the band's content colours for the given record.
  return FGridView->BandContentParams(APattern.Band, ARecord);
}

}  // namespace cx
