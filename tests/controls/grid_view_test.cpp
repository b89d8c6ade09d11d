// The banded grid view driven through its widget: binding, header-click sorting, grouping
// by dragging headers, moving columns inside their band, the header filter list and the
// custom filter, incremental search, wrapped rows and cell hints, and the per-view switches.
#include <QHelpEvent>
#include <QListWidget>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolTip>

#include <set>

#include "controls/grid_popups.h"
#include "grid_fixture.h"
#include "memdata/collation.h"

namespace controls::test {
namespace {

// Hands the UTF-16 code units of both strings to memdata::CompareUtf16 as views, so nothing is
// copied; the lengths are in code units, so a surrogate pair counts as two. The callers read the
// result's sign as a three-way comparison and pass the final true unchanged.
int Collate(const QString& a, const QString& b) {
  return memdata::CompareUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(a.utf16()), static_cast<std::size_t>(a.size())),
                               std::u16string_view(reinterpret_cast<const char16_t*>(b.utf16()), static_cast<std::size_t>(b.size())), true);
}

// Checks only adjacent pairs, and equal neighbours pass in either direction, so ties never fail.
// An empty or one-item list is in order. Example: {"a","b","b"} passes ascending (-, then 0) but
// fails descending at the first pair.
bool InAlphabetOrder(const QStringList& texts, bool descending) {
  for (int i = 1; i < texts.size(); ++i) {
    const int d = Collate(texts[i - 1], texts[i]);
    // Descending fails on any pair that rises; ascending fails on any pair that falls.
    if (descending ? d < 0 : d > 0) return false;
  }
  return true;
}

// Headers and band headers are laid out even with no data source, so their rectangles are not
// empty before binding.
TEST_F(GridFixture, DetachedViewShowsHeadersAndNoRows) {
  EXPECT_EQ(grid->RecordCount(), 0);
  EXPECT_FALSE(grid->ColumnHeaderRect(name).isEmpty());
  EXPECT_FALSE(grid->BandHeaderRect(grid->Band(0)).isEmpty());
  Bind();
  EXPECT_EQ(grid->RecordCount(), kRows);
  // Detaching empties the view, and the focus goes to -1, which means no record.
  grid->SetDataSource(nullptr);
  EXPECT_EQ(grid->RecordCount(), 0);
  EXPECT_EQ(grid->FocusedRecord(), -1);
}

TEST_F(GridFixture, RefilteringUnderDisableControlsResetsOnceAndRedraws) {
  Bind();
  QSignalSpy resets(grid->Model(), &QAbstractItemModel::modelReset);
  QSignalSpy rebuilt(grid.get(), &TBandedGridView::RecordsChanged);
  std::string region = sample::RegionId(1);
  // The handler captures region by reference, so changing region later changes what the next
  // re-filter keeps without installing a new handler.
  results->SetOnFilterRecord([&](memdata::TDataSet& ds, bool& accept) { accept = ds.FieldByName("ParentID").AsString() == region; });
  results->SetFiltered(true);
  // The spies are cleared after setup, so only the signals from the rebind sequence below are
  // counted.
  resets.clear();
  rebuilt.clear();
  // The way the main window rebinds a page: detach, hold back, attach, re-filter, release.
  grid->SetDataSource(nullptr);
  // The new region takes effect only when the filters run again, not at the moment it is assigned.
  region = sample::RegionId(2);
  results->DisableControls();
  grid->SetDataSource(dsResults.get());
  // While the table is held back by DisableControls, attaching shows nothing, even though the
  // table still has rows.
  EXPECT_EQ(grid->RecordCount(), 0);
  results->UpdateFilters();
  results->EnableControls();
  EXPECT_EQ(resets.count(), 2) << "one for detaching, one for the release";
  EXPECT_EQ(rebuilt.count(), 2);
  // The view matches the table's filtered count, not kRows, so the view reads through the table's
  // own filter.
  EXPECT_EQ(grid->RecordCount(), results->RecordCount());
  for (int r = 0; r < grid->RecordCount(); ++r)
    EXPECT_EQ(grid->Value(r, grid->ColumnByFieldName("ParentID")).AsString(), region);
  EXPECT_TRUE(InAlphabetOrder(Column(name), false)) << "the initial sort holds after every re-read";
}

