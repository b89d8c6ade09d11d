// The grid view's data side: bands and columns, binding, display texts, sorting, grouping,
// the view filter, summaries and incremental search.
#include "controls/grid_view.h"

#include <QApplication>
#include <QScrollBar>
#include <QSet>

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#include "controls/builtin_text.h"
#include "controls/data_model.h"
#include "controls/display_format.h"
#include "controls/grid_export_view.h"
#include "controls/grid_popups.h"
#include "memdata/collation.h"
#include "memdata/dataset.h"

namespace controls {

using memdata::TDataSet;
using memdata::TField;
using memdata::Variant;

// Follows a lookup column's list table: any change there changes the column's texts.
class TBandedGridView::LookupLink : public memdata::TDataLink {
public:
  LookupLink(TBandedGridView* view, const TGridColumn* column) : view_(view), column_(column) {}

private:
  void ActiveChanged() override { view_->InvalidateLookup(column_); }
  void DataSetChanged() override { view_->InvalidateLookup(column_); }
  void LayoutChanged() override { view_->InvalidateLookup(column_); }
  void RecordChanged(memdata::TField*) override { view_->InvalidateLookup(column_); }

  TBandedGridView* view_;
  const TGridColumn* column_;
};

// ---------------------------------------------------------------------------------------
// Bands and columns

int TGridBand::Index() const { return view_->BandPosition(this); }

void TGridBand::SetCaption(const QString& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  view_->Changed(TBandedGridView::Change::Layout);
}

void TGridBand::SetWidth(int width) {
  width_ = std::max(0, width);
  view_->Changed(TBandedGridView::Change::Layout);
}

void TGridBand::SetVisible(bool on) {
  visible_ = on;
  view_->Changed(TBandedGridView::Change::Layout);
}

void TGridBand::SetHeaderAlignment(TAlignment a) {
  headerAlignment_ = a;
  view_->Changed(TBandedGridView::Change::Paint);
}

void TGridBand::SetHeaderStyle(const TStyle& s) {
  headerStyle_ = s;
  view_->Changed(TBandedGridView::Change::Layout);
}

void TGridBand::SetContentStyle(const TStyle& s) {
  contentStyle_ = s;
  view_->Changed(TBandedGridView::Change::Paint);
}

void TGridColumn::SetFieldName(std::string name) {
  fieldName_ = std::move(name);
  view_->BindFields();
  view_->Cache(this) = {};
  view_->Changed(TBandedGridView::Change::Records);
}

void TGridColumn::SetCaption(const QString& caption) {
  caption_ = caption;
  view_->Changed(TBandedGridView::Change::Layout);
}

void TGridColumn::SetKind(TColumnKind kind) {
  kind_ = kind;
  view_->Cache(this) = {};
  view_->Changed(TBandedGridView::Change::Records);
}

void TGridColumn::SetDisplayFormat(const QString& format) {
  displayFormat_ = format;
  view_->Cache(this) = {};
  view_->Changed(TBandedGridView::Change::Records);
}

void TGridColumn::SetLookup(memdata::TDataSource* listSource, std::string keyField, std::string listField) {
  lookupSource_ = listSource;
  lookupKey_ = std::move(keyField);
  lookupList_ = std::move(listField);
  kind_ = TColumnKind::Lookup;
  view_->ConnectLookup(this);
  view_->Cache(this) = {};
  view_->Changed(TBandedGridView::Change::Records);
}

void TGridColumn::SetHeaderAlignment(TAlignment a) {
  headerAlignment_ = a;
  view_->Changed(TBandedGridView::Change::Paint);
}

TAlignment TGridColumn::Alignment() const {
  if (alignment_) return *alignment_;
  return IsNumeric() ? TAlignment::Right : TAlignment::Left;
}

void TGridColumn::SetAlignment(TAlignment a) {
  alignment_ = a;
  view_->Changed(TBandedGridView::Change::Paint);
}

void TGridColumn::SetWidth(int width) {
  width_ = std::max(width, 1);
  view_->Changed(TBandedGridView::Change::Layout);
}

void TGridColumn::SetMinWidth(int width) {
  minWidth_ = std::max(width, 1);
  view_->Changed(TBandedGridView::Change::Layout);
}

void TGridColumn::SetHorzSizing(bool on) {
  horzSizing_ = on;
  view_->Changed(TBandedGridView::Change::Layout);
}

void TGridColumn::SetVertSizing(bool on) {
  vertSizing_ = on;
  view_->Changed(TBandedGridView::Change::Layout);
}

void TGridColumn::SetVisible(bool on) {
  if (visible_ == on) return;
  visible_ = on;
  if (!on && view_->incColumn_ == this) view_->CancelIncSearch();
  view_->Changed(TBandedGridView::Change::Layout);
}

void TGridColumn::SetFilterable(bool on) {
  filterable_ = on;
  view_->Changed(TBandedGridView::Change::Paint);
}

void TGridColumn::SetSortOrder(TSortOrder order) { view_->SortBy(this, order, true); }

bool TGridColumn::SortByDisplayText() const {
  if (sortByDisplayText_) return *sortByDisplayText_;
  return !IsNumeric();
}

void TGridColumn::SetSortByDisplayText(bool on) {
  sortByDisplayText_ = on;
  view_->Changed(TBandedGridView::Change::Records);
}

void TGridColumn::SetSummary(TSummaryKind kind) {
  summary_ = kind;
  view_->Changed(TBandedGridView::Change::Paint);
}

void TGridColumn::SetContentStyle(const TStyle& s) {
  contentStyle_ = s;
  view_->Changed(TBandedGridView::Change::Layout);
}

void TGridColumn::SetHeaderStyle(const TStyle& s) {
  headerStyle_ = s;
  view_->Changed(TBandedGridView::Change::Layout);
}

// ---------------------------------------------------------------------------------------
// The view

TBandedGridView::TBandedGridView(QWidget* parent) : QAbstractScrollArea(parent), model_(new TDataSetModel(this)) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  connect(model_, &QAbstractItemModel::modelReset, this, &TBandedGridView::OnModelReset);
  connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
    caches_.assign(columns_.size(), {});
    Changed(Change::Records);
  });
  connect(BuiltInTexts::Instance(), &BuiltInTexts::Changed, this, &TBandedGridView::RefreshTexts);
  UpdateLayout();
}

