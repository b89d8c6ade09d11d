// GoogleTest main for the widget tests: one QApplication for the whole run, offscreen
// unless told otherwise, in a fixed locale so numbers format the same everywhere.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include "base/runtime_dir.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  base::EnsureRuntimeDir();  // Qt would say on standard error that it has none
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
