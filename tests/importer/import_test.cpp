// The import's rules on small inputs: scores and bands, names matched to the territory list
// and the school types, what is counted and what is left out, the header, lines of the wrong
// width, the manifest of a hand-made file in both encodings, and a set written whole or not
// at all.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "importer/import.h"
#include "memdata/codepage.h"
#include "tests/common/temp_dir.h"

using namespace importer;
namespace fs = std::filesystem;

namespace {

// Binary mode returns CR LF line ends and non-UTF-8 bytes unchanged.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Fixture(const char* name) { return ReadFile(fs::path(ORVANT_IMPORTER_TEST_DATA) / name); }

// An ImportHost that records every progress report and warning in order, for tests to inspect
// afterwards.
class Collect : public ImportHost {
public:
  void Progress(std::uint64_t done, std::uint64_t total) override { progress.emplace_back(done, total); }
  void Warning(const std::string& text) override { warnings.push_back(text); }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  std::vector<std::string> warnings;
};

// Reads bytes held in memory, named "test.csv", and drops the host's records.
ImportedSet Import(std::string_view bytes, const ImportOptions& options = {}) {
  MemorySource source(bytes);
  Collect host;
  return ReadOpenData(source, "test.csv", options, host);
}

// Returns the ImportError's message, or an empty string when the import succeeds. Other exceptions
// propagate.
std::string ErrorOf(std::string_view bytes, const ImportOptions& options = {}) {
  try {
    Import(bytes, options);
  } catch (const ImportError& e) {
    return e.what();
  }
  return "";
}

// A school table is named "md" plus the subject code, and an area table adds "_A". A missing table
// throws logic_error, which fails the test.
const sampledata::ResultTable& SchoolTable(const ImportedSet& set, std::string_view code) {
  for (const auto& t : set.tables.schoolTables)
    if (t.name == "md" + std::string(code)) return t;
  throw std::logic_error("no table");
}
const sampledata::ResultTable& AreaTable(const ImportedSet& set, std::string_view code) {
  for (const auto& t : set.tables.areaTables)
    if (t.name == "md" + std::string(code) + "_A") return t;
  throw std::logic_error("no table");
}

// Five school columns followed by UKR's status and score, in the order Row fills them.
constexpr const char* kHeader =
    "EONAME;EOTYPENAME;EORegName;EOAreaName;EOTerName;UkrTestStatus;UkrBall100\n";

// One data line: the five school fields, then status, then score.
std::string Row(std::string_view score, std::string_view status = "Зараховано",
                std::string_view school = "Школа №1;середня загальноосвітня школа;Вінницька область;Барський район;м.Бар") {
  return std::string(school) + ";" + std::string(status) + ";" + std::string(score) + "\n";
}

// ---- scores -------------------------------------------------------------------------------

TEST(Scores, BandsAreHalfOpenAndEveryScoreHasOne) {
  // Every text must parse. A band of 0 means InScale is false, and BandOf is not asked. Comma and
  // dot both act as decimal marks. Since 123.999999999 stays in band 1, scores are not rounded up
  // across a boundary.
  struct {
    const char* text;
    int band;  // 0: outside the scale
  } cases[] = {
      {"100", 1},       {"100,0", 1},    {"123.5", 1},     {"123,9", 1},   {"123.999999999", 1}, {"124", 2},
      {"135.5", 2},     {"136", 3},      {"150", 3},       {"150,4", 3},   {"150.5", 4},         {"161.5", 4},
      {"162", 5},       {"172,5", 5},    {"173", 6},       {"183", 6},     {"183.5", 7},         {"190", 7},
      {"190.5", 8},     {"195", 8},      {"195.5", 9},     {"199.5", 9},   {"199,99", 9},        {"200", 10},
      {"200.000", 10},  {" 150 ", 3},    {"+150", 3},      {"99.5", 0},    {"99,9999999", 0},    {"200,5", 0},
      {"200.0000001", 0}, {"-150", 0},   {"0", 0},         {"1000000000000000000000", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto score = ParseScore(c.text);
    ASSERT_TRUE(score);
    EXPECT_EQ(InScale(*score), c.band != 0);
    if (c.band) {
      EXPECT_EQ(BandOf(*score), c.band);
    }
  }
  // Each half point of the scale falls into the band its caption names.
  for (int h = 200; h <= 400; ++h) {
    // h counts half points from 200 to 400, that is, scores 100 to 200; for example h=247 gives
    // "123,5".
    const std::string text = std::to_string(h / 2) + (h % 2 ? ",5" : "");
    const int band = BandOf(*ParseScore(text));
    // Inclusive upper bounds of the ten bands, in half points. h=247 ("123,5") stops at band 1,
    // h=248 ("124") passes 247 and gets band 2, and h=400 ("200") gets band 10.
    static constexpr int kUpper[] = {247, 271, 300, 323, 345, 366, 380, 390, 399, 400};
    int expected = 1;
    while (h > kUpper[expected - 1]) ++expected;
    EXPECT_EQ(band, expected) << text;
  }
  // Exponents, digit grouping, repeated separators or signs, and trailing text must all fail to
  // parse.
  for (const char* text : {"", "abc", "1e2", "1 234", ",", "1,2,3", "12..5", "--1", "н/д", "150,5 бала"}) {
    EXPECT_FALSE(ParseScore(text)) << text;
  }
}

// ---- names --------------------------------------------------------------------------------

TEST(Names, NormalisedFormMatchesSpellingsOfOneName) {
  // Pairs that must share one key: spacing after "м.", letter case, runs of blanks and edge
  // blanks, the apostrophes ’ and U+02BC against ', and spacing after a comma.
  const std::pair<const char*, const char*> same[] = {
      {"м. Київ", "м.Київ"},
      {"М.КИЇВ", "м.київ"},
      {"  Вінницька   область ", "вінницька область"},
      {"м.Слов’янськ", "м.Слов'янськ"},
      {"Мар\u02BCїнський район", "Мар'їнський район"},
      {"м. Вінниця,  Замостянський район", "м.Вінниця, Замостянський район"},
  };
  for (const auto& [a, b] : same) EXPECT_EQ(NormalisedName(a), NormalisedName(b)) << a << " / " << b;
  // Only a word "м." loses its blank; other letters before a dot keep theirs.
  EXPECT_NE(NormalisedName("Крим. район"), NormalisedName("Крим.район"));
  // The prefix "м." stays part of the name.
  EXPECT_NE(NormalisedName("Київ"), NormalisedName("м.Київ"));
}

TEST(Names, SubjectPrefixTable) {
  const auto builtin = BuiltinSubjectPrefixes();
  ASSERT_EQ(builtin.size(), 12u);
  EXPECT_EQ(builtin.front().prefix, "Ukr");
  EXPECT_EQ(builtin.front().code, "UKR");
  std::set<std::string> codes;
  for (const auto& p : builtin) codes.insert(p.code);
  EXPECT_EQ(codes.size(), 12u);
  EXPECT_FALSE(codes.contains("WHT"));
  EXPECT_FALSE(codes.contains("WLT"));

  // "#" starts a comment and blank lines are skipped. Fields are split by blanks or a tab, and CR
  // LF ends are accepted. Each line gives a prefix, then a code.
  const auto parsed = ParseSubjectPrefixes("# comment\n\n  wht WHT  # world history\r\nwlt\tWLT\n");
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[1].prefix, "wlt");
  EXPECT_EQ(parsed[1].code, "WLT");
  // Each line must raise an ImportError whose message contains "рядок 1".
  for (const char* bad : {"wht\n", "a b c\n", "x ECO\n"}) {
    try {
      ParseSubjectPrefixes(bad);
      ADD_FAILURE() << bad;
    } catch (const ImportError& e) {
      EXPECT_NE(std::string(e.what()).find("рядок 1"), std::string::npos) << e.what();
    }
  }
}

// Names that the territory list lacks get codes inside their region's range that are the same
// in every run, whatever else the file holds, and never those of the list.
TEST(Names, NewTerritoryCodesAreStableAndNeverTheListsCodes) {
  const std::string school = ";середня загальноосвітня школа;Вінницька область;";
  // Looks up a name exactly as written, not normalised, and returns an empty id when it is absent.
  auto codeOf = [](const ImportedSet& set, std::string_view name) {
    for (const auto& t : set.tables.territories)
      if (t.name == name) return t.id;
    return std::string();
  };
  // two adds another new area before it, the same area in other case and spacing, and a new
  // region. A code that depended on file order or content would therefore differ.
  const ImportedSet one = Import(std::string(kHeader) + Row("150", "Зараховано", "Ш1" + school + "Новий район;с.А"));
  const ImportedSet two = Import(std::string(kHeader) + Row("150", "Зараховано", "Ш2" + school + "Інший район;с.Б") +
                                 Row("150", "Зараховано", "Ш1" + school + "НОВИЙ  район;с.А") +
                                 Row("160", "Зараховано", "Ш3;гімназія;Нова область;Район;с.В"));
  const std::string code = codeOf(one, "Новий район");
  // Codes have ten characters. A new area starts with its region's two digits, followed by 9.
  // Вінницька область is "05", as the area test's parent id 0500000000 shows.
  ASSERT_EQ(code.size(), 10u);
  EXPECT_EQ(code.substr(0, 3), "059");
  EXPECT_EQ(codeOf(two, "НОВИЙ  район"), code);  // named as the file first writes it
  EXPECT_NE(codeOf(two, "Інший район"), code);
  std::set<std::string> listed;
  for (const auto& t : ClassifierTerritories()) listed.insert(t.id);
  const std::string region = codeOf(two, "Нова область");
  ASSERT_EQ(region.size(), 10u);
  // A new region is two digits followed by eight zeros, and those two digits begin no listed code.
  EXPECT_EQ(region.substr(2), "00000000");
  EXPECT_FALSE(listed.contains(region));
  for (const auto& t : ClassifierTerritories())
    EXPECT_NE(t.id.substr(0, 2), region.substr(0, 2)) << "a new region shares the number of " << t.name;
  EXPECT_EQ(codeOf(two, "Район").substr(0, 3), region.substr(0, 2) + "9");
  // Any non-country territory with 9 as its third character must be absent from the list, so new
  // codes never collide with listed ones.
  for (const auto& t : two.tables.territories)
    if (t.name != "УКРАЇНА" && t.id.substr(2, 1) == "9") {
      EXPECT_FALSE(listed.contains(t.id)) << t.name;
    }
  EXPECT_EQ(two.manifest.unclassified.size(), 4u);  // three areas and a region
}

// Catalogue types match without case: ЛІЦЕЙ gets 9 and Гімназія gets 8. Unknown types get ids from
// 16 in the sorted order of their names, not in file order. Spellings that differ only in case
// share one id.
TEST(Names, SchoolTypesByCatalogueNameAndNewOnesFromSixteenInNameOrder) {
  const auto school = [](std::string_view name, std::string_view type) {
    return std::string(name) + ";" + std::string(type) + ";Вінницька область;Барський район;м.Бар";
  };
  const ImportedSet set = Import(std::string(kHeader) + Row("150", "Зараховано", school("А", "ЛІЦЕЙ")) +
                                 Row("150", "Зараховано", school("Б", "технікум")) +
                                 Row("150", "Зараховано", school("В", "вищий навчальний заклад")) +
                                 Row("150", "Зараховано", school("Г", "Гімназія")) +
                                 Row("150", "Зараховано", school("Ґ", "Технікум")));
  std::map<std::string, std::int32_t> typeOf;
  for (const auto& row : SchoolTable(set, "UKR").rows) typeOf[row.scName] = row.scTypeId;
  EXPECT_EQ(typeOf["А"], 9);
  EXPECT_EQ(typeOf["Г"], 8);
  EXPECT_EQ(typeOf["В"], 16);  // "вищий …" before "технікум"
  EXPECT_EQ(typeOf["Б"], 17);
  EXPECT_EQ(typeOf["Ґ"], 17);  // one type in another letter case
  // The catalogue fills the first 14 entries, the last with id 15. The new types follow, named as
  // the file first writes them.
  ASSERT_EQ(set.schoolTypes.size(), 16u);
  EXPECT_EQ(set.schoolTypes[13].typeId, 15);
  EXPECT_EQ(set.schoolTypes[14].typeName, "вищий навчальний заклад");
  EXPECT_EQ(set.schoolTypes[15].typeName, "технікум");
}

// ---- counting -----------------------------------------------------------------------------

TEST(Counting, ASchoolIsItsRegionAreaSettlementNameAndType) {
  const std::string region = "Вінницька область;Барський район;";
  // Rows 1, 4 and 5 differ only by quotes or letter case, so they are one school with 3 results.
  // Another settlement (с.Б) or another type (ліцей) makes a separate school.
  const ImportedSet set = Import(std::string(kHeader) +
                                 Row("150", "Зараховано", "Школа;гімназія;" + region + "с.А") +
                                 Row("160", "Зараховано", "Школа;гімназія;" + region + "с.Б") +
                                 Row("170", "Зараховано", "Школа;ліцей;" + region + "с.А") +
                                 Row("180", "Зараховано", "\"Школа\";\"гімназія\";" + region + "с.А") +
                                 Row("190", "Зараховано", "Школа;гімназія;вінницька область;барський район;с.А"));
  const auto& rows = SchoolTable(set, "UKR").rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].c, 3);  // quoted, or with the names in other letter case: the same school
  EXPECT_EQ(rows[1].c, 1);
  EXPECT_EQ(rows[2].c, 1);
  EXPECT_EQ(set.manifest.schools, 3u);
  // The area table sums the schools of a type: two rows for the area.
  const auto& area = AreaTable(set, "UKR").rows;
  ASSERT_EQ(area.size(), 2u);
  // The type-8 row sums the two гімназія schools' results, 3+1=4. Its id and parent come from the
  // territory list.
  EXPECT_EQ(area[0].scTypeId, 8);
  EXPECT_EQ(area[0].c, 4);
  EXPECT_EQ(area[0].scName, "Барський район");
  EXPECT_EQ(area[0].id, "0520200000");
  EXPECT_EQ(area[0].parentId, "0500000000");
}

