// The grid view's public side and its data helpers: binding, bands and columns, options,
// and the records (rebuilt in TGridRecords) with the focus kept across rebuilds.

#include <algorithm>

#include "controls/builtin_text.h"
#include "controls/data_model.h"
#include "controls/display_format.h"
#include "controls/grid_export_view.h"
#include "controls/grid_view_p.h"
#include "memdata/collation.h"
#include "memdata/dataset.h"

namespace controls {

using memdata::TField;
using memdata::Variant;
using Change = TGridViewPrivate::Change;

// ---------------------------------------------------------------------------------------
// Private side: data

TGridViewPrivate::TGridViewPrivate(TBandedGridView* view)
    : q(view), model_(new TDataSetModel(view)), records_(model_) {}

TGridViewPrivate::~TGridViewPrivate() = default;

// Each kind of change also runs every lighter step below it, through the fallthroughs. Data
// re-reads the view's locale and drops the records' caches, then rebuilds the records, lays out
// again and repaints. Records skips the cache drop. Layout only re-lays out and repaints, and
// Paint only repaints. For example, SortBy raises Records, so the view rebuilds, lays out and
// repaints once.
void TGridViewPrivate::Changed(Change what) {
  switch (what) {
    case Change::Data:
      // The locale is taken from the view again here, so a locale change made on the view reaches
      // the records at the next data change.
      records_.SetLocale(q->locale());
      records_.DropCaches();
      [[fallthrough]];
    case Change::Records:
      RebuildRecords();
      [[fallthrough]];
    case Change::Layout:
      UpdateLayout();
      [[fallthrough]];
    case Change::Paint:
      q->viewport()->update();
      break;
  }
}

// Maps column indexes, as the records hold them, to column objects and keeps their order.
// SortedColumns uses it to turn the records' sort list into columns.
std::vector<TGridColumn*> TGridViewPrivate::Cols(const std::vector<int>& indexes) const {
  std::vector<TGridColumn*> out;
  out.reserve(indexes.size());
  for (int i : indexes) out.push_back(Col(i));
  return out;
}

// After a reset the old record indexes, table rows and group paths mean nothing, so the focus is
// found again by its key value. The view also scrolls back to the top.
void TGridViewPrivate::OnModelReset() {
  records_.Reset();
  CancelIncSearch();
  // The key of the record that had the focus before the reset. The old record index is dropped on
  // the next line, so RebuildRecords cannot carry it over.
  const QString key = focusKey_;
  focused_ = -1;
  RebuildRecords();
  // If no record holds the key, the focus falls back to the first record, or to -1 when the table
  // shows no records.
  RestoreFocusByKey(key, records_.RecordCount() == 0 ? -1 : 0);
  top_ = 0;
  UpdateLayout();
  // The focused record is brought into view only after UpdateLayout, once heights and scroll
  // ranges fit the new records.
  if (focused_ >= 0) MakeRecordVisible(focused_);
  q->viewport()->update();
}

// The anchors are read before Rebuild, because rebuilding renumbers the records. After rebuilding,
// RecordsReflowed resizes the height cache to the new count, and then RestoreFocus finds the same
// data row or group again. This path does not update focusKey_ and does not emit
// FocusedRecordChanged.
void TGridViewPrivate::RebuildRecords() {
  const int keepRow = FocusAnchorRow();
  const QString keepPath = FocusAnchorPath();
  records_.Rebuild();
  RecordsReflowed();
  RestoreFocus(keepRow, keepPath);
  // An incremental search keeps a record index, which may now name a different record, so the
  // search is ended.
  if (incRecord_ >= 0) CancelIncSearch();
  emit q->RecordsChanged();
}

// The focused record survives a rebuild: a data row by its table row, a group row by its path.
int TGridViewPrivate::FocusAnchorRow() const { return records_.RecordDataRow(focused_); }

// The group path is empty when the focus is on a data row or on no record. RestoreFocus then skips
// the group step.
QString TGridViewPrivate::FocusAnchorPath() const {
  const int group = records_.RecordGroup(focused_);
  return group >= 0 ? records_.GroupPath(group) : QString();
}

// The focus is restored in three steps: the same table row, then the same group path, then the
// first record. Example: table row 17 is filtered out but its group "A/B" still exists, so the
// focus lands on that group row. If the group is gone too, the focus goes to record 0. The focus
// is -1 only when there are no records.
void TGridViewPrivate::RestoreFocus(int row, const QString& path) {
  focused_ = records_.RecordOfDataRow(row);
  if (focused_ < 0 && !path.isEmpty()) focused_ = records_.RecordOfGroup(records_.GroupOfPath(path));
  if (focused_ < 0 && records_.RecordCount() > 0) focused_ = 0;
}

// Scans the records in display order and takes the first data record whose key text equals key.
// Group records are skipped because their data row is negative. When the key field does not exist,
// the fallback stands. focusKey_ is always recomputed from the chosen record, so it becomes empty
// if the focus ends on a group row. FocusedRecordChanged is emitted even when the record is
// unchanged.
void TGridViewPrivate::RestoreFocusByKey(const QString& key, int fallbackRecord) {
  focused_ = fallbackRecord;
  if (!key.isEmpty() && model_->FindField(keyFieldName_)) {
    for (int r = 0; r < records_.RecordCount(); ++r) {
      const int row = records_.RecordDataRow(r);
      if (row >= 0 && KeyOfRow(row) == key) {
        focused_ = r;
        break;
      }
    }
  }
  const int row = records_.RecordDataRow(focused_);
  focusKey_ = row >= 0 ? KeyOfRow(row) : QString();
  emit q->FocusedRecordChanged(focused_);
}

// After the records were flattened anew: heights are measured again, the focus stays inside.
void TGridViewPrivate::RecordsReflowed() {
  // Zero marks every height as not yet measured.
  heights_.assign(static_cast<std::size_t>(records_.RecordCount()), 0);
  // Keeps the focus inside the new count. Example: focus 12 with 5 records becomes 4, and with 0
  // records it becomes -1.
  if (focused_ >= records_.RecordCount()) focused_ = records_.RecordCount() - 1;
}

// Here row is a table row, not a record index. The text comes from the records by the column's
// Index. A null column gives empty text.
QString TGridViewPrivate::DisplayTextOfRow(int row, const TGridColumn* column) const {
  return column ? records_.Text(row, column->Index()) : QString();
}

// The key is the key field's value turned into text, so RestoreFocusByKey compares keys as
// strings. It is empty when there is no key field or the row is negative.
QString TGridViewPrivate::KeyOfRow(int row) const {
  TField* f = model_->FindField(keyFieldName_);
  if (!f || row < 0) return {};
  return QString::fromStdString(model_->Value(row, *f).AsString());
}

// Indexes outside -1 through RecordCount()-1 are ignored without notice, and -1 clears the focus.
// The search is cancelled before the same-record check, so clicking the focused record again still
// ends an incremental search unless keepIncSearch is set.
void TGridViewPrivate::FocusRecord(int record, bool keepIncSearch) {
  if (record < -1 || record >= records_.RecordCount()) return;
  if (!keepIncSearch) CancelIncSearch();
  if (record == focused_) return;
  focused_ = record;
  const int row = records_.RecordDataRow(record);
  // The key is stored so that a later model reset can find this record again.
  focusKey_ = row >= 0 ? KeyOfRow(row) : QString();
  if (record >= 0) MakeRecordVisible(record);
  q->viewport()->update();
  emit q->FocusedRecordChanged(record);
}

// Does nothing for data records or when the group is already in the wanted state. The focused row
// and group are read before SetGroupExpanded, because expanding or collapsing renumbers every
// record after the group. Only the scroll bars are updated, with no full layout.
void TGridViewPrivate::SetRecordExpanded(int record, bool expanded) {
  if (!records_.IsGroupRecord(record) || records_.RecordExpanded(record) == expanded) return;
  const int group = records_.RecordGroup(record);
  // The focus stays on its record, or moves to this group row when collapsing hides it.
  bool focusInside = false;
  // Walks up from the focused record through its parents. It also matches when the focus is on
  // this group row itself. Example: the chain 7→5→3 with record 3 means the focus is inside group
  // 3.
  for (int r = focused_; r >= 0; r = records_.RecordParent(r))
    if (r == record) focusInside = true;
  int keepRow = records_.RecordDataRow(focused_);
  int keepGroup = records_.RecordGroup(focused_);
  records_.SetGroupExpanded(group, expanded);
  RecordsReflowed();
  // When a group that holds the focus is collapsed, the focus moves onto the group row, because
  // its row is no longer shown.
  if (!expanded && focusInside) {
    keepRow = -1;
    keepGroup = group;
  }
  int newFocus = records_.RecordOfDataRow(keepRow);
  if (newFocus < 0) newFocus = records_.RecordOfGroup(keepGroup);
  focused_ = newFocus;
  // An incremental search that is running follows the focus to its new index instead of being
  // cancelled.
  if (incRecord_ >= 0) incRecord_ = focused_;
  UpdateScrollBars();
  q->viewport()->update();
}

// Only a focused data row is found again, by its table row. Otherwise focused_ keeps its numeric
// index.
void TGridViewPrivate::FullExpand() {
  const int keep = records_.RecordDataRow(focused_);
  records_.ExpandAll();
  RecordsReflowed();
  if (keep >= 0) focused_ = records_.RecordOfDataRow(keep);
  UpdateScrollBars();
  q->viewport()->update();
}

// Collapsing every group usually leaves far fewer records, so the focus is clamped first. Example:
// focus 25 with 3 records left becomes 2. If the record there is not a group row, the focus moves
// to record 0. top_ is clamped so the view does not scroll past the last page.
void TGridViewPrivate::FullCollapse() {
  records_.CollapseAll();
  RecordsReflowed();
  const int count = records_.RecordCount();
  focused_ = count == 0 ? -1 : std::min(focused_, count - 1);
  if (focused_ >= 0 && !records_.IsGroupRecord(focused_)) focused_ = 0;
  top_ = std::min(top_, LastTopRecord());
  UpdateScrollBars();
  q->viewport()->update();
}

// order_ is the display order of all columns across every band. The column is removed and then put
// back, and its band never changes here. A before from another band counts as none.
void TGridViewPrivate::MoveColumnBefore(TGridColumn* column, TGridColumn* before) {
  if (before == column) return;
  std::erase(order_, column);
  auto at = order_.end();
  if (before && before->band_ == column->band_) {
    at = std::find(order_.begin(), order_.end(), before);
  } else {
    // After the last column of the band.
    for (auto it = order_.begin(); it != order_.end(); ++it)
      if ((*it)->band_ == column->band_) at = it + 1;
  }
  order_.insert(at, column);
  Changed(Change::Layout);
}

// Picks a built-in caption for the summary kind, and None gives empty text. Count values are shown
// as whole numbers in the locale. Other kinds use the column's display format or a default: ",0"
// for integer columns, except averages, and ",0.##" otherwise. With no value, the placeholder is
// replaced by empty text, so only the caption shows.
QString TGridViewPrivate::FormatSummary(const TGridColumn* column, std::optional<double> value) const {
  const char* name = nullptr;
  switch (column->summary_) {
    case TSummaryKind::None: return {};
    case TSummaryKind::Sum: name = "scxGridSummarySumFormat"; break;
    case TSummaryKind::Min: name = "scxGridSummaryMinFormat"; break;
    case TSummaryKind::Max: name = "scxGridSummaryMaxFormat"; break;
    case TSummaryKind::Count: name = "scxGridSummaryCountFormat"; break;
    case TSummaryKind::Average: name = "scxGridSummaryAvgFormat"; break;
  }
  QString text;
  // Counts use the locale's integer form no matter what the column's format is.
  if (value && column->summary_ == TSummaryKind::Count) {
    text = q->locale().toString(static_cast<qlonglong>(*value));
  } else if (value) {
    QString fmt = column->DisplayFormat();
    if (fmt.isEmpty())
      fmt = column->Kind() == TColumnKind::Integer && column->summary_ != TSummaryKind::Average ? QStringLiteral(",0")
                                                                                               : QStringLiteral(",0.##");
    text = FormatNumber(Variant(*value), fmt, q->locale());
  }
  QString out = BuiltInText(name);
  // The caption holds a "%s" placeholder where the formatted number goes.
  out.replace(QStringLiteral("%s"), text);
  return out;
}

// ---------------------------------------------------------------------------------------
// The view

TBandedGridView::TBandedGridView(QWidget* parent)
    : QAbstractScrollArea(parent), d_(std::make_unique<TGridViewPrivate>(this)) {
  // StrongFocus lets the view take the keyboard by both tab and click, which the focus and
  // incremental search need.
  setFocusPolicy(Qt::StrongFocus);
  // Mouse tracking sends moves without a pressed button to the viewport, so hovering can be
  // followed.
  viewport()->setMouseTracking(true);
  // The view paints every pixel of the viewport, so Qt is told to skip erasing it first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  d_->records_.SetLocale(locale());
  // A change in a lookup table changes the shown texts and so the sort and grouping, so the
  // records are rebuilt.
  d_->records_.SetOnLookupChanged([this] { d_->Changed(Change::Records); });
  // A reset re-anchors the focus by key, while a change to cell data rebuilds everything from the
  // dropped caches.
  connect(d_->model_, &QAbstractItemModel::modelReset, this, [this] { d_->OnModelReset(); });
  connect(d_->model_, &QAbstractItemModel::dataChanged, this, [this] { d_->Changed(Change::Data); });
  connect(BuiltInTexts::Instance(), &BuiltInTexts::Changed, this, [this] { d_->RefreshTexts(); });
  // Lays out once, so geometry queries give sensible results before any band or column is added.
  d_->UpdateLayout();
}

// The model connections and the lookup callback capture this and reach d_. They are cut first, so
// a signal sent while the view is being torn down cannot reach it.
TBandedGridView::~TBandedGridView() {
  d_->model_->disconnect(this);
  d_->records_.SetOnLookupChanged(nullptr);
  // The small windows (including ones closed but not yet deleted) call back into the view
  // when they go; they must go while it is still whole.
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    // Only direct children of these four kinds are deleted here, while d_ and the view's state
    // still exist for their callbacks.
    if (qobject_cast<TFilterPopup*>(w) || qobject_cast<TCustomFilterDialog*>(w) || qobject_cast<TColumnChooser*>(w) ||
        qobject_cast<QMenu*>(w))
      delete w;
  }
}

