/*
 * Turns the active data set's rows into the grid's display order: columns bound to fields,
 * filters, sorting, grouping and a flat list of group and data records. Per-column caches hold
 * display texts, collation ranks and numeric order keys, and all of them are built lazily. They
 * are dropped on Reset, SetLocale, SetColumn or a lookup change. Rebuild runs four steps in order:
 * FilterRows fills shown_, SortRows orders it and inverts it into shownPos_, BuildGroups cuts
 * shown_ positions into a tree of groups, and Flatten walks that tree into records_. Expansion is
 * kept in expanded_ as group path strings, so a plain Rebuild keeps it; GroupBy, Ungroup and
 * CollapseAll clear it.
 */
#include "controls/grid_records.h"

#include <QSet>

#include <algorithm>
#include <bit>
#include <cstring>

#include "controls/data_model.h"
#include "controls/display_format.h"
#include "controls/index_at.h"
#include "memdata/collation.h"
#include "memdata/dataset.h"

namespace controls {

using memdata::TDataSet;
using memdata::TField;
using memdata::Variant;

// Each part of the cache has its own flag, so sorting by number never forces the texts to be
// built, and vice versa.
struct TGridRecords::ColumnCache {
  bool texts = false;
  std::vector<QString> text;
  bool keys = false;
  // Per row, the rank of the display text in the national alphabet order (equal texts
  // share one).
  std::vector<std::uint64_t> rank;
  bool numbers = false;
  std::vector<double> number;
  // A value of 1 marks a row as blank: null, a value with no number form, or a row that has no
  // field at all.
  std::vector<std::uint8_t> isNull;
  // Per row, the value as an unsigned number in the same order; 0 for blanks.
  std::vector<std::uint64_t> numberOrder;
};

// Follows a lookup column's list table: any change there changes the column's texts.
class TGridRecords::LookupLink : public memdata::TDataLink {
public:
  // The link stores the column index, so the index must stay valid for as long as the link lives.
  LookupLink(TGridRecords* records, int column) : records_(records), column_(column) {}

private:
  void ActiveChanged() override { records_->LookupChanged(column_); }
  void DataSetChanged() override { records_->LookupChanged(column_); }
  void LayoutChanged() override { records_->LookupChanged(column_); }
  void RecordChanged(memdata::TField*) override { records_->LookupChanged(column_); }

