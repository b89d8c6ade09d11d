#pragma once
// A Qt item model that shows a table as a tree: every record is a node; a record whose
// parent field is null, or names no record of the table, is a top-level node; the others
// hang under the record whose key field equals their parent field. Children keep the
// table's order. The model follows the table like TDataSetModel (one reset per change,
// none while the table holds its views back) and reports moves of the table's cursor.

#include <QAbstractItemModel>

#include <string>
#include <vector>

#include "memdata/dataset.h"

namespace controls {

class TDataTreeModel : public QAbstractItemModel, private memdata::TDataLink {
  Q_OBJECT
public:
  explicit TDataTreeModel(QObject* parent = nullptr);
  ~TDataTreeModel() override;

  void SetDataSource(memdata::TDataSource* source);
  memdata::TDataSource* DataSource() const { return TDataLink::DataSource(); }
  memdata::TDataSet* ActiveDataSet() const;

  void SetKeyFieldName(std::string name);
  void SetParentFieldName(std::string name);
  const std::string& KeyFieldName() const { return keyField_; }
  const std::string& ParentFieldName() const { return parentField_; }
  // The fields shown as columns, in order.
  void SetFieldNames(std::vector<std::string> names);
  const std::vector<std::string>& FieldNames() const { return fieldNames_; }
  int ColumnOfField(const std::string& name) const;

  // The node of a visible table row (column 0), or an invalid index; and back.
  QModelIndex IndexOfRow(int row, int column = 0) const;
  int RowOfIndex(const QModelIndex& index) const;
  // Nodes in tree order (a parent before its children, siblings in table order).
  std::vector<int> RowsInTreeOrder() const;
  // The key field's value of a node's record as the tree was built ("" for none).
  std::string KeyOfRow(int row) const;
  // The node whose record has this key, or -1.
  int RowOfKey(const std::string& key) const;
  // The level of a node: 0 for a top-level node.
  int Level(const QModelIndex& index) const;

  int CurrentRow() const;
  void SetCurrentRow(int row);

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
  void CurrentRowChanged(int row);

private:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled() override;
  void LayoutChanged() override;
  void RecordChanged(memdata::TField* field) override;

  void Reset();
  bool destroying_ = false;
  void Build();
  const std::vector<int>& Children(int node) const { return node < 0 ? roots_ : children_[static_cast<std::size_t>(node)]; }

  std::string keyField_, parentField_;
  std::vector<std::string> fieldNames_;
  std::vector<memdata::TField*> columns_;
  // Per table row: the parent row (-1 for a top-level node), the position among its siblings.
  std::vector<int> parent_, position_;
  std::vector<std::string> keys_;
  std::vector<std::vector<int>> children_;
  std::vector<int> roots_;
};

} // namespace controls
