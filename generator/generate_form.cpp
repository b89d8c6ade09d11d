/*
 * Builds the maintenance window in code and runs its four exports through TGenerateData::Run. Each
 * button maps to one TExportKind. Run reads the current fields into a TExportSettings, calls the
 * shared export code and shows any thrown failure. The nested Host turns the export's callbacks
 * into message boxes and runs database work on a worker thread while a nested event loop keeps
 * painting. busy_ blocks a second run and closing the window until the current run returns. The
 * fields are restored from the user settings and the keyring on construction and stored again on
 * destruction.
 */
#include "generator/generate_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <exception>
#include <thread>

#include "controls/focus_return.h"
#include "generator/dataset_model.h"
#include "generator/generate_settings.h"

namespace generator {

namespace {

// Prefix of the settings group and of the keyring key, which becomes "psGenerate/edPassword".
const QString kStorageName = QStringLiteral("psGenerate");

void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  // Held until the modal box has closed.
  const controls::TFocusReturn focusBack;
  QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
  box.exec();
}

} // namespace

// ---- folder field ----------------------------------------------------------------------

TFolderEdit::TFolderEdit(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)), browse_(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  // Without margins or spacing the edit and its button read as one field.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(edit_);
  layout->addWidget(browse_);
  browse_->setText(QStringLiteral("…"));
  // The button is reached by Tab, but a click does not take focus from the edit.
  browse_->setFocusPolicy(Qt::TabFocus);
  // Focus given to the whole field, through the tab order or through Label1's buddy, lands in the
  // edit.
  setFocusProxy(edit_);
  connect(browse_, &QToolButton::clicked, this, [this] { Browse(); });
}

QString TFolderEdit::text() const { return edit_->text(); }
void TFolderEdit::setText(const QString& text) { edit_->setText(text); }

void TFolderEdit::Browse() {
  // The picker opens at the typed folder; Cancel returns an empty string, which leaves the field
  // unchanged.
  const QString folder = QFileDialog::getExistingDirectory(this, QString(), edit_->text());
  if (!folder.isEmpty()) edit_->setText(folder);
}

// ---- the window's side of an export ----------------------------------------------------

class TGenerateForm::Host : public TGenerateHost {
public:
  explicit Host(TGenerateForm* form) : form_(form) {}

  void ConnectFailed(const std::string& text) override {
    ShowMessage(form_, QMessageBox::NoIcon, QString::fromStdString(text));
  }
  // Only the message is shown; path and row count serve the command-line host.
  void Exported(const std::string& message, const std::string&, int) override {
    ShowMessage(form_, QMessageBox::NoIcon, QString::fromStdString(message));
  }
  void Warning(const std::string& message) override {
    ShowMessage(form_, QMessageBox::Warning, QString::fromStdString(message));
  }
  void ProcessMessages() override { QCoreApplication::processEvents(); }

