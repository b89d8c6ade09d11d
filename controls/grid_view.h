#pragma once
// The banded grid view: a read-only table of a data source's records under bands of column
// headers, with header-click sorting, grouping through the group-by box, header filter
// lists, footer summaries, incremental search and built-in context menus. It paints bands,
// headers and rows itself and reads the table through TDataSetModel, so a table held back
// with DisableControls is re-read once when released.

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "controls/grid_filter.h"
#include "controls/grid_types.h"
#include "controls/style.h"
#include "memdata/variant.h"

#include <QMenu>

namespace memdata {
class TDataSet;
class TDataSource;
} // namespace memdata

namespace controls {

class IGridExportView;
class TDataSetModel;
class TColumnChooser;
class TFilterPopup;
class TCustomFilterDialog;
class TGridExportAdapter;

class TBandedGridView : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TBandedGridView(QWidget* parent = nullptr);
  ~TBandedGridView() override;

  // ---- Binding
  // Attaches the view to a data source, or to none (headers and no rows).
  void SetDataSource(memdata::TDataSource* source);
  memdata::TDataSource* DataSource() const;
  TDataSetModel* Model() const { return model_; }
  // The field that identifies a record across re-reads (the focused record stays focused).
  void SetKeyFieldName(std::string name) { keyFieldName_ = std::move(name); }
  const std::string& KeyFieldName() const { return keyFieldName_; }

  // ---- Bands and columns
  TGridBand* AddBand(const QString& caption, int width = 0);
  int BandCount() const { return static_cast<int>(bands_.size()); }
  // Bands in display order.
  TGridBand* Band(int position) const { return bands_[static_cast<std::size_t>(position)].get(); }
  int BandPosition(const TGridBand* band) const;
  void MoveBand(TGridBand* band, int position);

  TGridColumn* AddColumn(TGridBand* band, std::string fieldName, const QString& caption,
                         TColumnKind kind = TColumnKind::Text);
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  TGridColumn* Column(int index) const { return columns_[static_cast<std::size_t>(index)].get(); }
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
  bool ColumnAutoWidth() const { return autoWidth_; }
  void SetCellAutoHeight(bool on);
  void SetCellMaxLines(int lines);
  int CellMaxLines() const { return cellMaxLines_; }
  void SetHeaderAutoHeight(bool on);
  void SetGridLines(TGridLines lines);
  TGridLines GridLines() const { return gridLines_; }
  // An invalid colour stands for the default (the palette's button shadow).
  void SetGridLineColor(const QColor& color);
  QColor GridLineColor() const;
  bool GridLineColorIsDefault() const { return !gridLineColor_.isValid(); }
  void SetCellHints(bool on) { cellHints_ = on; }
  void SetGroupByBoxVisible(bool on);
  bool GroupByBoxVisible() const { return groupByBox_; }
  void SetFooterVisible(bool on);
  bool FooterVisible() const { return footer_; }
  void SetGroupFootersVisible(bool on);
  bool GroupFootersVisible() const { return groupFooters_; }
  void SetHeadersVisible(bool on);
  bool HeadersVisible() const { return headers_; }
  void SetBandHeadersVisible(bool on);
  bool BandHeadersVisible() const { return bandHeaders_; }
  void SetIndicatorVisible(bool on);
  bool IndicatorVisible() const { return indicator_; }
  void SetFilterButtonsVisible(bool on);
  void SetShowGroupedColumns(bool on);
  void SetIncSearchColumn(TGridColumn* column);
  TGridColumn* IncSearchColumn() const { return incColumn_; }

  void SetStyle(TGridStyleKind kind, const TStyle& style);
  const TStyle& Style(TGridStyleKind kind) const { return styles_[static_cast<std::size_t>(kind)]; }

  // ---- Sorting, grouping, filtering
  // Sorts by a column; with keepOthers the column joins the current sort as its last key.
  void SortBy(TGridColumn* column, TSortOrder order, bool keepOthers = false);
  void ClearSorting();
  std::vector<TGridColumn*> SortedColumns() const { return sortColumns_; }
  // Groups by a column at a level (-1: as the innermost level).
  void GroupBy(TGridColumn* column, int level = -1);
  void Ungroup(TGridColumn* column);
  std::vector<TGridColumn*> GroupedColumns() const { return groupColumns_; }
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

  // ---- Records (display order: group rows and the rows of expanded groups)
  int RecordCount() const { return static_cast<int>(records_.size()); }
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
  int DataRowCount() const { return static_cast<int>(sorted_.size()); }
  int FocusedRecord() const { return focused_; }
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
  QString IncSearchText() const { return incText_; }
  void CancelIncSearch();

