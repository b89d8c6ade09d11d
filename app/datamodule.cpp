/*
 * Builds and loads the browser's in-memory tables: the region tree, the school types and, for each
 * of the fourteen subjects, a school table and an area table, each with a data source. The
 * constructor declares every layout and wires all twenty-eight subject tables to
 * mdUKRFilterRecord. LoadTables must then run to fill the tables from the provider, open them and
 * switch filtering on. The filter reads the global FilterMode together with the current row of
 * mdRegions, so those two together decide which subject rows show.
 */
#include "app/datamodule.h"

#include <stdexcept>

#include "app/embedded.h"
#include "app/error_dialog.h"
#include "base/strings.h"

namespace app {

using namespace memdata;

// Starts at 0, so the shared filter rejects every subject row until the focus change writes
// another level.
int FilterMode = 0;
// Only the first TDataM constructed takes this slot, and the destructor clears it only for that
// same instance.
TDataM* DataM = nullptr;

Variant IfNull(const Variant& value, const Variant& fallback) { return value.IsNull() ? fallback : value; }

TableProvider ProgramTables() {
  // The span points into the embedded resource itself rather than a copy. This is what lets
  // LoadMDData release those pages afterwards.
  return [](std::string_view name) -> std::optional<std::span<const std::uint8_t>> {
    auto found = embedded::Find(name);
    if (!found) return std::nullopt;
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(found->data()), found->size());
  };
}

namespace {

// The fields of every school and area table, in the order the tables declare them.
void DeclareResultFields(TdxMemData& t) {
  t.Add<TStringField>("ID", 10)->SetReadOnly(true);
  t.Add<TStringField>("ParentID", 10)->SetReadOnly(true);
  t.Add<TStringField>("SCName", 255)->SetReadOnly(true);
  // ScTypeID is the only one of these fields left writable.
  t.Add<TIntegerField>("ScTypeID");
  for (int i = 1; i <= catalogue::kBandCount; ++i) {
    auto* f = t.Add<TBCDField>(base::Cat("C", std::to_string(i), "Per"));
    f->SetPrecision(26);
    f->SetReadOnly(true);
  }
  t.Add<TIntegerField>("C")->SetReadOnly(true);
}

// A declared table carries its layout as design-time data: opened without a load it shows
// its fields and no rows.
void KeepLayoutAsDesignTimeData(TdxMemData& t) {
  t.Open();
  t.Persistent().SaveData();
  t.Close();
}

} // namespace

TDataM::TDataM(TableProvider provider) : provider_(std::move(provider)), localizer_(l10n::Localizer::LoadFromResources()) {
  mdRegions.Add<TStringField>("ID", 10);
  mdRegions.Add<TStringField>("ParentID", 10);
  mdRegions.Add<TStringField>("TerName", 150);
  mdRegions.SetReadOnly(true);
  mdRegions.SetSortOptions(TdxSortOptions{false, true});
  KeepLayoutAsDesignTimeData(mdRegions);
  dsRegions.SetDataSet(&mdRegions);
  dsRegions.SetAutoEdit(false);

  mdSCType.Add<TIntegerField>("TypeID");
  mdSCType.Add<TStringField>("TypeName", 70);
  KeepLayoutAsDesignTimeData(mdSCType);
  dsSCType.SetDataSet(&mdSCType);

  // Cached once, these point at mdRegions' own fields, so the filter always reads whichever region
  // row is current.
  regionId_ = &mdRegions.FieldByName("ID");
  regionParent_ = &mdRegions.FieldByName("ParentID");

  for (const auto& entry : catalogue::kSubjects) {
    Subject& s = subjects_[static_cast<std::size_t>(entry.pageIndex)];
    s.school = std::make_unique<TdxMemData>(std::string(entry.schoolTable));
    s.area = std::make_unique<TdxMemData>(std::string(entry.areaTable));
    for (TdxMemData* t : {s.school.get(), s.area.get()}) {
      DeclareResultFields(*t);
      // Only UKR's two tables get the same sort options as mdRegions; the other subjects keep
      // their defaults.
      if (entry.code == "UKR") t->SetSortOptions(TdxSortOptions{false, true});
      KeepLayoutAsDesignTimeData(*t);
      // All twenty-eight tables share one handler, which tells them apart by the TDataSet it
      // receives.
      t->SetOnFilterRecord([this](TDataSet& ds, bool& accept) { mdUKRFilterRecord(ds, accept); });
    }
    s.schoolSource = std::make_unique<TDataSource>(std::string(entry.schoolSource), s.school.get());
    s.areaSource = std::make_unique<TDataSource>(std::string(entry.areaSource), s.area.get());
  }
  DataModuleCreate();
  if (!DataM) DataM = this;
}

