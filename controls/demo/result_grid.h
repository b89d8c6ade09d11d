#pragma once
// The made-up tables' grid set up the way the browser sets up a subject page: three bands,
// fifteen columns (three hidden), a lookup column, display formats, widths, an initial
// sort, styles, incremental search. Shared by the demo, the tests and the benchmarks.

#include "controls/grid_view.h"
#include "controls/style.h"

namespace memdata {
class TDataSource;
}

namespace controls::sample {

struct TDemoStyles {
  TStyle back, backBlue, even, odd, select, incSearch, headerGrid, textBold;
};

TDemoStyles MakeStyles();

// Adds the bands and columns to an empty grid and applies the styles. `types` is the data
// source of the school types (TypeID, TypeName).
void SetUpResultGrid(TBandedGridView& grid, memdata::TDataSource* types, const TDemoStyles& styles);

} // namespace controls::sample
