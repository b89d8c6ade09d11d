// Keeping a table sorted by one field, secondary indexes, and the key searches that go
// through them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>

#include "memdata/codepage.h"
#include "memdata/collation.h"
#include "memdata/memindex.h"

using namespace memdata;

namespace {

using Text = std::optional<std::string>;
using Number = std::optional<int>;

struct Row {
  Text s;
  Number n;
};

Variant V(const Text& t) { return t ? Variant(*t) : Variant(); }
Variant V(const Number& n) { return n ? Variant(*n) : Variant(); }

// S and W hold the same text, as an 8-bit and as a UTF-16 string; B is "blob#<RecId>" when
// the table has blobs.
std::unique_ptr<TdxMemData> MakeTable(const std::vector<Row>& rows, bool withBlob = false) {
  auto t = std::make_unique<TdxMemData>("md");
  t->Add<TStringField>("S", 8);
  t->Add<TWideStringField>("W", 8);
  t->Add<TIntegerField>("N");
  if (withBlob) t->Add<TBlobField>("B");
  t->Open();
  for (const Row& r : rows) {
    t->Append();
    t->FieldByName("S").SetValue(V(r.s));
    t->FieldByName("W").SetValue(V(r.s));
    t->FieldByName("N").SetValue(V(r.n));
    if (withBlob) t->FieldByName("B").SetValue(Variant("blob#" + std::to_string(t->FieldByName("RecId").AsInteger())));
    t->Post();
  }
  t->First();
  return t;
}

int RecIdAt(TdxCustomMemData& t, int storageIndex) { return t.StoredValue(storageIndex, *t.RecIdField()).AsInteger(); }

int CurrentRecId(TDataSet& t) { return t.FieldByName("RecId").AsInteger(); }

// Storage order as "value#RecId", a record without a value as "null".
std::string Order(TdxCustomMemData& t, const char* field) {
  std::string out;
  for (int i = 0; i < t.StorageCount(); ++i) {
    Variant v = t.StoredValue(i, t.FieldByName(field));
    if (!out.empty()) out += ' ';
    out += v.IsNull() ? std::string("null") : v.AsString() + "#" + std::to_string(RecIdAt(t, i));
  }
  return out;
}

class Sorting : public ::testing::Test {
protected:
  void SetUp() override { SetCollationLocale("uk_UA"); }
};

const std::vector<Row> kMixed = {
    {"b", 2}, {std::nullopt, std::nullopt}, {"a", 1}, {"B", 2}, {"b", std::nullopt}, {"a", 3}, {std::nullopt, 1},
};

} // namespace

TEST_F(Sorting, RecordOrderRule) {
  struct Case {
    const char* field;
    TdxSortOptions options;
    const char* order;
  } cases[] = {
      // Equal values by RecId, records without a value first; lower case before upper case.
      {"S", {false, false}, "null null a#3 a#6 b#1 b#5 B#4"},
      {"S", {true, false}, "B#4 b#5 b#1 a#6 a#3 null null"},
      {"S", {false, true}, "null null a#3 a#6 b#1 B#4 b#5"},
      {"S", {true, true}, "b#5 B#4 b#1 a#6 a#3 null null"},
      {"W", {false, true}, "null null a#3 a#6 b#1 B#4 b#5"},
      {"N", {false, false}, "null null 1#3 1#7 2#1 2#4 3#6"},
      {"N", {true, false}, "3#6 2#4 2#1 1#7 1#3 null null"},
      {"RecId", {true, false}, "7#7 6#6 5#5 4#4 3#3 2#2 1#1"},
  };
  for (const auto& c : cases) {
    auto t = MakeTable(kMixed);
    t->SetSortOptions(c.options);
    t->SetSortedField(c.field);
    EXPECT_EQ(Order(*t, c.field), c.order) << c.field << " desc=" << c.options.soDesc << " ci=" << c.options.soCaseInsensitive;
    EXPECT_EQ(t->RecNo(), 1);
  }
}

TEST_F(Sorting, CyrillicFollowsTheUkrainianAlphabet) {
  auto t = MakeTable({{"я", 1}, {"ґ", 2}, {"є", 3}, {"Ї", 4}, {"г", 5}, {"і", 6}, {"е", 7}, {"ї", 8}});
  t->SetSortedField("S");
  EXPECT_EQ(Order(*t, "S"), "г#5 ґ#2 е#7 є#3 і#6 ї#8 Ї#4 я#1");
}

TEST_F(Sorting, NamesWithApostrophesAndHyphensSortAsInDictionaries) {
  const std::vector<Row> names = {{"Мар'яна", 1}, {"Марко", 2}, {"Маряна", 3},   {"Мар’яна", 4},
                                  {"Ми-рона", 5}, {"Мирка", 6}, {"Мар янка", 7}, {"Школа №1", 8}};
  for (const char* field : {"S", "W"}) {
    const std::string ascending = std::string("Мар янка#7 Марко#2 Маряна#3 Мар'яна#1 Мар’яна#4 Мирка#6 Ми-рона#5 Школа №1#8");
    for (bool ci : {false, true}) {
      auto t = MakeTable(names);
      t->SetSortOptions({false, ci});
      t->SetSortedField(field);
      EXPECT_EQ(Order(*t, field), ascending) << field << " ci=" << ci;
      // The binary search over the sorted field agrees with the order.
      EXPECT_TRUE(t->Locate(field, Variant("Маряна"), ci ? loCaseInsensitive : loNone)) << field;
      EXPECT_EQ(CurrentRecId(*t), 3) << field;
    }
  }
}

