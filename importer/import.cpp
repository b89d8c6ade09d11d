/*
 * Reads an open-data results file record by record, counts each subject's scores per school into
 * bands, and turns the counts into school and area tables for every subject, plus a territory list
 * and a manifest, which it then writes to a folder. Importer::Run drives it: MatchHeader maps
 * header columns to slots, Count tallies each record whose field count matches the header (Skip
 * logs the rest), CheckSkipped rejects files with too many bad lines, and Finish builds the
 * tables. Regions, areas, school types and schools are interned in vectors and reached through two
 * indexes each: one keyed by the raw bytes, and one keyed by the normalised name, so that
 * different spellings share one entry. The free functions parse the subject prefix table, score
 * text, score bands, names and manifest text, and ImportFile ties reading and writing together.
 */
#include "importer/import.h"

#include <sys/stat.h>
#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <unordered_map>

#include "app/catalogue.h"
#include "memdata/codepage.h"
#include "memdata/stream.h"
#include "tools/sampledata/table_files.h"

namespace importer {

// Made at build time from importer/subject_prefixes.txt and resources/data/territories.csv.
namespace data {
// The text ParseSubjectPrefixes reads: lines of a column prefix and a subject code, with "#"
// starting a comment.
std::string_view SubjectPrefixesText();
// The territory list that sampledata::ParseTerritories turns into ClassifierTerritories.
std::string_view TerritoriesText();
} // namespace data

namespace {

namespace fs = std::filesystem;
using sampledata::ResultRow;
using sampledata::ResultTable;
using sampledata::TableLayout;
using sampledata::Territory;

// Sizes every per-subject array: the manifest's subject counts and each school's counts.
constexpr std::size_t kSubjects = catalogue::kSubjectCount;
constexpr std::size_t kBands = catalogue::kBandCount;

// Slots of the columns the import reads.
enum Slot : int { kSchoolName, kSchoolType, kSchoolRegion, kSchoolArea, kSchoolSettlement, kKind, kOutId, kFirstSubject };

// Index i of this array becomes slot i, so the order must match the first five Slot values
// (kSchoolName … kSchoolSettlement).
constexpr std::array<std::string_view, 5> kSchoolColumns = {"EONAME", "EOTYPENAME", "EORegName", "EOAreaName",
                                                            "EOTerName"};

// Only ASCII letters are lowered, so header names match without regard to case only in their Latin
// letters.
std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Only spaces and tabs are trimmed; a CR or any other blank stays part of the value.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A value with its blanks trimmed; "null" in any letter case stands for no value.
std::string_view Clean(std::string_view value) {
  // For example, "  NULL " trims to "NULL" and then gives an empty view, the same as a missing
  // value.
  value = Trim(value);
  // OR-ing with 0x20 turns 'N' into 'n' and leaves 'n' as it is, and no other byte becomes 'n',
  // 'u' or 'l'. The test is therefore an exact comparison that ignores case.
  if (value.size() == 4 && (value[0] | 0x20) == 'n' && (value[1] | 0x20) == 'u' && (value[2] | 0x20) == 'l' &&
      (value[3] | 0x20) == 'l')
    return {};
  return value;
}

// A 64-bit FNV-1a hash: stable across runs and platforms, so new territory codes are too.
std::uint64_t Fnv1a(std::string_view s) {
  // The standard FNV-1a 64-bit offset basis; the multiplier below is its prime.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

// Transparent hashing lets a StringIndex be searched with a string_view, so a lookup that hits
// builds no std::string.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using StringIndex = std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>>;

// Ukrainian number agreement by the last two digits: 1 and 21 take `one`; 2, 3, 4, 22 and 23 take
// `few`; 5, 11, 12, 14 and 111 take `many`.
std::string Plural(std::uint64_t n, std::string_view one, std::string_view few, std::string_view many) {
  const std::uint64_t tens = n % 100, units = n % 10;
  std::string_view word = many;
  // Numbers ending in 11 to 14 always take `many`, whatever their last digit.
  if (tens < 11 || tens > 14) {
    if (units == 1) word = one;
    else if (units >= 2 && units <= 4) word = few;
  }
  return std::to_string(n) + " " + std::string(word);
}

// ---- the territory list -------------------------------------------------------------------

struct Classifier {
  // Keyed by NormalisedName of the list's name, so a file's spelling is matched after case folding
  // and blank collapsing.
  std::map<std::string, std::string, std::less<>> regionByName;  // normalised name → code
  // Areas are grouped under their parent region's code, so two regions may each hold an area of
  // the same name.
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> areaByName;  // region code →
  // Every id of the list, the country included. AssignCodes starts its set of taken codes from
  // these, so a made-up code never repeats one of the list's.
  std::set<std::string, std::less<>> codes;

  explicit Classifier(const std::vector<Territory>& territories) {
    for (const Territory& t : territories) {
      codes.insert(t.id);
      switch (t.Level()) {
        case sampledata::TerritoryLevel::Country: break;
        case sampledata::TerritoryLevel::Region: regionByName.emplace(NormalisedName(t.name), t.id); break;
        // An area row's parentId is dereferenced here, so the list must give every area a parent.
        case sampledata::TerritoryLevel::Area: areaByName[*t.parentId].emplace(NormalisedName(t.name), t.id); break;
      }
    }
  }
};

// ---- the import ---------------------------------------------------------------------------

struct Region {
  // `norm` is the key in regionByNorm_. `code` stays empty until AssignCodes fills it. `present`
  // is set in Finish once a school with counted results lies in the region.
  std::string name;  // as the file first writes it, UTF-8
  std::string norm;
  std::string code;
  bool present = false;
};

struct Area {
  // Index into regions_.
  std::uint32_t region = 0;
  std::string name;
  std::string norm;
  std::string code;
  bool present = false;
};

// `id` stays 0 until AssignTypes gives it the catalogue's number or a new one.
struct Type {
  std::string name;
  std::string norm;
  std::int32_t id = 0;
};

using BandCounts = std::array<std::int32_t, kBands>;

// counts[page][band - 1] is the number of counted results of one subject in one band. `counted`
// turns true with the first result counted for any subject.
struct School {
  std::uint32_t area = 0;
  std::uint32_t type = 0;
  std::string name;
  std::array<BandCounts, kSubjects> counts{};
  bool counted = false;
};

// Where one subject's two columns land in a record's values; `page` indexes the manifest's
// subjects and each school's counts.
struct ActiveSubject {
  std::size_t page = 0;  // index into the page order
  int statusSlot = 0;
  int scoreSlot = 0;
};

// The program's own list is indexed once: its names take ICU's case folding, which costs more
// than reading a small file.
const Classifier& ProgramClassifier() {
  // Built on the first call only; C++ makes the initialisation of a function-local static run
  // once, even across threads.
  static const Classifier classifier(ClassifierTerritories());
  return classifier;
}

class Importer {
public:
  // ownClassifier_ is declared before classifier_, so it is built first and the reference can bind
  // to it. A territory list in the options replaces the program's own list for this import.
  Importer(const ImportOptions& options, ImportHost& host)
      : options_(options),
        host_(host),
        ownClassifier_(options.territories ? std::make_unique<Classifier>(*options.territories) : nullptr),
        classifier_(ownClassifier_ ? *ownClassifier_ : ProgramClassifier()) {}

  ImportedSet Run(ByteSource& source, const std::string& sourceName) {
    // Count indexes record.values by slot, so the reader has to be told the slot of each column
    // (SelectColumns below) before the first Next.
    RecordReader reader(source, options_.limits);
    encoding_ = reader.Encoding();
    manifest_.source = sourceName;
    manifest_.year = options_.year;
    manifest_.encoding = encoding_;
    manifest_.sourceSize = source.Size();
    // Status fields are compared as raw bytes, so the constant is converted once to the file's
    // encoding rather than decoding every field.
    status_ = encoding_ == TextEncoding::Windows1251 ? memdata::Utf8ToCp1251(kCountedStatus) : std::string(kCountedStatus);
    // MatchHeader fills slotOfColumn_ and slots_, which SelectColumns needs, so the two calls must
    // run in this order.
    MatchHeader(reader.ReadHeader());
    reader.SelectColumns(slotOfColumn_, slots_);

    host_.Progress(0, reader.SourceSize());
    RecordReader::Record record;
    std::uint64_t sinceCheck = 0;
    while (reader.Next(record)) {
      // A record with a different number of fields than the header cannot be read by slot, so it
      // is only logged.
      if (record.fieldCount == manifest_.headerFields) {
        Count(record);
      } else {
        Skip(record);
      }
      // Cancellation and progress are checked once every 4096 records, which keeps the host calls
      // off the per-record path.
      if (++sinceCheck == 4096) {
        sinceCheck = 0;
        if (host_.Cancelled()) throw ImportCancelled();
        host_.Progress(reader.BytesRead(), reader.SourceSize());
      }
    }
    // This catches a cancel that arrives after the last batch, before any tables are built.
    if (host_.Cancelled()) throw ImportCancelled();
    CheckSkipped();
    ImportedSet set = Finish();
    host_.Progress(reader.BytesRead(), reader.SourceSize());
    return set;
  }

private:
  // ---- the header ---------------------------------------------------------------------
  void MatchHeader(const std::vector<std::string>& names) {
    manifest_.headerFields = names.size();
    std::map<std::string, std::size_t, std::less<>> columnOf;
    // Header names are trimmed and ASCII-lowered. If two columns share a name, emplace keeps the
    // first.
    for (std::size_t i = 0; i < names.size(); ++i) columnOf.emplace(AsciiLower(Trim(names[i])), i);
    auto find = [&](std::string_view name) -> std::optional<std::size_t> {
      auto it = columnOf.find(AsciiLower(name));
      if (it == columnOf.end()) return std::nullopt;
      return it->second;
    };
    // -1 marks a column the import does not read.
    slotOfColumn_.assign(names.size(), -1);
    // Subject columns take slots after the fixed ones, two per subject found.
    slots_ = kFirstSubject;

    std::vector<std::string> missing;
    for (std::size_t i = 0; i < kSchoolColumns.size(); ++i) {
      if (auto column = find(kSchoolColumns[i])) slotOfColumn_[*column] = static_cast<int>(i);
      else missing.emplace_back(kSchoolColumns[i]);
    }
    // OUTID and the candidate kind are optional; without them the manifest simply lacks those
    // counts.
    if (auto column = find("REGTYPENAME")) slotOfColumn_[*column] = kKind, hasKinds_ = true;
    if (auto column = find("OUTID")) slotOfColumn_[*column] = kOutId, hasOutIds_ = true;

    // One entry per subject page, with its code filled in, so the manifest lists every subject
    // even when the file has no columns for it.
    manifest_.subjects.resize(kSubjects);
    for (std::size_t page = 0; page < kSubjects; ++page)
      manifest_.subjects[page].code = std::string(catalogue::SubjectByPage(static_cast<int>(page)).code);
    // Prefixes are tried in the order of the options; the first one whose columns the file has
    // claims the subject.
    for (const SubjectPrefix& p : options_.subjects) {
      const catalogue::SubjectEntry* entry = catalogue::SubjectByCode(p.code);
      if (!entry) continue;
      SubjectCount& count = manifest_.subjects[static_cast<std::size_t>(entry->pageIndex)];
      if (!count.statusColumn.empty()) continue;  // an earlier prefix of the same subject is in the file
      const auto status = find(p.prefix + "TestStatus");
      const auto score = find(p.prefix + "Ball100");
      // A prefix with neither column is simply absent from this file. Having only one of the pair
      // is reported as a missing column.
      if (!status && !score) continue;
      if (!status) missing.push_back(p.prefix + "TestStatus");
      if (!score) missing.push_back(p.prefix + "Ball100");
      if (!status || !score) continue;
      count.statusColumn = names[*status];
      count.scoreColumn = names[*score];
      // The status and score columns take two consecutive slots.
      ActiveSubject s{static_cast<std::size_t>(entry->pageIndex), slots_, slots_ + 1};
      slotOfColumn_[*status] = s.statusSlot;
      slotOfColumn_[*score] = s.scoreSlot;
      slots_ += 2;
      active_.push_back(s);
    }

    // One header field holding a comma means the file is split by commas. That message takes
    // precedence over the list of missing columns.
    if (names.size() == 1 && names[0].find(',') != std::string::npos)
      throw ImportError("Поля заголовка розділені комами, а не «;»: це не файл відкритих даних");
    if (!missing.empty()) {
      std::string list;
      for (const auto& m : missing) list += (list.empty() ? "" : ", ") + m;
      throw ImportError("У заголовку бракує обов'язкових колонок: " + list);
    }
    if (active_.empty()) {
      std::string examples;
      for (std::size_t i = 0; i < options_.subjects.size() && i < 3; ++i)
        examples += options_.subjects[i].prefix + "TestStatus і " + options_.subjects[i].prefix + "Ball100, ";
      throw ImportError("У заголовку немає колонок результатів жодного предмета (" + examples + "…)");
    }
  }

  // ---- one record -----------------------------------------------------------------------
  void Skip(const RecordReader::Record& record) {
    // Every skipped line is counted, the first 100 are kept as examples for the manifest, and only
    // the first 20 are reported to the host.
    ++manifest_.skippedLines;
    if (manifest_.skippedExamples.size() < 100) manifest_.skippedExamples.emplace_back(record.line, record.fieldCount);
    if (manifest_.skippedLines <= 20) {
      host_.Warning("рядок " + std::to_string(record.line) + ": " +
                    Plural(record.fieldCount, "поле", "поля", "полів") + " замість " +
                    std::to_string(manifest_.headerFields) + "; рядок пропущено");
    }
  }

  // Tallies one well-formed record: it counts the record, hashes its OUTID, counts its candidate
  // kind, finds its school and then settles each subject's result.
  void Count(const RecordReader::Record& record) {
    ++manifest_.rowsRead;
    const auto& v = record.values;
    // Only a 64-bit hash of each OUTID is kept, one per record. Finish counts the distinct ones.
    if (hasOutIds_) {
      const std::string_view id = Clean(v[kOutId]);
      if (!id.empty()) outIds_.push_back(Fnv1a(id));
    }
    if (hasKinds_) {
      const std::string_view kind = Clean(v[kKind]);
      // The std::less<> map finds the string_view without allocating; an empty kind is counted
      // too, under "".
      if (auto it = kinds_.find(kind); it != kinds_.end()) ++it->second;
      else kinds_.emplace(kind, 1);
    }

    const std::string_view name = Clean(v[kSchoolName]);
    const std::string_view region = Clean(v[kSchoolRegion]);
    const std::string_view area = Clean(v[kSchoolArea]);
    School* school = nullptr;
    // A school is found only when its name, region and area are all present; its settlement and
    // type may be empty.
    if (!name.empty() && !region.empty() && !area.empty())
      school = &SchoolOf(region, area, Clean(v[kSchoolSettlement]), name, Clean(v[kSchoolType]));

    // The checks run in a fixed order, and a result is left out for the first one that fails. For
    // example, a valid score with no school counts as NoSchool only after its status and score
    // have passed.
    for (const ActiveSubject& s : active_) {
      SubjectCount& count = manifest_.subjects[s.page];
      const std::string_view status = Clean(v[static_cast<std::size_t>(s.statusSlot)]);
      if (status.empty()) {
        ++count.leftOut[static_cast<std::size_t>(LeftOut::NoTest)];
        continue;
      }
      if (status != status_) {
        ++count.leftOut[static_cast<std::size_t>(LeftOut::Status)];
        continue;
      }
      const std::string_view text = Clean(v[static_cast<std::size_t>(s.scoreSlot)]);
      if (text.empty()) {
        ++count.leftOut[static_cast<std::size_t>(LeftOut::NoScore)];
        continue;
      }
      const std::optional<Score> score = ParseScore(text);
      if (!score) {
        ++count.leftOut[static_cast<std::size_t>(LeftOut::NotANumber)];
        continue;
      }
      if (!InScale(*score)) {
        ++count.leftOut[static_cast<std::size_t>(LeftOut::OutOfRange)];
        continue;
      }
      if (!school) {
        // With no name the reason is NoSchool; with a name but no region or area it is
        // NoSchoolPlace.
        ++count.leftOut[static_cast<std::size_t>(name.empty() ? LeftOut::NoSchool : LeftOut::NoSchoolPlace)];
        continue;
      }
      ++count.counted;
      // BandOf gives 1 … 10, stored at index band - 1.
      ++school->counts[s.page][static_cast<std::size_t>(BandOf(*score) - 1)];
      school->counted = true;
    }
  }

  // Turns raw file bytes into UTF-8 for names that end up in the tables, the territory list or the
  // manifest.
  std::string Decode(std::string_view raw) const {
    if (encoding_ == TextEncoding::Windows1251) return memdata::Cp1251ToUtf8(raw);
    if (IsValidUtf8(raw)) return std::string(raw);
    return memdata::Utf16ToUtf8(memdata::Utf8ToUtf16(raw));  // bad bytes become U+FFFD
  }

  // Finds or adds the school of one record. The returned reference points into schools_ and stays
  // valid only until the next school is added.
  School& SchoolOf(std::string_view region, std::string_view area, std::string_view settlement, std::string_view name,
                   std::string_view type) {
    // Most lookups are of a school seen before, spelled as before: one key of the raw bytes.
    key_.clear();
    // The parts are joined with the 0x1f unit separator, so "ab"+"c" and "a"+"bc" give different
    // keys.
    for (std::string_view part : {region, area, settlement, name, type}) {
      key_ += part;
      key_ += '\x1f';
    }
    // A hit skips decoding and normalising entirely.
    if (auto it = schoolByRaw_.find(std::string_view(key_)); it != schoolByRaw_.end()) return schools_[it->second];

    const std::uint32_t areaIndex = AreaOf(region, area);
    const std::uint32_t typeIndex = TypeOf(type);
    // The canonical key starts with the raw bytes of the area and type indices, used only as
    // in-memory keys. Spellings of a region, area or type that normalise alike therefore share a
    // school, while the settlement and name are compared as raw bytes.
    std::string canonical(reinterpret_cast<const char*>(&areaIndex), sizeof areaIndex);
    canonical.append(reinterpret_cast<const char*>(&typeIndex), sizeof typeIndex);
    canonical += settlement;
    canonical += '\x1f';
    canonical += name;
    // A new canonical key takes the next index, schools_.size(), and the school is appended just
    // below.
    auto [it, added] = schoolByCanonical_.try_emplace(std::move(canonical), static_cast<std::uint32_t>(schools_.size()));
    if (added) {
      School& s = schools_.emplace_back();
      s.area = areaIndex;
      s.type = typeIndex;
      s.name = Decode(name);
    }
    // The raw spelling is remembered, so the next record spelled the same way hits at the first
    // lookup.
    schoolByRaw_.emplace(key_, it->second);
    return schools_[it->second];
  }

  // Same two-level lookup as SchoolOf. The normalised key pairs the region index with the area
  // name, so an area name repeated in two regions gives two areas.
  std::uint32_t AreaOf(std::string_view region, std::string_view area) {
    std::string raw(region);
    raw += '\x1f';
    raw += area;
    if (auto it = areaByRaw_.find(std::string_view(raw)); it != areaByRaw_.end()) return it->second;
    const std::uint32_t regionIndex = RegionOf(region);
    std::string name = Decode(area);
    std::string norm = NormalisedName(name);
    auto [it, added] = areaByNorm_.try_emplace({regionIndex, norm}, static_cast<std::uint32_t>(areas_.size()));
    // The code stays empty and present stays false until Finish settles them.
    if (added) areas_.push_back({regionIndex, std::move(name), std::move(norm), {}, false});
    areaByRaw_.emplace(std::move(raw), it->second);
    return it->second;
  }

  // A raw region spelling maps to the entry of its normalised name, which is created on first
  // sight with the file's first spelling as its name.
  std::uint32_t RegionOf(std::string_view region) {
    if (auto it = regionByRaw_.find(region); it != regionByRaw_.end()) return it->second;
    std::string name = Decode(region);
    std::string norm = NormalisedName(name);
    auto [it, added] = regionByNorm_.try_emplace(norm, static_cast<std::uint32_t>(regions_.size()));
    if (added) regions_.push_back({std::move(name), std::move(norm), {}, false});
    regionByRaw_.emplace(std::string(region), it->second);
    return it->second;
  }

  // An empty type normalises to "" and still gets an entry; AssignTypes leaves its id at 0.
  std::uint32_t TypeOf(std::string_view type) {
    if (auto it = typeByRaw_.find(type); it != typeByRaw_.end()) return it->second;
    std::string name = Decode(type);
    std::string norm = NormalisedName(name);
    auto [it, added] = typeByNorm_.try_emplace(norm, static_cast<std::uint32_t>(types_.size()));
    if (added) types_.push_back({std::move(name), std::move(norm), 0});
    typeByRaw_.emplace(std::string(type), it->second);
    return it->second;
  }

  // Throws when skipped lines exceed maxSkippedShare of all lines. For example, with 1000 lines
  // and a share of 0.01, 10 skipped lines pass and 11 throw.
  void CheckSkipped() const {
    const std::uint64_t all = manifest_.rowsRead + manifest_.skippedLines;
    if (manifest_.skippedLines == 0 ||
        static_cast<double>(manifest_.skippedLines) <= options_.maxSkippedShare * static_cast<double>(all))
      return;
    // skippedLines is above zero here, and the first skipped line is always kept as an example, so
    // front() exists.
    const auto& first = manifest_.skippedExamples.front();
    throw ImportError(Plural(manifest_.skippedLines, "рядок", "рядки", "рядків") + " з " + std::to_string(all) +
                      " мають не " + std::to_string(manifest_.headerFields) +
                      " полів, як заголовок (перший — рядок " + std::to_string(first.first) + ", " +
                      Plural(first.second, "поле", "поля", "полів") +
                      "): це не файл відкритих даних або він пошкоджений");
  }

  // ---- the tables ---------------------------------------------------------------------
  ImportedSet Finish() {
    ImportedSet set;
    // Type ids are needed by the rows below; presence is marked before AssignCodes, which lists
    // only present new territories in the manifest.
    AssignTypes(set);
    // Only schools with counted results make their area and region present.
    for (const School& s : schools_) {
      if (!s.counted) continue;
      areas_[s.area].present = true;
      regions_[areas_[s.area].region].present = true;
    }
    AssignCodes();

    // Schools by area code, each area's schools in the order the file first names them.
    std::vector<std::uint32_t> order(schools_.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable sort: schools are grouped by area code and keep their order of first appearance
    // within each area.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return areas_[schools_[a].area].code < areas_[schools_[b].area].code;
    });

    for (std::size_t page = 0; page < kSubjects; ++page) {
      const catalogue::SubjectEntry& entry = catalogue::SubjectByPage(static_cast<int>(page));
      ResultTable& table = set.tables.schoolTables[page];
      table.name = "md" + std::string(entry.code);
      table.subject = static_cast<int>(page);
      table.layout = TableLayout::School;
      // One area row per (area code, school type), emitted in key order.
      std::map<std::pair<std::string, std::int32_t>, ResultRow> sums;
      for (std::uint32_t i : order) {
        const School& school = schools_[i];
        ResultRow row;
        row.bandCounts = school.counts[page];
        for (std::int32_t n : row.bandCounts) row.c += n;
        // A school without results for this subject gets no row in this subject's tables.
        if (row.c == 0) continue;
        const Area& area = areas_[school.area];
        row.id = area.code;
        row.parentId = regions_[area.region].code;
        row.scName = school.name;
        row.scTypeId = types_[school.type].id;
        ResultRow& sum = sums[{row.id, row.scTypeId}];
        // A sum with c == 0 has not been touched yet, so its labels are filled once. The area row
        // carries the area's name in place of a school name.
        if (sum.c == 0) {
          sum.id = row.id;
          sum.parentId = row.parentId;
          sum.scName = area.name;
          sum.scTypeId = row.scTypeId;
        }
        for (std::size_t b = 0; b < kBands; ++b) sum.bandCounts[b] += row.bandCounts[b];
        sum.c += row.c;
        table.rows.push_back(std::move(row));
      }
      ResultTable& areaTable = set.tables.areaTables[page];
      // For example, a table "mdXX" gets the area table "mdXX_A".
      areaTable.name = table.name + "_A";
      areaTable.subject = table.subject;
      areaTable.layout = TableLayout::Area;
      for (auto& [key, row] : sums) areaTable.rows.push_back(std::move(row));
    }

    // The country row comes first and has no parent.
    set.tables.territories.push_back({std::string(sampledata::kCountryCode), std::nullopt, "УКРАЇНА"});
    std::vector<Territory> listed;
    for (const Region& r : regions_)
      if (r.present) listed.push_back({r.code, std::string(sampledata::kCountryCode), r.name});
    for (const Area& a : areas_)
      if (a.present) listed.push_back({a.code, regions_[a.region].code, a.name});
    // Sorted by code. A region's code ends in eight zeros, so it sorts before its areas' codes.
    std::sort(listed.begin(), listed.end(), [](const Territory& a, const Territory& b) { return a.id < b.id; });
    for (auto& t : listed) set.tables.territories.push_back(std::move(t));

    manifest_.schools = schools_.size();
    manifest_.schoolsWithResults =
        static_cast<std::uint64_t>(std::count_if(schools_.begin(), schools_.end(), [](const School& s) { return s.counted; }));
    manifest_.regions = static_cast<std::uint64_t>(
        std::count_if(regions_.begin(), regions_.end(), [](const Region& r) { return r.present; }));
    manifest_.areas =
        static_cast<std::uint64_t>(std::count_if(areas_.begin(), areas_.end(), [](const Area& a) { return a.present; }));
    if (hasOutIds_) {
      // Hashes of 64 bits: two different OUTIDs sharing one is not to be expected among millions.
      std::sort(outIds_.begin(), outIds_.end());
      // Sorting and then unique leaves each hash once; the length of that prefix is the distinct
      // count.
      manifest_.distinctCandidates = static_cast<std::uint64_t>(std::unique(outIds_.begin(), outIds_.end()) - outIds_.begin());
    }
    // An empty kind stays "" instead of being decoded.
    for (const auto& [raw, rows] : kinds_) manifest_.candidateKinds.emplace_back(raw.empty() ? "" : Decode(raw), rows);
    // Sorted by name, then by row count.
    std::sort(manifest_.candidateKinds.begin(), manifest_.candidateKinds.end());
    set.manifest = manifest_;
    return set;
  }

  // The catalogue's types by name; the others get numbers from 16 on, in name order.
  void AssignTypes(ImportedSet& set) {
    // Every catalogue type is listed, whether or not the file uses it.
    for (const auto& t : catalogue::kSchoolTypes) set.schoolTypes.push_back({t.typeId, std::string(t.typeName)});
    std::map<std::string, std::int32_t, std::less<>> known;
    for (const auto& t : catalogue::kSchoolTypes) known.emplace(NormalisedName(t.typeName), t.typeId);
    std::vector<Type*> fresh;
    for (Type& t : types_) {
      if (t.norm.empty()) continue;  // a school without a type keeps type 0, which names nothing
      if (auto it = known.find(t.norm); it != known.end()) t.id = it->second;
      else fresh.push_back(&t);
    }
    UErrorCode status = U_ZERO_ERROR;
    // A Ukrainian collator orders the new type names; if it cannot be made, the comparison falls
    // back to byte order.
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("uk"), status));
    auto less = [&](const Type* a, const Type* b) {
      if (U_SUCCESS(status) && collator) {
        UErrorCode e = U_ZERO_ERROR;
        const UCollationResult r = collator->compareUTF8(a->name, b->name, e);
        // Names equal under collation fall through to byte order, so the sort is total and the
        // numbering does not depend on file order.
        if (U_SUCCESS(e) && r != UCOL_EQUAL) return r == UCOL_LESS;
      }
      return a->name < b->name;
    };
    std::sort(fresh.begin(), fresh.end(), less);
    // For example, two unknown types "А" and "Б" become 16 and 17.
    std::int32_t next = 16;
    for (Type* t : fresh) {
      t->id = next++;
      set.schoolTypes.push_back({t->id, t->name});
      manifest_.newTypes.emplace_back(t->id, t->name);
    }
  }

