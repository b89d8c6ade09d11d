// The sample population and its thirty tables: the shipped figures, the named cases, the
// row invariants, determinism and the plausibility of the scores.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "memdata/codepage.h"
#include "tools/sampledata/tables.h"

namespace sampledata {
namespace {

// Holds one seed's population together with the tables derived from it, so tests can check the
// tables against the people behind them.
struct Built {
  Population population;
  SampleTables tables;
};

// Builds from scratch on every call, reading the territory CSV named by ORVANT_TERRITORIES_CSV;
// the population is stored first because DeriveTables reads it. The determinism test calls this
// directly to get a second build that shares nothing with the cache.
std::unique_ptr<Built> Build(std::uint64_t seed) {
  auto built = std::make_unique<Built>();
  built->population = BuildPopulation(ParseTerritories(ReadTextFile(ORVANT_TERRITORIES_CSV)), seed);
  built->tables = DeriveTables(built->population);
  return built;
}

// One build per seed for the whole run.
const Built& BuiltWith(std::uint64_t seed) {
  // Entries are never erased, so the references handed out stay valid for the whole run, and each
  // seed is built at most once however many tests ask for it.
  static std::map<std::uint64_t, std::unique_ptr<Built>> cache;
  auto& slot = cache[seed];
  if (!slot) slot = Build(seed);
  return *slot;
}

// Maps the subject code to its index and takes the table at that position; school and area tables
// share one subject order, so the same index serves both, and at() throws if the index is past the
// end.
const ResultTable& SchoolTable(const Built& b, std::string_view code) {
  return b.tables.schoolTables.at(static_cast<std::size_t>(*SubjectIndex(code)));
}
const ResultTable& AreaTable(const Built& b, std::string_view code) {
  return b.tables.areaTables.at(static_cast<std::size_t>(*SubjectIndex(code)));
}

// A decimal text back to units of 10^-12, independently of Decimal12.
std::int64_t ParseScaled(const std::string& text) {
  const std::size_t dot = text.find('.');
  // Worked example: "12.5" gives 12 * 10^12, then the fraction "5" is padded to "500000000000" and
  // added, 12500000000000 in all. Text without a dot is taken whole as the integer part.
  std::int64_t value = std::stoll(text.substr(0, dot)) * 1'000'000'000'000;
  if (dot != std::string::npos) {
    std::string fraction = text.substr(dot + 1);
    EXPECT_LE(fraction.size(), 12u) << text;
    // A trailing zero such as "12.50" counts as a failure, so the text form must be the shortest
    // one.
    EXPECT_NE(fraction.back(), '0') << "trailing zero in " << text;
    fraction.resize(12, '0');
    value += std::stoll(fraction);
  }
  return value;
}

// Expected sizes for one subject: rows in its school table, rows in its area table, and distinct
// areas among the area rows. Area rows outnumber areas because one area can have a row for each
// school type, as Mohyliv-Podilskyi's five rows below show.
struct Figures {
  std::string_view code;
  std::size_t schoolRows, areaRows, areas;
};

// Listed in the order EmitTables writes the subjects; EmitsTheThirtyTablesInOrder builds its
// expected calls from this order, so reordering entries breaks that test. UKR's 758 areas equal
// the area count the territory test expects, so every area has a Ukrainian row.
constexpr Figures kShipped[] = {
    {"UKR", 11219, 1611, 758}, {"UHT", 10727, 1599, 755}, {"MAT", 10848, 1597, 756},
    {"PHY", 8727, 1546, 752},  {"CHM", 8109, 1533, 747},  {"BIO", 10372, 1582, 751},
    {"GEO", 8729, 1555, 753},  {"ENG", 7735, 1560, 754},  {"FRE", 251, 197, 164},
    {"GER", 1025, 587, 418},   {"SPA", 66, 56, 52},       {"RUS", 1770, 792, 549},
    {"WHT", 3167, 1160, 691},  {"WLT", 4075, 1259, 709},
};

// --- Figures and invariants, for the sample's seed and for others: the model reaches them
// by construction, not by a lucky seed.

class SampleModel : public ::testing::TestWithParam<std::uint64_t> {
 protected:
  // All tests of the suite share one cached build per seed.
  const Built& built() const { return BuiltWith(GetParam()); }
};

// Looks each table up by code, not by position, so this test does not depend on the order of
// kShipped.
TEST_P(SampleModel, ShippedRecordCounts) {
  for (const Figures& f : kShipped) {
    const ResultTable& schools = SchoolTable(built(), f.code);
    const ResultTable& areas = AreaTable(built(), f.code);
    std::set<std::string> ids;
    for (const ResultRow& row : areas.rows) ids.insert(row.id);
    EXPECT_EQ(schools.rows.size(), f.schoolRows) << f.code;
    EXPECT_EQ(areas.rows.size(), f.areaRows) << f.code;
    EXPECT_EQ(ids.size(), f.areas) << f.code;
  }
}

TEST_P(SampleModel, VinnytsiaOnTheUkrainianPage) {
  const ResultTable& areas = AreaTable(built(), "UKR");
  std::set<std::string> ids;
  std::set<std::int32_t> mohylivTypes;
  int rows = 0, mohylivRows = 0;
  for (const ResultRow& row : areas.rows) {
    // Only rows whose parent is the Vinnytsia region count: 55 rows spread over 35 areas.
    if (row.parentId != "0500000000") continue;
    ++rows;
    ids.insert(row.id);
    // Mohyliv-Podilskyi must have five rows, each with a different school type, all carrying the
    // area's name.
    if (row.id == "0510400000") {
      ++mohylivRows;
      mohylivTypes.insert(row.scTypeId);
      EXPECT_EQ(row.scName, "м.Могилів-Подільський");
    }
  }
  EXPECT_EQ(rows, 55);
  EXPECT_EQ(ids.size(), 35u);
  EXPECT_EQ(mohylivRows, 5);
  EXPECT_EQ(mohylivTypes.size(), 5u);

  int zhmerynka = 0;
  // Zhmerynka must have exactly six rows in the Ukrainian school table.
  for (const ResultRow& row : SchoolTable(built(), "UKR").rows)
    if (row.id == "0510300000" && row.parentId == "0500000000") ++zhmerynka;
  EXPECT_EQ(zhmerynka, 6);
}

TEST_P(SampleModel, SpanishRowsOfVinnytsiaAndKyiv) {
  // No Spanish row may fall under Vinnytsia, in either the school or the area table.
  for (const ResultTable* table : {&SchoolTable(built(), "SPA"), &AreaTable(built(), "SPA")})
    for (const ResultRow& row : table->rows) EXPECT_NE(row.parentId, "0500000000") << table->name << " " << row.scName;

  // Counts Kyiv's Spanish area rows per area; the counts are compared as a multiset, so which area
  // has which count does not matter.
  std::map<std::string, int> kyivRowsPerArea;
  for (const ResultRow& row : AreaTable(built(), "SPA").rows)
    if (row.parentId == "8000000000") ++kyivRowsPerArea[row.id];
  std::multiset<int> shape;
  for (const auto& [id, n] : kyivRowsPerArea) shape.insert(n);
  EXPECT_EQ(shape, (std::multiset<int>{1, 1, 2, 2}));  // six rows, four areas, two with two types
}

TEST_P(SampleModel, EveryRowKeepsTheTableInvariants) {
  // Indexes areas by code so that each row's id can be checked to exist and, in area tables, to
  // carry the area's own name.
  std::map<std::string, const Area*> areas;
  for (const Area& a : built().population.areas) areas[a.code] = &a;
  const std::set<std::int32_t> types{1, 3, 5, 8, 9, 10};

  for (const auto* group : {&built().tables.schoolTables, &built().tables.areaTables}) {
    for (const ResultTable& table : *group) {
      std::set<std::pair<std::string, std::int32_t>> keys;
      for (const ResultRow& row : table.rows) {
        SCOPED_TRACE(table.name + " " + row.id + " " + row.scName);
        ASSERT_TRUE(areas.contains(row.id));
        // The parent is the region: the id's first two digits followed by eight zeros, so
        // "0510400000" gives "0500000000".
        EXPECT_EQ(row.parentId, row.id.substr(0, 2) + "00000000");
        EXPECT_TRUE(types.contains(row.scTypeId));
        // c is the row's participant count; it must be at least one and equal the sum of the ten
        // band counts.
        EXPECT_GE(row.c, 1);
        std::int32_t sum = 0;
        std::int64_t percent = 0;
        for (int b = 0; b < kBandCount; ++b) {
          EXPECT_GE(row.bandCounts[static_cast<std::size_t>(b)], 0);
          sum += row.bandCounts[static_cast<std::size_t>(b)];
          // Each percentage goes through its text form and back to 10^-12 units, so the check
          // covers what is written, not an internal value.
          percent += ParseScaled(row.Percent(b).ToString());
        }
        EXPECT_EQ(sum, row.c);
        // Ten values rounded to twelve places: at most 5e-12 off, far inside 1e-9.
        EXPECT_LE(std::llabs(percent - 100'000'000'000'000), 1000) << percent;
        // The name must survive a round trip through CP1251, and its CP1251 byte length, not its
        // UTF-8 length, must fit the column width of the table's layout.
        const std::string cp1251 = memdata::Utf8ToCp1251(row.scName);
        EXPECT_EQ(memdata::Cp1251ToUtf8(cp1251), row.scName);
        EXPECT_LE(cp1251.size(), static_cast<std::size_t>(InfoOf(table.layout).scNameSize));
        if (table.layout == TableLayout::Area) {
          EXPECT_EQ(row.scName, areas.at(row.id)->name);
          // An area table holds one row per area and school type; emplace reports a repeated pair.
          EXPECT_TRUE(keys.emplace(row.id, row.scTypeId).second) << "duplicate area and type";
        }
      }
    }
  }
}

TEST_P(SampleModel, AreaRowsAreTheSumsOfTheirSchools) {
  // Sums each subject's school rows per area and school type; the area table must then hold
  // exactly one row per such pair, with exactly those counts.
  for (int s = 0; s < kSubjectCount; ++s) {
    const ResultTable& schools = built().tables.schoolTables[static_cast<std::size_t>(s)];
    const ResultTable& areas = built().tables.areaTables[static_cast<std::size_t>(s)];
    std::map<std::pair<std::string, std::int32_t>, std::array<std::int32_t, kBandCount>> sums;
    for (const ResultRow& row : schools.rows) {
      auto& sum = sums[{row.id, row.scTypeId}];
      for (std::size_t b = 0; b < sum.size(); ++b) sum[b] += row.bandCounts[b];
    }
    // Equal sizes, every area row finding its pair and the uniqueness checked above together rule
    // out area rows without schools and schools without an area row.
    ASSERT_EQ(areas.rows.size(), sums.size()) << schools.name;
    for (const ResultRow& row : areas.rows) {
      const auto it = sums.find({row.id, row.scTypeId});
      ASSERT_NE(it, sums.end()) << areas.name << " " << row.id;
      // The percentages follow from these counts by one function, which the decimal tests
      // check on its own; comparing it with itself here would prove nothing.
      EXPECT_EQ(row.bandCounts, it->second) << areas.name << " " << row.id << " " << row.scTypeId;
    }
  }
}

// Three seeds, the sample's own and two others, so every figure above must hold by construction.
INSTANTIATE_TEST_SUITE_P(Seeds, SampleModel, ::testing::Values(kSampleSeed, std::uint64_t{1}, std::uint64_t{0xC0FFEE}));

// --- The population behind the tables.

const Built& Sample() { return BuiltWith(kSampleSeed); }

TEST(SamplePopulation, SchoolsCandidatesAndScoresHangTogether) {
  const Population& pop = Sample().population;
  // Ids run 1, 2, 3... in the order areas, their schools and their candidates are walked, which
  // proves schools are stored grouped by area in area order and candidates grouped by school.
  std::int32_t nextSchool = 1, nextCandidate = 1;
  for (const Area& area : pop.areas) {
    SCOPED_TRACE(area.name);
    ASSERT_GE(area.schoolCount, 1u);
    std::set<std::string> names;
    for (const School& school : pop.SchoolsOf(area)) {
      EXPECT_EQ(school.id, nextSchool++);
      // school.area and candidate.school are indices into the population's vectors; comparing
      // addresses checks that they point back to the element being walked.
      EXPECT_EQ(&pop.areas[school.area], &area);
      EXPECT_TRUE(names.insert(school.name).second) << "two schools named " << school.name;
      ASSERT_EQ(school.placeCode.size(), 10u);
      // The first five characters of a school's place code must match those of its area's code.
      EXPECT_EQ(school.placeCode.substr(0, 5), area.code.substr(0, 5));
      ASSERT_GE(school.candidateCount, 1u);
      for (const Candidate& candidate : pop.CandidatesOf(school)) {
        EXPECT_EQ(candidate.id, nextCandidate++);
        EXPECT_EQ(&pop.schools[candidate.school], &school);
        const auto scores = pop.ScoresOf(candidate);
        ASSERT_FALSE(scores.empty());
        EXPECT_EQ(scores.front().subject, 0) << "every candidate takes Ukrainian";
        // Scores lie between 200 and 400 half points and come in strictly ascending subject order,
        // which also rules out two scores in one subject.
        for (std::size_t i = 0; i < scores.size(); ++i) {
          EXPECT_GE(scores[i].halfPoints, 200);
          EXPECT_LE(scores[i].halfPoints, 400);
          if (i > 0) {
            EXPECT_LT(scores[i - 1].subject, scores[i].subject);
          }
        }
      }
    }
  }
  // Together with the sequential ids, these show that every school and every candidate was reached
  // exactly once.
  EXPECT_EQ(nextSchool - 1, static_cast<std::int32_t>(pop.schools.size()));
  EXPECT_EQ(nextCandidate - 1, static_cast<std::int32_t>(pop.candidates.size()));
}

// Subject totals of a table: participants per band.
std::array<double, kBandCount> Shares(const ResultTable& table) {
  // Adds each band's counts over all rows and divides by the summed c, giving the percent of the
  // subject's candidates in each band; 30 of 600 candidates in band 0 gives 5.0.
  std::array<double, kBandCount> shares{};
  double total = 0;
  for (const ResultRow& row : table.rows) {
    for (std::size_t b = 0; b < shares.size(); ++b) shares[b] += row.bandCounts[b];
    total += row.c;
  }
  for (double& s : shares) s = 100 * s / total;
  return shares;
}

TEST(SamplePopulation, ScoresLookLikeAnExam) {
  for (int s = 0; s < kSubjectCount; ++s) {
    const auto shares = Shares(Sample().tables.areaTables[static_cast<std::size_t>(s)]);
    SCOPED_TRACE(std::string(kSubjects[static_cast<std::size_t>(s)].code));
    // The middle bands carry most candidates; a perfect 200 is rare.
    EXPECT_GT(shares[2] + shares[3] + shares[4], 40.0);
    EXPECT_LT(shares[9], 0.5);
    // Every band but the tenth must be used; the tenth is checked for UKR alone below.
    for (std::size_t b = 0; b < 9; ++b) EXPECT_GT(shares[b], 0.0) << "band " << b + 1;
  }
  EXPECT_GT(Shares(AreaTable(Sample(), "UKR")).at(9), 0.0) << "some candidates reach 200";

  // Subjects differ: English is scored higher than mathematics.
  const auto eng = Shares(AreaTable(Sample(), "ENG"));
  const auto mat = Shares(AreaTable(Sample(), "MAT"));
  // Compares bands 7 to 9 and band 1 with a margin of two points, so a narrow difference does not
  // pass.
  EXPECT_GT(eng[6] + eng[7] + eng[8], mat[6] + mat[7] + mat[8] + 2.0);
  EXPECT_LT(eng[0], mat[0] - 2.0);

  // Areas differ: among areas with many candidates the lowest band's share varies widely.
  double lowest = 100, highest = 0;
  for (const ResultRow& row : AreaTable(Sample(), "UKR").rows) {
    // Areas under 300 candidates are skipped, so small samples cannot widen the spread by chance.
    if (row.c < 300) continue;
    const double share = 100.0 * row.bandCounts[0] / row.c;
    lowest = std::min(lowest, share);
    highest = std::max(highest, share);
  }
  EXPECT_GT(highest - lowest, 8.0);
}

// --- Determinism.

// FNV-1a over every field of the population and of the tables, percentages as text.
class Fingerprint {
 public:
  void Add(std::string_view bytes) {
    // Each byte is XORed into the hash, which is then multiplied by the FNV prime; a closing 0xFF
    // byte, which never occurs in valid UTF-8 or in decimal digits, keeps "ab","c" and "a","bc"
    // apart.
    for (unsigned char c : bytes) hash_ = (hash_ ^ c) * 0x100000001B3ULL;
    hash_ = (hash_ ^ 0xFF) * 0x100000001B3ULL;  // field separator
  }
  // Numbers are hashed as decimal text, so the result does not depend on integer width or byte
  // order.
  void Add(std::int64_t n) { Add(std::to_string(n)); }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325ULL;
};

std::uint64_t FingerprintOf(const Built& b) {
  Fingerprint f;
  const Population& pop = b.population;
  for (const Area& a : pop.areas) {
    f.Add(a.code);
    f.Add(static_cast<int>(a.kind));
    f.Add(a.schoolCount);
  }
  for (const School& s : pop.schools) {
    f.Add(s.id);
    f.Add(s.area);
    f.Add(s.typeId);
    f.Add(s.name);
    f.Add(s.placeCode);
    f.Add(s.candidateCount);
  }
  for (const Candidate& c : pop.candidates) {
    f.Add(c.id);
    // Half points never exceed 400, which is below 1000, so subject 2 with 350 gives 2350 and no
    // two pairs collide.
    for (const Score& s : pop.ScoresOf(c)) f.Add(s.subject * 1000 + s.halfPoints);
  }
  for (const auto* group : {&b.tables.schoolTables, &b.tables.areaTables}) {
    for (const ResultTable& t : *group) {
      f.Add(t.name);
      for (const ResultRow& r : t.rows) {
        f.Add(r.id);
        f.Add(r.parentId);
        f.Add(r.scName);
        f.Add(r.scTypeId);
        // Percentages go in as text, the same form the tables are written in.
        for (int band = 0; band < kBandCount; ++band) f.Add(r.Percent(band).ToString());
        f.Add(r.c);
      }
    }
  }
  return f.Value();
}

TEST(SampleDeterminism, SameSeedSameEverythingOtherSeedOtherData) {
  // A fresh build rather than the cached one, so two independent runs of the model are compared.
  const auto again = Build(kSampleSeed);
  const std::uint64_t first = FingerprintOf(Sample());
  EXPECT_EQ(FingerprintOf(*again), first);
  // Seed 1 must change the fingerprint, which shows that the seed really reaches the data.
  EXPECT_NE(FingerprintOf(BuiltWith(1)), first);
}

// The value every compiler and standard library must produce for the sample seed. It
// changes only when the model does; update it then, in the same commit.
TEST(SampleDeterminism, SameBytesOnEveryToolchain) {
  // Any change to the model, the territory file or the hashing changes this constant.
  EXPECT_EQ(FingerprintOf(Sample()), 0x955B876BD4853AF0ULL);
}

// --- The interface the table writer plugs into.

class RecordingSink : public TableSink {
 public:
  // Each call is logged as the table's name and its row count, in call order.
  void Territories(std::string_view name, std::span<const Territory> rows) override {
    calls.push_back(std::string(name) + ":" + std::to_string(rows.size()));
  }
  void SchoolTypes(std::string_view name, std::span<const SchoolType> rows) override {
    calls.push_back(std::string(name) + ":" + std::to_string(rows.size()));
  }
  void Results(const ResultTable& table) override {
    // Result tables are tagged by layout, so a school table and an area table with the same row
    // count are told apart.
    calls.push_back(table.name + (table.layout == TableLayout::Area ? "/area:" : "/school:") +
                    std::to_string(table.rows.size()));
  }
  std::vector<std::string> calls;
};

TEST(SampleTablesTest, EmitsTheThirtyTablesInOrder) {
  RecordingSink sink;
  EmitTables(Sample().tables, sink);
  // Thirty calls in all: the territory list with 786 rows, the school types with 14, then the
  // fourteen school tables in kShipped order, then the fourteen area tables, whose names add "_A".
  std::vector<std::string> expected = {"mdRegions:786", "mdSCType:14"};
  for (const Figures& f : kShipped)
    expected.push_back("md" + std::string(f.code) + "/school:" + std::to_string(f.schoolRows));
  for (const Figures& f : kShipped)
    expected.push_back("md" + std::string(f.code) + "_A/area:" + std::to_string(f.areaRows));
  EXPECT_EQ(sink.calls, expected);
}

} // namespace
} // namespace sampledata