void TBandedGridView::SetDataSource(memdata::TDataSource* source) { d_->model_->SetDataSource(source); }
memdata::TDataSource* TBandedGridView::DataSource() const { return d_->model_->DataSource(); }
TDataSetModel* TBandedGridView::Model() const { return d_->model_; }
// No change is raised. The key field is read at the next focus change or model reset.
void TBandedGridView::SetKeyFieldName(std::string name) { d_->keyFieldName_ = std::move(name); }
const std::string& TBandedGridView::KeyFieldName() const { return d_->keyFieldName_; }
const TGridRecords& TBandedGridView::Records() const { return d_->records_; }

// ---- Bands and columns

TGridBand* TBandedGridView::AddBand(const QString& caption, int width) {
  // The view owns the band through bands_, and the new band goes last in display order.
  d_->bands_.push_back(std::unique_ptr<TGridBand>(new TGridBand(this, d_.get())));
  TGridBand* b = d_->bands_.back().get();
  b->caption_ = caption;
  // A negative width becomes 0, which makes the band as wide as its columns.
  b->width_ = std::max(0, width);
  d_->Changed(Change::Layout);
  return b;
}

int TBandedGridView::BandCount() const { return static_cast<int>(d_->bands_.size()); }
// position is the band's place in display order, because MoveBand reorders bands_ itself.
TGridBand* TBandedGridView::Band(int position) const { return At(d_->bands_, position).get(); }

