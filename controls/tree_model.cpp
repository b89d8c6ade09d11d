/*
 * Builds a tree over a table's records, stored as per-row arrays: parent, position among siblings,
 * child lists, top-level list and key text. Build fills these arrays, and Reset wraps each Build
 * in a single model reset. Each QModelIndex carries the table row as its internal id and the
 * sibling position as its row, so IndexOfRow and RowOfIndex convert between the two in constant
 * time. The TDataLink callbacks either rebuild the tree, repaint one row, or announce a cursor
 * move through CurrentRowChanged.
 */
#include "controls/tree_model.h"

#include "controls/data_model.h"

#include <QString>

#include <unordered_map>

namespace controls {

using memdata::TDataSet;
using memdata::TField;
using memdata::Variant;

TDataTreeModel::TDataTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

TDataTreeModel::~TDataTreeModel() {
  // Leaving the data source must not reset a model that is going away.
  destroying_ = true;
  TDataLink::SetDataSource(nullptr);
}

// Null while the link is not active, so a tree is built only from an open table.
TDataSet* TDataTreeModel::ActiveDataSet() const { return Active() ? TDataLink::DataSet() : nullptr; }

void TDataTreeModel::SetDataSource(memdata::TDataSource* source) {
  // Setting the same source again does nothing.
  if (source == TDataLink::DataSource()) return;
  TDataSet* next = source ? source->DataSet() : nullptr;
  if (next && next->ControlsDisabled()) {
    // The table's pending DataSetChanged builds the tree; until then show nothing.
    bool changes = !parent_.empty();
    if (changes) beginResetModel();
    keys_.clear();
    parent_.clear();
    position_.clear();
    children_.clear();
    roots_.clear();
    columns_.assign(fieldNames_.size(), nullptr);
    TDataLink::SetDataSource(source);
    if (changes) endResetModel();
    return;
  }
  TDataLink::SetDataSource(source);
}

void TDataTreeModel::SetKeyFieldName(std::string name) {
  keyField_ = std::move(name);
  Reset();
}

void TDataTreeModel::SetParentFieldName(std::string name) {
  parentField_ = std::move(name);
  Reset();
}

void TDataTreeModel::SetFieldNames(std::vector<std::string> names) {
  fieldNames_ = std::move(names);
  Reset();
}

int TDataTreeModel::ColumnOfField(const std::string& name) const {
  for (std::size_t i = 0; i < fieldNames_.size(); ++i)
    if (fieldNames_[i] == name) return static_cast<int>(i);
  return -1;
}

// Every array is cleared first. Without an active table, the tree is empty with null columns.
void TDataTreeModel::Build() {
  parent_.clear();
  position_.clear();
  children_.clear();
  roots_.clear();
  keys_.clear();
  columns_.assign(fieldNames_.size(), nullptr);
  TDataSet* ds = ActiveDataSet();
  if (!ds) return;
  for (std::size_t i = 0; i < fieldNames_.size(); ++i) columns_[i] = ds->FindField(fieldNames_[i]);
  const int n = ds->RecordCount();
  TField* key = ds->FindField(keyField_);
  TField* par = ds->FindField(parentField_);
  parent_.assign(static_cast<std::size_t>(n), -1);
  position_.assign(static_cast<std::size_t>(n), 0);
  children_.assign(static_cast<std::size_t>(n), {});
  keys_.assign(static_cast<std::size_t>(n), {});
  // Without a key field, every key stays empty.
  if (key) {
    for (int r = 0; r < n; ++r) keys_[static_cast<std::size_t>(r)] = ds->GetValueAt(r, *key).AsString();
  }
  // Without both a key field and a parent field, every record is a top-level node in table order.
  if (key && par) {
    std::unordered_map<std::string, int> byKey;
    byKey.reserve(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
      // emplace does not replace an existing entry, so on duplicate keys the earlier row is the
      // parent. A record whose key is null can never be a parent.
      if (!ds->GetValueAt(r, *key).IsNull()) byKey.emplace(keys_[static_cast<std::size_t>(r)], r);  // the first record with a key wins
    }
    for (int r = 0; r < n; ++r) {
      Variant p = ds->GetValueAt(r, *par);
      if (p.IsNull()) continue;
      auto it = byKey.find(p.AsString());
      // A record naming itself as parent stays a top-level node.
      if (it != byKey.end() && it->second != r) parent_[static_cast<std::size_t>(r)] = it->second;
    }
    // A chain of parents that loops back never reaches a top-level node; its first member
    // in table order becomes one, so no record is lost from the tree.
    std::vector<char> state(static_cast<std::size_t>(n), 0);  // 0 unknown, 1 visiting, 2 reaches a root
    for (int r = 0; r < n; ++r) {
      std::vector<int> path;
      int cur = r;
      while (cur >= 0 && state[static_cast<std::size_t>(cur)] == 0) {
        state[static_cast<std::size_t>(cur)] = 1;
        path.push_back(cur);
        cur = parent_[static_cast<std::size_t>(cur)];
      }
      // A state of 1 here means the walk met its own path, so it found a loop. A state of 2 means
      // it reached an already-resolved chain.
      if (cur >= 0 && state[static_cast<std::size_t>(cur)] == 1) {
        int first = cur;
        for (int m = parent_[static_cast<std::size_t>(cur)]; m != cur; m = parent_[static_cast<std::size_t>(m)])
          first = std::min(first, m);
        parent_[static_cast<std::size_t>(first)] = -1;
      }
      for (int m : path) state[static_cast<std::size_t>(m)] = 2;
    }
  }
  // Rows are appended in increasing order, so siblings keep table order. Each row's position_ is
  // its index in its sibling list.
  for (int r = 0; r < n; ++r) {
    int p = parent_[static_cast<std::size_t>(r)];
    std::vector<int>& sib = p < 0 ? roots_ : children_[static_cast<std::size_t>(p)];
    position_[static_cast<std::size_t>(r)] = static_cast<int>(sib.size());
    sib.push_back(r);
  }
}

void TDataTreeModel::Reset() {
  // A reset is skipped during destruction, so leaving the source does not notify views of a dying
  // model.
  if (destroying_) return;
  beginResetModel();
  Build();
  endResetModel();
}

QModelIndex TDataTreeModel::IndexOfRow(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(parent_.size())) return {};
  // No parent index is needed, because the row and the internal id say everything about a node.
  return createIndex(position_[static_cast<std::size_t>(row)], column, static_cast<quintptr>(row));
}