  TGridRecords* records_;
  int column_;
};

// built is set on first use and reset by any change to the list table, so the map is filled again
// lazily on the next lookup.
struct TGridRecords::Lookup {
  bool built = false;
  std::unordered_map<std::string, QString> map;
  std::unique_ptr<LookupLink> link;
};

TGridRecords::TGridRecords(const TDataSetModel* model) : model_(model) {}

TGridRecords::~TGridRecords() {
  // The links call back while they detach; nobody is left to tell.
  onLookupChanged_ = nullptr;
  // Clearing onLookupChanged_ first means that links calling back while they are destroyed here
  // reach no outside code.
  lookups_.clear();
}

// ---- Columns

int TGridRecords::AddColumn(TRecordColumn column) {
  // columns_, fields_, sortOrder_, caches_ and lookups_ are parallel vectors, so one index
  // addresses the same column in each. Every one of them must grow here together.
  columns_.push_back(std::move(column));
  fields_.push_back(nullptr);
  sortOrder_.push_back(TSortOrder::None);
  caches_.emplace_back();
  lookups_.emplace_back();
  const int index = ColumnCount() - 1;
  TDataSet* ds = model_->ActiveDataSet();
  // A field is resolved only if a data set is active now. Otherwise it stays null until Reset
  // finds it.
  At(fields_, index) = ds ? ds->FindField(At(columns_, index).fieldName) : nullptr;
  if (At(columns_, index).lookupSource) ConnectLookup(index);
  return index;
}

const TRecordColumn& TGridRecords::Column(int column) const { return At(columns_, column); }

void TGridRecords::SetColumn(int column, TRecordColumn definition) {
  TRecordColumn& c = At(columns_, column);
  // The lookup link is redone only when the lookup settings change, so an edit to the format or
  // caption keeps the built map.
  const bool relink = definition.lookupSource != c.lookupSource || definition.lookupKey != c.lookupKey ||
                      definition.lookupList != c.lookupList;
  c = std::move(definition);
  TDataSet* ds = model_->ActiveDataSet();
  At(fields_, column) = ds ? ds->FindField(c.fieldName) : nullptr;
  // The cache is always dropped, because the field, kind or format behind the texts may have
  // changed.
  Cache(column) = {};
  if (relink) ConnectLookup(column);
}

TField* TGridRecords::Field(int column) const { return At(fields_, column); }

void TGridRecords::SetLocale(const QLocale& locale) {
  // An equal locale returns early, which spares every cache, since texts, numbers and collation
  // ranks depend on the locale.
  if (locale == locale_) return;
  locale_ = locale;
  DropCaches();
}

// ---- The table

void TGridRecords::Reset() {
  TDataSet* ds = model_->ActiveDataSet();
  // Fields are found again by name on every reset. A column whose field is missing gets null and
  // shows blanks.
  for (int i = 0; i < ColumnCount(); ++i) At(fields_, i) = ds ? ds->FindField(At(columns_, i).fieldName) : nullptr;
  DropCaches();
  for (Lookup& l : lookups_) {
    l.built = false;
    l.map.clear();
  }
}

void TGridRecords::DropCaches() { caches_.assign(columns_.size(), {}); }

TGridRecords::ColumnCache& TGridRecords::Cache(int column) const {
  // caches_ may have been cleared shorter than columns_, so it grows on demand. This is why a
  // const method can hand out a writable cache entry.
  if (caches_.size() < columns_.size()) caches_.resize(columns_.size());
  return At(caches_, column);
}

// ---- Lookups

QString TGridRecords::LookupText(int column, const Variant& key) const {
  Lookup& l = At(lookups_, column);
  // The map is built once per change. A lookup table that is missing or inactive, or that lacks
  // either field, leaves an empty map, so every lookup yields an empty string.
  if (!l.built) {
    l.built = true;
    l.map.clear();
    const TRecordColumn& c = At(columns_, column);
    TDataSet* ds = c.lookupSource ? c.lookupSource->DataSet() : nullptr;
    TField* kf = ds && ds->Active() ? ds->FindField(c.lookupKey) : nullptr;
    TField* lf = ds && ds->Active() ? ds->FindField(c.lookupList) : nullptr;
    const int n = kf && lf ? ds->RecordCount() : 0;
    for (int r = 0; r < n; ++r) {
      Variant k = ds->GetValueAt(r, *kf);
      // Null keys are skipped. With duplicate keys, emplace keeps the first row's text.
      if (!k.IsNull()) l.map.emplace(k.AsString(), QString::fromStdString(ds->GetValueAt(r, *lf).AsString()));
    }
  }
  // Keys are compared by their string form, so a numeric 5 and the text "5" find the same entry.
  auto it = l.map.find(key.AsString());
  return it == l.map.end() ? QString() : it->second;
}

void TGridRecords::ConnectLookup(int column) {
  Lookup& l = At(lookups_, column);
  l.built = false;
  l.map.clear();
  // One link is made per column and then reused, so changing the lookup source only retargets it.
  if (!l.link) l.link = std::make_unique<LookupLink>(this, column);
  l.link->SetDataSource(At(columns_, column).lookupSource);
}

void TGridRecords::LookupChanged(int column) {
  Lookup& l = At(lookups_, column);
  l.built = false;
  l.map.clear();
  // The column's texts, ranks and numbers depend on the lookup, so the cache goes with the map.
  Cache(column) = {};
  if (onLookupChanged_) onLookupChanged_();
}

// ---- Cells

int TGridRecords::TableRowCount() const { return model_->ActiveDataSet() ? model_->rowCount() : 0; }

QString TGridRecords::ComputeText(int row, int column) const {
  const TRecordColumn& c = At(columns_, column);
  const TField* field = At(fields_, column);
  if (!field) return {};
  // A text column takes the model's text as it is, nulls included. The other kinds turn null into
  // an empty string first.
  if (c.kind == TColumnKind::Text) return model_->Text(row, *field);
  Variant v = model_->Value(row, *field);
  if (v.IsNull()) return {};
  switch (c.kind) {
    case TColumnKind::Text: return model_->Text(row, *field);
    case TColumnKind::Lookup: return LookupText(column, v);
    case TColumnKind::Integer:
    case TColumnKind::Decimal: return FormatNumber(v, c.displayFormat, locale_);
  }
  return {};
}

QString TGridRecords::Text(int row, int column) const {
  const ColumnCache& c = Cache(column);
  // A cached text is used only once the whole column has been built. Otherwise a single cell is
  // computed without filling the cache.
  if (c.texts && row >= 0 && row < static_cast<int>(c.text.size())) return At(c.text, row);
  return ComputeText(row, column);
}

const std::vector<QString>& TGridRecords::Texts(int column) const {
  ColumnCache& c = Cache(column);
  if (c.texts) return c.text;
  const int n = model_->rowCount();
  c.text.clear();
  c.text.reserve(static_cast<std::size_t>(n));
  // The text vector has one entry per model row, indexed by table row and not by shown position.
  for (int r = 0; r < n; ++r) c.text.push_back(ComputeText(r, column));
  c.texts = true;
  return c.text;
}

Variant TGridRecords::Value(int row, int column) const {
  const TField* field = At(fields_, column);
  if (row < 0 || !field) return Variant();
  return model_->Value(row, *field);
}

std::optional<double> TGridRecords::Number(int row, int column) const {
  EnsureNumbers(column);
  const ColumnCache& c = Cache(column);
  // A blank, or a row outside the cached range, gives nullopt rather than 0.
  if (row < 0 || row >= static_cast<int>(c.number.size()) || At(c.isNull, row)) return std::nullopt;
  return At(c.number, row);
}

// ---- Order keys

void TGridRecords::EnsureKeys(int column) const {
  ColumnCache& c = Cache(column);
  if (c.keys) return;
  // Collation keys, made once per text, give every row its rank in the national alphabet
  // order (equal texts share a rank); sorting, grouping and the filter lists then compare
  // ranks only.
  const std::vector<QString>& texts = Texts(column);
  // The pool stores every row's key end to end, and each item keeps an offset into it. Offsets
  // stay valid when the pool reallocates as it grows, whereas pointers would not.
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
      // Once a zero byte is seen, the rest of this word and of the next call read as zero.
      // Example: the key bytes 41 42 00 give p0 = 0x4142000000000000 and p1 = 0.
      const std::uint8_t b = ended ? 0u : static_cast<std::uint8_t>(pool[at + i]);
      if (b == 0) ended = true;
      // The bytes are packed big-endian, so comparing the words as integers gives the same result
      // as comparing the bytes in order.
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
  // The prefixes are filled only after every key is appended, because the pool can reallocate
  // during the appends.
  for (Item& it : items) {
    bool ended = false;
    it.p0 = word(it.offset, ended);
    it.p1 = word(it.offset + 8, ended);
  }
  auto cmp = [&pool](const Item& a, const Item& b) {
    if (a.p0 != b.p0) return a.p0 < b.p0 ? -1 : 1;
    if (a.p1 != b.p1) return a.p1 < b.p1 ? -1 : 1;
    // Only keys whose first sixteen bytes tie are compared in full. strcmp stops at the key's
    // terminating zero byte.
    const int d = std::strcmp(pool.data() + a.offset, pool.data() + b.offset);
    return (d > 0) - (d < 0);
  };
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return cmp(a, b) < 0; });
  c.rank.assign(texts.size(), 0);
  std::uint64_t rank = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Equal keys share a rank and each new key adds one. Example: the texts "b", "a", "b" give the
    // ranks 1, 0, 1.
    if (i > 0 && cmp(items[i - 1], items[i]) != 0) ++rank;
    At(c.rank, items[i].row) = rank;
  }
  c.keys = true;
}

