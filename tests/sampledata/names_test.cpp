/*
 * Checks the adjective helpers the sample data is named with. CityAdjective must turn each listed
 * city into its feminine adjective, including irregular ones that the ending rules alone would get
 * wrong. FeminineOf, MasculineOf and FeminineGenitiveOf switch an adjective's gender or case and
 * throw std::invalid_argument on a word they cannot handle. Villages must supply a list whose
 * names and adjectives are all distinct and long enough for the largest district.
 */
#include "tools/sampledata/names.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace sampledata {
namespace {

// One city and the feminine adjective that CityAdjective must return for it.
struct AdjectiveCase {
  const char* city;
  const char* adjective;
};

class CityAdjectiveTest : public ::testing::TestWithParam<AdjectiveCase> {};

TEST_P(CityAdjectiveTest, Feminine) { EXPECT_EQ(CityAdjective(GetParam().city), GetParam().adjective); }

// One city per ending rule, and irregular ones the rules would get wrong.
INSTANTIATE_TEST_SUITE_P(
    Cases, CityAdjectiveTest,
    ::testing::Values(AdjectiveCase{"Жмеринка", "Жмеринська"}, AdjectiveCase{"Вінниця", "Вінницька"},
                      AdjectiveCase{"Могилів-Подільський", "Могилів-Подільська"},
                      AdjectiveCase{"Луганськ", "Луганська"}, AdjectiveCase{"Донецьк", "Донецька"},
                      AdjectiveCase{"Харцизьк", "Харцизька"}, AdjectiveCase{"Харків", "Харківська"},
                      AdjectiveCase{"Київ", "Київська"}, AdjectiveCase{"Кременець", "Кременецька"},
                      AdjectiveCase{"Хмільник", "Хмільницька"}, AdjectiveCase{"Тернопіль", "Тернопільська"},
                      AdjectiveCase{"Умань", "Уманська"}, AdjectiveCase{"Прип'ять", "Прип'ятська"},
                      AdjectiveCase{"Олександрія", "Олександрійська"}, AdjectiveCase{"Коломия", "Коломийська"},
                      AdjectiveCase{"Полтава", "Полтавська"}, AdjectiveCase{"Суми", "Сумська"},
                      AdjectiveCase{"Житомир", "Житомирська"}, AdjectiveCase{"Кривий Ріг", "Криворізька"},
                      AdjectiveCase{"Біла Церква", "Білоцерківська"}, AdjectiveCase{"Стрий", "Стрийська"},
                      AdjectiveCase{"Черкаси", "Черкаська"}, AdjectiveCase{"Запоріжжя", "Запорізька"},
                      AdjectiveCase{"Одеса", "Одеська"}));

TEST(AdjectiveFormsTest, GenderAndCase) {
  EXPECT_EQ(FeminineOf("Барський"), "Барська");
  EXPECT_EQ(MasculineOf("Вінницька"), "Вінницький");
  EXPECT_EQ(FeminineGenitiveOf("Барська"), "Барської");
  // "Бар" has no adjective ending, so each of the three conversions must throw rather than return
  // a guess.
  EXPECT_THROW(FeminineOf("Бар"), std::invalid_argument);
  EXPECT_THROW(MasculineOf("Бар"), std::invalid_argument);
  EXPECT_THROW(FeminineGenitiveOf("Бар"), std::invalid_argument);
}

TEST(VillagesTest, EnoughDistinctNamesForTheLargestDistrict) {
  std::set<std::string_view> names, adjectives;
  for (const Village& v : Villages()) {
    names.insert(v.name);
    adjectives.insert(v.adjective);
    // Every village adjective must end in "ська" or "цька"; the streamed value names the offender
    // on failure.
    EXPECT_TRUE(v.adjective.ends_with("ська") || v.adjective.ends_with("цька")) << v.adjective;
  }
  // A set is as large as the list only if nothing in it repeats, so these two checks catch
  // duplicate names and duplicate adjectives.
  EXPECT_EQ(names.size(), Villages().size());
  EXPECT_EQ(adjectives.size(), Villages().size());
  // A rural district has at most 45 schools, one or more of them in its centre.
  EXPECT_GE(Villages().size(), 45u);
}

} // namespace
} // namespace sampledata
