// The data module and the focus change on the tables built into the program.
#include <gtest/gtest.h>

#include <map>

#include "app/embedded.h"
#include "app/error_dialog.h"
#include "app/territory_focus.h"
#include "memdata/collation.h"
#include "controls/texts.h"

using namespace memdata;
using namespace app;

namespace {

// Stands in for the main window: remembers what the focus change did to it.
class FakeView : public IFocusView {
public:
  // Keeps what the focus change sets on one grid. Rows counts through the attached source and
  // gives 0 when there is no source or the source has no dataset.
  struct Grid : IGridBinding {
    std::string band0;
    TDataSource* source = nullptr;
    void SetBand0Caption(std::string_view c) override { band0 = std::string(c); }
    void SetDataSource(TDataSource* s) override { source = s; }
    int Rows() const { return source && source->DataSet() ? source->DataSet()->RecordCount() : 0; }
  };
  std::string caption;
  // One grid per subject page, indexed by page number.
  std::array<Grid, catalogue::kSubjectCount> grids;
  int waitOn = 0, waitOff = 0;
  bool waiting = false;

  void SetResultsCaption(const std::string& c) override { caption = c; }
  IGridBinding& Grid(int page) override { return grids[static_cast<std::size_t>(page)]; }
  // Switches on and off are counted separately and the last state is kept, so a test can check
  // that they balance and that the cursor ends off.
  void SetWaitCursor(bool on) override {
    (on ? waitOn : waitOff)++;
    waiting = on;
  }
  // Resolves the code to its page first, so the code must be one that SubjectByCode finds.
  int Rows(const char* code) const { return grids[static_cast<std::size_t>(catalogue::SubjectByCode(code)->pageIndex)].Rows(); }
};

int g_errorDialogs = 0;
std::string g_lastError;
// Stands in for the error dialog: it counts the calls and keeps the last text, returning 1 without
// showing anything.
int CountingErrorDlg(const std::string& text) {
  ++g_errorDialogs;
  g_lastError = text;
  return 1;
}

class DataModule : public ::testing::Test {
protected:
  void SetUp() override {
    // FilterMode is a global that outlives each test, so every test starts from 0, and the dialog
    // counter likewise.
    FilterMode = 0;
    g_errorDialogs = 0;
    // The previous dialog is kept so that TearDown can put it back for other tests.
    old_ = SetErrorDlg(&CountingErrorDlg);
  }
  void TearDown() override { SetErrorDlg(old_); }

  // Focuses a territory as the tree does: moves the table's cursor, then raises the change.
  void Focus(TDataM& dm, FakeView& view, const char* id) {
    ASSERT_TRUE(dm.mdRegions.Locate("ID", Variant(id), loNone)) << id;
    // A null ParentID gives LevelOf no parent; otherwise it gets the parent's code.
    int level = static_cast<int>(catalogue::LevelOf(dm.mdRegions.FieldByName("ParentID").IsNull()
                                                        ? std::nullopt
                                                        : std::optional<std::string_view>(dm.mdRegions.FieldByName("ParentID").AnsiView())));
    TerritoryFocusChanged(dm, view, level);
  }

  ErrorDlgFn old_ = nullptr;
};

// The program's tables, with some replaced or taken away.
TableProvider ProgramTablesExcept(std::map<std::string, std::vector<std::uint8_t>> replaced) {
  auto program = ProgramTables();
  auto store = std::make_shared<std::map<std::string, std::vector<std::uint8_t>>>(std::move(replaced));
  // Names match ignoring case. A replacement with no bytes makes its table missing, one with bytes
  // takes its place, and every other name falls through to the program's tables.
  return [program, store](std::string_view name) -> std::optional<std::span<const std::uint8_t>> {
    for (auto& [key, bytes] : *store) {
      if (SameTextIgnoringCase(key, name)) {
        if (bytes.empty()) return std::nullopt;
        return std::span<const std::uint8_t>(bytes);
      }
    }
    return program(name);
  };
}

} // namespace