// Linear search; a band from another view, or nullptr, gives -1.
int TBandedGridView::BandPosition(const TGridBand* band) const {
  for (int i = 0; i < BandCount(); ++i)
    if (At(d_->bands_, i).get() == band) return i;
  return -1;
}

// An unknown band is ignored. position is the band's final place and is clamped. Example: with
// [A,B,C], moving A to 9 clamps to 2, removal gives [B,C], and inserting at 2 gives [B,C,A].
void TBandedGridView::MoveBand(TGridBand* band, int position) {
  const int from = BandPosition(band);
  if (from < 0) return;
  position = std::clamp(position, 0, BandCount() - 1);
  auto item = std::move(At(d_->bands_, from));
  d_->bands_.erase(d_->bands_.begin() + from);
  d_->bands_.insert(d_->bands_.begin() + position, std::move(item));
  d_->Changed(Change::Layout);
}

// With no band given, the column goes into the first band, and an empty-caption band is created
// when there is none.
TGridColumn* TBandedGridView::AddColumn(TGridBand* band, std::string fieldName, const QString& caption, TColumnKind kind) {
  if (!band) {
    if (d_->bands_.empty()) AddBand(QString());
    band = d_->bands_.front().get();
  }
  TRecordColumn definition;
  definition.fieldName = std::move(fieldName);
  definition.kind = kind;
  // The records take the data side of the column, and the index they return becomes the column's
  // Index.
  const int index = d_->records_.AddColumn(std::move(definition));
  d_->columns_.push_back(std::unique_ptr<TGridColumn>(new TGridColumn(this, d_.get(), index)));
  TGridColumn* c = d_->columns_.back().get();
  c->band_ = band;
  c->caption_ = caption;
  // Appended to order_, the column shows last in its band. Only the layout changes and the records
  // are not rebuilt.
  d_->order_.push_back(c);
  d_->Changed(Change::Layout);
  return c;
}

