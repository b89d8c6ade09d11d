#pragma once
// A throwaway PostgreSQL server for tests and benchmarks: a cluster in a temporary folder,
// listening on a free port of the loopback address only, with password logins over TCP.
// Run as root (as on CI), the server runs as the unprivileged user "nobody", since
// PostgreSQL refuses to run as root. A watchdog process stops the server and removes the
// folder should this process end without doing so.

#include <string>
#include <vector>

namespace pgsandbox {

class PgSandbox {
public:
  // Starts the server with the programs of `binDir` (initdb, pg_ctl, psql); throws
  // std::runtime_error with the programs' output when that fails.
  explicit PgSandbox(std::string binDir);
  ~PgSandbox();
  PgSandbox(const PgSandbox&) = delete;
  PgSandbox& operator=(const PgSandbox&) = delete;

  int Port() const { return port_; }
  // The server's folder; it belongs to the server's user, so keep other files elsewhere.
  const std::string& Dir() const { return dir_; }

  // A login role with a password and an empty UTF-8 database it owns.
  void CreateDatabase(const std::string& database, const std::string& owner, const std::string& password);
  // Runs SQL (a statement or a script file) through psql as a user; throws with psql's output
  // on the first error.
  void Sql(const std::string& database, const std::string& user, const std::string& password, const std::string& sql);
  void RunScript(const std::string& database, const std::string& user, const std::string& password,
                 const std::string& file);

private:
  void Psql(const std::string& database, const std::string& user, const std::string& password,
            std::vector<std::string> args);
  void Stop();

  std::string binDir_;
  std::string dir_;
  int port_ = 0;
  bool dropPrivileges_ = false;
  unsigned serverUid_ = 0;
  unsigned serverGid_ = 0;
  int watchdogPipe_ = -1;
  int watchdogPid_ = -1;
  bool running_ = false;
};

} // namespace pgsandbox
