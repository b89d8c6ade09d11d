// Writes the thirty sample tables of the program as table streams, and the resource script
// that builds them in: orvant_sample_tables TERRITORIES.csv OUTDIR
//
// The tables are derived from the sample population (tools/sampledata), so the same bytes
// come out of every build.
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/strings.h"
#include "memdata/memdataset.h"
#include "tools/sampledata/tables.h"

namespace {

using namespace memdata;

// Writes each table through a memory table laid out as the maintenance window lays it out,
// and remembers the resource script lines in the order written.
class StreamSink : public sampledata::TableSink {
public:
  explicit StreamSink(std::filesystem::path dir) : dir_(std::move(dir)) {}

  void Territories(std::string_view name, std::span<const sampledata::Territory> rows) override {
    TdxMemData t;
    t.Add<TStringField>("ID", 10);
    t.Add<TStringField>("ParentID", 10);
    t.Add<TStringField>("TerName", 150);
    t.Open();
    for (const auto& r : rows)
      t.AppendRecord({Variant(), Variant(r.id), r.parentId ? Variant(*r.parentId) : Variant(), Variant(r.name)});
    // The maintenance window writes this one file as ".DAT" and names it ".dat" in the script.
    Save(t, std::string(name), std::string(name) + ".DAT", std::string(name) + ".dat");
  }

  void SchoolTypes(std::string_view name, std::span<const sampledata::SchoolType> rows) override {
    TdxMemData t;
    t.Add<TIntegerField>("TypeID");
    t.Add<TStringField>("TypeName", 70);
    t.Open();
    for (const auto& r : rows) t.AppendRecord({Variant(), Variant(r.typeId), Variant(std::string(r.typeName))});
    Save(t, std::string(name), std::string(name) + ".dat");
  }

  void Results(const sampledata::ResultTable& table) override {
    const auto info = sampledata::InfoOf(table.layout);
    TdxMemData t;
    t.Add<TStringField>("ID", 10);
    t.Add<TStringField>("ParentID", 10);
    t.Add<TStringField>("SCName", info.scNameSize);
    t.Add<TIntegerField>("ScTypeID");
    for (int i = 1; i <= 10; ++i) {
      std::string n = base::Cat("C", std::to_string(i), "Per");
      if (info.percentStorage == sampledata::PercentStorage::Bcd) t.Add<TBCDField>(n);
      else t.Add<TFMTBCDField>(n);
    }
    t.Add<TIntegerField>("C");
    t.Open();
    std::vector<Variant> values(16);
    for (const auto& r : table.rows) {
      values[1] = Variant(r.id);
      values[2] = Variant(r.parentId);
      values[3] = Variant(r.scName);
      values[4] = Variant(r.scTypeId);
      for (int b = 0; b < 10; ++b) values[static_cast<std::size_t>(5 + b)] = Variant::Decimal(r.Percent(b).ToString());
      values[15] = Variant(r.c);
      t.AppendRecord(values);
    }
    Save(t, table.name, table.name + ".dat");
  }

  const std::string& Script() const { return script_; }

private:
  void Save(TdxMemData& t, const std::string& resource, const std::string& file, std::string scriptFile = {}) {
    t.SaveToBinaryFile((dir_ / file).string());
    script_ += resource + " RCDATA " + (scriptFile.empty() ? file : scriptFile) + "\r\n";
  }

  std::filesystem::path dir_;
  std::string script_;
};

} // namespace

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
    StreamSink sink(out);
    sampledata::EmitTables(tables, sink);
    const std::string& script = sink.Script();
    WriteFileAtomically((out / "orvant-sample.rc").string(), script.data(), script.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvant_sample_tables: %s\n", e.what());
    return 1;
  }
  return 0;
}