TEST_F(Sorting, OptionsResortAndTheSameNameDoesNot) {
  auto t = MakeTable(kMixed);
  int filterCalls = 0;
  t->SetOnFilterRecord([&filterCalls](TDataSet&, bool&) { ++filterCalls; });
  t->SetFiltered(true);
  filterCalls = 0;
  t->SetSortedField("S");
  EXPECT_EQ(filterCalls, 7);  // sorting re-filters once
  // Break the order behind the table's back: the same name must not sort it again.
  t->Last();
  t->MoveCurRecordTo(1);
  const std::string broken = Order(*t, "S");
  ASSERT_EQ(broken, "B#4 null null a#3 a#6 b#1 b#5");
  filterCalls = 0;
  t->SetSortedField("S");
  EXPECT_EQ(filterCalls, 0);
  EXPECT_EQ(Order(*t, "S"), broken);
  t->SetSortOptions(TdxSortOptions{false, false});  // unchanged options do not sort either
  EXPECT_EQ(Order(*t, "S"), broken);
  // Names compare exactly: another spelling sorts again.
  t->SetSortedField("s");
  EXPECT_EQ(Order(*t, "S"), "null null a#3 a#6 b#1 b#5 B#4");
  t->SetSortOptions(TdxSortOptions{true, false});
  EXPECT_EQ(Order(*t, "S"), "B#4 b#5 b#1 a#6 a#3 null null");
}

TEST_F(Sorting, UnknownOrBlobFieldsLeaveTheTableUnsorted) {
  for (const char* name : {"Nope", "B"}) {
    auto t = MakeTable({{"b", 1}, {"a", 2}}, true);
    TBookmark first = t->GetBookmark();
    t->Next();
    TBookmark second = t->GetBookmark();
    EXPECT_NO_THROW(t->SetSortedField(name)) << name;
    EXPECT_EQ(Order(*t, "S"), "b#1 a#2") << name;
    // Not sorted: a posted record stays where it was put.
    t->Append();
    t->FieldByName("S").SetValue(Variant("0"));
    t->Post();
    EXPECT_EQ(Order(*t, "S"), "b#1 a#2 0#3") << name;
    EXPECT_EQ(t->CompareBookmarks(first, second), -1);
  }
}

TEST_F(Sorting, AppliedAfterOpeningAndEveryLoad) {
  auto source = MakeTable({{"c", 1}, {"a", 2}, {"b", 3}});
  TMemoryStream stream;
  source->SaveToStream(stream);

  TdxMemData t;
  t.Add<TStringField>("S", 8);
  t.Add<TWideStringField>("W", 8);
  t.Add<TIntegerField>("N");
  t.SetSortedField("S");  // remembered while closed
  stream.SetPosition(0);
  t.LoadFromStream(stream);
  EXPECT_EQ(Order(t, "S"), "a#2 b#3 c#1");
  EXPECT_EQ(t.FieldByName("S").AsString(), "a");

  std::vector<std::string> lines;
  source->SaveToStrings(lines);
  t.LoadFromStrings(lines);
  EXPECT_EQ(Order(t, "S"), "a#2 b#3 c#1");

  // Closing forgets the field; opening finds it again and keeps posts in order.
  t.Close();
  t.Open();
  t.AppendRecord({Variant(), Variant("z")});
  t.AppendRecord({Variant(), Variant("m")});
  t.AppendRecord({Variant(), Variant("a")});
  EXPECT_EQ(Order(t, "S"), "a#3 m#2 z#1");
}

TEST_F(Sorting, PostsMoveTheRecordToItsPlace) {
  enum class Op { Edit, EditN, Insert, Append, InsertRecord };
  struct Case {
    const char* what;
    TdxSortOptions options;
    Op op;
    int recId;  // the record to edit, or to insert before
    const char* value;
    const char* order;
  } cases[] = {
      // Ukrainian collation puts Cyrillic before Latin: "zz" is the largest value here.
      {"edited to the largest value moves to the end", {}, Op::Edit, 1, "zz", "b#2 c#3 d#4 e#5 zz#1"},
      {"edited to the smallest value moves to the front", {}, Op::Edit, 5, "0", "0#5 a#1 b#2 c#3 d#4"},
      {"edited into the middle", {}, Op::Edit, 1, "cc", "b#2 c#3 cc#1 d#4 e#5"},
      {"edited to an equal value goes by RecId", {}, Op::Edit, 5, "b", "a#1 b#2 b#5 c#3 d#4"},
      {"edited to an equal value, lower RecId", {}, Op::Edit, 1, "d", "b#2 c#3 d#1 d#4 e#5"},
      {"edited to null moves to the front", {}, Op::Edit, 4, nullptr, "null a#1 b#2 c#3 e#5"},
      {"other fields do not move it", {}, Op::EditN, 1, nullptr, "a#1 b#2 c#3 d#4 e#5"},
      {"descending: edited to the largest value moves to the front", {true, false}, Op::Edit, 1, "zz", "zz#1 e#5 d#4 c#3 b#2"},
      {"descending: edited to null moves to the end", {true, false}, Op::Edit, 5, nullptr, "d#4 c#3 b#2 a#1 null"},
      {"case ignored: a change of case stays", {false, true}, Op::Edit, 3, "C", "a#1 b#2 C#3 d#4 e#5"},
      {"inserted before the first record", {}, Op::Insert, 1, "ca", "a#1 b#2 c#3 ca#6 d#4 e#5"},
      {"appended", {}, Op::Append, 0, "a", "a#1 a#6 b#2 c#3 d#4 e#5"},
      {"appended descending", {true, false}, Op::Append, 0, "c", "e#5 d#4 c#6 c#3 b#2 a#1"},
      {"added with values", {}, Op::InsertRecord, 5, "bb", "a#1 b#2 bb#6 c#3 d#4 e#5"},
  };
  for (const auto& c : cases) {
    auto t = MakeTable({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}});
    t->SetSortOptions(c.options);
    t->SetSortedField("S");
    if (c.recId > 0) {
      ASSERT_TRUE(t->Locate("RecId", Variant(c.recId), loNone)) << c.what;
    }
    Variant value = c.value ? Variant(c.value) : Variant();
    switch (c.op) {
      case Op::Edit:
        t->Edit();
        t->FieldByName("S").SetValue(value);
        t->Post();
        break;
      case Op::EditN:
        t->Edit();
        t->FieldByName("N").SetValue(Variant(99));
        t->Post();
        break;
      case Op::Insert:
      case Op::Append:
        c.op == Op::Insert ? t->Insert() : t->Append();
        t->FieldByName("S").SetValue(value);
        t->Post();
        break;
      case Op::InsertRecord: t->InsertRecord({Variant(), value}); break;
    }
    EXPECT_EQ(Order(*t, "S"), c.order) << c.what;
    // The cursor stays on the posted record.
    int expectedId = (c.op == Op::Edit || c.op == Op::EditN) ? c.recId : 6;
    EXPECT_EQ(CurrentRecId(*t), expectedId) << c.what;
    EXPECT_EQ(RecIdAt(*t, t->RecNo() - 1), expectedId) << c.what;
  }
}