// Page 7 is English; subject numbers 9 and 17 both give WLT; ECO has a number but no page; numbers
// outside 1 to 17 give nullopt or throw.
TEST(Catalogue, NamesAndNumbers) {
  EXPECT_EQ(catalogue::SubjectByPage(7).code, "ENG");
  EXPECT_EQ(catalogue::SubjectByPage(7).tabSheet, "cxTabSheet4");
  EXPECT_EQ(catalogue::SubjectByPage(7).schoolTable, "mdEng");
  EXPECT_EQ(catalogue::SubjectByPage(7).areaSource, "dsENG_A");
  EXPECT_EQ(catalogue::SubjectByPage(11).tabSheet, "cxTabSheet1");
  EXPECT_EQ(catalogue::SubjCode(9), "WLT");
  EXPECT_EQ(catalogue::SubjCode(17), "WLT");
  EXPECT_EQ(catalogue::SubjCode(10), "ECO");
  EXPECT_EQ(catalogue::SubjCode(11), "JUR");
  EXPECT_EQ(catalogue::SubjectByCode("ECO"), nullptr);
  for (int bad : {0, 18, -1}) {
    EXPECT_FALSE(catalogue::FindSubjCode(bad).has_value()) << bad;
    EXPECT_THROW(catalogue::SubjCode(bad), std::out_of_range) << bad;
  }
  std::vector<std::string_view> list;
  for (int p : catalogue::kListOrder) list.push_back(catalogue::SubjectByPage(p).code);
  EXPECT_EQ(list, (std::vector<std::string_view>{"UKR", "UHT", "MAT", "ENG", "PHY", "CHM", "BIO", "GEO", "FRE", "GER", "SPA", "RUS",
                                                 "WHT", "WLT"}));
  EXPECT_EQ(catalogue::RgbOf(14680063), (catalogue::Rgb{255, 255, 223}));
  EXPECT_EQ(catalogue::RgbOf(catalogue::StyleByName("sSelect").textColor), (catalogue::Rgb{0, 0, 113}));
  EXPECT_EQ(catalogue::RgbOf(13369344), (catalogue::Rgb{0, 0, 204}));
}

TEST_F(DataModule, DeclaredTablesOpenEmptyWithTheirFields) {
  // With a provider that finds nothing, every declared table still opens, empty and with its
  // declared fields, and no dialog appears.
  TDataM dm([](std::string_view) { return std::nullopt; });
  ASSERT_TRUE(dm.LoadTables());
  EXPECT_EQ(g_errorDialogs, 0);
  for (const auto& s : catalogue::kSubjects) {
    for (TdxMemData* t : {&dm.SchoolTable(s.pageIndex), &dm.AreaTable(s.pageIndex)}) {
      EXPECT_TRUE(t->Active()) << t->Name();
      EXPECT_EQ(t->FieldCount(), 16) << t->Name();  // RecId and the fifteen
      EXPECT_EQ(t->RecordCount(), 0) << t->Name();
      EXPECT_TRUE(t->Filtered()) << t->Name();
    }
  }
  EXPECT_TRUE(dm.mdRegions.ReadOnly());
  EXPECT_EQ(dm.mdRegions.RecordCount(), 0);
  EXPECT_EQ(dm.FindTable("mdEng"), &dm.SchoolTable(7));
  EXPECT_EQ(dm.FindTable("mdENG_A"), &dm.AreaTable(7));
  // Only the first school table sorts without regard to case; these checks pin per-table declared
  // options.
  EXPECT_TRUE(dm.SchoolTable(0).SortOptions().soCaseInsensitive);
  EXPECT_FALSE(dm.SchoolTable(1).SortOptions().soCaseInsensitive);
  EXPECT_TRUE(dm.SchoolTable(0).FieldByName("SCName").ReadOnly());
  EXPECT_FALSE(dm.SchoolTable(0).FieldByName("ScTypeID").ReadOnly());
}

