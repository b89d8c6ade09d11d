#pragma once
// A read-only table model over a table of the table layer, following it through a data
// source: a grid bound to a query or a memory table. The vertical header marks the table's
// current record, as a data grid's indicator column does.

#include <QAbstractTableModel>

#include "memdata/dataset.h"

namespace generator {

class TDataSetTableModel : public QAbstractTableModel, private memdata::TDataLink {
  Q_OBJECT
public:
  explicit TDataSetTableModel(memdata::TDataSource* source, QObject* parent = nullptr);
  ~TDataSetTableModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The row of the table's current record, or -1.
  int CurrentRow() const { return current_; }

signals:
  void currentRowChanged(int row);

private:
  void ActiveChanged() override { Reset(); }
  void DataSetChanged() override { Reset(); }
  void LayoutChanged() override { Reset(); }
  void DataSetScrolled() override { FollowCursor(); }
  void RecordChanged(memdata::TField*) override { FollowCursor(); }
  void Reset();
  void FollowCursor();

  int rows_ = 0;
  int columns_ = 0;
  int current_ = -1;
};

} // namespace generator