TEST_F(GridFixture, HeaderClicksSortByDisplayTextsInAlphabetOrder) {
  Bind();
  // Binding leaves exactly one sorted column, the name column, in ascending order.
  ASSERT_EQ(grid->SortedColumns(), std::vector<TGridColumn*>{name}) << "one initial sort";
  EXPECT_TRUE(InAlphabetOrder(Column(name), false));
  // Clicking the header of a column already sorted ascending flips it to descending; the second
  // click flips it back.
  Click(grid->ColumnHeaderRect(name).center());
  EXPECT_EQ(name->SortOrder(), TSortOrder::Descending);
  EXPECT_TRUE(InAlphabetOrder(Column(name), true));
  Click(grid->ColumnHeaderRect(name).center());
  EXPECT_TRUE(InAlphabetOrder(Column(name), false));

  // The lookup column sorts by the names it shows, not by the type numbers.
  Click(grid->ColumnHeaderRect(type).center());
  // A plain click on another header replaces the whole sort, so name drops to None.
  EXPECT_EQ(grid->SortedColumns(), std::vector<TGridColumn*>{type});
  EXPECT_EQ(name->SortOrder(), TSortOrder::None);
  EXPECT_TRUE(InAlphabetOrder(Column(type), false));

  // Shift adds a second key; Ctrl takes a column out of the sort.
  Click(grid->ColumnHeaderRect(count).center(), Qt::ShiftModifier);
  EXPECT_EQ(grid->SortedColumns(), (std::vector<TGridColumn*>{type, count}));
  const QStringList typeTexts = Column(type), counts = Column(count);
  // Counts are compared only between neighbours with equal type text, because the second key
  // orders rows only inside ties of the first. toInt makes 9 come before 10, which a text
  // comparison would reverse.
  for (int i = 1; i < typeTexts.size(); ++i) {
    if (typeTexts[i] == typeTexts[i - 1]) {
      EXPECT_LE(counts[i - 1].toInt(), counts[i].toInt()) << "numbers compare as numbers";
    }
  }
  // Ctrl on a sorted header removes only that key; count stays as the single key.
  Click(grid->ColumnHeaderRect(type).center(), Qt::ControlModifier);
  EXPECT_EQ(grid->SortedColumns(), std::vector<TGridColumn*>{count});
}

TEST_F(GridFixture, DecimalColumnsShowTheDisplayFormatAndSortByValue) {
  Bind();
  // The text after the first point must be exactly two characters: "12.50" passes, while "12.5" or
  // "12" fails.
  for (const QString& t : Column(c1)) EXPECT_TRUE(t.contains(QChar(u'.')) && t.section(QChar(u'.'), 1).size() == 2) << t.toStdString();
  Click(grid->ColumnHeaderRect(c1).center());
  // Starting at -1 lets a non-negative first value pass; a negative first value would fail the
  // check.
  double last = -1;
  for (int r = 0; r < grid->RecordCount(); ++r) {
    // Raw values are compared, not texts, so the check covers value order rather than text order.
    const double v = grid->Value(r, c1).AsDouble();
    EXPECT_GE(v, last);
    last = v;
  }
}

