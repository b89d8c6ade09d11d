// The browser's window driven as a user drives it, offscreen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLocale>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app/error_dialog.h"
#include "browser/main_form.h"
#include "browser/splitter.h"
#include "controls/builtin_text.h"
#include "controls/grid_view.h"
#include "controls/texts.h"
#include "controls/tree_list.h"
#include "controls/tree_model.h"
#include "memdata/collation.h"
#include "program/program.h"
#include "tests/common/temp_dir.h"

using namespace memdata;

namespace {

// Types text the way a keyboard does (a letter's key code is its capital); QTest's helpers
// know only ASCII.
void Type(QWidget* w, const QString& text) {
  for (const QChar ch : text) {
    const int key = ch.toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &release);
  }
}

int g_errors = 0;
std::string g_lastError;
int CountError(const std::string& text) {
  ++g_errors;
  g_lastError = text;
  return 1;
}

class Browser : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    program::ConnectBuiltInTexts();
    // What the window remembers goes to a settings file of this run, not the user's.
    settingsDir_ = new testing_support::TempDir("orvant-browser-settings");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settingsDir_->path()));
  }
  static void TearDownTestSuite() {
    delete settingsDir_;
    settingsDir_ = nullptr;
  }

  void SetUp() override {
    app::FilterMode = 0;
    g_errors = 0;
    oldError_ = app::SetErrorDlg(&CountError);
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "orvant", "orvant").clear();
  }
  void TearDown() override {
    form_.reset();
    dm_.reset();
    app::SetErrorDlg(oldError_);
  }

  browser::TMainForm& Start(app::TableProvider provider = app::ProgramTables()) {
    dm_ = std::make_unique<app::TDataM>(std::move(provider));
    form_ = std::make_unique<browser::TMainForm>(*dm_);
    loaded_ = form_->FormCreate();
    form_->show();
    QApplication::processEvents();
    return *form_;
  }

  // Focuses a territory through the tree, as a click would.
  void Focus(const char* id) {
    int row = dm_->mdRegions.GetRecNoByFieldValue(Variant(id), "ID") - 1;
    ASSERT_GE(row, 0) << id;
    form_->Tree()->SetFocusedRow(row);
    QApplication::processEvents();
  }

  int Rows(const char* code) { return form_->GridView(catalogue::SubjectByCode(code)->pageIndex)->DataRowCount(); }
  // The rows the table attached to a subject's grid lets through its filter (the data
  // module's tests check which those are); the window must show exactly them.
  int Accepted(const char* code) {
    const auto* view = form_->GridView(catalogue::SubjectByCode(code)->pageIndex);
    return view->DataSource() && view->DataSource()->DataSet() ? view->DataSource()->DataSet()->RecordCount() : 0;
  }
  QString Band0(int page) { return form_->GridView(page)->Band(0)->Caption(); }
  QString FocusedName() { return form_->Tree()->NodeText(form_->Tree()->FocusedNode()); }

  std::unique_ptr<app::TDataM> dm_;
  std::unique_ptr<browser::TMainForm> form_;
  bool loaded_ = false;
  app::ErrorDlgFn oldError_ = nullptr;
  static inline testing_support::TempDir* settingsDir_ = nullptr;
};

struct Exported {
  QString file;
  int page;
  browser::TExportFormat format;
};

} // namespace

