/*
 * Derives the per-subject school and area result tables from a population and hands every table to
 * a TableSink. CountBands makes one pass over all scores into a flat, subject-major array of band
 * counts. DeriveTables slices that array per subject for SchoolTable, then sums each school table
 * into its area table with DeriveAreaTable. EmitTables fixes the order in which the sink receives
 * them.
 */
#include "tools/sampledata/tables.h"

#include <map>
#include <stdexcept>
#include <utility>

namespace sampledata {
namespace {

// at() throws on a subject index outside kSubjects; area tables get "_A", so a subject coded UKR
// gives "mdUKR" and "mdUKR_A".
std::string TableName(int subject, TableLayout layout) {
  std::string name = "md" + std::string(kSubjects.at(static_cast<std::size_t>(subject)).code);
  if (layout == TableLayout::Area) name += "_A";
  return name;
}

using BandCounts = std::array<std::int32_t, kBandCount>;

// Band counts per subject and school, in one pass over all scores.
std::vector<BandCounts> CountBands(const Population& population) {
  // Maps half-points 200–400 (index h − 200, hence 201 entries) to a zero-based band once, so the
  // score loop never calls BandOfHalfPoints.
  std::array<std::uint8_t, 201> bandOf{};
  for (int h = 200; h <= 400; ++h) bandOf[static_cast<std::size_t>(h - 200)] = static_cast<std::uint8_t>(BandOfHalfPoints(h) - 1);
  const std::size_t schools = population.schools.size();
  // Subject-major layout: school s in subject j sits at j * schools + s (with 3 schools, subject 2
  // school 1 is at 7), so each subject's schools form one contiguous run.
  std::vector<BandCounts> counts(schools * kSubjectCount, BandCounts{});
  for (const Candidate& candidate : population.candidates) {
    for (const Score& score : population.ScoresOf(candidate)) {
      // Checked before indexing, so a bad subject or score throws instead of writing outside
      // counts or bandOf.
      if (score.subject >= kSubjectCount || score.halfPoints < 200 || score.halfPoints > 400)
        throw std::invalid_argument("score outside the subjects or the scale");
      ++counts[score.subject * schools + candidate.school][bandOf[score.halfPoints - 200u]];
    }
  }
  return counts;
}

ResultTable SchoolTable(const Population& population, int subject, std::span<const BandCounts> counts) {
  ResultTable table;
  table.name = TableName(subject, TableLayout::School);
  table.subject = subject;
  table.layout = TableLayout::School;
  for (std::size_t s = 0; s < population.schools.size(); ++s) {
    ResultRow row;
    row.bandCounts = counts[s];
    for (std::int32_t n : row.bandCounts) row.c += n;
    // c is the sum of the band counts; a school with no participants in this subject gets no row,
    // so every row built here has c > 0.
    if (row.c == 0) continue;
    const School& school = population.schools[s];
    const Area& area = population.areas[school.area];
    // ID and ParentID are the codes of the school's area and of that area's region, not of the
    // school.
    row.id = area.code;
    row.parentId = area.regionCode;
    row.scName = school.name;
    row.scTypeId = school.typeId;
    table.rows.push_back(std::move(row));
  }
  return table;
}

} // namespace

ResultTable DeriveAreaTable(const Population& population, const ResultTable& schoolTable) {
  if (schoolTable.layout != TableLayout::School) throw std::invalid_argument("not a school table");
  // Areas indexed by code so each school row's ID finds its area's region and name; an ID with no
  // area throws.
  std::map<std::string, const Area*, std::less<>> areas;
  for (const Area& area : population.areas) areas.emplace(area.code, &area);

  // Keyed by area code and school type; std::map keeps the keys ascending, which gives the area
  // table its row order.
  std::map<std::pair<std::string, std::int32_t>, ResultRow> sums;
  for (const ResultRow& school : schoolTable.rows) {
    auto found = areas.find(school.id);
    if (found == areas.end()) throw std::invalid_argument("school row of an unknown area " + school.id);
    ResultRow& sum = sums[{school.id, school.scTypeId}];
    // A fresh entry has c == 0, so labels are set from the first school row of each key and later
    // rows only add counts.
    if (sum.c == 0) {
      sum.id = school.id;
      sum.parentId = found->second->regionCode;
      sum.scName = found->second->name;
      sum.scTypeId = school.scTypeId;
    }
    for (std::size_t b = 0; b < sum.bandCounts.size(); ++b) sum.bandCounts[b] += school.bandCounts[b];
    sum.c += school.c;
  }

  ResultTable table;
  table.name = TableName(schoolTable.subject, TableLayout::Area);
  table.subject = schoolTable.subject;
  table.layout = TableLayout::Area;
  table.rows.reserve(sums.size());
  // Rows are moved out of sums in key order.
  for (auto& [key, row] : sums) table.rows.push_back(std::move(row));
  return table;
}

SampleTables DeriveTables(const Population& population) {
  SampleTables tables;
  tables.territories = population.territories;
  const std::vector<BandCounts> counts = CountBands(population);
  const std::size_t schools = population.schools.size();
  for (int s = 0; s < kSubjectCount; ++s) {
    const auto i = static_cast<std::size_t>(s);
    // Each subject gets its own contiguous run of school counts, and its area table is derived
    // right after its school table.
    tables.schoolTables[i] = SchoolTable(population, s, std::span(counts).subspan(i * schools, schools));
    tables.areaTables[i] = DeriveAreaTable(population, tables.schoolTables[i]);
  }
  return tables;
}

void EmitTables(const SampleTables& tables, TableSink& sink) {
  sink.Territories("mdRegions", tables.territories);
  sink.SchoolTypes("mdSCType", kSchoolTypes);
  for (const ResultTable& table : tables.schoolTables) sink.Results(table);
  for (const ResultTable& table : tables.areaTables) sink.Results(table);
}

} // namespace sampledata
