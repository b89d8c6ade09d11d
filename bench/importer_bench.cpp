// The open-data import against a file the size of a real year: 400,000 candidates × 120
// columns, made from the sample population. Side by side:
//   BM_Import            the whole import on one thread (reading, counting, the thirty tables
//                        written to disk), MB/s of the file;
//   BM_ReadAndCount      only reading and counting, no tables;
//   BM_PandasReadCsv     pandas reading only the columns the import needs from the same file
//                        (read_csv's own CPU time), and our speed over it;
//   BM_PeakMemory        orvant-import as a process of its own: its peak resident memory
//                        against 64 MB plus the tables it writes, and pandas's the same way;
//   BM_OpenTableFolder   the data module switched to a folder of table files (the sample set).
// Rates are of CPU time unless the name says real time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/table_set.h"
#include "importer/import.h"
#include "tools/sampledata/open_data.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kRows = 400'000;

// The generated file, made once per run and removed at exit.
class BenchFile {
public:
  BenchFile() {
    std::string tmpl = (fs::temp_directory_path() / "orvant-import-bench-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
    file_ = dir_ / "Odata2019File.csv";
    const auto population = sampledata::BuildPopulation(
        sampledata::ParseTerritories(sampledata::ReadTextFile(ORVANT_TERRITORIES_CSV)));
    sampledata::OpenDataOptions options;
    options.rows = kRows;
    options.benchmarkLayout = true;
    std::ofstream out(file_, std::ios::binary);
    stats_ = sampledata::WriteOpenData(population, options, [&](std::string_view piece) {
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
    if (!out.flush()) throw std::runtime_error("cannot write " + file_.string());
    size_ = fs::file_size(file_);
  }
  ~BenchFile() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& File() const { return file_; }
  const fs::path& Dir() const { return dir_; }
  std::uint64_t Size() const { return size_; }
  const sampledata::OpenDataStats& Stats() const { return stats_; }

private:
  fs::path dir_, file_;
  std::uint64_t size_ = 0;
  sampledata::OpenDataStats stats_;
};

const BenchFile& File() {
  static const BenchFile file;
  return file;
}

double g_ourRate = 0;  // MB/s of BM_Import, for the comparison with pandas

double Mb(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

void BM_Import(benchmark::State& state) {
  const BenchFile& f = File();
  const fs::path out = f.Dir() / "set";
  double cpu = 0;
  for (auto _ : state) {
    const std::clock_t start = std::clock();
    importer::ImportHost host;
    importer::ImportFile(f.File(), out, {}, host);
    cpu += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.Size()));
  g_ourRate = Mb(f.Size()) * static_cast<double>(state.iterations()) / cpu;
  state.counters["file_MB"] = Mb(f.Size());
  state.counters["rows"] = static_cast<double>(f.Stats().rows);
  state.counters["columns"] = static_cast<double>(f.Stats().columns);
  state.counters["MB_per_s_cpu"] = g_ourRate;
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadAndCount(benchmark::State& state) {
  const BenchFile& f = File();
  for (auto _ : state) {
    importer::FileSource source(f.File());
    importer::ImportHost host;
    benchmark::DoNotOptimize(importer::ReadOpenData(source, f.File().string(), {}, host));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.Size()));
}
BENCHMARK(BM_ReadAndCount)->Unit(benchmark::kMillisecond)->Iterations(5);

struct Child {
  double seconds = 0;
  double peakMb = 0;
  std::string out;
};

// Runs a program to its end and tells its output, wall time and peak resident memory. The
// program is started by a fresh copy of this benchmark (--run-child): a child forked straight
// from here would start out counting this process's memory as its own.
Child Run(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"/proc/self/exe", "--run-child"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (const auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipe[2];
  if (::pipe(pipe) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipe[0]);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + args[0]);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed: " + out);
  // The last line is the starter's: seconds and peak kilobytes.
  const std::size_t last = out.rfind('\n', out.size() - 2);
  Child c;
  std::istringstream tail(out.substr(last == std::string::npos ? 0 : last + 1));
  double kb = 0;
  tail >> c.seconds >> kb;
  c.peakMb = kb * 1024 / 1e6;
  c.out = out.substr(0, last == std::string::npos ? 0 : last + 1);
  return c;
}

// The starter: runs argv and prints its wall time and peak resident memory (kilobytes).
int RunChild(char** argv) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f %ld\n", seconds, usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The iteration time is read_csv's CPU time, as ours is CPU time; its real time is a counter.
void BM_PandasReadCsv(benchmark::State& state) {
  const BenchFile& f = File();
  double cpu = 0, real = 0;
  for (auto _ : state) {
    const Child c = Run({ORVANT_PYTHON, ORVANT_PANDAS_SCRIPT, f.File().string(), "utf-8-sig"});
    std::istringstream out(c.out);
    double cpuSeconds = 0, realSeconds = 0;
    out >> cpuSeconds >> realSeconds;
    cpu += cpuSeconds;
    real += realSeconds;
    state.SetIterationTime(cpuSeconds);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.Size()));
  const double pandasRate = Mb(f.Size()) * static_cast<double>(state.iterations()) / cpu;
  state.counters["MB_per_s_cpu"] = pandasRate;
  state.counters["MB_per_s_real"] = Mb(f.Size()) * static_cast<double>(state.iterations()) / real;
  if (g_ourRate > 0) state.counters["ours_over_pandas"] = g_ourRate / pandasRate;
}
BENCHMARK(BM_PandasReadCsv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PeakMemory(benchmark::State& state) {
  const BenchFile& f = File();
  const fs::path out = f.Dir() / "set-of-the-command";
  Child ours, pandas;
  for (auto _ : state) {
    ours = Run({ORVANT_IMPORT, f.File().string(), "--out", out.string()});
    pandas = Run({ORVANT_PYTHON, ORVANT_PANDAS_SCRIPT, f.File().string(), "utf-8-sig"});
    state.SetIterationTime(ours.seconds);
  }
  std::uint64_t tables = 0;
  for (const auto& e : fs::directory_iterator(out)) tables += fs::file_size(e.path());
  state.counters["peak_RSS_MB"] = ours.peakMb;
  state.counters["tables_MB"] = Mb(tables);
  state.counters["limit_MB"] = 64 + Mb(tables);
  state.counters["pandas_peak_RSS_MB"] = pandas.peakMb;
  state.counters["file_MB"] = Mb(f.Size());
}
BENCHMARK(BM_PeakMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Switching the data module between two folders of the sample's tables (the size of the real
// set): reading the thirty files, checking them and loading them into the live tables.
void BM_OpenTableFolder(benchmark::State& state) {
  static app::TDataM dm;
  static const bool loaded = dm.LoadTables();
  if (!loaded) {
    state.SkipWithError("the built-in tables do not load");
    return;
  }
  for (auto _ : state) {
    app::TableFolder folder(ORVANT_SAMPLE_TABLES_DIR);
    app::SwitchTables(dm, folder);
  }
}
BENCHMARK(BM_OpenTableFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string_view(argv[1]) == "--run-child") return RunChild(argv + 2);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
