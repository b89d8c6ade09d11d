// Exporting the largest page the built-in tables can show against the XLS writer alone on
// the same cells.
//
// The largest page is found in the tables: the area with the most schools in one subject,
// or the region with the most area rows. The main window is built offscreen at 1280 × 800,
// as orvant-export builds it, focused on that territory and page.
//
//   GridExport/LargestPage   the export function of the toolbar action: layout, values,
//                            styles and the writer, from the grid to the finished file
//   GridExport/WriterAlone   the same provider calls, recorded once from the layout and
//                            replayed into a fresh XLS writer, to the finished file
//
// The first reports ratio = export / writer (each the fastest of its runs); the target is at
// most 3.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/catalogue.h"
#include "app/datamodule.h"
#include "browser/main_form.h"
#include "controls/grid_view.h"
#include "controls/tree_list.h"
#include "export/grid_export.h"
#include "program/export_action.h"

namespace {

// ---------------------------------------------------------------------------------------
// The provider calls of one export, kept to be replayed into the XLS writer.

struct Call {
  // One recorded provider call: op selects the method, a to e hold its integer arguments in the
  // order it takes them, and value or style holds the rest. Replay reads the fields back in the
  // same way.
  enum Op { DefineSize, ColumnWidth, RowHeight, DefaultStyle, AddStyle, ApplyStyle, MergedStyle, PutValue };
  Op op = DefineSize;
  int a = 0, b = 0, c = 0, d = 0, e = 0;
  cx::ExportValue value;
  cx::TcxCacheCellStyle style{};
};

// Cleared and then filled once, by the recorded export in Window's constructor; every Replay sends
// the whole list.
std::vector<Call> g_calls;

// Returns the new element so the caller can set its value or style; the reference is used before
// the next push, which may reallocate the vector.
Call& Push(Call::Op op, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0) {
  Call& call = g_calls.emplace_back();
  call.op = op;
  call.a = a;
  call.b = b;
  call.c = c;
  call.d = d;
  call.e = e;
  return call;
}

// Records only the calls Replay can repeat: size, widths, heights, styles and values. Every other
// Put, copy, merge and image call is dropped, and images are refused.
class CallRecorder final : public cx::TcxCustomExportProvider, public cx::IcxExportProvider {
public:
  // The type number that ExportGridByType is given to pick this provider once its class is
  // registered.
  static constexpr int kType = 93;
  static cx::TcxIntf<cx::IcxExportProvider> Create(const std::string& name) {
    return cx::TcxIntf<cx::IcxExportProvider>(static_cast<cx::IcxExportProvider*>(new CallRecorder(name)));
  }
  static int ExportType() { return kType; }
  static std::string ExportName() { return "Call recorder"; }

  // Answers its own interface itself, counting one more reference; any other interface is left to
  // the base class.
  bool QueryInterface(const cx::TcxGUID& iid, void** obj) override {
    if (iid == cx::IcxExportProvider::IID) {
      *obj = static_cast<cx::IcxExportProvider*>(this);
      AddRef();
      return true;
    }
    return TcxCustomExportProvider::QueryInterface(iid, obj);
  }
  int AddRef() override { return TcxCustomExportProvider::AddRef(); }
  int Release() override { return TcxCustomExportProvider::Release(); }