TEST_F(GridFixture, DraggingHeadersIntoTheGroupByBoxGroups) {
  Bind();
  // A header dropped in the group-by box becomes a grouping column and leaves the header row.
  DragOnViewport(grid->ColumnHeaderRect(type).center(), grid->GroupByBoxRect().center());
  ASSERT_EQ(grid->GroupedColumns(), std::vector<TGridColumn*>{type});
  EXPECT_TRUE(grid->ColumnHeaderRect(type).isEmpty()) << "a grouped column leaves the header";
  // Groups start closed: one group row per type, together holding every row.
  int rows = 0;
  std::set<QString> seen;
  for (int r = 0; r < grid->RecordCount(); ++r) {
    ASSERT_TRUE(grid->IsGroupRecord(r));
    EXPECT_FALSE(grid->RecordExpanded(r));
    rows += grid->GroupRecordRowCount(r);
    EXPECT_TRUE(grid->GroupRecordText(r).startsWith(QStringLiteral("Тип : "))) << grid->GroupRecordText(r).toStdString();
    EXPECT_TRUE(grid->GroupRecordText(r).contains(QString::number(grid->GroupRecordRowCount(r))));
    // Collecting the group texts in a set and comparing its size to the record count shows that no
    // two groups share a text.
    seen.insert(grid->GroupRecordText(r));
  }
  EXPECT_EQ(rows, kRows);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(grid->RecordCount()));

  // Opening a group shows its rows, all of its type, under it.
  const int before = grid->RecordCount();
  const int inFirst = grid->GroupRecordRowCount(0);
  // Opening group 0 inserts its data rows directly below it, so the record count grows by exactly
  // inFirst.
  Click(grid->ExpandButtonRect(0).center());
  ASSERT_TRUE(grid->RecordExpanded(0));
  EXPECT_EQ(grid->RecordCount(), before + inFirst);
  // The first child's type text is the reference that every other child of this group must match.
  const QString first = grid->DisplayText(1, type);
  for (int r = 1; r <= inFirst; ++r) {
    EXPECT_EQ(grid->RecordParent(r), 0);
    EXPECT_EQ(grid->RecordLevel(r), 1);
    EXPECT_EQ(grid->DisplayText(r, type), first);
  }
  // Only the final child is marked last. The check on record 1 relies on the first group holding
  // at least two rows.
  EXPECT_TRUE(grid->RecordIsLast(inFirst));
  EXPECT_FALSE(grid->RecordIsLast(1));
  // The keyboard closes it again.
  grid->SetFocusedRecord(0);
  // Minus closes the focused group, bringing the count back to the closed total.
  QTest::keyClick(grid.get(), Qt::Key_Minus);
  EXPECT_EQ(grid->RecordCount(), before);

  // A second level to the right of the first; then the first dragged out of the box.
  DragOnViewport(grid->ColumnHeaderRect(count).center(), grid->GroupButtonRect(0).topRight() + QPoint(40, 10));
  ASSERT_EQ(grid->GroupedColumns(), (std::vector<TGridColumn*>{type, count}));
  // Focus is still on record 0, so Plus opens that top-level group.
  QTest::keyClick(grid.get(), Qt::Key_Plus);
  ASSERT_TRUE(grid->RecordExpanded(0));
  // Under two levels, the first child of an opened top group is itself a group row, one level
  // down.
  EXPECT_TRUE(grid->IsGroupRecord(1));
  EXPECT_EQ(grid->RecordLevel(1), 1);
  // Dragging a group button out onto the rows removes that level; count remains the only grouping.
  DragOnViewport(grid->GroupButtonRect(0).center(), grid->RowsRect().center());
  EXPECT_EQ(grid->GroupedColumns(), std::vector<TGridColumn*>{count});
  EXPECT_FALSE(grid->ColumnHeaderRect(type).isEmpty()) << "back in the header";
}

TEST_F(GridFixture, AColumnThatCannotBeGroupedStaysInTheHeader) {
  Bind();
  // A column with grouping turned off refuses the drop, so nothing is grouped and its header
  // stays.
  name->SetGroupable(false);
  DragOnViewport(grid->ColumnHeaderRect(name).center(), grid->GroupByBoxRect().center());
  EXPECT_TRUE(grid->GroupedColumns().empty());
  EXPECT_FALSE(grid->ColumnHeaderRect(name).isEmpty());
}