void TGridRecords::EnsureNumbers(int column) const {
  ColumnCache& c = Cache(column);
  if (c.numbers) return;
  const int n = model_->rowCount();
  // Every row starts blank (isNull 1, order key 0). Only rows that hold a number are overwritten.
  c.number.assign(static_cast<std::size_t>(n), 0.0);
  c.isNull.assign(static_cast<std::size_t>(n), 1);
  c.numberOrder.assign(static_cast<std::size_t>(n), 0);
  const TField* field = At(fields_, column);
  for (int r = 0; field && r < n; ++r) {
    Variant v = model_->Value(r, *field);
    if (v.IsNull()) continue;
    try {
      const double d = v.AsDouble();
      At(c.number, r) = d;
      At(c.isNull, r) = 0;
      // Doubles as unsigned numbers in the same order; 0 is left for blanks, which sort first.
      std::uint64_t bits = std::bit_cast<std::uint64_t>(d == 0.0 ? 0.0 : d);
      // Negative numbers are inverted and positive ones get the sign bit set, so the unsigned
      // order matches the numeric order. Example: 1.0 gives 0xBFF0000000000000 and -1.0 gives
      // 0x400FFFFFFFFFFFFF, which is smaller.
      bits = (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
      // The floor of 1 keeps any number from colliding with the blank key 0.
      At(c.numberOrder, r) = std::max<std::uint64_t>(bits, 1);
    } catch (const memdata::Exception&) {
      // A value with no number form (text in a numeric column) sorts with the blanks.
    }
  }
  c.numbers = true;
}

void TGridRecords::EnsureOrder(int column) const {
  // The column's own setting picks the key: text ranks for display-text order, numbers otherwise.
  // OrderKeys reads the same setting.
  if (At(columns_, column).SortsByDisplayText()) {
    EnsureKeys(column);
  } else {
    EnsureNumbers(column);
  }
}

// EnsureOrder must run first, because the vector returned here is filled only by EnsureKeys or
// EnsureNumbers.
const std::vector<std::uint64_t>& TGridRecords::OrderKeys(int column) const {
  const ColumnCache& c = Cache(column);
  return At(columns_, column).SortsByDisplayText() ? c.rank : c.numberOrder;
}

int TGridRecords::CompareRows(int column, int a, int b) const {
  const std::vector<std::uint64_t>& p = OrderKeys(column);
  const std::uint64_t x = At(p, a), y = At(p, b);
  // The result is -1, 0 or 1. Rows with equal texts, or equal numbers, compare as 0.
  return (x > y) - (x < y);
}

// ---- Sorting, grouping, filtering

TSortOrder TGridRecords::SortOrder(int column) const { return At(sortOrder_, column); }

bool TGridRecords::IsGrouped(int column) const {
  return std::find(groupColumns_.begin(), groupColumns_.end(), column) != groupColumns_.end();
}

void TGridRecords::SortBy(int column, TSortOrder order, bool keepOthers) {
  // Without keepOthers every other sort column is dropped. Grouped columns keep their sort order,
  // because grouping still uses it.
  if (!keepOthers) {
    // A grouped column keeps its own order.
    for (int c : sortColumns_)
      if (c != column && !IsGrouped(c)) At(sortOrder_, c) = TSortOrder::None;
    std::erase_if(sortColumns_, [&](int c) { return c != column; });
  }
  At(sortOrder_, column) = order;
  auto it = std::find(sortColumns_.begin(), sortColumns_.end(), column);
  // A None order removes the column from the sort list. A new order appends the column as the last
  // key.
  if (order == TSortOrder::None) {
    if (it != sortColumns_.end()) sortColumns_.erase(it);
  } else if (it == sortColumns_.end()) {
    sortColumns_.push_back(column);
  }
}

void TGridRecords::SetSortOrder(int column, TSortOrder order) { At(sortOrder_, column) = order; }

void TGridRecords::ClearSorting() {
  for (int c : sortColumns_)
    if (!IsGrouped(c)) At(sortOrder_, c) = TSortOrder::None;
  sortColumns_.clear();
}

void TGridRecords::GroupBy(int column, int level) {
  std::erase(groupColumns_, column);
  const int levels = static_cast<int>(groupColumns_.size());
  // A level out of range, such as -1, appends the column as the innermost level. Because the
  // column is erased first, regrouping it only moves it.
  if (level < 0 || level > levels) level = levels;
  groupColumns_.insert(groupColumns_.begin() + level, column);
  // A new group column sorts ascending unless it already has an order.
  if (At(sortOrder_, column) == TSortOrder::None) At(sortOrder_, column) = TSortOrder::Ascending;
  // Group paths and the groups they name change with the levels, so every group starts collapsed.
  expanded_.clear();
}

bool TGridRecords::Ungroup(int column) {
  auto it = std::find(groupColumns_.begin(), groupColumns_.end(), column);
  if (it == groupColumns_.end()) return false;
  groupColumns_.erase(it);
  // A column that is also a sort column keeps its order after it is ungrouped.
  if (std::find(sortColumns_.begin(), sortColumns_.end(), column) == sortColumns_.end())
    At(sortOrder_, column) = TSortOrder::None;
  expanded_.clear();
  return true;
}

void TGridRecords::SetFilter(int column, const TColumnFilter& filter) {
  // An inactive filter is erased rather than stored, so setting one clears the column's filter.
  if (filter.IsActive()) {
    filters_[column] = filter;
  } else {
    filters_.erase(column);
  }
}

TColumnFilter TGridRecords::Filter(int column) const {
  auto it = filters_.find(column);
  return it == filters_.end() ? TColumnFilter() : it->second;
}

void TGridRecords::ClearFilters() { filters_.clear(); }

bool TGridRecords::IsFiltered() const {
  return std::any_of(filters_.begin(), filters_.end(), [](const auto& f) { return f.second.IsActive(); });
}

// except skips one column's filter. FilterValues uses this to list a column's values under every
// filter except that column's own.
bool TGridRecords::RowPassesFilters(int row, int except) const {
  for (const auto& [col, f] : filters_) {
    if (col == except || !f.IsActive()) continue;
    TFilterCell cell;
    cell.text = At(Texts(col), row);
    const bool numeric = At(columns_, col).IsNumeric();
    if (numeric) {
      EnsureNumbers(col);
      const ColumnCache& c = Cache(col);
      // A numeric cell counts as null when it holds no number form. A text cell counts as null
      // when its display text is empty.
      cell.isNull = At(c.isNull, row) != 0;
      if (!cell.isNull) cell.number = At(c.number, row);
    } else {
      cell.isNull = cell.text.isEmpty();
    }
    if (!FilterAccepts(f, cell, numeric, locale_)) return false;
  }
  return true;
}

QStringList TGridRecords::FilterValues(int column) const {
  QStringList out;
  if (!model_->ActiveDataSet()) return out;
  const int n = model_->rowCount();
  const std::vector<QString>& texts = Texts(column);
  std::vector<int> rows;
  for (int r = 0; r < n; ++r)
    if (!At(texts, r).isEmpty() && RowPassesFilters(r, column)) rows.push_back(r);
  EnsureOrder(column);
  std::sort(rows.begin(), rows.end(), [&](int a, int b) {
    int d = CompareRows(column, a, b);
    // Ties in the order key fall back to row number, so the list comes out the same on every call.
    return d != 0 ? d < 0 : a < b;
  });
  // Texts that differ only in letter case share a place in the order, so duplicates need not
  // sit side by side.
  QSet<QString> seen;
  for (int row : rows) {
    const QString& t = At(texts, row);
    // Texts are deduplicated by exact text; the first row in sorted order supplies each one.
    if (!seen.contains(t)) {
      seen.insert(t);
      out << t;
    }
  }
  return out;
}

// ---- Rebuilding

void TGridRecords::Rebuild() {
  FilterRows();
  SortRows();
  BuildGroups();
  Flatten();
}

void TGridRecords::FilterRows() {
  const int n = TableRowCount();
  shown_.clear();
  shown_.reserve(static_cast<std::size_t>(n));
  const bool anyFilter = IsFiltered();
  // With no filter, every table row is shown in table order, ready for SortRows.
  for (int r = 0; r < n; ++r)
    if (!anyFilter || RowPassesFilters(r, -1)) shown_.push_back(r);
}

void TGridRecords::SortRows() {
  // Group columns sort first (ascending unless the column says otherwise), then the sort.
  struct Key {
    int column;
    bool desc;
  };
  std::vector<Key> keys;
  // Group levels lead the keys in level order, so each group's rows end up next to each other.
  // Sort columns follow, and a column that is also grouped is not added twice.
  for (int g : groupColumns_) keys.push_back({g, At(sortOrder_, g) == TSortOrder::Descending});
  for (int s : sortColumns_)
    if (!IsGrouped(s)) keys.push_back({s, At(sortOrder_, s) == TSortOrder::Descending});
  const int n = TableRowCount();
  if (n > 0)
    for (const Key& k : keys) EnsureOrder(k.column);
  if (!keys.empty() && !shown_.empty()) {
    // The first key's leading bytes sit next to the row, so most comparisons end there.
    struct Item {
      std::uint64_t prefix;
      int row;
    };
    const std::vector<std::uint64_t>& prefix = OrderKeys(keys.front().column);
    const bool desc0 = keys.front().desc;
    std::vector<Item> items;
    items.reserve(shown_.size());
    for (int r : shown_) items.push_back({At(prefix, r), r});
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
      // The first key is copied next to the row, so most comparisons never reach the key vectors.
      // On equal prefixes the loop compares the first key again, and that check can only tie.
      if (a.prefix != b.prefix) return desc0 ? a.prefix > b.prefix : a.prefix < b.prefix;
      for (const Key& k : keys) {
        int d = CompareRows(k.column, a.row, b.row);
        if (d != 0) return k.desc ? d > 0 : d < 0;
      }
      // Rows tied on every key keep their table order.
      return a.row < b.row;
    });
    for (std::size_t i = 0; i < items.size(); ++i) shown_[i] = items[i].row;
  }
  // shownPos_ maps a table row to its shown position. Filtered-out rows stay -1.
  shownPos_.assign(static_cast<std::size_t>(n), -1);
  for (std::size_t i = 0; i < shown_.size(); ++i) At(shownPos_, shown_[i]) = static_cast<int>(i);
}