TEST_F(Sorting, CompareBookmarksFollowsStorageWhileSorted) {
  auto t = MakeTable({{"a", 1}, {"b", 2}});
  TBookmark a = t->GetBookmark();
  t->Next();
  TBookmark b = t->GetBookmark();
  t->SetSortOptions(TdxSortOptions{true, false});
  t->SetSortedField("S");
  ASSERT_EQ(Order(*t, "S"), "b#2 a#1");
  EXPECT_EQ(t->CompareBookmarks(b, a), -1);
  EXPECT_EQ(t->CompareBookmarks(a, b), 1);
  EXPECT_EQ(t->CompareBookmarks(a, a), 0);
  EXPECT_EQ(t->CompareBookmarks(0, a), 1);
  t->SetSortedField("");
  EXPECT_EQ(t->CompareBookmarks(b, a), 1);  // by number again
}

namespace {

// What must hold after every change of a sorted table with blobs and a filter on N: records in
// order, each record's blob and bookmark still its own, the filter list naming exactly the
// accepted records in storage order, and the cursor on `currentRecId`.
void CheckParallelLists(TdxMemData& t, const std::map<int, TBookmark>& bookmarks, int currentRecId, const std::string& where) {
  SCOPED_TRACE(where);
  const TField& s = t.FieldByName("S");
  const TField& n = t.FieldByName("N");
  for (int i = 0; i + 1 < t.StorageCount(); ++i) {
    Variant a = t.StoredValue(i, s), b = t.StoredValue(i + 1, s);
    if (a.IsNull()) continue;
    ASSERT_FALSE(b.IsNull()) << i;
    int c = CompareCp1251(Utf8ToCp1251(a.AsString()), Utf8ToCp1251(b.AsString()), false);
    ASSERT_TRUE(c < 0 || (c == 0 && RecIdAt(t, i) < RecIdAt(t, i + 1))) << i << ": " << Order(t, "S");
  }
  std::vector<std::int32_t> accepted;
  for (int i = 0; i < t.StorageCount(); ++i) {
    int id = RecIdAt(t, i);
    EXPECT_EQ(t.StoredValue(i, t.FieldByName("B")).AsString(), "blob#" + std::to_string(id));
    Variant v = t.StoredValue(i, n);
    if (t.Filtered() && !v.IsNull() && v.AsInteger() % 2 == 0) accepted.push_back(i + 1);
  }
  EXPECT_EQ(t.FilterList(), accepted);
  EXPECT_EQ(CurrentRecId(t), currentRecId);
  for (const auto& [id, bm] : bookmarks) {
    if (!t.BookmarkValid(bm)) continue;
    t.GotoBookmark(bm);
    EXPECT_EQ(CurrentRecId(t), id);
  }
}

} // namespace

TEST_F(Sorting, BookmarksBlobsAndTheFilterListFollowTheRecords) {
  auto t = MakeTable({{"d", 2}, {"b", 1}, {"e", 4}, {"a", 6}, {"c", 3}, {"b", 8}}, true);
  std::map<int, TBookmark> bookmarks;
  for (t->First(); !t->Eof(); t->Next()) bookmarks[CurrentRecId(*t)] = t->GetBookmark();
  t->SetOnFilterRecord([](TDataSet& ds, bool& accept) {
    accept = !ds.FieldByName("N").IsNull() && ds.FieldByName("N").AsInteger() % 2 == 0;
  });
  t->SetFiltered(true);
  t->SetSortedField("S");
  EXPECT_EQ(Order(*t, "S"), "a#4 b#2 b#6 c#5 d#1 e#3");
  CheckParallelLists(*t, bookmarks, 4, "after sorting");

  // A visible record edited past others, visible and not.
  ASSERT_TRUE(t->Locate("RecId", Variant(4), loNone));
  t->Edit();
  t->FieldByName("S").SetValue(Variant("da"));
  t->Post();
  CheckParallelLists(*t, bookmarks, 4, "edited forward");
  t->Last();
  t->Edit();
  t->FieldByName("S").SetValue(Variant("0"));
  t->Post();
  CheckParallelLists(*t, bookmarks, 3, "edited backward");
  // Inserted records: one the filter takes, one it rejects, each ending up mid-table.
  t->First();
  t->Insert();
  t->FieldByName("S").SetValue(Variant("bb"));
  t->FieldByName("N").SetValue(Variant(10));
  t->FieldByName("B").SetValue(Variant("blob#7"));
  t->Post();
  bookmarks[7] = t->GetBookmark();
  CheckParallelLists(*t, bookmarks, 7, "inserted, accepted");
  t->Append();
  t->FieldByName("S").SetValue(Variant("c"));
  t->FieldByName("N").SetValue(Variant(5));
  t->FieldByName("B").SetValue(Variant("blob#8"));
  t->Post();
  EXPECT_EQ(t->FilterList().size(), 5u);
  CheckParallelLists(*t, bookmarks, CurrentRecId(*t), "inserted, rejected");
  EXPECT_EQ(Order(*t, "S"), "0#3 b#2 b#6 bb#7 c#5 c#8 d#1 da#4");
}

