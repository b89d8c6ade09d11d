// The memory table on a table shaped like the largest shipped one: 11,219 records of the
// fifteen result fields, about 5.5 MB as a stream.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "memdata/codepage.h"
#include "memdata/memdataset.h"
#include "tests/memdata/result_table.h"

namespace {

using namespace memdata;

constexpr int kRecords = 11219;

using testing_tables::AddResultFields;

// Names of a few hundred characters make the stream about as large as the shipped one.
const std::vector<std::uint8_t>& Stream() {
  // Built on first call and shared by every benchmark below, so the generation cost falls outside
  // any timed loop.
  static const std::vector<std::uint8_t> bytes = [] {
    TdxMemData t;
    AddResultFields(t);
    t.Open();
    // Slot 0 stays a default Variant; slots 1 to 15 are filled for each record.
    std::vector<Variant> v(16);
    const char* pcts[] = {"6.521739130435", "33.333333333333", "0", "12.5", "17.391304347826"};
    for (int i = 0; i < kRecords; ++i) {
      // Region cycles 1 to 27 and the middle part 100 to 799. Because 27 and 700 share no factor,
      // the pair repeats only after 18,900 records, so all 11,219 IDs are distinct. For example, i
      // = 30 gives ID "0413000000" and parent "0400000000".
      int region = 1 + (i % 27);
      char id[16], parent[16];
      std::snprintf(id, sizeof id, "%02d%03d00000", region, 100 + i % 700);
      std::snprintf(parent, sizeof parent, "%02d00000000", region);
      v[1] = Variant(id);
      v[2] = Variant(parent);
      // size() counts bytes, and Cyrillic letters take two each in UTF-8, so the loop stops at 200
      // bytes, not 200 letters.
      std::string name = "Загальноосвітня школа І-ІІІ ступенів №" + std::to_string(i) + " ";
      while (name.size() < 200) name += "Вінницької міської ради ";
      v[3] = Variant(name);
      v[4] = Variant(1 + i % 10);
      // Column b of record i takes pcts[(i + b) % 5]; for example, i = 3 and b = 4 give "0".
      for (int b = 0; b < 10; ++b) v[static_cast<std::size_t>(5 + b)] = Variant::Decimal(pcts[(i + b) % 5]);
      v[15] = Variant(1 + i % 90);
      t.AppendRecord(v);
    }
    TMemoryStream s;
    t.SaveToStream(s);
    return s.Bytes();
  }();
  return bytes;
}

void BM_LoadFromStream(benchmark::State& state) {
  const auto& bytes = Stream();
  // The same table is reloaded on every iteration.
  TdxMemData t;
  AddResultFields(t);
  long allocations = 0;
  for (auto _ : state) {
    TReadOnlyMemoryStream in(bytes);
    long before = AllocationCount();
    t.LoadFromStream(in);
    // Only the last iteration's count is kept, so the allocs_per_record counter reports that
    // iteration's count.
    allocations = AllocationCount() - before;
    benchmark::DoNotOptimize(t.RecordCount());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long>(bytes.size()));
  state.counters["records"] = t.RecordCount();
  state.counters["stream_MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.counters["allocs_per_record"] = static_cast<double>(allocations) / kRecords;
}
BENCHMARK(BM_LoadFromStream)->Unit(benchmark::kMillisecond);

void BM_SaveToStream(benchmark::State& state) {
  TdxMemData t;
  AddResultFields(t);
  TReadOnlyMemoryStream in(Stream());
  // The load happens before the loop and is not timed; only saving is measured.
  t.LoadFromStream(in);
  for (auto _ : state) {
    TMemoryStream out;
    t.SaveToStream(out);
    benchmark::DoNotOptimize(out.Size());
  }
  // The rate is taken from the input stream's size, not from what SaveToStream produced.
  state.SetBytesProcessed(state.iterations() * static_cast<long>(Stream().size()));
}
BENCHMARK(BM_SaveToStream)->Unit(benchmark::kMillisecond);

// Re-filters the table with a handler that reads two string fields per record, as the
// territory filter does: straight from the record (the program's way) or through values.
void RefilterWith(benchmark::State& state, bool throughValues) {
  TdxMemData t;
  AddResultFields(t);
  TReadOnlyMemoryStream in(Stream());
  t.LoadFromStream(in);
  // The handlers capture these references, so they rely on t outliving the filter, which it does
  // within this function.
  TField& id = t.FieldByName("ID");
  TField& parent = t.FieldByName("ParentID");
  if (throughValues) {
    t.SetOnFilterRecord([&](TDataSet&, bool& accept) {
      // Only record i = 9103 matches (9103 % 27 = 4 and 9103 % 700 = 3), so the visible counter
      // should read 1.
      accept = parent.AsString() == "0500000000" && id.AsString() == "0510300000";
    });
  } else {
    t.SetOnFilterRecord([&](TDataSet&, bool& accept) {
      accept = parent.AnsiView() == "0500000000" && id.AnsiView() == "0510300000";
    });
  }
  t.SetFiltered(true);
  for (auto _ : state) {
    // Each call runs the handler over all 11,219 records again.
    t.UpdateFilters();
    benchmark::DoNotOptimize(t.RecordCount());
  }
  state.counters["visible"] = t.RecordCount();
}

void BM_UpdateFilters(benchmark::State& state) { RefilterWith(state, false); }
BENCHMARK(BM_UpdateFilters)->Unit(benchmark::kMicrosecond);

void BM_UpdateFiltersByValue(benchmark::State& state) { RefilterWith(state, true); }
BENCHMARK(BM_UpdateFiltersByValue)->Unit(benchmark::kMicrosecond);

// Lookup by ID on an unsorted territory-sized table; the argument is the position found.
void BM_LookupById(benchmark::State& state) {
  TdxMemData t;
  t.Add<TStringField>("ID", 10);
  t.Add<TStringField>("ParentID", 10);
  t.Add<TStringField>("TerName", 150);
  t.Open();
  for (int i = 0; i < 786; ++i) {
    char id[16];
    // The IDs run from "0000000000" up to "0000785000" in steps of 1000.
    std::snprintf(id, sizeof id, "%010d", i * 1000);
    t.AppendRecord({Variant(), Variant(id), Variant("0000000000"), Variant("Територія " + std::to_string(i))});
  }
  char key[16];
  // An argument of 393 looks up "0000393000", near the middle; 785 is the last record appended.
  std::snprintf(key, sizeof key, "%010d", static_cast<int>(state.range(0)) * 1000);
  Variant k(key);
  for (auto _ : state) benchmark::DoNotOptimize(t.Lookup("ID", k, "TerName"));
}
BENCHMARK(BM_LookupById)->Arg(393)->Arg(785)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
