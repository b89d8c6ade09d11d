// The item models follow their table through the data source: one reset per change, none
// while the table holds its views back and one when it lets them go; nothing to show when
// detached; the tree built from key and parent fields.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

#include "controls/data_model.h"
#include "controls/demo/sample_data.h"
#include "controls/tree_model.h"
#include "memdata/dataset.h"
#include "memdata/field.h"

namespace controls {
namespace {

using memdata::TDataSource;
using memdata::TdxMemData;

class FlatModelTest : public ::testing::Test {
protected:
  std::unique_ptr<TdxMemData> table = sample::MakeResults(200, 3, 4, 3);
  TDataSource source{"ds", table.get()};
  TDataSetModel model;
  std::string region = sample::RegionId(1);

  void FilterToRegion() {
    table->SetOnFilterRecord([this](memdata::TDataSet& ds, bool& accept) { accept = ds.FieldByName("ParentID").AsString() == region; });
  }
};

TEST_F(FlatModelTest, ShowsVisibleRowsAndFields) {
  model.SetDataSource(&source);
  EXPECT_EQ(model.rowCount(), 200);
  EXPECT_EQ(model.columnCount(), table->FieldCount());
  const int nameCol = model.ColumnOfField("scname");  // letter case does not matter
  ASSERT_GE(nameCol, 0);
  table->SetRecNo(5);
  EXPECT_EQ(model.index(4, nameCol).data().toString().toStdString(), table->FieldByName("SCName").AsString());
  EXPECT_EQ(model.headerData(nameCol, Qt::Horizontal).toString(), QStringLiteral("SCName"));
  EXPECT_EQ(model.CurrentRow(), 4);
  // Reading does not move the table.
  model.index(100, nameCol).data();
  EXPECT_EQ(table->RecNo(), 5);
  EXPECT_EQ(model.Text(4, table->FieldByName("SCName")).toStdString(), table->FieldByName("SCName").AsString());
  EXPECT_EQ(model.Text(4, table->FieldByName("C")).toStdString(), table->FieldByName("C").AsString());
}

TEST_F(FlatModelTest, RefilteringHeldBackResetsOnce) {
  model.SetDataSource(&source);
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  FilterToRegion();  // a new handler re-filters at once
  table->SetFiltered(true);
  resets.clear();
  region = sample::RegionId(2);
  table->DisableControls();
  table->DisableControls();
  table->UpdateFilters();
  table->UpdateFilters();
  table->EnableControls();
  EXPECT_EQ(resets.count(), 0) << "still held back by the outer DisableControls";
  table->EnableControls();
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(model.rowCount(), table->RecordCount());
  EXPECT_GT(model.rowCount(), 0);
  EXPECT_LT(model.rowCount(), 200);
}

TEST_F(FlatModelTest, AttachingToAHeldBackTableWaitsForItsRelease) {
  FilterToRegion();
  table->SetFiltered(true);
  model.SetDataSource(&source);
  ASSERT_GT(model.rowCount(), 0);
  model.SetDataSource(nullptr);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 0);

  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  region = sample::RegionId(0);
  table->DisableControls();
  model.SetDataSource(&source);
  EXPECT_EQ(model.rowCount(), 0) << "nothing shown before the table lets go";
  table->UpdateFilters();
  table->EnableControls();
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(model.rowCount(), table->RecordCount());

  // Switching from a shown table to a held-back one empties the model at once.
  table->DisableControls();
  TDataSource other{"other", table.get()};
  model.SetDataSource(&other);
  EXPECT_EQ(model.rowCount(), 0);
  table->EnableControls();
  EXPECT_EQ(model.rowCount(), table->RecordCount());
}

TEST_F(FlatModelTest, ChosenColumnsStayWhenDetached) {
  model.SetFieldNames({"SCName", "C", "NoSuchField"});
  EXPECT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("SCName"));
  model.SetDataSource(&source);
  EXPECT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.rowCount(), 200);
  EXPECT_EQ(model.ColumnField(2), nullptr);
  EXPECT_FALSE(model.index(0, 2).data().isValid());
}

