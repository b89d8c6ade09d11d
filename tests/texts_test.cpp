// The registry of the controls' built-in texts: English until translated, translations
// replaced as a whole, and subscribers told of every change.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "controls/texts.h"

namespace {

// Clears the translation before and after each test, so neither a translation nor its
// notifications leak between tests.
class Texts : public testing::Test {
protected:
  void SetUp() override { controls::ApplyTranslation(nullptr); }
  void TearDown() override { controls::ApplyTranslation(nullptr); }
};

TEST_F(Texts, EnglishUntilTranslatedAndAgainAfter) {
  EXPECT_EQ(controls::Text("cxSGridSortColumnAsc"), "Sort Ascending");
  EXPECT_EQ(controls::TextByName("cxSGridSortColumnAsc"), "Sort Ascending");
  // TextByName returns an empty optional for a name the registry does not know.
  EXPECT_FALSE(controls::TextByName("cxSNoSuchText"));

  const std::map<std::string, std::string, std::less<>> uk = {{"cxSGridSortColumnAsc", "Сортувати за зростанням"},
                                                              {"cxSNoSuchText", "нікому"}};
  controls::ApplyTranslation([&](std::string_view name) -> std::optional<std::string> {
    auto it = uk.find(name);
    return it == uk.end() ? std::nullopt : std::optional<std::string>(it->second);
  });
  EXPECT_EQ(controls::Text("cxSGridSortColumnAsc"), "Сортувати за зростанням");
  EXPECT_EQ(controls::TextByName("cxSGridSortColumnAsc"), "Сортувати за зростанням");
  // A name the translator does not cover falls back to its English text.
  EXPECT_EQ(controls::Text("cxSGridSortColumnDesc"), "Sort Descending");
  EXPECT_FALSE(controls::TextByName("cxSNoSuchText")) << "a translation does not make a text";

  controls::ApplyTranslation(nullptr);
  EXPECT_EQ(controls::Text("cxSGridSortColumnAsc"), "Sort Ascending");
}

TEST_F(Texts, SubscribersHearOfEveryChangeWhileSubscribed) {
  int a = 0, b = 0;
  controls::TextsSubscription second;
  auto first = controls::TextsChanged([&] {
    ++a;
    second.Reset(); // a callback may end another subscription
  });
  second = controls::TextsChanged([&] { ++b; });
  // Even clearing an empty translation notifies subscribers. Callbacks run in subscription order:
  // the first resets the second before its turn, so b stays 0.
  controls::ApplyTranslation(nullptr);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0) << "ended before its turn";

  // A callback that ends its own subscription and moves the handle.
  controls::TextsSubscription self;
  int c = 0;
  self = controls::TextsChanged([&] {
    ++c;
    self.Reset();
  });
  controls::TextsSubscription moved = std::move(first);
  controls::ApplyTranslation(nullptr);
  // Two more notifications: the moved handle keeps the first callback, bringing a to 3, while the
  // self-ending one runs only once.
  controls::ApplyTranslation(nullptr);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(a, 3) << "a moved subscription stays";
  {
    // The handle is destroyed at the end of the block, which ends its subscription.
    auto scoped = controls::TextsChanged([&] { ++b; });
  }
  controls::ApplyTranslation(nullptr);
  EXPECT_EQ(b, 0) << "a dropped subscription hears nothing";
}

} // namespace