TEST_F(GridFixture, ColumnsMoveOnlyInsideTheirBandAndBandsStayPut) {
  Bind();
  TGridColumn* c3 = grid->ColumnByFieldName("C3Per");
  TGridColumn* c4 = grid->ColumnByFieldName("C4Per");
  const QRect r3 = grid->ColumnHeaderRect(c3), r4 = grid->ColumnHeaderRect(c4);
  // The x coordinate is midway between C3's right edge and C4's left edge, at the header's height,
  // so C1 is dropped between those two columns.
  DragOnViewport(grid->ColumnHeaderRect(c1).center(), QPoint((r3.right() + r4.left()) / 2, r3.center().y()));
  std::vector<std::string> order;
  for (TGridColumn* c : grid->BandColumns(grid->Band(2))) order.push_back(c->FieldName());
  // C1 ends up third, and every other column keeps its relative order.
  EXPECT_EQ(order, (std::vector<std::string>{"C2Per", "C3Per", "C1Per", "C4Per", "C5Per", "C6Per", "C7Per", "C8Per", "C9Per", "C10Per"}));
  // Into another band: refused.
  DragOnViewport(grid->ColumnHeaderRect(c1).center(), grid->ColumnHeaderRect(name).center());
  EXPECT_EQ(c1->Band(), grid->Band(2));
  EXPECT_EQ(grid->BandColumns(grid->Band(2))[2], c1);
  // The bands of this view are not movable.
  TGridBand* b0 = grid->Band(0);
  // The bands start unmovable, so dragging band 0 onto band 2 leaves band 0 first.
  DragOnViewport(grid->BandHeaderRect(b0).center(), grid->BandHeaderRect(grid->Band(2)).center());
  EXPECT_EQ(grid->Band(0), b0);
  // A movable band does move.
  grid->Band(2)->SetMovable(true);
  TGridBand* b2 = grid->Band(2);
  // The drop lands 3 px inside band 0's top-left corner, which puts band 2 in the first position.
  DragOnViewport(grid->BandHeaderRect(b2).center(), grid->BandHeaderRect(b0).topLeft() + QPoint(3, 3));
  EXPECT_EQ(grid->Band(0), b2);
}

