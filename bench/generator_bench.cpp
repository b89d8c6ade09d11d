// The maintenance window's rebuild of every table against a local PostgreSQL holding the
// sample exam database (a throwaway server started here), step by step. The database's own
// work dominates; the client's part (copying the rows into memory tables and writing the
// files) must stay within a tenth of the whole.
//
// Counters per export: query_ms (statements and procedures, fetching included), copy_ms,
// save_ms (files and script lines), client_pct = (copy + save) / everything.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "generator/generate.h"
#include "tests/generator/pg_sandbox.h"

namespace {

using namespace generator;
namespace fs = std::filesystem;

const char* const kDriver = "ORVANT PostgreSQL";
const char* const kPassword = "bench;pass";

class SilentHost : public TGenerateHost {
public:
  void ConnectFailed(const std::string& text) override { throw std::runtime_error(text); }
  void Exported(const std::string&, const std::string&, int) override {}
  void Warning(const std::string&) override {}
};

struct Server {
  Server() : db(ORVANT_PG_BINDIR) {
    db.CreateDatabase("exam", "bench", kPassword);
    db.RunScript("exam", "bench", kPassword, ORVANT_SAMPLE_EXAM_PGSQL);
    char tmpl[] = "/tmp/generator-bench-XXXXXX";
    work = mkdtemp(tmpl);
    std::ofstream(work + "/odbcinst.ini") << "[" << kDriver << "]\nDriver=" << ORVANT_PSQLODBC_DRIVER << "\n";
    setenv("ODBCSYSINI", work.c_str(), 1);
    fs::create_directory(work + "/out");
    settings.connection.server = "127.0.0.1," + std::to_string(db.Port());
    settings.connection.database = "exam";
    settings.connection.user = "bench";
    settings.connection.password = kPassword;
    settings.connection.driver = kDriver;
    settings.outFolder = work + "/out";
    settings.addToRC = true;
    settings.exeName = "orvant";
  }
  ~Server() {
    std::error_code ec;
    fs::remove_all(work, ec);
  }
  pgsandbox::PgSandbox db;
  std::string work;
  TExportSettings settings;
};

Server& TheServer() {
  static Server server;
  return server;
}

// The tenth is a target for the whole rebuild; a single small export is mostly the fixed
// cost of writing a file safely and is only reported.
void Report(benchmark::State& state, const TGenerateTimes& t, bool checkTarget) {
  const double n = static_cast<double>(state.iterations());
  const double all = t.connect + t.query + t.copy + t.save;
  state.counters["connect_ms"] = t.connect * 1000 / n;
  state.counters["query_ms"] = t.query * 1000 / n;
  state.counters["copy_ms"] = t.copy * 1000 / n;
  state.counters["save_ms"] = t.save * 1000 / n;
  state.counters["files"] = t.files / n;
  state.counters["rows"] = t.rows / n;
  const double share = all > 0 ? 100 * (t.copy + t.save) / all : 0;
  state.counters["client_pct"] = share;
  if (checkTarget && share > 10) state.SkipWithError("the client's part is above a tenth of the rebuild");
}

void RunKinds(benchmark::State& state, std::initializer_list<TExportKind> kinds, bool checkTarget = false) {
  Server& server = TheServer();
  SilentHost host;
  TGenerateData data;
  for (auto _ : state) {
    for (TExportKind kind : kinds) data.Run(kind, server.settings, host);
  }
  Report(state, data.Times(), checkTarget);
}

void BM_Regions(benchmark::State& state) { RunKinds(state, {TExportKind::Regions}); }
void BM_SchoolTypes(benchmark::State& state) { RunKinds(state, {TExportKind::SchoolTypes}); }
void BM_SubjectsBySchool(benchmark::State& state) { RunKinds(state, {TExportKind::SubjectsBySchool}); }
void BM_SubjectsByArea(benchmark::State& state) { RunKinds(state, {TExportKind::SubjectsByArea}); }
void BM_FourButtonRebuild(benchmark::State& state) {
  RunKinds(state, {TExportKind::Regions, TExportKind::SchoolTypes, TExportKind::SubjectsBySchool,
                   TExportKind::SubjectsByArea},
           true);
}

BENCHMARK(BM_Regions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SchoolTypes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SubjectsBySchool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_SubjectsByArea)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FourButtonRebuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

BENCHMARK_MAIN();
