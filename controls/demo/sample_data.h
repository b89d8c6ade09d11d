#pragma once
// Made-up tables for the controls' demo, tests and benchmarks: a territory tree, a list of
// school types and a table of result rows (names, types, ten percentages, a count).

#include <memory>

#include "memdata/memdataset.h"

namespace controls::sample {

// ID, ParentID, TerName: one country, `regions` regions, `areasPerRegion` areas in each.
// One area name is long enough to wrap in a narrow tree.
std::unique_ptr<memdata::TdxMemData> MakeRegions(int regions, int areasPerRegion);

// TypeID, TypeName: eight school types (TypeID 1..8).
std::unique_ptr<memdata::TdxMemData> MakeTypes();

// ID, ParentID, SCName, ScTypeID, C1Per..C10Per (decimals adding up to 100), C: `rows`
// rows spread over the areas of MakeRegions(regions, areasPerRegion); the same seed gives
// the same rows.
std::unique_ptr<memdata::TdxMemData> MakeResults(int rows, int regions, int areasPerRegion, unsigned seed = 1);

// Territory codes as MakeRegions builds them.
std::string CountryId();
std::string RegionId(int region);
std::string AreaId(int region, int area);

} // namespace controls::sample
