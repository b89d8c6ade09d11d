// Every program we install answers --help and --version without a display, a database or
// its tables, and says nothing on standard error doing so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "tests/common/process.h"

namespace {

struct Program {
  const char* name;
  const char* path;
};

std::vector<Program> Programs() {
  std::vector<Program> list = {{"mdtool", ORVANT_MDTOOL}, {"orvant-generate", ORVANT_GENERATE},
                               {"orvant-import", ORVANT_IMPORT}};
#ifdef ORVANT_BROWSER
  list.push_back({"orvant", ORVANT_BROWSER});
  list.push_back({"orvant-export", ORVANT_EXPORT_TOOL});
#endif
  return list;
}

// Standard output only: standard error goes to a file of its own.
testing_support::Ran RunQuietly(const std::string& command, std::string& err) {
  char name[] = "/tmp/orvant-stderr-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd >= 0) ::close(fd);
  const testing_support::Ran r = testing_support::RunCommand("(env -u DISPLAY -u WAYLAND_DISPLAY " + command + " 2>" + name + ")");
  err = testing_support::RunCommand(std::string("cat ") + name).out;
  ::unlink(name);
  return r;
}

} // namespace

TEST(Programs, AnswerHelpAndVersion) {
  for (const Program& p : Programs()) {
    SCOPED_TRACE(p.name);
    std::string err;
    const auto version = RunQuietly(testing_support::Quote(p.path) + " --version", err);
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string(p.name) + " (ОРВАНТ 2014) " + ORVANT_VERSION + "\n");
    EXPECT_EQ(err, "");

    const auto help = RunQuietly(testing_support::Quote(p.path) + " --help", err);
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find(p.name), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    EXPECT_EQ(err, "");
  }
}