  // The database works on a thread of its own while this one goes on painting; input waits,
  // so nothing else can start meanwhile.
  void RunBlocking(const std::function<void()>& work) override {
    // An exception cannot cross threads, so the worker stores it and this thread rethrows it.
    std::exception_ptr error;
    QEventLoop loop;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The worker captures by reference; this is sound only because join comes before any local
    // goes away.
    std::thread worker([&] {
      try {
        work();
      } catch (...) {
        error = std::current_exception();
      }
      // The quit is queued into the loop's thread, so it is still handled when the work ends
      // before loop.exec starts.
      QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // Paints and timers run, while clicks and keys wait until the loop ends.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    QApplication::restoreOverrideCursor();
    // Rethrown only after the cursor is restored, so a failed statement does not leave the wait
    // cursor behind.
    if (error) std::rethrow_exception(error);
  }

private:
  TGenerateForm* form_;
};

// ---- the window ------------------------------------------------------------------------

TGenerateForm::TGenerateForm(QWidget* parent)
    : QDialog(parent), dsSubjList_("dsSubjList", &data_.qSubjList), host_(std::make_unique<Host>(this)) {
  setObjectName(QStringLiteral("frmGenerate"));
  setWindowTitle(QStringLiteral("Форма генерування даних"));
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  setFont(font);
  // Every geometry below is in fixed pixels for this 540 × 395 client area.
  setFixedSize(540, 395);

  // Returns the widget so that setGeometry or move can be chained on the same line.
  auto named = [](QWidget* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
  };

  Button1 = new QPushButton(QStringLiteral("Дерево регіонів"), this);
  named(Button1, "Button1")->setGeometry(295, 8, 240, 25);

  deOut = new TFolderEdit(this);
  named(deOut, "deOut")->setGeometry(138, 139, 397, 21);
  Label1 = new QLabel(QStringLiteral("Тека для формування"), this);
  named(Label1, "Label1")->move(21, 143);
  Label1->adjustSize();
  Label1->setBuddy(deOut);

  Button2 = new QPushButton(QStringLiteral("Предмети по школам"), this);
  named(Button2, "Button2")->setGeometry(295, 70, 240, 25);
  Button3 = new QPushButton(QStringLiteral("Типи навчальних закладів"), this);
  named(Button3, "Button3")->setGeometry(295, 39, 240, 25);
  Button4 = new QPushButton(QStringLiteral("Предмети по районам"), this);
  named(Button4, "Button4")->setGeometry(295, 101, 240, 25);

  gbConn = new QGroupBox(QStringLiteral("Парамтри підключення"), this);
  named(gbConn, "gbConn")->setGeometry(8, 8, 281, 129);
  // Places an edit at x = 80 with its caption at x = 8, 3 px lower so the texts line up; the label
  // name drops the first two characters, so "edServer" gives "lbServer".
  auto field = [this](const char* name, const char* caption, int top) {
    auto* edit = new QLineEdit(gbConn);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(80, top, 191, 21);
    auto* label = new QLabel(QString::fromUtf8(caption), gbConn);
    label->setObjectName(QStringLiteral("lb") + QString::fromLatin1(name + 2));
    label->move(8, top + 3);
    label->adjustSize();
    label->setBuddy(edit);
    return edit;
  };
  edServer = field("edServer", "Сервер", 21);
  edBase = field("edBase", "База даних", 46);
  edUser = field("edUser", "Користувач", 72);
  edPassword = field("edPassword", "Пароль", 98);
  edPassword->setEchoMode(QLineEdit::Password);

  cbAddToRC = new QCheckBox(QStringLiteral("Записувати в файл ресурсів "), this);
  // 121 px wide as designed, or as wide as its caption needs in the font at hand.
  named(cbAddToRC, "cbAddToRC")->setGeometry(138, 166, std::max(121, cbAddToRC->sizeHint().width()), 17);
  cbAddToRC->setChecked(false);

  DBGrid1 = new QTableView(this);
  named(DBGrid1, "DBGrid1")->setGeometry(112, 193, 377, 194);
  // Parented to the grid but deleted explicitly in the destructor.
  gridModel_ = new TDataSetTableModel(&dsSubjList_, DBGrid1);
  DBGrid1->setModel(gridModel_);
  // The grid shows the subject list and where the run is in it; it changes nothing.
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionMode(QAbstractItemView::NoSelection);
  DBGrid1->verticalHeader()->setDefaultSectionSize(18);
  DBGrid1->horizontalHeader()->setStretchLastSection(true);
  // Keeps the subject being exported in view as the run moves through the list; a row below 0
  // means no current row and is ignored.
  connect(gridModel_, &TDataSetTableModel::currentRowChanged, DBGrid1, [this](int row) {
    if (row >= 0) DBGrid1->scrollTo(gridModel_->index(row, 0));
  });

  QWidget::setTabOrder(Button1, deOut->Edit());
  QWidget::setTabOrder(deOut->Edit(), deOut->BrowseButton());
  QWidget::setTabOrder(deOut->BrowseButton(), Button2);
  QWidget::setTabOrder(Button2, Button3);
  QWidget::setTabOrder(Button3, Button4);
  QWidget::setTabOrder(Button4, edServer);
  QWidget::setTabOrder(edServer, edBase);
  QWidget::setTabOrder(edBase, edUser);
  QWidget::setTabOrder(edUser, edPassword);
  QWidget::setTabOrder(edPassword, cbAddToRC);
  QWidget::setTabOrder(cbAddToRC, DBGrid1);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });

  // Runs last, once every field it fills exists.
  Restore();
}

TGenerateForm::~TGenerateForm() {
  // Stored first, while the fields still hold their text.
  Store();
  // The grid's model follows the subject list; let it go before the list does.
  DBGrid1->setModel(nullptr);
  // Child widgets would otherwise be deleted only in the QDialog destructor, which runs after
  // members such as dsSubjList_ are gone.
  delete gridModel_;
}

void TGenerateForm::Gen_SHOW(QWidget* parent) {
  const controls::TFocusReturn focusBack;
  std::unique_ptr<TGenerateForm> form(new TGenerateForm(parent));
  form->exec();
}

