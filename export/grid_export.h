#pragma once
// The grid export: lays a banded table view out as the grid shows it (band headers, column
// headers, group rows and data rows as pixel rectangles), turns the rectangles' edges into
// worksheet columns and rows, and sends sizes, styles and values to an export provider
// (the .xls writer for export type 1).
//
// The grid is reached only through its export interface, so nothing here needs Qt. A grid
// of this program has one view; the interface stands for both the grid (export mode, update
// lock) and the view it shows.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "controls/grid_export_view.h"
#include "export/export_framework.h"
#include "memdata/variant.h"

namespace cx {

using controls::IGridExportView;
using controls::TExAlignment;
using controls::TExColumn;
using controls::TExRect;
using controls::TExViewParams;

class EcxGridExport : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr TcxResourceString scxNotExistGridView{"scxNotExistGridView", "Grid view does not exist"};

// The export types of the .xls, .xlsx and CSV writers.
inline constexpr int cxExportToExcel = 1;
inline constexpr int cxExportToXlsx = 2;
inline constexpr int cxExportToCsv = 3;

// ---------------------------------------------------------------------------------------
// Entry

// Writes the grid's view into a workbook file: ExportGridByType with the .xls type and no
// separators.
void ExportGridAsWorkbook(const std::string& AFileName, IGridExportView* AGrid, bool AExpand, bool ASaveAll,
                          bool AUseNativeFormat, const std::string& AFileExt);

// Does nothing without a grid. Every failure leaves as an exception after the grid has left
// export mode and its update lock; a target that cannot be created fails before the grid is
// touched.
void ExportGridByType(const std::string& AFileName, int AExportType, IGridExportView* AGrid, bool AExpand,
                      bool ASaveAll, bool AUseNativeFormat, const std::string& ASeparator1,
                      const std::string& ASeparator2, const std::string& ASeparator3,
                      const std::string& AFileExt);

// The name the file is written under: the chosen name with every character kept, and "."
// plus the extension added unless the name already ends with it (case ignored). A name such
// as "Математика Вінницька область, м.Жмеринка" must not lose what follows its dot.
std::string cxApplyFileExtension(const std::string& AFileName, const std::string& AFileExt);

// The spreadsheets' built-in number format that shows numbers as a column's display format
// does (",0.00" as #,##0.00); the general format for any other.
std::int32_t cxNumberFormatOf(std::string_view ADisplayFormat);

// ---------------------------------------------------------------------------------------
// Layout items

// A set of TcxBorderSide bits.
using TcxBorders = std::uint8_t;
inline constexpr TcxBorders cxBorderBit(TcxBorderSide ASide) { return static_cast<TcxBorders>(1u << ASide); }
inline constexpr TcxBorders cxBordersAll = 0x0F;

// One placed rectangle.
struct TcxExportVisualItem {
  TExRect Bounds;
  int Record = -1;        // a data cell's record
  int Column = -1;        // a data cell's column: the item takes its value from the record
  int HeaderColumn = -1;  // a column header's column
  int Band = -1;          // a band header's band
  std::u16string DisplayText;
  bool Hidden = false;        // placed, not written
  bool IsBackground = false;  // only styles its area
  bool Slave = false;         // absorbed by a merged neighbour
  TcxBorders ItemBorders = 0;
  std::optional<TColor> ItemBorderColor;
  int Style = -1;

  bool IsColumn() const { return HeaderColumn >= 0; }
  bool IsDataCell() const { return Column >= 0; }
  // Bounds moved down by ATop, its left and right edges raised to at least ALeft.
  TExRect GetBoundsRelativeTo(int ATop, int ALeft) const;
};

// Where a band or a column header lies inside one record; the stencil of every record.
struct TcxExportPattern {
  TExRect Bounds;
  int Band = -1;    // a band's pattern
  int Column = -1;  // a column's pattern
  int Shift = 0;    // a band's horizontal shift from its place on screen
  bool IsColumn() const { return Column >= 0; }
  TExRect GetBoundsRelativeTo(int ATop, int ALeft) const;
};

// ---------------------------------------------------------------------------------------
// Exports

class TcxGridCustomExport {
 public:
  TcxGridCustomExport(const std::string& AFileName, int AExportType, IGridExportView* AGridView,
                      IGridExportView* AGrid);
  virtual ~TcxGridCustomExport();
  TcxGridCustomExport(const TcxGridCustomExport&) = delete;
  TcxGridCustomExport& operator=(const TcxGridCustomExport&) = delete;

