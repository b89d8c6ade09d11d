// Bands and columns of the grid view: each setter tells the view what it changed. A
// column's data side is read from and written to the view's records. Also the columns'
// arrangement as plain values.
#include <algorithm>

#include "controls/grid_view_p.h"

namespace controls {

using Change = TGridViewPrivate::Change;

// ---- Bands

int TGridBand::Index() const { return view_->BandPosition(this); }

void TGridBand::SetCaption(const QString& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  // An unchanged caption returns early without a change report; the other band setters report a
  // change even when the value is the same.
  d_->Changed(Change::Layout);
}

void TGridBand::SetWidth(int width) {
  // Negative widths become 0, so a band may be zero wide, while column widths clamp to at least 1.
  width_ = std::max(0, width);
  d_->Changed(Change::Layout);
}

void TGridBand::SetVisible(bool on) {
  visible_ = on;
  d_->Changed(Change::Layout);
}

void TGridBand::SetHeaderAlignment(TAlignment a) {
  headerAlignment_ = a;
  d_->Changed(Change::Paint);
}

void TGridBand::SetHeaderStyle(const TStyle& s) {
  headerStyle_ = s;
  d_->Changed(Change::Layout);
}

void TGridBand::SetContentStyle(const TStyle& s) {
  contentStyle_ = s;
  d_->Changed(Change::Paint);
}

// ---- Columns: the data side

const std::string& TGridColumn::FieldName() const { return d_->records_.Column(index_).fieldName; }
// The data side of a column lives in the records' column at index_, not in this object; these
// getters read it there each time.
TColumnKind TGridColumn::Kind() const { return d_->records_.Column(index_).kind; }
const QString& TGridColumn::DisplayFormat() const { return d_->records_.Column(index_).displayFormat; }
memdata::TDataSource* TGridColumn::LookupSource() const { return d_->records_.Column(index_).lookupSource; }
const std::string& TGridColumn::LookupKeyField() const { return d_->records_.Column(index_).lookupKey; }
const std::string& TGridColumn::LookupListField() const { return d_->records_.Column(index_).lookupList; }
bool TGridColumn::IsNumeric() const { return d_->records_.Column(index_).IsNumeric(); }
bool TGridColumn::SortByDisplayText() const { return d_->records_.Column(index_).SortsByDisplayText(); }
TSortOrder TGridColumn::SortOrder() const { return d_->records_.SortOrder(index_); }
memdata::TField* TGridColumn::Field() const { return d_->records_.Field(index_); }

void TGridColumn::SetFieldName(std::string name) {
  // Each data-side setter hands EditColumnData a callback that edits the TRecordColumn it is
  // given; the callback captures the argument by reference.
  d_->EditColumnData(this, [&](TRecordColumn& c) { c.fieldName = std::move(name); });
}

void TGridColumn::SetKind(TColumnKind kind) {
  d_->EditColumnData(this, [&](TRecordColumn& c) { c.kind = kind; });
}

void TGridColumn::SetDisplayFormat(const QString& format) {
  d_->EditColumnData(this, [&](TRecordColumn& c) { c.displayFormat = format; });
}

void TGridColumn::SetLookup(memdata::TDataSource* listSource, std::string keyField, std::string listField) {
  d_->EditColumnData(this, [&](TRecordColumn& c) {
    c.lookupSource = listSource;
    c.lookupKey = std::move(keyField);
    c.lookupList = std::move(listField);
    // Setting a lookup also switches the kind to Lookup, so a column given a lookup source through
    // this setter is a lookup column.
    c.kind = TColumnKind::Lookup;
  });
}

// The sort order is set through the view's SortBy rather than by editing the records' column.
void TGridColumn::SetSortOrder(TSortOrder order) { view_->SortBy(this, order, true); }

void TGridColumn::SetSortByDisplayText(bool on) {
  d_->EditColumnData(this, [&](TRecordColumn& c) { c.byDisplayText = on; });
}

// ---- Columns: the look

void TGridColumn::SetCaption(const QString& caption) {
  caption_ = caption;
  d_->Changed(Change::Layout);
}

void TGridColumn::SetHeaderAlignment(TAlignment a) {
  headerAlignment_ = a;
  d_->Changed(Change::Paint);
}

TAlignment TGridColumn::Alignment() const {
  // An explicit alignment wins. Otherwise numeric columns align right and others align left,
  // following IsNumeric as the column's data changes.
  if (alignment_) return *alignment_;
  return IsNumeric() ? TAlignment::Right : TAlignment::Left;
}

void TGridColumn::SetAlignment(TAlignment a) {
  alignment_ = a;
  d_->Changed(Change::Paint);
}

void TGridColumn::SetWidth(int width) {
  // Widths below 1 become 1, and the same holds for the minimum width.
  width_ = std::max(width, 1);
  d_->Changed(Change::Layout);
}

void TGridColumn::SetMinWidth(int width) {
  minWidth_ = std::max(width, 1);
  d_->Changed(Change::Layout);
}

void TGridColumn::SetHorzSizing(bool on) {
  horzSizing_ = on;
  d_->Changed(Change::Layout);
}

void TGridColumn::SetVertSizing(bool on) {
  vertSizing_ = on;
  d_->Changed(Change::Layout);
}

void TGridColumn::SetVisible(bool on) {
  if (visible_ == on) return;
  visible_ = on;
  // Hiding the column that the incremental search runs on cancels that search first.
  if (!on && d_->incColumn_ == this) d_->CancelIncSearch();
  d_->Changed(Change::Layout);
}

void TGridColumn::SetFilterable(bool on) {
  filterable_ = on;
  d_->Changed(Change::Paint);
}

void TGridColumn::SetSummary(TSummaryKind kind) {
  summary_ = kind;
  d_->Changed(Change::Paint);
}

void TGridColumn::SetContentStyle(const TStyle& s) {
  contentStyle_ = s;
  d_->Changed(Change::Layout);
}

void TGridColumn::SetHeaderStyle(const TStyle& s) {
  headerStyle_ = s;
  d_->Changed(Change::Layout);
}

// ---- The arrangement as plain values

TGridLayoutState TBandedGridView::LayoutState() const {
  TGridLayoutState s;
  // Columns are listed in display order with their width and visibility. Sort and group keys name
  // columns by field name, so the state applies to any view with matching fields.
  for (const TGridColumn* c : d_->order_) s.columns.push_back({c->FieldName(), c->width_, c->visible_});
  for (const TGridColumn* c : SortedColumns()) s.sort.push_back({c->FieldName(), c->SortOrder()});
  for (const TGridColumn* c : GroupedColumns()) s.grouping.push_back({c->FieldName(), c->SortOrder()});
  return s;
}

void TBandedGridView::ApplyLayoutState(const TGridLayoutState& state) {
  // Each saved column goes behind the ones placed before it in its band.
  for (const TGridLayoutState::Column& saved : state.columns) {
    TGridColumn* c = ColumnByFieldName(saved.fieldName);
    if (!c) continue;
    // Moving each found column to the end leaves the saved columns in saved order, after any
    // column the state does not mention. Unknown field names are skipped.
    std::erase(d_->order_, c);
    d_->order_.push_back(c);
    // Width and visibility are written directly, without the setters' change reports; the single
    // Records change at the end covers all of it.
    c->width_ = std::max(saved.width, 1);
    c->visible_ = saved.visible;
  }
  TGridRecords& records = d_->records_;
  // All grouping and sorting is removed before the saved keys are replayed: first the grouping
  // keys in saved order, each with its sort order, then the sort keys.
  for (TGridColumn* c : GroupedColumns()) records.Ungroup(c->Index());
  records.ClearSorting();
  for (const TGridLayoutState::Key& key : state.grouping) {
    if (TGridColumn* c = ColumnByFieldName(key.fieldName)) {
      records.GroupBy(c->Index(), -1);
      records.SetSortOrder(c->Index(), key.order);
    }
  }
  for (const TGridLayoutState::Key& key : state.sort)
    if (TGridColumn* c = ColumnByFieldName(key.fieldName)) records.SortBy(c->Index(), key.order, true);
  d_->Changed(Change::Records);
}

} // namespace controls
