// Table sets opened at run time: the data module switched to a folder of table files and back
// to the built-in set, a missing and a damaged table, the caption's year, and an open-data
// file prepared on a worker thread with progress, reuse and cancelling.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/table_set.h"
#include "tests/common/temp_dir.h"

using namespace app;
namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

std::string Fixture() {
  std::ifstream in(fs::path(ORVANT_IMPORTER_TEST_DATA) / "hand-made.csv", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Rows a table holds, whatever its filter lets through.
int Stored(memdata::TdxMemData& t) { return t.StorageCount(); }

struct Counts {
  int regions, types, ukr, ukrArea, spaArea;
  friend bool operator==(const Counts&, const Counts&) = default;
};
Counts CountsOf(TDataM& dm) {
  return {Stored(dm.mdRegions), Stored(dm.mdSCType), Stored(dm.SchoolTable(0)), Stored(dm.AreaTable(0)),
          Stored(dm.AreaTable(10))};
}

// The hand-made file imported into `dir` as the set of 2019.
void ImportHandMade(const TempDir& temp, const std::string& dir) {
  const std::string csv = temp / "hand-made.csv";
  std::ofstream(csv, std::ios::binary) << Fixture();
  importer::ImportOptions options;
  options.year = 2019;
  importer::ImportHost host;
  importer::ImportFile(csv, dir, options, host);
}

class TableSets : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dm_.LoadTables()); }
  TDataM dm_;
};

TEST_F(TableSets, SwitchToAFolderAndBackToTheBuiltInSet) {
  const Counts builtin = CountsOf(dm_);
  EXPECT_EQ(builtin, (Counts{786, 14, 11219, 1611, 56}));
  TempDir temp;
  const std::string set = temp / "set";
  ImportHandMade(temp, set);
  fs::remove(fs::path(set) / "mdSPA_A.dat");                       // missing: an empty page
  fs::rename(fs::path(set) / "mdUKR.dat", fs::path(set) / "MDUKR.DAT");  // found whatever the letter case

  TableFolder folder(set);
  EXPECT_EQ(folder.Year(), 2019);
  EXPECT_EQ(ResultsCaption(*folder.Year()), "Результати ОРВАНТ 2019");
  EXPECT_EQ(ResultsCaption(kBuiltinYear), "Результати ОРВАНТ 2014");
  SwitchTables(dm_, folder);
  EXPECT_EQ(CountsOf(dm_), (Counts{10, 16, 8, 7, 0}));
  EXPECT_EQ(dm_.AreaTable(10).FieldCount(), dm_.AreaTable(0).FieldCount());  // laid out, without rows
  // Open and filtered as at start-up: the country level shows no rows.
  EXPECT_TRUE(dm_.SchoolTable(0).Active());
  EXPECT_TRUE(dm_.SchoolTable(0).Filtered());
  EXPECT_EQ(dm_.SchoolTable(0).RecordCount(), 0);
  dm_.mdSCType.Last();
  EXPECT_EQ(dm_.mdSCType.FieldByName("TypeName").AsString(), "професійно-технічний навчальний заклад");

  BuiltinTables program;
  SwitchTables(dm_, program);
  EXPECT_EQ(CountsOf(dm_), builtin);
}

TEST_F(TableSets, ADamagedTableNamesItsFileAndChangesNothing) {
  TempDir temp;
  const std::string set = temp / "set";
  ImportHandMade(temp, set);
  // A field name longer than the reader takes: "The data is incorrect".
  std::string bad = "Ver";
  const double version = 1.91;
  bad.append(reinterpret_cast<const char*>(&version), 8);
  for (int v : {1, 10}) bad.append(reinterpret_cast<const char*>(&v), 4);
  const std::int16_t type = 1, length = 300;
  bad.append(reinterpret_cast<const char*>(&type), 2);
  bad.append(reinterpret_cast<const char*>(&length), 2);
  bad += std::string(300, 'x');
  std::ofstream(fs::path(set) / "mdGEO_A.dat", std::ios::binary | std::ios::trunc) << bad;

  const Counts before = CountsOf(dm_);
  TableFolder folder(set);
  try {
    SwitchTables(dm_, folder);
    ADD_FAILURE() << "a damaged table was taken";
  } catch (const TableSetError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find((fs::path(set) / "mdGEO_A.dat").string()), std::string::npos) << text;
    EXPECT_NE(text.find("The data is incorrect"), std::string::npos) << text;
  }
  EXPECT_EQ(CountsOf(dm_), before);
  EXPECT_EQ(Stored(dm_.AreaTable(6)), 1555);  // GEO's areas of the built-in set

  EXPECT_THROW(TableFolder(temp / "no-such-folder"), TableSetError);
}