  // Hands the separators to a provider that takes them; the .xls writer does not.
  void AddSeparators(std::span<const std::string> ASeparators);
  // BuildLayout, BeforeCommit, then the provider's Commit, which writes the file.
  void DoExport();

  const TcxExportScale& Columns() const { return FColumns; }
  const TcxExportScale& Rows() const { return FRows; }
  bool Expand() const { return FExpand; }
  void SetExpand(bool AValue) { FExpand = AValue; }
  bool SaveAll() const { return FSaveAll; }
  void SetSaveAll(bool AValue) { FSaveAll = AValue; }
  bool UseNativeFormat() const { return FUseNativeFormat; }
  void SetUseNativeFormat(bool AValue) { FUseNativeFormat = AValue; }
  const std::string& FileName() const { return FFileName; }
  IGridExportView* Grid() const { return FGrid; }
  IGridExportView* GridView() const { return FGridView; }
  IcxExportProvider* Provider() const { return FProvider.get(); }
  bool InternalProviderSupported() const { return FInternalProviderSupported; }
  int RecordCount() const { return static_cast<int>(FRecordsList.size()); }
  int GetRecord(int AIndex) const { return FRecordsList.at(static_cast<std::size_t>(AIndex)); }

 protected:
  virtual void BeforeCommit() {}
  virtual void BuildLayout();
  virtual void LayOutView() {}
  virtual void WriteCells();
  virtual void CollectRecords();
  virtual void FinishBuild() {}
  virtual ExportValue CellValueOf(int ARecord, int AColumn);
  virtual void PrepareBuild();
  virtual bool TakesNativeValue(const TExColumn& AColumn) const;
  virtual void PrepareDefaultStyle();

  memdata::Variant NormaliseNativeValue(const TExColumn& AColumn, const memdata::Variant& AValue) const;
  // A style from view params: fill, font and alignment, with a drawn border of ABorderColor
  // on each side of ABorders; without a colour no border is drawn.
  TcxCacheCellStyle MakeCellStyle(const TExViewParams& AParams, std::optional<TColor> ABorderColor,
                                  TcxBorders ABorders, TExAlignment AAlignment);
  // The grid's facts about a column, read once per export.
  const TExColumn& ColumnInfo(int AColumn);

  TcxExportScale FColumns;
  int FDefaultRowHeight = 19;
  TcxCacheCellStyle FDefaultStyle{};
  int FDefaultStyleIndex = 0;
  bool FExpand = false;
  int FExportType = 0;
  std::string FFileName;
  IGridExportView* FGrid = nullptr;
  IGridExportView* FGridView = nullptr;
  TcxIntf<IcxCellInternalCache> FInternalProvider;
  bool FInternalProviderSupported = false;
  TcxIntf<IcxExportProvider> FProvider;
  TcxExportScale FRows;
  std::vector<int> FRecordsList;
  bool FSaveAll = false;
  bool FUseNativeFormat = false;

 private:
  bool IsChosen(int ARecord) const;
  bool HasChosenRecords() const;

  std::vector<std::optional<TExColumn>> FColumnInfos;
  // Font names as the style record holds them, by the grid's UTF-8 name.
  std::vector<std::pair<std::string, std::u16string>> FFontNames;
};

class TcxGridTableViewExport : public TcxGridCustomExport {
 public:
  using TcxGridCustomExport::TcxGridCustomExport;
  static std::unique_ptr<TcxGridCustomExport> Create(const std::string& AFileName, int AExportType,
                                                     IGridExportView* AGridView, IGridExportView* AGrid);

  int RecordHeight() const { return FRecordHeight; }
  int RecordRowCount() const { return FRecordRowCount; }
  int RecordWidth() const { return FRecordWidth; }
  TColor GridLineColor() const;
  TcxBorders GridLines() const;
  int VisualItemCount() const { return static_cast<int>(FVisualItemsList.size()); }
  const TcxExportVisualItem& GetVisualItem(int AIndex) const {
    return FVisualItemsList.at(static_cast<std::size_t>(AIndex));
  }
  int PatternCount() const { return static_cast<int>(FPatternsList.size()); }
  const TcxExportPattern& GetPattern(int AIndex) const { return FPatternsList.at(static_cast<std::size_t>(AIndex)); }

