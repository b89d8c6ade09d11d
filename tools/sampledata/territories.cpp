/*
 * Parses and validates the territory list text into Territory rows, and reads whole files from
 * disk. ParseTerritories walks the text line by line, splits each line into three fields and
 * checks each row against those before it. The helpers check code shape and the set of regions
 * already seen, and every error names its line.
 */
#include "tools/sampledata/territories.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

namespace sampledata {
namespace {

// Exactly ten ASCII digits; a shorter, longer or signed code fails.
bool IsCode(std::string_view s) {
  return s.size() == 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Called only on codes that passed IsCode, so substr(2) has characters to work on; "3200000000" is
// a region, "3210100000" is not, and the leading "00" excludes the country.
bool IsRegionCode(std::string_view s) { return s.substr(2) == "00000000" && s.substr(0, 2) != "00"; }

// Area "3210100000" gives "3200000000": the first two digits followed by eight zeros.
std::string RegionOf(std::string_view areaCode) { return std::string(areaCode.substr(0, 2)) + "00000000"; }

[[noreturn]] void Fail(std::size_t line, const std::string& what) {
  throw std::runtime_error("territory list, line " + std::to_string(line) + ": " + what);
}

} // namespace

TerritoryLevel Territory::Level() const {
  // The level follows from the parent alone: none means country, the country code means region,
  // anything else means area.
  if (!parentId) return TerritoryLevel::Country;
  return *parentId == kCountryCode ? TerritoryLevel::Region : TerritoryLevel::Area;
}

std::vector<Territory> ParseTerritories(std::string_view csv) {
  if (csv.starts_with("\xEF\xBB\xBF")) csv.remove_prefix(3);
  std::vector<Territory> rows;
  std::set<std::string, std::less<>> regions;
  std::size_t lineNo = 0;
  bool header = true;
  while (!csv.empty()) {
    const std::size_t eol = csv.find('\n');
    std::string_view line = csv.substr(0, eol);
    // Consumes the line and its LF; a last line without LF takes the rest.
    csv.remove_prefix(eol == std::string_view::npos ? csv.size() : eol + 1);
    ++lineNo;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (header) {
      if (line != "ID;ParentID;TerName") Fail(lineNo, "expected the header ID;ParentID;TerName");
      header = false;
      continue;
    }
    // A blank line right at the end, as in text ending "\n\n", is tolerated; a blank line anywhere
    // earlier fails.
    if (line.empty()) {
      if (csv.empty()) break;  // the final line break
      Fail(lineNo, "empty line");
    }
    const std::size_t s1 = line.find(';');
    // s2 is searched only when s1 was found; a missing second ';' or a third one rejects the line,
    // so a name cannot contain ';'.
    const std::size_t s2 = s1 == std::string_view::npos ? s1 : line.find(';', s1 + 1);
    if (s2 == std::string_view::npos || line.find(';', s2 + 1) != std::string_view::npos)
      Fail(lineNo, "expected three fields");
    Territory t;
    t.id = std::string(line.substr(0, s1));
    const std::string_view parent = line.substr(s1 + 1, s2 - s1 - 1);
    t.name = std::string(line.substr(s2 + 1));
    if (!IsCode(t.id)) Fail(lineNo, "ID is not ten digits");
    if (t.name.empty()) Fail(lineNo, "empty name");
    if (!parent.empty()) {
      if (!IsCode(parent)) Fail(lineNo, "ParentID is not ten digits");
      t.parentId = std::string(parent);
    }
    // All codes are ten digits, so string order equals numeric order; >= rejects duplicates as
    // well as descending codes.
    if (!rows.empty() && rows.back().id >= t.id) Fail(lineNo, "codes not ascending");

    if (rows.empty()) {
      if (t.id != kCountryCode || t.parentId) Fail(lineNo, "the first row must be the country without a parent");
    } else if (!t.parentId) {
      Fail(lineNo, "only the country has no parent");
    } else if (*t.parentId == kCountryCode) {
      if (!IsRegionCode(t.id)) Fail(lineNo, "a region's code is two digits and eight zeros");
      // Regions seen so far; each later area must find its parent here.
      regions.insert(t.id);
    } else {
      if (IsRegionCode(t.id)) Fail(lineNo, "a region must hang under the country");
      if (*t.parentId != RegionOf(t.id)) Fail(lineNo, "an area's parent must be the region of its first two digits");
      if (!regions.contains(*t.parentId)) Fail(lineNo, "parent region not listed before its area");
    }
    rows.push_back(std::move(t));
  }
  if (header) Fail(lineNo + 1, "missing header");
  if (rows.empty()) Fail(lineNo + 1, "no country row");
  return rows;
}

std::string ReadTextFile(const std::filesystem::path& path) {
  // Binary mode leaves CR LF untouched; ParseTerritories handles both line ends itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  // bad() reports a failure while copying; reaching end of file alone is not an error.
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return std::move(text).str();
}

} // namespace sampledata