  // Classifier codes where the names match; otherwise a code made from the name, the same in
  // every run, inside the region's range and never one of the list's.
  void AssignCodes() {
    // Starts from every code of the list; each code assigned below is added, so no two territories
    // share one.
    std::set<std::string, std::less<>> taken = classifier_.codes;
    std::vector<Region*> newRegions;
    for (Region& r : regions_) {
      if (auto it = classifier_.regionByName.find(r.norm); it != classifier_.regionByName.end()) r.code = it->second;
      else newRegions.push_back(&r);
    }
    // New regions take two-digit numbers that no region of the list has.
    std::sort(newRegions.begin(), newRegions.end(), [](const Region* a, const Region* b) { return a->norm < b->norm; });
    for (Region* r : newRegions) {
      // The hash modulo 99 gives 0 … 98, and the code uses n + 1. For example, n = 4 gives
      // "0500000000".
      std::uint64_t n = Fnv1a(r->norm) % 99;
      for (int tries = 0; tries < 99; ++tries, n = (n + 1) % 99) {
        const std::string code = (n + 1 < 10 ? "0" : "") + std::to_string(n + 1) + "00000000";
        if (taken.contains(code)) continue;
        bool usedPrefix = false;
        // A code is refused when any taken code, region or area, shares its first two digits, so a
        // new region gets a prefix no territory uses.
        for (const std::string& c : taken) usedPrefix = usedPrefix || c.compare(0, 2, code, 0, 2) == 0;
        if (usedPrefix) continue;
        r->code = code;
        break;
      }
      // Reached when all 99 prefixes are taken.
      if (r->code.empty()) throw ImportError("Забагато областей, яких немає в переліку територій");
      taken.insert(r->code);
    }

    std::vector<Area*> newAreas;
    for (Area& a : areas_) {
      const Region& region = regions_[a.region];
      // Areas are matched only inside their region's code, so an area of a region with a made-up
      // code never matches the list.
      auto inRegion = classifier_.areaByName.find(region.code);
      if (inRegion != classifier_.areaByName.end()) {
        if (auto it = inRegion->second.find(a.norm); it != inRegion->second.end()) {
          a.code = it->second;
          continue;
        }
      }
      newAreas.push_back(&a);
    }
    // Sorted by region code and then name, for the same independence from file order as the
    // regions.
    std::sort(newAreas.begin(), newAreas.end(), [&](const Area* a, const Area* b) {
      return std::tie(regions_[a->region].code, a->norm) < std::tie(regions_[b->region].code, b->norm);
    });
    // Ten digits: the region's two, a 9 (a third digit the classifier gives no area), and
    // seven from the name.
    for (Area* a : newAreas) {
      const std::string& region = regions_[a->region].code;
      std::uint64_t n = Fnv1a(a->norm) % 10'000'000;
      for (;; n = (n + 1) % 10'000'000) {
        std::string digits = std::to_string(n);
        // For example, region "0500000000" and n = 1234 give "0590001234".
        std::string code = region.substr(0, 2) + "9" + std::string(7 - digits.size(), '0') + digits;
        // insert returns false when the code is taken, and probing moves on to n + 1.
        if (taken.insert(code).second) {
          a->code = std::move(code);
          break;
        }
      }
    }
    // Only territories with counted results are reported as lacking a code from the list.
    for (const Region* r : newRegions)
      if (r->present) manifest_.unclassified.emplace_back(r->code, r->name);
    for (const Area* a : newAreas)
      if (a->present) manifest_.unclassified.emplace_back(a->code, regions_[a->region].name + " / " + a->name);
  }

