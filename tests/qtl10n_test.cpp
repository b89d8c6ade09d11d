// Qt's own standard dialogs in Ukrainian once the translations are installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include "app/qtl10n.h"
#include "base/runtime_dir.h"

namespace {

TEST(QtTranslations, StandardButtonsReadUkrainian) {
  int argc = 1;
  char name[] = "qtl10n_test";
  char* argv[] = {name, nullptr};
  // Called before the QApplication is built.
  base::EnsureRuntimeDir();
  QApplication app(argc, argv);

  // Before any translation is installed the stock English text is expected, so the later Ukrainian
  // text shows that installing took effect.
  QDialogButtonBox before(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(before.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));

  // Esperanto gives false, so the return value reports whether a translation was actually
  // installed.
  EXPECT_FALSE(l10n::InstallQtTranslations(app, QLocale(QLocale::Esperanto)))
      << "Qt ships no Esperanto; nothing is installed";
  // With no locale given, the later checks expect Ukrainian. ASSERT stops the test here if that
  // catalogue is absent.
  ASSERT_TRUE(l10n::InstallQtTranslations(app)) << "qtbase_uk.qm missing: install qt6-translations-l10n";

  QDialogButtonBox after(QDialogButtonBox::Yes | QDialogButtonBox::Cancel);
  EXPECT_EQ(after.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Скасувати"));
  // The ampersand marks the mnemonic letter and is part of the compared text.
  EXPECT_EQ(after.button(QDialogButtonBox::Yes)->text(), QStringLiteral("Т&ак"));
}

} // namespace
