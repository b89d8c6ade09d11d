/*
 * Checks the territory list reader: ReadTextFile loads the CSV, and ParseTerritories turns it into
 * rows of id, optional parent and name, rejecting malformed input with std::runtime_error. The
 * shipped copy must form the expected tree of one country, 27 regions and 758 areas, with every
 * name fitting 100 characters and surviving CP1251. Parsing tolerates a byte order mark, CRLF line
 * ends and a missing final line break. It requires the exact header, the country as the first row,
 * and parents listed before their children in ascending code order.
 */
#include "tools/sampledata/territories.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "memdata/codepage.h"

namespace sampledata {
namespace {

// Counts UTF-16 code units; the 100-character width below is measured in these.
std::size_t Characters(const std::string& utf8) { return memdata::Utf8ToUtf16(utf8).size(); }

TEST(TerritoryListTest, ProjectCopyHasTheShippedTree) {
  const auto rows = ParseTerritories(ReadTextFile(ORVANT_TERRITORIES_CSV));
  ASSERT_EQ(rows.size(), 786u);
  std::map<TerritoryLevel, int> levels;
  std::size_t longest = 0;
  for (const Territory& t : rows) {
    ++levels[t.Level()];
    longest = std::max(longest, Characters(t.name));
    // Every name must survive a round trip through CP1251 unchanged.
    EXPECT_EQ(memdata::Cp1251ToUtf8(memdata::Utf8ToCp1251(t.name)), t.name) << t.id;
  }
  EXPECT_EQ(levels[TerritoryLevel::Country], 1);
  EXPECT_EQ(levels[TerritoryLevel::Region], 27);
  EXPECT_EQ(levels[TerritoryLevel::Area], 758);
  // Area names become SCName of the area tables, declared 100 characters wide.
  EXPECT_LE(longest, 100u);
  // The country row's parent is std::nullopt, not an empty string.
  EXPECT_EQ(rows.front(), (Territory{"0000000000", std::nullopt, "УКРАЇНА"}));
  const auto vinnytsia = std::find_if(rows.begin(), rows.end(), [](const Territory& t) { return t.id == "0500000000"; });
  ASSERT_NE(vinnytsia, rows.end());
  EXPECT_EQ(vinnytsia->name, "Вінницька область");
  EXPECT_EQ(vinnytsia->parentId, "0000000000");
}

TEST(TerritoryListTest, AcceptsByteOrderMarkAndCrLf) {
  // The UTF-8 byte order mark before the header and the CRLF line ends are stripped, so the last
  // name carries no trailing carriage return.
  const auto rows = ParseTerritories(
      "\xEF\xBB\xBFID;ParentID;TerName\r\n0000000000;;УКРАЇНА\r\n0500000000;0000000000;Вінницька область\r\n"
      "0510300000;0500000000;м.Жмеринка\r\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2], (Territory{"0510300000", std::string("0500000000"), "м.Жмеринка"}));
  EXPECT_EQ(rows[2].Level(), TerritoryLevel::Area);
}

TEST(TerritoryListTest, LastLineWithoutLineBreak) {
  EXPECT_EQ(ParseTerritories("ID;ParentID;TerName\n0000000000;;УКРАЇНА").size(), 1u);
}

struct BadCase {
  const char* what;
  const char* body;  // after the header and the country line
};

class TerritoryListRejects : public ::testing::TestWithParam<BadCase> {};

TEST_P(TerritoryListRejects, Malformed) {
  // Each bad body follows a valid header and country line, so only the body can cause the throw.
  const std::string csv = std::string("ID;ParentID;TerName\n0000000000;;УКРАЇНА\n") + GetParam().body;
  EXPECT_THROW(ParseTerritories(csv), std::runtime_error) << GetParam().what;
}

// The rules these cases enforce: exactly three fields, ten-digit codes and parents, a non-empty
// name, one root, an area's parent must be an earlier region sharing its leading digits, codes
// strictly ascending, and no blank line before the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerritoryListRejects,
    ::testing::Values(BadCase{"two fields", "0500000000;0000000000\n"},
                      BadCase{"four fields", "0500000000;0000000000;A;B\n"},
                      BadCase{"short code", "050000000;0000000000;A\n"},
                      BadCase{"letters in code", "05000000x0;0000000000;A\n"},
                      BadCase{"bad parent", "0500000000;00000;A\n"},
                      BadCase{"empty name", "0500000000;0000000000;\n"},
                      BadCase{"second root", "0500000000;;A\n"},
                      BadCase{"area under the country", "0510300000;0000000000;A\n"},
                      BadCase{"area before its region", "0510300000;0500000000;A\n"},
                      BadCase{"area under another region",
                              "0500000000;0000000000;A\n0700000000;0000000000;B\n0710100000;0500000000;C\n"},
                      BadCase{"region under a region", "0500000000;0000000000;A\n0700000000;0500000000;B\n"},
                      BadCase{"descending", "0700000000;0000000000;A\n0500000000;0000000000;B\n"},
                      BadCase{"duplicate", "0500000000;0000000000;A\n0500000000;0000000000;A\n"},
                      BadCase{"blank line inside", "0500000000;0000000000;A\n\n0700000000;0000000000;B\n"}));

TEST(TerritoryListTest, RejectsMissingHeaderOrCountry) {
  // Empty input, a header other than ID;ParentID;TerName, a header with no rows, or a first row
  // that is not the country all throw.
  EXPECT_THROW(ParseTerritories(""), std::runtime_error);
  EXPECT_THROW(ParseTerritories("ID;ParentID;Name\n0000000000;;УКРАЇНА\n"), std::runtime_error);
  EXPECT_THROW(ParseTerritories("ID;ParentID;TerName\n"), std::runtime_error);
  EXPECT_THROW(ParseTerritories("ID;ParentID;TerName\n0500000000;0000000000;A\n"), std::runtime_error);
}

TEST(TerritoryListTest, MissingFileThrows) {
  // A missing file throws rather than yielding an empty text.
  EXPECT_THROW(ReadTextFile("/nonexistent/territories.csv"), std::runtime_error);
}

} // namespace
} // namespace sampledata