TEST_F(GridFixture, HeaderFilterListNarrowsTheViewNotTheTable) {
  Bind();
  // The button appears under the pointer.
  const QRect button = grid->FilterButtonRect(type);
  // The button area is grabbed before and after hovering; differing images show that hovering
  // changes how the button is painted.
  const QImage plain = Port()->grab(button).toImage();
  Hover(grid->ColumnHeaderRect(type).center());
  const QImage hovered = Port()->grab(button).toImage();
  EXPECT_NE(plain, hovered);

  Click(button.center());
  auto* popup = qobject_cast<TFilterPopup*>(grid->FilterPopup());
  ASSERT_NE(popup, nullptr);
  QListWidget* list = popup->List();
  // Four fixed entries come first, so there must be at least one real value after them.
  ASSERT_GT(list->count(), 4);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("(All)"));
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("(Custom...)"));
  EXPECT_EQ(list->item(2)->text(), QStringLiteral("(Blanks)"));
  EXPECT_EQ(list->item(3)->text(), QStringLiteral("(NonBlanks)"));
  QStringList offered;
  for (int i = 4; i < list->count(); ++i) offered << list->item(i)->text();
  EXPECT_TRUE(InAlphabetOrder(offered, false));
  // A set drops duplicates, so equal sizes mean that no value is offered twice.
  EXPECT_EQ(offered.size(), static_cast<int>(std::set<QString>(offered.begin(), offered.end()).size()));
  const int at = static_cast<int>(offered.indexOf(QString::fromUtf8("ліцей")));
  ASSERT_GE(at, 0);
  // The item for the chosen value sits at 4 + at because of the four fixed entries. Picking it
  // closes the popup.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(4 + at)).center());
  EXPECT_FALSE(popup->isVisible());
  ASSERT_GT(grid->RecordCount(), 0);
  // The filter must narrow the view to a non-empty subset, not clear it or keep every row.
  EXPECT_LT(grid->RecordCount(), kRows);
  for (const QString& t : Column(type)) EXPECT_EQ(t, QString::fromUtf8("ліцей"));
  EXPECT_EQ(results->RecordCount(), kRows) << "the table's own filter is untouched";
  EXPECT_FALSE(results->Filtered());
  EXPECT_FALSE(grid->FilterPanelRect().isEmpty());
  EXPECT_EQ(grid->FilterText(), QString::fromUtf8("Тип equals 'ліцей'"));

  // Another column's list offers only what the first filter lets through.
  const QStringList counts = grid->FilterValues(count);
  for (const QString& c : counts) EXPECT_TRUE(Column(count).contains(c));

  // (NonBlanks) keeps everything here, (Blanks) nothing; (All) takes the filter away.
  grid->ShowFilterPopup(type);
  qobject_cast<TFilterPopup*>(grid->FilterPopup())->Pick(TFilterPopup::Blanks);
  EXPECT_EQ(grid->RecordCount(), 0);
  grid->ShowFilterPopup(type);
  qobject_cast<TFilterPopup*>(grid->FilterPopup())->Pick(TFilterPopup::NonBlanks);
  EXPECT_EQ(grid->RecordCount(), kRows);
  grid->ShowFilterPopup(type);
  qobject_cast<TFilterPopup*>(grid->FilterPopup())->Pick(TFilterPopup::All);
  // All removes the filter, and the filter panel disappears with it.
  EXPECT_FALSE(grid->IsFiltered());
  EXPECT_TRUE(grid->FilterPanelRect().isEmpty());
}

TEST_F(GridFixture, CustomFilterDialogAndTheFilterPanel) {
  Bind();
  Click(grid->FilterButtonRect(count).center());
  auto* popup = qobject_cast<TFilterPopup*>(grid->FilterPopup());
  ASSERT_NE(popup, nullptr);
  // Item 1 is "(Custom...)", and clicking it opens the custom filter dialog.
  QTest::mouseClick(popup->List()->viewport(), Qt::LeftButton, {}, popup->List()->visualItemRect(popup->List()->item(1)).center());
  auto* dialog = qobject_cast<TCustomFilterDialog*>(grid->CustomFilterDialog());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Custom Filter"));
  // C > 100 or C < 10.
  dialog->OperatorBox(0)->setCurrentIndex(dialog->OperatorBox(0)->findData(static_cast<int>(TFilterOperator::Greater)));
  dialog->ValueBox(0)->setEditText(QStringLiteral("100"));
  dialog->OperatorBox(1)->setCurrentIndex(dialog->OperatorBox(1)->findData(static_cast<int>(TFilterOperator::Less)));
  dialog->ValueBox(1)->setEditText(QStringLiteral("10"));
  // With Or both conditions apply; with And no count could be both above 100 and below 10, and the
  // view would be empty.
  QTest::mouseClick(dialog->OrButton(), Qt::LeftButton);
  QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
  ASSERT_TRUE(grid->IsFiltered());
  ASSERT_GT(grid->RecordCount(), 0);
  for (const QString& t : Column(count)) EXPECT_TRUE(t.toInt() > 100 || t.toInt() < 10) << t.toStdString();
  EXPECT_EQ(grid->FilterText(), QStringLiteral("взяли участь is greater than '100' or взяли участь is less than '10'"));
  const QPoint close = grid->FilterPanelCloseRect().center();
  // A tooltip help event sent to the viewport at the close button makes the view show its tooltip
  // before QToolTip::text is read.
  QHelpEvent tip(QEvent::ToolTip, close, Port()->mapToGlobal(close));
  QApplication::sendEvent(Port(), &tip);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Clear Filter"));
  // The close button clears the filter and brings back every row.
  Click(close);
  EXPECT_FALSE(grid->IsFiltered());
  EXPECT_EQ(grid->RecordCount(), kRows);
}