TBandedGridView::~TBandedGridView() {
  model_->disconnect(this);
  // Lookup links point back at the view; drop them before the columns go.
  lookups_.clear();
  // The small windows (including ones closed but not yet deleted) call back into the view
  // when they go; they must go while it is still whole.
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (qobject_cast<TFilterPopup*>(w) || qobject_cast<TCustomFilterDialog*>(w) || qobject_cast<TColumnChooser*>(w) ||
        qobject_cast<QMenu*>(w))
      delete w;
  }
}

void TBandedGridView::SetDataSource(memdata::TDataSource* source) { model_->SetDataSource(source); }

memdata::TDataSource* TBandedGridView::DataSource() const { return model_->DataSource(); }

TGridBand* TBandedGridView::AddBand(const QString& caption, int width) {
  bands_.push_back(std::unique_ptr<TGridBand>(new TGridBand(this)));
  TGridBand* b = bands_.back().get();
  b->caption_ = caption;
  b->width_ = std::max(0, width);
  Changed(Change::Layout);
  return b;
}

int TBandedGridView::BandPosition(const TGridBand* band) const {
  for (std::size_t i = 0; i < bands_.size(); ++i)
    if (bands_[i].get() == band) return static_cast<int>(i);
  return -1;
}

void TBandedGridView::MoveBand(TGridBand* band, int position) {
  int from = BandPosition(band);
  if (from < 0) return;
  position = std::clamp(position, 0, BandCount() - 1);
  auto item = std::move(bands_[static_cast<std::size_t>(from)]);
  bands_.erase(bands_.begin() + from);
  bands_.insert(bands_.begin() + position, std::move(item));
  Changed(Change::Layout);
}

TGridColumn* TBandedGridView::AddColumn(TGridBand* band, std::string fieldName, const QString& caption, TColumnKind kind) {
  if (!band) {
    if (bands_.empty()) AddBand(QString());
    band = bands_.front().get();
  }
  columns_.push_back(std::unique_ptr<TGridColumn>(new TGridColumn(this, static_cast<int>(columns_.size()))));
  TGridColumn* c = columns_.back().get();
  c->band_ = band;
  c->fieldName_ = std::move(fieldName);
  c->caption_ = caption;
  c->kind_ = kind;
  order_.push_back(c);
  caches_.emplace_back();
  lookups_.emplace_back();
  BindFields();
  Changed(Change::Layout);
  return c;
}

TGridColumn* TBandedGridView::ColumnByFieldName(std::string_view name) const {
  for (const auto& c : columns_)
    if (memdata::SameTextIgnoringCase(c->fieldName_, name)) return c.get();
  return nullptr;
}

std::vector<TGridColumn*> TBandedGridView::BandColumns(const TGridBand* band) const {
  std::vector<TGridColumn*> out;
  for (TGridColumn* c : order_)
    if (c->band_ == band) out.push_back(c);
  return out;
}

std::vector<TGridColumn*> TBandedGridView::DisplayedColumns() const {
  std::vector<TGridColumn*> out;
  for (const auto& b : bands_) {
    if (!b->visible_) continue;
    for (TGridColumn* c : order_) {
      if (c->band_ != b.get() || !c->visible_) continue;
      if (!showGroupedColumns_ && std::find(groupColumns_.begin(), groupColumns_.end(), c) != groupColumns_.end()) continue;
      out.push_back(c);
    }
  }
  return out;
}

void TBandedGridView::MoveColumn(TGridColumn* column, int positionInBand) {
  std::vector<TGridColumn*> inBand = BandColumns(column->band_);
  inBand.erase(std::remove(inBand.begin(), inBand.end(), column), inBand.end());
  positionInBand = std::clamp(positionInBand, 0, static_cast<int>(inBand.size()));
  MoveColumnBefore(column, positionInBand < static_cast<int>(inBand.size()) ? inBand[static_cast<std::size_t>(positionInBand)] : nullptr);
}

