#pragma once
// The table files of a table set, laid out exactly as the maintenance window writes them:
// the territory tree, the school types and per subject a school table and an area table,
// each one table stream, plus the resource script lines that name them. The sample builder
// and the open-data import both write their sets through here, so the two cannot drift apart.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tools/sampledata/tables.h"

namespace sampledata {

struct TableFile {
  std::string resource;  // "mdRegions", "mdUKR_A"
  std::string file;      // the file's name in the set's folder: "mdRegions.DAT", "mdUKR_A.dat"
  std::string scriptFile;  // the name the resource script gives it: "mdRegions.dat"
  std::vector<std::uint8_t> bytes;  // the table stream
};

// One table stream each, in the maintenance window's layouts: territories ID 10, ParentID 10,
// TerName 150; school types TypeID integer, TypeName 70; school tables SCName 255 with the
// percentages as ftBCD, area tables SCName 100 with them as ftFMTBcd.
std::vector<std::uint8_t> TerritoryStream(std::span<const Territory> rows);
std::vector<std::uint8_t> SchoolTypeStream(std::span<const SchoolType> rows);
std::vector<std::uint8_t> ResultStream(const ResultTable& table);

// Every file of a set in the order the resource script lists them: "mdRegions", "mdSCType",
// the fourteen school tables in page order, then the fourteen area tables.
std::vector<TableFile> TableFiles(const SampleTables& tables, std::span<const SchoolType> schoolTypes);
// The same files handed over one at a time, so that only one stream is in memory at once.
void ForEachTableFile(const SampleTables& tables, std::span<const SchoolType> schoolTypes,
                      const std::function<void(TableFile&&)>& take);
// Their names only (no bytes), in the same order.
std::vector<TableFile> TableFileNames(const SampleTables& tables);

// The script lines of the files, "NAME RCDATA FILE" each ended by CR LF.
std::string ResourceScript(std::span<const TableFile> files);

} // namespace sampledata
