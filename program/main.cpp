// ОРВАНТ 2014: the results browser.
#include <cstdio>
#include <cstring>

#include "base/temp_files.h"
#include "base/version.h"
#include "program/program.h"

namespace {

// Printed unchanged for --help or -h; like the rest of the interface, it is in Ukrainian.
constexpr const char* kHelp =
    "Використання: orvant [--help] [--version]\n"
    "\n"
    "Перегляд результатів ОРВАНТ 2014 за територіями та предметами: дерево територій\n"
    "ліворуч, сторінка кожного предмета праворуч. \"Експорт в MS EXCEL\" записує активну\n"
    "сторінку у файл .xls, .xlsx або CSV; F10 відкриває вікно оновлення таблиць з бази\n"
    "даних іспиту.\n"
    "\n"
    "  --help     ця довідка\n"
    "  --version  версія програми\n"
    "\n"
    "Приймає також звичайні параметри Qt (-platform, -style ...).\n";

} // namespace

int main(int argc, char** argv) {
  // Help and version are checked before any Qt object exists, so either one prints and exits at
  // once; the first of them wins, e.g. "--version --help" prints the version.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", base::VersionLine("orvant").c_str());
      return 0;
    }
  }
  base::RemoveTempFilesOnInterrupt();
  // Every other argument, Qt's own included, goes unchanged to RunBrowser.
  return program::RunBrowser(argc, argv);
}
