/*
 * Checks the fixed-point helpers behind the sample data. Percent turns a count out of a total into
 * a percentage printed with at most twelve decimal places, rounded half up. Decimal12 prints any
 * 64-bit value scaled by 10^12. BandOfHalfPoints maps a score given in half points onto one of ten
 * bands. Each helper has a parameterised suite listing cases with their expected result, and a
 * separate test for the inputs that throw.
 */
#include "tools/sampledata/decimal.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace sampledata {
namespace {

// One case: a count out of a total, and the exact text Percent must print for it.
struct PercentCase {
  std::uint64_t count;
  std::uint64_t total;
  const char* text;
};

class PercentTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PercentTest, RoundsHalfUpToTwelvePlaces) {
  const PercentCase& c = GetParam();
  EXPECT_EQ(Percent(c.count, c.total).ToString(), c.text) << c.count << "/" << c.total;
}

// The halfway cases use powers of two because 100/32768 is exactly 0.0030517578125. That ends on a
// 5 in the thirteenth place, so half-up rounding is tested without repeating digits blurring it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PercentTest,
    ::testing::Values(
        PercentCase{1, 3, "33.333333333333"},        // 3 after the 12th place: down
        PercentCase{2, 3, "66.666666666667"},        // 6 after: up
        PercentCase{1, 7, "14.285714285714"},        // …714|2857: down
        PercentCase{6, 7, "85.714285714286"},        // …285|714: up
        PercentCase{1, 32768, "0.003051757813"},     // exactly 0.0030517578125: the half goes up
        PercentCase{3, 32768, "0.009155273438"},     // exactly 0.0091552734375
        PercentCase{1, 16384, "0.006103515625"},     // exact in twelve places
        PercentCase{1, 200000000000000, "0.000000000001"},  // exactly 5e-13: up
        PercentCase{1, 200000000000001, "0"},               // just under 5e-13: down to zero
        PercentCase{19999999999999, 200000000000000, "10"},  // 9.9999999999995: carries into the units
        PercentCase{1, 8, "12.5"},                   // trailing zeros dropped
        PercentCase{5, 5, "100"},
        PercentCase{0, 5, "0"},
        PercentCase{123456789, 123456789, "100"}));

// A zero total, a count above its total and a total of 2^57 or more are all rejected. 2^57 − 1 is
// the largest total accepted, and it still gives exactly 100.
TEST(PercentTest, RejectsTotalsItCannotHandle) {
  EXPECT_THROW(Percent(0, 0), std::invalid_argument);
  EXPECT_THROW(Percent(4, 3), std::invalid_argument);
  EXPECT_THROW(Percent(1, std::uint64_t{1} << 57), std::invalid_argument);
  EXPECT_NO_THROW(Percent((std::uint64_t{1} << 57) - 1, (std::uint64_t{1} << 57) - 1));
  EXPECT_EQ(Percent((std::uint64_t{1} << 57) - 1, (std::uint64_t{1} << 57) - 1).ToString(), "100");
}

// The stored integer is the value times 10^12, so 12,340,000,000,000 prints as 12.34. INT64_MIN,
// the most negative value, must still print all its digits.
TEST(Decimal12Test, TextOfScaledValues) {
  EXPECT_EQ(Decimal12{0}.ToString(), "0");
  EXPECT_EQ(Decimal12{1}.ToString(), "0.000000000001");
  EXPECT_EQ(Decimal12{-500000000000}.ToString(), "-0.5");
  EXPECT_EQ(Decimal12{100'000'000'000'000}.ToString(), "100");
  EXPECT_EQ(Decimal12{12'340'000'000'000}.ToString(), "12.34");
  EXPECT_EQ(Decimal12{INT64_MIN}.ToString(), "-9223372.036854775808");
}

// halfPoints is twice the score, as the trace message shows by dividing by 2, so 247 stands for
// 123.5 and 248 for 124.
struct BandCase {
  int halfPoints;
  int band;
};

class BandTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandTest, BoundsOfTheTenBands) {
  EXPECT_EQ(BandOfHalfPoints(GetParam().halfPoints), GetParam().band) << GetParam().halfPoints / 2.0;
}

// Each pair gives the first and last half-point value of a band: band 1 spans 200–247, and band 10
// is the single value 400.
INSTANTIATE_TEST_SUITE_P(Bounds, BandTest,
                         ::testing::Values(BandCase{200, 1}, BandCase{247, 1}, BandCase{248, 2}, BandCase{271, 2},
                                           BandCase{272, 3}, BandCase{300, 3}, BandCase{301, 4}, BandCase{323, 4},
                                           BandCase{324, 5}, BandCase{345, 5}, BandCase{346, 6}, BandCase{366, 6},
                                           BandCase{367, 7}, BandCase{380, 7}, BandCase{381, 8}, BandCase{390, 8},
                                           BandCase{391, 9}, BandCase{399, 9}, BandCase{400, 10}));

// The scale runs from 200 to 400 half points, and anything outside it throws out_of_range,
// including 0.
TEST(BandTest, OutsideTheScaleThrows) {
  EXPECT_THROW(BandOfHalfPoints(199), std::out_of_range);
  EXPECT_THROW(BandOfHalfPoints(401), std::out_of_range);
  EXPECT_THROW(BandOfHalfPoints(0), std::out_of_range);
}

} // namespace
} // namespace sampledata
