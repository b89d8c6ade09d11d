#pragma once
// The banded grid view: a read-only table of a data source's records under bands of column
// headers, with header-click sorting, grouping through the group-by box, header filter
// lists, footer summaries, incremental search and built-in context menus. It paints bands,
// headers and rows itself and reads the table through TDataSetModel, so a table held back
// with DisableControls is re-read once when released.

#include <QAbstractScrollArea>
#include <QMenu>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/grid_filter.h"
#include "controls/grid_types.h"
#include "controls/style.h"
#include "memdata/variant.h"

namespace memdata {
class TDataSource;
} // namespace memdata

namespace controls {

class IGridExportView;
class TDataSetModel;
class TGridRecords;
class TGridViewPrivate;

// How the user arranged a grid, in plain values: enough to keep it between runs.
struct TGridLayoutState {
  struct Column {
    std::string fieldName;
    int width = 0;  // as set, before fitting
    bool visible = true;
    friend bool operator==(const Column&, const Column&) = default;
  };
  struct Key {
    std::string fieldName;
    TSortOrder order = TSortOrder::Ascending;
    friend bool operator==(const Key&, const Key&) = default;
  };
  std::vector<Column> columns;  // display order (each column stays in its band)
  std::vector<Key> sort;        // sort keys, first key first
  std::vector<Key> grouping;    // grouped columns, outermost first
  friend bool operator==(const TGridLayoutState&, const TGridLayoutState&) = default;
};

class TBandedGridView : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TBandedGridView(QWidget* parent = nullptr);
  ~TBandedGridView() override;

  // ---- Binding
  // Attaches the view to a data source, or to none (headers and no rows).
  void SetDataSource(memdata::TDataSource* source);
  memdata::TDataSource* DataSource() const;
  TDataSetModel* Model() const;
  // The field that identifies a record across re-reads (the focused record stays focused).
  void SetKeyFieldName(std::string name);
  const std::string& KeyFieldName() const;

  // ---- Bands and columns
  TGridBand* AddBand(const QString& caption, int width = 0);
  int BandCount() const;
  // Bands in display order.
  TGridBand* Band(int position) const;
  int BandPosition(const TGridBand* band) const;
  void MoveBand(TGridBand* band, int position);

  TGridColumn* AddColumn(TGridBand* band, std::string fieldName, const QString& caption,
                         TColumnKind kind = TColumnKind::Text);
  int ColumnCount() const;
  TGridColumn* Column(int index) const;
  TGridColumn* ColumnByFieldName(std::string_view name) const;
  // A band's columns in display order, hidden ones included.
  std::vector<TGridColumn*> BandColumns(const TGridBand* band) const;
  // The columns drawn in the header, in display order (grouped columns leave the header
  // unless ShowGroupedColumns is on).
  std::vector<TGridColumn*> DisplayedColumns() const;
  // Moves a column to a position among its band's columns.
  void MoveColumn(TGridColumn* column, int positionInBand);

  // ---- Options
  void SetColumnAutoWidth(bool on);
  bool ColumnAutoWidth() const;
  void SetCellAutoHeight(bool on);
  void SetCellMaxLines(int lines);
  int CellMaxLines() const;
  void SetHeaderAutoHeight(bool on);
  void SetGridLines(TGridLines lines);
  TGridLines GridLines() const;
  // An invalid colour stands for the default (the palette's button shadow).
  void SetGridLineColor(const QColor& color);
  QColor GridLineColor() const;
  bool GridLineColorIsDefault() const;
  void SetCellHints(bool on);
  void SetGroupByBoxVisible(bool on);
  bool GroupByBoxVisible() const;
  void SetFooterVisible(bool on);
  bool FooterVisible() const;
  void SetGroupFootersVisible(bool on);
  bool GroupFootersVisible() const;
  void SetHeadersVisible(bool on);
  bool HeadersVisible() const;
  void SetBandHeadersVisible(bool on);
  bool BandHeadersVisible() const;
  void SetIndicatorVisible(bool on);
  bool IndicatorVisible() const;
  void SetFilterButtonsVisible(bool on);
  void SetShowGroupedColumns(bool on);
  void SetIncSearchColumn(TGridColumn* column);
  TGridColumn* IncSearchColumn() const;

  void SetStyle(TGridStyleKind kind, const TStyle& style);
  const TStyle& Style(TGridStyleKind kind) const;

