// The sample population through an open-data file and back: orvant-sample-open-data writes it
// (in both encodings), orvant-import reads it, and the tables must be the sample tables built
// into the program, row for row and value for value (the same bytes, in fact), with a
// manifest that counts what the writer meant to be counted and left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "importer/import.h"
#include "memdata/memdataset.h"
#include "tests/common/process.h"
#include "tests/common/temp_dir.h"
#include "tools/sampledata/open_data.h"

namespace fs = std::filesystem;
using testing_support::Quote;
using testing_support::RunCommand;
using testing_support::TempDir;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const sampledata::Population& Population() {
  static const sampledata::Population p =
      sampledata::BuildPopulation(sampledata::ParseTerritories(sampledata::ReadTextFile(ORVANT_TERRITORIES_CSV)));
  return p;
}

// What the writer means the file to hold; the spelling does not change it.
const sampledata::OpenDataStats& WrittenStats() {
  static const sampledata::OpenDataStats stats = sampledata::WriteOpenData(Population(), {}, [](std::string_view) {});
  return stats;
}

std::unique_ptr<memdata::TdxMemData> Load(const fs::path& file) {
  auto t = std::make_unique<memdata::TdxMemData>();
  t->CreateFieldsFromBinaryFile(file.string());
  t->LoadFromBinaryFile(file.string());
  return t;
}

// The same bytes; when not, the first row and field that differ.
void ExpectSameTable(const fs::path& imported, const fs::path& sample) {
  SCOPED_TRACE(imported.filename().string());
  ASSERT_TRUE(fs::exists(imported));
  if (ReadFile(imported) == ReadFile(sample)) return;
  auto a = Load(imported);
  auto b = Load(sample);
  ASSERT_EQ(a->FieldCount(), b->FieldCount());
  ASSERT_EQ(a->RecordCount(), b->RecordCount());
  for (int row = 0; row < a->RecordCount(); ++row) {
    for (int f = 1; f < a->FieldCount(); ++f) {
      const auto x = a->GetValueAt(row, *a->Field(f)), y = b->GetValueAt(row, *b->Field(f));
      if (!(x == y)) {
        ADD_FAILURE() << "row " << row << ", " << a->Field(f)->FieldName() << ": " << x.AsString() << " against "
                      << y.AsString();
        return;
      }
    }
  }
  ADD_FAILURE() << "the same rows and values in other bytes";
}

std::string Sample(const std::string& file) { return std::string(ORVANT_SAMPLE_TABLES_DIR) + "/" + file; }

std::vector<std::string> TableFiles() {
  std::vector<std::string> files = {"mdRegions.DAT", "mdSCType.dat"};
  for (const char* code : {"UKR", "UHT", "MAT", "PHY", "CHM", "BIO", "GEO", "ENG", "FRE", "GER", "SPA", "RUS", "WHT", "WLT"}) {
    files.push_back(std::string("md") + code + ".dat");
    files.push_back(std::string("md") + code + "_A.dat");
  }
  return files;
}

struct Variant {
  const char* what;
  const char* encoding;
  bool lf;
  const char* expectedEncoding;
};

class RoundTrip : public testing::TestWithParam<Variant> {};

