// How the provider treats its target file: created at once, replaced only by a successful
// Commit, never left half written.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "export/xls_provider.h"
#include "xls_test_reader.h"
#include "xls_test_util.h"

using namespace xlstest;
namespace fs = std::filesystem;

namespace {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string ReadText(const std::string& path) {
  const Bytes b = ReadFile(path);
  return std::string(b.begin(), b.end());
}

void FillSheet(cx::IcxExportProvider& p, int rows) {
  p.DefineSize(4, rows, false);
  for (int r = 0; r < rows; ++r) {
    p.PutWideText(0, r, u"Назва закладу освіти");
    for (int c = 1; c < 4; ++c) p.PutFloat(c, r, r * 0.25 + c);
  }
}

// Whether the file style table of that name was left alone: a fresh one has no styles.
bool NoStyleTableLeftFor(const std::string& name) {
  cx::TcxExportStyleManager* manager = cx::TcxExportStyleManager::GetInstance(name);
  const bool fresh = manager->Count() == 0 && manager->RefCount() == 1;
  manager->Clear();
  return fresh;
}

TEST(XlsFileTest, TheTargetIsReplacedOnlyByCommit) {
  TempDir dir;
  const std::string target = dir.File("page.xls");
  WriteText(target, "old");
  {
    auto provider = cx::TcxExport::Provider(1, target);
    FillSheet(*provider, 10);
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_EQ(dir.Listing().size(), 2u);  // the target and the file being written
    provider->Commit();
  }
  EXPECT_EQ(dir.Listing(), std::vector<std::string>{"page.xls"});
  const Workbook wb = Workbook::Parse(Cfb::Parse(ReadFile(target)).workbook);
  EXPECT_EQ(wb.At(0, 9).text, u"Назва закладу освіти");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(XlsFileTest, ReleasingWithoutCommitLeavesTheOldFile) {
  TempDir dir;
  const std::string target = dir.File("page.xls");
  WriteText(target, "old");
  {
    auto provider = cx::TcxExport::Provider(1, target);
    FillSheet(*provider, 10);
  }
  EXPECT_EQ(ReadText(target), "old");
  EXPECT_EQ(dir.Listing(), std::vector<std::string>{"page.xls"});

  // Without an old file nothing at all stays behind.
  cx::TcxExport::Provider(1, dir.File("new.xls"));
  EXPECT_EQ(dir.Listing(), std::vector<std::string>{"page.xls"});
}

[[noreturn]] void FailedCommitChild(const TempDir& dir, const std::string& target) {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{64 * 1024, 64 * 1024};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  int code = 1;
  try {
    auto provider = cx::TcxExport::Provider(1, target);
    FillSheet(*provider, 20000);
    provider->Commit();
  } catch (const cx::EWriteError&) {
    code = (ReadText(target) == "old" && dir.Listing() == std::vector<std::string>{"page.xls"}) ? 0 : 2;
  }
  std::_Exit(code);
}

TEST(XlsFileTest, AFailedCommitLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  const std::string target = dir.File("page.xls");
  WriteText(target, "old");
  // A file size limit stands in for a full disk; the child process keeps it to itself.
  EXPECT_EXIT(FailedCommitChild(dir, target), ::testing::ExitedWithCode(0), "");
}

struct CreationCase {
  const char* name;
  // Prepares the folder and returns the target.
  std::function<std::string(const TempDir&)> prepare;
  bool unprivileged;  // must run as a user the folder's permissions apply to
};

// Runs in a child process when it must drop root's rights; returns 0 when the creation
// failed as it should and changed nothing.
int CheckCreationFails(const TempDir& dir, const std::string& target) {
  const std::vector<std::string> before = dir.Listing();
  try {
    cx::TcxExport::Provider(1, target);
    return 1;
  } catch (const cx::EFCreateError& e) {
    if (std::string(e.what()).find(target) == std::string::npos) return 2;
  }
  if (dir.Listing() != before) return 3;
  if (!NoStyleTableLeftFor(target)) return 4;
  return 0;
}

// Root writes into any folder; the check runs as "nobody" in a child process.
[[noreturn]] void UnprivilegedCreationChild(const TempDir& dir, const std::string& target) {
  if (::geteuid() == 0 && ::setuid(65534) != 0) std::_Exit(10);
  std::_Exit(CheckCreationFails(dir, target));
}

TEST(XlsFileTest, TargetsThatCannotBeCreatedFailAtCreation) {
  const std::vector<CreationCase> cases = {
      {"folder without write permission",
       [](const TempDir& d) {
         fs::permissions(d.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
         return d.File("page.xls");
       },
       true},
      {"name of a folder",
       [](const TempDir& d) {
         fs::create_directory(d.File("page.xls"));
         return d.File("page.xls");
       },
       false},
      {"missing folder", [](const TempDir& d) { return d.File("missing/page.xls"); }, false},
      {"open in LibreOffice",
       [](const TempDir& d) {
         WriteText(d.File("page.xls"), "old");
         WriteText(d.File(".~lock.page.xls#"), ",user,host,01.01.2014 10:00,file:///home/user/.config/libreoffice/4;");
         return d.File("page.xls");
       },
       false},
  };
  for (const CreationCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = c.prepare(dir);
    if (c.unprivileged) {
      EXPECT_EXIT(UnprivilegedCreationChild(dir, target), ::testing::ExitedWithCode(0), "");
    } else {
      EXPECT_EQ(CheckCreationFails(dir, target), 0);
    }
    if (fs::is_regular_file(target)) {
      EXPECT_EQ(ReadText(target), "old");
    }
  }
}

TEST(XlsFileTest, TheLockOfAnotherFileDoesNotMatter) {
  TempDir dir;
  WriteText(dir.File(".~lock.other.xls#"), "lock");
  const Bytes file = WriteSheet(dir.File("page.xls"), [](cx::IcxExportProvider& p) { FillSheet(p, 2); });
  EXPECT_NO_THROW(Cfb::Parse(file));
}

TEST(XlsFileTest, ProvidersOfOneFileShareTheStyleTable) {
  TempDir dir;
  const std::string target = dir.File("page.xls");
  cx::TcxCacheCellStyle red = PlainStyle(0x0000FF);
  auto first = cx::TcxExport::Provider(1, target);
  EXPECT_EQ(first->AddStyle(red), 0);
  {
    auto second = cx::TcxExport::Provider(1, target);
    // The second holder got the default style registered after the first one's style.
    EXPECT_EQ(second->AddStyle(red), 0);
    EXPECT_EQ(std::memcmp(second->StyleAt(1), &cx::cxDefaultCellStyle(), cx::cxStyleHashedSize), 0);
  }
  EXPECT_EQ(first->AddStyle(red), 0);
  EXPECT_NO_THROW(first->StyleAt(1));
}

}  // namespace
