// The resources of tests/data/embed/first.rc and more/second.rc, built into this test by
// orvant_embed_resources, found through the lookup and compared with the files on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/embedded.h"

namespace {

std::string FileBytes(const std::string& relative) {
  std::ifstream in(std::filesystem::path(ORVANT_EMBED_TEST_DATA) / relative, std::ios::binary);
  EXPECT_TRUE(in) << relative;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct LookupCase {
  const char* name;
  const char* type;
  const char* file; // nullptr: not found
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.type << " " << c.name; }

class EmbeddedLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(EmbeddedLookup, FindsTheBytesOfTheLastLineNamingIt) {
  const LookupCase& c = GetParam();
  const auto found = embedded::Find(c.name, c.type);
  if (c.file == nullptr) {
    EXPECT_FALSE(found.has_value());
    return;
  }
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(std::string(embedded::AsChars(*found)), FileBytes(c.file));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmbeddedLookup,
    testing::Values(
        // Case does not matter, in the name or in the type.
        LookupCase{"mdEng", "RCDATA", "all-bytes.bin"}, LookupCase{"MDENG", "RCDATA", "all-bytes.bin"},
        LookupCase{"mdeng", "rcdata", "all-bytes.bin"}, LookupCase{"nested", "RcData", "sub/nested.bin"},
        // A later script wins over an earlier one, a later line over an earlier one.
        LookupCase{"mdUKR", "RCDATA", "more/ukr.bin"}, LookupCase{"dup", "RCDATA", "dup-last.bin"},
        LookupCase{"empty", "RCDATA", "empty.bin"},
        // One name the beginning of another, as the school and area tables are.
        LookupCase{"mdBIO", "RCDATA", "dup-first.bin"}, LookupCase{"mdBIO_A", "RCDATA", "empty.bin"},
        // A script's file name in another letter case than the file's.
        LookupCase{"mdRegions", "RCDATA", "all-bytes.bin"},
        // The same name under another type is another resource.
        LookupCase{"mdEng", "CXLOCALIZATION", "table.ini"},
        LookupCase{"CXLOCALIZATION", "CXLOCALIZATION", "table.ini"},
        LookupCase{"CXLOCALIZATION", "RCDATA", nullptr},
        // Not found is an answer: prefixes, extensions, neighbours in the sorted table.
        LookupCase{"mdEn", "RCDATA", nullptr}, LookupCase{"mdEngX", "RCDATA", nullptr},
        LookupCase{"", "RCDATA", nullptr}, LookupCase{"a", "RCDATA", nullptr},
        LookupCase{"zzz", "RCDATA", nullptr}, LookupCase{"mdEng", "", nullptr},
        LookupCase{"mdEng", "RCDATAX", nullptr}));

TEST(EmbeddedTable, HoldsEachNameOnceInLookupOrder) {
  // The Registry constructor behind Program() rejects a table out of order; reaching the
  // count proves the generated one passed.
  const auto entries = embedded::Program().Entries();
  std::vector<std::string> keys;
  for (const auto& e : entries) keys.push_back(std::string(e.type) + " " + std::string(e.name));
  EXPECT_EQ(keys, (std::vector<std::string>{"CXLOCALIZATION CXLOCALIZATION", "CXLOCALIZATION MDENG",
                                            "RCDATA DUP", "RCDATA EMPTY", "RCDATA MDBIO", "RCDATA MDBIO_A",
                                            "RCDATA MDENG", "RCDATA MDREGIONS", "RCDATA MDUKR",
                                            "RCDATA NESTED"}));
}

TEST(EmbeddedRegistry, RejectsATableItCouldNotSearch) {
  static const std::byte b[1] = {};
  const embedded::Entry unsorted[] = {{"RCDATA", "B", b, 1}, {"RCDATA", "A", b, 1}};
  const embedded::Entry repeated[] = {{"RCDATA", "A", b, 1}, {"RCDATA", "A", b, 1}};
  const embedded::Entry lower[] = {{"RCDATA", "a", b, 1}};
  const embedded::Entry typesOutOfOrder[] = {{"RCDATA", "A", b, 1}, {"CX", "B", b, 1}};
  EXPECT_THROW(embedded::Registry{unsorted}, std::invalid_argument);
  EXPECT_THROW(embedded::Registry{repeated}, std::invalid_argument);
  EXPECT_THROW(embedded::Registry{lower}, std::invalid_argument);
  EXPECT_THROW(embedded::Registry{typesOutOfOrder}, std::invalid_argument);
}

TEST(EmbeddedRegistry, ServesATableMadeInMemory) {
  // What a test of the start-up load hands in instead of the program's resources.
  static const std::byte one[1] = {std::byte{1}};
  static const std::byte two[2] = {std::byte{2}, std::byte{2}};
  const embedded::Entry entries[] = {{"RCDATA", "MDREGIONS", one, 1}, {"RCDATA", "MDSCTYPE", two, 2}};
  const embedded::Registry registry(entries);
  ASSERT_TRUE(registry.Find("mdSCType"));
  EXPECT_EQ(registry.Find("mdSCType")->size(), 2u);
  EXPECT_EQ(registry.Find("mdRegions")->data(), one);
  EXPECT_FALSE(registry.Find("mdUKR"));
  EXPECT_FALSE(embedded::Registry().Find("mdRegions"));
}

} // namespace