void TGridRecords::BuildGroups() {
  groups_.clear();
  topGroups_.clear();
  const int levels = static_cast<int>(groupColumns_.size());
  if (levels == 0 || shown_.empty()) return;
  std::vector<int> open(static_cast<std::size_t>(levels), -1);
  const int count = static_cast<int>(shown_.size());
  for (int i = 0; i < count; ++i) {
    // The outermost level whose text changes from the row before opens a group there and
    // at every level inside it.
    int change = i == 0 ? 0 : levels;
    // Example with two levels and the rows (A,x), (A,y), (B,y): row 0 opens levels 0 and 1, row 1
    // opens level 1 only, and row 2 opens both again.
    for (int L = 0; L < change; ++L) {
      if (CompareRows(At(groupColumns_, L), At(shown_, i - 1), At(shown_, i)) != 0) change = L;
    }
    for (int L = change; L < levels; ++L) OpenGroup(L, i, open);
  }
  // Groups still open at the end run to the last shown position.
  for (int o : open)
    if (o >= 0) At(groups_, o).rows.last = count - 1;
}

void TGridRecords::OpenGroup(int level, int position, std::vector<int>& open) {
  int& o = At(open, level);
  // Opening a group ends the previous group at this level on the position just before.
  if (o >= 0) At(groups_, o).rows.last = position - 1;
  Group g;
  g.level = level;
  g.rows = {position, position};
  // The parent is the group now open one level up. When that level also changed, the parent was
  // opened earlier in this same pass.
  g.parent = level > 0 ? At(open, level - 1) : -1;
  g.text = Text(At(shown_, position), At(groupColumns_, level));
  // The path joins the parent's path and this group's text with a separator character, so equal
  // texts under different parents get different paths.
  g.path = (g.parent >= 0 ? At(groups_, g.parent).path : QString()) + QChar(0x1F) + g.text;
  groups_.push_back(std::move(g));
  o = GroupCount() - 1;
  if (level > 0) {
    At(groups_, At(open, level - 1)).children.push_back(o);
  } else {
    topGroups_.push_back(o);
  }
}