TEST_F(Sorting, AProgrammedFilterListKeepsItsRecordsThroughASort) {
  auto t = MakeTable({{"c", 1}, {"a", 2}, {"b", 3}, {"d", 4}});
  t->SetProgrammedFilter(true);
  t->FilterList() = {1, 4};  // RecIds 1 and 4
  t->UpdateFilters();
  t->SetSortOptions(TdxSortOptions{true, false});
  t->SetSortedField("S");
  std::vector<int> visible;
  for (t->First(); !t->Eof(); t->Next()) visible.push_back(CurrentRecId(*t));
  EXPECT_EQ(visible, (std::vector<int>{4, 1}));
}

// ---- searching through the sorted field ------------------------------------------------

TEST_F(Sorting, SearchesUseTheSortOnlyWhenTheCaseRulesAgree) {
  // The record "a" is moved out of its sorted place behind the table's back: a search that
  // goes through the sort misses it, a scan finds it.
  struct Case {
    const char* what;
    bool tableIgnoresCase;
    TLocateOptions options;
    bool scans;
  } cases[] = {
      {"case-sensitive Locate on a case-sensitive sort", false, loNone, false},
      {"case-insensitive Locate on a case-sensitive sort scans", false, loCaseInsensitive, true},
      {"case-insensitive Locate on a case-insensitive sort", true, loCaseInsensitive, false},
      {"case-sensitive Locate on a case-insensitive sort scans", true, loNone, true},
      {"partial key on a case-sensitive sort", false, loPartialKey, false},
  };
  for (const auto& c : cases) {
    auto t = MakeTable({{"b", 1}, {"c", 2}, {"a", 3}, {"d", 4}});
    t->SetSortOptions(TdxSortOptions{false, c.tableIgnoresCase});
    t->SetSortedField("S");
    ASSERT_EQ(Order(*t, "S"), "a#3 b#1 c#2 d#4");
    t->MoveCurRecordTo(4);
    ASSERT_EQ(Order(*t, "S"), "b#1 c#2 d#4 a#3");
    EXPECT_EQ(t->Locate("S", Variant("a"), c.options), c.scans) << c.what;
  }
  // Lookup and GetRecNoByFieldValue compare case-sensitively.
  for (bool tableIgnoresCase : {false, true}) {
    auto t = MakeTable({{"b", 1}, {"c", 2}, {"a", 3}, {"d", 4}});
    t->SetSortOptions(TdxSortOptions{false, tableIgnoresCase});
    t->SetSortedField("S");
    t->MoveCurRecordTo(4);
    EXPECT_EQ(t->Lookup("S", Variant("a"), "N").IsNull(), !tableIgnoresCase);
    EXPECT_EQ(t->GetRecNoByFieldValue(Variant("a"), "S"), tableIgnoresCase ? 4 : -1);
    // Filtered tables scan too.
    t->SetOnFilterRecord([](TDataSet&, bool&) {});
    t->SetFiltered(true);
    EXPECT_EQ(t->GetRecNoByFieldValue(Variant("a"), "S"), 4);
  }
}

TEST_F(Sorting, SearchResultsOnASortedTable) {
  const std::vector<Row> rows = {{"0510300000", 1}, {"0110900000", 2}, {"0100000000", 3}, {"0000000000", 4},
                                 {std::nullopt, 5}, {"", 6},           {"0500000000", 7}};
  struct Case {
    const char* what;
    Text key;
    TLocateOptions options;
    int recId[2];  // ascending, descending; 0: no match
  } cases[] = {
      {"whole key", "0110900000", loNone, {2, 2}},
      {"missing key", "0200000000", loNone, {0, 0}},
      {"before every value", "/", loNone, {0, 0}},
      {"after every value", "9", loNone, {0, 0}},
      {"partial key: the first of its values in storage order", "01", loPartialKey, {3, 2}},
      {"partial key, another run", "05", loPartialKey, {7, 1}},
      {"partial key that is a whole value", "0510300000", loPartialKey, {1, 1}},
      {"partial key matching nothing", "02", loPartialKey, {0, 0}},
      {"empty partial key matches only the empty value", "", loPartialKey, {6, 6}},
      {"null key finds the record without a value", std::nullopt, loNone, {5, 5}},
  };
  for (bool desc : {false, true}) {
    for (const auto& c : cases) {
      auto t = MakeTable(rows);
      t->SetSortOptions(TdxSortOptions{desc, false});
      t->SetSortedField("S");
      int expected = c.recId[desc ? 1 : 0];
      bool found = t->Locate("S", V(c.key), c.options);
      EXPECT_EQ(found, expected != 0) << c.what << " desc=" << desc;
      if (found) {
        EXPECT_EQ(CurrentRecId(*t), expected) << c.what << " desc=" << desc;
      }
    }
  }
}