TEST_F(GridFixture, IncrementalSearchMovesToTheNextMatchAndOpensItsGroup) {
  Bind();
  grid->setFocus();
  grid->SetFocusedRecord(0);
  // Each typed character extends the search, which starts from the focused record.
  Type(grid.get(), QString::fromUtf8("ліц"));
  ASSERT_EQ(grid->IncSearchText(), QString::fromUtf8("ліц"));
  const int found = grid->FocusedRecord();
  EXPECT_TRUE(grid->DisplayText(found, name).startsWith(QString::fromUtf8("ліц"), Qt::CaseInsensitive));
  // The record just above the match does not match, so the focus went to the first match rather
  // than to a later one.
  EXPECT_FALSE(grid->DisplayText(found - 1, name).startsWith(QString::fromUtf8("ліц"), Qt::CaseInsensitive))
      << "the first match after the focused record";
  EXPECT_FALSE(grid->RecordRect(found).isEmpty()) << "scrolled into view";
  // Characters that would leave no match are dropped: both the text and the focus stay as they
  // were.
  Type(grid.get(), QStringLiteral("qqq"));
  EXPECT_EQ(grid->IncSearchText(), QString::fromUtf8("ліц"));
  EXPECT_EQ(grid->FocusedRecord(), found);
  // Escape clears the search text.
  QTest::keyClick(grid.get(), Qt::Key_Escape);
  EXPECT_TRUE(grid->IncSearchText().isEmpty());

  // In a grouped view the search opens the group that holds the match.
  grid->GroupBy(type);
  grid->SetFocusedRecord(0);
  Type(grid.get(), QString::fromUtf8("гім"));
  const int inGroup = grid->FocusedRecord();
  ASSERT_FALSE(grid->IsGroupRecord(inGroup));
  EXPECT_TRUE(grid->DisplayText(inGroup, name).startsWith(QString::fromUtf8("гім"), Qt::CaseInsensitive));
  // The search opens the group that holds the match, so the match is a visible data row.
  EXPECT_TRUE(grid->RecordExpanded(grid->RecordParent(inGroup)));
}

