// Built-in texts: English by default, the localisation table's words once it is active, and
// the controls' visible texts refreshed when the language changes.
#include <QListWidget>
#include <QMenu>

#include <map>
#include <set>

#include "controls/builtin_text.h"
#include "controls/grid_popups.h"
#include "grid_fixture.h"

namespace controls::test {
namespace {

// The Ukrainian rows of the localisation table for the texts these tests look at.
const std::map<std::string_view, const char*> kUkrainian = {
    {"scxGridNoDataInfoText", "<немає даних>"},
    {"scxGridGroupByBoxCaption", "Перетягніть заголовок колонки на панель для групування за полем"},
    {"scxGridGroupRowRecordCount", "Записів: %d"},
    {"cxSFilterBoxAllCaption", "(Всі)"},
    {"cxSFilterBoxCustomCaption", "(Вибір...)"},
    {"cxSFilterBoxBlanksCaption", "(Порожні)"},
    {"cxSFilterBoxNonBlanksCaption", "(непорожні)"},
    {"cxSFilterDialogCaption", "Користувацький фільтр"},
    {"cxSGridSortColumnAsc", "Сортувати за зростанням"},
    {"scxGridCustomizationFormCaption", "Налаштування"},
};

// Installs a provider that answers only for names in kUkrainian and returns nullopt for the rest,
// which BuiltInText then shows in English; "cxSGridSortColumnDesc" has no row here, so it stays
// "Sort Descending" in the tests below. Each install raises BuiltInTexts::Changed once.
void UseUkrainian() {
  SetBuiltInTextProvider([](std::string_view name) -> std::optional<std::string> {
    auto it = kUkrainian.find(name);
    if (it == kUkrainian.end()) return std::nullopt;
    return std::string(it->second);
  });
}

// Fixture for tests that change the language. The provider is process-wide, so TearDown clears it;
// otherwise later tests would still see Ukrainian texts.
class BuiltInTextTest : public GridFixture {
protected:
  void TearDown() override {
    SetBuiltInTextProvider({});
    GridFixture::TearDown();
  }
  // Takes the rendered pixels of part of the port, so the drawing tests compare images rather than
  // reading any text back.
  QImage Area(const QRect& r) { return Port()->grab(r).toImage(); }
};

// Needs no fixture or provider, so every lookup gives English. names.insert returns false in
// .second for a repeated name, which marks a duplicate. An unknown name comes back as the name
// itself, not as an empty string.
TEST(BuiltInTextTableTest, NamesAreUniqueAndEveryTextHasEnglish) {
  std::set<std::string_view> names;
  for (const BuiltInTextEntry& e : AllBuiltInTexts()) {
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    EXPECT_FALSE(e.english.empty()) << e.name;
    EXPECT_EQ(BuiltInText(e.name).toStdString(), std::string(e.english));
  }
  EXPECT_EQ(BuiltInText("scxGridNoDataInfoText"), QStringLiteral("<No data to display>"));
  EXPECT_EQ(BuiltInText("noSuchText"), QStringLiteral("noSuchText"));
}

// Counts Changed signals: installing a provider and clearing it with an empty function each count
// once, so the count goes 1 then 2.
TEST_F(BuiltInTextTest, ProviderTranslatesWhatItKnowsAndTellsTheControls) {
  int changes = 0;
  QObject listener;  // the connection ends with the test's own variables
  QObject::connect(BuiltInTexts::Instance(), &BuiltInTexts::Changed, &listener, [&] { ++changes; });
  UseUkrainian();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(BuiltInText("scxGridNoDataInfoText"), QString::fromUtf8("<немає даних>"));
  EXPECT_EQ(BuiltInText("cxSGridSortColumnDesc"), QStringLiteral("Sort Descending")) << "no row: stays English";
  SetBuiltInTextProvider({});
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(BuiltInText("scxGridNoDataInfoText"), QStringLiteral("<No data to display>"));
}

TEST_F(BuiltInTextTest, EmptyViewAndGroupByBoxDrawTheActiveLanguage) {
  // Trims the rows area to its top 40 pixels, where the empty-view text is drawn. For example, a
  // rows rect 300 high gets a bottom change of -300 + 40, which leaves 40.
  const QRect empty = grid->RowsRect().adjusted(0, 0, 0, -grid->RowsRect().height() + 40);
  const QRect box = grid->GroupByBoxRect();
  const QImage englishEmpty = Area(empty), englishBox = Area(box);
  UseUkrainian();
  const QImage ukrainianEmpty = Area(empty), ukrainianBox = Area(box);
  EXPECT_NE(englishEmpty, ukrainianEmpty);
  EXPECT_NE(englishBox, ukrainianBox);
  SetBuiltInTextProvider({});
  EXPECT_EQ(Area(empty), englishEmpty) << "back to English on the next paint";
  EXPECT_EQ(Area(box), englishBox);
}

// Binds after switching, so each popup and dialog is built with Ukrainian already active; the
// menu's first item has a table row and is translated, while the second has none and stays
// English.
TEST_F(BuiltInTextTest, MenusListsDialogsAndGroupRowsSpeakUkrainian) {
  UseUkrainian();
  Bind();
  RightClick(grid->ColumnHeaderRect(name).center());
  QMenu* menu = grid->ActiveMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->actions().value(0)->text(), QString::fromUtf8("Сортувати за зростанням"));
  EXPECT_EQ(menu->actions().value(1)->text(), QStringLiteral("Sort Descending"));
  menu->close();

  Click(grid->FilterButtonRect(type).center());
  auto* popup = qobject_cast<TFilterPopup*>(grid->FilterPopup());
  ASSERT_NE(popup, nullptr);
  const QStringList expected = {QString::fromUtf8("(Всі)"), QString::fromUtf8("(Вибір...)"), QString::fromUtf8("(Порожні)"),
                                QString::fromUtf8("(непорожні)")};
  // The filter popup lists All, Custom, Blanks and NonBlanks first, in that order, matching the
  // four expected captions.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(popup->List()->item(i)->text(), expected[i]);
  popup->Pick(TFilterPopup::Custom);
  ASSERT_NE(grid->CustomFilterDialog(), nullptr);
  EXPECT_EQ(grid->CustomFilterDialog()->windowTitle(), QString::fromUtf8("Користувацький фільтр"));
  grid->CustomFilterDialog()->close();

  grid->GroupBy(type);
  // The table row "Записів: %d" must come out with the group's real record count in place of %d,
  // so the text is checked against GroupRecordRowCount.
  EXPECT_TRUE(grid->GroupRecordText(0).contains(QString::fromUtf8("Записів: ") + QString::number(grid->GroupRecordRowCount(0))))
      << grid->GroupRecordText(0).toStdString();

  // An open chooser takes the new language at once.
  grid->ShowColumnChooser();
  EXPECT_EQ(grid->ColumnChooser()->windowTitle(), QString::fromUtf8("Налаштування"));
  // The chooser is still open at this point, so its new title shows that open windows follow
  // Changed and not only windows opened later.
  SetBuiltInTextProvider({});
  EXPECT_EQ(grid->ColumnChooser()->windowTitle(), QStringLiteral("Customization"));
}

} // namespace
} // namespace controls::test
