// Cursor, editing, bookmarks, events and the notifications views follow.
#include <gtest/gtest.h>

#include "base/strings.h"
#include "memdata/memdataset.h"

using namespace memdata;

namespace {

// A table of names with N records "r1".."rN".
std::unique_ptr<TdxMemData> Names(int n) {
  auto t = std::make_unique<TdxMemData>("names");
  t->Add<TStringField>("Name", 20);
  t->Add<TIntegerField>("Num");
  t->Open();
  // The first null fills RecId, so record i holds Name "ri" and Num i.
  for (int i = 1; i <= n; ++i) t->AppendRecord({Variant(), Variant(base::Cat("r", std::to_string(i))), Variant(i)});
  t->First();
  return t;
}

std::vector<std::string> Walk(TDataSet& t) {
  std::vector<std::string> out;
  // The walk finishes with the cursor at Eof, and callers rely on that state.
  for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName("Name").AsString());
  return out;
}

// Counts what a view would hear.
class CountingLink : public TDataLink {
public:
  // Each counter goes up once per notification of that kind, so the tests can compare exact
  // numbers of scrolls, changes and record edits.
  int active = 0, changed = 0, scrolled = 0, record = 0, editing = 0;

protected:
  void ActiveChanged() override { ++active; }
  void DataSetChanged() override { ++changed; }
  void DataSetScrolled() override { ++scrolled; }
  void RecordChanged(TField*) override { ++record; }
  void EditingChanged() override { ++editing; }
};

} // namespace

TEST(Cursor, NavigationOverAllRecords) {
  auto t = Names(3);
  EXPECT_EQ(Walk(*t), (std::vector<std::string>{"r1", "r2", "r3"}));
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->FieldByName("Name").AsString(), "r3");  // the last record stays active at the end
  t->Prior();
  EXPECT_EQ(t->FieldByName("Name").AsString(), "r2");
  t->Last();
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->RecNo(), 3);
  t->First();
  EXPECT_TRUE(t->Bof());
  EXPECT_EQ(t->RecNo(), 1);
  t->Prior();
  EXPECT_TRUE(t->Bof());
  // MoveBy returns how many records it actually moved: from record 1 it moves two steps to record
  // 3, whose Num is 3.
  EXPECT_EQ(t->MoveBy(2), 2);
  EXPECT_EQ(t->FieldByName("Num").AsInteger(), 3);
}

TEST(Cursor, RecNoOutsideTheRangeLeavesTheCursor) {
  auto t = Names(3);
  t->SetRecNo(2);
  for (int bad : {0, -1, 4, 100}) {
    // A record number outside 1..3 is ignored and does not throw, so the cursor stays on record 2.
    t->SetRecNo(bad);
    EXPECT_EQ(t->RecNo(), 2) << bad;
  }
  TdxMemData empty;
  empty.Add<TIntegerField>("N");
  empty.Open();
  // On an empty open table RecNo is 0, and Bof, Eof and IsEmpty all hold at once.
  EXPECT_EQ(empty.RecNo(), 0);
  EXPECT_EQ(empty.RecordCount(), 0);
  EXPECT_TRUE(empty.Eof() && empty.Bof() && empty.IsEmpty());
}

TEST(Editing, AppendInsertEditDeleteCancel) {
  auto t = Names(3);
  t->SetRecNo(2);
  // Insert places the new record before the current one, so "ins" lands between r1 and r2.
  t->Insert();
  t->FieldByName("Name").SetValue("ins");
  t->Post();
  EXPECT_EQ(Walk(*t), (std::vector<std::string>{"r1", "ins", "r2", "r3"}));

  // After the insert, position 3 is r2. OldValue keeps "r2" until Post.
  t->SetRecNo(3);
  t->Edit();
  t->FieldByName("Name").SetValue("edited");
  EXPECT_EQ(t->FieldByName("Name").OldValue().AsString(), "r2");
  t->Post();
  EXPECT_EQ(Walk(*t), (std::vector<std::string>{"r1", "ins", "edited", "r3"}));

  t->SetRecNo(1);
  t->Edit();
  t->FieldByName("Name").SetValue("discarded");
  // Cancel throws away the edit buffer, so the stored "r1" shows again.
  t->Cancel();
  EXPECT_EQ(t->FieldByName("Name").AsString(), "r1");

  t->Append();
  // An appended record that is cancelled is never stored, so the count stays at 4.
  t->Cancel();
  EXPECT_EQ(t->RecordCount(), 4);

  t->SetRecNo(2);
  // Record 2 is "ins". After deleting it, the cursor moves to the record that followed it.
  t->Delete();
  EXPECT_EQ(t->FieldByName("Name").AsString(), "edited");
  t->Last();
  t->Delete();
  EXPECT_EQ(t->FieldByName("Name").AsString(), "edited");  // back to the new last record
  EXPECT_EQ(Walk(*t), (std::vector<std::string>{"r1", "edited"}));
}