TEST_F(DataModule, StartUpLeavesEverySubjectTableFilteredAndEmpty) {
  // The default constructor reads the tables built into the program, and the counts here pin that
  // data.
  TDataM dm;
  ASSERT_TRUE(dm.LoadTables());
  EXPECT_EQ(FilterMode, 0);
  EXPECT_EQ(dm.mdRegions.RecordCount(), 786);
  EXPECT_EQ(dm.mdSCType.RecordCount(), 14);
  for (const auto& s : catalogue::kSubjects) {
    EXPECT_EQ(dm.SchoolTable(s.pageIndex).RecordCount(), 0) << s.code;
    EXPECT_EQ(dm.AreaTable(s.pageIndex).RecordCount(), 0) << s.code;
    EXPECT_TRUE(dm.SchoolTable(s.pageIndex).IsFiltered()) << s.code;
  }
  // The tables hold all their rows; the filter hides them.
  dm.SchoolTable(0).SetFiltered(false);
  EXPECT_EQ(dm.SchoolTable(0).RecordCount(), 11219);
}

TEST_F(DataModule, LocalisationIsActive) {
  TDataM dm([](std::string_view) { return std::nullopt; });
  // Constructing TDataM alone switches the texts, before any table is loaded.
  EXPECT_EQ(controls::TextByName("scxGridNoDataInfoText"), "<немає даних>");
  EXPECT_EQ(controls::TextByName("scxGridGroupByBoxCaption"), "Перетягніть заголовок колонки на панель для групування за полем");
}

TEST_F(DataModule, FocusChangesWalkTheTerritoryTree) {
  TDataM dm;
  ASSERT_TRUE(dm.LoadTables());
  FakeView view;

  // The root: FilterMode 0, every grid detached, and the band captioned with districts and cities.
  Focus(dm, view, "0000000000");
  EXPECT_EQ(view.caption, "УКРАЇНА");
  EXPECT_EQ(FilterMode, 0);
  for (const auto& g : view.grids) {
    EXPECT_EQ(g.band0, "Район/Місто");
    EXPECT_EQ(g.source, nullptr);
  }

  // A region: FilterMode 1 attaches the area sources; the UKR grid shows the region's 55 area rows
  // and SPA shows none.
  Focus(dm, view, "0500000000");
  EXPECT_EQ(view.caption, "Вінницька область");
  EXPECT_EQ(FilterMode, 1);
  EXPECT_EQ(view.Rows("UKR"), 55);
  EXPECT_EQ(view.Rows("SPA"), 0);
  EXPECT_EQ(view.grids[0].source, &dm.AreaSource(0));
  EXPECT_EQ(view.grids[0].band0, "Район/Місто");
  TdxMemData& ukrAreas = dm.AreaTable(0);
  int mohyliv = 0;
  // Five area rows share one city name, so a name alone does not pick out an area row.
  for (ukrAreas.First(); !ukrAreas.Eof(); ukrAreas.Next()) mohyliv += ukrAreas.FieldByName("SCName").AsString() == "м.Могилів-Подільський";
  EXPECT_EQ(mohyliv, 5);

  // A city inside a region: FilterMode 2 switches the grids to the school sources, and the caption
  // joins region and city with ", ".
  Focus(dm, view, "0510300000");
  EXPECT_EQ(view.caption, "Вінницька область, м.Жмеринка");
  EXPECT_EQ(FilterMode, 2);
  EXPECT_EQ(view.Rows("UKR"), 6);
  EXPECT_EQ(view.grids[0].source, &dm.SchoolSource(0));
  for (const auto& g : view.grids) EXPECT_EQ(g.band0, "Навчальний заклад");

  // Kyiv is also focused with FilterMode 1, and its caption has no region before it.
  Focus(dm, view, "8000000000");
  EXPECT_EQ(view.caption, "м.Київ");
  EXPECT_EQ(FilterMode, 1);
  EXPECT_EQ(view.Rows("SPA"), 6);
  for (const auto& g : view.grids) EXPECT_EQ(g.band0, "Район/Місто");
  // However many focus changes ran, the wait cursor was switched off as often as on and ends off.
  EXPECT_EQ(view.waitOn, view.waitOff);
  EXPECT_FALSE(view.waiting);
}

TEST_F(DataModule, NoFocusedNodeChangesNothing) {
  TDataM dm;
  ASSERT_TRUE(dm.LoadTables());
  FakeView view;
  Focus(dm, view, "0510300000");
  // The copy snapshots the view, so the test can show that a focus change with no level leaves the
  // view and FilterMode untouched.
  FakeView before = view;
  TerritoryFocusChanged(dm, view, std::nullopt);
  EXPECT_EQ(view.caption, before.caption);
  EXPECT_EQ(FilterMode, 2);
  EXPECT_EQ(view.grids[3].source, before.grids[3].source);
}

