#pragma once
// Turns an open-data file of the exam centre (a row per candidate with his or her results)
// into the program's table set: the territory tree, the school types, and per subject a
// table by school and a table by area and school type, laid out as the maintenance window
// writes them, plus the resource script and a manifest of what was read.
//
// A candidate counts in a subject when the subject's status is "Зараховано", its score on
// the 100–200 scale is a number within the scale, and the school is named (with its region
// and area). Every other case is left out and counted by reason. Scores fall into the ten
// bands of the grids' captions taken as half-open ranges, so every score has exactly one.
//
// Nothing here needs Qt; the import runs on any thread, reports progress and can be
// cancelled through ImportHost.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importer/reader.h"
#include "tools/sampledata/tables.h"

namespace importer {

// ---- the vocabulary --------------------------------------------------------------------

struct SubjectPrefix {
  std::string prefix;  // "Ukr": the columns UkrTestStatus and UkrBall100
  std::string code;    // "UKR"
};

// The prefixes of the published files (importer/subject_prefixes.txt).
std::vector<SubjectPrefix> BuiltinSubjectPrefixes();
// Lines "PREFIX CODE"; '#' starts a comment, blank lines are skipped. Throws ImportError
// naming the line for a line of another shape or a code that is not one of the fourteen
// subjects.
std::vector<SubjectPrefix> ParseSubjectPrefixes(std::string_view text);

// The program's territory list (resources/data/territories.csv): the country, the regions and
// the areas with their classifier codes.
const std::vector<sampledata::Territory>& ClassifierTerritories();

// The status of a result that counts.
inline constexpr std::string_view kCountedStatus = "Зараховано";

// Why a candidate's result in a subject is left out.
enum class LeftOut {
  NoTest,       // no status: the candidate did not take the subject
  Status,       // a status other than "Зараховано"
  NoScore,      // counted status, no score
  NotANumber,   // a score that is not a number
  OutOfRange,   // a score outside 100–200
  NoSchool,     // no school named
  NoSchoolPlace,  // a school named without its region or area
};
inline constexpr std::size_t kLeftOutReasons = 7;
std::string_view LeftOutName(LeftOut reason);  // "no test", "status", ...

// A score as the file writes it ("143,5", "143.5", "200"), in millionths of a point; more
// places are cut off, which leaves every comparison with the bands' bounds (tenths) exact.
struct Score {
  std::int64_t millionths = 0;
  bool moreDigits = false;  // non-zero digits past the sixth place were cut off
};
// Nothing for text that is not a plain decimal number (an optional sign, digits, at most one
// '.' or ',' with digits on at least one side).
std::optional<Score> ParseScore(std::string_view text);
bool InScale(Score score);  // 100 ≤ score ≤ 200
// The band 1 … 10 of a score within the scale: [100, 124), [124, 136), [136, 150.5),
// [150.5, 162), [162, 173), [173, 183.5), [183.5, 190.5), [190.5, 195.5), [195.5, 200), 200.
int BandOf(Score score);

// Normalised form under which territory and school type names are matched: letter case
// folded, runs of white space made one blank and trimmed, the apostrophes ’ and ʼ made ',
// and "м. " made "м.". UTF-8 in and out.
std::string NormalisedName(std::string_view utf8);

// ---- importing ----------------------------------------------------------------------------

// Cancelling through ImportHost::Cancelled.
class ImportCancelled : public ImportError {
public:
  ImportCancelled() : ImportError("Імпорт скасовано") {}
};

class ImportHost {
public:
  virtual ~ImportHost() = default;
  // Now and then, on the importing thread: bytes read so far of the whole file (0 when the
  // size is unknown).
  virtual void Progress(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
  // Asked now and then, on the importing thread; true stops the import with ImportCancelled.
  virtual bool Cancelled() { return false; }
  // A line that was skipped, for the user: "рядок 17: 3 поля замість 120; пропущено".
  virtual void Warning(const std::string& /*text*/) {}
};

// A host that only answers a cancel flag another thread may set.
class CancelFlagHost : public ImportHost {
public:
  explicit CancelFlagHost(const std::atomic<bool>& cancel) : cancel_(cancel) {}
  bool Cancelled() override { return cancel_.load(std::memory_order_relaxed); }

private:
  const std::atomic<bool>& cancel_;
};

struct ImportOptions {
  std::optional<int> year;  // otherwise a year in the file's name, if any
  std::vector<SubjectPrefix> subjects = BuiltinSubjectPrefixes();
  const std::vector<sampledata::Territory>* territories = nullptr;  // nullptr: ClassifierTerritories()
  ReaderLimits limits;
  // More lines whose field count differs from the header's than this share of all lines
  // fails the import.
  double maxSkippedShare = 0.01;
};

struct SubjectCount {
  std::string code;          // page order of the fourteen subjects
  std::string statusColumn;  // the columns as the file names them; empty: the file has none
  std::string scoreColumn;
  std::uint64_t counted = 0;
  std::array<std::uint64_t, kLeftOutReasons> leftOut{};
};

struct Manifest {
  std::optional<int> year;
  std::string source;  // the file as given
  std::uint64_t sourceSize = 0;
  std::int64_t sourceModified = 0;  // seconds since 1970
  TextEncoding encoding = TextEncoding::Utf8;
  std::uint64_t rowsRead = 0;      // records with the header's number of fields
  std::uint64_t skippedLines = 0;  // records with another number of fields
  std::vector<std::pair<std::uint64_t, std::uint64_t>> skippedExamples;  // line, fields (first 100)
  std::size_t headerFields = 0;
  std::optional<std::uint64_t> distinctCandidates;  // distinct OUTID, when the file has them
  std::vector<SubjectCount> subjects;
  std::uint64_t schools = 0;             // distinct (region, area, settlement, name, type)
  std::uint64_t schoolsWithResults = 0;  // of those, with a counted result
  std::uint64_t regions = 0;             // in the territory table
  std::uint64_t areas = 0;
  std::vector<std::pair<std::int32_t, std::string>> newTypes;  // type number, name
  std::vector<std::pair<std::string, std::string>> unclassified;  // new code, "region / area"
  std::vector<std::pair<std::string, std::uint64_t>> candidateKinds;  // REGTYPENAME, rows
};

// manifest.txt: "key: value" lines, UTF-8.
std::string ManifestText(const Manifest& manifest);
// The year a manifest.txt names, if any.
std::optional<int> ManifestYear(std::string_view manifestText);
// The value of the first line "key: value" of a manifest.txt.
std::optional<std::string> ManifestValue(std::string_view manifestText, std::string_view key);

struct SchoolTypeRow {
  std::int32_t typeId = 0;
  std::string typeName;
};

struct ImportedSet {
  sampledata::SampleTables tables;
  std::vector<SchoolTypeRow> schoolTypes;  // the catalogue's fourteen, then the new ones
  Manifest manifest;
};

// Reads a whole open-data file and builds the set in memory. `sourceName` goes into the
// manifest. Throws ImportError (ImportCancelled) and leaves nothing behind.
ImportedSet ReadOpenData(ByteSource& source, const std::string& sourceName, const ImportOptions& options,
                         ImportHost& host);

// The names of the files of a set, as WriteTableSet writes them.
inline constexpr std::string_view kManifestFile = "manifest.txt";
inline constexpr std::string_view kResourceScript = "orvant-import.RC";

// Writes the set into `dir` (made when missing): the thirty table files, the resource script
// and manifest.txt. Every file is written under a temporary name first and the set is put in
// place only once all of them are on disk: a failure leaves the folder as it was. Throws
// ImportError naming the file.
void WriteTableSet(const ImportedSet& set, const std::filesystem::path& dir);

// Both steps for a file. The year defaults to one in the file's name.
Manifest ImportFile(const std::filesystem::path& file, const std::filesystem::path& dir, const ImportOptions& options,
                    ImportHost& host);

// A year written in a file name ("Odata2019File.csv" → 2019), if there is one.
std::optional<int> YearFromFileName(const std::filesystem::path& file);

} // namespace importer