int TBandedGridView::ColumnCount() const { return static_cast<int>(d_->columns_.size()); }
TGridColumn* TBandedGridView::Column(int index) const { return d_->Col(index); }

// The field name match ignores case, and the first column in creation order wins.
TGridColumn* TBandedGridView::ColumnByFieldName(std::string_view name) const {
  for (const auto& c : d_->columns_)
    if (memdata::SameTextIgnoringCase(c->FieldName(), name)) return c.get();
  return nullptr;
}

// Returns the band's columns in display order, hidden ones included.
std::vector<TGridColumn*> TBandedGridView::BandColumns(const TGridBand* band) const {
  std::vector<TGridColumn*> out;
  for (TGridColumn* c : d_->order_)
    if (c->band_ == band) out.push_back(c);
  return out;
}

// Lists bands in display order and, inside each band, columns in order_. Hidden bands and hidden
// columns are skipped. Grouped columns are skipped too unless showGroupedColumns_ is set.
std::vector<TGridColumn*> TBandedGridView::DisplayedColumns() const {
  std::vector<TGridColumn*> out;
  for (const auto& b : d_->bands_) {
    if (!b->visible_) continue;
    for (TGridColumn* c : d_->order_) {
      if (c->band_ != b.get() || !c->visible_) continue;
      if (!d_->showGroupedColumns_ && d_->IsGrouped(c)) continue;
      out.push_back(c);
    }
  }
  return out;
}

