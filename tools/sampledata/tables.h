#pragma once
// The thirty tables of the browser, derived from the population, and the narrow interface
// through which they are written out.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sampledata/catalogue.h"
#include "tools/sampledata/decimal.h"
#include "tools/sampledata/population.h"
#include "tools/sampledata/territories.h"

namespace sampledata {

// A school table has one row per school with participants in the subject; an area table
// one row per area and school type with participants.
enum class TableLayout { School, Area };

// How the percentage fields are stored in the two layouts' streams.
enum class PercentStorage { Bcd, FmtBcd };

struct LayoutInfo {
  int scNameSize;                 // declared width of SCName
  PercentStorage percentStorage;  // field type of C1Per … C10Per
};

constexpr LayoutInfo InfoOf(TableLayout layout) {
  return layout == TableLayout::School ? LayoutInfo{255, PercentStorage::Bcd}
                                       : LayoutInfo{100, PercentStorage::FmtBcd};
}

struct ResultRow {
  std::string id;        // area code
  std::string parentId;  // region code
  std::string scName;    // school name, or the area's TerName
  std::int32_t scTypeId = 0;
  std::array<std::int32_t, kBandCount> bandCounts{};  // participants per score band
  std::int32_t c = 0;                                 // participants, the sum of bandCounts

  // C1Per … C10Per: band 0 … 9.
  Decimal12 Percent(int band) const {
    return sampledata::Percent(static_cast<std::uint64_t>(bandCounts[static_cast<std::size_t>(band)]),
                               static_cast<std::uint64_t>(c));
  }
};

struct ResultTable {
  std::string name;  // "mdUKR", "mdUKR_A": the generator's table and resource name
  int subject = 0;   // index into kSubjects
  TableLayout layout = TableLayout::School;
  std::vector<ResultRow> rows;
};

struct SampleTables {
  std::vector<Territory> territories;                    // mdRegions
  std::array<ResultTable, kSubjectCount> schoolTables;   // page order
  std::array<ResultTable, kSubjectCount> areaTables;     // page order
};

// The area table that sums up a school table: rows ascending by area code and school type,
// participants and band counts summed, SCName the area's TerName.
ResultTable DeriveAreaTable(const Population& population, const ResultTable& schoolTable);

// Every table: per subject the school table, schools in population order (ascending area
// code), and its area table.
SampleTables DeriveTables(const Population& population);

// Receives the tables one by one; the stream writer plugs in here.
class TableSink {
 public:
  virtual ~TableSink() = default;
  virtual void Territories(std::string_view name, std::span<const Territory> rows) = 0;
  virtual void SchoolTypes(std::string_view name, std::span<const SchoolType> rows) = 0;
  virtual void Results(const ResultTable& table) = 0;
};

// Hands every table to the sink: "mdRegions", "mdSCType", the fourteen school tables in
// page order, then the fourteen area tables in page order.
void EmitTables(const SampleTables& tables, TableSink& sink);

} // namespace sampledata
