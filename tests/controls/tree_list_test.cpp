// The territory tree: the focused node and the table's current record never disagree,
// long names wrap onto two lines with the whole name as a hint, and typing searches.
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <memory>

#include "controls/demo/sample_data.h"
#include "grid_fixture.h"
#include "controls/tree_list.h"
#include "controls/tree_model.h"
#include "memdata/dataset.h"

namespace controls {
namespace {

using test::Type;

class TreeListTest : public ::testing::Test {
protected:
  // Rows: 0 country; 1 region 0 with areas 2..6 (row 4 has the long name); 7 region 1 ...
  std::unique_ptr<memdata::TdxMemData> table = sample::MakeRegions(3, 5);
  memdata::TDataSource source{"dsRegions", table.get()};
  std::unique_ptr<TDBTreeList> tree;

  void SetUp() override {
    tree = std::make_unique<TDBTreeList>();
    tree->SetKeyFieldName("ID");
    tree->SetParentFieldName("ParentID");
    tree->SetColumns({{"ID", false}, {"ParentID", false}, {"TerName", true}});
    tree->SetIncSearchField("TerName");
    tree->SetContentStyle(TStyle().SetColor(QColor(255, 255, 223)));
    tree->SetSelectionStyle(TStyle().SetColor(QColor(171, 197, 216)).SetTextColor(QColor(0, 0, 113)));
    tree->SetIncSearchStyle(TStyle().SetTextColor(Qt::red));
    tree->SetDataSource(&source);
    tree->resize(260, 500);
    tree->show();
    tree->expandAll();
    QApplication::processEvents();
  }
  void TearDown() override { tree.reset(); }