  void Commit() override {}
  const cx::TcxCacheCellStyle* StyleOfCell(int, int) override { return nullptr; }
  const cx::TcxCacheCellStyle* StyleAt(int index) override { return styles_->GetStyle(index); }
  // Besides recording the style, registers it in the style manager for this name, so StyleAt can
  // return it by the index given back.
  int AddStyle(cx::TcxCacheCellStyle& style) override {
    Push(Call::AddStyle).style = style;
    return styles_->RegisterStyle(style);
  }
  void PutBoolean(int, int, bool) override {}
  void PutCurrency(int, int, std::int64_t) override {}
  void PutFloat(int, int, double) override {}
  void PutDateTime(int, int, double) override {}
  void PutInteger(int, int, std::int32_t) override {}
  void PutText(int, int, std::string_view) override {}
  void PutWideText(int, int, std::u16string_view) override {}
  void ApplyStyle(int c, int r, int i) override { Push(Call::ApplyStyle, c, r, i); }
  void CopyStyle(int, int, int, int) override {}
  void ApplyStyleRecord(int, int, const cx::TcxCacheCellStyle&) override {}
  void ApplyMergedStyle(int c, int r, int rows, int cols, int i) override {
    Push(Call::MergedStyle, c, r, rows, cols, i);
  }
  void MergeRange(int, int, int, int) override {}
  void PutValue(int c, int r, const cx::ExportValue& v) override {
    Push(Call::PutValue, c, r).value = v;
  }
  void DefineColumnWidth(int c, int w) override { Push(Call::ColumnWidth, c, w); }
  void DefineDefaultStyle(const cx::TcxCacheCellStyle& s) override {
    Push(Call::DefaultStyle).style = s;
  }
  void DefineSize(int cols, int rows, bool grid) override { Push(Call::DefineSize, cols, rows, grid ? 1 : 0); }
  void DefineRowHeight(int r, int h) override { Push(Call::RowHeight, r, h); }
  void PutGraphic(int, int, std::span<const std::uint8_t>) override {}
  void PutImage(int, int, std::span<const std::uint8_t>) override {}
  bool AcceptsImages() override { return false; }

private:
  // Private, so an instance is made only through Create, which hands it out as an interface
  // pointer.
  explicit CallRecorder(const std::string& name)
      : TcxCustomExportProvider(name), styles_(cx::TcxExportStyleManager::GetInstance(name)) {}
  // Empties the style manager instance this recorder was given.
  ~CallRecorder() override { styles_->Clear(); }
  cx::TcxExportStyleManager* styles_;
};

// Sends the recorded calls in their order to a fresh Excel provider for file, then commits it,
// which gives the finished file.
void Replay(const std::string& file) {
  cx::TcxIntf<cx::IcxExportProvider> p = cx::TcxExport::Provider(cx::cxExportToExcel, file);
  for (Call& call : g_calls) {
    switch (call.op) {
      case Call::DefineSize: p->DefineSize(call.a, call.b, call.c != 0); break;
      case Call::ColumnWidth: p->DefineColumnWidth(call.a, call.b); break;
      case Call::RowHeight: p->DefineRowHeight(call.a, call.b); break;
      case Call::DefaultStyle: p->DefineDefaultStyle(call.style); break;
      case Call::AddStyle: p->AddStyle(call.style); break;
      case Call::ApplyStyle: p->ApplyStyle(call.a, call.b, call.c); break;
      case Call::MergedStyle: p->ApplyMergedStyle(call.a, call.b, call.c, call.d, call.e); break;
      case Call::PutValue: p->PutValue(call.a, call.b, call.value); break;
    }
  }
  p->Commit();
}

// ---------------------------------------------------------------------------------------
// The window on the largest page

struct LargestPage {
  std::string territory;
  int page = 0;
  int rows = 0;
};

// Counts the rows each territory's page shows, from the tables with their filter off for a
// moment (the country is focused, so no grid is attached): an area lists its schools
// (school table by ID), a region its area rows (area table by ParentID).
LargestPage FindLargestPage(app::TDataM& dm) {
  // Keyed by territory ID across every subject's school and area tables; for example, an area with
  // 40 schools in one subject beats a region with 35 area rows. Because the comparison is strict,
  // the first territory found keeps a tie.
  LargestPage best;
  for (const catalogue::SubjectEntry& s : catalogue::kSubjects) {
    for (const auto& [table, key] : {std::pair{&dm.SchoolTable(s.pageIndex), "ID"},
                                     std::pair{&dm.AreaTable(s.pageIndex), "ParentID"}}) {
      // Filter off so every row is counted, then turned back on before the next table.
      table->SetFiltered(false);
      std::map<std::string, int> counts;
      const memdata::TField& field = table->FieldByName(key);
      for (int row = 0; row < table->RecordCount(); ++row) ++counts[table->GetValueAt(row, field).AsString()];
      table->SetFiltered(true);
      for (const auto& [territory, n] : counts)
        if (n > best.rows) best = {territory, s.pageIndex, n};
    }
  }
  return best;
}

struct Window {
  app::TDataM dm;
  browser::TMainForm form{dm};
  LargestPage largest;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvant-grid-export-bench";