TEST_P(RoundTrip, ImportingTheSampleFileGivesTheSampleTables) {
  const Variant& v = GetParam();
  TempDir dir;
  const std::string csv = dir / "sample.csv";
  const std::string extra = dir / "world-subjects.txt";
  const auto wrote = RunCommand(Quote(ORVANT_SAMPLE_OPEN_DATA) + " " + Quote(ORVANT_TERRITORIES_CSV) + " " + Quote(csv) +
                                " --encoding " + v.encoding + (v.lf ? " --lf" : "") + " --subjects-out " + Quote(extra));
  ASSERT_EQ(wrote.code, 0) << wrote.out;

  const std::string out = dir / "set";
  const auto ran = RunCommand(Quote(ORVANT_IMPORT) + " " + Quote(csv) + " --out " + Quote(out) +
                              " --year 2014 --subjects " + Quote(extra));
  ASSERT_EQ(ran.code, 0) << ran.out;
  EXPECT_NE(ran.out.find("100%"), std::string::npos) << ran.out;  // progress on stderr

  for (const std::string& file : TableFiles()) ExpectSameTable(fs::path(out) / file, Sample(file));
  EXPECT_EQ(ReadFile(fs::path(out) / "orvant-import.RC"), ReadFile(Sample("orvant-sample.rc")));

  const std::string manifest = ReadFile(fs::path(out) / "manifest.txt");
  const sampledata::OpenDataStats& stats = WrittenStats();
  auto value = [&](const char* key) { return importer::ManifestValue(manifest, key).value_or("(none)"); };
  EXPECT_EQ(value("year"), "2014");
  EXPECT_EQ(value("encoding"), v.expectedEncoding);
  EXPECT_EQ(value("rows read"), std::to_string(stats.rows));
  EXPECT_EQ(value("distinct OUTID"), std::to_string(stats.rows));
  EXPECT_EQ(value("lines skipped"), "0");
  EXPECT_EQ(value("schools"), std::to_string(Population().schools.size()));
  EXPECT_EQ(value("areas"), "758");
  EXPECT_EQ(value("regions"), "27");
  EXPECT_EQ(manifest.find("new school type"), std::string::npos);
  EXPECT_EQ(manifest.find("territory without classifier code"), std::string::npos);
  for (int s = 0; s < sampledata::kSubjectCount; ++s) {
    const std::string prefix(sampledata::OpenDataPrefix(s));
    std::string expected = "columns " + prefix + "TestStatus, " + prefix + "Ball100; counted " +
                           std::to_string(stats.counted[static_cast<std::size_t>(s)]) + "; left out:";
    for (std::size_t r = 0; r < sampledata::kOmittedReasons; ++r) {
      expected += (r ? ", " : " ") + std::string(importer::LeftOutName(static_cast<importer::LeftOut>(r))) + " " +
                  std::to_string(stats.omitted[static_cast<std::size_t>(s)][r]);
    }
    EXPECT_EQ(value(("subject " + std::string(sampledata::kSubjects[static_cast<std::size_t>(s)].code)).c_str()), expected);
  }
  // Every reason is there to be counted.
  std::array<std::uint64_t, sampledata::kOmittedReasons> reasons{};
  for (const auto& subject : stats.omitted)
    for (std::size_t r = 0; r < reasons.size(); ++r) reasons[r] += subject[r];
  for (std::uint64_t n : reasons) EXPECT_GT(n, 0u);

  if (std::string(v.encoding) != "utf-8-bom") return;
  // Without the sample's own prefixes, world history and literature are unknown columns: their
  // tables are empty and every other table is the same.
  const std::string plain = dir / "plain";
  const auto again = RunCommand(Quote(ORVANT_IMPORT) + " " + Quote(csv) + " --out " + Quote(plain));
  ASSERT_EQ(again.code, 0) << again.out;
  for (const std::string& file : TableFiles()) {
    if (file.starts_with("mdWHT") || file.starts_with("mdWLT")) {
      auto t = Load(fs::path(plain) / file);
      EXPECT_EQ(t->RecordCount(), 0) << file;
      EXPECT_EQ(t->FieldCount(), Load(Sample(file))->FieldCount()) << file;
    } else {
      ExpectSameTable(fs::path(plain) / file, Sample(file));
    }
  }
  const std::string plainManifest = ReadFile(fs::path(plain) / "manifest.txt");
  EXPECT_EQ(importer::ManifestValue(plainManifest, "subject WLT"), "no columns");
  EXPECT_EQ(importer::ManifestValue(plainManifest, "year"), "");
}

INSTANTIATE_TEST_SUITE_P(Encodings, RoundTrip,
                         testing::Values(Variant{"utf8", "utf-8-bom", true, "UTF-8 (BOM)"},
                                         Variant{"cp1251", "windows-1251", false, "Windows-1251"}),
                         [](const auto& p) { return std::string(p.param.what); });

// The import tells schools apart by region, area, settlement, name and type: the sample must
// not hold two schools that agree in all of them, or the import would add them up.
TEST(SampleSchools, NoTwoShareNamePlaceAndType) {
  std::set<std::tuple<std::uint32_t, std::string, std::string, std::int32_t>> seen;
  for (const auto& s : Population().schools)
    EXPECT_TRUE(seen.emplace(s.area, s.placeCode, s.name, s.typeId).second) << s.name;
}

} // namespace
