#pragma once
// The sample population written as an open-data file of the exam centre: a row per candidate,
// fields separated by ';', the first line the column names, text values mostly in double
// quotes, missing values "null", scores with a decimal comma. Importing it gives back the
// sample's tables, so the import and the sample check each other.
//
// The spelling varies the way real files do, drawn from a fixed seed: some text unquoted,
// some numbers quoted, "null" quoted or left empty, a decimal point now and then, and in the
// columns no table needs, values with ';', doubled quotes and line breaks inside quotes.
// Candidates who must be left out, for every reason the import counts, are mixed in.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tools/sampledata/catalogue.h"
#include "tools/sampledata/population.h"

namespace sampledata {

enum class OpenDataEncoding { Utf8, Utf8Bom, Windows1251 };

// The published files have no world history and world literature; the sample writes them
// under prefixes of its own, which an import knows only when told (orvant-import --subjects).
inline constexpr std::string_view kSampleOnlyPrefixes = "wht WHT\nwlt WLT\n";

// The column prefix of a subject in the sample's files (page order): "Ukr", "hist", ...
std::string_view OpenDataPrefix(int subject);

struct OpenDataOptions {
  OpenDataEncoding encoding = OpenDataEncoding::Utf8Bom;
  bool crlf = true;
  std::uint64_t seed = kSampleSeed;  // of the spelling, not of the population
  // Rows of candidates; 0 writes every candidate once. More rows go round the candidates
  // again (under new OUTIDs): for files the size of a real year.
  std::uint64_t rows = 0;
  bool leftOut = true;  // mix in the candidates who must be left out
  // 120 columns as in the files of recent years (twelve subjects, nine columns each), instead
  // of the sample's 82 (fourteen subjects with world history and literature, five columns
  // each).
  bool benchmarkLayout = false;
};

// Why a written result must be left out; the order of the import's reasons.
enum class OmittedBecause { NoTest, Status, NoScore, NotANumber, OutOfRange, NoSchool, NoSchoolPlace };
inline constexpr std::size_t kOmittedReasons = 7;

// What the file holds, as the writer meant it: per subject (page order) the results an import
// must count and those it must leave out, by reason.
struct OpenDataStats {
  std::uint64_t rows = 0;
  std::uint64_t columns = 0;
  std::array<std::uint64_t, kSubjectCount> counted{};
  std::array<std::array<std::uint64_t, kOmittedReasons>, kSubjectCount> omitted{};
  std::array<bool, kSubjectCount> written{};  // the subject has columns
};

// Writes the file through `write`, a piece at a time (no piece holds the whole file).
OpenDataStats WriteOpenData(const Population& population, const OpenDataOptions& options,
                            const std::function<void(std::string_view)>& write);

} // namespace sampledata