void TGridRecords::AddDataRecords(TRowRange rows, int parent, int level) {
  for (int i = rows.first; i <= rows.last; ++i) {
    Record r;
    r.level = static_cast<std::uint8_t>(level);
    // isLast marks the last child under a parent, which GroupsClosedBy relies on.
    r.isLast = i == rows.last;
    r.ref = At(shown_, i);
    r.parent = parent;
    // Each data row records which record shows it.
    At(recordOfRow_, r.ref) = RecordCount();
    records_.push_back(r);
  }
}

void TGridRecords::Flatten() {
  records_.clear();
  // Rows that are filtered out, or inside a collapsed group, keep -1 in recordOfRow_.
  recordOfRow_.assign(static_cast<std::size_t>(TableRowCount()), -1);
  const int levels = static_cast<int>(groupColumns_.size());
  if (levels == 0) {
    records_.reserve(shown_.size());
    AddDataRecords(AllShown(), -1, 0);
    return;
  }
  // Depth first through the groups; a closed group shows its group record only.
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
    const Group& g = At(groups_, gi);
    Record r;
    r.group = true;
    r.level = static_cast<std::uint8_t>(g.level);
    r.isLast = f.next == f.list->size();
    r.ref = gi;
    r.parent = f.parentRecord;
    const int self = RecordCount();
    records_.push_back(r);
    // A collapsed group adds only its own record. Its children and rows are skipped.
    if (!expanded_.count(g.path)) continue;
    if (g.level == levels - 1) {
      // Data rows sit one level below the innermost group level.
      AddDataRecords(g.rows, self, levels);
    } else {
      stack.push_back({&g.children, 0, self});
    }
  }
}