TEST(Counting, LinesOfAnotherWidthAreSkippedAndFailPastOnePercent) {
  std::string file = kHeader;
  for (int i = 0; i < 199; ++i) file += Row("150");
  file += "Школа;гімназія;Вінницька область\n";  // line 201
  file += Row("160");
  ImportedSet set;
  {
    MemorySource source(file);
    Collect host;
    set = ReadOpenData(source, "x", {}, host);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0], "рядок 201: 3 поля замість 7; рядок пропущено");
  }
  EXPECT_EQ(set.manifest.rowsRead, 200u);
  EXPECT_EQ(set.manifest.skippedLines, 1u);
  ASSERT_EQ(set.manifest.skippedExamples.size(), 1u);
  EXPECT_EQ(set.manifest.skippedExamples[0], std::make_pair(std::uint64_t{201}, std::uint64_t{3}));
  EXPECT_EQ(SchoolTable(set, "UKR").rows.at(0).c, 200);

  // A last line cut short (no line end, fewer fields) is one more such line.
  {
    // The file already has 202 lines, so the cut line is 203, with 2 fields.
    const ImportedSet cut = Import(file + "Школа №1;середня");
    EXPECT_EQ(cut.manifest.skippedLines, 2u);
    EXPECT_EQ(cut.manifest.skippedExamples.back(), std::make_pair(std::uint64_t{203}, std::uint64_t{2}));
  }
  // Header excluded: 2 of 202 lines is 0.99%, within the limit. The next line has 8 fields, also a
  // wrong width, making 3 of 203, or 1.48%.
  file += "x;y\n";  // two of 202 lines: within one percent
  EXPECT_EQ(ErrorOf(file), "");
  file += "x;y;z;z;z;z;z;z\n";  // three of 203: past it
  const std::string message = ErrorOf(file);
  // The error gives both counts and names the first skipped line.
  EXPECT_NE(message.find("3 рядки з 203"), std::string::npos) << message;
  EXPECT_NE(message.find("рядок 201"), std::string::npos) << message;
}