TEST_F(FlatModelTest, EditsAndMovesAreReported) {
  model.SetDataSource(&source);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy moved(&model, &TDataSetModel::CurrentRowChanged);
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  // A move the model makes itself is a move; so is a step of the cursor.
  model.SetCurrentRow(20);
  EXPECT_EQ(table->RecNo(), 21);
  ASSERT_EQ(moved.count(), 1);
  EXPECT_EQ(moved.last().at(0).toInt(), 20);
  table->Next();
  ASSERT_EQ(moved.count(), 2);
  EXPECT_EQ(moved.last().at(0).toInt(), 21);
  EXPECT_EQ(resets.count(), 0);
  // A jump made by someone else is a move as well: the table only scrolled.
  table->SetRecNo(10);
  ASSERT_EQ(moved.count(), 3);
  EXPECT_EQ(moved.last().at(0).toInt(), 9);
  EXPECT_EQ(resets.count(), 0);
  // Editing a field updates its row; posting re-reads.
  resets.clear();
  table->Edit();
  table->FieldByName("C").SetValue(999);
  ASSERT_GE(changed.count(), 1);
  EXPECT_EQ(changed.last().at(0).value<QModelIndex>().row(), 9);
  table->Post();
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(model.index(9, model.ColumnOfField("C")).data().toString(), QStringLiteral("999"));
  table->Append();
  table->FieldByName("SCName").SetValue("нова школа");
  table->Post();
  EXPECT_EQ(model.rowCount(), 201);
  table->Close();
  EXPECT_EQ(model.rowCount(), 0);
}

// ---- Tree

std::unique_ptr<TdxMemData> Territories(std::initializer_list<std::pair<const char*, const char*>> rows) {
  auto t = std::make_unique<TdxMemData>("t");
  t->Add<memdata::TStringField>("ID", 10);
  t->Add<memdata::TStringField>("ParentID", 10);
  t->Add<memdata::TStringField>("Name", 50);
  t->Open();
  for (const auto& [id, parent] : rows) {
    t->Append();
    t->FieldByName("ID").SetValue(id);
    if (parent) t->FieldByName("ParentID").SetValue(parent);
    t->FieldByName("Name").SetValue(std::string("n") + id);
    t->Post();
  }
  t->First();
  return t;
}

QStringList Children(const TDataTreeModel& m, const QModelIndex& parent) {
  QStringList out;
  for (int i = 0; i < m.rowCount(parent); ++i) out << m.index(i, 0, parent).data().toString();
  return out;
}

TEST(TreeModelTest, BuildsFromKeyAndParent) {
  // Children keep table order even when listed before their parent; a missing parent, a
  // record that is its own parent and a loop of two all become top-level nodes.
  auto t = Territories({{"2", "1"}, {"1", nullptr}, {"3", "1"}, {"4", "2"}, {"5", "x"}, {"6", "6"}, {"7", "8"}, {"8", "7"}});
  TDataSource ds("ds", t.get());
  TDataTreeModel m;
  m.SetKeyFieldName("ID");
  m.SetParentFieldName("ParentID");
  m.SetFieldNames({"Name"});
  m.SetDataSource(&ds);
  EXPECT_EQ(Children(m, {}), (QStringList{"n1", "n5", "n6", "n7"}));
  const QModelIndex one = m.index(0, 0);
  EXPECT_EQ(Children(m, one), (QStringList{"n2", "n3"}));
  EXPECT_EQ(Children(m, m.index(0, 0, one)), (QStringList{"n4"}));
  EXPECT_EQ(Children(m, m.index(3, 0)), (QStringList{"n8"}));
  EXPECT_EQ(m.Level(m.index(0, 0, m.index(0, 0, one))), 2);
  EXPECT_EQ(m.parent(m.index(0, 0, one)), one);
  // Row of a node and back.
  EXPECT_EQ(m.RowOfIndex(one), 1);
  EXPECT_EQ(m.IndexOfRow(1), one);
  EXPECT_EQ(m.RowsInTreeOrder(), (std::vector<int>{1, 0, 3, 2, 4, 5, 6, 7}));
}

TEST(TreeModelTest, FollowsTheTable) {
  auto t = Territories({{"1", nullptr}, {"2", "1"}, {"3", "1"}});
  TDataSource ds("ds", t.get());
  TDataTreeModel m;
  m.SetKeyFieldName("ID");
  m.SetParentFieldName("ParentID");
  m.SetFieldNames({"Name"});
  m.SetDataSource(&ds);
  QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
  QSignalSpy moved(&m, &TDataTreeModel::CurrentRowChanged);
  m.SetCurrentRow(2);
  EXPECT_EQ(t->RecNo(), 3);
  ASSERT_EQ(moved.count(), 1);
  EXPECT_EQ(moved.last().at(0).toInt(), 2);
  EXPECT_EQ(resets.count(), 0) << "the tree's own move keeps the tree";
  // Moving a record under another parent rebuilds the tree.
  t->Edit();
  t->FieldByName("ParentID").SetValue("2");
  t->Post();
  EXPECT_GE(resets.count(), 1);
  EXPECT_EQ(Children(m, m.IndexOfRow(1)), (QStringList{"n3"}));
  EXPECT_EQ(m.KeyOfRow(2), "3");
  EXPECT_EQ(m.RowOfKey("2"), 1);
  EXPECT_EQ(m.RowOfKey("9"), -1);
  m.SetDataSource(nullptr);
  EXPECT_EQ(m.rowCount(), 0);
}

} // namespace
} // namespace controls
