/*
 * Keeps the grid's whole state behind the public widget's pointer and groups its helpers by the
 * source file that implements them: columns and data, layout, painting, input, and menus. A state
 * change reports its cost through Changed, and the layout pass works out the pixel sizes that the
 * rectangle helpers, painting and hit testing all read. On the input side, a point under the mouse
 * becomes a Hit, a pressed and moving mouse becomes a Drag with a DropTarget, and the popups sit
 * in QPointer fields, which read as null once their window is deleted.
 */
#pragma once
// The banded grid view's private side: its state and the helpers behind the public calls.
// The records (what rows show, in which order and groups) live in TGridRecords; this is
// what the widget adds: bands and columns, options, focus, layout, painting and input.
// Only the grid's own sources include this file.

#include <QFontMetrics>
#include <QPointer>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/grid_popups.h"
#include "controls/grid_records.h"
#include "controls/grid_view.h"
#include "controls/index_at.h"

namespace controls {

// Also a TColumnDragTarget, so a drag that starts in the column chooser, a separate window,
// reaches the grid through DragMove and DragDrop.
class TGridViewPrivate final : public TColumnDragTarget {
public:
  explicit TGridViewPrivate(TBandedGridView* view);
  ~TGridViewPrivate() override;

  // Fixed pixel sizes of the parts the grid draws itself.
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

  // What a change costs: a repaint, a new layout, new records (sort, groups, filters), or
  // new records over dropped cell caches.
  enum class Change { Paint, Layout, Records, Data };
  // Every edit passes through here with the level that covers it, from a bare repaint up to Data.
  // EditColumnData, for instance, asks for Records once the new column definition is stored.
  void Changed(Change what);

  // What lies under a point, from the group-by box over the headers and rows down to the filter
  // panel. HitTest returns it, as do its header and row halves.
  enum class HitKind {
    None, GroupByBox, GroupButton, BandHeader, BandEdge, ColumnHeader, ColumnEdge, FilterButton, Record,
    ExpandButton, Footer, FilterPanel, FilterPanelClose, Indicator
  };
  // Fields that do not apply keep their defaults, so nullptr or -1 read as no column, band, record
  // or grouping level.
  struct Hit {
    HitKind kind = HitKind::None;
    TGridColumn* column = nullptr;
    TGridBand* band = nullptr;
    int record = -1;
    int level = -1;
  };
  enum class DragKind { None, Column, Band, ColumnResize, BandResize };
  enum class DragSource { Header, GroupBox, Chooser };
  // Holds a press from button-down on: pressPos keeps where it went down, and pos is the latest
  // position handed on.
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
  // DropTargetAt works one out from a pointer position. The default (kind None, position -1, no
  // band) names no target.
  struct DropTarget {
    enum Kind { None, GroupBox, Header, Chooser, Remove } kind = None;
    int position = -1;  // group level, or position in the band
    TGridBand* band = nullptr;
  };
  // What painting the records needs per column, resolved once per paint.
  struct CellLook {
    TResolvedStyle style;
    // QFontMetrics has no default constructor, which is why ColumnPaint holds each look in a
    // std::optional that can stay empty.
    QFontMetrics metrics;
  };
  struct ColumnPaint {
    TGridColumn* column;
    int x, w;
    // Slot 0 is for even records, 1 for odd ones and 2 for the focused record, so each of the
    // three looks is resolved at most once per column and paint.
    std::array<std::optional<CellLook>, 3> look;  // even, odd, focused record
  };
  // MakePaintContext returns one. PaintDataRecord takes it writable, while PaintIncSearchPart only
  // reads it.
  struct PaintContext {
    std::vector<ColumnPaint> columns;
    std::vector<std::pair<TGridBand*, TResolvedStyle>> bandAreas;
    TResolvedStyle incSearch;
  };

  // ---- Columns and data (grid_view.cpp)
  TGridColumn* Col(int index) const { return At(columns_, index).get(); }
  // The records side names columns by their Index(), so Cols maps such a list of numbers back to
  // the column objects, in the same order.
  std::vector<TGridColumn*> Cols(const std::vector<int>& indexes) const;
  // These three ask records_ directly, so grouping is kept only in TGridRecords and the view holds
  // no copy that could go stale.
  std::vector<TGridColumn*> GroupColumns() const { return Cols(records_.GroupColumns()); }
  int GroupLevels() const { return static_cast<int>(records_.GroupColumns().size()); }
  bool IsGrouped(const TGridColumn* column) const { return records_.IsGrouped(column->Index()); }
  // Changes a column's data side: its records column, then new records.
  template <class Edit>
  void EditColumnData(const TGridColumn* column, Edit edit) {
    // Works on a copy, so the edit callable gets a TRecordColumn& and TGridRecords receives the
    // whole new definition in one SetColumn. Calling records_.SetColumn alone would skip the
    // Changed(Records) that asks for new records.
    TRecordColumn def = records_.Column(column->Index());
    edit(def);
    records_.SetColumn(column->Index(), std::move(def));
    Changed(Change::Records);
  }
  void OnModelReset();
  void RebuildRecords();
  // FocusAnchorRow and FocusAnchorPath give the row and path that RestoreFocus takes, so focus can
  // be sought again after the records change under it.
  int FocusAnchorRow() const;
  QString FocusAnchorPath() const;
  void RestoreFocus(int row, const QString& path);
  void RestoreFocusByKey(const QString& key, int fallbackRecord);
  void RecordsReflowed();
  QString DisplayTextOfRow(int row, const TGridColumn* column) const;
  QString KeyOfRow(int row) const;
  void FocusRecord(int record, bool keepIncSearch);
  void SetRecordExpanded(int record, bool expanded);
  void FullExpand();
  void FullCollapse();
  void MoveColumnBefore(TGridColumn* column, TGridColumn* before);
  void CancelIncSearch();
  bool IncSearchType(const QString& chars);
  void ApplyIncSearchResult(int shownPos);
  QString FormatSummary(const TGridColumn* column, std::optional<double> value) const;

