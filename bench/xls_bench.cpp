// The XLS writer on a subject page of 10,000 rows × 13 columns: time from DefineSize to the
// end of Commit, heap and resident memory above the level before DefineSize, and the same
// sheet written by Python's xlwt for comparison.
//
//   bench_xls                                   both benchmarks
//   bench_xls --benchmark_filter=XlsPage        ours only

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <malloc.h>

#include "export/xls_provider.h"

// ---------------------------------------------------------------------------------------
// Heap accounting: every allocation of the process passes here, so the peak of live bytes
// during the measured part is known exactly.

namespace {
std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

void* Allocate(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  const std::size_t live = gLive += malloc_usable_size(p);
  std::size_t peak = gPeak.load(std::memory_order_relaxed);
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void Free(void* p) noexcept {
  if (!p) return;
  gLive -= malloc_usable_size(p);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }

namespace {

// Resident set: the peak is reset through clear_refs so that it covers the measured part.
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
  return -1;
}

void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// ---------------------------------------------------------------------------------------
// The page: a band row and a column header row above 10,000 records of a subject table.

constexpr int kRecords = 10000;
constexpr int kCols = 13;
constexpr int kHeaderRows = 2;

cx::TColor Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | (g << 8) | (b << 16); }

struct Page {
  std::vector<cx::ExportValue> values;  // row by row
  int defaultStyle = 0;
  int bandStyle = 0;
  int totalBandStyle = 0;
  std::vector<int> headerStyles;   // per column
  std::vector<int> contentStyles;  // per column
};

std::u16string Name(int r) {
  // 40 characters, as the school names of the tables run.
  std::u16string name = u"Загальноосвітня школа І-ІІІ ступенів № " + std::u16string(1, u'0' + r % 10);
  name.resize(40, u' ');
  name[39] = static_cast<char16_t>(u'А' + r % 32);
  return name;
}

double Percent(int r, int k) { return ((r * 7 + k * 13) % 1000) / 100.0; }

cx::TcxCacheCellStyle Style(cx::TcxAlignText align, cx::TColor fill, bool bold) {
  cx::TcxCacheCellStyle s = cx::cxDefaultCellStyle();
  s.AlignText = align;
  s.BrushBkColor = fill;
  s.FontColor = 0;
  if (bold) s.FontStyle = cx::cfsBold;
  for (auto& b : s.Borders) b.LineColor = Rgb(0xA0, 0xA0, 0xA0);
  return s;
}

// Registers the page's styles (about twenty, as the grid layout makes them) and builds its
// values; neither is part of the measurement.
Page MakePage(cx::IcxExportProvider& p) {
  Page page;
  cx::TcxCacheCellStyle def = cx::cxDefaultCellStyle();
  page.defaultStyle = p.AddStyle(def);
  cx::TcxCacheCellStyle band = Style(cx::catCenter, Rgb(0xD4, 0xD0, 0xC8), true);
  page.bandStyle = p.AddStyle(band);
  cx::TcxCacheCellStyle total = Style(cx::catCenter, Rgb(0xC8, 0xD0, 0xD4), true);
  page.totalBandStyle = p.AddStyle(total);
  for (int c = 0; c < kCols; ++c) {
    cx::TcxCacheCellStyle h =
        Style(c < 2 ? cx::catLeft : cx::catCenter, c == 2 ? Rgb(0xC8, 0xD0, 0xD4) : Rgb(0xD4, 0xD0, 0xC8), false);
    page.headerStyles.push_back(p.AddStyle(h));
    // Each score band has its own colour, as the ten percentage columns of the grids do.
    const cx::TColor fill = c < 3 ? Rgb(0xFF, 0xFF, 0xFF) : Rgb(0xFF, 0xF0 - 8 * (c - 3), 0xE0 + 3 * (c - 3));
    cx::TcxCacheCellStyle content = Style(c == 0 ? cx::catLeft : (c == 1 ? cx::catCenter : cx::catRight), fill, false);
    content.SingleLine = c >= 2;
    page.contentStyles.push_back(p.AddStyle(content));
  }
  page.values.reserve(static_cast<std::size_t>(kRecords) * kCols);
  for (int r = 0; r < kRecords; ++r) {
    page.values.push_back(cx::ExportValue::WideText(Name(r)));
    page.values.push_back(cx::ExportValue::WideText(r % 3 ? u"ЗНЗ І-ІІІ ст." : u"Гімназія"));
    page.values.push_back(cx::ExportValue::Int32(10 + r % 500));
    for (int k = 0; k < 10; ++k) page.values.push_back(cx::ExportValue::Double(Percent(r, k)));
  }
  return page;
}

// What the grid layout sends, in its order: sizes, the default style for every cell, then
// each placed item's value and style.
void WritePage(cx::IcxExportProvider& p, const Page& page) {
  const int rows = kHeaderRows + kRecords;
  p.DefineSize(kCols, rows, false);
  for (int c = 0; c < kCols; ++c) p.DefineColumnWidth(c, c == 0 ? 260 : (c == 1 ? 90 : 55));
  p.DefineRowHeight(0, 21);
  p.DefineRowHeight(1, 34);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < kCols; ++c) p.ApplyStyle(c, r, page.defaultStyle);

