// The grid's built-in menus and what they do: sorting, grouping, the group-by box, the
// footer and its summaries, hiding columns and the column chooser, alignment, best fit.
#include <QListWidget>
#include <QMenu>

#include "controls/grid_popups.h"
#include "grid_fixture.h"

namespace controls::test {
namespace {

// Finds an action by object name among all QAction children of the menu. The search also reaches
// actions whose parent is a submenu. It gives nullptr for a null menu or when no action has that
// name, which lets a test check that an item is absent.
QAction* Find(QMenu* menu, const char* name) {
  if (!menu) return nullptr;
  for (QAction* a : menu->findChildren<QAction*>())
    if (a->objectName() == QLatin1String(name)) return a;
  return nullptr;
}

// The fixture opens menus by right-clicking, as a user would, and takes the menu the grid reports
// as active.
class GridMenuTest : public GridFixture {
protected:
  QMenu* HeaderMenu(TGridColumn* c) {
    RightClick(grid->ColumnHeaderRect(c).center());
    return grid->ActiveMenu();
  }
  // The menu is closed and events are processed after the action fires, so the grid has applied
  // the command before the caller checks it. An ASSERT in this helper ends only the helper, not
  // the calling test.
  void Trigger(QMenu* menu, const char* item) {
    QAction* a = Find(menu, item);
    ASSERT_NE(a, nullptr) << item;
    ASSERT_TRUE(a->isEnabled()) << item;
    a->trigger();
    menu->close();
    QApplication::processEvents();
  }
};

// The header menu lists its commands in a fixed order, with separators left out. Check marks and
// enabled states follow the column's state.
TEST_F(GridMenuTest, HeaderMenuOffersTheCommandsInOrder) {
  Bind();
  QMenu* menu = HeaderMenu(name);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  QStringList texts;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) texts << a->text();
  EXPECT_EQ(texts, (QStringList{"Sort Ascending", "Sort Descending", "Clear Sorting", "Group By This Field", "Hide Group By Box",
                                "Show Footer", "Show Group Footers", "Remove This Column", "Field Chooser", "Alignment",
                                "Best Fit", "Best Fit (all columns)"}));
  // The name column starts sorted ascending and left-aligned, so those two items come up checked.
  EXPECT_TRUE(Find(menu, "cxSGridSortColumnAsc")->isChecked());
  EXPECT_TRUE(Find(menu, "cxSGridAlignLeft")->isChecked());
  menu->close();
  // A column that may not be grouped or resized says so in its menu.
  name->SetGroupable(false);
  menu = HeaderMenu(name);
  EXPECT_FALSE(Find(menu, "cxSGridGroupByThisField")->isEnabled());
  menu->close();
  menu = HeaderMenu(count);
  // For the participants column, both Best Fit and Clear Sorting must be disabled.
  EXPECT_FALSE(Find(menu, "cxSGridBestFit")->isEnabled());
  EXPECT_FALSE(Find(menu, "cxSGridClearSorting")->isEnabled());
  menu->close();
}

TEST_F(GridMenuTest, SortingGroupingAndTheBoxFromTheMenu) {
  Bind();
  // Sorting from the menu replaces the sort on name rather than adding a key, so only count
  // remains sorted.
  Trigger(HeaderMenu(count), "cxSGridSortColumnDesc");
  EXPECT_EQ(grid->SortedColumns(), std::vector<TGridColumn*>{count});
  EXPECT_EQ(count->SortOrder(), TSortOrder::Descending);
  Trigger(HeaderMenu(count), "cxSGridClearSorting");
  EXPECT_TRUE(grid->SortedColumns().empty());

  Trigger(HeaderMenu(type), "cxSGridGroupByThisField");
  // This right-click lands inside the group-by box, 20 pixels in from its right edge and 5 up from
  // its bottom, and opens the box's own menu.
  EXPECT_EQ(grid->GroupedColumns(), std::vector<TGridColumn*>{type});
  // The group-by box menu opens and closes every group.
  RightClick(grid->GroupByBoxRect().bottomRight() - QPoint(20, 5));
  Trigger(grid->ActiveMenu(), "cxSGridFullExpand");
  // Full expand shows every data row. Each of the 300 rows appears once among the records.
  EXPECT_EQ(grid->DataRowCount(), kRows);
  int data = 0;
  for (int r = 0; r < grid->RecordCount(); ++r) data += grid->IsGroupRecord(r) ? 0 : 1;
  EXPECT_EQ(data, kRows);
  RightClick(grid->GroupByBoxRect().bottomRight() - QPoint(20, 5));
  Trigger(grid->ActiveMenu(), "cxSGridFullCollapse");
  // Full collapse leaves only group records on display.
  for (int r = 0; r < grid->RecordCount(); ++r) EXPECT_TRUE(grid->IsGroupRecord(r));
  // Ungrouping from the grouped column's own menu (shown in the header on request).
  grid->SetShowGroupedColumns(true);
  // With grouped columns shown in the header, the grouped column's menu offers removal from the
  // grouping instead of grouping.
  QMenu* menu = HeaderMenu(type);
  EXPECT_EQ(Find(menu, "cxSGridGroupByThisField"), nullptr);
  Trigger(menu, "cxSGridRemoveThisGroupItem");
  EXPECT_TRUE(grid->GroupedColumns().empty());

  const int boxHeight = grid->GroupByBoxRect().height();
  // Hiding the box moves the header area to the top. Showing it again restores the earlier height.
  Trigger(HeaderMenu(name), "cxSGridHideGroupByBox");
  EXPECT_FALSE(grid->GroupByBoxVisible());
  EXPECT_EQ(grid->HeaderAreaTop(), 0);
  Trigger(HeaderMenu(name), "cxSGridShowGroupByBox");
  EXPECT_EQ(grid->HeaderAreaTop(), boxHeight);
}

TEST_F(GridMenuTest, FooterSummariesFromTheFooterMenu) {
  Bind();
  Trigger(HeaderMenu(name), "cxSGridShowFooter");
  ASSERT_TRUE(grid->FooterVisible());
  ASSERT_FALSE(grid->FooterRect().isEmpty());
  // QRect::bottom() is inclusive, so the footer starts on the pixel just below the last row.
  EXPECT_EQ(grid->RowsRect().bottom() + 1, grid->FooterRect().top());

  long long sum = 0;
  // The expected summaries are worked out over all records. The fixture here is ungrouped and
  // unfiltered, so every record is a data row.
  int min = 1 << 30, max = 0;
  for (int r = 0; r < grid->RecordCount(); ++r) {
    const int v = grid->Value(r, count).AsInteger();
    sum += v;
    min = std::min(min, v);
    max = std::max(max, v);
  }
  struct Case {
    const char* item;
    TSummaryKind kind;
    QString text;
  };
  // Sum and average are formatted by the locale, while min, max and count use plain numbers. The
  // average is cut to two decimals and then loses its trailing zeros and any bare point, so 12.50
  // becomes 12.5 and 12.00 becomes 12. None leaves the text empty.
  const Case cases[] = {
      {"cxSGridSumMenuItem", TSummaryKind::Sum, QStringLiteral("SUM=") + QLocale().toString(sum)},
      {"cxSGridMinMenuItem", TSummaryKind::Min, QStringLiteral("MIN=") + QString::number(min)},
      {"cxSGridMaxMenuItem", TSummaryKind::Max, QStringLiteral("MAX=") + QString::number(max)},
      {"cxSGridCountMenuItem", TSummaryKind::Count, QStringLiteral("COUNT=") + QString::number(kRows)},
      {"cxSGridAvgMenuItem", TSummaryKind::Average,
       QStringLiteral("AVG=") + QLocale().toString(static_cast<double>(sum) / kRows, 'f', 2).remove(QRegularExpression("\\.?0+$"))},
      {"cxSGridNoneMenuItem", TSummaryKind::None, QString()},
  };
  for (const Case& c : cases) {
    // The menu is opened again from the column's footer cell for each case.
    RightClick(grid->FooterCellRect(count).center());
    QMenu* menu = grid->ActiveMenu();
    ASSERT_NE(menu, nullptr);
    Trigger(menu, c.item);
    EXPECT_EQ(count->Summary(), c.kind) << c.item;
    EXPECT_EQ(grid->SummaryText(count), c.text) << c.item;
  }
  // The summary follows the view's filter.
  count->SetSummary(TSummaryKind::Count);
  grid->SetColumnFilter(type, TColumnFilter::OfValue(QString::fromUtf8("ліцей")));
  // After a filter on the type column, the count covers only the records the filter leaves.
  EXPECT_EQ(grid->SummaryText(count), QStringLiteral("COUNT=") + QString::number(grid->RecordCount()));
  // Text columns count; arithmetic is not offered for them.
  RightClick(grid->FooterCellRect(name).center());
  QMenu* menu = grid->ActiveMenu();
  // Over a text column, Sum is disabled and Count stays enabled.
  EXPECT_FALSE(Find(menu, "cxSGridSumMenuItem")->isEnabled());
  EXPECT_TRUE(Find(menu, "cxSGridCountMenuItem")->isEnabled());
  menu->close();
  // Decimal sums keep the column's format.
  c1->SetSummary(TSummaryKind::Sum);
  // The sum of the decimal column keeps the ",0.00" format: digits with group commas and exactly
  // two decimals.
  EXPECT_TRUE(grid->SummaryText(c1).contains(QRegularExpression("^SUM=[0-9,]+\\.[0-9]{2}$"))) << grid->SummaryText(c1).toStdString();

  Trigger(HeaderMenu(name), "cxSGridShowGroupFooters");
  EXPECT_TRUE(grid->GroupFootersVisible());
  Trigger(HeaderMenu(name), "cxSGridHideFooter");
  // Hiding the footer gives it an empty rectangle.
  EXPECT_TRUE(grid->FooterRect().isEmpty());
}

TEST_F(GridMenuTest, RemovingColumnsAndBringingThemBackThroughTheChooser) {
  Bind();
  // Removing a column hides it and leaves it no header rectangle.
  Trigger(HeaderMenu(type), "cxSGridRemoveColumn");
  EXPECT_FALSE(type->Visible());
  EXPECT_TRUE(grid->ColumnHeaderRect(type).isEmpty());
  Trigger(HeaderMenu(name), "cxSGridFieldChooser");
  auto* chooser = qobject_cast<TColumnChooser*>(grid->ColumnChooser());
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(chooser->isVisible());
  EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Customization"));
  QListWidget* list = chooser->List();
  // The hidden key columns are never offered.
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("Тип"));

