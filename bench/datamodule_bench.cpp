// Start-up load of the thirty tables built into the program, and the focus changes that
// re-filter them.
#include <benchmark/benchmark.h>

#include <fstream>
#include <unistd.h>

#include "app/embedded.h"
#include "app/territory_focus.h"

namespace {

using namespace memdata;

double ResidentMB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

double TablesMB() {
  double total = 0;
  for (const auto& e : embedded::Program().Entries())
    if (e.type == "RCDATA") total += static_cast<double>(e.size) / 1e6;
  return total;
}

// Resident memory is measured on the first load of the process only: later loads reuse
// what the allocator kept from the earlier ones.
void BM_LoadAllTables(benchmark::State& state) {
  static double growth = -1;
  static double baseline = ResidentMB();
  for (auto _ : state) {
    app::TDataM dm;
    bool ok = dm.LoadTables();
    if (growth < 0) growth = ResidentMB() - baseline;
    benchmark::DoNotOptimize(ok);
  }
  state.counters["tables_MB"] = TablesMB();
  state.counters["rss_growth_MB"] = growth;
}
BENCHMARK(BM_LoadAllTables)->Unit(benchmark::kMillisecond);

class NullGrid : public app::IGridBinding {
public:
  void SetBand0Caption(std::string_view) override {}
  void SetDataSource(TDataSource*) override {}
};
class NullView : public app::IFocusView {
public:
  void SetResultsCaption(const std::string&) override {}
  app::IGridBinding& Grid(int) override { return grid_; }
  void SetWaitCursor(bool) override {}

private:
  NullGrid grid_;
};

app::TDataM& Loaded() {
  static app::TDataM dm;
  static bool loaded = dm.LoadTables();
  (void)loaded;
  return dm;
}

// Alternates between two territories and times the change to the second one only.
void FocusBetween(benchmark::State& state, const char* from, int fromLevel, const char* to, int toLevel) {
  app::TDataM& dm = Loaded();
  NullView view;
  for (auto _ : state) {
    state.PauseTiming();
    dm.mdRegions.Locate("ID", Variant(from), loNone);
    app::TerritoryFocusChanged(dm, view, fromLevel);
    dm.mdRegions.Locate("ID", Variant(to), loNone);
    state.ResumeTiming();
    app::TerritoryFocusChanged(dm, view, toLevel);
  }
}

void BM_FocusRegionToArea(benchmark::State& state) { FocusBetween(state, "0500000000", 1, "0510300000", 2); }
BENCHMARK(BM_FocusRegionToArea)->Unit(benchmark::kMicrosecond);

void BM_FocusAreaToRegion(benchmark::State& state) { FocusBetween(state, "0510300000", 2, "0500000000", 1); }
BENCHMARK(BM_FocusAreaToRegion)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
