// The system helpers under every program: files replaced whole, temporary files removed when
// a program is interrupted, the private runtime folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/replaced_file.h"
#include "base/runtime_dir.h"
#include "base/strings.h"
#include "base/temp_files.h"
#include "export/export_stream.h"
#include "memdata/stream.h"
#include "tests/common/temp_dir.h"

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Listing(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// How a child process ended, and the line it sent before that.
struct Ending {
  bool signalled = false;
  int signal = 0;
  int code = -1;
  std::string said;
};

// Runs `body` in a child process that may write one line to the given descriptor.
Ending InChild(const std::function<void(int out)>& body) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    body(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  Ending e;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) e.said.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  e.signalled = WIFSIGNALED(status);
  if (e.signalled) e.signal = WTERMSIG(status);
  if (WIFEXITED(status)) e.code = WEXITSTATUS(status);
  return e;
}

void Say(int out, const std::string& text) {
  const std::string line = text + "\n";
  if (::write(out, line.data(), line.size()) < 0) ::_exit(20);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Interrupts

// A program stopped while it writes leaves neither the temporary file nor a target behind,
// and ends by the signal that stopped it; whichever of our writers made the file.
TEST(InterruptCleanup, TheSignalRemovesTheTemporaryFileAndEndsTheProgram) {
  struct Writer {
    const char* name;
    std::function<std::string(const std::string& target)> start;  // returns the temporary file
  };
  const Writer writers[] = {
      {"replaced file",
       [](const std::string& target) {
         static base::ReplacedFile file;
         if (file.Open(target, ".x-XXXXXX") != 0 || file.WriteAll("half", 4) != 0) ::_exit(10);
         return file.tempName();
       }},
      {"workbook stream",
       [](const std::string& target) {
         static cx::TFileStreamEx* stream = new cx::TFileStreamEx(target);
         stream->Write("half", 4);
         stream->Flush();
         return stream->TempFileName();
       }},
  };
  for (const Writer& w : writers) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(w.name) + " " + strsignal(signal));
      TempDir dir;
      const std::string target = dir / "page.xls";
      const Ending e = InChild([&](int out) {
        base::RemoveTempFilesOnInterrupt();
        const std::string temp = w.start(target);
        Say(out, temp);
        ::raise(signal);
        ::_exit(11);  // not reached: the signal ends the program
      });
      EXPECT_TRUE(e.signalled);
      EXPECT_EQ(e.signal, signal);
      ASSERT_FALSE(e.said.empty());
      EXPECT_EQ(e.said.rfind(dir.path(), 0), 0u) << "the temporary file lies beside its target: " << e.said;
      EXPECT_TRUE(Listing(dir).empty()) << "left behind: " << (Listing(dir).empty() ? "" : Listing(dir)[0]);
    }
  }
}

// Without the handler the file stays, which is what the handler is for; and a signal the
// program was started with ignored (nohup) stays ignored.
TEST(InterruptCleanup, WithoutTheHandlerOrWithTheSignalIgnoredTheFileStays) {
  TempDir dir;
  const Ending plain = InChild([&](int out) {
    static base::ReplacedFile file;
    if (file.Open(dir / "a.dat", ".a-XXXXXX") != 0) ::_exit(10);
    Say(out, file.tempName());
    ::raise(SIGTERM);
  });
  EXPECT_TRUE(plain.signalled);
  EXPECT_EQ(Listing(dir).size(), 1u);

  TempDir dir2;
  const Ending ignored = InChild([&](int out) {
    ::signal(SIGINT, SIG_IGN);
    base::RemoveTempFilesOnInterrupt();
    base::ReplacedFile file;
    if (file.Open(dir2 / "b.dat", ".b-XXXXXX") != 0) ::_exit(10);
    ::raise(SIGINT);
    Say(out, fs::exists(file.tempName()) ? "kept" : "gone");
    ::_exit(file.Commit(false) == 0 ? 0 : 12);
  });
  EXPECT_FALSE(ignored.signalled);
  EXPECT_EQ(ignored.code, 0);
  EXPECT_EQ(ignored.said, "kept\n");
  EXPECT_EQ(Listing(dir2), std::vector<std::string>{"b.dat"});
}

