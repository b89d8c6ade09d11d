// The grid's records without a widget: a ten-row table of Ukrainian place names with blank
// names, types and numbers, read through a TDataSetModel as the view reads it. Sorting by
// several keys (alphabet order, numbers, blanks), groups opened and closed, every kind of
// column filter, the filter lists, summaries and the prefix search.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/strings.h"
#include "controls/data_model.h"
#include "controls/grid_records.h"
#include "memdata/memdataset.h"

namespace controls {
namespace {

using memdata::TdxMemData;
using memdata::Variant;

// One table row. An empty optional leaves its integer field unset, as a null pointer does for the
// text fields, so every kind of column has blanks to sort, filter and sum.
struct Row {
  const char* id;
  const char* name;  // nullptr: blank
  std::optional<int> type;
  std::optional<int> count;
  const char* pct;   // nullptr: blank
};

// Names in the Ukrainian alphabet order are Гайсин, Ґалич, Дунаївці, Ємільчине, Жмеринка,
// Іллінці, Їжакевичі, Йосипівка, Київ, Ямпіль; in code point order є, і, ї and ґ come after я.
const Row kRows[] = {
    {"1", "Київ", 3, 120, "45.50"},     {"2", "Гайсин", 1, 80, nullptr},   {"3", "Ґалич", 3, std::nullopt, "30.25"},
    {"4", "Ямпіль", 1, 80, "12.00"},    {"5", "Ємільчине", 2, 15, "60.00"}, {"6", "Іллінці", 1, 200, nullptr},
    {"7", "Їжакевичі", 2, 15, "8.75"},  {"8", "Жмеринка", 3, 45, nullptr},  {"9", "Дунаївці", std::nullopt, 60, "20.00"},
    {"10", nullptr, 1, std::nullopt, nullptr},
};

// Builds a four-row lookup table, a ten-row place table, a data model over it and TGridRecords
// with one column per field. Rebuild must follow the column setup before any records exist.
class GridRecordsTest : public ::testing::Test {
protected:
  void SetUp() override {
    types = std::make_unique<TdxMemData>("mdTypes");
    types->Add<memdata::TIntegerField>("TypeID");
    types->Add<memdata::TStringField>("TypeName", 40);
    types->Open();
    // Type 4 is used by no place row, so it never shows up as a group or as a filter value.
    for (auto [key, text] : {std::pair{1, "школа"}, std::pair{2, "гімназія"}, std::pair{3, "ліцей"}, std::pair{4, "колегіум"}}) {
      types->Append();
      types->FieldByName("TypeID").SetValue(key);
      types->FieldByName("TypeName").SetValue(text);
      types->Post();
    }
    table = std::make_unique<TdxMemData>("mdPlaces");
    table->Add<memdata::TStringField>("ID", 4);
    table->Add<memdata::TStringField>("Name", 40);
    table->Add<memdata::TIntegerField>("TypeID");
    table->Add<memdata::TIntegerField>("C");
    table->Add<memdata::TBCDField>("Pct");
    table->Open();
    for (const Row& r : kRows) {
      table->Append();
      table->FieldByName("ID").SetValue(r.id);
      if (r.name) table->FieldByName("Name").SetValue(r.name);
      if (r.type) table->FieldByName("TypeID").SetValue(*r.type);
      if (r.count) table->FieldByName("C").SetValue(*r.count);
      if (r.pct) table->FieldByName("Pct").SetValue(Variant::Decimal(r.pct));
      table->Post();
    }
    dsTypes = std::make_unique<memdata::TDataSource>("dsTypes", types.get());
    ds = std::make_unique<memdata::TDataSource>("dsPlaces", table.get());
    model = std::make_unique<TDataSetModel>();
    model->SetDataSource(ds.get());
    records = std::make_unique<TGridRecords>(model.get());
    // A fixed US English locale makes number texts read "45.50", with a point and comma grouping,
    // wherever the tests run.
    records->SetLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    id = Add("ID", TColumnKind::Text);
    name = Add("Name", TColumnKind::Text);
    count = Add("C", TColumnKind::Integer);
    pct = Add("Pct", TColumnKind::Decimal, QStringLiteral("0.00"));
    TRecordColumn t;
    t.fieldName = "TypeID";
    t.kind = TColumnKind::Lookup;
    t.lookupSource = dsTypes.get();
    t.lookupKey = "TypeID";
    t.lookupList = "TypeName";
    type = records->AddColumn(t);
    // Every test calls Rebuild after changing sort, groups or filters. Changes take effect in the
    // records only then.
    records->Rebuild();
  }

