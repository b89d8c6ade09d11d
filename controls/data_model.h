#pragma once
// A Qt item model over the visible records of a table, reached through a data source.
// Rows are the table's visible records in its order; columns are its fields (or a chosen
// list of them). The model follows the table: any change of the table's contents, its
// layout or its open state resets the model once; a changed field of the current record
// updates that row; a move of the table's cursor is reported by CurrentRowChanged. While
// the table holds its views back (DisableControls) nothing happens, and its last
// EnableControls brings one reset. Attached to no data source (or to a closed table) the
// model has no rows; its columns stay when they were chosen by name.

#include <QAbstractTableModel>
#include <QString>

#include <string>
#include <vector>

#include "memdata/dataset.h"

namespace controls {

// The visible row under a table's cursor, or -1 (no table, or a record being inserted, which
// has no row yet).
int CursorRow(memdata::TDataSet* ds);
// Moves a table's cursor to a visible row; an insert or edit in progress ends first.
void MoveCursor(memdata::TDataSet* ds, int row);

class TDataSetModel : public QAbstractTableModel, private memdata::TDataLink {
  Q_OBJECT
public:
  // The role that gives the field's value as a string of the table's own rendering.
  static constexpr int ValueTextRole = Qt::UserRole + 1;

  explicit TDataSetModel(QObject* parent = nullptr);
  ~TDataSetModel() override;

  void SetDataSource(memdata::TDataSource* source);
  memdata::TDataSource* DataSource() const { return TDataLink::DataSource(); }
  // The table when attached and open, else nullptr.
  memdata::TDataSet* ActiveDataSet() const;

  // Columns by field name; an empty list shows every field of the table.
  void SetFieldNames(std::vector<std::string> names);
  const std::vector<std::string>& FieldNames() const { return fieldNames_; }

  // The field of a column, or nullptr (detached, or a name the table does not have).
  memdata::TField* ColumnField(int column) const;
  memdata::TField* FindField(const std::string& name) const;
  int ColumnOfField(const std::string& name) const;

  // Random access without moving the table's cursor; null outside the rows.
  memdata::Variant Value(int row, const memdata::TField& field) const;
  // The text of a field in a row as the table gives it ("" for null). String fields of a
  // memory table are read straight from the record, without a round trip through UTF-8.
  QString Text(int row, const memdata::TField& field) const;
  // The table's visible row under its cursor, or -1.
  int CurrentRow() const;
  // Moves the table's cursor to a row.
  void SetCurrentRow(int row);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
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
  void RebuildColumns();

  std::vector<std::string> fieldNames_;
  std::vector<memdata::TField*> columns_;
  int rows_ = 0;
};

// Converts a table value to a QVariant (numbers as numbers, decimals as double, text as text).
QVariant ToQVariant(const memdata::Variant& v);

} // namespace controls