  // Held by reference: the options and host must outlive the Importer, which ReadOpenData makes
  // only for one call.
  const ImportOptions& options_;
  ImportHost& host_;
  std::unique_ptr<Classifier> ownClassifier_;
  const Classifier& classifier_;
  TextEncoding encoding_ = TextEncoding::Utf8;
  std::string status_;  // "Зараховано" in the file's encoding
  Manifest manifest_;

  // For each header column, its slot or -1; SelectColumns reads it.
  std::vector<int> slotOfColumn_;
  // The number of slots in use: the fixed ones plus two per active subject.
  int slots_ = 0;
  std::vector<ActiveSubject> active_;
  bool hasKinds_ = false;
  bool hasOutIds_ = false;

  // Reused for each record's raw school key, so the hits do not allocate.
  std::string key_;
  StringIndex schoolByRaw_;
  std::unordered_map<std::string, std::uint32_t> schoolByCanonical_;
  std::vector<School> schools_;
  StringIndex areaByRaw_;
  std::map<std::pair<std::uint32_t, std::string>, std::uint32_t> areaByNorm_;
  std::vector<Area> areas_;
  StringIndex regionByRaw_;
  std::map<std::string, std::uint32_t, std::less<>> regionByNorm_;
  std::vector<Region> regions_;
  StringIndex typeByRaw_;
  std::map<std::string, std::uint32_t, std::less<>> typeByNorm_;
  std::vector<Type> types_;
  // One hash per record with an OUTID, duplicates included, until Finish.
  std::vector<std::uint64_t> outIds_;
  std::map<std::string, std::uint64_t, std::less<>> kinds_;
};

} // namespace