  // Dragging a header into the chooser hides that column too.
  const QPoint from = grid->ColumnHeaderRect(count).center();
  // DragOnViewport sends every event to the grid's viewport, so the chooser's centre is mapped
  // into the viewport's coordinates.
  const QPoint into = Port()->mapFromGlobal(chooser->frameGeometry().center());
  DragOnViewport(from, into);
  EXPECT_FALSE(count->Visible());
  // The dragged column joins the chooser's list.
  ASSERT_EQ(list->count(), 2);

  // A double-click brings one back where it was.
  QListWidgetItem* typeItem = list->findItems(QStringLiteral("Тип"), Qt::MatchExactly).value(0);
  ASSERT_NE(typeItem, nullptr);
  // The double-click goes to the list's viewport at the item's centre.
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(typeItem).center());
  EXPECT_TRUE(type->Visible());
  // The restored column comes back as the last column of band 0.
  EXPECT_EQ(grid->BandColumns(grid->Band(0)).back(), type);
  ASSERT_EQ(list->count(), 1);

  // Dragging one from the chooser onto its band's header shows it at the drop place.
  QListWidgetItem* countItem = list->item(0);
  const QPoint start = list->visualItemRect(countItem).center();
  // One band-header height below the centre of band 1's header, which puts the drop point in the
  // column-header row under that band.
  const QPoint target = grid->BandHeaderRect(grid->Band(1)).center() + QPoint(0, grid->BandHeaderRect(grid->Band(1)).height());
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, start);
  QTest::mouseMove(list->viewport(), start + QPoint(8, 0));
  // The move and release are sent to the list's viewport. The target is converted from
  // grid-viewport coordinates through global ones.
  QTest::mouseMove(list->viewport(), list->viewport()->mapFromGlobal(Port()->mapToGlobal(target)));
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->viewport()->mapFromGlobal(Port()->mapToGlobal(target)));
  EXPECT_TRUE(count->Visible());
  // Once the column is shown, the chooser's list is empty.
  EXPECT_EQ(list->count(), 0);
}