TDataM::~TDataM() {
  if (DataM == this) DataM = nullptr;
}

void TDataM::DataModuleCreate() { localizer_.SelectLocale(l10n::kUkrainian); }

std::size_t TDataM::Index(int page) {
  // The same range check as catalogue::SubjectByPage: page -1 or 14 throws before any unique_ptr
  // is touched.
  if (page < 0 || page >= catalogue::kSubjectCount) throw std::out_of_range("no subject page " + std::to_string(page));
  return static_cast<std::size_t>(page);
}

TdxMemData* TDataM::FindTable(std::string_view name) {
  // Names compare exactly here, unlike the provider's case-blind lookup. "mdEng" finds the English
  // school table, but "mdENG" finds nothing.
  if (name == mdRegions.Name()) return &mdRegions;
  if (name == mdSCType.Name()) return &mdSCType;
  for (auto& s : subjects_) {
    if (s.school->Name() == name) return s.school.get();
    if (s.area->Name() == name) return s.area.get();
  }
  return nullptr;
}

void TDataM::LoadMDData(const TableProvider& provider, std::string_view resName, TdxMemData& md) {
  // An empty provider counts as having no tables, so every table keeps its declared layout.
  auto bytes = provider ? provider(resName) : std::nullopt;
  if (!bytes) return;
  TReadOnlyMemoryStream stream(*bytes);
  // An open table is closed before the stream replaces its contents, then reopened.
  if (md.Active()) md.Close();
  md.LoadFromStream(stream);
  md.Open();
  // The table now lives in its records; the 50 MB of streams need not stay in memory too.
  embedded::ReleasePages(std::as_bytes(*bytes));
}

bool TDataM::LoadTables() {
  try {
    LoadMDData(provider_, "mdRegions", mdRegions);
    LoadMDData(provider_, "mdSCType", mdSCType);
    for (auto& s : subjects_) LoadMDData(provider_, s.school->Name(), *s.school);
    // The area tables are asked for as "md" + the school table's spelling + "_A" ("mdEng_A").
    for (auto& s : subjects_) LoadMDData(provider_, s.school->Name() + "_A", *s.area);
    // Every school table is opened before any is filtered, then the area tables are handled the
    // same way, each pass in kListOrder.
    for (int page : catalogue::kListOrder) SchoolTable(page).Open();
    for (int page : catalogue::kListOrder) SchoolTable(page).SetFiltered(true);
    for (int page : catalogue::kListOrder) AreaTable(page).Open();
    for (int page : catalogue::kListOrder) AreaTable(page).SetFiltered(true);
    mdRegions.Open();
    mdSCType.Open();
    return true;
  } catch (const std::exception&) {
    // Any std::exception, from a stream, a field lookup or a page index, ends the load here.
    // Tables loaded before the failure stay loaded, and the dialog's answer is ignored.
    ErrorDlg(std::string(kLoadErrorText));
    return false;
  }
}

void TDataM::mdUKRFilterRecord(TDataSet& dataSet, bool& accept) {
  // Values other than 0, 1 and 2 leave accept as the caller passed it.
  if (FilterMode != 1 && FilterMode != 2) {
    if (FilterMode == 0) accept = false;
    return;
  }
  // Fields are looked up again only when the table changes, so a pass over one table costs one
  // pointer comparison per row.
  if (&dataSet != filterTable_) {
    filterTable_ = &dataSet;
    filterId_ = &dataSet.FieldByName("ID");
    filterParent_ = &dataSet.FieldByName("ParentID");
  }
  // Nulls never meet: the territory's stand in as "0", the row's as "-1".
  auto territory = [](const TField* f) { return f->AnsiValue().value_or("0"); };
  auto row = [](const TField* f) { return f->AnsiValue().value_or("-1"); };
  if (FilterMode == 1) {
    // Region focus: a row shows when its ParentID is the region's ID. For example, region
    // "0500000000" shows every row whose parent is "0500000000".
    accept = territory(regionId_) == row(filterParent_);
  } else {
    // Area focus: a row shows only when it is the focused area itself, with both the same ParentID
    // and the same ID.
    accept = territory(regionParent_) == row(filterParent_) && territory(regionId_) == row(filterId_);
  }
}

} // namespace app
