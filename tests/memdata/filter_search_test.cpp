// Filtering through the filter-record handler, and the key searches.
#include <gtest/gtest.h>

#include "memdata/codepage.h"
#include "memdata/memdataset.h"

using namespace memdata;

namespace {

// A small territory table as the program ships it: country, two regions, three areas.
std::unique_ptr<TdxMemData> Territories() {
  auto t = std::make_unique<TdxMemData>("mdRegions");
  t->Add<TStringField>("ID", 10);
  t->Add<TStringField>("ParentID", 10);
  t->Add<TStringField>("TerName", 150);
  t->Open();
  const char* rows[][3] = {
      {"0000000000", nullptr, "УКРАЇНА"},
      {"0100000000", "0000000000", "Автономна Республіка Крим"},
      {"0110900000", "0100000000", "м.Алушта"},
      {"0500000000", "0000000000", "Вінницька область"},
      {"0510300000", "0500000000", "м.Жмеринка"},
      {"0510400000", "0500000000", "м.Могилів-Подільський"},
  };
  // A missing parent is stored as a null Variant, so only the first row has a null ParentID.
  for (auto& r : rows) t->AppendRecord({Variant(), Variant(r[0]), r[1] ? Variant(r[1]) : Variant(), Variant(r[2])});
  t->First();
  return t;
}

std::vector<std::string> Visible(TDataSet& t, const char* field = "ID") {
  std::vector<std::string> out;
  for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName(field).AsString());
  return out;
}

TDataSet::FilterRecordEvent ParentIs(const char* parent) {
  // The comparison is an exact match against the given text.
  return [parent](TDataSet& ds, bool& accept) { accept = ds.FieldByName("ParentID").AnsiView() == parent; };
}

} // namespace

TEST(Filter, HandlerDecidesTheVisibleRecords) {
  auto t = Territories();
  t->SetOnFilterRecord(ParentIs("0500000000"));
  EXPECT_EQ(t->RecordCount(), 6);  // not filtered until Filtered is set
  t->SetFiltered(true);
  EXPECT_EQ(Visible(*t), (std::vector<std::string>{"0510300000", "0510400000"}));
  EXPECT_EQ(t->RecordCount(), 2);
  // With a filter on, record numbers count visible records, so 2 is the second Vinnytsia area.
  t->SetRecNo(2);
  EXPECT_EQ(t->FieldByName("ID").AsString(), "0510400000");
  t->SetFiltered(false);
  EXPECT_EQ(t->RecordCount(), 6);
}

TEST(Filter, RejectAllAndAcceptAll) {
  auto t = Territories();
  t->SetFiltered(true);
  // Assigning a handler while Filtered is on rebuilds the list at once, so RecordCount drops to 0
  // without another call.
  t->SetOnFilterRecord([](TDataSet&, bool& accept) { accept = false; });
  EXPECT_EQ(t->RecordCount(), 0);
  EXPECT_TRUE(t->IsFiltered());
  EXPECT_TRUE(t->Eof());
  // A handler that never sets accept lets every record through, so all 6 are visible. The table
  // still reports being filtered.
  t->SetOnFilterRecord([](TDataSet&, bool&) {});
  EXPECT_EQ(t->RecordCount(), 6);
  EXPECT_TRUE(t->IsFiltered());  // navigation still goes through the filter list
  EXPECT_EQ(t->FilterList().size(), 6u);
}

TEST(Filter, SettingTheSameFlagDoesNotRefilterButAssigningAHandlerDoes) {
  auto t = Territories();
  int calls = 0;
  t->SetOnFilterRecord([&calls](TDataSet&, bool&) { ++calls; });
  t->SetFiltered(true);
  // Turning the filter on runs the handler once for each of the six records.
  EXPECT_EQ(calls, 6);
  t->SetFiltered(true);
  EXPECT_EQ(calls, 6);
  // Setting Filtered to the same value again does nothing. Assigning a handler, even the current
  // one, always refilters and adds 6 more calls.
  t->SetOnFilterRecord(t->OnFilterRecord());
  EXPECT_EQ(calls, 12);
}

