// The thirty tables as the program carries them: found by name in the program's own data,
// read by the stream reader into tables declared as the program declares them, and checked
// against the figures the browser is known to show.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "app/embedded.h"
#include "base/strings.h"
#include "memdata/memdataset.h"
#include "tools/sampledata/decimal.h"

using namespace memdata;

namespace {

// Expected sizes of one subject's tables: rows in the school table, rows in its _A area table, and
// distinct area IDs among those area rows. The last is smaller because an area can have one row
// per school type.
struct Counts {
  const char* code;  // as the data module spells the school table: mdEng
  int schoolRows, areaRows, areas;
};
// The code is used exactly as spelled to build table names, while loaded rows are keyed by its
// upper-case form.
const Counts kShipped[] = {
    {"UKR", 11219, 1611, 758}, {"UHT", 10727, 1599, 755}, {"MAT", 10848, 1597, 756}, {"PHY", 8727, 1546, 752},
    {"CHM", 8109, 1533, 747},  {"BIO", 10372, 1582, 751}, {"GEO", 8729, 1555, 753},  {"Eng", 7735, 1560, 754},
    {"FRE", 251, 197, 164},    {"GER", 1025, 587, 418},   {"SPA", 66, 56, 52},       {"RUS", 1770, 792, 549},
    {"WHT", 3167, 1160, 691},  {"WLT", 4075, 1259, 709},
};

// Fetches the named bytes from the program's embedded data and loads them into a table whose
// fields must already be declared. A failed ASSERT returns only from this helper, leaving the
// table unloaded.
void Load(TdxMemData& t, const std::string& name) {
  auto bytes = embedded::Program().Find(name);
  ASSERT_TRUE(bytes.has_value()) << name;
  TReadOnlyMemoryStream in(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  t.LoadFromStream(in);
}

// Declares the layout used for every school and area table: IDs, name, type, ten BCD band
// percentages C1Per…C10Per and the count C. It then loads the named table into it.
std::unique_ptr<TdxMemData> Results(const std::string& name) {
  auto t = std::make_unique<TdxMemData>(name);
  t->Add<TStringField>("ID", 10);
  t->Add<TStringField>("ParentID", 10);
  t->Add<TStringField>("SCName", 255);
  t->Add<TIntegerField>("ScTypeID");
  for (int i = 1; i <= 10; ++i) t->Add<TBCDField>(base::Cat("C", std::to_string(i), "Per"));
  t->Add<TIntegerField>("C");
  Load(*t, name);
  return t;
}

struct Row {
  std::string id, parent, name;
  int type = 0, c = 0;
  // Percentages stay as BCD so their precision and places can be checked, not only their value.
  std::array<TBcd, 10> pct{};
};

// Walks the table from First until Eof and copies each record into a Row; the cursor ends past the
// last record.
std::vector<Row> Rows(TdxMemData& t) {
  std::vector<Row> rows;
  for (t.First(); !t.Eof(); t.Next()) {
    Row r;
    r.id = t.FieldByName("ID").AsString();
    r.parent = t.FieldByName("ParentID").AsString();
    r.name = t.FieldByName("SCName").AsString();
    r.type = t.FieldByName("ScTypeID").AsInteger();
    r.c = t.FieldByName("C").AsInteger();
    for (int i = 0; i < 10; ++i) r.pct[static_cast<std::size_t>(i)] = t.FieldByName(base::Cat("C", std::to_string(i + 1), "Per")).AsBCD();
    rows.push_back(r);
  }
  return rows;
}

// The band count a stored percentage stands for.
long long CountOf(const TBcd& pct, int c) {
  // Turns a stored percentage back into a count: 25% of C = 8 gives 2.0. The check fails if the
  // result is not a whole count within 1e-6.
  double v = BcdToDouble(pct) * c / 100.0;
  long long n = std::llround(v);
  EXPECT_NEAR(v, static_cast<double>(n), 1e-6);
  return n;
}

class ShippedTables : public ::testing::Test {
protected:
  // Loads the region tree and all 28 subject tables once for the whole suite. Rows are keyed by
  // the upper-cased code, so Eng is stored under ENG.
  static void SetUpTestSuite() {
    regions_ = std::make_unique<TdxMemData>("mdRegions");
    regions_->Add<TStringField>("ID", 10);
    regions_->Add<TStringField>("ParentID", 10);
    regions_->Add<TStringField>("TerName", 150);
    Load(*regions_, "mdRegions");
    for (const auto& s : kShipped) {
      std::string code = s.code;
      std::string upper = code;
      for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      auto school = Results("md" + code);
      auto area = Results("md" + code + "_A");
      schools_[upper] = Rows(*school);
      areas_[upper] = Rows(*area);
    }
  }
  static void TearDownTestSuite() {
    regions_.reset();
    schools_.clear();
    areas_.clear();
  }
  static std::unique_ptr<TdxMemData> regions_;
  static std::map<std::string, std::vector<Row>> schools_, areas_;
};
std::unique_ptr<TdxMemData> ShippedTables::regions_;
std::map<std::string, std::vector<Row>> ShippedTables::schools_, ShippedTables::areas_;

} // namespace

// Every name the program asks for must resolve, and mdECO must not, so Find does not answer to any
// md-prefixed name.
TEST(EmbeddedTables, EveryTableIsFoundByTheNameTheProgramAsksFor) {
  std::vector<std::string> names = {"mdRegions", "mdSCType"};
  for (const auto& s : kShipped) {
    names.push_back(std::string("md") + s.code);
    names.push_back(std::string("md") + s.code + "_A");
  }
  for (const auto& n : names) EXPECT_TRUE(embedded::Program().Find(n).has_value()) << n;
  EXPECT_FALSE(embedded::Program().Find("mdECO").has_value());
}

TEST(EmbeddedTables, SchoolTypesAreTheFourteenOfTheCatalogue) {
  TdxMemData t;
  t.Add<TIntegerField>("TypeID");
  t.Add<TStringField>("TypeName", 70);
  Load(t, "mdSCType");
  // Type IDs have gaps: 14 has no row, so Lookup gives null rather than a neighbour's name.
  ASSERT_EQ(t.RecordCount(), 14);
  EXPECT_EQ(t.Lookup("TypeID", Variant(9), "TypeName").AsString(), "ліцей");
  EXPECT_EQ(t.Lookup("TypeID", Variant(15), "TypeName").AsString(), "колеж");
  EXPECT_TRUE(t.Lookup("TypeID", Variant(14), "TypeName").IsNull());
}

TEST_F(ShippedTables, TerritoryTree) {
  // 786 regions form one tree. The first row is the root with an all-zero ID and null ParentID; it
  // has 27 direct children and is the only row without a parent.
  EXPECT_EQ(regions_->RecordCount(), 786);
  regions_->First();
  EXPECT_EQ(regions_->FieldByName("ID").AsString(), "0000000000");
  EXPECT_TRUE(regions_->FieldByName("ParentID").IsNull());
  EXPECT_EQ(regions_->FieldByName("TerName").AsString(), "УКРАЇНА");
  EXPECT_EQ(regions_->GetValueCount("ParentID", Variant("0000000000")), 27);
  EXPECT_EQ(regions_->GetValueCount("ParentID", Variant()), 1);
}

TEST_F(ShippedTables, CountsPerSubject) {
  for (const auto& s : kShipped) {
    std::string code = s.code;
    // Upper-cased the same way as in SetUpTestSuite; with any other key, operator[] would insert
    // an empty list and the counts would read 0.
    for (auto& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const auto& school = schools_[code];
    const auto& area = areas_[code];
    EXPECT_EQ(static_cast<int>(school.size()), s.schoolRows) << code;
    EXPECT_EQ(static_cast<int>(area.size()), s.areaRows) << code;
    std::set<std::string> ids;
    for (const auto& r : area) ids.insert(r.id);
    EXPECT_EQ(static_cast<int>(ids.size()), s.areas) << code;
  }
}

TEST_F(ShippedTables, RowInvariants) {
  // Only these six school type IDs may appear in result rows.
  const std::set<int> types = {1, 3, 5, 8, 9, 10};
  for (const auto* tables : {&schools_, &areas_}) {
    for (const auto& [code, rows] : *tables) {
      for (const auto& r : rows) {
        EXPECT_TRUE(types.count(r.type)) << code << " " << r.name;
        EXPECT_GE(r.c, 1) << code;
        EXPECT_EQ(r.id.size(), 10u);
        // A parent ID is the first two digits followed by eight zeros, so 0510100000 has parent
        // 0500000000.
        EXPECT_EQ(r.parent, r.id.substr(0, 2) + "00000000") << code << " " << r.id;
        double total = 0;
        for (const auto& p : r.pct) {
          // Even precision of at most 14 digits; zero always as ten digits with two places.
          EXPECT_EQ(p.Precision % 2, 0) << code;
          EXPECT_LE(p.Precision, 14) << code;
          if (p.IsZero()) {
            EXPECT_TRUE(p.Precision == 10 && p.Places() == 2) << code;
          }
          total += BcdToDouble(p);
        }
        // The bands are summed as doubles, so the 1e-9 tolerance absorbs binary rounding of the
        // decimal values.
        EXPECT_NEAR(total, 100.0, 1e-9) << code << " " << r.name;
      }
    }
  }
}

// Rebuilds each area row from its school rows. Schools are grouped by ID and type, their C values
// are summed, and each band's percentage is turned back into a count. Percent of the summed count
// over the area's C must then print the same text as the stored BCD. For example, two schools with
// C of 3 and 5 and band counts of 1 and 2 give 3 out of 8, printed 37.5.
TEST_F(ShippedTables, AreaRowsAreExactAggregatesOfTheirSchools) {
  for (const auto& [code, areaRows] : areas_) {
    std::map<std::pair<std::string, int>, std::pair<long long, std::array<long long, 10>>> sums;
    for (const auto& r : schools_[code]) {
      auto& s = sums[{r.id, r.type}];
      s.first += r.c;
      for (int b = 0; b < 10; ++b) s.second[static_cast<std::size_t>(b)] += CountOf(r.pct[static_cast<std::size_t>(b)], r.c);
    }
    ASSERT_EQ(sums.size(), areaRows.size()) << code;
    for (const auto& a : areaRows) {
      auto it = sums.find({a.id, a.type});
      ASSERT_NE(it, sums.end()) << code << " " << a.id;
      EXPECT_EQ(a.c, it->second.first) << code << " " << a.id;
      // An area row carries its territory's name from the region table.
      EXPECT_EQ(a.name, regions_->Lookup("ID", Variant(a.id), "TerName").AsString());
      for (int b = 0; b < 10; ++b) {
        // The comparison is by text, so both the digits and the dropping of trailing zeros must
        // match Percent's output.
        std::string expected = sampledata::Percent(static_cast<std::uint64_t>(it->second.second[static_cast<std::size_t>(b)]),
                                                   static_cast<std::uint64_t>(a.c)).ToString();
        EXPECT_EQ(BcdToString(a.pct[static_cast<std::size_t>(b)]), expected) << code << " " << a.id << " band " << b + 1;
      }
    }
  }
}

// The named figures (Vinnytsia's 55 rows, Zhmerynka's six schools, Kyiv's Spanish rows) are
// checked where each layer adds something: the model for every seed (sample_test), the
// shipped tables through the program's filter (datamodule_test); the window shows what the
// filter accepts (main_form_test).