int TGridRecords::ShownPosition(int row) const {
  return row >= 0 && row < static_cast<int>(shownPos_.size()) ? At(shownPos_, row) : -1;
}

// ---- Records

bool TGridRecords::IsGroupRecord(int record) const {
  return record >= 0 && record < RecordCount() && At(records_, record).group;
}

int TGridRecords::RecordLevel(int record) const {
  return record >= 0 && record < RecordCount() ? At(records_, record).level : 0;
}

int TGridRecords::RecordDataRow(int record) const {
  if (record < 0 || record >= RecordCount()) return -1;
  const Record& r = At(records_, record);
  return r.group ? -1 : r.ref;
}

int TGridRecords::RecordParent(int record) const {
  return record >= 0 && record < RecordCount() ? At(records_, record).parent : -1;
}

bool TGridRecords::RecordIsLast(int record) const {
  return record >= 0 && record < RecordCount() && At(records_, record).isLast;
}

bool TGridRecords::RecordExpanded(int record) const {
  // Expansion is looked up by path, so it still holds after a rebuild gives the group a new index.
  return IsGroupRecord(record) && expanded_.count(GroupPath(At(records_, record).ref)) > 0;
}

int TGridRecords::RecordOfDataRow(int row) const {
  if (row < 0 || row >= static_cast<int>(recordOfRow_.size())) return -1;
  return At(recordOfRow_, row);
}

