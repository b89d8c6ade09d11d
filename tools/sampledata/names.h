#pragma once
// Ukrainian place adjectives and school names. School names are built the way the real
// registry spells them: "Жмеринська загальноосвітня школа І-ІІІ ступенів №2",
// "Вінницький ліцей №7", "Олександрівська загальноосвітня школа І-ІІІ ступенів Барської
// районної ради". Every text is UTF-8 and representable in Windows-1251.

#include <span>
#include <string>
#include <string_view>

namespace sampledata {

// The feminine adjective of a city's name: "Жмеринка" → "Жмеринська", "Вінниця" →
// "Вінницька", "Кривий Ріг" → "Криворізька".
std::string CityAdjective(std::string_view city);

// "Барський" → "Барська" (a masculine adjective ending in "ий").
std::string FeminineOf(std::string_view masculine);
// "Барська" → "Барський".
std::string MasculineOf(std::string_view feminine);
// "Барська" → "Барської".
std::string FeminineGenitiveOf(std::string_view feminine);

struct Village {
  std::string_view name;
  std::string_view adjective;  // feminine: "Олександрівська"
};

// Common village names, each adjective distinct, so that no two village schools of one
// district share a name.
std::span<const Village> Villages();

} // namespace sampledata