TEST(Editing, RecordNumbersWhileInserting) {
  auto t = Names(3);
  t->SetRecNo(2);
  t->Insert();
  // RecNo can be read while a record is being inserted. That record is not counted until it is
  // posted.
  EXPECT_NO_THROW((void)t->RecNo());
  EXPECT_EQ(t->RecordCount(), 3);
  t->Cancel();
  // Cancelling an insert puts the cursor back on the record where the insert began.
  EXPECT_EQ(t->RecNo(), 2);
  t->Append();
  EXPECT_NO_THROW((void)t->RecNo());
  t->FieldByName("Name").SetValue("r4");
  t->Post();
  EXPECT_EQ(t->RecNo(), 4);
}

TEST(Editing, WritingOutsideEditStatesIsRefused) {
  auto t = Names(1);
  // The table is in browse state after Names, so a field write is refused.
  EXPECT_THROW(t->FieldByName("Name").SetValue("x"), EDatabaseError);
  try {
    t->FieldByName("Name").SetValue("x");
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Dataset not in edit or insert mode");
  }
}

TEST(Editing, ReadOnlyTables) {
  auto t = Names(2);
  t->SetReadOnly(true);
  // Each of the three operations is called through a member pointer. Every one must throw, and the
  // table must stay in browse state.
  for (auto op : {&TDataSet::Edit, &TDataSet::Insert, &TDataSet::Append}) {
    try {
      ((*t).*op)();
      ADD_FAILURE() << "modified a read-only table";
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), "Cannot modify a read-only dataset");
    }
  }
  EXPECT_EQ(t->State(), TDataSetState::dsBrowse);
}

TEST(Editing, StringsAreCutToTheFieldSize) {
  TdxMemData t;
  t.Add<TStringField>("S", 4);
  t.Open();
  t.AppendRecord({Variant(), Variant("Жмеринка")});
  // The size counts characters, not UTF-8 bytes. The four Cyrillic letters "Жмер" take eight
  // bytes, yet they fill a size of 4.
  EXPECT_EQ(t.FieldByName("S").AsString(), "Жмер");
}

TEST(Editing, IntegerRangesAreChecked) {
  TdxMemData t;
  t.Add<TSmallintField>("S");
  t.Add<TByteField>("B");
  t.Open();
  t.Append();
  // 40000 is above the smallint maximum of 32767, and -1 is below the byte minimum of 0. Both
  // writes throw, while the exact limits -32768 and 255 below are accepted.
  EXPECT_THROW(t.FieldByName("S").SetValue(40000), EDatabaseError);
  EXPECT_THROW(t.FieldByName("B").SetValue(-1), EDatabaseError);
  t.FieldByName("S").SetValue(-32768);
  t.FieldByName("B").SetValue(255);
  t.Post();
  EXPECT_EQ(t.FieldByName("S").AsInteger(), -32768);
  EXPECT_EQ(t.FieldByName("B").AsInteger(), 255);
}