// Names match without case or order, and extra columns are allowed. A subject needs both its
// TestStatus and its Ball100 column, and the error lists every missing one.
TEST(Counting, HeaderColumnsAreMatchedWithoutCaseAndWhatIsMissingIsNamed) {
  struct {
    const char* what;
    std::string header;
    std::string message;  // empty: accepted
  } cases[] = {
      {"any case, any order, extra columns", "x;ukrball100;eoareaname;EOTERNAME;Eoname;eoregname;eotypename;UKRTESTSTATUS\n", ""},
      {"a school column missing", "EONAME;EORegName;EOAreaName;EOTerName;UkrTestStatus;UkrBall100\n",
       "бракує обов'язкових колонок: EOTYPENAME"},
      {"half of a subject", "EONAME;EOTYPENAME;EORegName;EOAreaName;EOTerName;UkrTestStatus;mathBall100\n",
       "бракує обов'язкових колонок: UkrBall100, mathTestStatus"},
      {"no subject at all", "EONAME;EOTYPENAME;EORegName;EOAreaName;EOTerName;OUTID\n", "немає колонок результатів"},
      {"commas", "EONAME,EOTYPENAME,EORegName\n", "розділені комами"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = ErrorOf(c.header);
    if (c.message.empty()) {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
  }
}

// The hand-made file: thirteen candidates in odd spellings, every reason to leave a result
// out, new names, two encodings. Its manifest is checked line by line.
TEST(Counting, HandMadeFileGivesItsManifestInBothEncodings) {
  const std::string utf8 = Fixture("hand-made.csv");
  std::string cp1251 = memdata::Utf8ToCp1251(utf8);
  // The Windows-1251 copy has LF line ends instead of CR LF.
  std::erase(cp1251, '\r');
  ASSERT_EQ(cp1251.find('?'), std::string::npos);  // every character survived
  ImportOptions options;
  options.year = 2019;
  std::string texts[2];
  // Both encodings get the same checks. Only the size and encoding lines of the manifest text may
  // differ.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i ? "Windows-1251" : "UTF-8");
    const ImportedSet set = Import(i ? cp1251 : utf8, options);
    const Manifest& m = set.manifest;
    EXPECT_EQ(m.encoding, i ? TextEncoding::Windows1251 : TextEncoding::Utf8);
    texts[i] = ManifestText(m);

    // Where the new names went: check the codes before they go into the expected text.
    std::map<std::string, std::string> code;
    // unclassified pairs a code with a name; it is inverted here so codes can be looked up by
    // name.
    for (const auto& [c, name] : m.unclassified) code[name] = c;
    ASSERT_EQ(code.size(), 3u);
    const std::string test = code["Тестова область"];
    EXPECT_EQ(test.substr(2), "00000000");
    EXPECT_EQ(code["Вінницька область / Новенький район"].substr(0, 3), "059");
    EXPECT_EQ(code["Тестова область / Тестовий район"].substr(0, 3), test.substr(0, 2) + "9");

    // UKR by school: area code order, and within an area the order of the file.
    const auto& ukr = SchoolTable(set, "UKR").rows;
    std::vector<std::string> names;
    for (const auto& r : ukr) names.push_back(r.scName);
    std::vector<std::string> expected = {"Вінницька загальноосвітня школа І-ІІІ ступенів №1", "Вінницький професійний ліцей",
                                         "Вінницька загальноосвітня школа І-ІІІ ступенів №1", "Новенька загальноосвітня школа",
                                         "Слов’янська загальноосвітня школа №2", "Київська гімназія №1", "Ліцей \"Престиж\"; філія"};
    // The new region sorts by its code among the others.
    const auto at = test < "05" ? expected.begin() : test < "14" ? expected.begin() + 4 : test < "80" ? expected.begin() + 5 : expected.end();
    expected.insert(at, "Тестова школа");
    EXPECT_EQ(names, expected);
    // Two UKR results, 123,9 in band 1 and 150,5 in band 4, so band 1 holds 50 percent.
    const auto& first = ukr.front();
    EXPECT_EQ(first.id, "0510136300");
    EXPECT_EQ(first.c, 2);
    EXPECT_EQ(first.bandCounts[0], 1);  // 123,9
    EXPECT_EQ(first.bandCounts[3], 1);  // 150,5
    EXPECT_EQ(first.Percent(0).ToString(), "50");
    EXPECT_EQ(ukr[1].scTypeId, 17);
    const auto& mat = SchoolTable(set, "MAT").rows;
    ASSERT_EQ(mat.size(), 2u);
    EXPECT_EQ(mat[0].bandCounts[9], 1);  // "200"
    EXPECT_EQ(mat[1].bandCounts[3], 1);  // 150.5
    // UHT has no columns in the file, yet its table exists, empty.
    EXPECT_TRUE(SchoolTable(set, "UHT").rows.empty());

    // The territory table: the country, the four regions and five areas with results.
    EXPECT_EQ(set.tables.territories.size(), 10u);
    EXPECT_EQ(set.tables.territories[0].id, "0000000000");
    // The country comes first, with an all-zero id and no parent.
    EXPECT_FALSE(set.tables.territories[0].parentId);
    bool kyivAsWritten = false;
    // The name is kept as the file writes it, "м. Київ" with its blank.
    for (const auto& t : set.tables.territories) kyivAsWritten |= t.name == "м. Київ";
    EXPECT_TRUE(kyivAsWritten);

    // SIZE, ENCODING, TEST, NEW and TESTAREA are replaced below with the input's size, its
    // encoding name and the computed codes.
    std::string expectedText = R"(# A table set of ORVANT made by orvant-import from an open-data file
year: 2019
source: test.csv
source size: SIZE
source modified: 0
encoding: ENCODING
columns: 12
rows read: 13
lines skipped: 0
distinct OUTID: 13
schools: 9
schools with results: 8
regions: 4
areas: 5
subject UKR: columns UKRTESTSTATUS, UkrBall100; counted 9; left out: no test 1, status 0, no score 1, not a number 0, out of range 0, no school 1, school without region or area 1
subject UHT: no columns
subject MAT: columns mathTestStatus, mathBall100; counted 2; left out: no test 7, status 1, no score 0, not a number 1, out of range 2, no school 0, school without region or area 0
subject PHY: no columns
subject CHM: no columns
subject BIO: no columns
subject GEO: no columns
subject ENG: no columns
subject FRE: no columns
subject GER: no columns
subject SPA: no columns
subject RUS: no columns
subject WHT: no columns
subject WLT: no columns
new school type: 16 вищий навчальний заклад
new school type: 17 професійно-технічний навчальний заклад
territory without classifier code: TEST Тестова область
territory without classifier code: NEW Вінницька область / Новенький район
territory without classifier code: TESTAREA Тестова область / Тестовий район
candidate kind: 12 Випускник 2019 року
candidate kind: 1 Випускник минулих років
)";
    // Replaces only the first occurrence; a missing word makes replace throw. The blank in "TEST "
    // keeps it from matching "TESTAREA".
    auto replace = [&](const std::string& what, const std::string& with) {
      expectedText.replace(expectedText.find(what), what.size(), with);
    };
    replace("SIZE", std::to_string(i ? cp1251.size() : utf8.size()));
    replace("ENCODING", i ? "Windows-1251" : "UTF-8");
    replace("TEST ", test + " ");
    replace("NEW ", code["Вінницька область / Новенький район"] + " ");
    replace("TESTAREA ", code["Тестова область / Тестовий район"] + " ");
    EXPECT_EQ(texts[i], expectedText);
  }
}