int TDataTreeModel::RowOfIndex(const QModelIndex& index) const {
  // An index from another model gives -1.
  if (!index.isValid() || index.model() != this) return -1;
  return static_cast<int>(index.internalId());
}

// A pre-order walk with an explicit stack, so deep trees cannot overflow the call stack.
std::vector<int> TDataTreeModel::RowsInTreeOrder() const {
  std::vector<int> out;
  out.reserve(parent_.size());
  std::vector<std::pair<int, std::size_t>> stack;  // node, next child
  for (int root : roots_) {
    out.push_back(root);
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      const auto& ch = children_[static_cast<std::size_t>(node)];
      if (next < ch.size()) {
        // next is advanced before emplace_back, because emplace_back may reallocate the stack and
        // invalidate the node and next bindings.
        int c = ch[next++];
        out.push_back(c);
        stack.emplace_back(c, 0);
      } else {
        stack.pop_back();
      }
    }
  }
  return out;
}

std::string TDataTreeModel::KeyOfRow(int row) const {
  // Out-of-range rows give an empty string.
  return row >= 0 && row < static_cast<int>(keys_.size()) ? keys_[static_cast<std::size_t>(row)] : std::string();
}

int TDataTreeModel::RowOfKey(const std::string& key) const {
  // A linear scan that returns the first row holding the key.
  for (std::size_t r = 0; r < keys_.size(); ++r)
    if (keys_[r] == key) return static_cast<int>(r);
  return -1;
}

