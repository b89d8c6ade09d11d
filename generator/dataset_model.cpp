/*
 * Mirrors a table of the table layer as a read-only Qt model, fed through the private data link's
 * notifications. Activation, table and layout changes go to Reset, which re-reads the row count,
 * field count and current row in one model reset. Scrolling and record changes go to FollowCursor,
 * which repaints only the previous and the new current row. Values are read from the table on
 * demand in data. The current row is drawn bold and marked in the vertical header.
 */
#include "generator/dataset_model.h"

#include <QFont>

namespace generator {

TDataSetTableModel::TDataSetTableModel(memdata::TDataSource* source, QObject* parent) : QAbstractTableModel(parent) {
  SetDataSource(source);
  Reset();
}

TDataSetTableModel::~TDataSetTableModel() { SetDataSource(nullptr); }

void TDataSetTableModel::Reset() {
  beginResetModel();
  memdata::TDataSet* ds = DataSet();
  const bool active = Active();
  // A record count below zero gives no rows rather than a negative count.
  rows_ = active ? std::max(ds->RecordCount(), 0) : 0;
  columns_ = active ? ds->FieldCount() : 0;
  current_ = active ? ds->ActiveRow() : -1;
  endResetModel();
  // Emitted after the reset as well, so listeners see the current row even when it did not move.
  emit currentRowChanged(current_);
}

void TDataSetTableModel::FollowCursor() {
  memdata::TDataSet* ds = DataSet();
  const int row = Active() ? ds->ActiveRow() : -1;
  if (row == current_) return;
  const int old = current_;
  current_ = row;
  // The old row loses its bold font and marker and the new one gains them; -1 or a row beyond the
  // cached count is skipped.
  for (int r : {old, row}) {
    if (r < 0 || r >= rows_) continue;
    emit headerDataChanged(Qt::Vertical, r, r);
    if (columns_ > 0) emit dataChanged(index(r, 0), index(r, columns_ - 1), {Qt::FontRole});
  }
  emit currentRowChanged(current_);
}

int TDataSetTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TDataSetTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant TDataSetTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_ || index.column() >= columns_) return {};
  memdata::TDataSet* ds = DataSet();
  // The cached counts date from the last Reset, so the live table is checked again before a field
  // is read.
  if (!ds || !ds->Active() || index.column() >= ds->FieldCount()) return {};
  const memdata::TField* field = ds->Field(index.column());
  if (role == Qt::DisplayRole) {
    const memdata::Variant v = ds->GetValueAt(index.row(), *field);
    return QString::fromStdString(v.AsString());
  }
  if (role == Qt::TextAlignmentRole) {
    const bool text = memdata::IsStringType(field->DataType()) || field->IsBlob();
    return QVariant::fromValue(Qt::AlignVCenter | (text ? Qt::AlignLeft : Qt::AlignRight));
  }
  if (role == Qt::FontRole && index.row() == current_) {
    QFont font;
    font.setBold(true);
    return font;
  }
  return {};
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Only the current row's header shows the marker; every other row's header is empty.
  if (orientation == Qt::Vertical) return section == current_ ? QStringLiteral("\u25B6") : QString();
  memdata::TDataSet* ds = DataSet();
  if (!ds || section >= ds->FieldCount()) return {};
  return QString::fromStdString(ds->Field(section)->DisplayLabel());
}

} // namespace generator