  // ---- Column chooser and popups
  void ShowColumnChooser();
  QWidget* ColumnChooser() const;
  QWidget* FilterPopup() const;
  QWidget* CustomFilterDialog() const;
  void ShowFilterPopup(TGridColumn* column);
  void ShowCustomFilterDialog(TGridColumn* column);
  QMenu* ActiveMenu() const { return menu_; }

  // ---- Geometry, in viewport coordinates, as drawn
  QRect GroupByBoxRect() const;
  QRect GroupButtonRect(int level) const;
  int HeaderAreaTop() const { return headerTop_; }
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
  int LevelIndentWidth() const { return kIndentWidth; }
  int GroupRowHeight() const;
  int DefaultRowHeight() const;
  // Group indents plus the bands' width.
  int DataWidth() const;
  int BandsWidth() const { return bandsWidth_; }
  int IndicatorWidth() const { return indicator_ ? kIndicatorWidth : 0; }
  int TopRecord() const { return top_; }
  void SetTopRecord(int record);
  void MakeRecordVisible(int record);

  // ---- Export
  IGridExportView& ExportView();
  void BeginUpdate();
  void EndUpdate();
  void BeginExportMode() { ++exportMode_; }
  void EndExportMode() { if (exportMode_ > 0) --exportMode_; }
  bool InExportMode() const { return exportMode_ > 0; }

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
  friend class TGridBand;
  friend class TGridColumn;
  friend class TGridExportAdapter;
  friend class TColumnChooser;
  friend class TFilterPopup;

  static constexpr int kIndentWidth = 20;
  static constexpr int kIndicatorWidth = 12;
  static constexpr int kCellHPad = 3;
  static constexpr int kCellVPad = 2;
  static constexpr int kHeaderPad = 4;
  static constexpr int kFilterButtonWidth = 14;
  static constexpr int kSortGlyphWidth = 12;
  static constexpr int kExpandButtonSize = 11;
  static constexpr int kGroupBoxPad = 8;
  static constexpr int kEmptyBandWidth = 60;

  enum class Change { Paint, Layout, Records, Data };
  void Changed(Change what);

  // One entry of the display list.
  struct Rec {
    std::uint8_t group = 0;   // 1 for a group row
    std::uint8_t level = 0;
    bool isLast = false;
    int ref = -1;             // a data row's table row, a group row's group
    int parent = -1;          // the group row above, as a record index
  };
  struct Group {
    int level = 0;
    int first = 0, last = 0;  // range in sorted_ (inclusive)
    int parent = -1;
    std::vector<int> children;
    QString text;
    QString path;
  };
  struct ColumnCache {
    bool texts = false;
    std::vector<QString> text;
    bool keys = false;
    // Per row, the rank of the display text in the national alphabet order (equal texts
    // share one).
    std::vector<std::uint64_t> rank;
    bool numbers = false;
    std::vector<double> number;
    std::vector<std::uint8_t> isNull;
    // Per row, the value as an unsigned number in the same order; 0 for blanks.
    std::vector<std::uint64_t> numberOrder;
  };
  class LookupLink;
  struct Lookup {
    bool built = false;
    std::unordered_map<std::string, QString> map;
    std::unique_ptr<LookupLink> link;
  };
  enum class HitKind {
    None, GroupByBox, GroupButton, BandHeader, BandEdge, ColumnHeader, ColumnEdge, FilterButton, Record,
    ExpandButton, Footer, FilterPanel, FilterPanelClose, Indicator
  };
  struct Hit {
    HitKind kind = HitKind::None;
    TGridColumn* column = nullptr;
    TGridBand* band = nullptr;
    int record = -1;
    int level = -1;
  };
  enum class DragKind { None, Column, Band, ColumnResize, BandResize };
  enum class DragSource { Header, GroupBox, Chooser };
  struct Drag {
    DragKind kind = DragKind::None;
    DragSource source = DragSource::Header;
    TGridColumn* column = nullptr;
    TGridBand* band = nullptr;
    QPoint pressPos;
    QPoint pos;
    bool started = false;
    int startWidth = 0;
  };
  struct DropTarget {
    enum Kind { None, GroupBox, Header, Chooser, Remove } kind = None;
    int position = -1;  // group level, or position in the band
    TGridBand* band = nullptr;
  };