void TBandedGridView::MoveColumnBefore(TGridColumn* column, TGridColumn* before) {
  if (before == column) return;
  order_.erase(std::remove(order_.begin(), order_.end(), column), order_.end());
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

// ---- Options

void TBandedGridView::SetColumnAutoWidth(bool on) { autoWidth_ = on; Changed(Change::Layout); }
void TBandedGridView::SetCellAutoHeight(bool on) { cellAutoHeight_ = on; Changed(Change::Layout); }
void TBandedGridView::SetCellMaxLines(int lines) { cellMaxLines_ = std::max(1, lines); Changed(Change::Layout); }
void TBandedGridView::SetHeaderAutoHeight(bool on) { headerAutoHeight_ = on; Changed(Change::Layout); }
void TBandedGridView::SetGridLines(TGridLines lines) { gridLines_ = lines; Changed(Change::Layout); }
void TBandedGridView::SetGridLineColor(const QColor& color) { gridLineColor_ = color; Changed(Change::Paint); }
QColor TBandedGridView::GridLineColor() const {
  return gridLineColor_.isValid() ? gridLineColor_ : palette().color(QPalette::Dark);
}
void TBandedGridView::SetGroupByBoxVisible(bool on) { groupByBox_ = on; Changed(Change::Layout); }
void TBandedGridView::SetFooterVisible(bool on) { footer_ = on; Changed(Change::Layout); }
void TBandedGridView::SetGroupFootersVisible(bool on) { groupFooters_ = on; Changed(Change::Layout); }
void TBandedGridView::SetHeadersVisible(bool on) { headers_ = on; Changed(Change::Layout); }
void TBandedGridView::SetBandHeadersVisible(bool on) { bandHeaders_ = on; Changed(Change::Layout); }
void TBandedGridView::SetIndicatorVisible(bool on) { indicator_ = on; Changed(Change::Layout); }
void TBandedGridView::SetFilterButtonsVisible(bool on) { filterButtons_ = on; Changed(Change::Paint); }
void TBandedGridView::SetShowGroupedColumns(bool on) { showGroupedColumns_ = on; Changed(Change::Layout); }

void TBandedGridView::SetIncSearchColumn(TGridColumn* column) {
  CancelIncSearch();
  incColumn_ = column;
}

void TBandedGridView::SetStyle(TGridStyleKind kind, const TStyle& style) {
  styles_[static_cast<std::size_t>(kind)] = style;
  Changed(Change::Layout);
}

// ---- Change handling

void TBandedGridView::Changed(Change what) {
  switch (what) {
    case Change::Data:
      caches_.assign(columns_.size(), {});
      [[fallthrough]];
    case Change::Records:
      RebuildRecords();
      [[fallthrough]];
    case Change::Layout:
      UpdateLayout();
      [[fallthrough]];
    case Change::Paint:
      viewport()->update();
      break;
  }
}

void TBandedGridView::BindFields() {
  TDataSet* ds = model_ ? model_->ActiveDataSet() : nullptr;
  for (auto& c : columns_) c->field_ = ds ? ds->FindField(c->fieldName_) : nullptr;
}

void TBandedGridView::OnModelReset() {
  BindFields();
  caches_.assign(columns_.size(), {});
  for (auto& l : lookups_) {
    l.built = false;
    l.map.clear();
  }
  CancelIncSearch();
  QString key = focusKey_;
  focused_ = -1;
  RebuildRecords();
  RestoreFocus(key, records_.empty() ? -1 : 0);
  top_ = 0;
  UpdateLayout();
  if (focused_ >= 0) MakeRecordVisible(focused_);
  viewport()->update();
}

TBandedGridView::ColumnCache& TBandedGridView::Cache(const TGridColumn* column) const {
  if (caches_.size() < columns_.size()) caches_.resize(columns_.size());
  return caches_[static_cast<std::size_t>(column->index_)];
}

bool TBandedGridView::UsesDisplayTextOrder(const TGridColumn* column) const { return column->SortByDisplayText(); }

QString TBandedGridView::LookupText(const TGridColumn* column, const Variant& key) const {
  Lookup& l = lookups_[static_cast<std::size_t>(column->index_)];
  if (!l.built) {
    l.built = true;
    l.map.clear();
    TDataSet* ds = column->lookupSource_ ? column->lookupSource_->DataSet() : nullptr;
    if (ds && ds->Active()) {
      TField* kf = ds->FindField(column->lookupKey_);
      TField* lf = ds->FindField(column->lookupList_);
      if (kf && lf) {
        const int n = ds->RecordCount();
        for (int r = 0; r < n; ++r) {
          Variant k = ds->GetValueAt(r, *kf);
          if (!k.IsNull()) l.map.emplace(k.AsString(), QString::fromStdString(ds->GetValueAt(r, *lf).AsString()));
        }
      }
    }
  }
  auto it = l.map.find(key.AsString());
  return it == l.map.end() ? QString() : it->second;
}

void TBandedGridView::ConnectLookup(TGridColumn* column) {
  Lookup& l = lookups_[static_cast<std::size_t>(column->index_)];
  l.built = false;
  l.map.clear();
  if (!l.link) l.link = std::make_unique<LookupLink>(this, column);
  l.link->SetDataSource(column->lookupSource_);
}

void TBandedGridView::InvalidateLookup(const TGridColumn* column) {
  Lookup& l = lookups_[static_cast<std::size_t>(column->index_)];
  l.built = false;
  l.map.clear();
  Cache(column) = {};
  Changed(Change::Records);
}

QString TBandedGridView::ComputeDisplayText(int row, const TGridColumn* column) const {
  if (!column->field_) return {};
  if (column->kind_ == TColumnKind::Text) return model_->Text(row, *column->field_);
  Variant v = model_->Value(row, *column->field_);
  if (v.IsNull()) return {};
  switch (column->kind_) {
    case TColumnKind::Text: return model_->Text(row, *column->field_);
    case TColumnKind::Lookup: return LookupText(column, v);
    case TColumnKind::Integer:
    case TColumnKind::Decimal: return FormatNumber(v, column->displayFormat_, locale());
  }
  return {};
}

QString TBandedGridView::DisplayTextOfRow(int row, const TGridColumn* column) const {
  if (!column) return {};
  const ColumnCache& c = Cache(column);
  if (c.texts && row >= 0 && row < static_cast<int>(c.text.size())) return c.text[static_cast<std::size_t>(row)];
  return ComputeDisplayText(row, column);
}

const std::vector<QString>& TBandedGridView::Texts(const TGridColumn* column) const {
  ColumnCache& c = Cache(column);
  if (!c.texts) {
    const int n = model_->rowCount();
    c.text.clear();
    c.text.reserve(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) c.text.push_back(ComputeDisplayText(r, column));
    c.texts = true;
  }
  return c.text;
}

void TBandedGridView::EnsureKeys(const TGridColumn* column) const {
  ColumnCache& c = Cache(column);
  if (c.keys) return;
  // Collation keys, made once per text, give every row its rank in the national alphabet
  // order (equal texts share a rank); sorting, grouping and the filter lists then compare
  // ranks only.
  const std::vector<QString>& texts = Texts(column);
  std::string pool;
  pool.reserve(texts.size() * 48);
  struct Item {
    std::uint64_t p0, p1;
    std::uint32_t offset;
    int row;
  };
  std::vector<Item> items;
  items.reserve(texts.size());
  // Eight key bytes from `at`, zero past the key's end (its terminating zero byte), so a short
  // key never borrows bytes of the next one.
  auto word = [&pool](std::size_t at, bool& ended) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      const std::uint8_t b = ended ? 0u : static_cast<std::uint8_t>(pool[at + i]);
      if (b == 0) ended = true;
      w = (w << 8) | b;
    }
    return w;
  };
  for (std::size_t r = 0; r < texts.size(); ++r) {
    const QString& t = texts[r];
    const std::size_t at = pool.size();
    memdata::AppendSortKeyUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<std::size_t>(t.size())),
                                true, pool);
    items.push_back({0, 0, static_cast<std::uint32_t>(at), static_cast<int>(r)});
  }
  for (Item& it : items) {
    bool ended = false;
    it.p0 = word(it.offset, ended);
    it.p1 = word(it.offset + 8, ended);
  }
  auto cmp = [&pool](const Item& a, const Item& b) {
    if (a.p0 != b.p0) return a.p0 < b.p0 ? -1 : 1;
    if (a.p1 != b.p1) return a.p1 < b.p1 ? -1 : 1;
    const int d = std::strcmp(pool.data() + a.offset, pool.data() + b.offset);
    return (d > 0) - (d < 0);
  };
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return cmp(a, b) < 0; });
  c.rank.assign(texts.size(), 0);
  std::uint64_t rank = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0 && cmp(items[i - 1], items[i]) != 0) ++rank;
    c.rank[static_cast<std::size_t>(items[i].row)] = rank;
  }
  c.keys = true;
}

