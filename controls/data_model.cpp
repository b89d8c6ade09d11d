/*
 * Implements the model declared in data_model.h. TDataSetModel is a TDataLink, so the table's
 * notifications arrive as ActiveChanged, DataSetChanged, LayoutChanged, DataSetScrolled and
 * RecordChanged. The first three all go through Reset, which rebuilds the column pointers and
 * takes rows_ from the table's RecordCount. RecordChanged either resets or emits dataChanged for
 * the cursor row. rows_ and columns_ are the model's snapshot of the table between resets, and
 * reads are checked against rows_, so a view never asks for a row the model has not announced.
 */
#include "controls/data_model.h"

#include <algorithm>
#include <cstring>

#include "memdata/codepage.h"
#include "memdata/collation.h"
#include "memdata/memdataset.h"

namespace controls {

using memdata::TDataSet;
using memdata::TField;
using memdata::Variant;
using memdata::VarType;

// Currency, Decimal and DateTime all come back as double, so the QVariant keeps neither the exact
// decimal digits nor the date type; Null and Array give an invalid QVariant.
QVariant ToQVariant(const Variant& v) {
  switch (v.Type()) {
    case VarType::Null: return {};
    case VarType::Boolean: return v.AsBoolean();
    case VarType::Integer: return v.AsInteger();
    case VarType::Int64: return static_cast<qlonglong>(v.AsInt64());
    case VarType::Double:
    case VarType::Currency:
    case VarType::Decimal:
    case VarType::DateTime: return v.AsDouble();
    case VarType::String: return QString::fromStdString(v.AsString());
    case VarType::Array: return {};
  }
  return {};
}

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

TDataSetModel::~TDataSetModel() {
  // Leaving the data source must not reset a model that is going away.
  destroying_ = true;
  // Detaching may call ActiveChanged; Reset sees destroying_ and returns before touching the
  // model.
  TDataLink::SetDataSource(nullptr);
}

TDataSet* TDataSetModel::ActiveDataSet() const { return Active() ? TDataLink::DataSet() : nullptr; }

void TDataSetModel::SetDataSource(memdata::TDataSource* source) {
  if (source == TDataLink::DataSource()) return;
  // A table that holds its views back owes them a DataSetChanged, which brings the reset;
  // until then the model must not show the old table's rows.
  TDataSet* next = source ? source->DataSet() : nullptr;
  if (next && next->ControlsDisabled()) {
    // A reset is needed only if the view currently shows rows, or shows columns taken from the old
    // table's field list, which must go. Example: fieldNames_ {"A","B"} and rows_ 0 need no reset,
    // and columns_ becomes two nullptrs.
    bool shapeChanges = rows_ != 0 || (fieldNames_.empty() && !columns_.empty());
    if (shapeChanges) beginResetModel();
    rows_ = 0;
    // Named columns keep their count; none of them may point into the previous table.
    columns_.assign(fieldNames_.size(), nullptr);
    // The link changes between beginResetModel and endResetModel, so the view re-reads only after
    // rows_ and columns_ are emptied.
    TDataLink::SetDataSource(source);
    if (shapeChanges) endResetModel();
    return;
  }
  TDataLink::SetDataSource(source);  // ActiveChanged resets
}

void TDataSetModel::SetFieldNames(std::vector<std::string> names) {
  beginResetModel();
  fieldNames_ = std::move(names);
  // Names resolve against the active table at once; with no open table each named column stays
  // nullptr until the next Reset.
  RebuildColumns();
  endResetModel();
}

TField* TDataSetModel::ColumnField(int column) const {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return nullptr;
  return columns_[static_cast<std::size_t>(column)];
}

TField* TDataSetModel::FindField(const std::string& name) const {
  // Uses the linked table even when it is closed, unlike ActiveDataSet.
  TDataSet* ds = TDataLink::DataSet();
  return ds ? ds->FindField(name) : nullptr;
}

int TDataSetModel::ColumnOfField(const std::string& name) const {
  // With names chosen the answer comes from the names themselves, so a column is found even while
  // its field is missing; otherwise the fields' own names are compared. Both ignore case.
  if (!fieldNames_.empty()) {
    for (std::size_t i = 0; i < fieldNames_.size(); ++i)
      if (memdata::SameTextIgnoringCase(fieldNames_[i], name)) return static_cast<int>(i);
    return -1;
  }
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i] && memdata::SameTextIgnoringCase(columns_[i]->FieldName(), name)) return static_cast<int>(i);
  return -1;
}

Variant TDataSetModel::Value(int row, const TField& field) const {
  TDataSet* ds = ActiveDataSet();
  // Both rows_ and the table's live RecordCount are checked, so a row the table dropped since the
  // last reset reads as null.
  if (!ds || row < 0 || row >= rows_ || row >= ds->RecordCount()) return Variant();
  return ds->GetValueAt(row, field);
}

