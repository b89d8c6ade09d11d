// The view filter's decisions for one cell: picked values, blanks, and custom conditions on
// text (national alphabet order, case ignored) and on numbers.
#include <gtest/gtest.h>

#include <QLocale>

#include "controls/grid_filter.h"

namespace controls {
namespace {

using Op = TFilterOperator;

// A text cell counts as blank only when its text is empty, and it never carries a number. A number
// cell keeps both its display text and its value and is never blank. A blank cell has a null text
// and no value.
TFilterCell Text(const char* t) { return {QString::fromUtf8(t), *t == 0, std::nullopt}; }
TFilterCell Number(double v, const char* shown) { return {QString::fromUtf8(shown), false, v}; }
TFilterCell Blank() { return {QString(), true, std::nullopt}; }

// One row of the table below: numeric tells FilterAccepts whether the column compares by value,
// accepted is the expected answer, and what labels the failure message.
struct Case {
  TColumnFilter filter;
  TFilterCell cell;
  bool numeric;
  bool accepted;
  const char* what;
};

// A filter built from one condition, with the value taken from UTF-8 so Cyrillic operands survive.
TColumnFilter Cond(Op op, const char* v) { return TColumnFilter::OfCondition({op, QString::fromUtf8(v)}); }

TEST(FilterAcceptsTest, Cases) {
  // English (US) locale: "1,234.5" reads as a grouped number, while the case for "12,5" shows that
  // a decimal comma is still accepted.
  const QLocale en(QLocale::English, QLocale::UnitedStates);
  const Case cases[] = {
      {TColumnFilter(), Blank(), false, true, "no filter takes everything"},
      {TColumnFilter::OfValue("ліцей"), Text("ліцей"), false, true, "picked value"},
      {TColumnFilter::OfValue("ліцей"), Text("Ліцей"), false, false, "picked value is exact"},
      {TColumnFilter::OfValue("ліцей"), Blank(), false, false, "picked value rejects blanks"},
      {TColumnFilter::OfKind(TColumnFilter::Kind::Blanks), Blank(), false, true, "blanks"},
      {TColumnFilter::OfKind(TColumnFilter::Kind::Blanks), Text("x"), false, false, "blanks reject text"},
      {TColumnFilter::OfKind(TColumnFilter::Kind::NonBlanks), Text("x"), false, true, "non-blanks"},
      {TColumnFilter::OfKind(TColumnFilter::Kind::NonBlanks), Blank(), false, false, "non-blanks reject blanks"},
      {Cond(Op::Equal, "КИЇВ"), Text("Київ"), false, true, "equal ignores case"},
      {Cond(Op::Less, "Ґанок"), Text("Гайсин"), false, true, "г before ґ"},
      {Cond(Op::Less, "Ґанок"), Text("Дубно"), false, false, "д after ґ"},
      {Cond(Op::Greater, "Ірпінь"), Text("Їжакевич"), false, true, "ї after і"},
      {Cond(Op::Less, "а"), Blank(), false, false, "blank is not less than anything"},
      {Cond(Op::Like, "%школа №1_"), Text("Загальноосвітня школа №12"), false, true, "like with both wildcards"},
      {Cond(Op::Like, "%школа №1_"), Text("Загальноосвітня школа №1"), false, false, "_ needs one character"},
      {Cond(Op::Like, "ШКОЛА%"), Text("школа-інтернат"), false, true, "like ignores case"},
      {Cond(Op::Like, "a.c"), Text("abc"), false, false, "regex marks are plain characters"},
      {Cond(Op::NotLike, "%ліцей%"), Text("гімназія"), false, true, "not like"},
      {Cond(Op::BeginsWith, "гім"), Text("Гімназія №3"), false, true, "begins with"},
      {Cond(Op::EndsWith, "№3"), Text("Гімназія №3"), false, true, "ends with"},
      {Cond(Op::Contains, "НАЗІ"), Text("Гімназія №3"), false, true, "contains"},
      {Cond(Op::NotContains, "ліцей"), Text("Гімназія №3"), false, true, "does not contain"},
      {Cond(Op::IsNull, ""), Blank(), false, true, "is blank"},
      {Cond(Op::IsNotNull, ""), Blank(), false, false, "is not blank"},
      // Numbers compare as numbers, not as texts ("9.50" would follow "10.00" as text).
      {Cond(Op::Less, "10"), Number(9.5, "9.50"), true, true, "9.5 < 10"},
      {Cond(Op::Greater, "9.5"), Number(10, "10.00"), true, true, "10 > 9.5"},
      {Cond(Op::GreaterEqual, "1,234.5"), Number(1234.5, "1,234.50"), true, true, "grouped input in the locale"},
      {Cond(Op::Equal, "12,5"), Number(12.5, "12.50"), true, true, "decimal comma read too"},
      {Cond(Op::Equal, "abc"), Number(1, "1.00"), true, false, "a condition that is no number matches nothing"},
      {Cond(Op::NotEqual, "abc"), Number(1, "1.00"), true, true, "...and differs from everything"},
      {Cond(Op::Greater, "0"), Blank(), true, false, "blank number"},
      {Cond(Op::BeginsWith, "1,2"), Number(1234, "1,234.00"), true, true, "text operators use the display text"},
      {TColumnFilter::OfCondition({Op::Greater, "10"}, TFilterCondition{Op::Less, "20"}), Number(15, "15.00"), true, true, "and"},
      {TColumnFilter::OfCondition({Op::Greater, "10"}, TFilterCondition{Op::Less, "20"}), Number(25, "25.00"), true, false, "and fails"},
      {TColumnFilter::OfCondition({Op::Less, "10"}, TFilterCondition{Op::Greater, "20"}, true), Number(25, "25.00"), true, true, "or"},
      {TColumnFilter::OfCondition({Op::Less, "10"}, TFilterCondition{Op::Greater, "20"}, true), Number(15, "15.00"), true, false, "or fails"},
  };
  // Uses EXPECT rather than ASSERT, so one wrong case does not stop the rest, and each failure
  // carries its own label.
  for (const Case& c : cases) EXPECT_EQ(FilterAccepts(c.filter, c.cell, c.numeric, en), c.accepted) << c.what;
}

// Each condition is described with the column name repeated, and the two are joined by "or" when
// OfCondition's third argument is true. An empty filter gives an empty string, not a phrase.
TEST(FilterAcceptsTest, DescribesWhatItDoes) {
  EXPECT_EQ(DescribeFilter("Type", TColumnFilter::OfValue("ліцей")), QString::fromUtf8("Type equals 'ліцей'"));
  EXPECT_EQ(DescribeFilter("Type", TColumnFilter::OfKind(TColumnFilter::Kind::Blanks)), QStringLiteral("Type is blank"));
  // Two conditions joined with "or": "C is greater than '1'" and "C is less than '5'" each name
  // the column, so the expected text repeats "C".
  EXPECT_EQ(DescribeFilter("C", TColumnFilter::OfCondition({Op::Greater, "1"}, TFilterCondition{Op::Less, "5"}, true)),
            QStringLiteral("C is greater than '1' or C is less than '5'"));
  EXPECT_EQ(DescribeFilter("C", TColumnFilter()), QString());
}

} // namespace
} // namespace controls