// The position counts the band's other columns, hidden ones included, after the moved column is
// taken out, and it is clamped to [0, n]. n means last. Example: band [x,y,z], moving x to 1 gives
// [y,z], then x goes before z, giving [y,x,z].
void TBandedGridView::MoveColumn(TGridColumn* column, int positionInBand) {
  std::vector<TGridColumn*> inBand = BandColumns(column->band_);
  std::erase(inBand, column);
  positionInBand = std::clamp(positionInBand, 0, static_cast<int>(inBand.size()));
  d_->MoveColumnBefore(column, positionInBand < static_cast<int>(inBand.size()) ? At(inBand, positionInBand) : nullptr);
}

// ---- Options

void TBandedGridView::SetColumnAutoWidth(bool on) { d_->autoWidth_ = on; d_->Changed(Change::Layout); }
bool TBandedGridView::ColumnAutoWidth() const { return d_->autoWidth_; }
void TBandedGridView::SetCellAutoHeight(bool on) { d_->cellAutoHeight_ = on; d_->Changed(Change::Layout); }
// At least one line is always allowed.
void TBandedGridView::SetCellMaxLines(int lines) { d_->cellMaxLines_ = std::max(1, lines); d_->Changed(Change::Layout); }
int TBandedGridView::CellMaxLines() const { return d_->cellMaxLines_; }
void TBandedGridView::SetHeaderAutoHeight(bool on) { d_->headerAutoHeight_ = on; d_->Changed(Change::Layout); }
void TBandedGridView::SetGridLines(TGridLines lines) { d_->gridLines_ = lines; d_->Changed(Change::Layout); }
TGridLines TBandedGridView::GridLines() const { return d_->gridLines_; }
// A line color does not change any size, so a repaint is enough.
void TBandedGridView::SetGridLineColor(const QColor& color) { d_->gridLineColor_ = color; d_->Changed(Change::Paint); }
QColor TBandedGridView::GridLineColor() const {
  // An invalid color means the default, which is the palette's Dark color.
  return d_->gridLineColor_.isValid() ? d_->gridLineColor_ : palette().color(QPalette::Dark);
}
bool TBandedGridView::GridLineColorIsDefault() const { return !d_->gridLineColor_.isValid(); }
void TBandedGridView::SetCellHints(bool on) { d_->cellHints_ = on; }
void TBandedGridView::SetGroupByBoxVisible(bool on) { d_->groupByBox_ = on; d_->Changed(Change::Layout); }
bool TBandedGridView::GroupByBoxVisible() const { return d_->groupByBox_; }
void TBandedGridView::SetFooterVisible(bool on) { d_->footer_ = on; d_->Changed(Change::Layout); }
bool TBandedGridView::FooterVisible() const { return d_->footer_; }
void TBandedGridView::SetGroupFootersVisible(bool on) { d_->groupFooters_ = on; d_->Changed(Change::Layout); }
bool TBandedGridView::GroupFootersVisible() const { return d_->groupFooters_; }
void TBandedGridView::SetHeadersVisible(bool on) { d_->headers_ = on; d_->Changed(Change::Layout); }
bool TBandedGridView::HeadersVisible() const { return d_->headers_; }
void TBandedGridView::SetBandHeadersVisible(bool on) { d_->bandHeaders_ = on; d_->Changed(Change::Layout); }
bool TBandedGridView::BandHeadersVisible() const { return d_->bandHeaders_; }
void TBandedGridView::SetIndicatorVisible(bool on) { d_->indicator_ = on; d_->Changed(Change::Layout); }
bool TBandedGridView::IndicatorVisible() const { return d_->indicator_; }
void TBandedGridView::SetFilterButtonsVisible(bool on) { d_->filterButtons_ = on; d_->Changed(Change::Paint); }
void TBandedGridView::SetShowGroupedColumns(bool on) { d_->showGroupedColumns_ = on; d_->Changed(Change::Layout); }

