/*
 * Writes the population as a semicolon-separated open-data file and returns what that file should
 * hold, so that an import can be checked against it. WriteOpenData builds a Writer. Its
 * constructor works out each school's region, area, settlement and type name once. Run then writes
 * the header and a row per candidate, school by school, mixing in a left-out candidate after every
 * 37th school and keeping OpenDataStats as it goes. Every spelling choice is drawn from one Rng
 * seeded from options.seed. Text collects in a buffer that goes to write at a line end once it
 * passes 1 MiB, and once more at the end.
 */
#include "tools/sampledata/open_data.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "memdata/codepage.h"
#include "tools/sampledata/names.h"
#include "tools/sampledata/rng.h"

namespace sampledata {
namespace {

// In the page order of kSubjects, so index s names subject s's columns; the header joins a prefix
// and a column, as in "mathBall100".
constexpr std::array<std::string_view, kSubjectCount> kPrefixes = {
    "Ukr", "hist", "math", "phys", "chem", "bio", "geo", "eng", "fra", "deu", "spa", "rus", "wht", "wlt"};
// The benchmark layout writes only subjects 0 … 11, so WHT and WLT get no columns and their scores
// are ignored.
constexpr std::size_t kPublishedSubjects = 12;  // the first twelve in page order

// Columns about the candidate and the school, then a few per subject: the sample's five, or
// the nine of the files of recent years.
constexpr std::array<std::string_view, 12> kGeneralColumns = {
    "OUTID",       "Birth",  "SEXTYPENAME", "REGNAME",   "AREANAME",   "TERNAME",
    "REGTYPENAME", "EONAME", "EOTYPENAME",  "EORegName", "EOAreaName", "EOTerName"};
// The sample layout writes the first kSampleSubjectColumns of these (Test … PTName); the benchmark
// layout writes all nine.
constexpr std::array<std::string_view, 9> kSubjectColumns = {"Test",   "TestStatus", "Ball100",    "Ball12",   "PTName",
                                                             "Ball",   "PTRegName",  "PTAreaName", "PTTerName"};
constexpr std::size_t kSampleSubjectColumns = 5;

constexpr std::uint64_t kTagSpelling = 0x5350454C4C;  // its own stream: the population's stay as they are
// The test is s % 37 == 0, so school 0 is followed by a left-out candidate too, and so are schools
// 37, 74 and so on.
constexpr std::uint32_t kLeftOutEvery = 37;             // a left-out candidate after every 37th school

// One per school, parallel to pop_.schools; type points into the names of kSchoolTypes and stays
// empty when no entry matches the school's type.
struct SchoolPlace {
  std::string region, area, settlement;
  std::string_view type;
};

// The extra candidates, in the order they take turns: status, score, school.
struct LeftOutCase {
  std::string_view status;  // empty: null
  std::string_view score;   // empty: null
  bool noSchool = false;
  bool noRegion = false;
  // Counted in stats_.omitted only for the one subject the left-out candidate has a result in.
  OmittedBecause reason;
};
// Turn t (school index / 37) uses case t mod 9, so every reason has appeared once nine turns, or
// 333 schools, have been passed.
constexpr std::array<LeftOutCase, 9> kLeftOutCases = {{
    {"Не з'явився", "", false, false, OmittedBecause::Status},
    {"Анульовано", "150,5", false, false, OmittedBecause::Status},
    {"Зараховано", "", false, false, OmittedBecause::NoScore},
    {"Зараховано", "н/д", false, false, OmittedBecause::NotANumber},
    {"Зараховано", "99,5", false, false, OmittedBecause::OutOfRange},
    {"Зараховано", "200,5", false, false, OmittedBecause::OutOfRange},
    {"Зараховано", "-150", false, false, OmittedBecause::OutOfRange},
    {"Зараховано", "150", true, false, OmittedBecause::NoSchool},
    {"Зараховано", "150", false, true, OmittedBecause::NoSchoolPlace},
}};

// Used once: the constructor precomputes places_, and Run writes the whole file and returns the
// stats.
class Writer {
public:
  Writer(const Population& population, const OpenDataOptions& options, const std::function<void(std::string_view)>& write)
      : pop_(population), options_(options), write_(write), spell_(DeriveSeed(options.seed, kTagSpelling)) {
    // 12 + 14 × 5 = 82 columns in the sample layout, 12 + 12 × 9 = 120 in the benchmark layout.
    subjects_ = options.benchmarkLayout ? kPublishedSubjects : kSubjectCount;
    subjectColumns_ = options.benchmarkLayout ? kSubjectColumns.size() : kSampleSubjectColumns;
    // A subject counts as written exactly when it has columns, that is, for the first subjects_
    // subjects.
    for (std::size_t s = 0; s < subjects_; ++s) stats_.written[s] = true;
    // .at below throws std::out_of_range when an area's region code names no region of the
    // territory list.
    std::map<std::string, std::string, std::less<>> regionNames;
    for (const Territory& t : pop_.territories)
      if (t.Level() == TerritoryLevel::Region) regionNames.emplace(t.id, t.name);
    for (const School& school : pop_.schools) {
      const Area& area = pop_.areas[school.area];
      SchoolPlace place;
      place.region = regionNames.at(area.regionCode);
      place.area = area.name;
      // A place code equal to the area code marks a city school; digit 5 being '8' marks a village
      // school; anything else is a rural district's centre.
      if (school.placeCode == area.code) {
        place.settlement = "м." + area.city;
      } else if (school.placeCode[5] == '8') {
        // Digits 6–7 hold the village's 1-based index in Villages(): code "…80401" gives index 3.
        const std::size_t village = static_cast<std::size_t>(std::stoi(school.placeCode.substr(6, 2))) - 1;
        place.settlement = "с." + std::string(Villages()[village].name);
      } else {
        place.settlement = area.name;  // the district's centre
      }
      for (const SchoolType& t : kSchoolTypes)
        if (t.typeId == school.typeId) place.type = t.typeName;
      places_.push_back(std::move(place));
    }
  }