QString TDataSetModel::Text(int row, const TField& field) const {
  TDataSet* ds = ActiveDataSet();
  if (!ds || row < 0 || row >= rows_) return {};
  auto* mem = dynamic_cast<memdata::TdxCustomMemData*>(ds);
  const auto type = field.DataType();
  // The direct path is taken only for data string or GUID fields of this very memory table, and
  // only for rows the table still has; everything else goes through Value.
  if (mem && (type == memdata::ftString || type == memdata::ftGuid) && field.FieldKind() == memdata::TFieldKind::fkData &&
      field.DataSet() == ds && row < mem->RecordCount()) {
    if (const memdata::TdxMemField* mf = mem->Data().ItemOf(field)) {
      // The visible row is mapped to its storage slot before the record bytes are read.
      const std::uint8_t* block = mem->RecordBlock(mem->StorageIndexOf(row));
      if (!mf->HasValue(block)) return {};
      const auto* p = reinterpret_cast<const char*>(mf->ValuePtr(block));
      // strnlen caps the length at the field's Size, so a value filling the whole field is cut at
      // Size bytes.
      const std::size_t n = ::strnlen(p, static_cast<std::size_t>(field.Size()));
      QString out(static_cast<qsizetype>(n), Qt::Uninitialized);
      QChar* d = out.data();
      // Each stored byte becomes exactly one UTF-16 unit through Cp1251ToUtf16Unit, so the
      // string's length equals the byte count.
      for (std::size_t i = 0; i < n; ++i) d[i] = QChar(memdata::Cp1251ToUtf16Unit(static_cast<std::uint8_t>(p[i])));
      return out;
    }
  }
  return QString::fromStdString(Value(row, field).AsString());
}

int CursorRow(TDataSet* ds) {
  if (!ds || ds->State() == memdata::TDataSetState::dsInsert) return -1;
  return ds->ActiveRow();
}

void MoveCursor(TDataSet* ds, int row) {
  if (!ds || row < 0) return;
  ds->CheckBrowseMode();
  // CheckBrowseMode runs before the range check, so an edit or insert ends even when the row is
  // out of range or already current.
  if (row >= ds->RecordCount() || ds->ActiveRow() == row) return;
  // SetRecNo counts from 1 and the model's rows from 0, so row 4 is RecNo 5.
  ds->SetRecNo(row + 1);
}

int TDataSetModel::CurrentRow() const { return CursorRow(ActiveDataSet()); }

void TDataSetModel::SetCurrentRow(int row) { MoveCursor(ActiveDataSet(), row); }

int TDataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TDataSetModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // With names chosen the count follows the names even when a field is missing or no table is
  // attached, so the headers stay.
  return !fieldNames_.empty() ? static_cast<int>(fieldNames_.size()) : static_cast<int>(columns_.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  TField* f = ColumnField(index.column());
  if (!f) return {};
  Variant v = Value(index.row(), *f);
  switch (role) {
    case Qt::DisplayRole:
    // DisplayRole and ValueTextRole both give the table's own string form; EditRole gives the
    // typed value.
    case ValueTextRole: return QString::fromStdString(v.AsString());
    case Qt::EditRole: return ToQVariant(v);
    default: return {};
  }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  if (TField* f = ColumnField(section)) return QString::fromStdString(f->DisplayLabel());
  // A named column whose field is missing falls back to the name as it was given.
  if (section >= 0 && section < static_cast<int>(fieldNames_.size()))
    return QString::fromStdString(fieldNames_[static_cast<std::size_t>(section)]);
  return {};
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void TDataSetModel::RebuildColumns() {
  // Without names the columns are a copy of the table's field list, or empty when no table is
  // open.
  columns_.clear();
  TDataSet* ds = ActiveDataSet();
  if (!fieldNames_.empty()) {
    for (const std::string& n : fieldNames_) columns_.push_back(ds ? ds->FindField(n) : nullptr);
  } else if (ds) {
    columns_ = ds->Fields();
  }
}

void TDataSetModel::Reset() {
  if (destroying_) return;
  beginResetModel();
  RebuildColumns();
  TDataSet* ds = ActiveDataSet();
  // rows_ changes only here and in SetDataSource; RecordChanged compares the table's count against
  // it.
  rows_ = ds ? ds->RecordCount() : 0;
  endResetModel();
}

void TDataSetModel::ActiveChanged() { Reset(); }
void TDataSetModel::DataSetChanged() { Reset(); }
void TDataSetModel::LayoutChanged() { Reset(); }

// The row sent is -1 while a record is being inserted.
void TDataSetModel::DataSetScrolled() { emit CurrentRowChanged(CurrentRow()); }

void TDataSetModel::RecordChanged(TField* /*field*/) {
  TDataSet* ds = ActiveDataSet();
  // An insert has no row yet, so nothing is reported until it is posted.
  if (!ds || ds->State() == memdata::TDataSetState::dsInsert) return;
  // Posting a new record changes the row count; anything but a plain field change re-reads.
  if (ds->RecordCount() != rows_) {
    Reset();
    return;
  }
  int row = CurrentRow();
  // Updates every column of the cursor row: with 15 columns that is columns 0..14. std::max keeps
  // the last index at 0 when there are no columns.
  if (row >= 0 && row < rows_) emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
}

} // namespace controls
