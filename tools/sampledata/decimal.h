#pragma once
// Percentages are stored as decimal(26,12). The tables built here and the database
// procedures that rebuild them must agree to the last digit, so the rounding lives in one
// place and is done in exact integer arithmetic.

#include <cstdint>
#include <string>

namespace sampledata {

inline constexpr int kPercentPlaces = 12;
inline constexpr std::int64_t kPercentScale = 1'000'000'000'000;  // 10^12

// A decimal with twelve places, held as its value times 10^12.
struct Decimal12 {
  std::int64_t scaled = 0;

  // Plain decimal text with the trailing fractional zeros removed: "33.333333333333",
  // "12.5", "100", "0", "-0.5".
  std::string ToString() const;

  friend bool operator==(Decimal12, Decimal12) = default;
};

// count × 100 / total, rounded half up to twelve places (the exact rational value, not a
// binary approximation). total must be positive and below 2^57, count at most total;
// anything else throws std::invalid_argument.
Decimal12 Percent(std::uint64_t count, std::uint64_t total);

// The score band (1 … 10) of a score given in half points (score × 2, 200 … 400).
// Throws std::out_of_range outside the scale.
int BandOfHalfPoints(int halfPoints);

} // namespace sampledata