TEST_F(Browser, StartUpState) {
  auto& form = Start();
  ASSERT_TRUE(loaded_);
  EXPECT_EQ(form.windowTitle(), "Результати ОРВАНТ 2014");
  EXPECT_EQ(FocusedName(), "УКРАЇНА");
  EXPECT_TRUE(form.Tree()->selectionModel()->isSelected(form.Tree()->FocusedNode()));
  const QModelIndex country = form.Tree()->FocusedNode();
  EXPECT_TRUE(form.Tree()->isExpanded(country));
  EXPECT_EQ(form.Tree()->model()->rowCount(country), 27);
  EXPECT_FALSE(form.Tree()->isExpanded(form.Tree()->model()->index(1, 0, country)));  // regions stay closed
  EXPECT_EQ(form.ResultsPanel()->title(), "УКРАЇНА");
  EXPECT_EQ(form.Pages()->currentIndex(), 0);
  EXPECT_EQ(form.Pages()->tabText(0), "Українська мова та література");
  EXPECT_EQ(form.Pages()->count(), 14);
  EXPECT_EQ(app::FilterMode, 0);
  for (int page = 0; page < catalogue::kSubjectCount; ++page) {
    EXPECT_EQ(form.GridView(page)->DataSource(), nullptr) << page;
    EXPECT_EQ(form.GridView(page)->DataRowCount(), 0) << page;
    EXPECT_EQ(Band0(page), "Район/Місто") << page;
  }
  EXPECT_EQ(g_errors, 0);
}