// ---- vocabulary -----------------------------------------------------------------------------

std::vector<SubjectPrefix> ParseSubjectPrefixes(std::string_view text) {
  std::vector<SubjectPrefix> out;
  std::size_t lineNo = 0;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // With no newline left, the whole rest is the last line.
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ++lineNo;
    // "#" starts a comment that runs to the end of the line.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < line.size();) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
      const std::size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
      if (i > start) words.push_back(line.substr(start, i - start));
    }
    if (words.empty()) continue;
    // lineNo counts from 1, including blank and comment lines, so it matches the line in an
    // editor.
    const std::string where = "таблиця предметів, рядок " + std::to_string(lineNo) + ": ";
    if (words.size() != 2) throw ImportError(where + "очікується «префікс код»");
    if (!catalogue::SubjectByCode(words[1]))
      throw ImportError(where + "«" + std::string(words[1]) + "» не є кодом жодного з чотирнадцяти предметів");
    // The prefix stays as written; MatchHeader appends "TestStatus" and "Ball100" to it.
    out.push_back({std::string(words[0]), std::string(words[1])});
  }
  return out;
}

std::vector<SubjectPrefix> BuiltinSubjectPrefixes() { return ParseSubjectPrefixes(data::SubjectPrefixesText()); }

const std::vector<Territory>& ClassifierTerritories() {
  // Parsed once, on first use; ProgramClassifier and the callers share this list.
  static const std::vector<Territory> list = sampledata::ParseTerritories(data::TerritoriesText());
  return list;
}