TEST_F(GridFixture, RowsGrowForWrappedTextUpToFourLinesAndHintTheRest) {
  Bind();
  // A single-line row has the default height; every taller row is measured against it.
  const int one = grid->DefaultRowHeight();
  std::set<int> heights;
  for (int r = 0; r < grid->RecordCount(); ++r) heights.insert(grid->RecordHeight(r));
  ASSERT_GE(heights.size(), 2u) << "some names need more than one line";
  EXPECT_EQ(*heights.begin(), one);
  // One extra line's height is the gap between the smallest and next-smallest heights. Example:
  // with one=20 and heights {20,36,52}, line=16 and 52 is two extra lines.
  const int line = *std::next(heights.begin()) - one;
  for (int h : heights) {
    // Every height is one plus a whole number of lines, with at most three extra lines, so four
    // lines in all.
    EXPECT_EQ((h - one) % line, 0);
    EXPECT_LE((h - one) / line, 3) << "four lines at most";
  }
  // A wrapped name shows all its words within the cell's lines.
  int wrapped = -1;
  for (int r = 0; r < grid->RecordCount() && wrapped < 0; ++r)
    if (grid->RecordHeight(r) > one) wrapped = r;
  // The assert above guarantees a row taller than one line, so wrapped is found. Its name is wider
  // than half the column, which is the reason it wraps.
  EXPECT_GT(QFontMetrics(grid->font()).horizontalAdvance(grid->DisplayText(wrapped, name)), name->ActualWidth() / 2);

  // Narrow the name column so a long name needs more than four lines: cut, with a hint.
  name->SetMinWidth(60);
  name->SetWidth(60);
  // With auto width on, the view would stretch the narrowed column again to fill its width.
  grid->SetColumnAutoWidth(false);
  int cut = -1;
  for (int r = 0; r < grid->RecordCount() && cut < 0; ++r)
    if (grid->DisplayText(r, name).size() > 70) cut = r;
  ASSERT_GE(cut, 0);
  // The record is scrolled into view so that its cell rectangle is not empty.
  grid->MakeRecordVisible(cut);
  const QRect cell = grid->CellRect(cut, name);
  ASSERT_FALSE(cell.isEmpty());
  QHelpEvent tip(QEvent::ToolTip, cell.center(), Port()->mapToGlobal(cell.center()));
  QApplication::sendEvent(Port(), &tip);
  // A cut cell's hint shows its full text.
  EXPECT_EQ(QToolTip::text(), grid->DisplayText(cut, name));
  // A number that fits gets no hint.
  const QRect fits = grid->CellRect(cut, count);
  // The tooltip left over from the name cell is hidden first, so it cannot satisfy or confuse the
  // next check.
  QToolTip::hideText();
  QHelpEvent none(QEvent::ToolTip, fits.center(), Port()->mapToGlobal(fits.center()));
  QApplication::sendEvent(Port(), &none);
  // The check passes if no tooltip is shown, or if the tooltip shows something other than the
  // number.
  EXPECT_FALSE(QToolTip::isVisible() && QToolTip::text() == grid->DisplayText(cut, count));
}

TEST_F(GridFixture, ResizingFollowsTheColumnsSwitches) {
  Bind();
  grid->SetColumnAutoWidth(false);
  const QRect n = grid->ColumnHeaderRect(name);
  // Dragging the right edge of the name header 50 px to the right widens it by exactly 50.
  DragOnViewport(QPoint(n.right(), n.center().y()), QPoint(n.right() + 50, n.center().y()));
  EXPECT_EQ(grid->ColumnHeaderRect(name).width(), n.width() + 50);
  const QRect c = grid->ColumnHeaderRect(count);
  DragOnViewport(QPoint(c.right(), c.center().y()), QPoint(c.right() + 50, c.center().y()));
  EXPECT_EQ(grid->ColumnHeaderRect(count).width(), c.width()) << "a column that may not be resized keeps its width";
  // Never below the minimum.
  const QRect n2 = grid->ColumnHeaderRect(name);
  // Dragging the right edge to 5 px past the left edge asks for less than the minimum, and the
  // width stops at MinWidth.
  DragOnViewport(QPoint(n2.right(), n2.center().y()), QPoint(n2.left() + 5, n2.center().y()));
  EXPECT_EQ(name->ActualWidth(), name->MinWidth());
}

TEST_F(GridFixture, AutoWidthColumnsShareTheViewsWidth) {
  Bind();
  const int before = name->ActualWidth();
  int sum = 0;
  for (TGridColumn* c : grid->DisplayedColumns()) sum += c->ActualWidth();
  // With auto width on, the displayed columns fill the viewport exactly, with no gap and no
  // overflow.
  EXPECT_EQ(sum, grid->viewport()->width());
  grid->resize(grid->width() + 200, grid->height());
  // processEvents lets the resize arrive and the layout run before the widths are read.
  QApplication::processEvents();
  EXPECT_GT(name->ActualWidth(), before);
  EXPECT_EQ(count->ActualWidth(), 60) << "fixed-width columns keep their width";
  sum = 0;
  for (TGridColumn* c : grid->DisplayedColumns()) sum += c->ActualWidth();
  EXPECT_EQ(sum, grid->viewport()->width());
}