void TBandedGridView::EnsureNumbers(const TGridColumn* column) const {
  ColumnCache& c = Cache(column);
  if (c.numbers) return;
  const int n = model_->rowCount();
  c.number.assign(static_cast<std::size_t>(n), 0.0);
  c.isNull.assign(static_cast<std::size_t>(n), 1);
  c.numberOrder.assign(static_cast<std::size_t>(n), 0);
  if (column->field_) {
    for (int r = 0; r < n; ++r) {
      Variant v = model_->Value(r, *column->field_);
      if (v.IsNull()) continue;
      try {
        const double d = v.AsDouble();
        c.number[static_cast<std::size_t>(r)] = d;
        c.isNull[static_cast<std::size_t>(r)] = 0;
        // Doubles as unsigned numbers in the same order; 0 is left for blanks, which sort first.
        std::uint64_t bits = std::bit_cast<std::uint64_t>(d == 0.0 ? 0.0 : d);
        bits = (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
        c.numberOrder[static_cast<std::size_t>(r)] = std::max<std::uint64_t>(bits, 1);
      } catch (const memdata::Exception&) {
        // A value with no number form (text in a numeric column) sorts with the blanks.
      }
    }
  }
  c.numbers = true;
}

int TBandedGridView::CompareRows(const TGridColumn* column, int a, int b) const {
  const ColumnCache& c = Cache(column);
  const std::vector<std::uint64_t>& p = UsesDisplayTextOrder(column) ? c.rank : c.numberOrder;
  const std::uint64_t x = p[static_cast<std::size_t>(a)], y = p[static_cast<std::size_t>(b)];
  return (x > y) - (x < y);
}

bool TBandedGridView::RowPassesFilters(int row, const TGridColumn* except) const {
  for (const auto& [col, f] : filters_) {
    if (col == except || !f.IsActive()) continue;
    TFilterCell cell;
    cell.text = Texts(col)[static_cast<std::size_t>(row)];
    if (col->IsNumeric()) {
      EnsureNumbers(col);
      const ColumnCache& c = Cache(col);
      cell.isNull = c.isNull[static_cast<std::size_t>(row)] != 0;
      if (!cell.isNull) cell.number = c.number[static_cast<std::size_t>(row)];
    } else {
      cell.isNull = cell.text.isEmpty();
    }
    if (!FilterAccepts(f, cell, col->IsNumeric(), locale())) return false;
  }
  return true;
}

QString TBandedGridView::KeyOfRow(int row) const {
  TField* f = model_->FindField(keyFieldName_);
  if (!f || row < 0) return {};
  return QString::fromStdString(model_->Value(row, *f).AsString());
}

void TBandedGridView::RebuildRecords() {
  // Keep the focused record: a data row by its table row, a group row by its path.
  int keepRow = -1;
  QString keepPath;
  if (focused_ >= 0 && focused_ < RecordCount()) {
    const Rec& r = records_[static_cast<std::size_t>(focused_)];
    if (r.group) {
      keepPath = groups_[static_cast<std::size_t>(r.ref)].path;
    } else {
      keepRow = r.ref;
    }
  }

  const int n = model_->ActiveDataSet() ? model_->rowCount() : 0;
  sorted_.clear();
  sorted_.reserve(static_cast<std::size_t>(n));
  bool anyFilter = IsFiltered();
  for (int r = 0; r < n; ++r)
    if (!anyFilter || RowPassesFilters(r, nullptr)) sorted_.push_back(r);

  // Group columns sort first (ascending unless the column says otherwise), then the sort.
  struct Key {
    const TGridColumn* column;
    bool desc;
  };
  std::vector<Key> keys;
  for (TGridColumn* g : groupColumns_) keys.push_back({g, g->sortOrder_ == TSortOrder::Descending});
  for (TGridColumn* s : sortColumns_)
    if (std::find(groupColumns_.begin(), groupColumns_.end(), s) == groupColumns_.end())
      keys.push_back({s, s->sortOrder_ == TSortOrder::Descending});
  if (n > 0) {
    for (const Key& k : keys) {
      if (UsesDisplayTextOrder(k.column)) {
        EnsureKeys(k.column);
      } else {
        EnsureNumbers(k.column);
      }
    }
  }
  if (!keys.empty() && !sorted_.empty()) {
    // The first key's leading bytes sit next to the row, so most comparisons end there.
    struct Item {
      std::uint64_t prefix;
      int row;
    };
    const ColumnCache& first = Cache(keys.front().column);
    const std::vector<std::uint64_t>& prefix = UsesDisplayTextOrder(keys.front().column) ? first.rank : first.numberOrder;
    const bool desc0 = keys.front().desc;
    std::vector<Item> items;
    items.reserve(sorted_.size());
    for (int r : sorted_) items.push_back({prefix[static_cast<std::size_t>(r)], r});
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
      if (a.prefix != b.prefix) return desc0 ? a.prefix > b.prefix : a.prefix < b.prefix;
      for (const Key& k : keys) {
        int d = CompareRows(k.column, a.row, b.row);
        if (d != 0) return k.desc ? d > 0 : d < 0;
      }
      return a.row < b.row;
    });
    for (std::size_t i = 0; i < items.size(); ++i) sorted_[i] = items[i].row;
  }
  sortedPos_.assign(static_cast<std::size_t>(n), -1);
  for (std::size_t i = 0; i < sorted_.size(); ++i) sortedPos_[static_cast<std::size_t>(sorted_[i])] = static_cast<int>(i);

  groups_.clear();
  topGroups_.clear();
  const int levels = static_cast<int>(groupColumns_.size());
  if (levels > 0 && !sorted_.empty()) {
    std::vector<int> open(static_cast<std::size_t>(levels), -1);
    const int count = static_cast<int>(sorted_.size());
    for (int i = 0; i < count; ++i) {
      const int row = sorted_[static_cast<std::size_t>(i)];
      int change = levels;
      if (i == 0) {
        change = 0;
      } else {
        for (int L = 0; L < levels; ++L) {
          if (CompareRows(groupColumns_[static_cast<std::size_t>(L)], sorted_[static_cast<std::size_t>(i - 1)], row) != 0) {
            change = L;
            break;
          }
        }
      }
      for (int L = change; L < levels; ++L) {
        int& o = open[static_cast<std::size_t>(L)];
        if (o >= 0) groups_[static_cast<std::size_t>(o)].last = i - 1;
        Group g;
        g.level = L;
        g.first = i;
        g.last = i;
        g.parent = L > 0 ? open[static_cast<std::size_t>(L - 1)] : -1;
        g.text = DisplayTextOfRow(row, groupColumns_[static_cast<std::size_t>(L)]);
        g.path = (g.parent >= 0 ? groups_[static_cast<std::size_t>(g.parent)].path : QString()) + QChar(0x1F) + g.text;
        groups_.push_back(std::move(g));
        o = static_cast<int>(groups_.size()) - 1;
        if (L > 0) {
          groups_[static_cast<std::size_t>(open[static_cast<std::size_t>(L - 1)])].children.push_back(o);
        } else {
          topGroups_.push_back(o);
        }
      }
    }
    for (int o : open)
      if (o >= 0) groups_[static_cast<std::size_t>(o)].last = count - 1;
  }

  Reflatten();

  // Back to the record that had the focus, if it is still shown.
  focused_ = -1;
  if (keepRow >= 0 && keepRow < static_cast<int>(recordOfRow_.size())) focused_ = recordOfRow_[static_cast<std::size_t>(keepRow)];
  if (focused_ < 0 && !keepPath.isEmpty()) {
    for (int r = 0; r < RecordCount(); ++r) {
      const Rec& rec = records_[static_cast<std::size_t>(r)];
      if (rec.group && groups_[static_cast<std::size_t>(rec.ref)].path == keepPath) {
        focused_ = r;
        break;
      }
    }
  }
  if (focused_ < 0 && !records_.empty()) focused_ = 0;
  if (incRecord_ >= 0) CancelIncSearch();
  emit RecordsChanged();
}