// The English reason names written into the manifest, in enum order.
std::string_view LeftOutName(LeftOut reason) {
  switch (reason) {
    case LeftOut::NoTest: return "no test";
    case LeftOut::Status: return "status";
    case LeftOut::NoScore: return "no score";
    case LeftOut::NotANumber: return "not a number";
    case LeftOut::OutOfRange: return "out of range";
    case LeftOut::NoSchool: return "no school";
    case LeftOut::NoSchoolPlace: return "school without region or area";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

// Reads a decimal with "." or "," as fixed point in millionths. For example, "150,5" gives whole
// 150 and fraction 5 with one place, which scales to 500000, so the result is 150500000.
std::optional<Score> ParseScore(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::int64_t whole = 0;
  bool digits = false, huge = false;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    digits = true;
    // Digits beyond 10^12 are not accumulated, which avoids overflow; such a number becomes 2^60
    // below, far outside the scale.
    if (whole < 1'000'000'000'000) whole = whole * 10 + (text[i] - '0');
    else huge = true;
  }
  std::int64_t fraction = 0;
  int places = 0;
  bool more = false;
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      digits = true;
      // The first six fraction digits are kept. A non-zero digit after them sets `more`, so
      // "200.0000001" reads as just above 200.
      if (places < 6) {
        fraction = fraction * 10 + (text[i] - '0');
        ++places;
      } else if (text[i] != '0') {
        more = true;
      }
    }
  }
  // There must be at least one digit and nothing after the number: "." and "+" fail, "12." passes,
  // and "1e2" fails.
  if (!digits || i != text.size()) return std::nullopt;
  for (; places < 6; ++places) fraction *= 10;
  std::int64_t millionths = huge ? std::int64_t{1} << 60 : whole * 1'000'000 + fraction;
  if (negative) millionths = -millionths;
  return Score{millionths, more};
}