// A running search is ended before the column changes. nullptr is accepted.
void TBandedGridView::SetIncSearchColumn(TGridColumn* column) {
  d_->CancelIncSearch();
  d_->incColumn_ = column;
}

TGridColumn* TBandedGridView::IncSearchColumn() const { return d_->incColumn_; }

// A layout change, not just a repaint, so sizes are measured again under the new style.
void TBandedGridView::SetStyle(TGridStyleKind kind, const TStyle& style) {
  At(d_->styles_, static_cast<int>(kind)) = style;
  d_->Changed(Change::Layout);
}

const TStyle& TBandedGridView::Style(TGridStyleKind kind) const { return At(d_->styles_, static_cast<int>(kind)); }

// ---- Sorting, grouping, filtering

void TBandedGridView::SortBy(TGridColumn* column, TSortOrder order, bool keepOthers) {
  // A null column is ignored. keepOthers keeps the other sorted columns as further sort keys, and
  // the records are rebuilt.
  if (!column) return;
  d_->records_.SortBy(column->Index(), order, keepOthers);
  d_->Changed(Change::Records);
}

void TBandedGridView::ClearSorting() {
  d_->records_.ClearSorting();
  d_->Changed(Change::Records);
}

std::vector<TGridColumn*> TBandedGridView::SortedColumns() const { return d_->Cols(d_->records_.SortColumns()); }

void TBandedGridView::GroupBy(TGridColumn* column, int level) {
  // Columns that are not groupable are ignored. level is passed on to the records as it is.
  if (!column || !column->groupable_) return;
  d_->records_.GroupBy(column->Index(), level);
  d_->Changed(Change::Records);
}

void TBandedGridView::Ungroup(TGridColumn* column) {
  // The records are rebuilt only when the records report that the column was grouped.
  if (column && d_->records_.Ungroup(column->Index())) d_->Changed(Change::Records);
}

std::vector<TGridColumn*> TBandedGridView::GroupedColumns() const { return d_->GroupColumns(); }
void TBandedGridView::FullExpand() { d_->FullExpand(); }
void TBandedGridView::FullCollapse() { d_->FullCollapse(); }

// Filters are kept by column index in the records, and each change rebuilds them.
void TBandedGridView::SetColumnFilter(TGridColumn* column, const TColumnFilter& filter) {
  if (!column) return;
  d_->records_.SetFilter(column->Index(), filter);
  d_->Changed(Change::Records);
}

TColumnFilter TBandedGridView::ColumnFilter(const TGridColumn* column) const {
  return column ? d_->records_.Filter(column->Index()) : TColumnFilter();
}

void TBandedGridView::ClearFilters() {
  d_->records_.ClearFilters();
  d_->Changed(Change::Records);
}

bool TBandedGridView::IsFiltered() const { return d_->records_.IsFiltered(); }