void TBandedGridView::Reflatten() {
  records_.clear();
  recordOfRow_.assign(static_cast<std::size_t>(model_->ActiveDataSet() ? model_->rowCount() : 0), -1);
  const int levels = static_cast<int>(groupColumns_.size());
  auto addData = [&](int first, int last, int parent, int level) {
    for (int i = first; i <= last; ++i) {
      Rec r;
      r.level = static_cast<std::uint8_t>(level);
      r.isLast = i == last;
      r.ref = sorted_[static_cast<std::size_t>(i)];
      r.parent = parent;
      recordOfRow_[static_cast<std::size_t>(r.ref)] = static_cast<int>(records_.size());
      records_.push_back(r);
    }
  };
  if (levels == 0) {
    records_.reserve(sorted_.size());
    if (!sorted_.empty()) addData(0, static_cast<int>(sorted_.size()) - 1, -1, 0);
  } else {
    struct Frame {
      const std::vector<int>* list;
      std::size_t next;
      int parentRecord;
    };
    std::vector<Frame> stack{{&topGroups_, 0, -1}};
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next >= f.list->size()) {
        stack.pop_back();
        continue;
      }
      const int gi = (*f.list)[f.next++];
      const Group& g = groups_[static_cast<std::size_t>(gi)];
      Rec r;
      r.group = 1;
      r.level = static_cast<std::uint8_t>(g.level);
      r.isLast = f.next == f.list->size();
      r.ref = gi;
      r.parent = f.parentRecord;
      const int self = static_cast<int>(records_.size());
      records_.push_back(r);
      if (!expanded_.count(g.path)) continue;
      if (g.level == levels - 1) {
        addData(g.first, g.last, self, levels);
      } else {
        stack.push_back({&g.children, 0, self});
      }
    }
  }
  heights_.assign(records_.size(), 0);
  if (focused_ >= RecordCount()) focused_ = RecordCount() - 1;
}