  Window() {
    // Because W() builds this in a function-local static, a throw here leaves W() unconstructed,
    // and the next call to it tries again.
    if (!form.FormCreate()) throw std::runtime_error("the tables did not load");
    largest = FindLargestPage(dm);
    program::ConnectExport(form);
    form.resize(1280, 800);
    form.show();
    Settle();
    // The territory's record number, minus one, is the tree row to focus.
    const int row = dm.mdRegions.GetRecNoByFieldValue(memdata::Variant(largest.territory), "ID") - 1;
    form.Tree()->SetFocusedRow(row);
    // Each step is settled before the next one, so the grid shows the focused territory before the
    // page is switched.
    Settle();
    form.Pages()->setCurrentIndex(largest.page);
    Settle();
    // Stops when the grid's row count disagrees with the count from the tables, so the page timed
    // is the one counted.
    if (View().DataRowCount() != largest.rows) throw std::runtime_error("the page does not show the rows counted");
    std::filesystem::create_directories(dir);
    cx::TcxExportProviderClass info{&CallRecorder::ExportType, &CallRecorder::ExportName, &CallRecorder::Create};
    // Static, so the address passed to RegisterProviderClass stays valid after the constructor
    // returns.
    static const cx::TcxExportProviderClass recorder = info;
    cx::TcxExport::RegisterProviderClass(&recorder);
    g_calls.clear();
    // The one recorded export: the recorder's type number routes the grid's export through
    // CallRecorder, which fills g_calls.
    cx::ExportGridByType(File("recorded"), CallRecorder::kType, &View().ExportView(), true, true, true, "", "", "", "xls");
    const std::string_view caption = catalogue::SubjectByPage(largest.page).tabCaption;
    std::fprintf(stderr, "largest page: %.*s of %s, %d rows, %zu provider calls\n", static_cast<int>(caption.size()),
                 caption.data(), largest.territory.c_str(), largest.rows, g_calls.size());
  }
  ~Window() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Several rounds, so that events posted while earlier ones are handled are also run.
  static void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  controls::TBandedGridView& View() { return *form.GridView(largest.page); }
  std::string File(const char* name) const { return (dir / name).string(); }
  void Export(const std::string& file) { form.ExportActivePage(QString::fromStdString(file)); }
};

Window& W() {
  static Window w;
  return w;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <class F>
double Fastest(int runs, F&& f) {
  // Starts far above any real run time, so the first run always becomes the best.
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
  }
  return best;
}

// Keeps the fastest export across the iterations and then times the writer alone, best of 20
// replays. For example, an export of 30 ms against a writer of 12 ms gives a ratio of 2.5, within
// the target of 3.
void BM_LargestPage(benchmark::State& state) {
  Window& w = W();
  const std::string file = w.File("page");
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    w.Export(file);
    best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
  }
  const double writer = Fastest(20, [&] { Replay(w.File("writer.xls")); });
  state.counters["rows"] = w.largest.rows;
  state.counters["export_ms"] = best * 1e3;
  state.counters["writer_ms"] = writer * 1e3;
  state.counters["ratio"] = best / writer;
}
// The benchmark runs for at least two seconds, so best is the fastest of several exports.
BENCHMARK(BM_LargestPage)->Name("GridExport/LargestPage")->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WriterAlone(benchmark::State& state) {
  Window& w = W();
  const std::string file = w.File("writer.xls");
  for (auto _ : state) Replay(file);
  // The number of recorded calls that each replay sends.
  state.counters["calls"] = static_cast<double>(g_calls.size());
}
BENCHMARK(BM_WriterAlone)->Name("GridExport/WriterAlone")->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
  // The platform is set only when it is unset or empty, so an explicitly chosen platform is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