  OpenDataStats Run() {
    // The byte order mark opens the buffer before the header, so it reaches write as the start of
    // the first piece.
    if (options_.encoding == OpenDataEncoding::Utf8Bom) out_ = "\xEF\xBB\xBF";
    Header();
    // Without a row count, one pass over the population, left-out candidates included.
    const std::uint64_t rows = options_.rows ? options_.rows : UINT64_MAX;
    std::uint64_t row = 0;
    do {
      for (std::size_t s = 0; s < pop_.schools.size() && row < rows; ++s) {
        for (const Candidate& c : pop_.CandidatesOf(pop_.schools[s])) {
          // With a row count the file may end in the middle of a school's candidates.
          if (row == rows) break;
          WriteCandidate(c, row++);
        }
        // A left-out row takes a row number like any other and counts toward options_.rows.
        if (options_.leftOut && s % kLeftOutEvery == 0 && row < rows) LeftOutCandidate(s, row++);
      }
    } while (row < rows && options_.rows != 0);
    // Writes whatever is left, even an empty buffer, so write is called at least once.
    Flush(true);
    stats_.rows = row;
    return stats_;
  }

private:
  // Column names are always quoted, with no spelling variation; stats_.columns records how many
  // were written.
  void Header() {
    std::size_t columns = 0;
    for (std::string_view c : kGeneralColumns) {
      Sep(columns++);
      Quoted(c);
    }
    for (std::size_t s = 0; s < subjects_; ++s) {
      for (std::size_t c = 0; c < subjectColumns_; ++c) {
        Sep(columns++);
        Quoted(std::string(kPrefixes[s]) + std::string(kSubjectColumns[c]));
      }
    }
    stats_.columns = columns;
    EndLine();
  }

  void WriteCandidate(const Candidate& c, std::uint64_t row) {
    const School& school = pop_.schools[c.school];
    General(c.school, row, "Випускник загальноосвітнього навчального закладу 2014 року", false, false);
    // 0 marks "no result": HalfPointsOf never gives less than 200, so no real score is 0.
    std::array<int, kSubjectCount> halfPoints{};
    for (const Score& score : pop_.ScoresOf(c)) halfPoints[score.subject] = score.halfPoints;
    // Scores of subjects at or beyond subjects_ are dropped and are not counted in any stat.
    for (std::size_t s = 0; s < subjects_; ++s) {
      if (halfPoints[s] == 0) {
        NoTest(s);
        continue;
      }
      ++stats_.counted[s];
      Subject(s, school, "Зараховано", ScoreText(halfPoints[s]), halfPoints[s]);
    }
    EndLine();
  }

