// What the sample-data step costs at build time: reading the territory list, building the
// population and deriving the twenty-eight result tables.

#include <benchmark/benchmark.h>

#include "tools/sampledata/tables.h"

namespace {

using namespace sampledata;

const std::string& TerritoryText() {
  static const std::string text = ReadTextFile(ORVANT_TERRITORIES_CSV);
  return text;
}

void BM_ParseTerritories(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ParseTerritories(TerritoryText()));
}
BENCHMARK(BM_ParseTerritories)->Unit(benchmark::kMillisecond);

void BM_BuildPopulation(benchmark::State& state) {
  const auto territories = ParseTerritories(TerritoryText());
  for (auto _ : state) benchmark::DoNotOptimize(BuildPopulation(territories));
}
BENCHMARK(BM_BuildPopulation)->Unit(benchmark::kMillisecond);

void BM_DeriveTables(benchmark::State& state) {
  const Population population = BuildPopulation(ParseTerritories(TerritoryText()));
  for (auto _ : state) benchmark::DoNotOptimize(DeriveTables(population));
}
BENCHMARK(BM_DeriveTables)->Unit(benchmark::kMillisecond);

// The whole step as the build runs it, from the file to the tables.
void BM_FileToTables(benchmark::State& state) {
  for (auto _ : state) {
    const Population population = BuildPopulation(ParseTerritories(ReadTextFile(ORVANT_TERRITORIES_CSV)));
    benchmark::DoNotOptimize(DeriveTables(population));
  }
}
BENCHMARK(BM_FileToTables)->Unit(benchmark::kMillisecond);

} // namespace
