#pragma once
// The fixed vocabulary of the browser: the fourteen subjects and the names of everything
// that belongs to each, the database's subject numbers, the territory code scheme, the
// school types, the score bands and the shared styles. Nothing here changes at run time.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace catalogue {

inline constexpr int kSubjectCount = 14;

struct SubjectEntry {
  std::string_view code;        // "UKR": names the subject's tables, sources and grid
  int pageIndex;                // position of its page in pcGrid
  std::string_view tabCaption;  // the page's caption
  std::string_view schoolTable; // "mdUKR"; "mdEng" for English
  std::string_view areaTable;   // "mdUKR_A"
  std::string_view schoolSource;
  std::string_view areaSource;
  std::string_view tabSheet;    // "tsUKR", "cxTabSheet2" ...
  std::string_view grid;        // "gUKR"
  std::string_view gridView;    // "gUKRT"
  std::string_view gridLevel;   // "gUKRL"
  std::string_view popupMenu;   // "gpmUKR"
};

// In page order: entry i has pageIndex i.
extern const std::array<SubjectEntry, kSubjectCount> kSubjects;

// The order in which the focus change, the re-binding and the start-up filtering walk the
// subjects (page indexes): UKR, UHT, MAT, ENG, PHY, CHM, BIO, GEO, FRE, GER, SPA, RUS, WHT, WLT.
extern const std::array<int, kSubjectCount> kListOrder;

const SubjectEntry& SubjectByPage(int pageIndex);  // throws std::out_of_range
const SubjectEntry* SubjectByCode(std::string_view code);

// The database's subject number (1..17) to its code. Numbers 9 and 17 both give "WLT";
// 10 and 11 give "ECO" and "JUR", which the browser has no page for. Any other number has
// no code: SubjCode throws std::out_of_range, FindSubjCode answers nothing.
std::string_view SubjCode(int subjId);
std::optional<std::string_view> FindSubjCode(int subjId);
inline constexpr int kSubjCodeCount = 17;

// Territory codes: ten digits; the country "0000000000" has no parent; a region is its
// two-digit number and eight zeros under the country; an area is a KOATUU code under its region.
inline constexpr std::string_view kCountryId = "0000000000";
enum class TerritoryLevel { Country = 0, Region = 1, Area = 2 };
// The level of a territory from its parent code (none for the country).
TerritoryLevel LevelOf(std::optional<std::string_view> parentId);
std::string RegionIdOf(std::string_view areaId);  // "05" + eight zeros

struct SchoolType {
  std::int32_t typeId;
  std::string_view typeName;
};
// The school type table as shipped; there is no type 14.
inline constexpr std::array<SchoolType, 14> kSchoolTypes = {{
    {1, "середня загальноосвітня школа"},
    {2, "середня загальноосвітня школа-інтернат"},
    {3, "спеціалізована школа"},
    {4, "спеціалізована школа-інтернат"},
    {5, "спеціальна загальноосвітня школа"},
    {6, "спеціальна загальноосвітня школа-інтернат"},
    {7, "загальноосвітня санаторна школа"},
    {8, "гімназія"},
    {9, "ліцей"},
    {10, "колегіум"},
    {11, "навчально-виховний комплекс"},
    {12, "школа соціальної реабілітації"},
    {13, "вечірня (змінна) школа"},
    {15, "колеж"},
}};

inline constexpr int kBandCount = 10;
// Captions of the percentage columns C1Per … C10Per.
extern const std::array<std::string_view, kBandCount> kBandCaptions;

// Captions of the first band of every grid, by the focused territory's level.
inline constexpr std::string_view kBandAreas = "Район/Місто";
inline constexpr std::string_view kBandSchools = "Навчальний заклад";

// Colours as stored: the low byte is red, then green, then blue.
struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
constexpr Rgb RgbOf(std::uint32_t stored) {
  return Rgb{static_cast<int>(stored & 0xFF), static_cast<int>((stored >> 8) & 0xFF), static_cast<int>((stored >> 16) & 0xFF)};
}

struct FontSpec {
  std::string_view family;
  int pixelHeight;
  bool bold;
};

// A style of the style repository SR. A colour of -1 means "not set"; kWindowText and
// kRed stand for the system's window-text colour and pure red.
struct Style {
  std::string_view name;
  std::int64_t background;  // stored colour or -1
  std::int64_t textColor;   // stored colour, kWindowText, or -1
  std::optional<FontSpec> font;
  std::string_view usedFor;
};
inline constexpr std::int64_t kWindowText = -2;
inline constexpr std::int64_t kUnset = -1;
inline constexpr std::uint32_t kRedStored = 0x0000FF;
extern const std::array<Style, 8> kStyles;
const Style& StyleByName(std::string_view name);  // throws std::out_of_range

inline constexpr FontSpec kMainFont{"Tahoma", 11, false};
inline constexpr FontSpec kHeaderFont{"MS Sans Serif", 8, false};
// The grids' lines: the platform's teal.
inline constexpr Rgb kGridLineColor{0, 128, 128};

} // namespace catalogue
