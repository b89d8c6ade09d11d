// Cost of the memory table's sorted field and indexes: Locate through the sorted field and
// through an index (and the scan they replace), sorting 100,000 records, and keeping a
// sorted table in order after an edit.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "memdata/collation.h"
#include "memdata/memindex.h"

using namespace memdata;

namespace {

// School-like names in Ukrainian: a few words and a number, about one value in ten repeated.
std::vector<std::string> Names(int n) {
  static const char* const first[] = {"Загальноосвітня", "Спеціалізована", "Вечірня", "Гімназія", "Ліцей", "Колегіум",
                                      "Навчально-виховний", "Приватна", "Обласна", "Міська"};
  static const char* const second[] = {"школа", "гімназія", "комплекс", "ліцей", "школа-інтернат", "заклад"};
  static const char* const third[] = {"І-ІІІ ступенів", "ІІ-ІІІ ступенів", "з поглибленим вивченням", "імені Т.Г.Шевченка",
                                      "імені Лесі Українки", "Київської області", "м.Житомира", "№"};
  std::mt19937 rng(2014);
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (i > 0 && rng() % 10 == 0) {
      out.push_back(out[rng() % out.size()]);
      continue;
    }
    out.push_back(std::string(first[rng() % 10]) + " " + second[rng() % 6] + " " + third[rng() % 8] + " " +
                  std::to_string(rng() % 1000));
  }
  return out;
}

enum class Kind { Sorted, Indexed, Plain };

// One table per size and kind, built once: "SCName" holds the names, "K" a random number.
TdxMemData& Table(int n, Kind kind) {
  static std::map<std::pair<int, Kind>, std::unique_ptr<TdxMemData>> tables;
  auto& slot = tables[{n, kind}];
  if (slot) return *slot;
  SetCollationLocale("uk_UA");
  slot = std::make_unique<TdxMemData>("mdBench");
  TdxMemData& t = *slot;
  t.Add<TStringField>("SCName", 120);
  t.Add<TIntegerField>("K");
  t.Open();
  std::mt19937 rng(7);
  for (const std::string& name : Names(n)) t.AppendRecord({Variant(), Variant(name), Variant(static_cast<int>(rng()))});
  if (kind == Kind::Sorted) t.SetSortedField("SCName");
  if (kind == Kind::Indexed) t.Indexes().Add().SetFieldName("SCName");
  t.First();
  return t;
}

void LocateName(benchmark::State& state, Kind kind) {
  const int n = static_cast<int>(state.range(0));
  TdxMemData& t = Table(n, kind);
  const std::vector<std::string> names = Names(n);
  std::vector<Variant> keys;
  std::mt19937 rng(1);
  for (int i = 0; i < 1024; ++i) keys.emplace_back(names[rng() % names.size()]);
  t.Locate("SCName", keys[0], loNone);  // an index is built on its first use
  std::size_t i = 0;
  for (auto _ : state) {
    bool found = t.Locate("SCName", keys[i++ % keys.size()], loNone);
    benchmark::DoNotOptimize(found);
  }
}

void BM_LocateSorted(benchmark::State& state) { LocateName(state, Kind::Sorted); }
BENCHMARK(BM_LocateSorted)->Arg(10000)->Arg(100000);

void BM_LocateIndexed(benchmark::State& state) { LocateName(state, Kind::Indexed); }
BENCHMARK(BM_LocateIndexed)->Arg(10000)->Arg(100000);

// The scan that the two above replace, for scale.
void BM_LocateScan(benchmark::State& state) { LocateName(state, Kind::Plain); }
BENCHMARK(BM_LocateScan)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Sorting 100,000 records that are in random order (sorted by the random number).
void BM_ApplySort(benchmark::State& state) {
  TdxMemData& t = Table(static_cast<int>(state.range(0)), Kind::Plain);
  for (auto _ : state) {
    state.PauseTiming();
    t.SetSortedField("K");
    state.ResumeTiming();
    t.SetSortedField("SCName");
  }
  t.SetSortedField("");
}
BENCHMARK(BM_ApplySort)->Arg(100000)->Unit(benchmark::kMillisecond);

// Editing the sorted value of one record, which then moves to its place; the same edit on an
// unsorted table shows what the move adds.
void EditName(benchmark::State& state, Kind kind) {
  const int n = static_cast<int>(state.range(0));
  TdxMemData& t = Table(n, kind);
  const std::vector<std::string> names = Names(n);
  std::mt19937 rng(3);
  for (auto _ : state) {
    t.SetRecNo(static_cast<int>(rng() % static_cast<unsigned>(n)) + 1);
    t.Edit();
    t.FieldByName("SCName").SetValue(Variant(names[rng() % names.size()]));
    t.Post();
  }
}

void BM_EditSorted(benchmark::State& state) { EditName(state, Kind::Sorted); }
BENCHMARK(BM_EditSorted)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_EditUnsorted(benchmark::State& state) { EditName(state, Kind::Plain); }
BENCHMARK(BM_EditUnsorted)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