  // ---- Sorting, grouping, filtering
  // Sorts by a column; with keepOthers the column joins the current sort as its last key.
  void SortBy(TGridColumn* column, TSortOrder order, bool keepOthers = false);
  void ClearSorting();
  std::vector<TGridColumn*> SortedColumns() const;
  // Groups by a column at a level (-1: as the innermost level).
  void GroupBy(TGridColumn* column, int level = -1);
  void Ungroup(TGridColumn* column);
  std::vector<TGridColumn*> GroupedColumns() const;
  void FullExpand();
  void FullCollapse();
  void SetColumnFilter(TGridColumn* column, const TColumnFilter& filter);
  TColumnFilter ColumnFilter(const TGridColumn* column) const;
  void ClearFilters();
  bool IsFiltered() const;
  // The text of the filter panel under the rows.
  QString FilterText() const;
  // The distinct display texts a column's filter list offers: those of the rows that the
  // other columns' filters let through, in the column's sort order, blanks left out.
  QStringList FilterValues(const TGridColumn* column) const;

  // The arrangement as plain values, and the same applied back (unknown fields are skipped).
  TGridLayoutState LayoutState() const;
  void ApplyLayoutState(const TGridLayoutState& state);

  // ---- Records (display order: group rows and the rows of expanded groups)
  // The records themselves: shown rows in order, cell texts and values, groups, summaries.
  // Change them through the view, which re-lays out and repaints.
  const TGridRecords& Records() const;
  int RecordCount() const;
  bool IsGroupRecord(int record) const;
  int RecordLevel(int record) const;
  // The table row of a data record, or -1.
  int RecordDataRow(int record) const;
  int RecordParent(int record) const;
  bool RecordIsLast(int record) const;
  bool RecordExpanded(int record) const;
  void SetRecordExpanded(int record, bool expanded);
  // The record that shows a table row, or -1 (filtered out, or inside a collapsed group).
  int RecordOfDataRow(int row) const;
  TGridColumn* GroupRecordColumn(int record) const;
  // Data rows in a group row's group.
  int GroupRecordRowCount(int record) const;
  QString GroupRecordText(int record) const;
  // Data rows that pass the view's filter.
  int DataRowCount() const;
  int FocusedRecord() const;
  void SetFocusedRecord(int record);
  QString DisplayText(int record, const TGridColumn* column) const;
  memdata::Variant Value(int record, const TGridColumn* column) const;
  QString DisplayTextOfRow(int row, const TGridColumn* column) const;

  // ---- Summaries in the footer
  std::optional<double> SummaryValue(const TGridColumn* column) const;
  QString SummaryText(const TGridColumn* column) const;

  // ---- Widths
  void BestFit(TGridColumn* column);
  void BestFitAll();

  // ---- Incremental search
  QString IncSearchText() const;
  void CancelIncSearch();

  // ---- Column chooser and popups
  void ShowColumnChooser();
  QWidget* ColumnChooser() const;
  QWidget* FilterPopup() const;
  QWidget* CustomFilterDialog() const;
  void ShowFilterPopup(TGridColumn* column);
  void ShowCustomFilterDialog(TGridColumn* column);
  QMenu* ActiveMenu() const;

  // ---- Geometry, in viewport coordinates, as drawn
  QRect GroupByBoxRect() const;
  QRect GroupButtonRect(int level) const;
  int HeaderAreaTop() const;
  QRect BandHeaderRect(const TGridBand* band) const;
  // From the band header's top to the column headers' bottom.
  QRect BandRect(const TGridBand* band) const;
  QRect ColumnHeaderRect(const TGridColumn* column) const;
  QRect FilterButtonRect(const TGridColumn* column) const;
  QRect RowsRect() const;
  // The rectangle of a record on screen, or an empty one when it is scrolled away.
  QRect RecordRect(int record) const;
  QRect CellRect(int record, const TGridColumn* column) const;
  QRect ExpandButtonRect(int record) const;
  QRect FooterRect() const;
  QRect FooterCellRect(const TGridColumn* column) const;
  QRect FilterPanelRect() const;
  QRect FilterPanelCloseRect() const;
  // The height a record takes at the current widths (its own, without group footers).
  int RecordHeight(int record) const;
  int LevelIndentWidth() const;
  int GroupRowHeight() const;
  int DefaultRowHeight() const;
  // Group indents plus the bands' width.
  int DataWidth() const;
  int BandsWidth() const;
  int IndicatorWidth() const;
  int TopRecord() const;
  void SetTopRecord(int record);
  void MakeRecordVisible(int record);

  // ---- Export
  IGridExportView& ExportView();
  void BeginUpdate();
  void EndUpdate();
  void BeginExportMode();
  void EndExportMode();
  bool InExportMode() const;

  // Paints the view into a painter as it would appear on screen (benchmarks, pictures).
  void PaintTo(QPainter& painter, const QRect& clip);

signals:
  void FocusedRecordChanged(int record);
  // After the records were rebuilt (data, sorting, grouping, filtering).
  void RecordsChanged();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  std::unique_ptr<TGridViewPrivate> d_;
};

} // namespace controls
