// Copying from another table, the text form and table files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/common/temp_dir.h"
#include "memdata/memdataset.h"

using namespace memdata;
namespace fs = std::filesystem;

namespace {

using testing_support::TempDir;

// The leading null in each AppendRecord fills the table's own RecId column, so the six values map
// to RecId, Key, Name, Big, Pct and "recid". The autoinc Key is left null so that numbering gives
// the rows 1 and 2. The second row leaves every column null so the copy can be checked for
// carrying nulls through.
std::unique_ptr<TdxMemData> Source() {
  auto s = std::make_unique<TdxMemData>("src");
  s->Add<TAutoIncField>("Key");
  s->Add<TStringField>("Name", 30)->SetDisplayLabel("Назва");
  s->Add<TLargeintField>("Big");
  s->Add<TBCDField>("Pct");
  s->Add<TStringField>("recid", 5);  // collides with the copy's own RecId
  s->Open();
  s->AppendRecord({Variant(), Variant(), Variant("перший"), Variant(static_cast<long long>(1) << 40), Variant::Decimal("12.5"), Variant("x")});
  s->AppendRecord({Variant(), Variant(), Variant(), Variant(), Variant(), Variant()});
  return s;
}

} // namespace

TEST(Copy, CopyFromDataSetTakesFieldsAndRecords) {
  auto src = Source();
  // "Stale" is declared before the copy, so it shows whether CopyFromDataSet replaces the existing
  // field list or adds to it.
  TdxMemData copy;
  copy.Add<TIntegerField>("Stale");
  copy.CopyFromDataSet(*src);
  ASSERT_TRUE(copy.Active());
  EXPECT_EQ(copy.FindField("Stale"), nullptr);
  // Only one column is dropped: the one whose name clashes with RecId. Every other field keeps its
  // type, its size and its display label.
  EXPECT_EQ(copy.FieldCount(), 5);  // RecId, Key, Name, Big, Pct; "recid" skipped
  EXPECT_EQ(copy.FieldByName("Name").DisplayLabel(), "Назва");
  EXPECT_EQ(copy.FieldByName("Name").Size(), 30);
  EXPECT_EQ(copy.FieldByName("Key").DataType(), ftAutoInc);
  ASSERT_EQ(copy.RecordCount(), 2);
  copy.First();
  EXPECT_EQ(copy.FieldByName("Key").AsInteger(), 1);
  EXPECT_EQ(copy.FieldByName("Name").AsString(), "перший");
  EXPECT_EQ(copy.FieldByName("Big").AsLargeInt(), static_cast<long long>(1) << 40);
  EXPECT_EQ(copy.FieldByName("Pct").AsString(), "12.5");
  copy.Next();
  EXPECT_TRUE(copy.FieldByName("Name").IsNull());
  // The second row's RecId is 2, so the copy numbers its rows itself.
  EXPECT_EQ(copy.FieldByName("RecId").AsInteger(), 2);
}

TEST(Copy, AutoIncSourceFillsAnIntegerFieldAndOtherTypeMismatchesAreSkipped) {
  auto src = Source();
  TdxMemData dst;
  // Both "Key" and "Name" exist in the destination, so fields are matched by name. A value is then
  // copied only when the two types fit: an autoinc source may fill an integer field, but a string
  // source may not.
  dst.Add<TIntegerField>("Key");
  dst.Add<TIntegerField>("Name");  // a string in the source: skipped
  dst.LoadFromDataSet(src.get());
  ASSERT_EQ(dst.RecordCount(), 2);
  dst.First();
  EXPECT_EQ(dst.FieldByName("Key").AsInteger(), 1);
  EXPECT_TRUE(dst.FieldByName("Name").IsNull());
}

TEST(Copy, CopiedAutoIncValuesStandAndNumberingContinuesAfterThem) {
  TdxMemData src;
  src.Add<TIntegerField>("Key");
  src.Open();
  src.AppendRecord({Variant(), Variant(40)});
  src.AppendRecord({Variant(), Variant(7)});
  TdxMemData dst;
  dst.Add<TAutoIncField>("Key");
  dst.Open();
  // The table is opened and closed again, so LoadFromDataSet is handed a closed table that already
  // has its fields built.
  dst.Close();
  // An integer does not fill an autoinc field, and numbering is off while copying: Key stays null.
  dst.LoadFromDataSet(&src);
  dst.First();
  EXPECT_TRUE(dst.FieldByName("Key").IsNull());

  TdxMemData src2;
  src2.Add<TAutoIncField>("Key");
  src2.Open();
  src2.AppendRecord({Variant(), Variant(40)});
  src2.AppendRecord({Variant(), Variant(41)});
  TdxMemData dst2;
  dst2.Add<TAutoIncField>("Key");
  // This time both sides are autoinc, so the stored 40 and 41 are kept rather than renumbered.
  dst2.LoadFromDataSet(&src2);
  std::vector<int> keys;
  for (dst2.First(); !dst2.Eof(); dst2.Next()) keys.push_back(dst2.FieldByName("Key").AsInteger());
  EXPECT_EQ(keys, (std::vector<int>{40, 41}));
  dst2.Append();
  dst2.Post();
  // The next generated value continues from the largest copied value: 41 + 1 = 42.
  EXPECT_EQ(dst2.FieldByName("Key").AsInteger(), 42);
}