bool InScale(Score score) {
  constexpr std::int64_t kLow = 100'000'000, kHigh = 200'000'000;
  // Accepts 100 up to 200, and 200 only when it is exact. For example, "200.0000001" has
  // millionths 200000000 with moreDigits set, so it is out of range.
  return score.millionths >= kLow && (score.millionths < kHigh || (score.millionths == kHigh && !score.moreDigits));
}

int BandOf(Score score) {
  // Lower bounds of bands 2 … 10.
  static constexpr std::array<std::int64_t, 9> kFrom = {124'000'000, 136'000'000, 150'500'000,
                                                        162'000'000, 173'000'000, 183'500'000,
                                                        190'500'000, 195'500'000, 200'000'000};
  // One more than the number of bounds reached. For example, 150.5 reaches 124, 136 and 150.5,
  // which gives band 4; 200 reaches all nine bounds and gives band 10.
  int band = 1;
  for (std::int64_t from : kFrom)
    if (score.millionths >= from) ++band;
  return band;
}

// Case-folds a UTF-8 name, unifies apostrophes, collapses blanks and joins "м. " to what follows,
// so different spellings of one name compare equal.
std::string NormalisedName(std::string_view utf8) {
  const std::u16string text = memdata::Utf8ToUtf16(utf8);
  // 16 spare units cover most folds that lengthen the text; a larger need is handled by the retry
  // below.
  std::u16string folded(text.size() + 16, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                                 reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                                 U_FOLD_CASE_DEFAULT, &status);
  // On overflow ICU reports the length it needs, and the fold is run again into a buffer of that
  // size.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    folded.assign(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    length = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), length, reinterpret_cast<const UChar*>(text.data()),
                           static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
  }
  // If folding fails, the name is kept unfolded rather than lost.
  if (U_FAILURE(status)) folded = text, length = static_cast<int32_t>(text.size());
  folded.resize(static_cast<std::size_t>(length));

  std::u16string out;
  out.reserve(folded.size());
  bool blank = false;
  for (char16_t c : folded) {
    // Both typographic apostrophes become the ASCII one.
    if (c == u'\u2019' || c == u'\u02BC') c = u'\'';
    // Runs of blanks become one space; leading blanks are dropped because out is still empty, and
    // trailing ones are never emitted.
    if (u_isUWhiteSpace(c)) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += u' ';
    blank = false;
    out += c;
  }
  // "м. Київ" and "м.Київ" name one city.
  for (std::size_t i = 0; i + 2 < out.size(); ++i) {
    // Only a lower-case "м" is checked, since the text is already folded, and only when it does
    // not end a longer word. For example, "м. Київ" becomes "м.київ", the same as "м.Київ".
    if (out[i] == u'м' && out[i + 1] == u'.' && out[i + 2] == u' ' && (i == 0 || !u_isalpha(out[i - 1])))
      out.erase(i + 2, 1);
  }
  return memdata::Utf16ToUtf8(out);
}