void TBandedGridView::RestoreFocus(const QString& key, int fallbackRecord) {
  focused_ = fallbackRecord;
  if (!key.isEmpty() && model_->FindField(keyFieldName_)) {
    for (int r = 0; r < RecordCount(); ++r) {
      const Rec& rec = records_[static_cast<std::size_t>(r)];
      if (!rec.group && KeyOfRow(rec.ref) == key) {
        focused_ = r;
        break;
      }
    }
  }
  const int row = RecordDataRow(focused_);
  focusKey_ = row >= 0 ? KeyOfRow(row) : QString();
  emit FocusedRecordChanged(focused_);
}

// ---- Records

bool TBandedGridView::IsGroupRecord(int record) const {
  return record >= 0 && record < RecordCount() && records_[static_cast<std::size_t>(record)].group;
}

int TBandedGridView::RecordLevel(int record) const {
  return record >= 0 && record < RecordCount() ? records_[static_cast<std::size_t>(record)].level : 0;
}

int TBandedGridView::RecordDataRow(int record) const {
  if (record < 0 || record >= RecordCount()) return -1;
  const Rec& r = records_[static_cast<std::size_t>(record)];
  return r.group ? -1 : r.ref;
}

int TBandedGridView::RecordParent(int record) const {
  return record >= 0 && record < RecordCount() ? records_[static_cast<std::size_t>(record)].parent : -1;
}

bool TBandedGridView::RecordIsLast(int record) const {
  return record >= 0 && record < RecordCount() && records_[static_cast<std::size_t>(record)].isLast;
}

bool TBandedGridView::RecordExpanded(int record) const {
  if (!IsGroupRecord(record)) return false;
  return expanded_.count(groups_[static_cast<std::size_t>(records_[static_cast<std::size_t>(record)].ref)].path) > 0;
}

void TBandedGridView::SetRecordExpanded(int record, bool expanded) {
  if (!IsGroupRecord(record) || RecordExpanded(record) == expanded) return;
  const int gi = records_[static_cast<std::size_t>(record)].ref;
  // The focus stays on its record, or moves to this group row when collapsing hides it.
  bool focusInside = false;
  for (int r = focused_; r >= 0; r = RecordParent(r))
    if (r == record) focusInside = true;
  int keepRow = RecordDataRow(focused_);
  int keepGroup = IsGroupRecord(focused_) ? records_[static_cast<std::size_t>(focused_)].ref : -1;
  if (expanded) {
    expanded_.insert(groups_[static_cast<std::size_t>(gi)].path);
  } else {
    expanded_.erase(groups_[static_cast<std::size_t>(gi)].path);
  }
  Reflatten();
  int newFocus = -1;
  if (!expanded && focusInside) {
    keepRow = -1;
    keepGroup = gi;
  }
  if (keepRow >= 0) newFocus = recordOfRow_[static_cast<std::size_t>(keepRow)];
  if (newFocus < 0 && keepGroup >= 0) {
    for (int r = 0; r < RecordCount(); ++r)
      if (records_[static_cast<std::size_t>(r)].group && records_[static_cast<std::size_t>(r)].ref == keepGroup) newFocus = r;
  }
  focused_ = newFocus;
  if (incRecord_ >= 0) incRecord_ = focused_;
  UpdateScrollBars();
  viewport()->update();
}

int TBandedGridView::RecordOfDataRow(int row) const {
  if (row < 0 || row >= static_cast<int>(recordOfRow_.size())) return -1;
  return recordOfRow_[static_cast<std::size_t>(row)];
}

TGridColumn* TBandedGridView::GroupRecordColumn(int record) const {
  if (!IsGroupRecord(record)) return nullptr;
  return groupColumns_[static_cast<std::size_t>(RecordLevel(record))];
}

int TBandedGridView::GroupRecordRowCount(int record) const {
  if (!IsGroupRecord(record)) return 0;
  const Group& g = groups_[static_cast<std::size_t>(records_[static_cast<std::size_t>(record)].ref)];
  return g.last - g.first + 1;
}

QString TBandedGridView::GroupRecordText(int record) const {
  if (!IsGroupRecord(record)) return {};
  const Group& g = groups_[static_cast<std::size_t>(records_[static_cast<std::size_t>(record)].ref)];
  QString count = BuiltInText("scxGridGroupRowRecordCount");
  count.replace(QStringLiteral("%d"), locale().toString(g.last - g.first + 1));
  return GroupRecordColumn(record)->caption_ + QStringLiteral(" : ") + g.text + QStringLiteral(" (") + count + QChar(u')');
}

void TBandedGridView::SetFocusedRecord(int record) { FocusRecord(record, false); }

void TBandedGridView::FocusRecord(int record, bool keepIncSearch) {
  if (record < -1 || record >= RecordCount()) return;
  if (!keepIncSearch) CancelIncSearch();
  if (record == focused_) return;
  focused_ = record;
  const int row = RecordDataRow(record);
  focusKey_ = row >= 0 ? KeyOfRow(row) : QString();
  if (record >= 0) MakeRecordVisible(record);
  viewport()->update();
  emit FocusedRecordChanged(record);
}