  // Returns the index that AddColumn assigns. Later calls address the column by that index.
  int Add(const char* field, TColumnKind kind, QString format = {}) {
    TRecordColumn c;
    c.fieldName = field;
    c.kind = kind;
    c.displayFormat = std::move(format);
    return records->AddColumn(c);
  }

  // The IDs of the shown rows, in order.
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    // ShownRows gives table rows in display order, and each is named by the text of its ID cell.
    for (int row : records->ShownRows()) out.push_back(records->Text(row, id).toStdString());
    return out;
  }
  // What the display list holds: "[text]" for a group record, the ID for a data record.
  std::vector<std::string> List() const {
    std::vector<std::string> out;
    for (int r = 0; r < records->RecordCount(); ++r) {
      // RecordGroup is a group index for a group record and negative for a data record.
      const int g = records->RecordGroup(r);
      out.push_back(g >= 0 ? base::Cat("[", records->GroupText(g).toStdString(), "]") : records->Text(records->RecordDataRow(r), id).toStdString());
    }
    return out;
  }
  // RecordOfId gives the display record and returns -1 when the row is not on display, for example
  // inside a closed group. RowOfId gives the table row, which always exists.
  int RecordOfId(const char* wanted) const {
    for (int r = 0; r < records->RecordCount(); ++r)
      if (records->Text(records->RecordDataRow(r), id) == QString::fromUtf8(wanted)) return r;
    return -1;
  }
  int RowOfId(const char* wanted) const {
    for (int row = 0; row < records->TableRowCount(); ++row)
      if (records->Text(row, id) == QString::fromUtf8(wanted)) return row;
    return -1;
  }