  QRect NodeRect(int row) const { return tree->visualRect(tree->TreeModel()->IndexOfRow(row)); }
  QString Name(int row) const { return QString::fromStdString(table->GetValueAt(row, table->FieldByName("TerName")).AsString()); }
};

TEST_F(TreeListTest, ShowsOneVisibleColumnFillingTheWidthWithoutHeaders) {
  EXPECT_TRUE(tree->isHeaderHidden());
  EXPECT_EQ(tree->TreeModel()->columnCount(), 1);
  EXPECT_EQ(tree->columnWidth(0), tree->viewport()->width());
  EXPECT_EQ(tree->TreeModel()->rowCount(), 1) << "the country is the only top-level node";
  EXPECT_EQ(tree->TreeModel()->rowCount(tree->TreeModel()->IndexOfRow(0)), 3);
  EXPECT_EQ(tree->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(tree->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(TreeListTest, FocusedNodeAndCurrentRecordFollowEachOther) {
  QSignalSpy focus(tree.get(), &TDBTreeList::FocusedNodeChanged);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, NodeRect(3).center());
  EXPECT_EQ(table->RecNo(), 4);
  ASSERT_GE(focus.count(), 1);
  EXPECT_EQ(tree->TreeModel()->RowOfIndex(focus.last().at(1).value<QModelIndex>()), 3);
  // The record is current by the time the signal arrives.
  int rowSeen = -1;
  QObject::connect(tree.get(), &TDBTreeList::FocusedNodeChanged, [&] { rowSeen = table->RecNo() - 1; });
  QTest::keyClick(tree.get(), Qt::Key_Down);
  EXPECT_EQ(rowSeen, 4);
  EXPECT_EQ(tree->FocusedRow(), 4);
  // And the other way: moving the table moves the focus, whether by a step or by a jump
  // (which the table reports as a change of its data: the tree is read again, and keeps
  // its open nodes).
  focus.clear();
  table->Next();
  EXPECT_EQ(tree->FocusedRow(), 5);
  ASSERT_EQ(focus.count(), 1);
  tree->collapseAll();
  tree->expand(tree->TreeModel()->IndexOfRow(0));
  tree->expand(tree->TreeModel()->IndexOfRow(7));
  focus.clear();
  table->SetRecNo(9);
  EXPECT_EQ(tree->FocusedRow(), 8);
  ASSERT_EQ(focus.count(), 1);
  EXPECT_EQ(tree->TreeModel()->RowOfIndex(focus.last().at(1).value<QModelIndex>()), 8);
  EXPECT_TRUE(tree->isExpanded(tree->TreeModel()->IndexOfRow(7)));
  EXPECT_FALSE(tree->isExpanded(tree->TreeModel()->IndexOfRow(1)));
  EXPECT_FALSE(tree->isExpanded(tree->TreeModel()->IndexOfRow(13)));
}

TEST_F(TreeListTest, LongNameWrapsOntoTwoLinesAndHintsTheWholeName) {
  const int oneLine = NodeRect(2).height();
  const int wrapped = NodeRect(4).height();
  const int lineH = QFontMetrics(tree->font()).height();
  EXPECT_EQ(wrapped, oneLine + lineH) << "two lines, no more, although the name needs more";
  tree->resize(1000, 500);
  QApplication::processEvents();
  EXPECT_EQ(NodeRect(4).height(), oneLine) << "wide enough for one line again";
  tree->resize(260, 500);
  QApplication::processEvents();
  ASSERT_EQ(NodeRect(4).height(), wrapped);

  QHelpEvent tip(QEvent::ToolTip, NodeRect(4).center(), tree->viewport()->mapToGlobal(NodeRect(4).center()));
  QApplication::sendEvent(tree->viewport(), &tip);
  EXPECT_EQ(QToolTip::text(), Name(4));
  QHelpEvent shortTip(QEvent::ToolTip, NodeRect(2).center(), tree->viewport()->mapToGlobal(NodeRect(2).center()));
  QApplication::sendEvent(tree->viewport(), &shortTip);
  EXPECT_NE(QToolTip::text(), Name(2)) << "a name shown whole gets no hint";
}

TEST_F(TreeListTest, IncrementalSearchExpandsToTheNextMatch) {
  tree->collapseAll();
  tree->SetFocusedRow(0);
  tree->setFocus();
  // "Бе" matches region 1's "Бершадський район" (region 0's third area has another name).
  Type(tree.get(), QString::fromUtf8("бе"));
  const int found = tree->FocusedRow();
  ASSERT_GE(found, 0);
  EXPECT_TRUE(Name(found).startsWith(QString::fromUtf8("Бе"))) << Name(found).toStdString();
  EXPECT_EQ(table->RecNo() - 1, found);
  EXPECT_EQ(tree->IncSearchText(), QString::fromUtf8("бе"));
  EXPECT_TRUE(tree->isExpanded(tree->TreeModel()->IndexOfRow(found).parent()));
  EXPECT_FALSE(tree->isExpanded(tree->TreeModel()->IndexOfRow(13))) << "regions not passed through stay closed";
  // A letter with no match changes nothing.
  Type(tree.get(), QStringLiteral("q"));
  EXPECT_EQ(tree->FocusedRow(), found);
  EXPECT_EQ(tree->IncSearchText(), QString::fromUtf8("бе"));
  // Backspace shortens the search, Escape ends it, a move ends it too.
  QTest::keyClick(tree.get(), Qt::Key_Backspace);
  EXPECT_EQ(tree->IncSearchText(), QString::fromUtf8("б"));
  QTest::keyClick(tree.get(), Qt::Key_Escape);
  EXPECT_TRUE(tree->IncSearchText().isEmpty());
  Type(tree.get(), QString::fromUtf8("м."));
  EXPECT_TRUE(Name(tree->FocusedRow()).startsWith(QString::fromUtf8("м.")));
  QTest::keyClick(tree.get(), Qt::Key_Down);
  EXPECT_TRUE(tree->IncSearchText().isEmpty());
}

// The search compares as the tables do: case ignored, and the apostrophes are one mark.
TEST_F(TreeListTest, IncrementalSearchComparesNamesAsTheTablesDo) {
  table->SetRecNo(4);
  table->Edit();
  table->FieldByName("TerName").SetValue(memdata::Variant("Кам’янець-Подільський район"));  // U+2019
  table->Post();
  tree->SetFocusedRow(0);
  tree->setFocus();
  Type(tree.get(), QString::fromUtf8("кам'янець-"));  // typed with the keyboard's apostrophe
  EXPECT_EQ(tree->FocusedRow(), 3) << Name(tree->FocusedRow()).toStdString();
  QTest::keyClick(tree.get(), Qt::Key_Escape);
  // Leaving the mark out is a different name: the search stops before the "я".
  tree->SetFocusedRow(0);
  Type(tree.get(), QString::fromUtf8("камянець"));
  EXPECT_EQ(tree->FocusedRow(), 3);
  EXPECT_EQ(tree->IncSearchText(), QString::fromUtf8("кам"));
}

TEST_F(TreeListTest, MatchedLettersAreDrawnInTheSearchStyle) {
  tree->SetFocusedRow(0);
  tree->setFocus();
  Type(tree.get(), QString::fromUtf8("Вол"));
  ASSERT_TRUE(Name(tree->FocusedRow()).startsWith(QString::fromUtf8("Вол")));
  const QRect r = NodeRect(tree->FocusedRow());
  const QImage img = tree->viewport()->grab(r).toImage();
  int red = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++red;
    }
  EXPECT_GT(red, 5) << "the typed letters show in red";
  QTest::keyClick(tree.get(), Qt::Key_Escape);
  const QImage plain = tree->viewport()->grab(r).toImage();
  int redAfter = 0;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x) {
      const QColor c = plain.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++redAfter;
    }
  EXPECT_EQ(redAfter, 0);
}

} // namespace
} // namespace controls
