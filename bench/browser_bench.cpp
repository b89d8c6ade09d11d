// The browser's window: start-up from process start to the shown window, and one focus
// change from the tree's signal until every grid shows its new rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/datamodule.h"
#include "browser/main_form.h"
#include "controls/grid_view.h"
#include "controls/tree_list.h"

// The spawned probe inherits this process's environment, including the offscreen platform set just
// below.
extern char** environ;

namespace {

std::string g_probe;

// Each iteration starts the probe as a separate process and waits for it to end; a failed start or
// an abnormal or nonzero exit stops the benchmark with an error.
void BM_StartUpToShownWindow(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (auto _ : state) {
    pid_t pid = 0;
    char* argv[] = {g_probe.data(), nullptr};
    if (posix_spawn(&pid, g_probe.c_str(), nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start the probe");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the probe failed");
      return;
    }
  }
}
// Wall-clock time, because the work runs in the child process, whose CPU time this process does
// not count.
BENCHMARK(BM_StartUpToShownWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Window {
  app::TDataM dm;
  // Declared after dm, so dm is constructed first and the form is built on it.
  browser::TMainForm form{dm};
  Window() {
    form.FormCreate();
    form.resize(1280, 800);
    form.show();
    QApplication::processEvents();
  }
  // The record number found by ID, minus one, is the row that SetFocusedRow is given.
  int RowOf(const char* id) { return dm.mdRegions.GetRecNoByFieldValue(memdata::Variant(id), "ID") - 1; }
};

// Times the focus change to `to`, each time coming from `from`.
void FocusChange(benchmark::State& state, const char* from, const char* to) {
  // Built once and shared by all three focus benchmarks, so creating the window and loading its
  // tables is never timed.
  static Window w;
  const int fromRow = w.RowOf(from), toRow = w.RowOf(to);
  for (auto _ : state) {
    // Going back to `from` and handling its events is untimed; only the change to `to` and the
    // repaint are measured.
    state.PauseTiming();
    w.form.Tree()->SetFocusedRow(fromRow);
    QApplication::processEvents();
    state.ResumeTiming();
    w.form.Tree()->SetFocusedRow(toRow);
    // Every grid has its new rows; the visible one is painted.
    w.form.GridView(w.form.Pages()->currentIndex())->viewport()->repaint();
  }
  state.counters["ukr_rows"] = w.form.GridView(0)->DataRowCount();
}

void BM_FocusRegionToArea(benchmark::State& state) { FocusChange(state, "0500000000", "0510300000"); }
BENCHMARK(BM_FocusRegionToArea)->Unit(benchmark::kMillisecond);

void BM_FocusAreaToRegion(benchmark::State& state) { FocusChange(state, "0510300000", "0500000000"); }
BENCHMARK(BM_FocusAreaToRegion)->Unit(benchmark::kMillisecond);

void BM_FocusRegionToRegion(benchmark::State& state) { FocusChange(state, "0500000000", "4600000000"); }
BENCHMARK(BM_FocusRegionToRegion)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  // Set before QApplication is constructed, so the window is created on the offscreen platform.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  g_probe = std::string(ORVANT_STARTUP_PROBE);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