int TGridRecords::RecordGroup(int record) const { return IsGroupRecord(record) ? At(records_, record).ref : -1; }

int TGridRecords::RecordOfGroup(int group) const {
  if (group < 0) return -1;
  // This is a linear scan. It returns -1 for a group whose record is not in the flat list, for
  // example inside a collapsed parent.
  for (int r = 0; r < RecordCount(); ++r)
    if (At(records_, r).group && At(records_, r).ref == group) return r;
  return -1;
}

// ---- Groups

int TGridRecords::GroupLevel(int group) const { return At(groups_, group).level; }

int TGridRecords::GroupColumn(int group) const { return At(groupColumns_, GroupLevel(group)); }

TRowRange TGridRecords::GroupRows(int group) const { return At(groups_, group).rows; }

const QString& TGridRecords::GroupText(int group) const { return At(groups_, group).text; }

const QString& TGridRecords::GroupPath(int group) const { return At(groups_, group).path; }

int TGridRecords::GroupOfPath(const QString& path) const {
  for (int g = 0; g < GroupCount(); ++g)
    if (At(groups_, g).path == path) return g;
  return -1;
}

std::vector<int> TGridRecords::GroupsClosedBy(int record) const {
  std::vector<int> out;
  if (groups_.empty() || record < 0 || record >= RecordCount()) return out;
  // An expanded group record ends nothing, because its contents follow it.
  if (IsGroupRecord(record) && RecordExpanded(record)) return out;
  // The walk climbs while each record is the last child of its parent. Example: the last row of
  // the last subgroup of a group returns that subgroup and then the group.
  for (int cur = record; cur >= 0;) {
    const Record& r = At(records_, cur);
    if (!r.isLast || r.parent < 0) break;
    out.push_back(At(records_, r.parent).ref);
    cur = r.parent;
  }
  return out;
}