  std::unique_ptr<TdxMemData> types, table;
  std::unique_ptr<memdata::TDataSource> dsTypes, ds;
  std::unique_ptr<TDataSetModel> model;
  std::unique_ptr<TGridRecords> records;
  // Column indices returned by AddColumn. The -1 start marks a column not yet added.
  int id = -1, name = -1, count = -1, pct = -1, type = -1;
};

using Ids = std::vector<std::string>;

TEST_F(GridRecordsTest, CellsReadAsTheColumnsShowThem) {
  // ID 10 is the row with a blank name and a blank count.
  const int kyiv = RowOfId("1"), blank = RowOfId("10");
  EXPECT_EQ(records->Text(kyiv, name), QStringLiteral("Київ"));
  EXPECT_EQ(records->Text(kyiv, type), QStringLiteral("ліцей")) << "the lookup's list text";
  EXPECT_EQ(records->Text(kyiv, pct), QStringLiteral("45.50")) << "the display format";
  // Number reads the decimal as a double. A blank cell gives no number at all, not 0.
  EXPECT_EQ(records->Number(kyiv, pct), 45.5);
  EXPECT_EQ(records->Text(blank, name), QString());
  EXPECT_EQ(records->Number(blank, count), std::nullopt);
  EXPECT_EQ(records->Text(RowOfId("9"), type), QString()) << "a blank key finds no list text";
  // A changed list table changes the texts, and the owner is told to rebuild.
  int told = 0;
  // The callback counts notices that the lookup table changed.
  records->SetOnLookupChanged([&] { ++told; });
  // Locate moves the type table onto key 3 so that Edit changes the name of the ліцей type.
  types->Locate("TypeID", Variant(3), memdata::loNone);
  types->Edit();
  types->FieldByName("TypeName").SetValue("ліцей-інтернат");
  types->Post();
  // Editing the lookup table must reach the records without a Rebuild. The callback fires at least
  // once and the text changes at once.
  EXPECT_GT(told, 0);
  EXPECT_EQ(records->Text(kyiv, type), QString::fromUtf8("ліцей-інтернат"));
}

TEST_F(GridRecordsTest, SortsByEveryKeyInTurn) {
  struct Key {
    int* column;
    TSortOrder order;
  };
  struct Case {
    const char* what;
    std::vector<Key> keys;
    std::optional<bool> countByText;
    Ids expected;
  };
  // Worked case: sorting the counts by text orders 120, 15, 15, 200, 45, 60, 80, 80 as strings.
  // Row 1 (120) therefore comes before rows 5 and 7 (15), and row 6 (200) before row 8 (45).
  const Case cases[] = {
      {"names in the alphabet order, blank first", {{&name, TSortOrder::Ascending}}, {},
       {"10", "2", "3", "9", "5", "8", "6", "7", "1", "4"}},
      {"names descending", {{&name, TSortOrder::Descending}}, {}, {"4", "1", "7", "6", "8", "5", "9", "3", "2", "10"}},
      {"numbers as numbers, blanks first, ties in table order", {{&count, TSortOrder::Ascending}}, {},
       {"3", "10", "5", "7", "8", "9", "2", "4", "1", "6"}},
      {"decimals descending, blanks last", {{&pct, TSortOrder::Descending}}, {},
       {"5", "1", "3", "9", "4", "7", "2", "6", "8", "10"}},
      {"lookup texts, then numbers descending within each",
       {{&type, TSortOrder::Ascending}, {&count, TSortOrder::Descending}}, {},
       {"9", "5", "7", "1", "8", "3", "6", "2", "4", "10"}},
      {"numbers by their texts when asked", {{&count, TSortOrder::Ascending}}, true,
       {"3", "10", "1", "5", "7", "6", "8", "9", "2", "4"}},
  };
  for (const Case& c : cases) {
    // byDisplayText is set for every case, to an empty optional for all but the last, so one
    // case's setting cannot leak into the next.
    TRecordColumn def = records->Column(count);
    def.byDisplayText = c.countByText;
    records->SetColumn(count, def);
    records->ClearSorting();
    // The third argument true keeps the existing keys, so the second key only orders rows that tie
    // on the first.
    for (const Key& k : c.keys) records->SortBy(*k.column, k.order, true);
    records->Rebuild();
    EXPECT_EQ(Shown(), c.expected) << c.what;
  }
}

TEST_F(GridRecordsTest, SortKeysJoinLeaveAndGiveWayToGroups) {
  // With false, a sort replaces all keys. With true, it is added to them.
  records->SortBy(name, TSortOrder::Ascending, false);
  records->SortBy(count, TSortOrder::Descending, true);
  EXPECT_EQ(records->SortColumns(), (std::vector<int>{name, count}));
  // Order None with true removes just that key and keeps the rest.
  records->SortBy(name, TSortOrder::None, true);
  EXPECT_EQ(records->SortColumns(), std::vector<int>{count});
  EXPECT_EQ(records->SortOrder(name), TSortOrder::None);
  // A grouped column sorts ascending and keeps its order when another click replaces the sort.
  records->GroupBy(type, -1);
  EXPECT_EQ(records->SortOrder(type), TSortOrder::Ascending);
  // Replacing the sort drops count, but the grouped column keeps its ascending order.
  records->SortBy(pct, TSortOrder::Ascending, false);
  EXPECT_EQ(records->SortColumns(), std::vector<int>{pct});
  EXPECT_EQ(records->SortOrder(count), TSortOrder::None);
  EXPECT_EQ(records->SortOrder(type), TSortOrder::Ascending);
  // ClearSorting does not touch the grouped column's order either.
  records->ClearSorting();
  EXPECT_EQ(records->SortOrder(type), TSortOrder::Ascending);
  // Ungroup reports whether the column was grouped, so a second call returns false.
  EXPECT_TRUE(records->Ungroup(type));
  EXPECT_EQ(records->SortOrder(type), TSortOrder::None) << "not a sort key of its own";
  EXPECT_FALSE(records->Ungroup(type));
}

TEST_F(GridRecordsTest, GroupsOpenCloseAndStayOpenAcrossRebuilds) {
  // Groups are sorted by the lookup text. Inside a group the rows follow the count sort, with
  // blank counts last when descending.
  records->SortBy(count, TSortOrder::Descending, false);
  records->GroupBy(type, -1);
  records->Rebuild();
  EXPECT_EQ(List(), (Ids{"[]", "[гімназія]", "[ліцей]", "[школа]"})) << "closed, blank group first";
  const int lyceum = records->RecordGroup(2);
  // GroupRows is an inclusive range. The ліцей group holds rows 1, 8 and 3, so last - first + 1 is
  // 3.
  EXPECT_EQ(records->GroupRows(lyceum).last - records->GroupRows(lyceum).first + 1, 3);

  records->SetGroupExpanded(lyceum, true);
  // Opening a group inserts its rows right after it, one level down.
  EXPECT_EQ(List(), (Ids{"[]", "[гімназія]", "[ліцей]", "1", "8", "3", "[школа]"}));
  EXPECT_TRUE(records->RecordExpanded(2));
  for (int r = 3; r <= 5; ++r) {
    EXPECT_EQ(records->RecordParent(r), 2);
    EXPECT_EQ(records->RecordLevel(r), 1);
    EXPECT_EQ(records->RecordIsLast(r), r == 5);
  }
  // GroupsClosedBy lists the groups that end at a record. Only the last row of an open group
  // closes it.
  EXPECT_EQ(records->GroupsClosedBy(5), std::vector<int>{lyceum}) << "its footer follows the last row";
  EXPECT_TRUE(records->GroupsClosedBy(4).empty());
  // Row ID 2 belongs to the closed школа group, so it has no display record.
  EXPECT_EQ(records->RecordOfDataRow(RowOfId("2")), -1) << "inside a closed group";

  // Another sort keeps the group open by its path.
  records->SortBy(count, TSortOrder::Ascending, false);
  records->Rebuild();
  // The new ascending sort puts the blank count first.
  EXPECT_EQ(List(), (Ids{"[]", "[гімназія]", "[ліцей]", "3", "8", "1", "[школа]"}));

  // A second level; grouping again closes everything.
  records->GroupBy(pct, -1);
  // Adding a second grouping level closes every group again.
  records->Rebuild();
  EXPECT_EQ(List(), (Ids{"[]", "[гімназія]", "[ліцей]", "[школа]"}));
  ASSERT_TRUE(records->ExpandToRow(RowOfId("7")));
  // ExpandToRow opens only the path down to row 7: the гімназія group and its 8.75 subgroup. The
  // 60.00 subgroup stays closed.
  EXPECT_EQ(List(), (Ids{"[]", "[гімназія]", "[8.75]", "7", "[60.00]", "[ліцей]", "[школа]"}));
  EXPECT_EQ(records->RecordLevel(RecordOfId("7")), 2);
  EXPECT_EQ(records->GroupsClosedBy(RecordOfId("7")).size(), 1u) << "the inner group ends there, the outer does not";
  EXPECT_FALSE(records->ExpandToRow(RowOfId("7"))) << "already open";
  records->ExpandAll();
  // 4 top groups, 8 percentage subgroups (blank type 1, гімназія 2, ліцей 3, школа 2) and 10 rows.
  EXPECT_EQ(records->RecordCount(), 4 + 8 + 10);
  records->CollapseAll();
  EXPECT_EQ(records->RecordCount(), 4);
}

TEST_F(GridRecordsTest, EachKindOfFilter) {
  // The names are sorted so that each expected list is in name order.
  records->SortBy(name, TSortOrder::Ascending, false);
  using Kind = TColumnFilter::Kind;
  struct Case {
    const char* what;
    std::vector<std::pair<int*, TColumnFilter>> filters;
    Ids expected;
  };
  // Worked case for the or condition: counts above 100 are rows 1 and 6, counts below 20 are rows
  // 5 and 7. In name order they give 5, 6, 7, 1.
  const Case cases[] = {
      {"a picked value of a lookup column", {{&type, TColumnFilter::OfValue(QString::fromUtf8("ліцей"))}}, {"3", "8", "1"}},
      {"blanks", {{&name, TColumnFilter::OfKind(Kind::Blanks)}}, {"10"}},
      {"non-blank numbers", {{&count, TColumnFilter::OfKind(Kind::NonBlanks)}}, {"2", "9", "5", "8", "6", "7", "1", "4"}},
      {"two number conditions joined by or",
       {{&count, TColumnFilter::OfCondition({TFilterOperator::Greater, "100"}, TFilterCondition{TFilterOperator::Less, "20"}, true)}},
       {"5", "6", "7", "1"}},
      {"a text condition, letter case ignored",
       {{&name, TColumnFilter::OfCondition({TFilterOperator::BeginsWith, QString::fromUtf8("ї")})}}, {"7"}},
      {"filters of two columns together",
       {{&type, TColumnFilter::OfValue(QString::fromUtf8("школа"))},
        {&count, TColumnFilter::OfCondition({TFilterOperator::GreaterEqual, "80"})}},
       {"2", "6", "4"}},
  };
  for (const Case& c : cases) {
    records->ClearFilters();
    // Filters of several columns must all be met by a row.
    for (const auto& [column, f] : c.filters) records->SetFilter(*column, f);
    records->Rebuild();
    EXPECT_EQ(Shown(), c.expected) << c.what;
    EXPECT_TRUE(records->IsFiltered());
  }
  // A default-constructed filter clears the column's filter. The last case filtered type and
  // count, so clearing those two leaves nothing filtered.
  records->SetFilter(type, TColumnFilter());
  records->SetFilter(count, TColumnFilter());
  EXPECT_FALSE(records->IsFiltered());
}

TEST_F(GridRecordsTest, FilterListsOfferWhatTheOtherFiltersLetThrough) {
  const auto Strings = [](const QStringList& l) {
    std::vector<std::string> out;
    for (const QString& s : l) out.push_back(s.toStdString());
    return out;
  };
  // Filter values come from the lookup texts in alphabet order, without blanks, and without the
  // type 4 that no row uses.
  EXPECT_EQ(Strings(records->FilterValues(type)), (Ids{"гімназія", "ліцей", "школа"})) << "alphabet order, no blanks";
  records->SetFilter(type, TColumnFilter::OfValue(QString::fromUtf8("ліцей")));
  EXPECT_EQ(Strings(records->FilterValues(type)), (Ids{"гімназія", "ліцей", "школа"})) << "its own filter left out";
  // With type filtered to ліцей, the count list has 45 and 120. Row 3's blank count is left out,
  // and the numbers are sorted by value.
  EXPECT_EQ(Strings(records->FilterValues(count)), (Ids{"45", "120"})) << "numbers by value, once each";
  records->SetFilter(count, TColumnFilter::OfCondition({TFilterOperator::Greater, "50"}));
  // A count above 50 leaves rows 1, 2, 4, 6 and 9. Row 9 has a blank type, so the type list is
  // ліцей and школа.
  EXPECT_EQ(Strings(records->FilterValues(type)), (Ids{"ліцей", "школа"}));
}

TEST_F(GridRecordsTest, SummariesOverShownRowsAndGroups) {
  // AllShown covers every shown row, here all ten.
  const TRowRange all = records->AllShown();
  struct Case {
    int* column;
    TSummaryKind kind;
    std::optional<double> expected;
  };
  // Worked numbers: the counts 120+80+80+15+200+15+45+60 make 615 over 8 non-blank rows. The six
  // percentages add to 176.5. A sum over text, or the kind None, has no value.
  const Case cases[] = {
      {&count, TSummaryKind::Sum, 615},          {&count, TSummaryKind::Count, 8},
      {&name, TSummaryKind::Count, 9},           {&pct, TSummaryKind::Min, 8.75},
      {&pct, TSummaryKind::Max, 60},             {&pct, TSummaryKind::Average, 176.5 / 6},
      {&name, TSummaryKind::Sum, std::nullopt},  {&count, TSummaryKind::None, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> got = records->Summary(*c.column, c.kind, all);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << records->Column(*c.column).fieldName << static_cast<int>(c.kind);
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.expected) << records->Column(*c.column).fieldName << static_cast<int>(c.kind);
    }
  }
  // Over a group, and over the rows a filter leaves.
  records->GroupBy(type, -1);
  records->Rebuild();
  const int lyceum = records->RecordGroup(2);
  // The ліцей rows have counts 120, blank and 45, so the sum is 165 and the count is 2.
  EXPECT_EQ(records->Summary(count, TSummaryKind::Sum, records->GroupRows(lyceum)), 165);
  EXPECT_EQ(records->Summary(count, TSummaryKind::Count, records->GroupRows(lyceum)), 2);
  records->SetFilter(name, TColumnFilter::OfKind(TColumnFilter::Kind::Blanks));
  records->Rebuild();
  // Only row 10 has a blank name, and its count is blank too. The sum is 0, but Max has no value.
  EXPECT_EQ(records->Summary(count, TSummaryKind::Sum, records->AllShown()), 0) << "a sum of blanks is 0";
  EXPECT_EQ(records->Summary(count, TSummaryKind::Max, records->AllShown()), std::nullopt);
  records->SetFilter(name, TColumnFilter::OfValue(QStringLiteral("nowhere")));
  records->Rebuild();
  // With no rows shown, even Count has no value instead of 0.
  EXPECT_EQ(records->Summary(count, TSummaryKind::Count, records->AllShown()), std::nullopt) << "nothing shown";
}

