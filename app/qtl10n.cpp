#include "app/qtl10n.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace l10n {

bool InstallQtTranslations(QCoreApplication& app, const QLocale& locale) {
  auto* translator = new QTranslator(&app);
  // qtbase holds the texts of QtCore, QtGui and QtWidgets (QMessageBox, QFileDialog, ...).
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

} // namespace l10n
