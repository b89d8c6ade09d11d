// Numbers under display formats: exact decimal rounding, grouping and the locale's marks.
#include <gtest/gtest.h>

#include <QLocale>

#include <ostream>
#include <string>
#include <string_view>

#include "controls/display_format.h"
#include "memdata/variant.h"

namespace controls {
namespace {

struct FormatCase {
  const char* value;
  const char* format;
  const char* english;    // en_US
  const char* ukrainian;  // uk_UA: space-like group mark, decimal comma
};

// How GoogleTest shows a case's parameter (CTest repeats it beside the test's name).
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.value << " under \"" << c.format << "\""; }

// A case's name as GoogleTest prints it: the value and the format spelled in letters and
// digits, e.g. "minus0p125_as_c0p00" for -0.125 under ",0.00".
std::string CaseName(const FormatCase& c) {
  auto spell = [](std::string_view text) {
    std::string out;
    for (char ch : text) {
      if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
        out += ch;
        continue;
      }
      switch (ch) {
        case '.': out += "p"; break;
        case ',': out += "c"; break;
        case '-': out += "minus"; break;
        case '#': out += "h"; break;
        case ';': out += "_or_"; break;
        case '(': out += "L"; break;
        case ')': out += "R"; break;
        case '\'': out += "q"; break;
        default: out += "_"; break;
      }
    }
    return out;
  };
  const std::string format = *c.format ? spell(c.format) : std::string("general");
  return spell(c.value) + "_as_" + format;
}

class DisplayFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DisplayFormatTest, FormatsInTheLocale) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatDecimalText(c.value, QString::fromLatin1(c.format), QLocale(QLocale::English, QLocale::UnitedStates)),
            QString::fromUtf8(c.english));
  QString uk = FormatDecimalText(c.value, QString::fromLatin1(c.format), QLocale(QLocale::Ukrainian, QLocale::Ukraine));
  uk.replace(QChar(0x00A0), QChar(u' ')).replace(QChar(0x202F), QChar(u' '));
  EXPECT_EQ(uk, QString::fromUtf8(c.ukrainian));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayFormatTest,
    ::testing::Values(
        // The percentage columns' format: thousands grouped, always two decimals.
        FormatCase{"12.5", ",0.00", "12.50", "12,50"}, FormatCase{"1234567.891", ",0.00", "1,234,567.89", "1 234 567,89"},
        FormatCase{"0", ",0.00", "0.00", "0,00"}, FormatCase{"100", ",0.00", "100.00", "100,00"},
        FormatCase{"33.333333333333", ",0.00", "33.33", "33,33"},
        // Halves go away from zero on the exact digits (0.125 has no exact double).
        FormatCase{"0.125", ",0.00", "0.13", "0,13"}, FormatCase{"-0.125", ",0.00", "-0.13", "-0,13"},
        FormatCase{"2.675", "0.00", "2.68", "2,68"}, FormatCase{"999.995", ",0.00", "1,000.00", "1 000,00"},
        FormatCase{"9.995", "0.00", "10.00", "10,00"},
        // A value that rounds to zero loses its sign.
        FormatCase{"-0.004", ",0.00", "0.00", "0,00"},
        // Optional digits, integers, literals and sections.
        FormatCase{"0.5", "#.##", ".5", ",5"}, FormatCase{"1.50", "0.##", "1.5", "1,5"}, FormatCase{"12.5", "0", "13", "13"},
        FormatCase{"7", "000", "007", "007"}, FormatCase{"42", "0 'pts'", "42 pts", "42 pts"},
        FormatCase{"-3", "0.0;(0.0)", "(3.0)", "(3,0)"}, FormatCase{"0", "0.0;(0.0);'none'", "none", "none"},
        FormatCase{"1234.5", "", "1234.5", "1234,5"}, FormatCase{"-1234.50", "", "-1234.5", "-1234,5"}),
    [](const ::testing::TestParamInfo<FormatCase>& tested) { return CaseName(tested.param); });

TEST(FormatNumberTest, TakesEveryNumericValueKind) {
  const QLocale en(QLocale::English, QLocale::UnitedStates);
  const QString fmt = QStringLiteral(",0.00");
  EXPECT_EQ(FormatNumber(memdata::Variant(), fmt, en), QString());
  EXPECT_EQ(FormatNumber(memdata::Variant(1234), fmt, en), QStringLiteral("1,234.00"));
  EXPECT_EQ(FormatNumber(memdata::Variant(static_cast<long long>(5000000000LL)), fmt, en), QStringLiteral("5,000,000,000.00"));
  EXPECT_EQ(FormatNumber(memdata::Variant::Decimal("0.005"), fmt, en), QStringLiteral("0.01"));
  // A double's digits come out in fixed notation, never with an exponent.
  EXPECT_EQ(FormatNumber(memdata::Variant(1e20), fmt, en), QStringLiteral("100,000,000,000,000,000,000.00"));
  EXPECT_EQ(FormatNumber(memdata::Variant(0.1), QString(), en), QStringLiteral("0.1"));
  EXPECT_EQ(FormatNumber(memdata::Variant(std::string("12.345")), fmt, en), QStringLiteral("12.35"));
  EXPECT_EQ(FormatNumber(memdata::Variant(std::string("n/a")), fmt, en), QStringLiteral("n/a"));
}

} // namespace
} // namespace controls