TEST_F(GridRecordsTest, PrefixSearchGoesRoundFromWhereItStarts) {
  // FindPrefix searches the shown records from index from onward, ignoring letter case, and wraps
  // around to the start. It returns -1 when no name starts with the text.
  records->SortBy(name, TSortOrder::Ascending, false);
  records->Rebuild();
  // Shown: 10, Гайсин, Ґалич, Дунаївці, Ємільчине, Жмеринка, Іллінці, Їжакевичі, Київ, Ямпіль.
  struct Case {
    const char* text;
    int from;
    int expected;
  };
  // "г" from 2 starts at Ґалич, which does not match since ґ is a letter of its own, and wraps
  // round to Гайсин at 1. "я" from 9 finds the start record itself.
  const Case cases[] = {
      {"ї", 0, 7}, {"КИ", 0, 8}, {"г", 2, 1}, {"ґа", 0, 2}, {"я", 9, 9}, {"гайсинн", 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(records->FindPrefix(name, QString::fromUtf8(c.text), c.from), c.expected) << c.text << " from " << c.from;
}

TEST_F(GridRecordsTest, AHeldBackTableShowsNoRowsUntilReleased) {
  // The model is detached and attached again while the table's controls are disabled, so it takes
  // the table up in that state.
  table->DisableControls();
  model->SetDataSource(nullptr);
  model->SetDataSource(ds.get());
  records->Reset();
  records->Rebuild();
  EXPECT_EQ(records->RecordCount(), 0);
  table->EnableControls();
  records->Reset();
  records->Rebuild();
  // Reset and Rebuild after EnableControls bring back all ten rows.
  EXPECT_EQ(records->RecordCount(), 10);
}

} // namespace
} // namespace controls
