// The maintenance window without a database: its controls, what it remembers between
// openings, and a connect that fails.
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/common/temp_dir.h"
#include "generator/generate_form.h"
#include "generator/generate_settings.h"
#include "tests/generator/message_boxes.h"

using namespace generator;
namespace fs = std::filesystem;

namespace {

// Looks a descendant of the form up by object name and type. A missing widget, or one of another
// type, records a non-fatal failure that names it and returns null, so callers that go on to use
// the pointer guard it with ASSERT_TRUE.
template <class W>
W* Child(QWidget& form, const char* name) {
  W* w = form.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// The next widget the Tab key reaches.
QWidget* NextTabStop(QWidget* w) {
  // Walks the focus chain forward from w, skipping widgets that take no Tab focus or are disabled.
  // If the chain comes back round to w with no match, w itself is returned.
  for (QWidget* next = w->nextInFocusChain(); next != w; next = next->nextInFocusChain())
    if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled()) return next;
  return w;
}

// Empties the user's settings store and flushes it to disk, so each test starts with no remembered
// fields.
void ClearSettings() {
  auto settings = OpenUserSettings();
  settings->clear();
  settings->sync();
}

using testing_support::TempDir;

} // namespace

// Checks the window's title, fixed size and font, then each control's caption and its geometry
// relative to its parent.
TEST(GenerateForm, ControlsCaptionsAndPlaces) {
  ClearSettings();
  TGenerateForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Форма генерування даних"));
  EXPECT_EQ(form.size(), QSize(540, 395));
  EXPECT_EQ(form.font().family(), QStringLiteral("Tahoma"));
  EXPECT_EQ(form.font().pixelSize(), 11);

  struct Button {
    const char* name;
    const char* caption;
    QRect place;
  };
  const Button buttons[] = {
      {"Button1", "Дерево регіонів", {295, 8, 240, 25}},
      {"Button3", "Типи навчальних закладів", {295, 39, 240, 25}},
      {"Button2", "Предмети по школам", {295, 70, 240, 25}},
      {"Button4", "Предмети по районам", {295, 101, 240, 25}},
  };
  // ASSERT_TRUE stops the test at the first missing button, before its text and place are read.
  for (const Button& b : buttons) {
    auto* w = Child<QPushButton>(form, b.name);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->text(), QString::fromUtf8(b.caption)) << b.name;
    EXPECT_EQ(w->geometry(), b.place) << b.name;
  }
  auto* group = Child<QGroupBox>(form, "gbConn");
  ASSERT_TRUE(group);
  EXPECT_EQ(group->title(), QStringLiteral("Парамтри підключення"));
  EXPECT_EQ(group->geometry(), QRect(8, 8, 281, 129));
  struct Edit {
    const char* name;
    const char* label;
    int top;
  };
  // All four edits share x 80 and width 191 inside the group box; only their tops differ.
  const Edit edits[] = {{"edServer", "Сервер", 21}, {"edBase", "База даних", 46}, {"edUser", "Користувач", 72},
                        {"edPassword", "Пароль", 98}};
  for (const Edit& e : edits) {
    auto* w = Child<QLineEdit>(form, e.name);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->parentWidget(), group) << e.name;
    EXPECT_EQ(w->geometry().topLeft(), QPoint(80, e.top)) << e.name;
    EXPECT_EQ(w->width(), 191) << e.name;
    EXPECT_TRUE(w->text().isEmpty()) << e.name;
    // A label counts only when its buddy is this edit and its text matches, so a correct caption
    // on the wrong label still fails.
    bool labelled = false;
    for (QLabel* l : group->findChildren<QLabel*>())
      labelled = labelled || (l->buddy() == w && l->text() == QString::fromUtf8(e.label));
    EXPECT_TRUE(labelled) << e.name;
  }
  EXPECT_EQ(Child<QLineEdit>(form, "edPassword")->echoMode(), QLineEdit::Password);

  auto* out = Child<TFolderEdit>(form, "deOut");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->geometry(), QRect(138, 139, 397, 21));
  // isVisibleTo judges visibility relative to the form, which is itself never shown here.
  EXPECT_TRUE(out->BrowseButton()->isVisibleTo(&form));
  auto* label = Child<QLabel>(form, "Label1");
  EXPECT_EQ(label->text(), QStringLiteral("Тека для формування"));
  EXPECT_EQ(label->pos(), QPoint(21, 143));

  auto* rc = Child<QCheckBox>(form, "cbAddToRC");
  EXPECT_EQ(rc->text(), QStringLiteral("Записувати в файл ресурсів "));
  EXPECT_EQ(rc->geometry().topLeft(), QPoint(138, 166));
  EXPECT_FALSE(rc->isChecked());
  auto* grid = Child<QTableView>(form, "DBGrid1");
  EXPECT_EQ(grid->geometry(), QRect(112, 193, 377, 194));
  // With no connection made yet, the grid's model has no rows.
  EXPECT_EQ(grid->model()->rowCount(), 0);
}