// ---- the manifest -----------------------------------------------------------------------------

std::string ManifestText(const Manifest& m) {
  // One "key: value" line per fact, which ManifestValue reads back.
  std::string t = "# A table set of ORVANT made by orvant-import from an open-data file\n";
  auto line = [&t](std::string_view key, const std::string& value) {
    t += key;
    t += ": ";
    t += value;
    t += '\n';
  };
  // A year that is not known gives an empty value.
  line("year", m.year ? std::to_string(*m.year) : "");
  line("source", m.source);
  line("source size", std::to_string(m.sourceSize));
  line("source modified", std::to_string(m.sourceModified));
  line("encoding", std::string(EncodingName(m.encoding)));
  line("columns", std::to_string(m.headerFields));
  line("rows read", std::to_string(m.rowsRead));
  line("lines skipped", std::to_string(m.skippedLines));
  // Written only when the file had an OUTID column.
  if (m.distinctCandidates) line("distinct OUTID", std::to_string(*m.distinctCandidates));
  line("schools", std::to_string(m.schools));
  line("schools with results", std::to_string(m.schoolsWithResults));
  line("regions", std::to_string(m.regions));
  line("areas", std::to_string(m.areas));
  for (const SubjectCount& s : m.subjects) {
    if (s.statusColumn.empty()) {
      line("subject " + s.code, "no columns");
      continue;
    }
    std::string v = "columns " + s.statusColumn + ", " + s.scoreColumn + "; counted " + std::to_string(s.counted) +
                    "; left out:";
    // Reasons are listed in enum order, each with its count.
    for (std::size_t r = 0; r < kLeftOutReasons; ++r)
      v += (r ? ", " : " ") + std::string(LeftOutName(static_cast<LeftOut>(r))) + " " + std::to_string(s.leftOut[r]);
    line("subject " + s.code, v);
  }
  for (const auto& [id, name] : m.newTypes) line("new school type", std::to_string(id) + " " + name);
  for (const auto& [code, name] : m.unclassified) line("territory without classifier code", code + " " + name);
  for (const auto& [kind, rows] : m.candidateKinds) line("candidate kind", std::to_string(rows) + " " + kind);
  for (const auto& [lineNo, fields] : m.skippedExamples)
    line("skipped line", std::to_string(lineNo) + " (" + std::to_string(fields) + " fields)");
  return t;
}