  p.PutValue(0, 0, cx::ExportValue::WideText(u"Заклад"));
  p.ApplyMergedStyle(0, 0, 1, 2, page.bandStyle);
  p.PutValue(2, 0, cx::ExportValue::WideText(u"Всього"));
  p.ApplyMergedStyle(2, 0, 1, 1, page.totalBandStyle);
  p.PutValue(3, 0, cx::ExportValue::WideText(u"Кількість учасників, що набрали бали, %"));
  p.ApplyMergedStyle(3, 0, 1, 10, page.bandStyle);
  static const char16_t* titles[kCols] = {u"Назва закладу", u"Тип", u"Учасників", u"100-123", u"124-135",
                                          u"136-150", u"151-160", u"161-170", u"171-180", u"181-185",
                                          u"186-190", u"191-195", u"196-200"};
  for (int c = 0; c < kCols; ++c) {
    p.PutValue(c, 1, cx::ExportValue::WideText(titles[c]));
    p.ApplyMergedStyle(c, 1, 1, 1, page.headerStyles[static_cast<std::size_t>(c)]);
  }
  std::size_t i = 0;
  for (int r = 0; r < kRecords; ++r)
    for (int c = 0; c < kCols; ++c) {
      p.PutValue(c, kHeaderRows + r, page.values[i++]);
      p.ApplyMergedStyle(c, kHeaderRows + r, 1, 1, page.contentStyles[static_cast<std::size_t>(c)]);
    }
  p.Commit();
}

// A folder of its own for the files written, removed at exit.
std::string ScratchFolder() {
  struct Folder {
    Folder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "orvant-bench-XXXXXX").string();
      if (!::mkdtemp(pattern.data())) std::abort();
      path = pattern;
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
    std::string path;
  };
  static const Folder folder;
  return folder.path;
}

struct OneRun {
  double seconds;
  double heapMb;
  double rssMb;
  std::uintmax_t fileBytes;
};

OneRun RunOurs(const std::string& file) {
  cx::TcxIntf<cx::IcxExportProvider> provider = cx::TcxExport::Provider(1, file);
  const Page page = MakePage(*provider);
  const std::size_t heapBase = gLive.load();
  gPeak = heapBase;
  ResetPeakRss();
  const long rssBase = StatusKb("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  WritePage(*provider, page);
  const auto end = std::chrono::steady_clock::now();
  OneRun run;
  run.seconds = std::chrono::duration<double>(end - start).count();
  run.heapMb = static_cast<double>(gPeak.load() - heapBase) / (1024.0 * 1024.0);
  run.rssMb = static_cast<double>(StatusKb("VmHWM:") - rssBase) / 1024.0;
  run.fileBytes = std::filesystem::file_size(file);
  return run;
}

// Resident memory says something only the first time: later runs reuse pages the allocator
// kept. So this runs once, first, in a fresh process.
void BM_XlsPageFirstRun(benchmark::State& state) {
  for (auto _ : state) {
    const OneRun run = RunOurs(ScratchFolder() + "/first.xls");
    state.SetIterationTime(run.seconds);
    state.counters["peak_heap_MB"] = run.heapMb;
    state.counters["peak_rss_MB"] = run.rssMb;
  }
}
BENCHMARK(BM_XlsPageFirstRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_XlsPage(benchmark::State& state) {
  const std::string file = ScratchFolder() + "/page.xls";
  double heap = 0;
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    const OneRun run = RunOurs(file);
    state.SetIterationTime(run.seconds);
    heap = std::max(heap, run.heapMb);
    bytes = run.fileBytes;
  }
  state.counters["peak_heap_MB"] = heap;
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_XlsPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)
    ->ReportAggregatesOnly(true);

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The same page written by xlwt in a Python process; the script reports its own time from
// creating the workbook to the end of saving it.
void BM_XlwtComparison(benchmark::State& state) {
  const std::string file = ScratchFolder() + "/xlwt.xls";
  const std::string command = std::string(ORVANT_PYTHON) + " " + ORVANT_XLWT_SCRIPT + " '" + file + "'";
  std::vector<double> xlwt;
  std::vector<double> ours;
  for (auto _ : state) {
    FILE* pipe = ::popen(command.c_str(), "r");
    double seconds = -1;
    if (!pipe || std::fscanf(pipe, "%lf", &seconds) != 1 || ::pclose(pipe) != 0 || seconds <= 0) {
      state.SkipWithError("xlwt run failed");
      return;
    }
    xlwt.push_back(seconds);
    state.SetIterationTime(seconds);
    for (int i = 0; i < 5; ++i) ours.push_back(RunOurs(ScratchFolder() + "/ours.xls").seconds);
  }
  state.counters["xlwt_ms"] = Median(xlwt) * 1000;
  state.counters["ours_ms"] = Median(ours) * 1000;
  state.counters["ratio"] = Median(xlwt) / Median(ours);
}
BENCHMARK(BM_XlwtComparison)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