// The folder edit is two Tab stops, its inner line edit and then its browse button. The loop
// checks each entry's successor except the last entry's.
TEST(GenerateForm, TabOrder) {
  ClearSettings();
  TGenerateForm form;
  const std::vector<QWidget*> expected = {
      Child<QPushButton>(form, "Button1"),  Child<TFolderEdit>(form, "deOut")->Edit(),
      Child<TFolderEdit>(form, "deOut")->BrowseButton(), Child<QPushButton>(form, "Button2"),
      Child<QPushButton>(form, "Button3"),  Child<QPushButton>(form, "Button4"),
      Child<QLineEdit>(form, "edServer"),   Child<QLineEdit>(form, "edBase"),
      Child<QLineEdit>(form, "edUser"),     Child<QLineEdit>(form, "edPassword"),
      Child<QCheckBox>(form, "cbAddToRC"),  Child<QTableView>(form, "DBGrid1"),
  };
  for (std::size_t i = 0; i + 1 < expected.size(); ++i)
    EXPECT_EQ(NextTabStop(expected[i]), expected[i + 1]) << "after " << i;
}

TEST(GenerateForm, FieldsSurviveReopeningButThePasswordStaysOutOfTheSettings) {
  ClearSettings();
  {
    // The form lives only in this block, and it stores its fields when destroyed, so the settings
    // file read next holds what was typed.
    TGenerateForm form;
    Child<QLineEdit>(form, "edServer")->setText(QStringLiteral("sql.exam.local,1433"));
    Child<QLineEdit>(form, "edBase")->setText(QStringLiteral("\"ЗНО\""));  // quotes of its own
    Child<QLineEdit>(form, "edUser")->setText(QStringLiteral("analyst"));
    Child<QLineEdit>(form, "edPassword")->setText(QStringLiteral("Pa55;{word}"));
    Child<TFolderEdit>(form, "deOut")->setText(QStringLiteral("/srv/tables"));
    Child<QCheckBox>(form, "cbAddToRC")->setChecked(true);
  }
  auto settings = OpenUserSettings();
  // Reads the raw file rather than going through QSettings, so the password cannot appear under
  // any key without the check seeing it.
  QFile file(settings->fileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << settings->fileName().toStdString();
  const QByteArray stored = file.readAll();
  EXPECT_FALSE(stored.contains("Pa55")) << stored.toStdString();
  EXPECT_FALSE(stored.contains("edPassword")) << stored.toStdString();
  // Each text is wrapped in one pair of quotes under the storage and control names.
  EXPECT_EQ(settings->value("psGenerate/edUser/Text").toString(), QStringLiteral("\"analyst\""));
  // Only one outer pair is added: the four characters "ЗНО" with quotes become "ЗНО" with two
  // quotes on each side, and the inner pair is kept as typed.
  EXPECT_EQ(settings->value("psGenerate/edBase/Text").toString(), QStringLiteral("\"\"ЗНО\"\""));

  TGenerateForm again;
  EXPECT_EQ(Child<QLineEdit>(again, "edServer")->text(), QStringLiteral("sql.exam.local,1433"));
  EXPECT_EQ(Child<QLineEdit>(again, "edBase")->text(), QStringLiteral("\"ЗНО\""));
  EXPECT_EQ(Child<QLineEdit>(again, "edUser")->text(), QStringLiteral("analyst"));
  EXPECT_EQ(Child<TFolderEdit>(again, "deOut")->text(), QStringLiteral("/srv/tables"));
  // No keyring here, so the password is not remembered; the box starts unticked again.
  EXPECT_TRUE(Child<QLineEdit>(again, "edPassword")->text().isEmpty());
  // The tick of cbAddToRC is not restored, though it was set before closing.
  EXPECT_FALSE(Child<QCheckBox>(again, "cbAddToRC")->isChecked());
}

TEST(GenerateForm, StoredTextsAreReplacedAsAWhole) {
  ClearSettings();
  {
    auto settings = OpenUserSettings();
    // A value with no surrounding quotes is loaded as it stands.
    settings->setValue("psGenerate/edUser/Text", "plain");  // not written by the window
    settings->setValue("psGenerate/Stale/Text", "\"old\"");
    settings->setValue("generator/OdbcDriver", "Some Driver");
  }
  {
    TGenerateForm form;
    EXPECT_EQ(Child<QLineEdit>(form, "edUser")->text(), QStringLiteral("plain"));
  }
  auto settings = OpenUserSettings();
  // On close the window rewrites its whole psGenerate group. A key it does not own, such as Stale,
  // disappears, and the untouched folder edit is stored as an empty quoted pair.
  EXPECT_FALSE(settings->contains("psGenerate/Stale/Text"));
  EXPECT_EQ(settings->value("psGenerate/deOut/Text").toString(), QStringLiteral("\"\""));
  // Keys outside psGenerate, such as the ODBC driver name, survive the rewrite.
  EXPECT_EQ(settings->value("generator/OdbcDriver").toString(), QStringLiteral("Some Driver"));
}

TEST(GenerateForm, QuotingRule) {
  struct Case {
    const char* stored;
    const char* restored;
  };
  // One outer pair is stripped only when the text starts and ends with a quote and is at least two
  // characters long. A lone quote, or a quote with no closing partner, leaves the text as it is.
  const Case cases[] = {{"\"abc\"", "abc"}, {"\"\"", ""}, {"\"\"x\"\"", "\"x\""}, {"\"", "\""},
                        {"abc", "abc"},     {"\"abc", "\"abc"}};
  for (const Case& c : cases) EXPECT_EQ(UnquoteStoredText(QString::fromUtf8(c.stored)), QString::fromUtf8(c.restored)) << c.stored;
  // Quoting and then unquoting gives back each sample, including the empty text and inner quotes.
  for (const char* text : {"", "x", "\"x\"", "a\"b"})
    EXPECT_EQ(UnquoteStoredText(QuoteStoredText(QString::fromUtf8(text))), QString::fromUtf8(text)) << text;
}

// Gen_SHOW blocks in a modal loop, so the checks run from a timer that fires inside that loop.
TEST(GenerateForm, GenShowRunsModallyAndStoresOnTheWayOut) {
  ClearSettings();
  bool seen = false;
  // Waits for the window to be up: building it may run event loops of its own (the keyring).
  QTimer poll;
  // The timer fires every 10 ms until the active modal widget is a visible form, then stops
  // itself, so the body runs once.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* form = qobject_cast<TGenerateForm*>(QApplication::activeModalWidget());
    if (!form || !form->isVisible()) return;
    poll.stop();
    seen = form->isModal();
    form->findChild<QLineEdit*>("edUser")->setText(QStringLiteral("from-gen-show"));
    // Closing with reject still stores the fields, as the last check shows.
    form->reject();
  });
  poll.start(10);
  TGenerateForm::Gen_SHOW();
  EXPECT_TRUE(seen);
  const QWidgetList windows = QApplication::topLevelWidgets();
  // Once Gen_SHOW returns, no form may remain among the top-level widgets.
  EXPECT_EQ(std::count_if(windows.begin(), windows.end(), [](QWidget* w) { return qobject_cast<TGenerateForm*>(w); }), 0);
  EXPECT_EQ(OpenUserSettings()->value("psGenerate/edUser/Text").toString(), QStringLiteral("\"from-gen-show\""));
}