TEST_F(Sorting, PartialKeysFindMatchesThatCaseSeparates) {
  // In collation order case weighs less than the letters after it: "Ab" lies between "ab" and
  // "aC", so the values that begin with "A" are not next to each other.
  const std::vector<Row> rows = {{"aC", 1}, {"AC", 2}, {"Ab", 3}, {"ab", 4}, {"b", 5}, {"ac", 6}};
  struct Case {
    const char* key;
    TLocateOptions options;
    int recId;
  } cases[] = {
      {"A", loPartialKey, 3},
      {"a", loPartialKey, 4},
      {"AC", loPartialKey, 2},
      {"aC", loPartialKey, 1},
      {"ac", loPartialKey, 6},
      {"B", loPartialKey, 0},
      {"A", TLocateOptions{true, true}, 4},
      {"AC", TLocateOptions{true, true}, 6},
  };
  for (bool desc : {false, true}) {
    for (const auto& c : cases) {
      auto t = MakeTable(rows);
      t->SetSortOptions(TdxSortOptions{desc, c.options.caseInsensitive});
      t->SetSortedField("S");
      // The scan over the same order is the reference.
      auto scanned = MakeTable(rows);
      scanned->SetSortOptions(TdxSortOptions{desc, c.options.caseInsensitive});
      scanned->SetSortedField("S");
      scanned->SetOnFilterRecord([](TDataSet&, bool&) {});
      scanned->SetFiltered(true);
      bool expected = scanned->Locate("S", Variant(c.key), c.options);
      ASSERT_EQ(expected, c.recId != 0) << c.key;
      bool found = t->Locate("S", Variant(c.key), c.options);
      EXPECT_EQ(found, expected) << c.key << " desc=" << desc;
      if (found && expected) {
        EXPECT_EQ(CurrentRecId(*t), CurrentRecId(*scanned)) << c.key << " desc=" << desc;
      }
    }
  }
}

// ---- indexes ---------------------------------------------------------------------------

TEST_F(Sorting, IndexFieldNamesAndErrors) {
  auto t = MakeTable({{"a", 1}});
  TdxMemIndexes& indexes = t->Indexes();
  TdxMemIndex& unnamed = indexes.Add();
  EXPECT_EQ(indexes.GetIndexByField(nullptr), nullptr);  // an index without a field is nobody's
  TdxMemIndex& ix = indexes.Add();
  try {
    ix.SetFieldName("Nope");
    ADD_FAILURE();
  } catch (const EdxException& e) {
    EXPECT_STREQ(e.what(), "Field 'Nope' not found");
  }
  EXPECT_EQ(ix.Field(), nullptr);
  ix.SetFieldName("s");
  EXPECT_EQ(ix.FieldName(), "S");
  EXPECT_EQ(indexes.GetIndexByField(&t->FieldByName("S")), &ix);
  EXPECT_EQ(indexes.GetIndexByField(&t->FieldByName("N")), nullptr);
  EXPECT_EQ(indexes.Count(), 2);
  EXPECT_EQ(&indexes[0], &unnamed);
}

TEST_F(Sorting, IndexIsRebuiltOncePerChangeOnItsFirstUse) {
  auto t = MakeTable({{"c", 1}, {"a", 2}, {"b", 3}, {"e", 4}, {"d", 5}});
  TdxMemIndex& ix = t->Indexes().Add();
  ix.SetFieldName("S");
  EXPECT_TRUE(ix.IsDirty());
  EXPECT_EQ(t->GetRecNoByFieldValue(Variant("b"), "S"), 3);
  EXPECT_FALSE(ix.IsDirty());

  // A value changed behind the table's back: a clean index is not rebuilt, so it still knows
  // the old order and misses the record; the next change makes it look again.
  auto poke = [&t](int storageIndex, char c) {
    std::uint8_t* block = t->Data().FValues[static_cast<std::size_t>(storageIndex)];
    block[t->Data().ItemOf(t->FieldByName("S"))->FValueOffSet] = static_cast<std::uint8_t>(c);
  };
  poke(1, 'z');  // "a" (RecId 2) becomes "z"
  EXPECT_EQ(t->GetRecNoByFieldValue(Variant("z"), "S"), -1);
  EXPECT_FALSE(ix.IsDirty());

  struct Step {
    const char* what;
    std::function<void()> change;
    bool dirty;
  } steps[] = {
      {"editing another field keeps the index", [&] { t->SetRecNo(4); t->Edit(); t->FieldByName("N").SetValue(Variant(7)); t->Post(); }, false},
      {"an edit that keeps the order keeps the index", [&] { t->SetRecNo(4); t->Edit(); t->FieldByName("S").SetValue(Variant("ea")); t->Post(); }, false},
      {"an edit that breaks the order", [&] { t->SetRecNo(1); t->Edit(); t->FieldByName("S").SetValue(Variant("f")); t->Post(); }, true},
      {"an append", [&] { t->AppendRecord({Variant(), Variant("b")}); }, true},
      {"a delete", [&] { t->Last(); t->Delete(); }, true},
      {"new options", [&] { ix.SetSortOptions(TdxSortOptions{true, false}); }, true},
  };
  for (const auto& s : steps) {
    EXPECT_FALSE(ix.IsDirty()) << s.what;
    s.change();
    EXPECT_EQ(ix.IsDirty(), s.dirty) << s.what;
    t->GetRecNoByFieldValue(Variant("b"), "S");
    EXPECT_FALSE(ix.IsDirty()) << s.what;
  }
  // Rebuilt, the index knows the poked value.
  EXPECT_EQ(t->GetRecNoByFieldValue(Variant("z"), "S"), 2);
  t->Close();
  t->Open();
  EXPECT_TRUE(ix.IsDirty());
}