void TGridRecords::SetGroupExpanded(int group, bool expanded) {
  if (expanded) {
    expanded_.insert(GroupPath(group));
  } else {
    expanded_.erase(GroupPath(group));
  }
  Flatten();
}

void TGridRecords::ExpandAll() {
  for (const Group& g : groups_) expanded_.insert(g.path);
  Flatten();
}

void TGridRecords::CollapseAll() {
  expanded_.clear();
  Flatten();
}

bool TGridRecords::ExpandToRow(int row) {
  // Filtered-out rows have no position, so they cannot be expanded to.
  const int pos = ShownPosition(row);
  if (pos < 0 || groups_.empty()) return false;
  const std::vector<int>* list = &topGroups_;
  bool changed = false;
  while (list && !list->empty()) {
    const std::vector<int>* next = nullptr;
    for (int gi : *list) {
      const Group& g = At(groups_, gi);
      // Group row ranges are shown positions, so at most one group per level contains the row.
      if (pos < g.rows.first || pos > g.rows.last) continue;
      changed |= expanded_.insert(g.path).second;
      next = &g.children;
      break;
    }
    list = next;
  }
  // Flatten runs only when a group was newly expanded.
  if (changed) Flatten();
  return changed;
}

// ---- Summaries

template <class Visit>
int TGridRecords::ForEachNumber(int column, TRowRange rows, Visit visit) const {
  EnsureNumbers(column);
  const ColumnCache& c = Cache(column);
  int n = 0;
  // rows are shown positions, mapped to table rows through shown_. Blanks are skipped, and the
  // count returned covers only the values visited.
  for (int i = rows.first; i <= rows.last; ++i) {
    const int row = At(shown_, i);
    if (At(c.isNull, row)) continue;
    visit(At(c.number, row));
    ++n;
  }
  return n;
}

int TGridRecords::CountOf(int column, TRowRange rows) const {
  // A numeric column counts rows that hold a number, so text in such a column is not counted. A
  // text column counts non-empty display texts.
  if (At(columns_, column).IsNumeric()) return ForEachNumber(column, rows, [](double) {});
  const std::vector<QString>& t = Texts(column);
  int n = 0;
  for (int i = rows.first; i <= rows.last; ++i) n += At(t, At(shown_, i)).isEmpty() ? 0 : 1;
  return n;
}

std::optional<double> TGridRecords::Summary(int column, TSummaryKind kind, TRowRange rows) const {
  if (kind == TSummaryKind::None || shown_.empty() || rows.IsEmpty()) return std::nullopt;
  // Count works for any column. The other summaries need a numeric column.
  if (kind == TSummaryKind::Count) return CountOf(column, rows);
  if (!At(columns_, column).IsNumeric()) return std::nullopt;
  double sum = 0;
  std::optional<double> least, most;
  const int n = ForEachNumber(column, rows, [&](double v) {
    sum += v;
    least = least ? std::min(*least, v) : v;
    most = most ? std::max(*most, v) : v;
  });
  switch (kind) {
    case TSummaryKind::Sum: return sum;  // a sum of nothing is 0
    // Min and Max stay nullopt when no row holds a number.
    case TSummaryKind::Min: return least;
    case TSummaryKind::Max: return most;
    case TSummaryKind::Average: return n > 0 ? std::optional<double>(sum / n) : std::nullopt;
    case TSummaryKind::None:
    case TSummaryKind::Count: break;
  }
  return std::nullopt;
}

// ---- Incremental search

int TGridRecords::FindPrefix(int column, const QString& text, int from) const {
  const int n = static_cast<int>(shown_.size());
  if (n == 0) return -1;
  // Example: with 5 shown rows and from = 3, the search checks positions 3, 4, 0, 1, 2. It returns
  // a shown position, not a table row.
  from = std::clamp(from, 0, n - 1);
  for (int k = 0; k < n; ++k) {
    const int pos = (from + k) % n;
    // The match ignores case. An empty text matches the first position checked.
    if (Text(At(shown_, pos), column).startsWith(text, Qt::CaseInsensitive)) return pos;
  }
  return -1;
}

} // namespace controls