  void LeftOutCandidate(std::size_t schoolIndex, std::uint64_t row) {
    // School 74 gives turn 2: case 2 (enrolled, no score, NoScore), in subject 2 when subjects_ is
    // 14 or 12.
    const std::size_t turn = schoolIndex / kLeftOutEvery;
    const LeftOutCase& lc = kLeftOutCases[turn % kLeftOutCases.size()];
    const std::size_t subject = turn % subjects_;
    General(static_cast<std::uint32_t>(schoolIndex), row,
            lc.noSchool ? "Випускник минулих років" : "Випускник загальноосвітнього навчального закладу 2014 року",
            lc.noSchool, lc.noRegion);
    for (std::size_t s = 0; s < subjects_; ++s) {
      if (s != subject) {
        NoTest(s);
        continue;
      }
      ++stats_.omitted[s][static_cast<std::size_t>(lc.reason)];
      // 300 half points only feed the Ball12 and Ball columns; the score column shows lc.score.
      Subject(s, pop_.schools[schoolIndex], lc.status, std::string(lc.score), 300);
    }
    EndLine();
  }

  // Writes the twelve general columns in kGeneralColumns order, leaving the line open for the
  // subject columns.
  void General(std::uint32_t schoolIndex, std::uint64_t row, std::string_view kind, bool noSchool, bool noRegion) {
    const School& school = pop_.schools[schoolIndex];
    const SchoolPlace& place = places_[schoolIndex];
    std::size_t column = 0;
    Sep(column++);
    Text(OutId(row));
    Sep(column++);
    // Every third row (row % 3 == 0) is born in 1997, the others in 1996.
    Number(std::to_string(1996 + static_cast<int>(row % 3 == 0)));
    Sep(column++);
    // Odd rows are female, even rows male.
    Text(row % 2 ? "жіноча" : "чоловіча");
    Sep(column++);
    Text(place.region);
    Sep(column++);
    Text(place.area);
    Sep(column++);
    Text(place.settlement);
    Sep(column++);
    Text(kind);
    Sep(column++);
    noSchool ? Null() : Text(school.name);
    Sep(column++);
    noSchool ? Null() : Text(place.type);
    Sep(column++);
    // noRegion nulls only EORegName; the other school columns stay filled, so the school is known
    // but not its region.
    noSchool || noRegion ? Null() : Text(place.region);
    Sep(column++);
    noSchool ? Null() : Text(place.area);
    Sep(column++);
    noSchool ? Null() : Text(place.settlement);
  }

  // Each subject a row has no result in counts once under NoTest, so every row adds subjects_ to
  // the omitted totals, less the subjects it scores in.
  void NoTest(std::size_t subject) {
    ++stats_.omitted[subject][static_cast<std::size_t>(OmittedBecause::NoTest)];
    for (std::size_t i = 0; i < subjectColumns_; ++i) {
      // Subject columns always follow the general ones, so the separator is written directly
      // rather than through Sep.
      out_ += ';';
      Null();
    }
  }

  void Subject(std::size_t subject, const School& school, std::string_view status, const std::string& score,
               int halfPoints) {
    // The school's index is its offset in pop_.schools, so school must be an element of that
    // vector.
    const SchoolPlace& place = places_[static_cast<std::size_t>(&school - pop_.schools.data())];
    out_ += ';';
    Text(kSubjects[subject].name);
    out_ += ';';
    status.empty() ? Null() : Text(status);
    out_ += ';';
    score.empty() ? Null() : Number(score);
    // Half points 200 … 400 map to raw 0 … 60 and Ball12 1 … 12: 300 gives raw 30 and Ball12 1 +
    // 330 / 60 = 6.
    const int raw = (halfPoints - 200) * 3 / 10;
    out_ += ';';
    Number(std::to_string(1 + raw * 11 / 60));
    out_ += ';';
    // The test centre's name is where the spelling gets hard: quotes, ';' and line breaks.
    const std::uint64_t kind = spell_.Below(200);
    if (kind == 0)
      Text("Пункт тестування №" + std::to_string(1 + school.id % 9) + (options_.crlf ? "\r\n" : "\n") + "(корпус 2)");
    else if (kind < 5)
      Text("Пункт тестування на базі \"" + place.area + "\"; корпус " + std::to_string(1 + school.id % 3));
    else
      Text("Пункт тестування №" + std::to_string(1 + school.id % 9));
    // The sample layout stops after PTName; the benchmark layout adds Ball and the test centre's
    // three place columns.
    if (subjectColumns_ == kSampleSubjectColumns) return;
    out_ += ';';
    Number(std::to_string(raw));
    out_ += ';';
    Text(place.region);
    out_ += ';';
    Text(place.area);
    out_ += ';';
    Text(place.settlement);
  }

