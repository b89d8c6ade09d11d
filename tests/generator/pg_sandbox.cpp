/*
 * Creates a disposable PostgreSQL cluster from a folder of server programs, starts it, and runs
 * SQL against it through psql. Spawn runs each program as a child whose output is appended to a
 * log. RunOrThrow waits for that child and turns a failure into an exception carrying the log. The
 * constructor runs initdb, then a watchdog shell tied to a pipe, then the server, retrying on new
 * ports. Stop closes the pipe, reaps the watchdog and removes the folder. Under root, initdb, the
 * watchdog and pg_ctl run as nobody, but psql does not.
 */
#include "tests/generator/pg_sandbox.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace pgsandbox {

namespace {

// The superuser's password: initdb reads it from a file, and CreateDatabase logs in with it.
const char* const kAdminPassword = "sandbox-admin";

// Binds a loopback TCP socket to port 0, so the kernel picks a port, and reads that port back with
// getsockname. The socket is then closed, so the port is free only at that moment.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(s);
    throw std::runtime_error("no free port: " + std::string(std::strerror(errno)));
  }
  close(s);
  return ntohs(a.sin_port);
}

// If the file cannot be opened, the result is an empty string, so an error built from a missing
// log still forms.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Everything a child needs is built before fork: after it, a child of a threaded process
// may only make system calls. The log is opened here, so a child that gives up root can
// still write it.
struct Command {
  // args[0] must be a full path, because execve does no PATH search.
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::string log;  // stdout and stderr go here
  // When this is negative, the child reads from /dev/null.
  int stdinFd = -1;
  // When set, the child drops supplementary groups, then sets gid, then uid. Once uid is no longer
  // root, the group could not be changed.
  bool drop = false;
  unsigned uid = 0;
  unsigned gid = 0;
};

