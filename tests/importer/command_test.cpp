// orvant-import as a command: its exit status, its messages and what it leaves on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/common/process.h"
#include "tests/common/temp_dir.h"

namespace fs = std::filesystem;
using testing_support::Quote;
using testing_support::RunCommand;
using testing_support::TempDir;

namespace {

// The quoted program path, then args as given; callers quote their own paths.
std::string Import(const std::string& args) { return Quote(ORVANT_IMPORT) + " " + args; }

// Usage errors must exit 2, and help and version must exit 0. Each expected text need only appear
// somewhere in the output, and SCOPED_TRACE names the arguments of a failing case.
TEST(ImportCommand, UsageHelpAndVersion) {
  struct {
    std::string args;
    int code;
    std::string text;
  } cases[] = {
      {"", 2, "no FILE given"},
      {"a.csv", 2, "no --out folder given"},
      {"a.csv --out", 2, "--out needs a folder"},
      {"a.csv --out d --year 19", 2, "--year needs a year"},
      {"a.csv --out d --frobnicate", 2, "unknown option --frobnicate"},
      {"a.csv b.csv --out d", 2, "more than one FILE"},
      {"--help", 0, "usage: orvant-import FILE --out DIR"},
      {"--version", 0, "orvant-import (ОРВАНТ 2014) 2014"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto ran = RunCommand(Import(c.args));
    EXPECT_EQ(ran.code, c.code) << ran.out;
    EXPECT_NE(ran.out.find(c.text), std::string::npos) << ran.out;
  }
}

// Each bad input must exit 1 with a message starting "orvant-import: " and leave no output folder.
// All cases share one out path, so a folder left by one case would also fail every later one.
TEST(ImportCommand, AFileThatCannotBeImportedWritesNothing) {
  TempDir dir;
  const std::string out = dir / "set";
  struct {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"a column missing", "EONAME;EORegName;EOAreaName;EOTerName;UkrTestStatus;UkrBall100\nа;б;в;г;Зараховано;150\n",
       "бракує обов'язкових колонок: EOTYPENAME"},
      {"empty", "", "Файл порожній"},
      {"not text", std::string("\x7F" "ELF\x02\x01\x01\x00\x00", 9), "не текстовий"},
      {"an open quote", "EONAME;EOTYPENAME;EORegName;EOAreaName;EOTerName;UkrTestStatus;UkrBall100\n\"а;б\n",
       "рядок 2: значення в лапках, відкрите в рядку 2, не закрито до кінця файлу"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir / "input.csv";
    // trunc replaces the previous case's input. Binary mode keeps the bytes as given, including
    // the NULs of the "not text" case.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    const auto ran = RunCommand(Import(Quote(file) + " --out " + Quote(out)));
    EXPECT_EQ(ran.code, 1) << ran.out;
    EXPECT_TRUE(ran.out.starts_with("orvant-import: ")) << ran.out;
    EXPECT_NE(ran.out.find(c.message), std::string::npos) << ran.out;
    EXPECT_FALSE(fs::exists(out));
  }
  // A missing input is checked apart from the cases, since it has no bytes to write.
  const auto missing = RunCommand(Import(Quote(dir / "none.csv") + " --out " + Quote(out)));
  EXPECT_EQ(missing.code, 1) << missing.out;
  EXPECT_NE(missing.out.find("Не вдалося відкрити файл"), std::string::npos) << missing.out;
  EXPECT_FALSE(fs::exists(out));
}

TEST(ImportCommand, WritesTheSetAndSaysWhatItRead) {
  TempDir dir;
  const std::string out = dir / "set";
  // The summary counts must match hand-made.csv, and the set must be exactly 32 regular files.
  const auto ran = RunCommand(Import(Quote(std::string(ORVANT_IMPORTER_TEST_DATA) + "/hand-made.csv") + " --out " +
                                     Quote(out) + " --year 2019"));
  ASSERT_EQ(ran.code, 0) << ran.out;
  EXPECT_NE(ran.out.find("13 rows read, 0 lines skipped, 11 results counted, 9 schools, 5 areas"), std::string::npos)
      << ran.out;
  EXPECT_NE(ran.out.find("100%"), std::string::npos) << ran.out;
  std::size_t files = 0;
  // is_regular_file adds 0 or 1, so subfolders are not counted.
  for (const auto& e : fs::directory_iterator(out)) files += e.is_regular_file();
  EXPECT_EQ(files, 32u);
}

} // namespace
