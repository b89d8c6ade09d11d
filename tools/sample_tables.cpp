// Writes the thirty sample tables of the program as table streams, and the resource script
// that builds them in: orvant_sample_tables TERRITORIES.csv OUTDIR
//
// The tables are derived from the sample population (tools/sampledata), so the same bytes
// come out of every build.
#include <cstdio>
#include <filesystem>
#include <string>

#include "memdata/stream.h"
#include "tools/sampledata/table_files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvant_sample_tables TERRITORIES.csv OUTDIR\n");
    return 2;
  }
  try {
    std::filesystem::path out(argv[2]);
    std::filesystem::create_directories(out);
    auto territories = sampledata::ParseTerritories(sampledata::ReadTextFile(argv[1]));
    auto population = sampledata::BuildPopulation(territories);
    auto tables = sampledata::DeriveTables(population);
    const auto files = sampledata::TableFiles(tables, sampledata::kSchoolTypes);
    for (const auto& f : files) memdata::WriteFileAtomically((out / f.file).string(), f.bytes.data(), f.bytes.size());
    const std::string script = sampledata::ResourceScript(files);
    memdata::WriteFileAtomically((out / "orvant-sample.rc").string(), script.data(), script.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvant_sample_tables: %s\n", e.what());
    return 1;
  }
  return 0;
}
