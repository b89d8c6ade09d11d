// Any bytes as an open-data file: imported, or refused with ImportError. What is imported must
// hold together: every counted result in exactly one school row and one area row, every row's
// bands adding up to its participants, territory codes of ten digits, unique and in order.
// Small blocks and a small record limit put block ends and the limit within the fuzzer's reach.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "importer/import.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckTable(const sampledata::ResultTable& table, std::uint64_t counted) {
  std::uint64_t sum = 0;
  for (const auto& row : table.rows) {
    Check(row.c >= 1);
    std::int64_t bands = 0;
    for (std::int32_t n : row.bandCounts) bands += n;
    Check(bands == row.c);
    Check(row.id.size() == 10 && row.parentId.size() == 10);
    sum += static_cast<std::uint64_t>(row.c);
  }
  Check(sum == counted);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const importer::ImportOptions options = [] {
    importer::ImportOptions o;
    o.limits.detectBytes = 64;
    o.limits.blockBytes = 64;
    o.limits.maxRecordBytes = 4096;
    return o;
  }();
  importer::MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  importer::ImportHost host;
  try {
    const importer::ImportedSet set = importer::ReadOpenData(source, "fuzz", options, host);
    const importer::Manifest& m = set.manifest;
    for (std::size_t s = 0; s < m.subjects.size(); ++s) {
      CheckTable(set.tables.schoolTables[s], m.subjects[s].counted);
      CheckTable(set.tables.areaTables[s], m.subjects[s].counted);
      std::uint64_t all = m.subjects[s].counted;
      for (std::uint64_t n : m.subjects[s].leftOut) all += n;
      Check(m.subjects[s].statusColumn.empty() ? all == 0 : all == m.rowsRead);
    }
    std::set<std::string> codes;
    std::string last;
    for (const auto& t : set.tables.territories) {
      Check(t.id.size() == 10 && (last.empty() || t.id > last));
      Check(codes.insert(t.id).second);
      last = t.id;
    }
    Check(m.schoolsWithResults <= m.schools);
    (void)importer::ManifestText(m);
  } catch (const importer::ImportError&) {
  }
  return 0;
}