// ---- the set on disk ------------------------------------------------------------------------

TEST(TableSet, WrittenWholeWithItsScriptAndManifest) {
  testing_support::TempDir dir;
  const std::string csv = dir / "Odata2019File.csv";
  // No year is passed, so the year must come from "2019" in the file's name.
  std::ofstream(csv, std::ios::binary) << Fixture("hand-made.csv");
  Collect host;
  const Manifest m = ImportFile(csv, dir / "set", {}, host);
  EXPECT_EQ(m.year, 2019);  // from the file's name
  EXPECT_EQ(ManifestYear(ReadFile(dir / "set/manifest.txt")), 2019);
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(dir / "set")) files.insert(e.path().filename().string());
  EXPECT_EQ(files.size(), 32u);
  EXPECT_TRUE(files.contains("mdRegions.DAT"));
  EXPECT_TRUE(files.contains("mdENG_A.dat"));
  EXPECT_TRUE(files.contains("orvant-import.RC"));
  const std::string script = ReadFile(dir / "set/orvant-import.RC");
  // The resource script's lines end in CR LF.
  EXPECT_TRUE(script.starts_with("mdRegions RCDATA mdRegions.dat\r\nmdSCType RCDATA mdSCType.dat\r\nmdUKR RCDATA mdUKR.dat\r\n"));
  EXPECT_NE(script.find("mdWLT_A RCDATA mdWLT_A.dat\r\n"), std::string::npos);
  // Progress runs from nothing to the whole file.
  ASSERT_GE(host.progress.size(), 2u);
  EXPECT_EQ(host.progress.front().first, 0u);
  EXPECT_EQ(host.progress.back().first, host.progress.back().second);
  // The reported total is the input file's size in bytes.
  EXPECT_EQ(host.progress.back().second, fs::file_size(csv));
}

