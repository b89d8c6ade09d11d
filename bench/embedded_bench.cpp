// Cost of finding an embedded table by name, and of loading a localisation table of the
// shipped one's size (3,000 + 2,600 entries).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/embedded.h"
#include "app/localizer.h"
#include "controls/texts.h"
#include "memdata/codepage.h"

namespace {

// The thirty table names of the program and the localisation table, as the build lays them out.
struct Names {
  // Both vectors are reserved for every key before the first push_back, so a string already handed
  // to an entry is never moved by a reallocation.
  std::vector<std::string> type, name;
  std::vector<embedded::Entry> entries;
  // Every entry points at this one byte with size 1; the lookups read names only.
  std::byte byte{};
  Names() {
    std::vector<std::pair<std::string, std::string>> keys = {{"RCDATA", "MDREGIONS"}, {"RCDATA", "MDSCTYPE"},
                                                             {"CXLOCALIZATION", "CXLOCALIZATION"}};
    // Fourteen codes give two names each; with MDREGIONS and MDSCTYPE that makes thirty tables,
    // plus the localisation entry.
    for (const char* code : {"UKR", "UHT", "MAT", "PHY", "CHM", "BIO", "GEO", "ENG", "FRE", "GER", "SPA", "RUS", "WHT", "WLT"}) {
      keys.emplace_back("RCDATA", std::string("MD") + code);
      keys.emplace_back("RCDATA", std::string("MD") + code + "_A");
    }
    // Pairs sort by type first and then by name, so CXLOCALIZATION comes before every RCDATA
    // entry.
    std::sort(keys.begin(), keys.end());
    type.reserve(keys.size());
    name.reserve(keys.size());
    for (auto& [t, n] : keys) {
      type.push_back(t);
      name.push_back(n);
      entries.push_back({type.back(), name.back(), &byte, 1});
    }
  }
};

void BM_FindTable(benchmark::State& state) {
  static const Names names;
  const embedded::Registry registry(names.entries);
  // The queries are in mixed case, while the stored names are upper case.
  const char* queries[] = {"mdEng_A", "mdRegions", "mdUKR", "mdWLT_A", "mdSCType"};
  std::size_t i = 0;
  for (auto _ : state) {
    // i++ % 5 cycles through the five queries in turn.
    benchmark::DoNotOptimize(registry.Find(queries[i++ % 5]));
  }
}
BENCHMARK(BM_FindTable);

void BM_FindMissing(benchmark::State& state) {
  static const Names names;
  const embedded::Registry registry(names.entries);
  // No stored name matches this query, so each call is a lookup that finds nothing.
  for (auto _ : state) benchmark::DoNotOptimize(registry.Find("mdXYZ_A"));
}
BENCHMARK(BM_FindMissing);

// Through the program's own table (what the start-up load does).
void BM_FindInProgram(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(embedded::Find(l10n::kTableResource, l10n::kTableResource));
}
BENCHMARK(BM_FindInProgram);

std::string BigTable() {
  std::string utf8 = "[1058]\r\n";
  // 7919 shares no factor with 3000, so i * 7919 % 3000 yields each key from 0 to 2999 once, in
  // scrambled order; for example, i = 1 gives 1919.
  for (int i = 0; i < 3000; ++i) utf8 += "cxSText" + std::to_string(i * 7919 % 3000) + "=\"Текст номер " + std::to_string(i) + " \\nдругий рядок\"\r\n";
  utf8 += "\r\n[1049]\r\n";
  for (int i = 0; i < 2600; ++i) utf8 += "cxSText" + std::to_string(i) + "=\"Текст номер " + std::to_string(i) + "\"\r\n";
  // Load is given the table after Utf8ToCp1251 has converted it.
  return memdata::Utf8ToCp1251(utf8 + "\r\n");
}

void BM_LoadAndSelect(benchmark::State& state) {
  const std::string table = BigTable();
  for (auto _ : state) {
    auto loc = l10n::Localizer::Load(table);
    benchmark::DoNotOptimize(loc.SelectLocale(l10n::kUkrainian));
  }
  // Reports throughput as iterations times the table's size in bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * table.size()));
  controls::ApplyTranslation(nullptr);
}
BENCHMARK(BM_LoadAndSelect)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
