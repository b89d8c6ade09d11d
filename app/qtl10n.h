#pragma once
// Qt's own texts (the buttons and captions of its standard dialogs and widgets) in the
// program's language, from the translations that Debian ships with Qt.

#include <QLocale>

class QCoreApplication;

namespace l10n {

// Installs Qt's translation of its own texts for the locale (Ukrainian unless told
// otherwise) into the application, which keeps it. Returns false, changing nothing, when
// Qt has no such translation installed.
bool InstallQtTranslations(QCoreApplication& app,
                           const QLocale& locale = QLocale(QLocale::Ukrainian, QLocale::Ukraine));

} // namespace l10n