// A failure while the set is written leaves the folder as it was: here the file size limit
// (which binds root as well) stops the fourth table file, in a child process.
TEST(TableSet, AFailureLeavesTheFolderAsItWas) {
  testing_support::TempDir dir;
  const std::string out = dir / "set";
  fs::create_directory(out);
  std::ofstream(out + "/mdUKR.dat") << "old";
  const ImportedSet set = Import(Fixture("hand-made.csv"));
  // The file size limit applies only to the child. With SIGXFSZ ignored, an oversized write fails
  // instead of killing the process. Exit 7 shows that WriteTableSet threw ImportError.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    // Each file may hold at most 1000 bytes.
    rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      WriteTableSet(set, out);
    } catch (const ImportError&) {
      ::_exit(7);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
  // Only the old file remains, with its content unchanged.
  EXPECT_EQ(left, std::vector<std::string>{"mdUKR.dat"});
  EXPECT_EQ(ReadFile(out + "/mdUKR.dat"), "old");

  // A folder where a table file goes is found before anything is written.
  fs::create_directory(out + "/mdSPA_A.dat");
  try {
    WriteTableSet(set, out);
    ADD_FAILURE() << "written over a folder";
  } catch (const ImportError& e) {
    // The error must name the blocked file. The checks after it show that nothing was replaced or
    // added.
    EXPECT_NE(std::string(e.what()).find("mdSPA_A.dat"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFile(out + "/mdUKR.dat"), "old");
  EXPECT_FALSE(fs::exists(out + "/mdRegions.DAT"));
}

} // namespace