// Returns the trimmed value of the first line whose key is followed directly by ":". For example,
// the key "source" does not match "source size: 10", because a blank follows it there.
std::optional<std::string> ManifestValue(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    // CRLF files read the same.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ':')
      return std::string(Trim(line.substr(key.size() + 1)));
  }
  return std::nullopt;
}

std::optional<int> ManifestYear(std::string_view text) {
  const auto value = ManifestValue(text, "year");
  // The value must be exactly four characters that from_chars reads wholly as an int.
  if (!value || value->size() != 4) return std::nullopt;
  int year = 0;
  const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), year);
  if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return year;
}

std::optional<int> YearFromFileName(const fs::path& file) {
  // A 19xx or 20xx year with no digit next to it: "zno_2021.csv" gives 2021, "12021.csv" gives
  // nothing, and the first match wins.
  static const std::regex kYear("(^|[^0-9])((19|20)[0-9][0-9])([^0-9]|$)");
  const std::string name = file.filename().string();
  std::smatch match;
  if (!std::regex_search(name, match, kYear)) return std::nullopt;
  return std::stoi(match[2].str());
}

// ---- the import -------------------------------------------------------------------------------

ImportedSet ReadOpenData(ByteSource& source, const std::string& sourceName, const ImportOptions& options,
                         ImportHost& host) {
  return Importer(options, host).Run(source, sourceName);
}

void WriteTableSet(const ImportedSet& set, const fs::path& dir) {
  std::vector<sampledata::SchoolType> types;
  for (const SchoolTypeRow& t : set.schoolTypes) types.push_back({t.typeId, t.typeName});
  // Every name the set will write, checked against folders below before anything is written.
  std::vector<std::string> names = {std::string(kResourceScript), std::string(kManifestFile)};
  for (const auto& f : sampledata::TableFileNames(set.tables)) names.push_back(f.file);

  std::error_code ec;
  // Remembered so that on failure only a folder this call made is removed.
  const bool existed = fs::is_directory(dir, ec);
  // create_directories may return false when the folder came into being meanwhile, so it is
  // checked again.
  if (!existed && !fs::create_directories(dir, ec) && !fs::is_directory(dir))
    throw ImportError("Не вдалося створити теку " + dir.string() + ": " + ec.message());
  for (const auto& name : names) {
    // Found before anything is written: a folder in a table file's place would stop the set
    // half-way through putting its files in place.
    if (fs::is_directory(dir / name, ec))
      throw ImportError("Не вдалося записати набір таблиць у " + dir.string() + ": " + name + " там — тека");
  }
  try {
    // One table's stream in memory at a time: each goes to its temporary file at once.
    std::deque<memdata::TPendingFile> pending;
    std::vector<sampledata::TableFile> written;
    sampledata::ForEachTableFile(set.tables, types, [&](sampledata::TableFile&& f) {
      pending.emplace_back((dir / f.file).string(), f.bytes.data(), f.bytes.size());
      // The script needs only the names, not the bytes.
      written.push_back({std::move(f.resource), std::move(f.file), std::move(f.scriptFile), {}});
    });
    const std::string script = sampledata::ResourceScript(written);
    const std::string manifest = ManifestText(set.manifest);
    pending.emplace_back((dir / kResourceScript).string(), script.data(), script.size());
    pending.emplace_back((dir / kManifestFile).string(), manifest.data(), manifest.size());
    // Commit runs only after every table, the script and the manifest have been staged, so a
    // failure while building any of them commits none.
    for (auto& p : pending) p.Commit();
  } catch (const std::exception& e) {
    // A folder this call made is removed again; a folder that already existed is left as it is.
    if (!existed) fs::remove(dir, ec);
    throw ImportError("Не вдалося записати набір таблиць у " + dir.string() + ": " + e.what());
  }
}

Manifest ImportFile(const fs::path& file, const fs::path& dir, const ImportOptions& options, ImportHost& host) {
  ImportOptions withYear = options;
  // A year given in the options wins over one taken from the file name.
  if (!withYear.year) withYear.year = YearFromFileName(file);
  FileSource source(file);
  std::error_code ec;
  const fs::path absolute = fs::absolute(file, ec);
  // The manifest records the absolute path, or the path as given when it cannot be made absolute.
  ImportedSet set = ReadOpenData(source, ec ? file.string() : absolute.string(), withYear, host);
  struct stat st{};
  // The modification time is set after reading and before WriteTableSet, which writes it into the
  // manifest.
  if (::stat(file.c_str(), &st) == 0) set.manifest.sourceModified = static_cast<std::int64_t>(st.st_mtime);
  WriteTableSet(set, dir);
  return set.manifest;
}

} // namespace importer