  // ---- Layout (grid_layout.cpp)
  void UpdateLayout();
  void LayOutOnce();
  void LayOutGroupByBox(const QFontMetrics& headerMetrics);
  void LayOutHeaders();
  void LayoutColumns();
  void UpdateScrollBars();
  int LastTopRecord() const;
  int VisibleRecordsFrom(int top) const;
  int RecordTrailerHeight(int record) const;
  int RowsBottom() const;
  int BandsLeft() const;
  int CellLineCount(int row, const TGridColumn* column, const QFontMetrics& fm, const QFont& font) const;
  int ColumnTextWidth(const TGridColumn* column) const;
  int HeaderTextWidth(const TGridColumn* column) const;
  int NaturalHeaderWidth(const TGridColumn* column) const;
  int RecordHeight(int record) const;
  int DefaultRowHeight() const;
  int GroupRowHeight() const;
  int DataWidth() const;
  // For example, 12 pixels with the indicator shown and 0 without, so callers can add it to their
  // x positions unconditionally.
  int IndicatorWidth() const { return indicator_ ? kIndicatorWidth : 0; }
  void SetTopRecord(int record);
  void MakeRecordVisible(int record);
  TResolvedStyle BaseStyle() const;
  TResolvedStyle ResolvedStyle(TGridStyleKind kind) const;
  TResolvedStyle CellStyle(int record, const TGridColumn* column, bool withSelection) const;
  TResolvedStyle HeaderStyleOf(const TGridColumn* column) const;
  TResolvedStyle BandHeaderStyleOf(const TGridBand* band) const;
  TResolvedStyle GroupStyleOf(int level) const;
  bool FilterButtonShown(const TGridColumn* column) const;
  QRect GroupByBoxRect() const;
  QRect GroupButtonRect(int level) const;
  QRect BandHeaderRect(const TGridBand* band) const;
  QRect BandRect(const TGridBand* band) const;
  QRect ColumnHeaderRect(const TGridColumn* column) const;
  QRect FilterButtonRect(const TGridColumn* column) const;
  QRect RowsRect() const;
  QRect RecordRect(int record) const;
  QRect CellRect(int record, const TGridColumn* column) const;
  QRect ExpandButtonRect(int record) const;
  QRect FooterRect() const;
  QRect FooterCellRect(const TGridColumn* column) const;
  QRect FilterPanelRect() const;
  QRect FilterPanelCloseRect() const;

  // ---- Painting (grid_paint.cpp)
  void PaintAll(QPainter& p, const QRect& clip);
  void PaintGroupByBox(QPainter& p);
  void PaintHeaderButton(QPainter& p, const QRect& r, const QString& text, TAlignment align, const TResolvedStyle& st,
                         bool pressed, int rightReserve);
  void PaintBandHeaders(QPainter& p);
  void PaintColumnHeaders(QPainter& p);
  PaintContext MakePaintContext() const;
  void PaintRecords(QPainter& p, const QRect& clip);
  void PaintIndicator(QPainter& p, int record, int y, int h);
  void PaintDataRecord(QPainter& p, int record, const QRect& r, PaintContext& ctx);
  void PaintIncSearchPart(QPainter& p, const QRect& tr, const QStringList& lines, Qt::Alignment align,
                          const TResolvedStyle& st, const QFontMetrics& fm, const PaintContext& ctx);
  void PaintGroupRecord(QPainter& p, int record, const QRect& r);
  void PaintIndents(QPainter& p, int record, const QRect& r);
  void PaintGroupFooter(QPainter& p, int group, const QRect& r);
  void PaintFooter(QPainter& p);
  void PaintFilterPanel(QPainter& p);
  void PaintDragFeedback(QPainter& p);
  void PaintExpandButton(QPainter& p, const QRect& r, bool expanded);
  void PaintSortGlyph(QPainter& p, const QRect& r, TSortOrder order, const QColor& color);
  void PaintFilterButton(QPainter& p, const QRect& r, bool active);

