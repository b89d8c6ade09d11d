#include "program/program.h"

#include <QApplication>

#include "app/datamodule.h"
#include "base/runtime_dir.h"
#include "app/qtl10n.h"
#include "browser/main_form.h"
#include "controls/builtin_text.h"
#include "controls/texts.h"
#include "dialogs/doalog_form.h"
#include "generator/generate_form.h"
#include "program/export_action.h"

namespace program {

void ConnectBuiltInTexts() {
  controls::SetBuiltInTextProvider([](std::string_view name) { return controls::TextByName(name); });
  // The subscription lives as long as the program.
  static controls::TextsSubscription subscription = controls::TextsChanged([] { controls::NotifyBuiltInTextsChanged(); });
}

void PrepareApplication(QApplication& app) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QCoreApplication::processEvents();
  QCoreApplication::setOrganizationName("ORVANT");
  QCoreApplication::setApplicationName("orvant");
  QGuiApplication::setApplicationDisplayName("ОРВАНТ 2014");
  l10n::InstallQtTranslations(app);
  dialogs::InstallErrorDlg();
  ConnectBuiltInTexts();
}

void ConnectGenerate(browser::TMainForm& form) {
  form.SetGenerateFunction([](QWidget* owner) { generator::TGenerateForm::Gen_SHOW(owner); });
}

int RunBrowser(int argc, char** argv, const std::function<void(browser::TMainForm&)>& onShown) {
  base::EnsureRuntimeDir();
  QApplication application(argc, argv);
  PrepareApplication(application);  // wait cursor, title, texts
  app::TDataM dataModule;           // switches the controls' texts to Ukrainian
  browser::TMainForm mainForm(dataModule);
  const bool loaded = mainForm.FormCreate();
  QApplication::restoreOverrideCursor();
  // A failed load has shown its message; the program ends without showing the window.
  if (!loaded) return 1;
  ConnectExport(mainForm);          // the export action writes .xls, .xlsx and CSV files
  ConnectGenerate(mainForm);        // F10 opens the maintenance window
  mainForm.showMaximized();
  if (onShown) onShown(mainForm);
  return application.exec();
}

} // namespace program