// Builds argv and envp from c's strings and opens the log before fork. The child then only calls
// dup2, open, the set*id calls, execve and _exit. Returns the pid without waiting.
pid_t Spawn(const Command& c) {
  std::vector<char*> argv;
  for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : c.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // O_CLOEXEC keeps this descriptor out of the exec'ed program. Its dup2 copies on 1 and 2 do not
  // carry the flag, so they survive.
  const int logFd = open(c.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (logFd < 0) throw std::runtime_error("cannot open " + c.log);
  const pid_t pid = fork();
  if (pid < 0) {
    close(logFd);
    throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
  }
  if (pid == 0) {
    dup2(logFd, 1);
    dup2(logFd, 2);
    const int in = c.stdinFd >= 0 ? c.stdinFd : open("/dev/null", O_RDONLY);
    dup2(in, 0);
    if (c.drop) {
      // Exit status 126 marks a failed privilege drop and 127 a failed exec; RunOrThrow reports
      // either one with the log.
      if (setgroups(0, nullptr) != 0 || setgid(c.gid) != 0 || setuid(c.uid) != 0) _exit(126);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(logFd);
  return pid;
}

// Retries waitpid while a signal interrupts it. A nonzero exit or death by a signal throws, with
// what followed by the log.
void RunOrThrow(const Command& c, const char* what) {
  const pid_t pid = Spawn(c);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(std::string(what) + " failed:\n" + ReadFile(c.log));
}

// Copies the environment without any variable whose name starts with "PG", then appends extra.
// rfind at position 0 tests only the prefix.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    // The server must not pick up a client's or a foreign cluster's settings.
    if (v.rfind("PG", 0) == 0) continue;
    env.push_back(v);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

} // namespace

PgSandbox::PgSandbox(std::string binDir) : binDir_(std::move(binDir)) {
  char tmpl[] = "/tmp/orvant-pg-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
  dir_ = tmpl;
  // Only effective root drops privileges. The folder then goes to nobody, since initdb running as
  // nobody creates data inside it.
  if (geteuid() == 0) {
    const passwd* pw = getpwnam("nobody");
    if (!pw) throw std::runtime_error("running as root, but there is no user nobody to run the server as");
    dropPrivileges_ = true;
    serverUid_ = pw->pw_uid;
    serverGid_ = pw->pw_gid;
    if (chown(dir_.c_str(), serverUid_, serverGid_) != 0) throw std::runtime_error("chown " + dir_);
  }
  {
    // The inner block closes the stream, flushing the password before initdb reads the file.
    std::ofstream pw(dir_ + "/admin-password");
    pw << kAdminPassword << "\n";
  }
  if (dropPrivileges_ && chown((dir_ + "/admin-password").c_str(), serverUid_, serverGid_) != 0)
    throw std::runtime_error("chown password file");

  Command initdb;
  initdb.args = {binDir_ + "/initdb", "-D", dir_ + "/data", "-U", "postgres", "--pwfile=" + dir_ + "/admin-password",
                 "-E", "UTF8", "--locale=C.UTF-8", "--auth-host=scram-sha-256", "--auth-local=peer", "--no-sync"};
  initdb.env = Environment({});
  initdb.log = dir_ + "/initdb.log";
  initdb.drop = dropPrivileges_;
  initdb.uid = serverUid_;
  initdb.gid = serverGid_;
  RunOrThrow(initdb, "initdb");

  // The watchdog reads a pipe whose writing end only this process holds: when the process
  // ends, however it ends, the read returns and the server is stopped and its folder removed.
  int fds[2];
  // O_CLOEXEC keeps both ends out of pg_ctl, psql and the server. If the server held the writing
  // end, the watchdog's read would never end while the server lived.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  Command watchdog;
  // The paths arrive as $0 and $1, so the shell never parses them. read blocks until every writing
  // end is closed.
  watchdog.args = {"/bin/sh", "-c",
                   "read _; \"$0\" -D \"$1/data\" -m immediate -w stop >/dev/null 2>&1; rm -rf \"$1\"",
                   binDir_ + "/pg_ctl", dir_};
  watchdog.env = Environment({});
  watchdog.log = "/dev/null";
  watchdog.stdinFd = fds[0];
  watchdog.drop = dropPrivileges_;
  watchdog.uid = serverUid_;
  watchdog.gid = serverGid_;
  // The child's copy of the reading end must survive exec, unlike every other copy.
  fcntl(fds[0], F_SETFD, 0);
  watchdogPid_ = Spawn(watchdog);
  // The parent keeps only the writing end; Stop closes it.
  close(fds[0]);
  watchdogPipe_ = fds[1];

  // A port found free may be taken before the server binds it: try a few.
  std::string lastLog;
  // Each try takes a fresh port and stops at the first start that succeeds. -w -t 60 makes pg_ctl
  // wait up to 60 seconds for the server.
  for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
    port_ = FreePort();
    Command start;
    start.args = {binDir_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-t", "60",
                  "-o",
                  "-p " + std::to_string(port_) + " -k " + dir_ +
                      " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off"
                      " -c full_page_writes=off -c wal_level=minimal -c max_wal_senders=0",
                  "start"};
    start.env = Environment({});
    start.log = dir_ + "/pg_ctl.log";
    start.drop = dropPrivileges_;
    start.uid = serverUid_;
    start.gid = serverGid_;
    try {
      RunOrThrow(start, "pg_ctl start");
      running_ = true;
    } catch (const std::exception& e) {
      // Only the latest failure is kept: pg_ctl's log inside the message, followed by the server
      // log.
      lastLog = e.what() + std::string("\n") + ReadFile(dir_ + "/server.log");
    }
  }
  if (!running_) {
    // A throwing constructor runs no destructor, so the watchdog and folder are released here.
    Stop();
    throw std::runtime_error(lastLog);
  }
}

PgSandbox::~PgSandbox() { Stop(); }

void PgSandbox::Stop() {
  // Closing the pipe lets the watchdog stop the server and remove the folder.
  if (watchdogPipe_ >= 0) {
    close(watchdogPipe_);
    watchdogPipe_ = -1;
  }
  // Waiting means the watchdog has stopped the server before Stop returns. remove_all then clears
  // anything left, with its errors ignored through ec.
  if (watchdogPid_ > 0) {
    int status = 0;
    while (waitpid(watchdogPid_, &status, 0) < 0 && errno == EINTR) {
    }
    watchdogPid_ = -1;
  }
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  running_ = false;
}

// Connects over TCP, so password authentication applies. ON_ERROR_STOP makes psql exit nonzero on
// the first failing statement.
void PgSandbox::Psql(const std::string& database, const std::string& user, const std::string& password,
                     std::vector<std::string> args) {
  Command psql;
  psql.args = {binDir_ + "/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p", std::to_string(port_),
               "-U", user, "-d", database};
  psql.args.insert(psql.args.end(), args.begin(), args.end());
  psql.env = Environment({"PGPASSWORD=" + password, "PGCLIENTENCODING=UTF8"});
  psql.log = dir_ + "/psql.log";
  // Spawn appends to the log, so removing it first keeps only this run's output in an error.
  std::filesystem::remove(psql.log);
  RunOrThrow(psql, "psql");
}

void PgSandbox::CreateDatabase(const std::string& database, const std::string& owner, const std::string& password) {
  // Builds an SQL literal by doubling each single quote: it's becomes 'it''s'.
  std::string quoted = "'";
  for (char c : password) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  quoted += "'";
  // The role is created first because the database names it as owner.
  Sql("postgres", "postgres", kAdminPassword, "CREATE ROLE \"" + owner + "\" LOGIN PASSWORD " + quoted);
  Sql("postgres", "postgres", kAdminPassword,
      "CREATE DATABASE \"" + database + "\" OWNER \"" + owner + "\" TEMPLATE template0 ENCODING 'UTF8'");
}

void PgSandbox::Sql(const std::string& database, const std::string& user, const std::string& password,
                    const std::string& sql) {
  Psql(database, user, password, {"-c", sql});
}

void PgSandbox::RunScript(const std::string& database, const std::string& user, const std::string& password,
                          const std::string& file) {
  Psql(database, user, password, {"-f", file});
}

} // namespace pgsandbox
