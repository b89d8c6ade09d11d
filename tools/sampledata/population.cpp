/*
 * Builds the sample population from a territory list in eight stages, which Build runs in order,
 * each reading what earlier stages left in plans_ and pop_. First come the areas and their
 * profiles, then school types per area, schools per area, and the schools of each type. Then the
 * schools are named and numbered, candidates are made per school, the schools and candidates
 * taking each subject are chosen, and scores are drawn. The counts come from kSubjectModels and
 * are met exactly through Apportion and SelectExact, which throw when the territory list cannot
 * carry them. Each stage draws from its own Rng, seeded from the population seed and a Tag.
 */
#include "tools/sampledata/population.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "base/strings.h"
#include "tools/sampledata/allocation.h"
#include "tools/sampledata/catalogue.h"
#include "tools/sampledata/names.h"
#include "tools/sampledata/rng.h"

namespace sampledata {
namespace {

// ---------------------------------------------------------------------------------------
// The figures the shipped tables show, and the few territories whose rows are known by name.

// Rows of the school table, rows of the area table and distinct areas, per subject.
struct SubjectTarget {
  // How many schools SelectExact must choose for the subject.
  int schools;
  // How many area-and-type pairs must have a chosen school.
  int pairs;
  // How many areas must have a chosen school.
  int areas;
};

// How a subject is taken and scored. Effects are in thousandths of a standard deviation.
struct SubjectModel {
  std::string_view code;
  SubjectTarget target;
  // 1000 or more makes every candidate of a chosen school take the subject; below that, each
  // candidate but one takes it on a draw of this chance.
  int takePerMille;      // share of a taking school's other candidates that take it too
  int shift;             // mean of the subject's latent score
  int noise;             // spread of a candidate's result around their ability
  int urbanGap;          // how far urban candidates are ahead of rural ones
  int affinityProfile;   // row of kTypeAffinity
  // Urban areas' weights are multiplied by this, rural ones by 10: with 60, as for SPA, an urban
  // area weighs six times a rural one with the same schools.
  int urbanAffinity;     // how much likelier an urban area offers it, in tenths
  // Areas of kEasternRegions get four times the weight in such a subject.
  bool eastern;          // taken mostly in the east and south
};

// Rows of kTypeAffinity, named by SubjectModel::affinityProfile.
constexpr int kGeneral = 0, kScience = 1, kLanguage = 2;

// The first row, UKR, also gives the size of the whole population: PlanSchoolCounts and
// PlanTypeCounts aim at its schools and pairs, and ChooseTakers checks them. With takePerMille
// 1000, every candidate takes it.
constexpr std::array<SubjectModel, kSubjectCount> kSubjectModels = {{
    {"UKR", {11219, 1611, 758}, 1000, 0, 500, 100, kGeneral, 10, false},
    {"UHT", {10727, 1599, 755}, 550, 0, 520, 80, kGeneral, 10, false},
    {"MAT", {10848, 1597, 756}, 450, -100, 600, 150, kScience, 10, false},
    {"PHY", {8727, 1546, 752}, 110, 150, 550, 150, kScience, 12, false},
    {"CHM", {8109, 1533, 747}, 70, 200, 600, 100, kScience, 11, false},
    {"BIO", {10372, 1582, 751}, 250, 0, 520, 80, kGeneral, 10, false},
    {"GEO", {8729, 1555, 753}, 180, -100, 500, 80, kGeneral, 10, false},
    {"ENG", {7735, 1560, 754}, 180, 150, 600, 350, kLanguage, 14, false},
    {"FRE", {251, 197, 164}, 40, 100, 550, 200, kLanguage, 40, false},
    {"GER", {1025, 587, 418}, 50, -50, 550, 150, kLanguage, 20, false},
    {"SPA", {66, 56, 52}, 40, 250, 550, 200, kLanguage, 60, false},
    {"RUS", {1770, 792, 549}, 50, 100, 500, 100, kGeneral, 15, true},
    {"WHT", {3167, 1160, 691}, 40, 50, 500, 100, kGeneral, 12, false},
    {"WLT", {4075, 1259, 709}, 60, 0, 500, 100, kGeneral, 12, false},
}};

// Index i must name one subject in both arrays, because kSubjectModels is read by kSubjects'
// indices throughout.
static_assert([] {
  for (std::size_t i = 0; i < kSubjects.size(); ++i)
    if (kSubjectModels[i].code != kSubjects[i].code) return false;
  return true;
}(), "subject models must follow the page order of kSubjects");

// Weight of each school type (kModelSchoolTypes order) in taking a subject.
constexpr std::array<std::array<std::uint64_t, 6>, 3> kTypeAffinity = {{
    {10, 14, 3, 14, 14, 14},  // general
    {10, 14, 2, 14, 20, 12},  // science
    {6, 30, 1, 20, 12, 16},   // language
}};

// A region whose share of a subject's rows is fixed; every other region shares the rest.
struct RegionRule {
  std::string_view subject;
  std::string_view region;
  GroupQuota quota;
};

// Vinnytsia has no Spanish candidates; Kyiv has them in four districts, two of which have
// them in two school types.
constexpr std::array<RegionRule, 2> kRegionRules = {{
    {"SPA", "0500000000", {0, 0, 0}},
    {"SPA", "8000000000", {4, 6, 2}},
}};

// Region, area and count figures pinned by PlanTypeCounts (Vinnytsia, Mohyliv) and
// PlanSchoolCounts (Zhmerynka).
constexpr std::string_view kVinnytsiaRegion = "0500000000";
constexpr int kVinnytsiaAreaTypes = 55;  // its area rows where every school takes part
constexpr std::string_view kMohyliv = "0510400000";
constexpr int kMohylivTypes = 5;
constexpr std::string_view kZhmerynka = "0510300000";
constexpr int kZhmerynkaSchools = 6;

// Region codes whose areas count as eastern for a subject with SubjectModel::eastern.
constexpr std::array<std::string_view, 7> kEasternRegions = {"0100000000", "1400000000", "2300000000",
                                                              "4400000000", "6300000000", "6500000000",
                                                              "8500000000"};

// Cities that are larger than their kind suggests though they are no regional centre.
constexpr std::array<std::string_view, 24> kLargeCities = {
    "Ужгород",  "Луцьк",   "Мелітополь", "Біла Церква", "Бердянськ", "Нікополь",
    "Павлоград", "Кам'янець-Подільський", "Дрогобич", "Краматорськ", "Слов'янськ", "Сєвєродонецьк",
    "Алчевськ", "Лисичанськ", "Керч",   "Євпаторія", "Ялта",     "Умань",
    "Бердичів", "Олександрія", "Ізмаїл", "Мукачеве",  "Кременчук", "Кривий Ріг"};

// ---------------------------------------------------------------------------------------
// Area profiles.

enum Tag : std::uint64_t {
  // Each tag seeds one stage's stream through DeriveSeed; the values are taken from the order
  // here, so inserting a tag in the middle changes the streams of those after it.
  kTagAreaTypes = 1,
  kTagAreaSchools,
  kTagTypeSets,
  kTagNames,
  kTagSizes,
  kTagEffects,
  kTagSubject,
  kTagTakers,
  kTagScores,
};

struct Profile {
  // Apportion's weight for the area's type count, multiplied by 100 and jittered per area.
  std::uint64_t typesWeight;   // how many school types beyond the first
  // The most types an area of this profile may have.
  std::int64_t typesMax;
  // Apportion's weight for the area's school count, multiplied by 100 and jittered per area.
  std::uint64_t schoolsWeight;
  // The low bound for the school count; it is raised to the type count when that is larger.
  std::int64_t schoolsMin;
  // The high bound for the school count; it is raised to the low bound when that is larger.
  std::int64_t schoolsMax;
  // Thousandths of a standard deviation, added to every score of the area's candidates before
  // noise.
  std::int32_t effect;          // mean advantage of its candidates
  // Chooses the extra-type weights, the sign of the urban gap and whether urbanAffinity applies.
  bool urban;
};

// Fields in Profile order: a rural district has 1 … 3 types, 5 … 45 schools and an effect of −80.
constexpr Profile kRuralProfile{10, 3, 150, 5, 45, -80, false};
constexpr Profile kSmallCityProfile{14, 4, 60, 3, 25, 0, true};
constexpr Profile kLargeCityProfile{40, 6, 280, 15, 80, 100, true};
constexpr Profile kCityDistrictProfile{32, 6, 170, 8, 50, 80, true};
constexpr Profile kCapitalDistrictProfile{50, 6, 450, 25, 80, 200, true};
constexpr Profile kSevastopolDistrictProfile{25, 6, 110, 8, 30, 50, true};

// Index of a school type in kModelSchoolTypes.
std::size_t TypeSlot(std::int32_t typeId) {
  // Linear search; types outside kModelSchoolTypes throw std::logic_error.
  for (std::size_t i = 0; i < kModelSchoolTypes.size(); ++i)
    if (kModelSchoolTypes[i] == typeId) return i;
  throw std::logic_error("school type outside the model");
}

// Weights of the other types when an area has more than one: urban, rural.
constexpr std::array<std::uint64_t, 6> kExtraTypeUrban = {0, 25, 15, 25, 25, 10};
// Slot 0 (ordinary schools) weighs 0 in both arrays because PlanTypes always sets it; WeightedUrn
// never draws a weight-0 slot.
constexpr std::array<std::uint64_t, 6> kExtraTypeRural = {0, 10, 20, 35, 25, 10};
// Share of an area's schools per type.
constexpr std::array<std::uint64_t, 6> kSchoolsPerType = {80, 10, 4, 12, 12, 6};

// Text after "м." up to the comma of a city district, or the whole rest.
std::string CityOfAreaName(std::string_view name) {
  // "м.Жмеринка" gives "Жмеринка"; a name with a comma is cut there; a name without the mark comes
  // back whole.
  constexpr std::string_view kCityMark = "м.";
  if (!name.starts_with(kCityMark)) return std::string(name);
  name.remove_prefix(kCityMark.size());
  return std::string(name.substr(0, name.find(',')));
}

struct AreaPlan {
  // Copied from one of the k…Profile constants by the area's kind.
  Profile profile;
  // The base of the area's school names, in the masculine through MasculineOf where a noun needs
  // it.
  std::string adjective;  // feminine: the city's, or the rural district's
  // Set by PlanTypeCounts; PlanTypes draws typeCount − 1 types besides the ordinary one.
  std::int64_t typeCount = 0;
  // Set by PlanSchoolCounts; never below typeCount, so every present type can get a school.
  std::int64_t schoolCount = 0;
  // Set by PlanTypes; absent types hold 0 and the entries sum to schoolCount.
  std::array<std::int64_t, 6> schoolsPerType{};  // by kModelSchoolTypes slot
};

// Expects 0 … 99: 7 gives "07".
std::string TwoDigits(int n) {
  return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

// Numbers of a city's (or district's) schools of one kind: ascending with occasional gaps,
// handed out in random order so that the districts of a city share one numbering.
class NumberPool {
 public:
  // Every area sharing the pool reserves its count before Fill runs; Reserve after Fill has no
  // effect on the numbers.
  void Reserve(int count) { need_ += count; }
  // Must run once, after all Reserve calls and before any Take.
  void Fill(Rng& rng) {
    int n = 1;
    for (int i = 0; i < need_; ++i) {
      numbers_.push_back(n);
      // The next number is 1 higher, or, on a draw, 2 or 3 higher, which leaves a gap.
      n += 1 + (rng.Chance(120) ? 1 + static_cast<int>(rng.Below(2)) : 0);
    }
    // Fisher–Yates shuffle, so each district of a city takes numbers from across the city's range
    // rather than a run of them.
    for (std::size_t i = numbers_.size(); i > 1; --i) std::swap(numbers_[i - 1], numbers_[rng.Below(i)]);
  }
  // .at throws std::out_of_range when more numbers are taken than were reserved.
  int Take() { return numbers_.at(next_++); }
  // The whole pool's reserved count, which decides whether a lone school of its kind is numbered.
  int Count() const { return need_; }

 private:
  int need_ = 0;
  std::vector<int> numbers_;
  std::size_t next_ = 0;
};

// The next count numbers of a pool, ascending, so that an area lists its schools in order.
std::vector<int> TakeSorted(NumberPool& pool, std::int64_t count) {
  // Takes count numbers in pool order, then sorts them.
  std::vector<int> numbers;
  for (std::int64_t k = 0; k < count; ++k) numbers.push_back(pool.Take());
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// 7 gives "№7".
std::string No(int n) { return "№" + std::to_string(n); }

// Latent score (thousandths of a standard deviation) to a score in half points: the scale is
// linear in the middle and compressed at both ends, so that 200 is reached only far out.
int HalfPointsOf(std::int32_t z) {
  struct Knot {
    std::int32_t z;
    std::int32_t halfPoints;
  };
  // The knots sit on the band bounds: 123.5, 135.5, 150, 161.5, 172.5, 183, 190, 195, 199.5.
  static constexpr std::array<Knot, 11> kKnots = {{{-2200, 200},
                                                   {-1200, 247},
                                                   {-600, 271},
                                                   {0, 300},
                                                   {500, 323},
                                                   {1000, 345},
                                                   {1500, 366},
                                                   {2000, 380},
                                                   {2600, 390},
                                                   {3400, 399},
                                                   {3600, 400}}};
  // Scores at or beyond the outer knots are clamped to 200 and 400 half points.
  if (z <= kKnots.front().z) return kKnots.front().halfPoints;
  if (z >= kKnots.back().z) return kKnots.back().halfPoints;
  // z lies strictly between the outer knots here, so the loop stops at the segment with
  // kKnots[i].z ≤ z < kKnots[i + 1].z without running off the end.
  std::size_t i = 0;
  while (z >= kKnots[i + 1].z) ++i;
  // Linear interpolation, rounded half up: z = 250 gives num = 250 × 23 = 5750, den = 500, (11500
  // + 500) / 1000 = 12, so 312 half points.
  const std::int64_t num = std::int64_t{z - kKnots[i].z} * (kKnots[i + 1].halfPoints - kKnots[i].halfPoints);
  const std::int64_t den = kKnots[i + 1].z - kKnots[i].z;
  return kKnots[i].halfPoints + static_cast<int>((2 * num + den) / (2 * den));
}

std::optional<std::size_t> FindArea(const std::vector<Area>& areas, std::string_view code) {
  // Binary search, so pop_.areas must ascend by code; CollectAreas keeps the territory list's
  // order, so that list must be in code order.
  auto it = std::lower_bound(areas.begin(), areas.end(), code,
                             [](const Area& a, std::string_view c) { return a.code < c; });
  if (it == areas.end() || it->code != code) return std::nullopt;
  return static_cast<std::size_t>(it - areas.begin());
}

std::size_t RequireArea(const std::vector<Area>& areas, std::string_view code) {
  auto index = FindArea(areas, code);
  // A pinned territory missing from the list ends the build with std::runtime_error.
  if (!index) throw std::runtime_error("territory list lacks the area " + std::string(code));
  return *index;
}

// ---------------------------------------------------------------------------------------

class Builder {
 public:
  Builder(std::vector<Territory> territories, std::uint64_t seed) {
    pop_.seed = seed;
    pop_.territories = std::move(territories);
  }

  // The order matters: each stage reads plan fields or population ranges that the one before it
  // filled in.
  Population Build() {
    CollectAreas();
    PlanTypeCounts();
    PlanSchoolCounts();
    PlanTypes();
    CreateSchools();
    CreateCandidates();
    ChooseTakers();
    Score();
    return std::move(pop_);
  }

 private:
  // The same tag and index always give the same stream for one population seed.
  std::uint64_t Seed(Tag tag, std::uint64_t index = 0) const { return DeriveSeed(pop_.seed, tag, index); }

  void CollectAreas() {
    std::map<std::string, std::string, std::less<>> regionNames;
    for (const Territory& t : pop_.territories) {
      // Regions are recorded as the list is scanned, so a region must come before its areas, or
      // .at below throws.
      if (t.Level() == TerritoryLevel::Region) regionNames[t.id] = t.name;
      if (t.Level() != TerritoryLevel::Area) continue;
      Area area;
      area.code = t.id;
      // An area's parentId must be set; it is dereferenced without a check.
      area.regionCode = *t.parentId;
      area.name = t.name;
      const std::string& regionName = regionNames.at(area.regionCode);
      AreaPlan plan;
      // The third digit of the code tells a city of regional rank (1), a rural district (2)
      // and a district of a city with regional status (3).
      switch (area.code[2]) {
        case '2':
          area.kind = AreaKind::Rural;
          plan.profile = kRuralProfile;
          // The adjective is the name's first word: "Барський район" gives "Барський" and then
          // "Барська".
          plan.adjective = FeminineOf(std::string_view(area.name).substr(0, area.name.find(' ')));
          break;
        case '3':
          area.kind = AreaKind::CityDistrict;
          area.city = CityOfAreaName(regionName);
          // Region 8000000000 gets the capital's district profile; any other district of a city of
          // regional status gets Sevastopol's.
          plan.profile = area.regionCode == "8000000000" ? kCapitalDistrictProfile : kSevastopolDistrictProfile;
          break;
        default:
          area.city = CityOfAreaName(area.name);
          // A comma in the name marks a district of a city that is no region of its own.
          if (area.name.find(',') != std::string::npos) {
            area.kind = AreaKind::CityDistrict;
            plan.profile = kCityDistrictProfile;
          } else {
            area.kind = AreaKind::City;
            // A city is a regional centre when its adjective plus " область" is the region's name:
            // "Вінниця" gives "Вінницька область".
            const bool regionalCentre = CityAdjective(area.city) + " область" == regionName;
            const bool large = std::find(kLargeCities.begin(), kLargeCities.end(), area.city) != kLargeCities.end();
            plan.profile = regionalCentre || large ? kLargeCityProfile : kSmallCityProfile;
          }
          break;
      }
      // Urban areas take the city's adjective; rural districts keep the one made from the
      // district's name.
      if (area.kind != AreaKind::Rural) plan.adjective = CityAdjective(area.city);
      pop_.areas.push_back(std::move(area));
      plans_.push_back(std::move(plan));
    }
    if (pop_.areas.empty()) throw std::runtime_error("territory list has no areas");
  }

  // How many school types each area has: the whole table's area rows, Vinnytsia's share of
  // them, and the five types of Mohyliv-Podilskyi are fixed; the rest follows area size.
  void PlanTypeCounts() {
    // Mohyliv's type count is pinned by lo = hi = 5.
    const std::size_t mohyliv = RequireArea(pop_.areas, kMohyliv);
    // 1611, the whole area table's rows, is the total of all areas' type counts.
    const int totalTypes = kSubjectModels[0].target.pairs;
    Rng rng(Seed(kTagAreaTypes));
    std::vector<std::uint64_t> weights;
    std::vector<std::int64_t> lo, hi;
    for (std::size_t a = 0; a < pop_.areas.size(); ++a) {
      // Each area's weight is its profile's typesWeight, jittered, so areas of one profile still
      // differ.
      weights.push_back(rng.Jitter(plans_[a].profile.typesWeight * 100, 300, 1700));
      lo.push_back(a == mohyliv ? kMohylivTypes : 1);
      hi.push_back(a == mohyliv ? kMohylivTypes : plans_[a].profile.typesMax);
    }
    // Two groups: Vinnytsia region and the rest of the country.
    for (bool vinnytsia : {true, false}) {
      std::vector<std::size_t> members;
      for (std::size_t a = 0; a < pop_.areas.size(); ++a)
        if ((pop_.areas[a].regionCode == kVinnytsiaRegion) == vinnytsia) members.push_back(a);
      std::vector<std::uint64_t> w;
      std::vector<std::int64_t> l, h;
      for (std::size_t a : members) {
        w.push_back(weights[a]);
        l.push_back(lo[a]);
        h.push_back(hi[a]);
      }
      const std::int64_t total = vinnytsia ? kVinnytsiaAreaTypes : totalTypes - kVinnytsiaAreaTypes;
      const auto counts = Apportion(total, w, l, h);
      for (std::size_t i = 0; i < members.size(); ++i) plans_[members[i]].typeCount = counts[i];
    }
  }

  void PlanSchoolCounts() {
    const std::size_t zhmerynka = RequireArea(pop_.areas, kZhmerynka);
    Rng rng(Seed(kTagAreaSchools));
    std::vector<std::uint64_t> weights;
    std::vector<std::int64_t> lo, hi;
    for (std::size_t a = 0; a < pop_.areas.size(); ++a) {
      const Profile& p = plans_[a].profile;
      weights.push_back(rng.Jitter(p.schoolsWeight * 100, 600, 1400));
      // At least one school per type, and at least the profile's minimum.
      const std::int64_t least = std::max(plans_[a].typeCount, p.schoolsMin);
      // Zhmerynka is pinned to 6 schools, which must be at least its type count, or PlanTypes'
      // Apportion cannot give each type one.
      lo.push_back(a == zhmerynka ? kZhmerynkaSchools : least);
      // hi never falls below lo, so each area's bounds are consistent.
      hi.push_back(a == zhmerynka ? kZhmerynkaSchools : std::max(least, p.schoolsMax));
    }
    // All areas together get exactly 11219 schools, the UKR school target.
    const auto counts = Apportion(kSubjectModels[0].target.schools, weights, lo, hi);
    for (std::size_t a = 0; a < pop_.areas.size(); ++a) plans_[a].schoolCount = counts[a];
  }

  // Every area has ordinary schools; its other types are drawn by kind, and its schools are
  // shared out over its types, at least one each.
  void PlanTypes() {
    Rng rng(Seed(kTagTypeSets));
    for (AreaPlan& plan : plans_) {
      std::array<std::uint64_t, 6> present{};
      // Slot 0 (type 1) is present in every area, and the urns never draw it.
      present[0] = 1;
      WeightedUrn urn(plan.profile.urban ? kExtraTypeUrban : kExtraTypeRural);
      // Each draw takes its slot out of the urn, so the typeCount − 1 extra types are distinct.
      for (std::int64_t k = 1; k < plan.typeCount; ++k) present[urn.Draw(rng)] = 1;
      std::array<std::uint64_t, 6> weights{};
      std::array<std::int64_t, 6> lo{}, hi{};
      for (std::size_t t = 0; t < 6; ++t) {
        // An absent type has weight 0 and bounds 0 … 0, so it gets no school. A present type gets
        // at least 1. For 20 schools of types 1 and 8 the 18 above lo split 80 : 12 into 15.65 and
        // 2.35; the leftover unit goes to the larger remainder, so the parts are 17 and 3.
        weights[t] = present[t] * kSchoolsPerType[t];
        lo[t] = static_cast<std::int64_t>(present[t]);
        hi[t] = present[t] ? plan.schoolCount : 0;
      }
      const auto counts = Apportion(plan.schoolCount, weights, lo, hi);
      std::copy(counts.begin(), counts.end(), plan.schoolsPerType.begin());
    }
  }

  void CreateSchools() {
    // Names go through two passes: all areas reserve their numbers first, then the pools are
    // filled, so districts of one city draw from one shuffled pool.
    Rng rng(Seed(kTagNames));
    // Numbering is per city for urban schools (types 1, 3 and 5 share one sequence) and per
    // district for rural ones.
    std::map<std::pair<std::string, std::int32_t>, NumberPool> pools;
    std::map<std::string, bool> secondaryStyle;  // "середня загальноосвітня школа №N" cities
    auto poolKey = [&](std::size_t a, std::int32_t type) {
      const Area& area = pop_.areas[a];
      if (area.kind == AreaKind::Rural) return std::make_pair(area.code, type);
      // In a city, types 3 and 5 share type 1's sequence, so no two of these three kinds of school
      // have the same number.
      return std::make_pair(area.city, type == 3 || type == 5 ? 1 : type);
    };
    for (std::size_t a = 0; a < pop_.areas.size(); ++a) {
      for (std::size_t t = 0; t < 6; ++t) {
        std::int64_t count = plans_[a].schoolsPerType[t];
        // Only a rural district's centre schools are numbered; its village schools are named by
        // village instead.
        if (t == 0 && pop_.areas[a].kind == AreaKind::Rural) count = RuralCentreSchools(count);
        if (count > 0) pools[poolKey(a, kModelSchoolTypes[t])].Reserve(static_cast<int>(count));
      }
      // Decided once per city, so every district of a city spells its ordinary schools alike.
      if (pop_.areas[a].kind != AreaKind::Rural && !secondaryStyle.contains(pop_.areas[a].city))
        secondaryStyle[pop_.areas[a].city] = rng.Chance(300);
    }
    // Pools are filled in map key order, which keeps the name stream's draws reproducible.
    for (auto& [key, pool] : pools) pool.Fill(rng);

    static constexpr std::array<std::string_view, 8> kSpecialisations = {
        "англійської мови", "німецької мови",         "французької мови", "іноземних мов",
        "математики",       "інформаційних технологій", "української мови та літератури",
        "природничих наук"};
    static constexpr std::array<std::string_view, 5> kLyceumKinds = {"", "технічний ", "економічний ",
                                                                     "гуманітарний ", "фізико-математичний "};
    static constexpr std::array<std::string_view, 3> kCollegiumKinds = {"", "гуманітарний ",
                                                                        "економіко-правовий "};
    const std::span<const Village> villages = Villages();

    for (std::size_t a = 0; a < pop_.areas.size(); ++a) {
      Area& area = pop_.areas[a];
      const AreaPlan& plan = plans_[a];
      // An area's schools are contiguous from firstSchool, which SchoolsOf and the Writer rely on.
      area.firstSchool = static_cast<std::uint32_t>(pop_.schools.size());
      const std::string& f = plan.adjective;
      const std::string m = MasculineOf(f);
      const bool rural = area.kind == AreaKind::Rural;
      // For example " Барської районної ради", appended to a rural school's name.
      const std::string council = rural ? base::Cat(" ", FeminineGenitiveOf(f), " районної ради") : "";
      // The area code's first five digits plus "10100"; this differs from the area code, so the
      // Writer reads it as the district's centre.
      const std::string centreCode = area.code.substr(0, 5) + "10100";

      // Ids are 1-based in creation order, so school.id − 1 is the school's index.
      auto add = [&](std::int32_t type, std::string name, std::string placeCode) {
        School school;
        school.id = static_cast<std::int32_t>(pop_.schools.size() + 1);
        school.area = static_cast<std::uint32_t>(a);
        school.typeId = type;
        school.name = std::move(name);
        school.placeCode = std::move(placeCode);
        pop_.schools.push_back(std::move(school));
      };

      for (std::size_t t = 0; t < 6; ++t) {
        const std::int32_t type = kModelSchoolTypes[t];
        const std::int64_t count = plan.schoolsPerType[t];
        if (count == 0) continue;
        NumberPool& pool = pools[poolKey(a, type)];
        if (rural) {
          const std::string place = centreCode;
          if (type == 1) {
            // Centre schools: RuralCentreSchools(count) numbered ordinary schools.
            for (int number : TakeSorted(pool, RuralCentreSchools(count)))
              add(type, f + " загальноосвітня школа І-ІІІ ступенів " + No(number), place);
            // Village schools: distinct villages of the district.
            std::vector<std::size_t> order(villages.size());
            // A partial Fisher–Yates shuffle over order gives count − centre distinct villages.
            for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
            const std::int64_t centre = RuralCentreSchools(count);
            for (std::int64_t k = 0; k < count - centre; ++k) {
              const std::size_t j = static_cast<std::size_t>(k) + rng.Below(order.size() - static_cast<std::size_t>(k));
              std::swap(order[static_cast<std::size_t>(k)], order[j]);
              const std::size_t v = order[static_cast<std::size_t>(k)];
              // Place code: five digits of the area, '8', the two-digit village number and "01";
              // village 4 gives "…80401", which the Writer decodes.
              add(type, std::string(villages[v].adjective) + " загальноосвітня школа І-ІІІ ступенів" + council,
                  area.code.substr(0, 5) + "8" + TwoDigits(static_cast<int>(v + 1)) + "01");
            }
            continue;
          }
          for (int n : TakeSorted(pool, count)) {
            // A rural school of another type is numbered only when its district has more than one
            // of that type.
            const std::string number = pool.Count() > 1 ? base::Cat(" ", No(n)) : "";
            switch (type) {
              case 3: add(type, f + " спеціалізована школа І-ІІІ ступенів" + number + council, place); break;
              case 5: add(type, f + " спеціальна загальноосвітня школа" + number + council, place); break;
              case 8: add(type, f + " гімназія" + number + council, place); break;
              // Lyceum and collegium are masculine nouns, so they take the masculine adjective.
              case 9: add(type, m + " ліцей" + number + council, place); break;
              default: add(type, m + " колегіум" + number + council, place); break;
            }
          }
          continue;
        }
        // A city with a single gymnasium, lyceum or collegium names it without a number; a single
        // lyceum or collegium may get a kind word.
        const bool single = pool.Count() == 1;
        for (int n : TakeSorted(pool, count)) {
          const std::string number = No(n);
          switch (type) {
            case 1:
              add(type, secondaryStyle[area.city] ? f + " середня загальноосвітня школа " + number
                                                  : f + " загальноосвітня школа І-ІІІ ступенів " + number,
                  area.code);
              break;
            case 3:
              // Most specialised schools name a subject of deeper study; the rest get the shorter
              // name.
              if (rng.Chance(700))
                add(type, f + " спеціалізована школа І-ІІІ ступенів " + number + " з поглибленим вивченням " +
                              std::string(kSpecialisations[rng.Below(kSpecialisations.size())]),
                    area.code);
              else
                add(type, f + " спеціалізована загальноосвітня школа " + number, area.code);
              break;
            case 5: add(type, f + " спеціальна загальноосвітня школа " + number, area.code); break;
            case 8: add(type, single ? f + " гімназія" : f + " гімназія " + number, area.code); break;
            case 9:
              add(type,
                  single ? m + " " + std::string(kLyceumKinds[rng.Below(kLyceumKinds.size())]) + "ліцей"
                         : m + " ліцей " + number,
                  area.code);
              break;
            default:
              add(type,
                  single ? m + " " + std::string(kCollegiumKinds[rng.Below(kCollegiumKinds.size())]) + "колегіум"
                         : m + " колегіум " + number,
                  area.code);
              break;
          }
        }
      }
      // Counts the schools added for this area, all of which follow firstSchool.
      area.schoolCount = static_cast<std::uint32_t>(pop_.schools.size()) - area.firstSchool;
    }
  }

  // Ordinary schools of a rural district that stand in its centre; the others are in villages.
  static std::int64_t RuralCentreSchools(std::int64_t ordinary) {
    // 1 centre school below 10 ordinary schools, 2 from 10 and 3 from 20, never more than there
    // are: 12 gives 2 in the centre and 10 in villages.
    return std::min<std::int64_t>(ordinary, 1 + (ordinary >= 10) + (ordinary >= 20));
  }

  // Graduates per school, by type and place.
  void CreateCandidates() {
    // Candidates come in contiguous runs per school, each starting at firstCandidate, with 1-based
    // ids in creation order.
    Rng rng(Seed(kTagSizes));
    for (School& school : pop_.schools) {
      const Area& area = pop_.areas[school.area];
      // Village ordinary schools are small; the centre's and the cities' are larger.
      const bool village = area.kind == AreaKind::Rural && school.placeCode[5] == '8';
      std::int64_t size = 0;
      switch (school.typeId) {
        case 1: size = village ? rng.Between(4, 16) : rng.Between(20, 72); break;
        case 3: size = rng.Between(30, 88); break;
        case 5: size = rng.Between(3, 14); break;
        case 8: size = rng.Between(35, 96); break;
        case 9: size = rng.Between(35, 105); break;
        default: size = rng.Between(25, 72); break;
      }
      school.firstCandidate = static_cast<std::uint32_t>(pop_.candidates.size());
      school.candidateCount = static_cast<std::uint32_t>(size);
      // Index from the school's offset in pop_.schools, which is fully built by now.
      const auto schoolIndex = static_cast<std::uint32_t>(&school - pop_.schools.data());
      for (std::int64_t k = 0; k < size; ++k) {
        Candidate c;
        c.id = static_cast<std::int32_t>(pop_.candidates.size() + 1);
        c.school = schoolIndex;
        pop_.candidates.push_back(c);
      }
    }
  }

  // Which schools have candidates in each subject (exactly the shipped counts), and which of
  // their candidates take it.
  void ChooseTakers() {
    // SelectExact and the quotas assume the full table; a territory list that yields another
    // school count is refused.
    if (pop_.schools.size() != static_cast<std::size_t>(kSubjectModels[0].target.schools))
      throw std::logic_error("population does not have the schools of the full table");
    // One bit per subject per candidate; 14 subjects fit in 16 bits.
    taken_.assign(pop_.candidates.size(), 0);

    // The pairs of area and school type, in area order.
    SelectionInput input;
    std::vector<std::size_t> pairOf(pop_.schools.size());
    {
      std::map<std::pair<std::uint32_t, std::int32_t>, std::size_t> pairIndex;
      for (std::size_t s = 0; s < pop_.schools.size(); ++s) {
        const School& school = pop_.schools[s];
        // A new pair's index is the map's size before insertion, so indices follow the order in
        // which schools first show a pair, that is, area order.
        auto [it, inserted] = pairIndex.try_emplace({school.area, school.typeId}, pairIndex.size());
        pairOf[s] = it->second;
      }
      input.pairs.resize(pairIndex.size());
      // The map is walked in key order, but each entry carries its own index, so every pair gets
      // its own area.
      for (const auto& [key, index] : pairIndex) input.pairs[index].area = key.first;
    }
    // There is one pair per type present in an area, so this equals the sum of type counts, 1611.
    if (input.pairs.size() != static_cast<std::size_t>(kSubjectModels[0].target.pairs))
      throw std::logic_error("population does not have the area rows of the full table");

    for (std::size_t subject = 0; subject < kSubjects.size(); ++subject) {
      const SubjectModel& model = kSubjectModels[subject];
      Rng rng(Seed(kTagSubject, subject));
      const auto& affinity = kTypeAffinity[static_cast<std::size_t>(model.affinityProfile)];

      // Groups: 0 is the country at large, then one per region rule of the subject.
      std::vector<GroupQuota> quotas(1);
      std::map<std::string_view, std::size_t> groupOfRegion;
      // The country's quota is the target minus the region rules: for SPA, 52 − 0 − 4 = 48 areas
      // and 56 − 0 − 6 = 50 pairs.
      GroupQuota rest{model.target.areas, model.target.pairs, 0};
      for (const RegionRule& rule : kRegionRules) {
        if (rule.subject != kSubjects[subject].code) continue;
        groupOfRegion[rule.region] = quotas.size();
        // A rule's region becomes its own group with a fixed quota; {0, 0, 0} keeps Vinnytsia out
        // of Spanish.
        quotas.push_back(rule.quota);
        rest.areas -= rule.quota.areas;
        rest.pairs -= rule.quota.pairs;
      }
      quotas[0] = rest;

      input.areas.assign(pop_.areas.size(), {});
      for (std::size_t a = 0; a < pop_.areas.size(); ++a) {
        const Area& area = pop_.areas[a];
        auto group = groupOfRegion.find(area.regionCode);
        input.areas[a].group = group == groupOfRegion.end() ? 0 : group->second;
        std::uint64_t weight = 0;
        // An area weighs the sum of its schools' type affinities, scaled by urbanAffinity or 10
        // and by 4 for eastern subjects in the east.
        for (const School& school : pop_.SchoolsOf(area)) weight += affinity[TypeSlot(school.typeId)];
        weight *= static_cast<std::uint64_t>(plans_[a].profile.urban ? model.urbanAffinity : 10);
        const bool east = std::find(kEasternRegions.begin(), kEasternRegions.end(), area.regionCode) !=
                          kEasternRegions.end();
        if (model.eastern && east) weight *= 4;
        input.areas[a].weight = weight;
      }
      // Pair weights are reset each subject, then summed from their schools' affinities below.
      for (auto& pair : input.pairs) pair.weight = 0;
      input.schools.assign(pop_.schools.size(), {});
      for (std::size_t s = 0; s < pop_.schools.size(); ++s) {
        const School& school = pop_.schools[s];
        const std::uint64_t a = affinity[TypeSlot(school.typeId)];
        input.pairs[pairOf[s]].weight += a;
        // The +1 keeps every school's weight above 0, so SelectExact may choose any of them.
        input.schools[s] = {pairOf[s], rng.Jitter(a * school.candidateCount * 10, 500, 1500) + 1};
      }

      // Throws std::invalid_argument when the structure cannot meet the subject's counts.
      const std::vector<bool> chosen = SelectExact(input, quotas, model.target.schools, rng);

      // Takers get a separate stream, so the school choice and the taker choice do not shift each
      // other's draws.
      Rng takers(Seed(kTagTakers, subject));
      std::vector<std::uint32_t> order;
      for (std::size_t s = 0; s < pop_.schools.size(); ++s) {
        if (!chosen[s]) continue;
        const School& school = pop_.schools[s];
        const std::uint32_t n = school.candidateCount;
        std::uint32_t k = n;
        if (model.takePerMille < 1000) {
          // k starts at 1, so every chosen school has at least one taker and appears in the
          // subject's tables.
          k = 1;
          for (std::uint32_t i = 1; i < n; ++i) k += takers.Chance(static_cast<std::uint32_t>(model.takePerMille));
        }
        order.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) order[i] = i;
        // A partial Fisher–Yates shuffle marks k distinct candidates of the school.
        for (std::uint32_t i = 0; i < k; ++i) {
          std::swap(order[i], order[i + takers.Below(n - i)]);
          taken_[school.firstCandidate + order[i]] |= static_cast<std::uint16_t>(1u << subject);
        }
      }
    }
  }

  void Score() {
    // Area and school effects: some areas and schools do better than others.
    std::vector<std::int32_t> areaEffect(pop_.areas.size());
    std::vector<std::int32_t> schoolEffect(pop_.schools.size());
    Rng effects(Seed(kTagEffects));
    for (std::size_t a = 0; a < pop_.areas.size(); ++a)
      areaEffect[a] = plans_[a].profile.effect + effects.NormalMilli() / 5;
    // By kModelSchoolTypes slot: type 5 lies well below ordinary schools, the others above.
    static constexpr std::array<std::int32_t, 6> kTypeEffect = {0, 300, -900, 400, 450, 400};
    for (std::size_t s = 0; s < pop_.schools.size(); ++s) {
      const School& school = pop_.schools[s];
      const bool village = pop_.areas[school.area].kind == AreaKind::Rural && school.placeCode[5] == '8';
      // Village schools lose a further 100 thousandths.
      schoolEffect[s] = kTypeEffect[TypeSlot(school.typeId)] + (village ? -100 : 0) + effects.NormalMilli() / 4;
    }

    for (Candidate& candidate : pop_.candidates) {
      const std::uint16_t mask = taken_[static_cast<std::size_t>(candidate.id - 1)];
      candidate.firstScore = static_cast<std::uint32_t>(pop_.scores.size());
      // Seeded by candidate id, so one candidate's scores do not depend on how many draws others
      // took.
      Rng rng(Seed(kTagScores, static_cast<std::uint64_t>(candidate.id)));
      const std::size_t s = candidate.school;
      const std::size_t a = pop_.schools[s].area;
      // One ability per candidate across subjects, so a candidate's results go together.
      const std::int32_t ability = rng.NormalMilli() * 4 / 5;
      for (std::size_t subject = 0; subject < kSubjects.size(); ++subject) {
        if ((mask & (1u << subject)) == 0) continue;
        const SubjectModel& model = kSubjectModels[subject];
        // Urban candidates gain half the gap and rural ones lose half, so the two differ by
        // urbanGap.
        const std::int32_t urban = plans_[a].profile.urban ? model.urbanGap / 2 : -model.urbanGap / 2;
        const std::int32_t z = areaEffect[a] + schoolEffect[s] + ability + model.shift + urban +
                               rng.NormalMilli() * model.noise / 1000;
        // Scores follow subject order, and each lies in 200 … 400 half points.
        pop_.scores.push_back({static_cast<std::uint8_t>(subject), static_cast<std::uint16_t>(HalfPointsOf(z))});
      }
      candidate.scoreCount = static_cast<std::uint32_t>(pop_.scores.size()) - candidate.firstScore;
    }
  }

  Population pop_;
  // plans_[a] describes pop_.areas[a] and is filled by CollectAreas.
  std::vector<AreaPlan> plans_;    // parallel to pop_.areas
  // Indexed by candidate id − 1; bit s set means subject s is taken.
  std::vector<std::uint16_t> taken_;  // per candidate, bit per subject
};

} // namespace

Population BuildPopulation(std::vector<Territory> territories, std::uint64_t seed) {
  return Builder(std::move(territories), seed).Build();
}

} // namespace sampledata
