/*
 * Holds the fixed subject, subject-number, territory, score-band and style tables and the lookups
 * over them. A subject is found either by its page index, which is also its position in kSubjects,
 * or by its code. The database's 1-based subject numbers go through a separate seventeen-entry
 * code table whose order differs from the page order. Lookups that must succeed throw
 * std::out_of_range on a miss; the others answer nullptr or nothing.
 */
#include "app/catalogue.h"

#include <stdexcept>

namespace catalogue {

// Entries must stay in page order, since SubjectByPage indexes this array directly by pageIndex.
// The tab sheet names do not follow that order: English sits at page 7 while its sheet is
// cxTabSheet4.
const std::array<SubjectEntry, kSubjectCount> kSubjects = {{
    {"UKR", 0, "Українська мова та література", "mdUKR", "mdUKR_A", "dsUKR", "dsUKR_A", "tsUKR", "gUKR", "gUKRT", "gUKRL", "gpmUKR"},
    {"UHT", 1, "Історія України", "mdUHT", "mdUHT_A", "dsUHT", "dsUHT_A", "cxTabSheet2", "gUHT", "gUHTT", "gUHTL", "gpmUHT"},
    {"MAT", 2, "Математика", "mdMAT", "mdMAT_A", "dsMAT", "dsMAT_A", "cxTabSheet3", "gMAT", "gMATT", "gMATL", "gpmMAT"},
    {"PHY", 3, "Фізика", "mdPHY", "mdPHY_A", "dsPHY", "dsPHY_A", "cxTabSheet5", "gPHY", "gPHYT", "gPHYL", "gpmPHY"},
    {"CHM", 4, "Хімія", "mdCHM", "mdCHM_A", "dsCHM", "dsCHM_A", "cxTabSheet6", "gCHM", "gCHMT", "gCHML", "gpmCHM"},
    {"BIO", 5, "Біологія", "mdBIO", "mdBIO_A", "dsBIO", "dsBIO_A", "cxTabSheet7", "gBIO", "gBIOT", "gBIOL", "gpmBIO"},
    {"GEO", 6, "Географія", "mdGEO", "mdGEO_A", "dsGEO", "dsGEO_A", "cxTabSheet8", "gGEO", "gGEOT", "gGEOL", "gpmGEO"},
    {"ENG", 7, "Англійська мова", "mdEng", "mdENG_A", "dsEng", "dsENG_A", "cxTabSheet4", "gENG", "gENGT", "gENGL", "gpmENG"},
    {"FRE", 8, "Французька мова", "mdFRE", "mdFRE_A", "dsFRE", "dsFRE_A", "cxTabSheet9", "gFRE", "gFRET", "gFREL", "gpmFRE"},
    {"GER", 9, "Німецька мова", "mdGER", "mdGER_A", "dsGER", "dsGER_A", "cxTabSheet10", "gGER", "gGERT", "gGERL", "gpmGER"},
    {"SPA", 10, "Іспанська мова", "mdSPA", "mdSPA_A", "dsSPA", "dsSPA_A", "cxTabSheet11", "gSPA", "gSPAT", "gSPAL", "gpmSPA"},
    {"RUS", 11, "Російська мова", "mdRUS", "mdRUS_A", "dsRUS", "dsRUS_A", "cxTabSheet1", "gRUS", "gRUST", "gRUSL", "gpmRUS"},
    {"WHT", 12, "Всесвітня історія", "mdWHT", "mdWHT_A", "dsWHT", "dsWHT_A", "cxTabSheet12", "gWHT", "gWHTT", "gWHTL", "gpmWHT"},
    {"WLT", 13, "Світова література", "mdWLT", "mdWLT_A", "dsWLT", "dsWLT_A", "cxTabSheet13", "gWLT", "gWLTT", "gWLTL", "gpmWLT"},
}};

// Each page index 0..13 appears exactly once, so a walk over this array visits every subject once.
// ENG (page 7) is the only page moved, to just after MAT.
const std::array<int, kSubjectCount> kListOrder = {0, 1, 2, 7, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13};

const SubjectEntry& SubjectByPage(int pageIndex) {
  if (pageIndex < 0 || pageIndex >= kSubjectCount) throw std::out_of_range("no subject page " + std::to_string(pageIndex));
  return kSubjects[static_cast<std::size_t>(pageIndex)];
}

const SubjectEntry* SubjectByCode(std::string_view code) {
  // A linear, case-sensitive match over the fourteen entries. Codes without a page, such as "ECO"
  // or "JUR", give nullptr.
  for (const auto& s : kSubjects)
    if (s.code == code) return &s;
  return nullptr;
}

namespace {
// The index is the subject number minus one, so this order follows the database's numbering, not
// the page order.
constexpr std::array<std::string_view, kSubjCodeCount> kSubjCodes = {
    "UKR", "UHT", "MAT", "WHT", "PHY", "CHM", "BIO", "GEO", "WLT", "ECO", "JUR", "ENG", "FRE", "GER", "SPA", "RUS", "WLT"};
} // namespace

std::optional<std::string_view> FindSubjCode(int subjId) {
  // Worked: subjId 12 gives index 11, which is "ENG". Numbers 0 and 18 fall outside 1..17 and give
  // nothing.
  if (subjId < 1 || subjId > kSubjCodeCount) return std::nullopt;
  return kSubjCodes[static_cast<std::size_t>(subjId - 1)];
}

std::string_view SubjCode(int subjId) {
  auto code = FindSubjCode(subjId);
  if (!code) throw std::out_of_range("subject number " + std::to_string(subjId) + " has no code");
  return *code;
}

TerritoryLevel LevelOf(std::optional<std::string_view> parentId) {
  if (!parentId) return TerritoryLevel::Country;
  // A parent of "0000000000" makes a region, any other parent an area, and no parent the country.
  // The parent's own level is not checked.
  return *parentId == kCountryId ? TerritoryLevel::Region : TerritoryLevel::Area;
}

// Keeps the two leading digits and pads with eight zeros, so "0512345678" gives "0500000000". An
// id shorter than two characters keeps what it has.
std::string RegionIdOf(std::string_view areaId) { return std::string(areaId.substr(0, 2)) + "00000000"; }

const std::array<std::string_view, kBandCount> kBandCaptions = {
    "від 100 до 123.5", "від 124 до 135.5", "від 136 до 150", "від 150.5 до 161.5", "від 162 до 172.5",
    "від 173 до 183",   "від 183.5 до 190", "від 190.5 до 195", "від 195.5 до 199.5", "200",
};

// Colours are in the stored layout that RgbOf unpacks. The row styles use the same font as
// kMainFont, and the header style the same as kHeaderFont; bold is used for the selection and the
// participants column.
const std::array<Style, 8> kStyles = {{
    {"sBack", 14680063, kUnset, std::nullopt, "background and cells of the territory tree"},
    {"sBackBlue", 16644340, kUnset, std::nullopt, "background of every grid view"},
    {"sEven", 16644340, kWindowText, FontSpec{"Tahoma", 11, false}, "even grid rows"},
    {"sOdd", 16514041, kWindowText, FontSpec{"Tahoma", 11, false}, "odd grid rows"},
    {"sSelect", 14206379, 7405568, FontSpec{"Tahoma", 11, true}, "selected row and inactive selection"},
    {"sIncSearch", kUnset, kRedStored, std::nullopt, "the matched part during incremental search"},
    {"sHeaderGrid", kUnset, 13369344, FontSpec{"MS Sans Serif", 8, false}, "column and band headers of every grid"},
    {"sTextBold", kUnset, kUnset, FontSpec{"Tahoma", 11, true}, "the participants column of every grid"},
}};

const Style& StyleByName(std::string_view name) {
  for (const auto& s : kStyles)
    if (s.name == name) return s;
  // A misspelt name throws rather than falling back to some default style.
  throw std::out_of_range("no style " + std::string(name));
}

} // namespace catalogue
