#pragma once
// The territory list: the country, its regions and their areas, with classifier codes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sampledata {

inline constexpr std::string_view kCountryCode = "0000000000";

enum class TerritoryLevel { Country = 0, Region = 1, Area = 2 };

struct Territory {
  std::string id;                       // ten digits
  std::optional<std::string> parentId;  // empty only for the country
  std::string name;                     // UTF-8

  TerritoryLevel Level() const;
  friend bool operator==(const Territory&, const Territory&) = default;
};

// Parses the list: UTF-8 (a leading byte-order mark is skipped), ';'-separated, the header
// line "ID;ParentID;TerName", then one territory per line (CR LF or LF). Checks the shape of
// the tree as well: one country with no parent first, regions (two digits and eight zeros)
// under it, areas under the region their first two digits name, codes ascending and unique.
// Throws std::runtime_error naming the line on any violation.
std::vector<Territory> ParseTerritories(std::string_view csv);

// Reads a whole file; throws std::runtime_error if it cannot.
std::string ReadTextFile(const std::filesystem::path& path);

} // namespace sampledata