TEST(InterruptCleanup, TheRegistryHoldsATemporaryFileOnlyWhileItExists) {
  TempDir dir;
  const int before = base::RegisteredTempFileCount();
  {
    base::ReplacedFile kept, dropped;
    ASSERT_EQ(kept.Open(dir / "kept", ".k-XXXXXX"), 0);
    ASSERT_EQ(dropped.Open(dir / "dropped", ".d-XXXXXX"), 0);
    EXPECT_EQ(base::RegisteredTempFileCount(), before + 2);
    ASSERT_EQ(kept.Commit(false), 0);
    EXPECT_EQ(base::RegisteredTempFileCount(), before + 1) << "a committed file is no longer temporary";
  }
  EXPECT_EQ(base::RegisteredTempFileCount(), before);
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"kept"});

  // Memory tables are written through the same file: nothing stays registered after a save.
  const std::string bytes = "table";
  memdata::WriteFileAtomically(dir / "t.dat", bytes.data(), bytes.size());
  EXPECT_EQ(base::RegisteredTempFileCount(), before);

  // The registry has a fixed number of places; past them a file goes unregistered, and a
  // place freed is taken again.
  std::vector<base::TempFileRegistration> many;
  for (int i = 0; i < 100; ++i) many.emplace_back(dir / base::Cat("n", std::to_string(i)));
  const int full = base::RegisteredTempFileCount();
  EXPECT_LT(full, before + 100);
  EXPECT_FALSE(many.back().registered());
  many.front().Release();
  base::TempFileRegistration again(dir / "again");
  EXPECT_TRUE(again.registered());
  base::TempFileRegistration moved = std::move(again);
  EXPECT_TRUE(moved.registered());
  EXPECT_FALSE(again.registered());  // NOLINT: a moved-from registration holds nothing
  many.clear();
  moved.Release();
  EXPECT_EQ(base::RegisteredTempFileCount(), before);
}

// ---------------------------------------------------------------------------------------
// Files replaced whole

TEST(ReplacedFile, TheTargetChangesOnlyAtCommit) {
  TempDir dir;
  const std::string target = dir / "t.dat";
  std::ofstream(target) << "old";
  const mode_t mask = ::umask(027);
  base::ReplacedFile file;
  ASSERT_EQ(file.Open(target, ".t-XXXXXX.tmp"), 0);
  EXPECT_EQ(base::NameOf(file.tempName()).rfind(".t-", 0), 0u);
  EXPECT_EQ(file.tempName().substr(file.tempName().size() - 4), ".tmp");
  ASSERT_EQ(file.WriteAll("new", 3), 0);
  EXPECT_EQ(Read(target), "old");
  ASSERT_EQ(file.Commit(true), 0);
  ::umask(mask);
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"t.dat"});
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "a document's permissions under the umask, not the temporary file's 0600";
}

TEST(ReplacedFile, AFailedRenameRemovesTheTemporaryFileAndSaysSo) {
  TempDir dir;
  const std::string target = dir / "busy";
  fs::create_directory(target);
  std::ofstream(target + "/inside") << "x";  // a folder that is not empty takes no file's place
  base::ReplacedFile file;
  ASSERT_EQ(file.Open(target, ".b-XXXXXX"), 0);
  bool renameFailed = false;
  EXPECT_NE(file.Commit(false, &renameFailed), 0);
  EXPECT_TRUE(renameFailed);
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"busy"});
  EXPECT_EQ(file.Commit(false), EBADF) << "nothing left to commit";

  EXPECT_EQ(base::ReplacedFile().Open(dir / "missing/x", ".x-XXXXXX"), ENOENT);
}

// ---------------------------------------------------------------------------------------
// The runtime folder

class RuntimeDir : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    ::setenv("TMPDIR", tmp_.path().c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  void TearDown() override {
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("TMPDIR");
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  std::string Expected() const { return tmp_ / ("orvant-runtime-" + std::to_string(::geteuid())); }
  static std::string Current() {
    const char* v = std::getenv("XDG_RUNTIME_DIR");
    return v ? v : "";
  }
  static mode_t Mode(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  TempDir tmp_{"orvant-runtime-test"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(RuntimeDir, MadePrivateWhenTheSessionHasNone) {
  base::EnsureRuntimeDir();
  EXPECT_EQ(Current(), Expected());
  EXPECT_EQ(Mode(Expected()), 0700u);

  // Next time the same folder, its permissions tightened when someone loosened them.
  ::chmod(Expected().c_str(), 0755);
  ::unsetenv("XDG_RUNTIME_DIR");
  base::EnsureRuntimeDir();
  EXPECT_EQ(Current(), Expected());
  EXPECT_EQ(Mode(Expected()), 0700u);
}

TEST_F(RuntimeDir, SomethingElseInItsPlaceGivesAFreshFolder) {
  std::ofstream(Expected()) << "not a folder";
  base::EnsureRuntimeDir();
  EXPECT_NE(Current(), Expected());
  EXPECT_EQ(Current().rfind(Expected() + "-", 0), 0u) << Current();
  EXPECT_EQ(Mode(Current()), 0700u);

  // A link to a folder is not taken for one.
  fs::remove(Expected());
  fs::create_directory(tmp_ / "elsewhere");
  fs::create_directory_symlink(tmp_ / "elsewhere", Expected());
  ::unsetenv("XDG_RUNTIME_DIR");
  base::EnsureRuntimeDir();
  EXPECT_NE(Current(), Expected());
  EXPECT_EQ(Mode(Current()), 0700u);
}

TEST_F(RuntimeDir, TheSessionsFolderStands) {
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  base::EnsureRuntimeDir();
  EXPECT_EQ(Current(), "/run/user/1000");
  EXPECT_FALSE(fs::exists(Expected()));
}
