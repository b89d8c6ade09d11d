#pragma once
// The fixed vocabulary the sample data is built from: subjects with their database numbers,
// and the school types.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/catalogue.h"

namespace sampledata {

inline constexpr int kSubjectCount = 14;
inline constexpr int kBandCount = 10;

struct SubjectInfo {
  std::string_view code;  // three capitals, names the tables: "md" + code, "md" + code + "_A"
  int subjId;             // the database's subject number
  std::string_view name;  // the subject's name in the database and on its page
};

// In page order. World literature is number 17: the generator maps 9 and 17 to the same
// tables and the later number's tables replace the earlier's, so 17 is the one that must
// carry the data. Economics (10) and law (11) have no page and no candidates here.
inline constexpr std::array<SubjectInfo, kSubjectCount> kSubjects = {{
    {"UKR", 1, "Українська мова та література"},
    {"UHT", 2, "Історія України"},
    {"MAT", 3, "Математика"},
    {"PHY", 5, "Фізика"},
    {"CHM", 6, "Хімія"},
    {"BIO", 7, "Біологія"},
    {"GEO", 8, "Географія"},
    {"ENG", 12, "Англійська мова"},
    {"FRE", 13, "Французька мова"},
    {"GER", 14, "Німецька мова"},
    {"SPA", 15, "Іспанська мова"},
    {"RUS", 16, "Російська мова"},
    {"WHT", 4, "Всесвітня історія"},
    {"WLT", 17, "Світова література"},
}};

// Index into kSubjects for a code, if it is one of the fourteen.
std::optional<int> SubjectIndex(std::string_view code);

using SchoolType = catalogue::SchoolType;
using catalogue::kSchoolTypes;

// The types that schools of the sample have, ascending.
inline constexpr std::array<std::int32_t, 6> kModelSchoolTypes = {1, 3, 5, 8, 9, 10};

} // namespace sampledata
