/*
 * Builds in-memory tables for the demo: a territory tree, eight school types and pseudo-random
 * result rows. MakeRegions and MakeResults both take their codes from RegionId and AreaId, so
 * result rows point at territories in the tree when both are called with the same region and area
 * counts. Each builder opens its table, appends rows with Append and Post, and leaves the cursor
 * on the first record. Result rows come from a fixed linear congruential generator, so a seed
 * yields the same rows each run.
 */
#include "controls/demo/sample_data.h"

#include <array>
#include <cstdio>
#include <string>

#include "base/strings.h"
#include "memdata/field.h"

namespace controls::sample {

using memdata::TdxMemData;
using memdata::Variant;

namespace {

const std::array<const char*, 12> kRegionNames = {
    "Вінницька область", "Волинська область", "Дніпропетровська область", "Житомирська область",
    "Закарпатська область", "Запорізька область", "Івано-Франківська область", "Київська область",
    "Кіровоградська область", "Луганська область", "Львівська область", "Миколаївська область"};

const std::array<const char*, 16> kAreaNames = {
    "м.Жмеринка", "Барський район", "Бершадський район", "Вінницький район", "Гайсинський район",
    "м.Могилів-Подільський", "Іллінецький район", "Калинівський район", "Козятинський район",
    "Крижопільський район", "Ладижин", "Липовецький район", "Літинський район", "Ямпільський район",
    "Томашпільський район", "Чечельницький район"};

const std::array<const char*, 8> kTypeNames = {
    "середня загальноосвітня школа", "спеціалізована школа", "гімназія", "ліцей", "колегіум",
    "навчально-виховний комплекс", "спеціальна загальноосвітня школа", "вечірня (змінна) школа"};

struct Lcg {
  unsigned state;
  // Next keeps 24 bits of the new state after dropping the low 8, giving values 0..16777215.
  unsigned Next() {
    state = state * 1103515245u + 12345u;
    return (state >> 8) & 0xFFFFFF;
  }
};

// Appends one record, sets the listed fields by name, then posts; fields not listed stay unset.
void Post(TdxMemData& t, std::initializer_list<std::pair<const char*, Variant>> values) {
  t.Append();
  for (const auto& [name, v] : values) t.FieldByName(name).SetValue(v);
  t.Post();
}

} // namespace

std::string CountryId() { return "0000000000"; }

std::string RegionId(int region) {
  char buf[16];
  // Two digits of (region+1)*5 mod 100, then eight zeros: region 0 gives "0500000000" and region 3
  // gives "2000000000".
  std::snprintf(buf, sizeof buf, "%02d00000000", (region + 1) * 5 % 100);
  return buf;
}

std::string AreaId(int region, int area) {
  char buf[16];
  // The region's two digits, then (area+1)*10100 in eight digits: region 0, area 2 gives "05" +
  // "00030300".
  std::snprintf(buf, sizeof buf, "%02d%08d", (region + 1) * 5 % 100, (area + 1) * 10100);
  return buf;
}

std::unique_ptr<TdxMemData> MakeRegions(int regions, int areasPerRegion) {
  auto t = std::make_unique<TdxMemData>("mdRegions");
  t->Add<memdata::TStringField>("ID", 10);
  t->Add<memdata::TStringField>("ParentID", 10);
  t->Add<memdata::TStringField>("TerName", 150);
  t->Open();
  // The country row has no ParentID set, which makes it the tree's root.
  Post(*t, {{"ID", CountryId()}, {"TerName", "УКРАЇНА"}});
  for (int r = 0; r < regions; ++r) {
    Post(*t, {{"ID", RegionId(r)}, {"ParentID", CountryId()}, {"TerName", kRegionNames[static_cast<std::size_t>(r) % kRegionNames.size()]}});
    for (int a = 0; a < areasPerRegion; ++a) {
      std::string name = kAreaNames[static_cast<std::size_t>(a) % kAreaNames.size()];
      // The third area of the first region gets the long name that wraps in a narrow tree.
      if (r == 0 && a == 2) name = "Міськрада міста обласного значення Могилів-Подільський з підпорядкованими селищами";
      Post(*t, {{"ID", AreaId(r, a)}, {"ParentID", RegionId(r)}, {"TerName", name}});
    }
  }
  t->First();
  return t;
}

std::unique_ptr<TdxMemData> MakeTypes() {
  auto t = std::make_unique<TdxMemData>("mdSCType");
  t->Add<memdata::TIntegerField>("TypeID");
  t->Add<memdata::TStringField>("TypeName", 70);
  t->Open();
  for (std::size_t i = 0; i < kTypeNames.size(); ++i) Post(*t, {{"TypeID", static_cast<int>(i + 1)}, {"TypeName", kTypeNames[i]}});
  t->First();
  return t;
}

std::unique_ptr<TdxMemData> MakeResults(int rows, int regions, int areasPerRegion, unsigned seed) {
  auto t = std::make_unique<TdxMemData>("mdResults");
  t->Add<memdata::TStringField>("ID", 10);
  t->Add<memdata::TStringField>("ParentID", 10);
  t->Add<memdata::TStringField>("SCName", 255);
  t->Add<memdata::TIntegerField>("ScTypeID");
  for (int i = 1; i <= 10; ++i) t->Add<memdata::TBCDField>("C" + std::to_string(i) + "Per");
  t->Add<memdata::TIntegerField>("C");
  t->Open();
  Lcg rnd{seed};
  // std::max keeps the modulo below from dividing by zero when a count is 0.
  const int areas = std::max(1, regions * areasPerRegion);
  for (int i = 0; i < rows; ++i) {
    // The area is an index over all regions: with 12 areas per region, area 30 is region 2, local
    // area 6.
    const int area = static_cast<int>(rnd.Next() % static_cast<unsigned>(areas));
    const int region = area / std::max(1, areasPerRegion);
    const int type = static_cast<int>(rnd.Next() % kTypeNames.size()) + 1;
    const char* town = kAreaNames[static_cast<std::size_t>(rnd.Next()) % kAreaNames.size()];
    std::string name;
    // Each draw advances the generator, so changing the order of draws changes every later row for
    // the same seed.
    switch (rnd.Next() % 4) {
      case 0: name = std::string(kTypeNames[static_cast<std::size_t>(type - 1)]) + " І-ІІІ ступенів №" + std::to_string(rnd.Next() % 40 + 1) + " " + town; break;
      case 1: name = "Загальноосвітня школа №" + std::to_string(rnd.Next() % 300 + 1); break;
      case 2: name = std::string("ліцей \"") + town + "\""; break;
      default: name = std::string("гімназія ім. Т.Г. Шевченка ") + town + " районної ради " + kRegionNames[static_cast<std::size_t>(region) % kRegionNames.size()]; break;
    }
    // Ten shares in hundredths of a percent that add up to exactly 100.
    std::array<int, 10> part{};
    int left = 10000;
    for (int k = 0; k < 9; ++k) {
      // Each share takes at most a third of what is left (left/3+1 choices; left 10000 allows
      // 0..3333), and part[9] gets the remainder, so the sum stays 10000.
      const int take = left == 0 ? 0 : static_cast<int>(rnd.Next() % static_cast<unsigned>(left / 3 + 1));
      part[static_cast<std::size_t>(k)] = take;
      left -= take;
    }
    part[9] = left;
    t->Append();
    t->FieldByName("ID").SetValue(AreaId(region, area % std::max(1, areasPerRegion)));
    t->FieldByName("ParentID").SetValue(RegionId(region));
    t->FieldByName("SCName").SetValue(name);
    t->FieldByName("ScTypeID").SetValue(type);
    for (int k = 0; k < 10; ++k) {
      char buf[32];
      // Hundredths printed as a decimal string: 1234 becomes "12.34" and 5 becomes "0.05".
      std::snprintf(buf, sizeof buf, "%d.%02d", part[static_cast<std::size_t>(k)] / 100, part[static_cast<std::size_t>(k)] % 100);
      t->FieldByName(base::Cat("C", std::to_string(k + 1), "Per")).SetValue(Variant::Decimal(buf));
    }
    // The participant count is 1..250.
    t->FieldByName("C").SetValue(static_cast<int>(rnd.Next() % 250 + 1));
    t->Post();
  }
  t->First();
  return t;
}

} // namespace controls::sample
