// GoogleTest entry for tests that need a QApplication. The offscreen platform is the default
// so that listing and running the cases works without a display.
#include <QApplication>
#include <gtest/gtest.h>

#include "base/runtime_dir.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  base::EnsureRuntimeDir();  // Qt would say on standard error that it has none
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
