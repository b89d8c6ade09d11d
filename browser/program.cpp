/*
 * Prepares the application before any window opens: a wait cursor, the application names,
 * translations, the error dialog, and control texts that the shared text table supplies.
 */
#include "browser/program.h"

#include <QApplication>

#include "app/qtl10n.h"
#include "controls/builtin_text.h"
#include "controls/texts.h"
#include "dialogs/doalog_form.h"

namespace browser {

void ConnectBuiltInTexts() {
  controls::SetBuiltInTextProvider([](std::string_view name) { return controls::TextByName(name); });
  // The subscription lives as long as the program.
  static controls::TextsSubscription subscription = controls::TextsChanged([] { controls::NotifyBuiltInTextsChanged(); });
}

void PrepareApplication(QApplication& app) {
  // The wait cursor is set and events are processed first, so the cursor shows for the rest of
  // startup.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QCoreApplication::processEvents();
  QCoreApplication::setOrganizationName("ORVANT");
  QCoreApplication::setApplicationName("orvant");
  QGuiApplication::setApplicationDisplayName("ОРВАНТ 2014");
  l10n::InstallQtTranslations(app);
  dialogs::InstallErrorDlg();
  ConnectBuiltInTexts();
}

} // namespace browser
