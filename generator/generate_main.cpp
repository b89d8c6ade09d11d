// orvant-generate: the maintenance window's four exports from the command line, for
// rebuilding the tables on a server. The same code as the window's buttons runs them.
//
//   orvant-generate --server HOST[,PORT] --database DB --user USER [--out DIR] [--rc]
//                   [--only regions|types|schools|areas] [--driver NAME] [--odbc-attributes TEXT]
//
// The password comes from ORVANT_DB_PASSWORD or is asked for on the terminal without echo;
// it is never taken from the command line, where other users could read it. Exits with 0 when
// every file was written, 3 when the exports ran with warnings (a subject without a table
// code, a repeated territory code), 1 when an export failed and 2 for wrong usage.
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "base/temp_files.h"
#include "base/version.h"
#include "generator/generate.h"

namespace {

using namespace generator;

// Exit codes: 0 every file written; 1 an export failed; 2 wrong usage; 3 every export ran
// but left something out (the warnings on standard error say what).
constexpr int kExitFailed = 1;
constexpr int kExitWarnings = 3;

constexpr const char* kUsage =
    "usage: orvant-generate --server HOST[,PORT] --database DB --user USER [--out DIR] [--rc]\n"
    "                       [--only regions|types|schools|areas] [--driver NAME] [--odbc-attributes TEXT]\n"
    "Writes the program's table files from the exam database, as the maintenance window does.\n"
    "Exit codes: 0 done, 3 done with warnings, 1 failed, 2 wrong usage.\n"
    "  --server            database server; HOST,PORT names a port\n"
    "  --database          database name\n"
    "  --user              user name; the password is read from ORVANT_DB_PASSWORD or asked for\n"
    "  --out               output folder (default: the current folder)\n"
    "  --rc                also append a line per file to the resource script orvant-generate.RC\n"
    "  --only              run one export instead of all four\n"
    "  --driver            ODBC driver name (default: FreeTDS)\n"
    "  --odbc-attributes   further connection attributes, such as \"TDS_Version=7.4\"\n"
    "  --help, --version   this text, or the version\n"
    "Exit codes: 0 every file written, 1 an export failed, 2 wrong usage.\n";

class ConsoleHost : public TGenerateHost {
public:
  void ConnectFailed(const std::string& text) override { std::fprintf(stderr, "orvant-generate: %s\n", text.c_str()); }
  void Exported(const std::string&, const std::string& path, int rows) override {
    const double now = Elapsed();
    std::printf("%s\t%d rows\t%.2f s\n", path.c_str(), rows, now - last_);
    std::fflush(stdout);
    last_ = now;
  }
  void Warning(const std::string& message) override {
    std::fprintf(stderr, "orvant-generate: %s\n", message.c_str());
    last_ = Elapsed();
    warned_ = true;
  }
  bool Warned() const { return warned_; }

private:
  double Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  double last_ = 0;
  bool warned_ = false;
};

std::string AskPassword() {
  std::fputs("Password: ", stderr);
  std::fflush(stderr);
  termios old{};
  const bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
  if (tty) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string password;
  std::getline(std::cin, password);
  if (tty) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
  std::fputs("\n", stderr);
  return password;
}

} // namespace

int main(int argc, char** argv) {
  base::RemoveTempFilesOnInterrupt();
  TExportSettings settings;
  settings.exeName = ExecutableFileName();
  std::vector<TExportKind> kinds = {TExportKind::Regions, TExportKind::SchoolTypes, TExportKind::SubjectsBySchool,
                                    TExportKind::SubjectsByArea};
  bool haveServer = false, haveDatabase = false, haveUser = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "orvant-generate: %s needs a value\n%s", arg.c_str(), kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--server") {
      settings.connection.server = value();
      haveServer = true;
    } else if (arg == "--database") {
      settings.connection.database = value();
      haveDatabase = true;
    } else if (arg == "--user") {
      settings.connection.user = value();
      haveUser = true;
    } else if (arg == "--out") {
      settings.outFolder = value();
    } else if (arg == "--rc") {
      settings.addToRC = true;
    } else if (arg == "--driver") {
      settings.connection.driver = value();
    } else if (arg == "--odbc-attributes") {
      settings.connection.extraAttributes = value();
    } else if (arg == "--only") {
      const std::string only = value();
      if (only == "regions") kinds = {TExportKind::Regions};
      else if (only == "types") kinds = {TExportKind::SchoolTypes};
      else if (only == "schools") kinds = {TExportKind::SubjectsBySchool};
      else if (only == "areas") kinds = {TExportKind::SubjectsByArea};
      else {
        std::fprintf(stderr, "orvant-generate: --only takes regions, types, schools or areas\n");
        return 2;
      }
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("%s\n", base::VersionLine("orvant-generate").c_str());
      return 0;
    } else {
      std::fprintf(stderr, "orvant-generate: unknown argument %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  if (!haveServer || !haveDatabase || !haveUser) {
    std::fprintf(stderr, "orvant-generate: --server, --database and --user are needed\n%s", kUsage);
    return 2;
  }
  if (const char* env = std::getenv("ORVANT_DB_PASSWORD")) settings.connection.password = env;
  else if (isatty(STDIN_FILENO)) settings.connection.password = AskPassword();

  ConsoleHost host;
  TGenerateData data;
  try {
    for (TExportKind kind : kinds)
      if (!data.Run(kind, settings, host)) return kExitFailed;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvant-generate: %s\n", e.what());
    return kExitFailed;
  }
  // A script that rebuilds the tables must notice a subject left out or a code dropped.
  return host.Warned() ? kExitWarnings : 0;
}