TEST(RecordNumbers, RecIdAndAutoIncNumbering) {
  TdxMemData t;
  t.Add<TAutoIncField>("A");
  t.Add<TIntegerField>("N");
  t.Open();
  t.AppendRecord({Variant(), Variant(), Variant(1)});
  // Numbering tracks the largest value so far. A null gets 1, the given 10 is larger and stays,
  // and the given 3 is not larger than 10, so it becomes 11.
  t.AppendRecord({Variant(), Variant(10), Variant(2)});  // a present larger value is kept
  t.AppendRecord({Variant(), Variant(3), Variant(3)});   // a smaller one is renumbered
  std::vector<int> recIds, autos;
  for (t.First(); !t.Eof(); t.Next()) {
    recIds.push_back(t.FieldByName("RecId").AsInteger());
    autos.push_back(t.FieldByName("A").AsInteger());
  }
  EXPECT_EQ(recIds, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(autos, (std::vector<int>{1, 10, 11}));
}

TEST(RecordNumbers, AppendAfterLoadContinuesTheNumbers) {
  auto t = Names(5);
  TMemoryStream s;
  t->SaveToStream(s);
  TdxMemData u;
  u.Add<TStringField>("Name", 20);
  u.Add<TIntegerField>("Num");
  s.SetPosition(0);
  u.LoadFromStream(s);
  std::vector<int> ids;
  for (u.First(); !u.Eof(); u.Next()) ids.push_back(u.FieldByName("RecId").AsInteger());
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
  // After five records are loaded, RecId numbering goes on from the largest loaded value, so the
  // appended record gets 6.
  u.Append();
  u.Post();
  EXPECT_EQ(u.FieldByName("RecId").AsInteger(), 6);
}

TEST(Cursor, MoveCurRecordToKeepsBookmarksAndTheFilterListInStep) {
  auto t = Names(5);
  t->SetOnFilterRecord([](TDataSet& ds, bool& accept) { accept = ds.FieldByName("Num").AsInteger() != 3; });
  t->SetFiltered(true);  // r1 r2 r4 r5 visible
  t->SetRecNo(1);
  TBookmark b1 = t->GetBookmark();
  // Positions count visible records. Moving r1 to position 3 puts it in r4's old place, and the
  // rest close up.
  t->MoveCurRecordTo(3);  // r1 goes where r4 was
  EXPECT_EQ(Walk(*t), (std::vector<std::string>{"r2", "r4", "r1", "r5"}));
  t->SetFiltered(false);
  // The move also changed the order of the records underneath. The bookmark below still follows r1
  // to its new place.
  EXPECT_EQ(Walk(*t), (std::vector<std::string>{"r2", "r3", "r4", "r1", "r5"}));
  t->GotoBookmark(b1);
  EXPECT_EQ(t->FieldByName("Name").AsString(), "r1");
}

TEST(Bookmarks, GotoValidAndCompare) {
  auto t = Names(4);
  t->SetRecNo(3);
  TBookmark b3 = t->GetBookmark();
  t->First();
  TBookmark b1 = t->GetBookmark();
  t->GotoBookmark(b3);
  EXPECT_EQ(t->FieldByName("Name").AsString(), "r3");
  EXPECT_TRUE(t->BookmarkValid(b3));
  EXPECT_EQ(t->CompareBookmarks(b1, b3), -1);
  EXPECT_EQ(t->CompareBookmarks(b3, b1), 1);
  EXPECT_EQ(t->CompareBookmarks(b3, b3), 0);
  // A zero bookmark counts as greater than any valid bookmark, and two zero bookmarks compare
  // equal.
  EXPECT_EQ(t->CompareBookmarks(0, b3), 1);
  EXPECT_EQ(t->CompareBookmarks(b3, 0), -1);
  EXPECT_EQ(t->CompareBookmarks(0, 0), 0);
  t->Delete();
  // Deleting the record makes its bookmark invalid, and GotoBookmark then throws instead of moving
  // the cursor.
  EXPECT_FALSE(t->BookmarkValid(b3));
  try {
    t->GotoBookmark(b3);
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Bookmark not found");
  }
}

TEST(Opening, UnsupportedTypesKeepTheTableClosed) {
  class OddField : public TIntegerField {
  public:
    // The field class is an integer field, but it reports the ftSingle type. Open rejects that
    // type, names the field in the error and leaves the table closed.
    OddField() : TIntegerField("Odd", ftSingle) {}
  };
  TdxMemData t;
  t.AddField(std::make_unique<OddField>());
  try {
    t.Open();
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Unsupported field type: Odd");
  }
  EXPECT_FALSE(t.Active());
}

TEST(Opening, FieldsCannotJoinAnOpenTable) {
  auto t = Names(1);
  // New fields can only be added while the table is closed.
  EXPECT_THROW(t->Add<TIntegerField>("Late"), EDatabaseError);
}

TEST(Events, OpenCloseAndPostFireButNotWhileLoading) {
  auto t = Names(2);
  std::vector<std::string> log;
  auto rec = [&log](const char* what) { return [&log, what](TDataSet&) { log.push_back(what); }; };
  t->BeforeOpen = rec("BeforeOpen");
  t->AfterOpen = rec("AfterOpen");
  t->BeforeClose = rec("BeforeClose");
  t->AfterClose = rec("AfterClose");
  t->BeforePost = rec("BeforePost");
  t->AfterPost = rec("AfterPost");
  t->OnNewRecord = rec("OnNewRecord");
  TMemoryStream s;
  t->SaveToStream(s);
  s.SetPosition(0);
  // Loading from the stream into the same open table fires none of the handlers, which keeps the
  // log empty.
  t->LoadFromStream(s);
  EXPECT_TRUE(log.empty());
  t->Close();
  t->Open();
  t->Append();
  t->Post();
  // Append fires OnNewRecord before the post handlers, and reopening fires the close handlers
  // before the open handlers.
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeClose", "AfterClose", "BeforeOpen", "AfterOpen", "OnNewRecord", "BeforePost",
                                           "AfterPost"}));
}