TEST_F(DataModule, RowsWithANullCodeAreNeverAccepted) {
  TDataM dm([](std::string_view) { return std::nullopt; });
  ASSERT_TRUE(dm.LoadTables());
  // A territory table of one region without an ID, and an area row without a parent.
  dm.mdRegions.SetReadOnly(false);
  dm.mdRegions.AppendRecord({Variant(), Variant(), Variant("0000000000"), Variant("Безіменна")});
  TdxMemData& areas = dm.AreaTable(0);
  // The row goes in with the filter off, then UpdateFilters reapplies the filter under FilterMode
  // 1, which must reject the row with no parent.
  areas.SetFiltered(false);
  areas.AppendRecord({Variant(), Variant("0510300000"), Variant(), Variant("м.Жмеринка"), Variant(1)});
  areas.SetFiltered(true);
  FilterMode = 1;
  areas.UpdateFilters();
  EXPECT_EQ(areas.RecordCount(), 0);
}

TEST_F(DataModule, FailingFilterStillRestoresTheCursorAndReleasesTheGrids) {
  TDataM dm;
  ASSERT_TRUE(dm.LoadTables());
  FakeView view;
  // Throws only under FilterMode 1, so a focus change to a region fails at page 2 after earlier
  // pages were done.
  dm.AreaTable(2).SetOnFilterRecord([](TDataSet&, bool&) {
    if (FilterMode == 1) throw std::runtime_error("filter failed");
  });
  // The cursor is moved by hand and the level is passed directly, without Focus.
  ASSERT_TRUE(dm.mdRegions.Locate("ID", Variant("0500000000"), loNone));
  EXPECT_THROW(TerritoryFocusChanged(dm, view, 1), std::runtime_error);
  // The exception still leaves the wait cursor off and the table's controls enabled.
  EXPECT_FALSE(view.waiting);
  EXPECT_FALSE(dm.AreaTable(2).ControlsDisabled());
  EXPECT_NE(view.grids[0].source, nullptr);  // the grids done before the failure stay attached
}

TEST_F(DataModule, MissingTypeOrTerritoryTablesStartSilently) {
  // Each table is taken away in turn; the load still succeeds without a dialog and leaves that
  // table active and empty.
  for (const char* missing : {"MDSCTYPE", "MDREGIONS"}) {
    TDataM dm(ProgramTablesExcept({{missing, {}}}));
    EXPECT_TRUE(dm.LoadTables()) << missing;
    EXPECT_EQ(g_errorDialogs, 0) << missing;
    TdxMemData& t = std::string(missing) == "MDSCTYPE" ? dm.mdSCType : dm.mdRegions;
    EXPECT_TRUE(t.Active()) << missing;
    EXPECT_EQ(t.RecordCount(), 0) << missing;
  }
}

TEST_F(DataModule, ADamagedSubjectTableShowsOneErrorAndAsksToEnd) {
  // Bytes that the loader cannot read as a table.
  std::vector<std::uint8_t> damaged = {'V', 'e', 'r', 0x8F, 0xC2, 0xF5, 0x28, 0x5C, 0x8F, 0xFE, 0x3F, 1, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0x2C, 0x01};
  TDataM dm(ProgramTablesExcept({{"MDGEO", damaged}}));
  // A damaged subject table makes LoadTables return false after exactly one dialog with the
  // load-error text.
  EXPECT_FALSE(dm.LoadTables());
  EXPECT_EQ(g_errorDialogs, 1);
  EXPECT_EQ(g_lastError, "Помилка завантаження даних! Вибачте...");
}

TEST(IfNull, NullGivesTheDefault) {
  // Only null takes the default; an empty string is a value and is kept.
  EXPECT_EQ(IfNull(Variant(), Variant("")).AsString(), "");
  EXPECT_EQ(IfNull(Variant("x"), Variant("")).AsString(), "x");
  EXPECT_EQ(IfNull(Variant(""), Variant("d")).AsString(), "");
}