// Describes each active filter by its column caption, in display order, and joins them with the
// built-in "and" caption between spaces.
QString TBandedGridView::FilterText() const {
  QStringList parts;
  for (TGridColumn* c : d_->order_) {
    const TColumnFilter f = ColumnFilter(c);
    if (f.IsActive()) parts << DescribeFilter(c->caption_, f);
  }
  return parts.join(QChar(u' ') + BuiltInText("cxSFilterAndCaption") + QChar(u' '));
}

QStringList TBandedGridView::FilterValues(const TGridColumn* column) const {
  // column must not be null, because its Index is read directly.
  return d_->records_.FilterValues(column->Index());
}

// ---- Records

int TBandedGridView::RecordCount() const { return d_->records_.RecordCount(); }
bool TBandedGridView::IsGroupRecord(int record) const { return d_->records_.IsGroupRecord(record); }
int TBandedGridView::RecordLevel(int record) const { return d_->records_.RecordLevel(record); }
int TBandedGridView::RecordDataRow(int record) const { return d_->records_.RecordDataRow(record); }
int TBandedGridView::RecordParent(int record) const { return d_->records_.RecordParent(record); }
bool TBandedGridView::RecordIsLast(int record) const { return d_->records_.RecordIsLast(record); }
bool TBandedGridView::RecordExpanded(int record) const { return d_->records_.RecordExpanded(record); }
void TBandedGridView::SetRecordExpanded(int record, bool expanded) { d_->SetRecordExpanded(record, expanded); }
int TBandedGridView::RecordOfDataRow(int row) const { return d_->records_.RecordOfDataRow(row); }

// Data records belong to no group, so they give nullptr.
TGridColumn* TBandedGridView::GroupRecordColumn(int record) const {
  const int group = d_->records_.RecordGroup(record);
  return group >= 0 ? d_->Col(d_->records_.GroupColumn(group)) : nullptr;
}

int TBandedGridView::GroupRecordRowCount(int record) const {
  const int group = d_->records_.RecordGroup(record);
  if (group < 0) return 0;
  const TRowRange rows = d_->records_.GroupRows(group);
  // The row range is inclusive. Example: rows 10 to 14 give 5.
  return rows.last - rows.first + 1;
}

// Builds "caption : group value (count)". The count caption holds a "%d" placeholder, which is
// replaced by the row count in the locale's form. Data records give empty text.
QString TBandedGridView::GroupRecordText(int record) const {
  const int group = d_->records_.RecordGroup(record);
  if (group < 0) return {};
  QString count = BuiltInText("scxGridGroupRowRecordCount");
  count.replace(QStringLiteral("%d"), locale().toString(GroupRecordRowCount(record)));
  return GroupRecordColumn(record)->caption_ + QStringLiteral(" : ") + d_->records_.GroupText(group) + QStringLiteral(" (") +
         count + QChar(u')');
}

// Counts the data rows that pass the filters, not the records. Collapsed groups and group rows do
// not change it.
int TBandedGridView::DataRowCount() const { return static_cast<int>(d_->records_.ShownRows().size()); }
int TBandedGridView::FocusedRecord() const { return d_->focused_; }
void TBandedGridView::SetFocusedRecord(int record) { d_->FocusRecord(record, false); }

QString TBandedGridView::DisplayText(int record, const TGridColumn* column) const {
  return d_->DisplayTextOfRow(RecordDataRow(record), column);
}

// Group records and a null column give an empty Variant.
Variant TBandedGridView::Value(int record, const TGridColumn* column) const {
  const int row = RecordDataRow(record);
  if (row < 0 || !column) return Variant();
  return d_->records_.Value(row, column->Index());
}

QString TBandedGridView::DisplayTextOfRow(int row, const TGridColumn* column) const { return d_->DisplayTextOfRow(row, column); }

// ---- Summaries

std::optional<double> TBandedGridView::SummaryValue(const TGridColumn* column) const {
  // The summary is taken over every shown data row, not per group. column must not be null.
  return d_->records_.Summary(column->Index(), column->summary_, d_->records_.AllShown());
}

QString TBandedGridView::SummaryText(const TGridColumn* column) const { return d_->FormatSummary(column, SummaryValue(column)); }

// ---- Widths, search, popups