  // 301 half points give "150,5"; an even score mostly gives a bare integer, as in "150", and now
  // and then "150,0". The separator may be '.' instead.
  std::string ScoreText(int halfPoints) {
    const char separator = spell_.Chance(100) ? '.' : ',';
    std::string text = std::to_string(halfPoints / 2);
    if (halfPoints % 2) {
      text += separator;
      text += '5';
    } else if (spell_.Chance(300)) {
      text += separator;
      text += '0';
    }
    return text;
  }

  // Built from options_.seed and the row number alone, so one row keeps one OUTID whatever else
  // changes, and rows that go round again differ.
  std::string OutId(std::uint64_t row) {
    std::uint64_t state = options_.seed ^ (row * 0x9E3779B97F4A7C15ULL);
    const std::uint64_t a = SplitMix64(state), b = SplitMix64(state);
    char text[40];
    // Hex groups of 8, 4, 4, 4 and 12 digits: the first three from a, the last two from b.
    std::snprintf(text, sizeof text, "%08llx-%04llx-%04llx-%04llx-%012llx", static_cast<unsigned long long>(a >> 32),
                  static_cast<unsigned long long>((a >> 16) & 0xFFFF), static_cast<unsigned long long>(a & 0xFFFF),
                  static_cast<unsigned long long>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
    return text;
  }

  void Sep(std::size_t column) {
    if (column) out_ += ';';
  }

  void Quoted(std::string_view v) {
    out_ += '"';
    for (char c : v) {
      if (c == '"') out_ += '"';
      out_ += c;
    }
    out_ += '"';
  }

  void Text(std::string_view v) {
    // Values holding ';', '"', CR or LF are always quoted; the others are left bare on a chance.
    const bool plain = v.find_first_of(";\"\r\n") == std::string_view::npos;
    if (plain && spell_.Chance(50)) out_ += v;
    else Quoted(v);
  }

  void Number(std::string_view v) {
    // Numbers are quoted on a chance; the import must accept both forms.
    if (spell_.Chance(50)) Quoted(v);
    else out_ += v;
  }

  // Draws below 5 write "null" in quotes, 5 … 7 leave the field empty, and 8 and up write null
  // bare.
  void Null() {
    const std::uint64_t r = spell_.Below(100);
    if (r < 5) out_ += "\"null\"";
    else if (r >= 8) out_ += "null";
  }

  void EndLine() {
    out_ += options_.crlf ? "\r\n" : "\n";
    // The buffer is flushed only here, at a line end, so no piece splits a line or a UTF-8
    // sequence before the Windows-1251 conversion.
    if (out_.size() >= (1u << 20)) Flush(false);
  }

  void Flush(bool last) {
    // Empty buffers are skipped except on the last flush.
    if (out_.empty() && !last) return;
    if (options_.encoding == OpenDataEncoding::Windows1251) write_(memdata::Utf8ToCp1251(out_));
    else write_(out_);
    out_.clear();
  }

  // These three are held by reference and must outlive the Writer; WriteOpenData keeps them alive
  // for the whole Run.
  const Population& pop_;
  const OpenDataOptions& options_;
  const std::function<void(std::string_view)>& write_;
  Rng spell_;
  std::size_t subjects_ = kSubjectCount;
  std::size_t subjectColumns_ = kSampleSubjectColumns;
  std::vector<SchoolPlace> places_;
  std::string out_;
  OpenDataStats stats_;
};

} // namespace

// .at throws std::out_of_range for an index outside 0 … 13.
std::string_view OpenDataPrefix(int subject) { return kPrefixes.at(static_cast<std::size_t>(subject)); }

OpenDataStats WriteOpenData(const Population& population, const OpenDataOptions& options,
                            const std::function<void(std::string_view)>& write) {
  return Writer(population, options, write).Run();
}

} // namespace sampledata
