#include "app/territory_focus.h"

namespace app {

using namespace memdata;

std::string ResultsCaption(TDataM& dm) {
  TdxMemData& t = dm.mdRegions;
  std::string name = t.FieldByName("TerName").AsString();
  std::string parent = IfNull(t.FieldByName("ParentID").Value(), Variant("")).AsString();
  if (!parent.empty() && parent != catalogue::kCountryId) {
    Variant region = t.Lookup("ID", Variant(parent), "TerName");
    // The shipped tree always has the region; without it the area's own name stands alone.
    if (!region.IsNull()) return region.AsString() + ", " + name;
  }
  return name;
}

void TerritoryFocusChanged(TDataM& dm, IFocusView& view, std::optional<int> focusedLevel) {
  if (!focusedLevel) return;
  view.SetResultsCaption(ResultsCaption(dm));
  FilterMode = *focusedLevel;
  std::string_view band = FilterMode == 2 ? catalogue::kBandSchools : catalogue::kBandAreas;
  for (const auto& s : catalogue::kSubjects) view.Grid(s.pageIndex).SetBand0Caption(band);
  RebindGrids(dm, view);
}

namespace {
// Lets a table's views follow it again however the re-filtering ends, so a failing filter
// never leaves a grid frozen.
class HeldBack {
public:
  explicit HeldBack(TDataSet& t) : t_(t) { t_.DisableControls(); }
  ~HeldBack() { t_.EnableControls(); }
  HeldBack(const HeldBack&) = delete;
  HeldBack& operator=(const HeldBack&) = delete;

private:
  TDataSet& t_;
};
} // namespace

void RebindGrids(TDataM& dm, IFocusView& view) {
  view.SetWaitCursor(true);
  try {
    for (int page : catalogue::kListOrder) view.Grid(page).SetDataSource(nullptr);
    if (FilterMode == 1 || FilterMode == 2) {
      for (int page : catalogue::kListOrder) {
        TdxMemData& table = FilterMode == 1 ? dm.AreaTable(page) : dm.SchoolTable(page);
        TDataSource& source = FilterMode == 1 ? dm.AreaSource(page) : dm.SchoolSource(page);
        HeldBack hold(table);
        view.Grid(page).SetDataSource(&source);
        table.UpdateFilters();
      }
    }
  } catch (...) {
    view.SetWaitCursor(false);
    throw;
  }
  view.SetWaitCursor(false);
}

} // namespace app