TEST_F(Sorting, DestroyedFieldsLeaveTheirIndexes) {
  TdxMemData t;
  TField* s = t.Add<TStringField>("S", 8);
  TdxMemIndex& ix = t.Indexes().Add();
  ix.SetFieldName("S");
  t.DestroyField(s);
  EXPECT_EQ(ix.Field(), nullptr);
  EXPECT_TRUE(ix.IsDirty());
  // Opening with the name but without the field leaves the index without one.
  t.Add<TIntegerField>("N");
  t.Open();
  EXPECT_EQ(ix.Field(), nullptr);
}

TEST_F(Sorting, IndexNamesGivenWhileTheFormIsReadApplyWhenItIsDone) {
  TdxMemData t;
  t.BeginFormRead();
  TdxMemIndex& ix = t.Indexes().Add();
  EXPECT_NO_THROW(ix.SetFieldName("Later"));
  t.Add<TStringField>("LATER", 8);
  t.Loaded();
  EXPECT_EQ(ix.FieldName(), "LATER");
  EXPECT_EQ(ix.Field(), &t.FieldByName("Later"));

  TdxMemData u;
  u.BeginFormRead();
  u.Indexes().Add().SetFieldName("Missing");
  EXPECT_THROW(u.Loaded(), EdxException);
}

TEST_F(Sorting, IndexSearchesFindWhatTheScanFinds) {
  // Records inserted before others: their storage order is not their RecId order.
  auto t = MakeTable({{"b", 1}, {"a", 2}, {"b", 3}});
  t->First();
  t->InsertRecord({Variant(), Variant("b")});  // RecId 4, stored first
  t->InsertRecord({Variant(), Variant("Ab")});
  TdxMemIndex& ix = t->Indexes().Add();
  ix.SetFieldName("S");
  EXPECT_EQ(t->GetRecNoByFieldValue(Variant("b"), "S"), 2);
  EXPECT_EQ(t->Lookup("S", Variant("b"), "RecId").AsInteger(), 4);
  ASSERT_TRUE(t->Locate("S", Variant("A"), loPartialKey));
  EXPECT_EQ(CurrentRecId(*t), 5);
  ASSERT_TRUE(t->Locate("S", Variant("a"), loPartialKey));
  EXPECT_EQ(CurrentRecId(*t), 2);
  EXPECT_FALSE(t->Locate("S", Variant("c"), loPartialKey));
  // An index that ignores case still answers a case-sensitive search exactly, and the other way round.
  ix.SetSortOptions(TdxSortOptions{true, true});
  EXPECT_EQ(t->GetRecNoByFieldValue(Variant("ab"), "S"), -1);
  EXPECT_EQ(t->GetRecNoByFieldValue(Variant("Ab"), "S"), 1);
}

TEST_F(Sorting, AnIndexFollowsTheRecordsThatTheSortMoves) {
  auto t = MakeTable({{"c", 10}, {"a", 20}, {"b", 30}});
  TdxMemIndex& ix = t->Indexes().Add();
  ix.SetFieldName("N");
  ASSERT_EQ(t->Lookup("N", Variant(30), "S").AsString(), "b");
  t->SetSortedField("S");  // every record changes its place
  EXPECT_EQ(t->Lookup("N", Variant(30), "S").AsString(), "b");
  EXPECT_EQ(t->GetRecNoByFieldValue(Variant(10), "N"), 3);
  t->First();
  t->Edit();
  t->FieldByName("S").SetValue(Variant("d"));  // moves from the front to the end
  t->Post();
  ASSERT_EQ(Order(*t, "S"), "b#3 c#1 d#2");
  EXPECT_EQ(t->GetRecNoByFieldValue(Variant(10), "N"), 2);
  EXPECT_EQ(t->GetRecNoByFieldValue(Variant(20), "N"), 3);
}

// ---- the search paths against the scan on random tables ---------------------------------

namespace {

// Short strings over a few letters that differ in case and accent, Latin and Cyrillic, so
// that values repeat, begin with one another and tie when case is ignored; marks that weigh
// nothing at the first level (apostrophes, the hyphen); and characters that collate as
// several letters ("№" as "No", "…" as three dots, "Ё"), or join the letter
// before them ("l·").
Text RandomText(std::mt19937& rng) {
  static const char* const letters[] = {"a", "A", "b", "B", "а", "А", "б", "Б", "і", "ї", "Ї", "й", "и", " ",
                                        "-", "'", "’", "N", "o", "№", "…", ".", "Ё", "е", "l", "·"};
  if (rng() % 7 == 0) return std::nullopt;
  std::string s;
  int len = static_cast<int>(rng() % 5);
  for (int i = 0; i < len; ++i) s += letters[rng() % std::size(letters)];
  return s;
}

Number RandomNumber(std::mt19937& rng) {
  if (rng() % 6 == 0) return std::nullopt;
  return static_cast<int>(rng() % 7) - 2;
}

std::string Describe(const Variant& key) { return key.IsNull() ? std::string("null") : "'" + key.AsString() + "'"; }

// RecId of the record a search found, 0 for none.
struct Found {
  int locate[4];
  int lookup;
  int recNo;
  friend bool operator==(const Found&, const Found&) = default;
};

Found SearchAll(TdxMemData& t, const char* field, const Variant& key) {
  static const TLocateOptions options[4] = {loNone, loCaseInsensitive, loPartialKey, TLocateOptions{true, true}};
  Found f{};
  for (int i = 0; i < 4; ++i) f.locate[i] = t.Locate(field, key, options[i]) ? CurrentRecId(t) : 0;
  Variant v = t.Lookup(field, key, "RecId");
  f.lookup = v.IsNull() ? 0 : v.AsInteger();
  int recNo = t.GetRecNoByFieldValue(key, field);
  f.recNo = recNo < 0 ? 0 : t.GetValueAt(recNo - 1, *t.RecIdField()).AsInteger();
  return f;
}

std::string Show(const Found& f) {
  return "locate " + std::to_string(f.locate[0]) + "/" + std::to_string(f.locate[1]) + "/" + std::to_string(f.locate[2]) + "/" +
         std::to_string(f.locate[3]) + " lookup " + std::to_string(f.lookup) + " recno " + std::to_string(f.recNo);
}

} // namespace