  // Data (grid_view.cpp)
  void OnModelReset();
  void BindFields();
  void RebuildRecords();
  void Reflatten();
  bool RowPassesFilters(int row, const TGridColumn* except) const;
  ColumnCache& Cache(const TGridColumn* column) const;
  const std::vector<QString>& Texts(const TGridColumn* column) const;
  void EnsureKeys(const TGridColumn* column) const;
  void EnsureNumbers(const TGridColumn* column) const;
  int CompareRows(const TGridColumn* column, int a, int b) const;
  QString ComputeDisplayText(int row, const TGridColumn* column) const;
  QString LookupText(const TGridColumn* column, const memdata::Variant& key) const;
  void InvalidateLookup(const TGridColumn* column);
  void ConnectLookup(TGridColumn* column);
  bool UsesDisplayTextOrder(const TGridColumn* column) const;
  QString KeyOfRow(int row) const;
  void RestoreFocus(const QString& key, int fallbackRecord);
  void FocusRecord(int record, bool keepIncSearch);
  void MoveColumnBefore(TGridColumn* column, TGridColumn* before);
  std::vector<int> RecordPathOfRow(int row) const;
  void ExpandToRow(int row);
  int FindIncSearch(const QString& text, int fromSortedPos) const;
  bool IncSearchType(const QString& chars);
  void ApplyIncSearchResult(int sortedPos);
  double SummaryOver(const TGridColumn* column, int first, int last, bool& has) const;
  QString FormatSummary(const TGridColumn* column, double value, bool has) const;

  // Layout (grid_layout.cpp)
  void UpdateLayout();
  void LayOutOnce();
  void LayoutColumns();
  void UpdateScrollBars();
  int LastTopRecord() const;
  int VisibleRecordsFrom(int top) const;
  int RecordTrailerHeight(int record) const;
  std::vector<int> ClosingGroupsAfter(int record) const;
  int RowsTop() const { return rowsTop_; }
  int RowsBottom() const;
  int BandsLeft() const;
  int CellLineCount(int row, const TGridColumn* column, const QFontMetrics& fm, const QFont& font) const;
  int ColumnTextWidth(const TGridColumn* column) const;
  int HeaderTextWidth(const TGridColumn* column) const;
  int NaturalHeaderWidth(const TGridColumn* column) const;
  TResolvedStyle BaseStyle() const;
  TResolvedStyle ResolvedStyle(TGridStyleKind kind) const;
  TResolvedStyle CellStyle(int record, const TGridColumn* column, bool withSelection) const;
  TResolvedStyle HeaderStyleOf(const TGridColumn* column) const;
  TResolvedStyle BandHeaderStyleOf(const TGridBand* band) const;
  TResolvedStyle GroupStyleOf(int level) const;
  bool FilterButtonShown(const TGridColumn* column) const;
  int GroupButtonCount() const { return static_cast<int>(groupColumns_.size()); }
  QRect GroupButtonRectAt(int level, int textWidth) const;

  // Painting (grid_paint.cpp)
  void PaintAll(QPainter& p, const QRect& clip);
  void PaintGroupByBox(QPainter& p);
  void PaintHeaderButton(QPainter& p, const QRect& r, const QString& text, TAlignment align, const TResolvedStyle& st,
                         bool pressed, int rightReserve);
  void PaintBandHeaders(QPainter& p);
  void PaintColumnHeaders(QPainter& p);
  // What painting the records needs per column, resolved once per paint.
  struct CellLook {
    TResolvedStyle style;
    QFontMetrics metrics;
  };
  struct ColumnPaint {
    TGridColumn* column;
    int x, w;
    std::array<std::optional<CellLook>, 3> look;  // even, odd, focused record
  };
  struct PaintContext {
    std::vector<ColumnPaint> columns;
    std::vector<std::pair<TGridBand*, TResolvedStyle>> bandAreas;
    TResolvedStyle incSearch;
  };
  PaintContext MakePaintContext() const;
  void PaintRecords(QPainter& p, const QRect& clip);
  void PaintDataRecord(QPainter& p, int record, const QRect& r, PaintContext& ctx);
  void PaintGroupRecord(QPainter& p, int record, const QRect& r);
  void PaintIndents(QPainter& p, int record, const QRect& r);
  void PaintGroupFooter(QPainter& p, int group, const QRect& r);
  void PaintFooter(QPainter& p);
  void PaintFilterPanel(QPainter& p);
  void PaintDragFeedback(QPainter& p);
  void PaintExpandButton(QPainter& p, const QRect& r, bool expanded);
  void PaintSortGlyph(QPainter& p, const QRect& r, TSortOrder order, const QColor& color);
  void PaintFilterButton(QPainter& p, const QRect& r, bool active);