TEST(DesignTimeData, LoadedWhenATableOpensWithoutALoad) {
  TdxMemData src;
  src.Add<TStringField>("Name", 20);
  src.Open();
  src.AppendRecord({Variant(), Variant("design")});
  TdxMemData t;
  t.Add<TStringField>("Name", 20);
  // SaveData stores the rows of src inside its persistent data. Giving that data to t makes t load
  // the rows when it opens without an explicit load.
  src.Persistent().SaveData();
  t.Persistent().SetData(src.Persistent().Data());
  t.Open();
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.FieldByName("Name").AsString(), "design");
  // With poNone the stored data is no longer loaded, so reopening gives an empty table.
  t.Persistent().SetOption(TdxMemPersistentOption::poNone);
  t.Close();
  t.Open();
  EXPECT_EQ(t.RecordCount(), 0);
}

TEST(Views, HeldBackViewsReReadOnceAtTheLastEnable) {
  auto t = Names(3);
  TDataSource ds("ds", t.get());
  CountingLink link;
  link.SetDataSource(&ds);
  // Attaching the link to an open table counts one active change.
  EXPECT_EQ(link.active, 1);
  t->DisableControls();
  t->DisableControls();
  t->Next();
  t->Last();
  t->Edit();
  t->FieldByName("Name").SetValue("x");
  t->Post();
  // Controls were disabled twice, so the first enable still holds the views back, and every change
  // made meanwhile goes unreported.
  t->EnableControls();
  EXPECT_EQ(link.changed + link.scrolled + link.record, 0);
  t->EnableControls();
  // The last enable reports one general change in place of all the scrolls and edits. Nothing is
  // reported as a scroll or a record change.
  EXPECT_EQ(link.changed, 1);
  EXPECT_EQ(link.scrolled + link.record, 0);
}

TEST(Views, FollowScrollsEditsAndClosing) {
  auto t = Names(3);
  TDataSource ds("ds", t.get());
  CountingLink link;
  link.SetDataSource(&ds);
  t->Next();
  EXPECT_EQ(link.scrolled, 1);
  t->Edit();
  EXPECT_GE(link.editing, 1);
  t->FieldByName("Name").SetValue("y");
  EXPECT_GE(link.record, 1);
  t->Post();
  int before = link.active;
  t->Close();
  // Closing the table notifies the views once and makes the link inactive.
  EXPECT_EQ(link.active, before + 1);
  EXPECT_FALSE(link.Active());
}

TEST(Views, MovingTheCursorIsAScrollNotAChange) {
  auto t = Names(5);
  TDataSource ds("ds", t.get());
  CountingLink link;
  link.SetDataSource(&ds);
  TBookmark b = t->GetBookmark();
  t->SetRecNo(4);
  EXPECT_TRUE(t->Locate("Name", Variant("r2"), loNone));
  t->GotoBookmark(b);
  // SetRecNo, Locate and GotoBookmark each count as one scroll, giving 3, and none of them counts
  // as a change.
  EXPECT_EQ(link.scrolled, 3);
  EXPECT_EQ(link.changed, 0);
  t->Delete();
  // Deleting a record changes the contents, so the views hear a general change.
  EXPECT_EQ(link.changed, 1);
}

TEST(Views, SourceSwitchAndDestruction) {
  CountingLink link;
  {
    auto t = Names(1);
    TDataSource ds("ds", t.get());
    link.SetDataSource(&ds);
    // Clearing the data source's dataset makes the link inactive, and setting the dataset again
    // makes it active.
    ds.SetDataSet(nullptr);
    EXPECT_FALSE(link.Active());
    ds.SetDataSet(t.get());
    EXPECT_TRUE(link.Active());
  }
  // When the data source is destroyed, the link's reference to it is cleared.
  EXPECT_EQ(link.DataSource(), nullptr);
}