TEST_F(GridMenuTest, AlignmentAndBestFit) {
  Bind();
  QMenu* menu = HeaderMenu(type);
  // The alignment items live in a submenu, found by its object name.
  Trigger(menu->findChild<QMenu*>("cxSGridAlignmentSubMenu"), "cxSGridAlignCenter");
  EXPECT_EQ(type->Alignment(), TAlignment::Center);

  // Automatic width is turned off so that the fitted widths are not stretched afterwards.
  grid->SetColumnAutoWidth(false);
  Trigger(HeaderMenu(name), "cxSGridBestFit");
  // Text widths are measured with the font of the even-content style. The fitted width may exceed
  // the widest text by at most 12 pixels.
  const QFontMetrics fm(grid->Style(TGridStyleKind::ContentEven).Font().value());
  int widest = 0;
  for (const QString& t : Column(name)) widest = std::max(widest, fm.horizontalAdvance(t));
  EXPECT_GE(name->ActualWidth(), widest);
  EXPECT_LE(name->ActualWidth(), widest + 12);

  // Best fit of all columns narrows the type column to its longest type name (or caption).
  type->SetWidth(400);
  // Fitting all columns shrinks the type column from 400 down to about its widest text.
  Trigger(HeaderMenu(name), "cxSGridBestFitAllColumns");
  int longestType = 0;
  for (const QString& t : Column(type)) longestType = std::max(longestType, fm.horizontalAdvance(t));
  EXPECT_LT(type->ActualWidth(), 400);
  EXPECT_GE(type->ActualWidth(), longestType);
  // Every row fits one line now.
  for (int r = 0; r < grid->RecordCount(); ++r) ASSERT_EQ(grid->RecordHeight(r), grid->DefaultRowHeight()) << r;
  // A double-click on a header's edge fits that column.
  name->SetWidth(300);
  const QRect n = grid->ColumnHeaderRect(name);
  // A double-click at the header's right edge fits that column, the same as Best Fit.
  QTest::mouseDClick(Port(), Qt::LeftButton, {}, QPoint(n.right(), n.center().y()));
  EXPECT_LE(name->ActualWidth(), widest + 12);
}

} // namespace
} // namespace controls::test