void TGenerateForm::Restore() {
  std::unique_ptr<QSettings> settings = OpenUserSettings();
  const TPropertiesStore store(kStorageName);
  // A field with no stored entry keeps its empty text.
  for (auto [name, edit] : {std::pair{"edBase", edBase}, std::pair{"edServer", edServer}, std::pair{"edUser", edUser}})
    if (auto text = store.Restore(*settings, QString::fromLatin1(name))) edit->setText(*text);
  if (auto text = store.Restore(*settings, QStringLiteral("deOut"))) deOut->setText(*text);
  // A keyring that fails or times out leaves the password empty.
  if (auto password = TPasswordKeyring(kStorageName + QStringLiteral("/edPassword")).Read()) edPassword->setText(*password);
}

void TGenerateForm::Store() {
  std::unique_ptr<QSettings> settings = OpenUserSettings();
  const TPropertiesStore store(kStorageName);
  // The password goes to the keyring; without one it is not remembered at all.
  TPasswordKeyring(kStorageName + QStringLiteral("/edPassword")).Write(edPassword->text());
  // Store clears the whole psGenerate group first, so keys of controls no longer listed disappear.
  const bool stored = store.Store(*settings, {{QStringLiteral("deOut"), deOut->text()},
                                              {QStringLiteral("edBase"), edBase->text()},
                                              {QStringLiteral("edServer"), edServer->text()},
                                              {QStringLiteral("edUser"), edUser->text()}});
  if (!stored)
    ShowMessage(nullptr, QMessageBox::Critical,
                QStringLiteral("Не вдалося зберегти параметри вікна у %1").arg(settings->fileName()));
}

// Read anew for each run, so edits between runs take effect; the driver (default FreeTDS) and the
// extra attributes come from the settings file, not from the window.
TExportSettings TGenerateForm::CurrentSettings() const {
  std::unique_ptr<QSettings> settings = OpenUserSettings();
  TExportSettings s;
  s.connection.server = edServer->text().toStdString();
  s.connection.database = edBase->text().toStdString();
  s.connection.user = edUser->text().toStdString();
  s.connection.password = edPassword->text().toStdString();
  s.connection.driver = OdbcDriverSetting(*settings).toStdString();
  s.connection.extraAttributes = OdbcAttributesSetting(*settings).toStdString();
  s.outFolder = deOut->text().toStdString();
  s.addToRC = cbAddToRC->isChecked();
  s.exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
  return s;
}

void TGenerateForm::SetButtonsEnabled(bool on) {
  for (QPushButton* b : {Button1, Button2, Button3, Button4}) b->setEnabled(on);
}

void TGenerateForm::Run(TExportKind kind) {
  // Guards against a second run started by events handled during this one (ProcessMessages,
  // RunBlocking's loop).
  if (busy_) return;
  busy_ = true;
  SetButtonsEnabled(false);
  try {
    // A false result needs nothing more here, because the host has already shown the connect
    // failure.
    data_.Run(kind, CurrentSettings(), *host_);
  } catch (const std::exception& e) {
    // The run stops here; the files written so far stay.
    ShowMessage(this, QMessageBox::Critical, QString::fromStdString(e.what()));
  }
  // Reached on both paths, since every std::exception is caught above.
  SetButtonsEnabled(true);
  busy_ = false;
}

void TGenerateForm::ConnectDB() { data_.ConnectDB(CurrentSettings().connection, *host_); }

// Button numbers do not follow the screen order: Button3 (school types) sits above Button2.
void TGenerateForm::Button1Click() { Run(TExportKind::Regions); }
void TGenerateForm::Button2Click() { Run(TExportKind::SubjectsBySchool); }
void TGenerateForm::Button3Click() { Run(TExportKind::SchoolTypes); }
void TGenerateForm::Button4Click() { Run(TExportKind::SubjectsByArea); }

void TGenerateForm::AddToRC(const QString& resName, const QString& resType, const QString& fileName) {
  // Takes the folder and the program name from the fields as they stand now.
  const TExportSettings s = CurrentSettings();
  generator::AddToRC(s.outFolder, s.exeName, resName.toStdString(), resType.toStdString(), fileName.toStdString());
}

void TGenerateForm::closeEvent(QCloseEvent* event) {
  if (busy_) {
    // Ignoring the event keeps the window open until the run returns.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TGenerateForm::reject() {
  // Esc and other rejects are dropped while busy, for the same reason as closeEvent.
  if (!busy_) QDialog::reject();
}

} // namespace generator
