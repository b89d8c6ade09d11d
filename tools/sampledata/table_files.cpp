/*
 * Builds the in-memory table streams of a table set and lists them as named files for a resource
 * script. Each *Stream function declares a TdxMemData's fields, opens it, appends one record per
 * row and serialises it through StreamOf. EachFile alone fixes the order and names of the files.
 * TableFiles collects every file with its bytes, ForEachTableFile passes each on as soon as its
 * stream is built, and TableFileNames builds no streams at all. ResourceScript then turns any such
 * list into script lines.
 */
#include "tools/sampledata/table_files.h"

#include <unordered_map>

#include "base/strings.h"
#include "memdata/memdataset.h"

namespace sampledata {
namespace {

using namespace memdata;

// Serialises the opened table into a memory stream and returns that stream's bytes.
std::vector<std::uint8_t> StreamOf(TdxMemData& table) {
  TMemoryStream stream;
  table.SaveToStream(stream);
  return std::move(stream.Bytes());
}

} // namespace

std::vector<std::uint8_t> TerritoryStream(std::span<const Territory> rows) {
  TdxMemData t;
  t.Add<TStringField>("ID", 10);
  t.Add<TStringField>("ParentID", 10);
  t.Add<TStringField>("TerName", 150);
  t.Open();
  // Slot 0 of each record is left empty and the declared fields follow from slot 1, as in
  // ResultStream; a row without a parent (the country) gets a null ParentID.
  for (const auto& r : rows)
    t.AppendRecord({Variant(), Variant(r.id), r.parentId ? Variant(*r.parentId) : Variant(), Variant(r.name)});
  return StreamOf(t);
}

std::vector<std::uint8_t> SchoolTypeStream(std::span<const SchoolType> rows) {
  TdxMemData t;
  t.Add<TIntegerField>("TypeID");
  t.Add<TStringField>("TypeName", 70);
  t.Open();
  for (const auto& r : rows) t.AppendRecord({Variant(), Variant(r.typeId), Variant(std::string(r.typeName))});
  return StreamOf(t);
}

std::vector<std::uint8_t> ResultStream(const ResultTable& table) {
  const auto info = InfoOf(table.layout);
  TdxMemData t;
  t.Add<TStringField>("ID", 10);
  t.Add<TStringField>("ParentID", 10);
  t.Add<TStringField>("SCName", info.scNameSize);
  t.Add<TIntegerField>("ScTypeID");
  // One percentage field per band, named C1Per, C2Per and so on (i = 3 gives "C3Per"); InfoOf
  // decides between TBCDField and TFMTBCDField by layout.
  for (int i = 1; i <= kBandCount; ++i) {
    std::string n = base::Cat("C", std::to_string(i), "Per");
    if (info.percentStorage == PercentStorage::Bcd) t.Add<TBCDField>(n);
    else t.Add<TFMTBCDField>(n);
  }
  t.Add<TIntegerField>("C");
  t.Open();
  // One value vector is reused for every row: slot 0 stays empty, ID to ScTypeID take slots 1–4,
  // the band percentages follow from slot 5 and C takes slot 15; each filled slot is rewritten on
  // every row, so nothing carries over from the previous one.
  std::vector<Variant> values(16);
  // Most rows have few participants, so the same few thousand percentages come up again and
  // again: each is worked out once.
  std::unordered_map<std::uint64_t, Variant> percents;
  auto percent = [&](const ResultRow& r, int b) -> const Variant& {
    const auto count = static_cast<std::uint64_t>(r.bandCounts[static_cast<std::size_t>(b)]);
    // A percentage depends only on the band count and the row total, so the key packs the count
    // into the high 32 bits and the total into the low 32: 3 of 40 participants gives (3 << 32) |
    // 40, shared by every row with that pair.
    const std::uint64_t key = count << 32 | static_cast<std::uint32_t>(r.c);
    auto it = percents.find(key);
    if (it == percents.end()) it = percents.emplace(key, Variant::Decimal(r.Percent(b).ToString())).first;
    return it->second;
  };
  for (const auto& r : table.rows) {
    values[1] = Variant(r.id);
    values[2] = Variant(r.parentId);
    values[3] = Variant(r.scName);
    values[4] = Variant(r.scTypeId);
    // The returned reference is copied into values at once, so later insertions into the cache
    // cannot affect it.
    for (int b = 0; b < kBandCount; ++b) values[static_cast<std::size_t>(5 + b)] = percent(r, b);
    values[15] = Variant(r.c);
    t.AppendRecord(values);
  }
  return StreamOf(t);
}

namespace {

// The files with their names, each stream made only when `withBytes` asks for it.
void EachFile(const SampleTables& tables, std::span<const SchoolType> schoolTypes, bool withBytes,
              const std::function<void(TableFile&&)>& take) {
  // The maintenance window writes this one file as ".DAT" and names it ".dat" in the script.
  take({"mdRegions", "mdRegions.DAT", "mdRegions.dat", withBytes ? TerritoryStream(tables.territories) : std::vector<std::uint8_t>{}});
  take({"mdSCType", "mdSCType.dat", "mdSCType.dat", withBytes ? SchoolTypeStream(schoolTypes) : std::vector<std::uint8_t>{}});
  // Every school table comes before any area table; a result table's resource and both file names
  // come from its table name, so "mdUKR" gives "mdUKR.dat" twice.
  for (const auto* set : {&tables.schoolTables, &tables.areaTables})
    for (const ResultTable& table : *set)
      take({table.name, table.name + ".dat", table.name + ".dat", withBytes ? ResultStream(table) : std::vector<std::uint8_t>{}});
}

} // namespace

std::vector<TableFile> TableFiles(const SampleTables& tables, std::span<const SchoolType> schoolTypes) {
  std::vector<TableFile> files;
  // TableFiles and ForEachTableFile differ only in whether files are collected or passed straight
  // on; both build every stream.
  EachFile(tables, schoolTypes, true, [&](TableFile&& f) { files.push_back(std::move(f)); });
  return files;
}

void ForEachTableFile(const SampleTables& tables, std::span<const SchoolType> schoolTypes,
                      const std::function<void(TableFile&&)>& take) {
  EachFile(tables, schoolTypes, true, take);
}

std::vector<TableFile> TableFileNames(const SampleTables& tables) {
  std::vector<TableFile> files;
  // No streams are built here, so the school types are never read and an empty span is enough.
  EachFile(tables, {}, false, [&](TableFile&& f) { files.push_back(std::move(f)); });
  return files;
}

std::string ResourceScript(std::span<const TableFile> files) {
  std::string script;
  // Uses scriptFile rather than file, so mdRegions is listed as "mdRegions RCDATA mdRegions.dat"
  // although it is written as mdRegions.DAT; an empty list gives an empty script.
  for (const TableFile& f : files) script += f.resource + " RCDATA " + f.scriptFile + "\r\n";
  return script;
}

} // namespace sampledata
