// GoogleTest entry for the maintenance window's tests: a QApplication on the offscreen
// platform, the user's settings in a folder of this run's own, and no keyring (the session
// bus is switched off), as on a build server.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "base/runtime_dir.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  char tmpl[] = "/tmp/generator-home-XXXXXX";
  const std::string home = mkdtemp(tmpl);
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home + "/config"));
  qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  int result = 0;
  {
    base::EnsureRuntimeDir();  // Qt would say on standard error that it has none
    QApplication app(argc, argv);
    app.setApplicationDisplayName(QStringLiteral("ОРВАНТ 2014"));
    result = RUN_ALL_TESTS();
  }
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return result;
}
