// Collation keys must order texts exactly as the collator does, or a view sorted through
// keys would disagree with a search that collates directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "memdata/codepage.h"
#include "memdata/collation.h"

namespace {

using memdata::CompareUtf16;
using memdata::SortKeyUtf16;
using memdata::Utf8ToUtf16;

int Sign(int v) { return (v > 0) - (v < 0); }

int KeyOrder(const std::string& a, const std::string& b) { return Sign(std::strcmp(a.c_str(), b.c_str())); }

class SortKeyTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = memdata::CollationLocale();
    memdata::SetCollationLocale("uk_UA");
  }
  void TearDown() override { memdata::SetCollationLocale(saved_); }
  std::string saved_;
};

TEST_F(SortKeyTest, KeysOrderLikeTheCollatorForEveryPair) {
  const std::vector<std::string> texts = {
      "Київ", "київ", "КИЇВ", "Житомир", "ґанок", "Гайсин", "Іршава", "Ірпінь", "ірпінь", "Ізюм", "Єнакієве",
      "Енергодар", "Яготин", "Ямпіль", "Apple", "apple", "Zebra", "м.Жмеринка", "м. Жмеринка", "ліцей №1",
      "ліцей №10", "ліцей №2", "", " ", "Ї", "І", "И", "Ь", "Щ", "а", "А",
      // Marks that weigh nothing at the first level, in every apostrophe.
      "Мар'янівка", "Мар’янівка", "Марʼянівка", "МАР'ЯНІВКА", "Марянівка", "Марківка", "Кам'янець-Подільський",
      "Кам'янець Подільський", "Камянець-Подільський", "-", "'"};
  for (bool caseless : {false, true}) {
    for (const auto& a : texts) {
      for (const auto& b : texts) {
        std::u16string ua = Utf8ToUtf16(a), ub = Utf8ToUtf16(b);
        EXPECT_EQ(Sign(CompareUtf16(ua, ub, caseless)), KeyOrder(SortKeyUtf16(ua, caseless), SortKeyUtf16(ub, caseless)))
            << a << " vs " << b << (caseless ? " (case ignored)" : "");
      }
    }
  }
}

TEST_F(SortKeyTest, CaseIgnoredKeysMatchAndNationalOrderHolds) {
  auto key = [](const char* s, bool caseless) { return SortKeyUtf16(Utf8ToUtf16(s), caseless); };
  EXPECT_EQ(key("Київ", true), key("КИЇВ", true));
  EXPECT_NE(key("Київ", false), key("КИЇВ", false));
  // Ukrainian alphabet: г < ґ < д, е < є < ж, и < і < ї < й.
  std::vector<std::string> letters = {"й", "ї", "і", "и", "ж", "є", "е", "д", "ґ", "г"};
  std::sort(letters.begin(), letters.end(),
            [&](const std::string& a, const std::string& b) { return key(a.c_str(), true) < key(b.c_str(), true); });
  EXPECT_EQ(letters, (std::vector<std::string>{"г", "ґ", "д", "е", "є", "ж", "и", "і", "ї", "й"}));
}

TEST_F(SortKeyTest, KeyEndsInItsOnlyZeroByteAndAppends) {
  std::string out = "prefix";
  memdata::AppendSortKeyUtf16(Utf8ToUtf16("середня загальноосвітня школа-інтернат"), true, out);
  ASSERT_GT(out.size(), 7u);
  EXPECT_EQ(out.substr(0, 6), "prefix");
  EXPECT_EQ(out.back(), '\0');
  EXPECT_EQ(out.find('\0', 6), out.size() - 1);
  // A long text needs the retry with the size the collator asked for.
  std::u16string longText(2000, u'ї');
  std::string k = SortKeyUtf16(longText, false);
  EXPECT_EQ(k.find('\0'), k.size() - 1);
  EXPECT_EQ(Sign(CompareUtf16(longText, longText + u"а", false)), KeyOrder(k, SortKeyUtf16(longText + u"а", false)));
}

} // namespace