  // Input (grid_input.cpp)
  Hit HitTest(const QPoint& pos) const;
  void StartDrag();
  void UpdateDrag(const QPoint& pos, const QPoint& globalPos);
  void FinishDrag(const QPoint& pos, const QPoint& globalPos);
  DropTarget DropTargetAt(const QPoint& pos, const QPoint& globalPos) const;
  int GroupDropLevel(const QPoint& pos) const;
  int HeaderDropPosition(const TGridBand* band, const QPoint& pos) const;
  int BandDropPosition(const QPoint& pos) const;
  void HeaderClicked(TGridColumn* column, Qt::KeyboardModifiers mods);
  void SetHoverColumn(TGridColumn* column);
  void ShowTooltip(const QPoint& pos, const QPoint& globalPos);
  void MoveFocusBy(int delta);
  // For the column chooser: a drag of a hidden column that started in the chooser.
  void ChooserDragMove(TGridColumn* column, const QPoint& globalPos);
  void ChooserDragDrop(TGridColumn* column, const QPoint& globalPos);
  void ChooserDragCancel();

  // Menus (grid_menus.cpp)
  void ShowHeaderMenu(TGridColumn* column, const QPoint& globalPos);
  void ShowFooterMenu(TGridColumn* column, const QPoint& globalPos);
  void ShowGroupByBoxMenu(const QPoint& globalPos);
  void PopupMenu(QMenu* menu, const QPoint& globalPos);
  void RefreshTexts();

  TDataSetModel* model_ = nullptr;
  std::string keyFieldName_;
  std::vector<std::unique_ptr<TGridBand>> bands_;        // display order
  std::vector<std::unique_ptr<TGridColumn>> columns_;    // creation order
  std::vector<TGridColumn*> order_;                      // display order of all columns
  std::array<TStyle, static_cast<std::size_t>(TGridStyleKind::Count_)> styles_;

  bool autoWidth_ = false;
  bool cellAutoHeight_ = false;
  int cellMaxLines_ = 1;
  bool headerAutoHeight_ = false;
  TGridLines gridLines_ = TGridLines::Both;
  QColor gridLineColor_;
  bool cellHints_ = true;
  bool groupByBox_ = true;
  bool footer_ = false;
  bool groupFooters_ = false;
  bool headers_ = true;
  bool bandHeaders_ = true;
  bool indicator_ = false;
  bool filterButtons_ = true;
  bool showGroupedColumns_ = false;
  TGridColumn* incColumn_ = nullptr;

  std::vector<TGridColumn*> sortColumns_;
  std::vector<TGridColumn*> groupColumns_;
  std::unordered_map<const TGridColumn*, TColumnFilter> filters_;

  // Records.
  std::vector<int> sorted_;          // data rows passing the filters, in display order
  std::vector<Group> groups_;
  std::vector<int> topGroups_;
  std::unordered_set<QString> expanded_;  // group paths
  std::vector<Rec> records_;
  std::vector<int> sortedPos_;       // per table row: position in sorted_, or -1
  std::vector<int> recordOfRow_;     // per table row: its record, or -1
  QString focusKey_;                 // key field value of the focused data row
  mutable std::vector<int> heights_;     // per record, 0 = not measured yet
  mutable std::vector<ColumnCache> caches_;
  mutable std::vector<Lookup> lookups_;
  int focused_ = -1;
  int top_ = 0;
  int hscroll_ = 0;
  QString incText_;
  int incRecord_ = -1;

  // Layout.
  int headerTop_ = 0;
  int groupBoxHeight_ = 0;
  int bandHeaderHeight_ = 0;
  int columnHeaderHeight_ = 0;
  int rowsTop_ = 0;
  int footerHeight_ = 0;
  int filterPanelHeight_ = 0;
  int lineHeight_ = 0;
  int bandsWidth_ = 0;
  int headerLineHeight_ = 0;
  std::vector<QFont> measureFonts_;      // per column: the font its cells are measured in
  std::vector<QRect> groupButtonRects_;  // per grouping level, in the group-by box
  bool inScrollUpdate_ = false;

  // Interaction.
  Drag drag_;
  DropTarget drop_;
  TGridColumn* hoverColumn_ = nullptr;
  TGridColumn* pinned_ = nullptr;  // keeps its width under auto width after a resize or best fit
  TGridColumn* pressedColumn_ = nullptr;
  int updateLock_ = 0;
  int exportMode_ = 0;
  bool layoutPending_ = false;
  bool inLayout_ = false;

  QPointer<QMenu> menu_;
  QPointer<TColumnChooser> chooser_;
  QPointer<TFilterPopup> filterPopup_;
  QPointer<TCustomFilterDialog> filterDialog_;
  std::unique_ptr<IGridExportView> export_;
};

} // namespace controls