TEST_F(GridFixture, KeyboardMovesTheFocusedRecord) {
  Bind();
  grid->setFocus();
  grid->SetFocusedRecord(0);
  // The spy is attached after the focus is set to record 0, so that first change is not counted.
  QSignalSpy focus(grid.get(), &TBandedGridView::FocusedRecordChanged);
  QTest::keyClick(grid.get(), Qt::Key_Down);
  QTest::keyClick(grid.get(), Qt::Key_Down);
  EXPECT_EQ(grid->FocusedRecord(), 2);
  QTest::keyClick(grid.get(), Qt::Key_End);
  EXPECT_EQ(grid->FocusedRecord(), kRows - 1);
  EXPECT_FALSE(grid->RecordRect(kRows - 1).isEmpty());
  QTest::keyClick(grid.get(), Qt::Key_Home);
  EXPECT_EQ(grid->FocusedRecord(), 0);
  // Down, Down, End and Home each move the focus, which gives exactly four signals.
  EXPECT_EQ(focus.count(), 4);
  // A click focuses the record under it; the focused record survives a re-sort by its key.
  const QRect third = grid->RecordRect(3);
  Click(third.center());
  const QString key = grid->DisplayText(3, name);
  // Clicking the count header sorts again. The focus follows the clicked record, not its position,
  // and the name text identifies that record.
  Click(grid->ColumnHeaderRect(count).center());
  EXPECT_EQ(grid->DisplayText(grid->FocusedRecord(), name), key);
}

TEST_F(GridFixture, TheArrangementTravelsAsPlainValues) {
  Bind();
  TGridColumn* c3 = grid->ColumnByFieldName("C3Per");
  // C3 moves to the front of its band; later the restored grid checks that same position.
  grid->MoveColumn(c3, 0);
  name->SetWidth(333);
  c1->SetVisible(false);
  grid->SortBy(count, TSortOrder::Descending);
  // The final true adds name as a second key, so the saved sort lists count first and then name.
  grid->SortBy(name, TSortOrder::Ascending, true);
  grid->GroupBy(type);
  // The snapshot refers to columns by field name, so a separately built grid can apply it.
  const TGridLayoutState saved = grid->LayoutState();
  using Key = TGridLayoutState::Key;
  EXPECT_EQ(saved.sort, (std::vector<Key>{{"C", TSortOrder::Descending}, {"SCName", TSortOrder::Ascending}}));
  EXPECT_EQ(saved.grouping, (std::vector<Key>{{"ScTypeID", TSortOrder::Ascending}}));
  // Looks up a saved column by field name and returns a default-built entry when no column has
  // that name.
  auto at = [&](const char* field) {
    for (const auto& c : saved.columns)
      if (c.fieldName == field) return c;
    return TGridLayoutState::Column{};
  };
  EXPECT_EQ(at("SCName").width, 333);
  EXPECT_FALSE(at("C1Per").visible);

  // A grid set up afresh takes the arrangement and shows the same records.
  TBandedGridView other;
  // The second grid is set up the same way but knows nothing of the first; only the saved
  // arrangement connects them.
  sample::SetUpResultGrid(other, dsTypes.get(), sample::MakeStyles());
  other.SetDataSource(dsResults.get());
  other.ApplyLayoutState(saved);
  // Applying and then reading back gives an equal state, so the round trip loses nothing.
  EXPECT_EQ(other.LayoutState(), saved);
  EXPECT_EQ(other.BandColumns(other.Band(2)).front()->FieldName(), "C3Per");
  // Both grids are fully expanded, so every group and data row is listed and the two can be
  // compared row by row.
  grid->FullExpand();
  other.FullExpand();
  ASSERT_EQ(other.RecordCount(), grid->RecordCount());
  for (int r = 0; r < grid->RecordCount(); ++r) {
    EXPECT_EQ(other.DisplayText(r, other.ColumnByFieldName("SCName")), grid->DisplayText(r, name));
    EXPECT_EQ(other.GroupRecordText(r), grid->GroupRecordText(r));
  }
}

} // namespace
} // namespace controls::test