int TDataTreeModel::Level(const QModelIndex& index) const {
  int level = 0;
  // Build breaks every loop, so this walk up the parents ends. An invalid index gives 0.
  for (int r = RowOfIndex(index); r >= 0 && parent_[static_cast<std::size_t>(r)] >= 0; r = parent_[static_cast<std::size_t>(r)])
    ++level;
  return level;
}

int TDataTreeModel::CurrentRow() const { return CursorRow(ActiveDataSet()); }

void TDataTreeModel::SetCurrentRow(int row) { MoveCursor(ActiveDataSet(), row); }

// Looks up the parent's child list, using the top-level list for an invalid parent. The internal
// id stores the child's table row.
QModelIndex TDataTreeModel::index(int row, int column, const QModelIndex& parentIndex) const {
  if (column < 0 || column >= columnCount()) return {};
  int p = parentIndex.isValid() ? RowOfIndex(parentIndex) : -1;
  if (parentIndex.isValid() && p < 0) return {};
  const auto& ch = Children(p);
  if (row < 0 || row >= static_cast<int>(ch.size())) return {};
  return createIndex(row, column, static_cast<quintptr>(ch[static_cast<std::size_t>(row)]));
}

QModelIndex TDataTreeModel::parent(const QModelIndex& child) const {
  int r = RowOfIndex(child);
  if (r < 0) return {};
  // A top-level node has parent -1, and IndexOfRow turns that into an invalid index.
  return IndexOfRow(parent_[static_cast<std::size_t>(r)]);
}

int TDataTreeModel::rowCount(const QModelIndex& parentIndex) const {
  if (!parentIndex.isValid()) return static_cast<int>(roots_.size());
  // Only column 0 has children.
  if (parentIndex.column() != 0) return 0;
  int r = RowOfIndex(parentIndex);
  return r < 0 ? 0 : static_cast<int>(children_[static_cast<std::size_t>(r)].size());
}

// At least one column exists even with no fields, so column-0 indexes stay valid; data() returns
// nothing for them.
int TDataTreeModel::columnCount(const QModelIndex&) const { return static_cast<int>(std::max<std::size_t>(1, fieldNames_.size())); }

QVariant TDataTreeModel::data(const QModelIndex& index, int role) const {
  // Both roles return the same text, so the tooltip shows the full value.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  int r = RowOfIndex(index);
  TDataSet* ds = ActiveDataSet();
  // Guards a node whose row is past the table's current record count.
  if (r < 0 || !ds || r >= ds->RecordCount()) return {};
  if (index.column() >= static_cast<int>(columns_.size())) return {};
  TField* f = columns_[static_cast<std::size_t>(index.column())];
  if (!f) return {};
  return QString::fromStdString(ds->GetValueAt(r, *f).AsString());
}

Qt::ItemFlags TDataTreeModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void TDataTreeModel::ActiveChanged() { Reset(); }
void TDataTreeModel::DataSetChanged() { Reset(); }
void TDataTreeModel::LayoutChanged() { Reset(); }
void TDataTreeModel::DataSetScrolled() { emit CurrentRowChanged(CurrentRow()); }

void TDataTreeModel::RecordChanged(TField* field) {
  TDataSet* ds = ActiveDataSet();
  // Nothing happens while a record is being inserted.
  if (!ds || ds->State() == memdata::TDataSetState::dsInsert) return;
  // A changed key or parent moves the node; a new record adds one: rebuild. Other fields
  // only repaint their row.
  bool structural = ds->RecordCount() != static_cast<int>(parent_.size()) || !field ||
                    field->FieldName() == keyField_ || field->FieldName() == parentField_;
  if (structural) {
    Reset();
    return;
  }
  // A non-structural change repaints the current row across all its columns, taking the changed
  // record to be the table's current one.
  QModelIndex a = IndexOfRow(CurrentRow(), 0);
  if (a.isValid()) emit dataChanged(a, IndexOfRow(CurrentRow(), columnCount() - 1));
}

} // namespace controls