QString TBandedGridView::DisplayText(int record, const TGridColumn* column) const {
  return DisplayTextOfRow(RecordDataRow(record), column);
}

Variant TBandedGridView::Value(int record, const TGridColumn* column) const {
  const int row = RecordDataRow(record);
  if (row < 0 || !column || !column->field_) return Variant();
  return model_->Value(row, *column->field_);
}

// ---- Sorting, grouping, filtering

void TBandedGridView::SortBy(TGridColumn* column, TSortOrder order, bool keepOthers) {
  if (!column) return;
  if (!keepOthers) {
    for (TGridColumn* c : sortColumns_)
      if (c != column && std::find(groupColumns_.begin(), groupColumns_.end(), c) == groupColumns_.end())
        c->sortOrder_ = TSortOrder::None;
    std::erase_if(sortColumns_, [&](TGridColumn* c) { return c != column; });
  }
  column->sortOrder_ = order;
  auto it = std::find(sortColumns_.begin(), sortColumns_.end(), column);
  if (order == TSortOrder::None) {
    if (it != sortColumns_.end()) sortColumns_.erase(it);
  } else if (it == sortColumns_.end()) {
    sortColumns_.push_back(column);
  }
  Changed(Change::Records);
}

void TBandedGridView::ClearSorting() {
  for (TGridColumn* c : sortColumns_)
    if (std::find(groupColumns_.begin(), groupColumns_.end(), c) == groupColumns_.end()) c->sortOrder_ = TSortOrder::None;
  sortColumns_.clear();
  Changed(Change::Records);
}

void TBandedGridView::GroupBy(TGridColumn* column, int level) {
  if (!column || !column->groupable_) return;
  groupColumns_.erase(std::remove(groupColumns_.begin(), groupColumns_.end(), column), groupColumns_.end());
  if (level < 0 || level > static_cast<int>(groupColumns_.size())) level = static_cast<int>(groupColumns_.size());
  groupColumns_.insert(groupColumns_.begin() + level, column);
  if (column->sortOrder_ == TSortOrder::None) column->sortOrder_ = TSortOrder::Ascending;
  expanded_.clear();
  Changed(Change::Records);
}

void TBandedGridView::Ungroup(TGridColumn* column) {
  auto it = std::find(groupColumns_.begin(), groupColumns_.end(), column);
  if (it == groupColumns_.end()) return;
  groupColumns_.erase(it);
  if (std::find(sortColumns_.begin(), sortColumns_.end(), column) == sortColumns_.end()) column->sortOrder_ = TSortOrder::None;
  expanded_.clear();
  Changed(Change::Records);
}

void TBandedGridView::FullExpand() {
  for (const Group& g : groups_) expanded_.insert(g.path);
  int keep = RecordDataRow(focused_);
  Reflatten();
  if (keep >= 0) focused_ = RecordOfDataRow(keep);
  UpdateScrollBars();
  viewport()->update();
}

void TBandedGridView::FullCollapse() {
  expanded_.clear();
  Reflatten();
  focused_ = records_.empty() ? -1 : std::min(focused_, RecordCount() - 1);
  if (focused_ >= 0 && !IsGroupRecord(focused_)) focused_ = 0;
  top_ = std::min(top_, LastTopRecord());
  UpdateScrollBars();
  viewport()->update();
}

void TBandedGridView::SetColumnFilter(TGridColumn* column, const TColumnFilter& filter) {
  if (!column) return;
  if (filter.IsActive()) {
    filters_[column] = filter;
  } else {
    filters_.erase(column);
  }
  Changed(Change::Records);
}

TColumnFilter TBandedGridView::ColumnFilter(const TGridColumn* column) const {
  auto it = filters_.find(column);
  return it == filters_.end() ? TColumnFilter() : it->second;
}

void TBandedGridView::ClearFilters() {
  filters_.clear();
  Changed(Change::Records);
}

bool TBandedGridView::IsFiltered() const {
  for (const auto& [c, f] : filters_)
    if (f.IsActive()) return true;
  return false;
}

QString TBandedGridView::FilterText() const {
  QStringList parts;
  for (TGridColumn* c : order_) {
    auto it = filters_.find(c);
    if (it != filters_.end() && it->second.IsActive()) parts << DescribeFilter(c->caption_, it->second);
  }
  return parts.join(QChar(u' ') + BuiltInText("cxSFilterAndCaption") + QChar(u' '));
}

QStringList TBandedGridView::FilterValues(const TGridColumn* column) const {
  QStringList out;
  if (!model_->ActiveDataSet()) return out;
  const int n = model_->rowCount();
  const std::vector<QString>& texts = Texts(column);
  std::vector<int> rows;
  for (int r = 0; r < n; ++r)
    if (!texts[static_cast<std::size_t>(r)].isEmpty() && RowPassesFilters(r, column)) rows.push_back(r);
  if (UsesDisplayTextOrder(column)) {
    EnsureKeys(column);
  } else {
    EnsureNumbers(column);
  }
  std::sort(rows.begin(), rows.end(), [&](int a, int b) {
    int d = CompareRows(column, a, b);
    return d != 0 ? d < 0 : a < b;
  });
  // Texts that differ only in letter case share a place in the order, so duplicates need not
  // sit side by side.
  QSet<QString> seen;
  for (int row : rows) {
    const QString& t = texts[static_cast<std::size_t>(row)];
    if (!seen.contains(t)) {
      seen.insert(t);
      out << t;
    }
  }
  return out;
}

// ---- Summaries