TEST_F(TableSets, AFolderServesTheStartUpLoadToo) {
  TempDir temp;
  const std::string set = temp / "set";
  ImportHandMade(temp, set);
  TDataM other(TableFolder(set).Provider());
  ASSERT_TRUE(other.LoadTables());
  EXPECT_EQ(CountsOf(other), (Counts{10, 16, 8, 7, 0}));
}

class WatchingHost : public importer::ImportHost {
public:
  explicit WatchingHost(const std::atomic<bool>& cancel) : cancel_(cancel) {}
  void Progress(std::uint64_t done, std::uint64_t total) override {
    last = done;
    whole = total;
    ++calls;
  }
  bool Cancelled() override { return cancel_.load(); }
  std::uint64_t last = 0, whole = 0;
  int calls = 0;

private:
  const std::atomic<bool>& cancel_;
};

TEST(PreparedSets, AFileIsImportedOnAWorkerThreadOnceAndAgainWhenItChanges) {
  TempDir temp;
  ::setenv("XDG_CACHE_HOME", (temp / "cache").c_str(), 1);
  const std::string csv = temp / "odata 2019.csv";
  std::ofstream(csv, std::ios::binary) << Fixture();

  const fs::path folder = ImportCacheFolder(csv);
  EXPECT_TRUE(folder.string().starts_with(temp / "cache/orvant/imported/odata 2019.csv-")) << folder;
  EXPECT_NE(folder, ImportCacheFolder(temp / "elsewhere/odata 2019.csv"));

  std::atomic<bool> cancel = true;
  WatchingHost host(cancel);
  PreparedSet prepared;
  // Cancelled: nothing is left in the cache.
  std::thread([&] { EXPECT_THROW(PrepareTableSet(csv, host), importer::ImportCancelled); }).join();
  EXPECT_FALSE(fs::exists(folder));

  cancel = false;
  std::thread([&] { prepared = PrepareTableSet(csv, host); }).join();
  EXPECT_TRUE(prepared.imported);
  EXPECT_EQ(prepared.folder, folder);
  EXPECT_EQ(host.last, fs::file_size(csv));
  EXPECT_EQ(host.whole, fs::file_size(csv));
  EXPECT_EQ(TableFolder(folder).Year(), 2019);  // from the file's name

  // The same file again: the set is there already.
  EXPECT_FALSE(PrepareTableSet(csv, host).imported);
  // Changed: imported again.
  fs::last_write_time(csv, fs::last_write_time(csv) + std::chrono::seconds(5));
  EXPECT_TRUE(PrepareTableSet(csv, host).imported);
  // A folder is opened as it is.
  const PreparedSet asIs = PrepareTableSet(folder, host);
  EXPECT_EQ(asIs.folder, folder);
  EXPECT_FALSE(asIs.imported);
  // A file that is no open-data file: the import's message, nothing cached.
  const std::string notData = temp / "notes.txt";
  std::ofstream(notData) << "just some words\n";
  try {
    PrepareTableSet(notData, host);
    ADD_FAILURE();
  } catch (const importer::ImportError& e) {
    EXPECT_NE(std::string(e.what()).find("EONAME"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(ImportCacheFolder(notData)));
  ::unsetenv("XDG_CACHE_HOME");
}

} // namespace