  // ---- Input (grid_input.cpp)
  Hit HitTest(const QPoint& pos) const;
  Hit HitTestHeaders(const QPoint& pos) const;
  Hit HitTestRows(const QPoint& pos) const;
  TGridColumn* ColumnAtX(int x) const;
  void MousePress(QMouseEvent* event);
  void MouseMove(QMouseEvent* event);
  void MouseRelease(QMouseEvent* event);
  void MouseDoubleClick(QMouseEvent* event);
  // False for keys the grid leaves to the scroll area.
  bool KeyPress(QKeyEvent* event);
  void StartDrag();
  void UpdateDrag(const QPoint& pos, const QPoint& globalPos);
  void FinishDrag(const QPoint& pos, const QPoint& globalPos);
  void DropOnHeader(const Drag& d, const DropTarget& t);
  DropTarget DropTargetAt(const QPoint& pos, const QPoint& globalPos) const;
  int GroupDropLevel(const QPoint& pos) const;
  int HeaderDropPosition(const TGridBand* band, const QPoint& pos) const;
  int BandDropPosition(const QPoint& pos) const;
  void HeaderClicked(TGridColumn* column, Qt::KeyboardModifiers mods);
  void SetHoverColumn(TGridColumn* column);
  void ShowTooltip(const QPoint& pos, const QPoint& globalPos);
  QString CellHint(const Hit& hit) const;
  void MoveFocusBy(int delta);
  // A drag of a hidden column that started in the column chooser.
  void DragMove(TGridColumn* column, const QPoint& globalPos) override;
  void DragDrop(TGridColumn* column, const QPoint& globalPos) override;

  // ---- Menus and small windows (grid_menus.cpp)
  void ShowHeaderMenu(TGridColumn* column, const QPoint& globalPos);
  void ShowFooterMenu(TGridColumn* column, const QPoint& globalPos);
  void ShowGroupByBoxMenu(const QPoint& globalPos);
  void PopupMenu(QMenu* menu, const QPoint& globalPos);
  void ShowColumnChooser();
  void ShowFilterPopup(TGridColumn* column);
  void ShowCustomFilterDialog(TGridColumn* column);
  void RefreshTexts();
  void BestFit(TGridColumn* column);
  void BestFitAll();

  // Back pointer to the public widget. The pointer itself is const, so it is fixed at
  // construction.
  TBandedGridView* const q;
  TDataSetModel* model_;
  TGridRecords records_;
  std::string keyFieldName_;
  // Bands have no separate order list, so this vector's order is their display order.
  std::vector<std::unique_ptr<TGridBand>> bands_;        // display order
  // Col(index) reads this vector, so a column's index stays the same when it is moved. order_
  // keeps the display order as plain pointers to these same objects.
  std::vector<std::unique_ptr<TGridColumn>> columns_;    // creation order
  std::vector<TGridColumn*> order_;                      // display order of all columns
  // One style per TGridStyleKind, with Count_ sizing the array. An empty TStyle leaves every
  // setting to the base look when resolved.
  std::array<TStyle, static_cast<std::size_t>(TGridStyleKind::Count_)> styles_;

  bool autoWidth_ = false;
  bool cellAutoHeight_ = false;
  int cellMaxLines_ = 1;
  bool headerAutoHeight_ = false;
  TGridLines gridLines_ = TGridLines::Both;
  // Default-constructed and therefore invalid, which is the default-colour state the public API
  // describes.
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
  // Points at a column owned by columns_; null means no incremental-search column is set.
  TGridColumn* incColumn_ = nullptr;

  // Focus and scrolling.
  QString focusKey_;                 // key field value of the focused data row
  // Mutable so the const RecordHeight can measure a record and keep the result for the next call.
  mutable std::vector<int> heights_;     // per record, 0 = not measured yet
  // -1 while no record has focus.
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
  // Like incColumn_, these point at columns owned by columns_ and are null when unused.
  TGridColumn* hoverColumn_ = nullptr;
  TGridColumn* pinned_ = nullptr;  // keeps its width under auto width after a resize or best fit
  TGridColumn* pressedColumn_ = nullptr;
  // Counts rather than flags, so paired Begin and End calls can nest.
  int updateLock_ = 0;
  int exportMode_ = 0;
  bool layoutPending_ = false;
  bool inLayout_ = false;

  // Each becomes null by itself when its window is deleted, so a check for null tells whether the
  // window is still around.
  QPointer<QMenu> menu_;
  QPointer<TColumnChooser> chooser_;
  QPointer<TFilterPopup> filterPopup_;
  QPointer<TCustomFilterDialog> filterDialog_;
  // Owned by the private side, so it lives exactly as long as the view.
  std::unique_ptr<IGridExportView> export_;
};

} // namespace controls