TEST_F(Sorting, SortedAndIndexedSearchesAgreeWithTheScan) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    std::vector<Row> rows(rng() % 40);
    for (Row& r : rows) r = {RandomText(rng), RandomNumber(rng)};
    // Keys: the values, a beginning of each, and some that may be in no record.
    std::vector<Text> texts = {std::nullopt, std::string()};
    for (const Row& r : rows) {
      if (!r.s) continue;
      texts.push_back(r.s);
      std::string bytes = Utf8ToCp1251(*r.s);
      if (!bytes.empty()) texts.push_back(Cp1251ToUtf8(bytes.substr(0, rng() % bytes.size() + 1)));
    }
    for (int i = 0; i < 6; ++i) texts.push_back(RandomText(rng));
    std::vector<Variant> textKeys;
    for (const Text& k : texts) textKeys.push_back(V(k));
    std::vector<Variant> numberKeys = {Variant()};
    for (int n = -3; n <= 5; ++n) numberKeys.push_back(Variant(n));

    for (const char* field : {"S", "W", "N"}) {
      const auto& keys = std::string(field) == "N" ? numberKeys : textKeys;
      for (bool useIndex : {false, true}) {
        for (int o = 0; o < 4; ++o) {
          TdxSortOptions options{(o & 1) != 0, (o & 2) != 0};
          // The same table twice; an accept-all filter makes the second one scan.
          auto t = MakeTable(rows);
          auto scanned = MakeTable(rows);
          for (auto* table : {t.get(), scanned.get()}) {
            if (useIndex) {
              TdxMemIndex& ix = table->Indexes().Add();
              ix.SetFieldName(field);
              ix.SetSortOptions(options);
              // The table's own case rule picks the searches that go through the index; it need
              // not be the index's.
              table->SetSortOptions(TdxSortOptions{false, (seed % 2 == 0) == options.soCaseInsensitive});
            } else {
              table->SetSortOptions(options);
              table->SetSortedField(field);
            }
          }
          scanned->SetOnFilterRecord([](TDataSet&, bool&) {});
          scanned->SetFiltered(true);
          ASSERT_EQ(Order(*t, field), Order(*scanned, field));
          for (const Variant& key : keys) {
            Found a = SearchAll(*t, field, key), b = SearchAll(*scanned, field, key);
            ASSERT_EQ(a, b) << "seed " << seed << " field " << field << (useIndex ? " index" : " sorted") << " desc=" << options.soDesc
                            << " ci=" << options.soCaseInsensitive << " key " << Describe(key) << ": " << Show(a) << " vs scan "
                            << Show(b) << "\n  " << Order(*t, field);
          }
        }
      }
    }
  }
}