TEST(Filter, ClosedTablesAreNotFiltered) {
  auto t = Territories();
  int calls = 0;
  t->SetOnFilterRecord([&calls](TDataSet&, bool&) { ++calls; });
  t->Close();
  t->SetFiltered(true);
  t->UpdateFilters();
  // On a closed table neither setting the flag nor UpdateFilters runs the handler.
  EXPECT_EQ(calls, 0);
}

TEST(Filter, UpdateFiltersHoldsViewsBackAndReleasesThemOnError) {
  auto t = Territories();
  t->SetFiltered(true);
  int n = 0;
  // The assignment itself runs the handler, which fails on the third record.
  EXPECT_THROW(t->SetOnFilterRecord([&n](TDataSet&, bool& accept) {
    if (++n == 3) throw std::runtime_error("handler failed");
    accept = true;
  }),
               std::runtime_error);
  // After the exception, views are enabled again and the table is back in browse state. The filter
  // list holds only the two records accepted before the failure.
  EXPECT_FALSE(t->ControlsDisabled());
  EXPECT_EQ(t->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(t->FilterList().size(), 2u);
  // With n at 100, ++n never reaches 3, so the rebuild succeeds and accepts all 6 records.
  n = 100;
  EXPECT_NO_THROW(t->UpdateFilters());
  EXPECT_EQ(t->RecordCount(), 6);
}

TEST(Filter, PostedRecordsAreCheckedAgainstTheFilter) {
  auto t = Territories();
  t->SetOnFilterRecord(ParentIs("0500000000"));
  t->SetFiltered(true);
  t->Append();
  t->FieldByName("ID").SetValue("0511000000");
  t->FieldByName("ParentID").SetValue("0500000000");
  // A posted record is checked against the filter. This one has the matching parent, so it joins
  // the visible list.
  t->Post();
  EXPECT_EQ(Visible(*t), (std::vector<std::string>{"0510300000", "0510400000", "0511000000"}));
  t->Append();
  t->FieldByName("ID").SetValue("0700000000");
  t->FieldByName("ParentID").SetValue("0000000000");
  t->Post();
  // A record whose parent does not match is stored but hidden. That gives 3 visible records out of
  // 8 in all.
  EXPECT_EQ(t->RecordCount(), 3);
  t->SetFiltered(false);
  EXPECT_EQ(t->RecordCount(), 8);
}

TEST(Filter, DeletingTheLastVisibleRecordMovesToTheNewLast) {
  auto t = Territories();
  t->SetOnFilterRecord(ParentIs("0000000000"));
  t->SetFiltered(true);
  t->Last();
  EXPECT_EQ(t->FieldByName("ID").AsString(), "0500000000");
  // Only the two top-level regions are visible. Deleting the last one moves the cursor to the new
  // last visible record, at position 1.
  t->Delete();
  EXPECT_EQ(t->FieldByName("ID").AsString(), "0100000000");
  EXPECT_EQ(t->RecordCount(), 1);
  EXPECT_EQ(t->RecNo(), 1);
  t->SetFiltered(false);
  EXPECT_EQ(t->RecordCount(), 5);
}

TEST(Filter, InsertingIntoAProgrammedListKeepsItsEntriesOnTheirRecords) {
  auto t = Territories();
  t->SetProgrammedFilter(true);
  // Entries are positions among all records, so 4 and 5 are the Vinnytsia region and its first
  // area.
  t->FilterList() = {4, 5};  // the two Vinnytsia records by position
  t->UpdateFilters();
  EXPECT_EQ(Visible(*t), (std::vector<std::string>{"0500000000", "0510300000"}));
  t->First();
  t->Insert();  // before the first visible record, position 3
  t->FieldByName("ID").SetValue("0400000000");
  t->Post();
  // The insert shifts the later records, and the list entries shift with them, so the same two
  // records stay visible and the new record is not added to the list.
  EXPECT_EQ(Visible(*t), (std::vector<std::string>{"0500000000", "0510300000"}));
}

struct SearchCase {
  const char* what;
  std::string fields;
  Variant key;
  TLocateOptions options;
  int expectedRecNo;  // -1: no match
};

TEST(Search, LocateMatchingRules) {
  const SearchCase cases[] = {
      {"exact", "ID", Variant("0510300000"), loNone, 5},
      {"no match", "ID", Variant("9999999999"), loNone, -1},
      {"partial key", "ID", Variant("01"), loPartialKey, 2},
      {"partial key that is the whole value", "ID", Variant("0110900000"), loPartialKey, 3},
      {"empty partial key matches only an empty value", "ID", Variant(""), loPartialKey, -1},
      {"case ignored", "TerName", Variant("вінницька область"), loCaseInsensitive, 4},
      {"case kept", "TerName", Variant("вінницька область"), loNone, -1},
      {"partial and case ignored", "TerName", Variant("М.МОГ"), TLocateOptions{true, true}, 6},
      {"null key finds the null parent", "ParentID", Variant(), loNone, 1},
      {"several fields", "ParentID;TerName", Variant(Variant::Array{Variant("0500000000"), Variant("м.Могилів-Подільський")}), loNone, 6},
      {"several fields need an array", "ParentID;TerName", Variant("0500000000"), loNone, -1},
  };
  for (const auto& c : cases) {
    auto t = Territories();
    // Each case starts on record 2. A failed search must leave the cursor there.
    t->SetRecNo(2);
    bool found = t->Locate(c.fields, c.key, c.options);
    // Partial "01" finds record 2 first, because the search runs from the first record and
    // "0000000000" does not start with "01". Several fields need a Variant array holding one value
    // per field, in the order of the field list.
    EXPECT_EQ(found, c.expectedRecNo > 0) << c.what;
    EXPECT_EQ(t->RecNo(), c.expectedRecNo > 0 ? c.expectedRecNo : 2) << c.what;
  }
}

TEST(Search, LookupReadsWithoutMovingTheCursor) {
  auto t = Territories();
  t->SetRecNo(5);
  EXPECT_EQ(t->Lookup("ID", Variant("0500000000"), "TerName").AsString(), "Вінницька область");
  // Lookup returns the value from the matching record but leaves the cursor on record 5.
  EXPECT_EQ(t->RecNo(), 5);
  EXPECT_TRUE(t->Lookup("ID", Variant("0700000000"), "TerName").IsNull());
  EXPECT_TRUE(t->Lookup("ID", Variant("0000000000"), "ParentID").IsNull());
  // A missing key, a null result value and an unknown result field all give a null result instead
  // of an exception.
  EXPECT_TRUE(t->Lookup("ID", Variant("0000000000"), "NoSuchField").IsNull());
  // Several result fields come back as an array in the order they are listed.
  Variant both = t->Lookup("ID", Variant("0510300000"), "ParentID;TerName");
  ASSERT_TRUE(both.IsArray());
  EXPECT_EQ(both.AsArray()[0].AsString(), "0500000000");
  EXPECT_EQ(both.AsArray()[1].AsString(), "м.Жмеринка");
}

TEST(Search, LookupComparesCaseSensitivelyEvenOnCaseInsensitiveTables) {
  auto t = Territories();
  // The table is switched to case-insensitive sort options, yet Lookup and GetRecNoByFieldValue
  // still need the exact case.
  t->SetSortOptions(TdxSortOptions{false, true});
  EXPECT_TRUE(t->Lookup("TerName", Variant("м.жмеринка"), "ID").IsNull());
  EXPECT_EQ(t->GetRecNoByFieldValue(Variant("м.жмеринка"), "TerName"), -1);
  EXPECT_EQ(t->GetRecNoByFieldValue(Variant("м.Жмеринка"), "TerName"), 5);
}

TEST(Search, FilteredTablesYieldVisiblePositions) {
  auto t = Territories();
  t->SetOnFilterRecord(ParentIs("0500000000"));
  t->SetFiltered(true);
  // Positions count visible records only: "0510400000" is the second visible record, and a hidden
  // record gives -1.
  EXPECT_EQ(t->GetRecNoByFieldValue(Variant("0510400000"), "ID"), 2);
  EXPECT_EQ(t->GetRecNoByFieldValue(Variant("0100000000"), "ID"), -1);
  EXPECT_TRUE(t->Lookup("ID", Variant("0000000000"), "TerName").IsNull());
}

TEST(Search, Errors) {
  auto t = Territories();
  try {
    t->Locate("Nope", Variant("x"), loNone);
    ADD_FAILURE();
  } catch (const EdxException& e) {
    EXPECT_STREQ(e.what(), "Field 'Nope' not found");
  }
  try {
    t->Lookup("ID;Nope", Variant(Variant::Array{Variant("a"), Variant("b")}), "ID");
    ADD_FAILURE();
  } catch (const EdxException& e) {
    // For several fields the error names the whole field list, not just the unknown part.
    EXPECT_STREQ(e.what(), "Field 'ID;Nope' not found");
  }
  // An empty field list also throws.
  EXPECT_THROW(t->Locate("", Variant("x"), loNone), EdxException);
  TdxMemData b;
  b.Add<TBlobField>("B");
  b.Open();
  b.Append();
  b.Post();
  try {
    // Blob fields cannot be searched, even when the table has a record.
    b.Locate("B", Variant("x"), loNone);
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'B' is of an unsupported type");
  }
}

TEST(Search, NumbersAndDecimalsCompareAsValues) {
  TdxMemData t;
  t.Add<TIntegerField>("N");
  t.Add<TBCDField>("D");
  t.Open();
  t.AppendRecord({Variant(), Variant(5), Variant::Decimal("12.5")});
  t.AppendRecord({Variant(), Variant(7), Variant::Decimal("33.3333")});
  // Keys are converted to the field's type before they are compared: the text "7" matches the
  // integer 7, and both the decimal 12.50 and the double 12.5 match 12.5.
  EXPECT_EQ(t.GetRecNoByFieldValue(Variant("7"), "N"), 2);
  EXPECT_EQ(t.GetRecNoByFieldValue(Variant::Decimal("12.50"), "D"), 1);
  EXPECT_EQ(t.GetRecNoByFieldValue(Variant(12.5), "D"), 1);
}

TEST(Search, GetValueCountCountsAllRecords) {
  auto t = Territories();
  t->SetOnFilterRecord(ParentIs("0100000000"));
  t->SetFiltered(true);
  // The count covers all records, hidden ones included: the filter shows one record, yet two have
  // parent "0500000000".
  EXPECT_EQ(t->GetValueCount("ParentID", Variant("0500000000")), 2);
  EXPECT_EQ(t->GetValueCount("ParentID", Variant()), 1);
  // The empty string is counted like null here: the one record with a null parent matches both
  // keys.
  EXPECT_EQ(t->GetValueCount("ParentID", Variant("")), 1);
  EXPECT_EQ(t->GetValueCount("Nope", Variant("x")), -1);
  // Unlike Lookup, the count follows the table's sort options. With case-sensitive matching the
  // upper-case name matches 0 records, and after the switch it matches 1.
  EXPECT_EQ(t->GetValueCount("TerName", Variant("М.ЖМЕРИНКА")), 0);
  t->SetSortOptions(TdxSortOptions{false, true});
  EXPECT_EQ(t->GetValueCount("TerName", Variant("М.ЖМЕРИНКА")), 1);
}