TEST(GenerateForm, FailedConnectShowsOneBoxAndWritesNothing) {
  ClearSettings();
  TempDir dir;
  {
    auto settings = OpenUserSettings();
    // A driver name the driver manager does not know, so every connect fails before any query
    // runs.
    settings->setValue("generator/OdbcDriver", "No Such ODBC Driver");
  }
  TGenerateForm form;
  Child<QLineEdit>(form, "edServer")->setText(QStringLiteral("127.0.0.1"));
  Child<TFolderEdit>(form, "deOut")->setText(QString::fromStdString(dir.path()));
  Child<QCheckBox>(form, "cbAddToRC")->setChecked(true);
  for (const char* button : {"Button1", "Button2", "Button3", "Button4"}) {
    // A fresh answerer for each button records every box shown during its click.
    MessageBoxAnswerer answers;
    Child<QPushButton>(form, button)->click();
    ASSERT_EQ(answers.Boxes().size(), 1u) << button;
    EXPECT_NE(answers.Boxes()[0].text.find("No Such ODBC Driver"), std::string::npos) << answers.Boxes()[0].text;
    EXPECT_EQ(answers.Boxes()[0].text.find("Експортовано"), std::string::npos);
    // The box's title is the application display name set when the test program starts.
    EXPECT_EQ(answers.Boxes()[0].title, "ОРВАНТ 2014");
    // The button must be enabled again after the failure.
    EXPECT_TRUE(Child<QPushButton>(form, button)->isEnabled());
  }
  // Nothing is written to the output folder, not even the resource script, though cbAddToRC is
  // ticked.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}