void TBandedGridView::BestFit(TGridColumn* column) { d_->BestFit(column); }
void TBandedGridView::BestFitAll() { d_->BestFitAll(); }
QString TBandedGridView::IncSearchText() const { return d_->incText_; }
void TBandedGridView::CancelIncSearch() { d_->CancelIncSearch(); }
void TBandedGridView::ShowColumnChooser() { d_->ShowColumnChooser(); }
QWidget* TBandedGridView::ColumnChooser() const { return d_->chooser_.data(); }
QWidget* TBandedGridView::FilterPopup() const { return d_->filterPopup_.data(); }
QWidget* TBandedGridView::CustomFilterDialog() const { return d_->filterDialog_.data(); }
void TBandedGridView::ShowFilterPopup(TGridColumn* column) { d_->ShowFilterPopup(column); }
void TBandedGridView::ShowCustomFilterDialog(TGridColumn* column) { d_->ShowCustomFilterDialog(column); }
QMenu* TBandedGridView::ActiveMenu() const { return d_->menu_; }

// ---- Geometry

QRect TBandedGridView::GroupByBoxRect() const { return d_->GroupByBoxRect(); }
QRect TBandedGridView::GroupButtonRect(int level) const { return d_->GroupButtonRect(level); }
int TBandedGridView::HeaderAreaTop() const { return d_->headerTop_; }
QRect TBandedGridView::BandHeaderRect(const TGridBand* band) const { return d_->BandHeaderRect(band); }
QRect TBandedGridView::BandRect(const TGridBand* band) const { return d_->BandRect(band); }
QRect TBandedGridView::ColumnHeaderRect(const TGridColumn* column) const { return d_->ColumnHeaderRect(column); }
QRect TBandedGridView::FilterButtonRect(const TGridColumn* column) const { return d_->FilterButtonRect(column); }
QRect TBandedGridView::RowsRect() const { return d_->RowsRect(); }
QRect TBandedGridView::RecordRect(int record) const { return d_->RecordRect(record); }
QRect TBandedGridView::CellRect(int record, const TGridColumn* column) const { return d_->CellRect(record, column); }
QRect TBandedGridView::ExpandButtonRect(int record) const { return d_->ExpandButtonRect(record); }
QRect TBandedGridView::FooterRect() const { return d_->FooterRect(); }
QRect TBandedGridView::FooterCellRect(const TGridColumn* column) const { return d_->FooterCellRect(column); }
QRect TBandedGridView::FilterPanelRect() const { return d_->FilterPanelRect(); }
QRect TBandedGridView::FilterPanelCloseRect() const { return d_->FilterPanelCloseRect(); }
int TBandedGridView::RecordHeight(int record) const { return d_->RecordHeight(record); }
int TBandedGridView::LevelIndentWidth() const { return TGridViewPrivate::kIndentWidth; }
int TBandedGridView::GroupRowHeight() const { return d_->GroupRowHeight(); }
int TBandedGridView::DefaultRowHeight() const { return d_->DefaultRowHeight(); }
int TBandedGridView::DataWidth() const { return d_->DataWidth(); }
int TBandedGridView::BandsWidth() const { return d_->bandsWidth_; }
int TBandedGridView::IndicatorWidth() const { return d_->IndicatorWidth(); }
int TBandedGridView::TopRecord() const { return d_->top_; }
void TBandedGridView::SetTopRecord(int record) { d_->SetTopRecord(record); }
void TBandedGridView::MakeRecordVisible(int record) { d_->MakeRecordVisible(record); }

// ---- Update lock and export

void TBandedGridView::BeginUpdate() {
  // Calls nest, and only the outermost one turns viewport updates off.
  if (d_->updateLock_++ == 0) viewport()->setUpdatesEnabled(false);
}

// An EndUpdate without a matching BeginUpdate is ignored. The outermost one turns updates back on,
// refreshes the scroll bars and repaints, but does not lay out again.
void TBandedGridView::EndUpdate() {
  if (d_->updateLock_ == 0) return;
  if (--d_->updateLock_ == 0) {
    viewport()->setUpdatesEnabled(true);
    d_->UpdateScrollBars();
    viewport()->update();
  }
}

void TBandedGridView::BeginExportMode() { ++d_->exportMode_; }
// Export mode nests like the update lock, and an unmatched end leaves the counter at 0.
void TBandedGridView::EndExportMode() { d_->exportMode_ = std::max(0, d_->exportMode_ - 1); }
bool TBandedGridView::InExportMode() const { return d_->exportMode_ > 0; }

} // namespace controls