 protected:
  void PrepareBuild() override;
  void LayOutView() override;
  void WriteCells() override;
  void FinishBuild() override;

  virtual void LayOutDataRow(int ARecord);
  virtual void LayOutGroupRow(int ARecord);
  // The level-indent cells left of a row; returns the x where the row's own cells start.
  virtual int LayOutIndents(int ATop, int AHeight, int ALevel, bool AWithExpandSign, int ARecord);
  virtual TcxExportVisualItem& AddVisualItem(const TExRect& ABounds);
  virtual void LayOutRecords();
  virtual void LayOutHeader();
  // Horizontal shift of a column header from its place on screen.
  virtual int ColumnOffset(const controls::TExColumnHeader& AHeader);
  // View params of a non-column pattern for a record.
  virtual TExViewParams PatternParams(const TcxExportPattern& APattern, int ARecord);

  // The column headers from ATop down, their patterns, and the record height they define.
  void LayOutColumnHeaders(int ATop);
  TcxExportVisualItem& AddTextItem(const TExRect& ABounds, std::u16string AText, std::optional<TColor> ABorderColor,
                                   TcxBorders ABorders, TExAlignment AAlignment, const TExViewParams& AParams,
                                   bool AIsBackground);
  void StyleCellRange(const TcxRect& ACells, int AStyle, TcxBorders ABorders, std::optional<TColor> ABorderColor);
  TcxRect CellRectOf(const TExRect& ABounds) const;
  TExRect ScaledPattern(const TcxExportPattern& APattern) const;

  int FRecordHeight = 0;
  int FRecordRowCount = 1;
  int FRecordWidth = 0;
  std::vector<TcxExportPattern> FPatternsList;
  std::vector<TcxExportVisualItem> FVisualItemsList;
  // The running position of the layout.
  int FTop = 0;
  int FLeft = 0;
  controls::TExViewOptions FOptions;
  TColor FButtonShadow = 0;
  TColor FButtonFace = 0;
  int FColumnShift = 0;
  // Column edges already in FColumns, by pixel; the row edges added last.
  std::vector<bool> FColumnEdges;
  std::pair<int, int> FLastRowEdges{0, 0};
  // The index of each boundary of an arranged scale, by pixel: a cell rectangle is looked up
  // for every placed item.
  struct TEdgeIndex {
    const TcxExportScale* Scale = nullptr;
    std::vector<int> Index;
    void Build(const TcxExportScale& AScale);
    int Of(std::intptr_t AEdge) const;
  };
  TEdgeIndex FColumnIndex;
  TEdgeIndex FRowIndex;
};

class TcxGridBandedTableViewExport : public TcxGridTableViewExport {
 public:
  using TcxGridTableViewExport::TcxGridTableViewExport;
  static std::unique_ptr<TcxGridCustomExport> Create(const std::string& AFileName, int AExportType,
                                                     IGridExportView* AGridView, IGridExportView* AGrid);

 protected:
  void LayOutHeader() override;
  int ColumnOffset(const controls::TExColumnHeader& AHeader) override;
  TExViewParams PatternParams(const TcxExportPattern& APattern, int ARecord) override;
  // Band areas and band headers of the root bands or of the child bands; returns the
  // bottom of the band headers placed (0 when the view hides them).
  virtual int LayOutBands(int ATop, bool ARootPass);

 private:
  const TcxExportPattern* BandPattern(int ABand) const;
  int RootBandOf(int ABand) const;
  std::vector<controls::TExBand> FBands;
};

using TcxGridExportClass = std::unique_ptr<TcxGridCustomExport> (*)(const std::string& AFileName, int AExportType,
                                                                    IGridExportView* AGridView,
                                                                    IGridExportView* AGrid);

// The export class for a view: banded table, table; anything else fails with
// "Grid view does not exist".
TcxGridExportClass ExportClassForView(const IGridExportView* AView);

}  // namespace cx
