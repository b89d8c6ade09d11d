// The grid view's speed on a table as large as the largest school table (11,219 rows):
// re-binding and showing the first page, sorting by the name column, painting one screen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

#include "controls/demo/result_grid.h"
#include "controls/demo/sample_data.h"
#include "controls/grid_view.h"
#include "memdata/dataset.h"

namespace {

using controls::TBandedGridView;
using controls::TGridColumn;
using controls::TSortOrder;

constexpr int kRows = 11219;

struct Fixture {
  std::unique_ptr<memdata::TdxMemData> types = controls::sample::MakeTypes();
  std::unique_ptr<memdata::TdxMemData> results = controls::sample::MakeResults(kRows, 27, 28);
  memdata::TDataSource dsTypes{"dsSCType", types.get()};
  memdata::TDataSource dsResults{"dsResults", results.get()};
  TBandedGridView grid;
  QImage canvas;

  Fixture() {
    controls::sample::SetUpResultGrid(grid, &dsTypes, controls::sample::MakeStyles());
    grid.resize(1000, 700);
    grid.show();
    // Every row passes, as the filter handler of the browser's tables runs on each re-filter.
    results->SetOnFilterRecord([](memdata::TDataSet&, bool& accept) { accept = true; });
    results->SetFiltered(true);
    canvas = QImage(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QApplication::processEvents();
  }
  void Rebind() {
    grid.SetDataSource(nullptr);
    results->DisableControls();
    grid.SetDataSource(&dsResults);
    results->UpdateFilters();
    results->EnableControls();
  }
  void Paint() {
    QPainter p(&canvas);
    grid.PaintTo(p, canvas.rect());
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

// Detach, hold the table back, attach, re-filter, release: the grid re-reads the table once,
// sorts it by name (its initial sort) and paints its first page.
void BM_RebindAndFirstPage(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    f.Rebind();
    f.Paint();
  }
  state.counters["rows"] = f.grid.RecordCount();
}
BENCHMARK(BM_RebindAndFirstPage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Sorting by the name column with nothing prepared: display texts and collation keys are
// made for all rows, then the rows are ordered.
void BM_SortByNameCold(benchmark::State& state) {
  Fixture& f = F();
  f.Rebind();
  TGridColumn* name = f.grid.ColumnByFieldName("SCName");
  for (auto _ : state) {
    state.PauseTiming();
    f.grid.ClearSorting();
    name->SetKind(controls::TColumnKind::Text);  // drops the column's prepared texts and keys
    state.ResumeTiming();
    f.grid.SortBy(name, TSortOrder::Ascending);
  }
}
BENCHMARK(BM_SortByNameCold)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Clicking the header again: the keys exist, the order flips.
void BM_SortByNameWarm(benchmark::State& state) {
  Fixture& f = F();
  f.Rebind();
  TGridColumn* name = f.grid.ColumnByFieldName("SCName");
  bool desc = false;
  for (auto _ : state) {
    desc = !desc;
    f.grid.SortBy(name, desc ? TSortOrder::Descending : TSortOrder::Ascending);
  }
}
BENCHMARK(BM_SortByNameWarm)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One screen of rows painted; each time a page not painted before, so row heights are
// measured afresh as when scrolling.
void BM_PaintScreen(benchmark::State& state) {
  Fixture& f = F();
  f.Rebind();
  int top = 0;
  for (auto _ : state) {
    state.PauseTiming();
    top = (top + 37) % (kRows - 100);
    f.grid.SetTopRecord(top);
    state.ResumeTiming();
    f.Paint();
  }
}
BENCHMARK(BM_PaintScreen)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