double TBandedGridView::SummaryOver(const TGridColumn* column, int first, int last, bool& has) const {
  has = false;
  if (sorted_.empty() || first > last) return 0;
  const TSummaryKind kind = column->summary_;
  if (kind == TSummaryKind::Count) {
    int count = 0;
    if (column->IsNumeric()) {
      EnsureNumbers(column);
      const ColumnCache& c = Cache(column);
      for (int i = first; i <= last; ++i) count += c.isNull[static_cast<std::size_t>(sorted_[static_cast<std::size_t>(i)])] ? 0 : 1;
    } else {
      const std::vector<QString>& t = Texts(column);
      for (int i = first; i <= last; ++i) count += t[static_cast<std::size_t>(sorted_[static_cast<std::size_t>(i)])].isEmpty() ? 0 : 1;
    }
    has = true;
    return count;
  }
  if (!column->IsNumeric() || kind == TSummaryKind::None) return 0;
  EnsureNumbers(column);
  const ColumnCache& c = Cache(column);
  double acc = 0;
  int n = 0;
  for (int i = first; i <= last; ++i) {
    const auto row = static_cast<std::size_t>(sorted_[static_cast<std::size_t>(i)]);
    if (c.isNull[row]) continue;
    const double v = c.number[row];
    switch (kind) {
      case TSummaryKind::Sum:
      case TSummaryKind::Average: acc += v; break;
      case TSummaryKind::Min: acc = n == 0 ? v : std::min(acc, v); break;
      case TSummaryKind::Max: acc = n == 0 ? v : std::max(acc, v); break;
      default: break;
    }
    ++n;
  }
  if (kind == TSummaryKind::Sum) {
    has = true;
    return acc;
  }
  if (n == 0) return 0;
  has = true;
  return kind == TSummaryKind::Average ? acc / n : acc;
}

std::optional<double> TBandedGridView::SummaryValue(const TGridColumn* column) const {
  bool has = false;
  double v = SummaryOver(column, 0, static_cast<int>(sorted_.size()) - 1, has);
  if (!has) return std::nullopt;
  return v;
}

QString TBandedGridView::FormatSummary(const TGridColumn* column, double value, bool has) const {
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
  if (has) {
    if (column->summary_ == TSummaryKind::Count) {
      text = locale().toString(static_cast<qlonglong>(value));
    } else {
      QString fmt = column->displayFormat_;
      if (fmt.isEmpty())
        fmt = column->kind_ == TColumnKind::Integer && column->summary_ != TSummaryKind::Average ? QStringLiteral(",0")
                                                                                                 : QStringLiteral(",0.##");
      text = FormatNumber(Variant(value), fmt, locale());
    }
  }
  QString out = BuiltInText(name);
  out.replace(QStringLiteral("%s"), text);
  return out;
}

QString TBandedGridView::SummaryText(const TGridColumn* column) const {
  bool has = false;
  double v = SummaryOver(column, 0, static_cast<int>(sorted_.size()) - 1, has);
  return FormatSummary(column, v, has);
}

// ---- Incremental search

void TBandedGridView::CancelIncSearch() {
  if (incText_.isEmpty() && incRecord_ < 0) return;
  incText_.clear();
  incRecord_ = -1;
  viewport()->update();
}

int TBandedGridView::FindIncSearch(const QString& text, int from) const {
  const int n = static_cast<int>(sorted_.size());
  if (!incColumn_ || n == 0) return -1;
  from = std::clamp(from, 0, n - 1);
  for (int k = 0; k < n; ++k) {
    const int pos = (from + k) % n;
    if (DisplayTextOfRow(sorted_[static_cast<std::size_t>(pos)], incColumn_).startsWith(text, Qt::CaseInsensitive)) return pos;
  }
  return -1;
}

void TBandedGridView::ExpandToRow(int row) {
  const int pos = row >= 0 && row < static_cast<int>(sortedPos_.size()) ? sortedPos_[static_cast<std::size_t>(row)] : -1;
  if (pos < 0 || groups_.empty()) return;
  const std::vector<int>* list = &topGroups_;
  bool changed = false;
  while (list && !list->empty()) {
    const std::vector<int>* next = nullptr;
    for (int gi : *list) {
      const Group& g = groups_[static_cast<std::size_t>(gi)];
      if (pos < g.first || pos > g.last) continue;
      changed |= expanded_.insert(g.path).second;
      next = &g.children;
      break;
    }
    list = next;
  }
  if (changed) Reflatten();
}

void TBandedGridView::ApplyIncSearchResult(int pos) {
  const int row = sorted_[static_cast<std::size_t>(pos)];
  ExpandToRow(row);
  const int rec = RecordOfDataRow(row);
  FocusRecord(rec, true);
  incRecord_ = rec;
  UpdateScrollBars();
  MakeRecordVisible(rec);
  viewport()->update();
}

bool TBandedGridView::IncSearchType(const QString& chars) {
  if (!incColumn_ || sorted_.empty()) return false;
  const QString candidate = incText_ + chars;
  const int row = RecordDataRow(focused_);
  int from = row >= 0 ? sortedPos_[static_cast<std::size_t>(row)] : 0;
  if (from < 0) from = 0;
  const int pos = FindIncSearch(candidate, from);
  if (pos < 0) {
    QApplication::beep();
    return false;
  }
  incText_ = candidate;
  ApplyIncSearchResult(pos);
  return true;
}

// ---- Update lock and export

void TBandedGridView::BeginUpdate() {
  if (updateLock_++ == 0) viewport()->setUpdatesEnabled(false);
}

void TBandedGridView::EndUpdate() {
  if (updateLock_ == 0) return;
  if (--updateLock_ == 0) {
    viewport()->setUpdatesEnabled(true);
    UpdateScrollBars();
    viewport()->update();
  }
}

} // namespace controls