TEST_F(Sorting, RandomPostsKeepTheOrderAndTheParallelLists) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    std::vector<Row> rows(rng() % 12);
    for (Row& r : rows) r = {RandomText(rng), RandomNumber(rng)};
    auto t = MakeTable(rows, true);
    std::map<int, TBookmark> bookmarks;
    for (t->First(); !t->Eof(); t->Next()) bookmarks[CurrentRecId(*t)] = t->GetBookmark();
    t->SetOnFilterRecord([](TDataSet& ds, bool& accept) {
      accept = !ds.FieldByName("N").IsNull() && ds.FieldByName("N").AsInteger() % 2 == 0;
    });
    t->SetFiltered(rng() % 2 == 0);
    t->SetSortOptions(TdxSortOptions{false, false});
    t->SetSortedField("S");
    for (int step = 0; step < 40; ++step) {
      std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
      int op = static_cast<int>(rng() % 4);
      if (t->RecordCount() > 0) t->SetRecNo(static_cast<int>(rng() % static_cast<unsigned>(t->RecordCount())) + 1);
      if (op == 3 && t->RecordCount() > 0) {
        int id = CurrentRecId(*t);
        t->Delete();
        bookmarks.erase(id);
        if (!t->IsEmpty()) CheckParallelLists(*t, bookmarks, CurrentRecId(*t), where + " delete");
        continue;
      }
      bool edit = op == 0 && t->RecordCount() > 0;
      if (edit) t->Edit();
      else if (op == 1) t->Insert();
      else t->Append();
      t->FieldByName("S").SetValue(V(RandomText(rng)));
      // Keep the record visible when the table is filtered, so the cursor stays on it.
      t->FieldByName("N").SetValue(Variant(2 * static_cast<int>(rng() % 3)));
      int id = CurrentRecId(*t);
      if (!edit) t->FieldByName("B").SetValue(Variant("blob#" + std::to_string(id)));
      t->Post();
      if (!edit) bookmarks[id] = t->GetBookmark();
      CheckParallelLists(*t, bookmarks, id, where + (edit ? " edit" : " insert"));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

namespace {

// Every neighbouring pair of records in the table's order by S: value by the collator, then
// RecId; records without a value first; all reversed with soDesc.
void ExpectOrderRule(TdxMemData& t, TdxSortOptions options, const std::string& what) {
  const TField& s = t.FieldByName("S");
  for (int i = 0; i + 1 < t.StorageCount(); ++i) {
    Variant a = t.StoredValue(i, s), b = t.StoredValue(i + 1, s);
    int c;
    if (a.IsNull() || b.IsNull()) c = a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
    else c = CompareCp1251(Utf8ToCp1251(a.AsString()), Utf8ToCp1251(b.AsString()), options.soCaseInsensitive);
    if (c == 0 && !a.IsNull()) c = RecIdAt(t, i) < RecIdAt(t, i + 1) ? -1 : 1;
    if (options.soDesc) c = -c;
    ASSERT_LE(c, 0) << what << " desc=" << options.soDesc << " ci=" << options.soCaseInsensitive << " at " << i << ": "
                    << Describe(a) << " " << Describe(b);
  }
}

} // namespace

TEST_F(Sorting, LargeRandomTablesFollowTheOrderRule) {
  std::mt19937 rng(11);
  std::vector<Row> rows(3000);
  for (Row& r : rows) r = {RandomText(rng), RandomNumber(rng)};
  // "№" collates as "No": sorted by single letters it would come before "Na" and "Nz"; a few
  // such values are moved into place, many make the sort start over with collation keys.
  std::vector<Row> fewNumberSigns, manyNumberSigns;
  for (int i = 0; i < 600; ++i) {
    std::string letter(1, static_cast<char>('a' + i % 26));
    fewNumberSigns.push_back({(i % 100 == 0 ? "№" : "N") + letter, i});
    manyNumberSigns.push_back({(i % 2 == 0 ? "№" : "N") + letter, i});
  }
  const struct {
    const char* what;
    const std::vector<Row>& rows;
  } tables[] = {{"random", rows}, {"few №", fewNumberSigns}, {"many №", manyNumberSigns}};
  for (const auto& table : tables) {
    for (int o = 0; o < 4; ++o) {
      TdxSortOptions options{(o & 1) != 0, (o & 2) != 0};
      auto t = MakeTable(table.rows);
      t->SetSortOptions(options);
      t->SetSortedField("S");
      ExpectOrderRule(*t, options, table.what);
    }
  }
}

TEST_F(Sorting, SingleLetterRanksOrderAsTheCollatorDoes) {
  const TCp1251LetterOrder& letters = Cp1251LetterOrder();
  std::vector<std::uint8_t> single;
  for (int b = 0x20; b < 256; ++b)
    if (letters.single[static_cast<std::size_t>(b)]) single.push_back(static_cast<std::uint8_t>(b));
  ASSERT_GT(single.size(), 150u);
  // Characters that collate as several letters, or that may join the one before them.
  for (const char* c : {"№", "…", "Ё", "·"}) EXPECT_FALSE(letters.single[static_cast<std::uint8_t>(Utf8ToCp1251(c)[0])]) << c;
  std::mt19937 rng(5);
  auto randomText = [&] {
    std::string s;
    for (int i = static_cast<int>(rng() % 6); i > 0; --i) s.push_back(static_cast<char>(single[rng() % single.size()]));
    return s;
  };
  auto ranksOf = [&](const std::string& s) {
    std::string r;
    for (unsigned char ch : s)
      if (letters.rank[ch]) r.push_back(static_cast<char>(letters.rank[ch]));
    return r;
  };
  int decided = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string a = randomText(), b = randomText();
    // Share a beginning now and then, so that the difference lies further in.
    if (i % 2) b = a.substr(0, rng() % (a.size() + 1)) + b;
    std::string ra = ranksOf(a), rb = ranksOf(b);
    if (ra == rb) continue;
    ++decided;
    int byRanks = ra < rb ? -1 : 1;
    for (bool ci : {false, true})
      ASSERT_EQ(byRanks, CompareCp1251(a, b, ci)) << Cp1251ToUtf8(a) << " | " << Cp1251ToUtf8(b) << " ci=" << ci;
  }
  EXPECT_GT(decided, 15000);
}

// ---- sort keys -------------------------------------------------------------------------

TEST_F(Sorting, SortKeysOrderAsTheCollatorDoes) {
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    std::string a = Utf8ToCp1251(RandomText(rng).value_or("")), b = Utf8ToCp1251(RandomText(rng).value_or(""));
    for (bool ci : {false, true}) {
      std::string ka, kb;
      auto strength = ci ? CollationStrength::CaseInsensitive : CollationStrength::Exact;
      AppendSortKeyCp1251(a, strength, ka);
      AppendSortKeyCp1251(b, strength, kb);
      int byKeys = ka.compare(kb);
      byKeys = byKeys < 0 ? -1 : (byKeys > 0 ? 1 : 0);
      ASSERT_EQ(byKeys, CompareCp1251(a, b, ci)) << Cp1251ToUtf8(a) << " | " << Cp1251ToUtf8(b) << " ci=" << ci;
    }
    // A string's base-letter key begins with the key of each of its beginnings.
    std::string whole, start;
    AppendSortKeyCp1251(a + b, CollationStrength::Primary, whole);
    AppendSortKeyCp1251(a, CollationStrength::Primary, start);
    ASSERT_EQ(whole.compare(0, start.size(), start), 0) << Cp1251ToUtf8(a) << " | " << Cp1251ToUtf8(b);
  }
}