TEST_F(Browser, FocusWalkThroughTheTree) {
  Start();
  Focus("0500000000");
  EXPECT_EQ(form_->ResultsPanel()->title(), "Вінницька область");
  EXPECT_EQ(app::FilterMode, 1);
  EXPECT_GT(Rows("UKR"), 0);
  EXPECT_EQ(Rows("UKR"), Accepted("UKR"));
  EXPECT_EQ(Rows("SPA"), Accepted("SPA"));
  EXPECT_EQ(Band0(0), "Район/Місто");

  Focus("0510300000");
  EXPECT_EQ(form_->ResultsPanel()->title(), "Вінницька область, м.Жмеринка");
  EXPECT_EQ(app::FilterMode, 2);
  EXPECT_GT(Rows("UKR"), 0);
  EXPECT_EQ(Rows("UKR"), Accepted("UKR"));
  for (int page = 0; page < catalogue::kSubjectCount; ++page) EXPECT_EQ(Band0(page), "Навчальний заклад") << page;

  Focus("8000000000");
  EXPECT_EQ(form_->ResultsPanel()->title(), "м.Київ");
  EXPECT_EQ(app::FilterMode, 1);
  EXPECT_GT(Rows("SPA"), 0);
  EXPECT_EQ(Rows("SPA"), Accepted("SPA"));
  EXPECT_EQ(Band0(3), "Район/Місто");

  Focus("0000000000");
  EXPECT_EQ(app::FilterMode, 0);
  EXPECT_EQ(Rows("UKR"), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

namespace {

// The order of the Ukrainian dictionary, written out here rather than taken from the
// collator under test: letters in alphabet order, case ignored; apostrophes and hyphens left
// out; a space before punctuation, punctuation before digits, digits before letters.
std::vector<int> DictionaryWeights(const QString& name) {
  static const QString kAlphabet = QString::fromUtf8("абвгґдеєжзиіїйклмнопрстуфхцчшщьюя");
  std::vector<int> w;
  for (const QChar ch : name.toLower()) {
    if (ch == u'\'' || ch == QChar(0x2019) || ch == QChar(0x02BC) || ch == u'-') continue;
    if (const int letter = static_cast<int>(kAlphabet.indexOf(ch)); letter >= 0) w.push_back(1000 + letter);
    else if (ch.isDigit()) w.push_back(500 + ch.digitValue());
    else if (ch == u' ') w.push_back(1);
    else w.push_back(100 + ch.unicode() % 100);  // punctuation: after a space, before digits
  }
  return w;
}

} // namespace

// The grids as the real window sets them up (the controls' tests use the demo's copy):
// the initial sort by name in the dictionary's order, the ten band captions, and the
// percentages in the ",0.00" format of the user's locale.
TEST_F(Browser, SubjectGridsAreSetUpAsTheWindowDesigns) {
  Start();
  Focus("0500000000");
  auto* view = form_->GridView(0);
  auto* name = view->ColumnByFieldName("SCName");
  ASSERT_NE(name, nullptr);
  ASSERT_EQ(view->RecordCount(), 55);
  std::vector<QString> names;
  for (int r = 0; r < view->RecordCount(); ++r) names.push_back(view->DisplayText(r, name));
  for (std::size_t r = 1; r < names.size(); ++r)
    EXPECT_LE(DictionaryWeights(names[r - 1]), DictionaryWeights(names[r]))
        << names[r - 1].toStdString() << " before " << names[r].toStdString();
  // Code point order would put "І" before every other capital and "'" before every letter.
  const auto at = [&](const char* text) {
    return std::find(names.begin(), names.end(), QString::fromUtf8(text)) - names.begin();
  };
  EXPECT_LT(at("Жмеринський район"), at("Іллінецький район"));
  EXPECT_LT(at("Іллінецький район"), at("Калинівський район"));

  const char* const bands[] = {"від 100 до 123.5",  "від 124 до 135.5", "від 136 до 150",   "від 150.5 до 161.5",
                               "від 162 до 172.5",  "від 173 до 183",   "від 183.5 до 190", "від 190.5 до 195",
                               "від 195.5 до 199.5", "200"};
  for (int b = 1; b <= 10; ++b) {
    auto* column = view->ColumnByFieldName("C" + std::to_string(b) + "Per");
    ASSERT_NE(column, nullptr) << b;
    EXPECT_EQ(column->Caption(), QString::fromUtf8(bands[b - 1])) << b;
  }

  // One known percentage: the stored exact decimal, rounded half up to two places by hand.
  auto* c1 = view->ColumnByFieldName("C1Per");
  const int row = view->RecordDataRow(0);
  ASSERT_GE(row, 0);
  const std::string stored = dm_->AreaTable(0).GetValueAt(row, dm_->AreaTable(0).FieldByName("C1Per")).AsString();
  const std::size_t dot = stored.find('.');
  long long hundredths = std::stoll(stored.substr(0, dot)) * 100;
  if (dot != std::string::npos) {
    const std::string frac = (stored.substr(dot + 1) + "000").substr(0, 3);
    hundredths += std::stoll(frac.substr(0, 2)) + (frac[2] >= '5' ? 1 : 0);
  }
  const QString expected = QString::number(hundredths / 100) + QLocale().decimalPoint() +
                           QString::number(hundredths % 100).rightJustified(2, u'0');
  EXPECT_EQ(view->DisplayText(0, c1), expected) << stored;
}

TEST_F(Browser, SchoolTypesShowByName) {
  Start();
  Focus("0500000000");
  auto* view = form_->GridView(0);
  auto* type = view->ColumnByFieldName("ScTypeID");
  bool sawLyceum = false;
  for (int r = 0; r < view->RecordCount(); ++r) {
    if (view->Value(r, type).AsInteger() == 9) {
      EXPECT_EQ(view->DisplayText(r, type), "ліцей");
      sawLyceum = true;
    }
  }
  EXPECT_TRUE(sawLyceum);
}

TEST_F(Browser, KeyboardAndIncrementalSearchRefilterOnEveryNode) {
  Start();
  QSignalSpy spy(form_->Tree(), &controls::TDBTreeList::FocusedNodeChanged);
  form_->Tree()->setFocus();
  QTest::keyClick(form_->Tree(), Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(FocusedName(), "Автономна Республіка Крим");
  EXPECT_EQ(app::FilterMode, 1);
  EXPECT_EQ(form_->ResultsPanel()->title(), "Автономна Республіка Крим");

  // "В" lands on the first region with that letter, "Ві" on Vinnytsia: each landing is a
  // whole focus change with its own re-filtering.
  Type(form_->Tree(), "В");
  QApplication::processEvents();
  const QString afterOne = FocusedName();
  EXPECT_TRUE(afterOne.startsWith("В"));
  EXPECT_EQ(form_->ResultsPanel()->title(), afterOne);
  Type(form_->Tree(), "інн");
  QApplication::processEvents();
  EXPECT_EQ(FocusedName(), "Вінницька область");
  EXPECT_EQ(form_->ResultsPanel()->title(), "Вінницька область");
  EXPECT_GT(Rows("UKR"), 0);
  EXPECT_EQ(Rows("UKR"), Accepted("UKR"));
  EXPECT_GE(spy.count(), 2);
}

TEST_F(Browser, F10OpensTheGenerationWindow) {
  Start();
  int opened = 0;
  form_->SetGenerateFunction([&opened](QWidget* owner) {
    EXPECT_NE(owner, nullptr);
    ++opened;
  });
  form_->activateWindow();
  form_->Pages()->setFocus();
  QTest::keyClick(form_->Pages(), Qt::Key_F10);
  EXPECT_EQ(opened, 1);
  // Nothing on the toolbar leads there.
  EXPECT_FALSE(form_->ToolBar()->actions().contains(form_->acGenerate()));
}

TEST_F(Browser, ToolbarItemsInOrder) {
  Start();
  auto* bar = form_->ToolBar();
  EXPECT_FALSE(bar->isMovable());
  EXPECT_FALSE(bar->isFloatable());
  EXPECT_EQ(bar->height(), 28);
  auto* excel = qobject_cast<QToolButton*>(bar->widgetForAction(form_->acExcel()));
  auto* about = qobject_cast<QToolButton*>(bar->widgetForAction(form_->acAbout()));
  auto* exit = qobject_cast<QToolButton*>(bar->widgetForAction(form_->acExit()));
  ASSERT_TRUE(excel && about && exit);
  EXPECT_EQ(excel->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  EXPECT_EQ(form_->acExcel()->text(), "Експорт в MS EXCEL");
  EXPECT_EQ(form_->acAbout()->toolTip(), "Про нас...");
  EXPECT_EQ(form_->acExit()->toolTip(), "Вихід");
  EXPECT_LT(excel->x(), about->x());
  EXPECT_LT(about->x(), exit->x());
  EXPECT_GT(exit->geometry().right(), bar->width() - 40);  // at the right end
  EXPECT_EQ(form_->createPopupMenu(), nullptr);
}

TEST_F(Browser, WindowDoesNotShrinkBelowItsMinimum) {
  Start();
  form_->resize(300, 200);
  QApplication::processEvents();
  EXPECT_GE(form_->width(), 800);
  EXPECT_GE(form_->height(), 600);
}

TEST_F(Browser, SplitterCollapsesAndRestoresTheTree) {
  Start();
  auto* splitter = form_->Splitter();
  const int width = splitter->sizes()[0];
  EXPECT_EQ(splitter->handleWidth(), 8);
  auto* handle = static_cast<browser::THotZoneHandle*>(splitter->handle(1));
  const QPoint zone = handle->HotZone().center();
  QTest::mouseClick(handle, Qt::LeftButton, {}, zone);
  EXPECT_EQ(splitter->sizes()[0], 0);
  QTest::mouseClick(handle, Qt::LeftButton, {}, zone);
  EXPECT_EQ(splitter->sizes()[0], width);
}

TEST_F(Browser, ExportFrontEnd) {
  Start();
  Focus("0500000000");
  form_->Pages()->setCurrentIndex(2);
  std::vector<Exported> exported;
  form_->SetExportFunction([&exported](const QString& file, int page, browser::TExportFormat format) {
    exported.push_back({file, page, format});
  });
  QString title, suffix, proposed, folder, selectedFilter;
  QStringList filters;
  bool cancel = true;
  form_->SetSaveDialogRunner([&](QFileDialog& d) -> std::optional<QString> {
    title = d.windowTitle();
    filters = d.nameFilters();
    selectedFilter = d.selectedNameFilter();
    suffix = d.defaultSuffix();
    folder = d.directory().absolutePath();
    proposed = d.selectedFiles().value(0);
    if (cancel) return std::nullopt;
    return QString("/tmp/chosen.xls");
  });
  form_->acExcelExecute();
  EXPECT_EQ(title, "Файл Excel");
  EXPECT_EQ(filters, (QStringList{"Microsoft Excel 4.0 Worksheet (*.xls)", "Книга Excel (*.xlsx)", "CSV (*.csv)"}));
  EXPECT_EQ(selectedFilter, "Microsoft Excel 4.0 Worksheet (*.xls)");
  EXPECT_EQ(suffix, "xls");
  EXPECT_EQ(folder, QCoreApplication::applicationDirPath());
  EXPECT_TRUE(proposed.endsWith("/Математика Вінницька область.xls")) << proposed.toStdString();
  EXPECT_TRUE(exported.empty());  // cancelled: nothing written, nothing shown
  EXPECT_EQ(g_errors, 0);

  cancel = false;
  form_->acExcelExecute();
  ASSERT_EQ(exported.size(), 1u);
  EXPECT_EQ(exported[0].file, "/tmp/chosen.xls");
  EXPECT_EQ(exported[0].page, 2);
  EXPECT_EQ(exported[0].format, browser::TExportFormat::Xls);

  form_->SetExportFunction([](const QString&, int, browser::TExportFormat) { throw std::runtime_error("locked"); });
  form_->acExcelExecute();
  EXPECT_EQ(g_errors, 1);
  EXPECT_EQ(g_lastError, "Помилка збереження даних!\rМожливо файл вже відкритий в Excel!");
}

// The format written is the one the chosen name ends with, else the filter picked; picking
// a filter changes the proposed name's extension and the one added to a bare name.
TEST_F(Browser, ExportFormatFromTheFilterOrTheName) {
  Start();
  Focus("0510300000");  // "Вінницька область, м.Жмеринка": a dot inside the proposed name
  form_->Pages()->setCurrentIndex(2);
  const QString xls = "Microsoft Excel 4.0 Worksheet (*.xls)", xlsx = "Книга Excel (*.xlsx)", csv = "CSV (*.csv)";
  struct Case {
    QString filter;
    QString answer;  // empty: the name the dialog holds after the filter was picked
    browser::TExportFormat format;
    QString shownEnding;
  };
  using F = browser::TExportFormat;
  const Case cases[] = {
      {xls, "", F::Xls, "/Математика Вінницька область, м.Жмеринка.xls"},
      {xlsx, "", F::Xlsx, "/Математика Вінницька область, м.Жмеринка.xlsx"},
      {csv, "", F::Csv, "/Математика Вінницька область, м.Жмеринка.csv"},
      {xls, "/tmp/report.csv", F::Csv, ""},
      {csv, "/tmp/report.XLSX", F::Xlsx, ""},
      {xlsx, "/tmp/Математика Вінницька область, м.Жмеринка", F::Xlsx, ""},
  };
  for (const Case& c : cases) {
    std::vector<Exported> exported;
    form_->SetExportFunction([&exported](const QString& file, int page, browser::TExportFormat format) {
      exported.push_back({file, page, format});
    });
    QString shown, suffix;
    form_->SetSaveDialogRunner([&](QFileDialog& d) -> std::optional<QString> {
      d.selectNameFilter(c.filter);
      emit d.filterSelected(c.filter);  // as the user's pick in the list announces it
      shown = d.selectedFiles().value(0);
      suffix = d.defaultSuffix();
      return c.answer.isEmpty() ? shown : c.answer;
    });
    form_->acExcelExecute();
    ASSERT_EQ(exported.size(), 1u) << c.filter.toStdString();
    EXPECT_EQ(exported[0].format, c.format) << c.filter.toStdString() << " " << c.answer.toStdString();
    EXPECT_EQ(suffix, c.filter == xls ? "xls" : c.filter == xlsx ? "xlsx" : "csv");
    if (!c.shownEnding.isEmpty()) {
      EXPECT_TRUE(shown.endsWith(c.shownEnding)) << shown.toStdString();
    }
  }
}

// The dialog opens where the last export went, also in a window opened later; a folder that
// is gone, or a cancelled dialog, leaves the program's folder or the remembered one.
TEST_F(Browser, SaveDialogRemembersTheLastFolder) {
  testing_support::TempDir dir("orvant-export-folder");
  const QString chosenFolder = QString::fromStdString(dir / "reports");
  ASSERT_TRUE(QDir().mkpath(chosenFolder));
  QString opened;
  std::optional<QString> answer;
  auto runDialog = [&] {
    form_->SetExportFunction([](const QString&, int, browser::TExportFormat) {});
    form_->SetSaveDialogRunner([&](QFileDialog& d) -> std::optional<QString> {
      opened = d.directory().absolutePath();
      return answer;
    });
    form_->acExcelExecute();
  };

  Start();
  runDialog();
  EXPECT_EQ(opened, QCoreApplication::applicationDirPath());
  answer = chosenFolder + "/page.xlsx";
  runDialog();
  answer.reset();  // cancelled
  runDialog();
  EXPECT_EQ(opened, chosenFolder);

  form_.reset();
  dm_.reset();
  Start();  // a new window: the folder comes from the settings file
  runDialog();
  EXPECT_EQ(opened, chosenFolder);

  ASSERT_TRUE(QDir(chosenFolder).removeRecursively());
  runDialog();
  EXPECT_EQ(opened, QCoreApplication::applicationDirPath());
}

TEST_F(Browser, ADamagedTableEndsTheProgramAfterOneMessage) {
  std::vector<std::uint8_t> damaged = {'V', 'e', 'r', 0x8F, 0xC2, 0xF5, 0x28, 0x5C, 0x8F, 0xFE, 0x3F, 1, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0x2C, 0x01};
  auto program = app::ProgramTables();
  Start([program, damaged](std::string_view name) -> std::optional<std::span<const std::uint8_t>> {
    if (SameTextIgnoringCase(name, "mdCHM_A")) return std::span<const std::uint8_t>(damaged);
    return program(name);
  });
  EXPECT_FALSE(loaded_);
  EXPECT_EQ(g_errors, 1);
  EXPECT_EQ(g_lastError, "Помилка завантаження даних! Вибачте...");
}

TEST_F(Browser, MissingTerritoryTableStartsWithAnEmptyTree) {
  auto program = app::ProgramTables();
  Start([program](std::string_view name) -> std::optional<std::span<const std::uint8_t>> {
    if (SameTextIgnoringCase(name, "MDREGIONS")) return std::nullopt;
    return program(name);
  });
  EXPECT_TRUE(loaded_);
  EXPECT_EQ(g_errors, 0);
  EXPECT_EQ(form_->Tree()->model()->rowCount(), 0);
  for (int page = 0; page < catalogue::kSubjectCount; ++page) EXPECT_EQ(form_->GridView(page)->DataRowCount(), 0);
}

TEST_F(Browser, ControlsSpeakUkrainian) {
  Start();
  EXPECT_EQ(controls::BuiltInText("scxGridNoDataInfoText"), "<немає даних>");
  EXPECT_EQ(controls::BuiltInText("scxGridGroupByBoxCaption"), "Перетягніть заголовок колонки на панель для групування за полем");
  EXPECT_EQ(controls::BuiltInText("cxSFilterBoxAllCaption"), "(Всі)");
}

TEST_F(Browser, F10ShowsTheMaintenanceWindow) {
  Start();
  // The program hands the window the maintenance window, as it does the export.
  program::ConnectGenerate(*form_);
  QString caption;
  QWidget* owner = nullptr;
  // The window is modal: look at it once it is up, then close it.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&caption, &owner, &poll] {
    if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible()) {
      caption = w->windowTitle();
      owner = w->parentWidget();
      poll.stop();
      w->close();
    }
  });
  poll.start(20);
  form_->activateWindow();
  QTest::keyClick(form_->Pages(), Qt::Key_F10);
  EXPECT_EQ(caption, "Форма генерування даних");
  EXPECT_EQ(owner, form_.get());
}
