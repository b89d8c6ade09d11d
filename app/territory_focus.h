#pragma once
// What a change of the focused territory does: title the results panel, record the level
// in FilterMode, title the first band of every grid, and attach every grid to the table of
// that level, re-filtering it. The main window implements the view side.

#include <optional>
#include <string>
#include <string_view>

#include "app/datamodule.h"

namespace app {

// One subject grid as the focus change sees it.
class IGridBinding {
public:
  virtual ~IGridBinding() = default;
  virtual void SetBand0Caption(std::string_view caption) = 0;
  // Attaches the grid to a data source; nullptr detaches it.
  virtual void SetDataSource(memdata::TDataSource* source) = 0;
};

class IFocusView {
public:
  virtual ~IFocusView() = default;
  virtual void SetResultsCaption(const std::string& caption) = 0;
  virtual IGridBinding& Grid(int pageIndex) = 0;
  // The database-wait cursor over the whole program, on or off.
  virtual void SetWaitCursor(bool on) = 0;
};

// The results panel's caption for the territory table's current record: the territory's
// name, prefixed by its region's name and ", " for an area.
std::string ResultsCaption(TDataM& dm);

// tlRegionsFocusedNodeChanged: `focusedLevel` is the tree level of the newly focused node
// (0, 1, 2), or nothing when no node is focused, which changes nothing.
void TerritoryFocusChanged(TDataM& dm, IFocusView& view, std::optional<int> focusedLevel);

// Detaches every grid, then attaches each to its area table (FilterMode 1) or school table
// (FilterMode 2), re-filtering the table while its views are held back.
void RebindGrids(TDataM& dm, IFocusView& view);

} // namespace app