TEST(Copy, ClosedOrEmptySourcesCopyNothing) {
  auto src = Source();
  src->Close();
  TdxMemData dst;
  dst.Add<TIntegerField>("N");
  // A closed source leaves the destination closed, as if nothing had been loaded.
  dst.LoadFromDataSet(src.get());
  EXPECT_FALSE(dst.Active());
  dst.LoadFromDataSet(nullptr);
  // Null sources are accepted without an exception, and the field list "N" is left in place.
  dst.CreateFieldsFromDataSet(nullptr);
  EXPECT_NE(dst.FindField("N"), nullptr);
}

TEST(TextForm, SaveAndLoadStrings) {
  auto src = Source();
  std::vector<std::string> lines;
  src->SaveToStrings(lines);
  ASSERT_EQ(lines.size(), 3u);
  // The header row lists the declared fields in order, without the table's own RecId.
  EXPECT_EQ(lines[0], "Key\tName\tBig\tPct\trecid");
  // The Big value is 1 << 40, which is written in full as 1099511627776.
  EXPECT_EQ(lines[1], "1\tперший\t1099511627776\t12.5\tx");
  // The Key is numbered even on the second row. Its null columns come out as empty cells, so the
  // line keeps four tab separators.
  EXPECT_EQ(lines[2], "2\t\t\t\t");
  TdxMemData back;
  back.Add<TAutoIncField>("Key");
  back.Add<TStringField>("Name", 30);
  back.Add<TBCDField>("Pct");
  // Columns are matched by their header names. "Big" and "recid" have no field in this table, so
  // they are passed over.
  back.LoadFromStrings(lines);
  ASSERT_EQ(back.RecordCount(), 2);
  back.First();
  EXPECT_EQ(back.FieldByName("Name").AsString(), "перший");
  EXPECT_EQ(back.FieldByName("Pct").AsString(), "12.5");
  back.Next();
  EXPECT_TRUE(back.FieldByName("Name").IsNull());
  EXPECT_EQ(back.FieldByName("Key").AsInteger(), 2);
}

TEST(Files, SaveAndLoadBinaryFile) {
  TempDir dir;
  auto src = Source();
  src->SaveToBinaryFile(dir / "t.dat");
  TdxMemData back;
  back.CreateFieldsFromBinaryFile(dir / "t.dat");
  back.LoadFromBinaryFile(dir / "t.dat");
  EXPECT_EQ(back.RecordCount(), 2);
  back.First();
  EXPECT_EQ(back.FieldByName("Name").AsString(), "перший");
  // The stream's "recid" column neither becomes a field nor lands in the table's own RecId.
  EXPECT_EQ(back.FieldCount(), 5);
  // Looking up "recid" finds the table's own RecId, which holds 1 for the first record, rather
  // than the stream's "x".
  EXPECT_EQ(back.FieldByName("recid").AsInteger(), 1);
}

TEST(Files, ClosedTablesWriteNoFile) {
  TempDir dir;
  auto src = Source();
  src->Close();
  src->SaveToBinaryFile(dir / "t.dat");
  EXPECT_FALSE(fs::exists(dir / "t.dat"));
}

TEST(Files, AFailedSaveLeavesTheOldFileAndNoLeftovers) {
  TempDir dir;
  {
    // The temporary stream is flushed and closed at the end of this statement, before the save is
    // attempted.
    std::ofstream(dir / "t.dat") << "old contents";
  }
  auto src = Source();
  // A file size limit makes the write fail part-way, for root as well as for anyone else.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit tiny = old;
  // A 16-byte limit is smaller than the header of the saved table, so the write fails partway
  // through.
  tiny.rlim_cur = 16;
  // SIGXFSZ is ignored so that the write that goes over the limit returns an error instead of
  // ending the process.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &tiny);
  EXPECT_THROW(src->SaveToBinaryFile(dir / "t.dat"), EFileError);
  // The old limit and signal handler are put back before any file is read, so the checks below and
  // later tests can write files again.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  auto content = ReadWholeFile(dir / "t.dat");
  EXPECT_EQ(std::string(content.begin(), content.end()), "old contents");
  // Exactly one entry in the folder means no partial or temporary file was left beside the
  // original.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Files, ATargetThatIsAFolderFailsAndStaysAFolder) {
  TempDir dir;
  fs::create_directory(dir / "t.dat");
  auto src = Source();
  EXPECT_THROW(src->SaveToBinaryFile(dir / "t.dat"), EFileError);
  EXPECT_TRUE(fs::is_directory(dir / "t.dat"));
  // The failed save leaves nothing new beside the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Files, MissingFilesReportTheReason) {
  TdxMemData t;
  t.Add<TIntegerField>("N");
  try {
    t.LoadFromBinaryFile("/nonexistent/x.dat");
    ADD_FAILURE();
  } catch (const EFileError& e) {
    // The error text includes the path that could not be opened.
    EXPECT_NE(std::string(e.what()).find("/nonexistent/x.dat"), std::string::npos);
  }
}
