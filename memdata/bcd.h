#pragma once
// The 34-byte packed decimal that BCD fields store: precision, sign and places, 64 digits.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace memdata {

struct TBcd {
  std::uint8_t Precision = 0;          // number of digits, 0..64; 0 is zero
  std::uint8_t SignSpecialPlaces = 0;  // bit 7 negative, bits 0..5 decimal places
  std::array<std::uint8_t, 32> Fraction{};  // two digits a byte, high nibble first

  bool IsNegative() const { return (SignSpecialPlaces & 0x80) != 0; }
  int Places() const { return SignSpecialPlaces & 0x3F; }
  int Digit(int i) const;  // 0..9; out-of-range nibbles read as 9, see bcd.cpp
  bool IsZero() const;

  friend bool operator==(const TBcd&, const TBcd&) = default;
};
static_assert(sizeof(TBcd) == 34, "TBcd is stored byte for byte");

// The layout in which a table stores a decimal: leading integer zeros and trailing
// fraction zeros dropped, one leading zero added when that leaves an odd number of digits,
// and zero as 10 digits with 2 places. Returns false when the text is not a plain decimal
// ("-12.50", "+3", ".5", "7.") or needs more than 64 digits or 63 places.
bool BcdFromString(std::string_view text, TBcd& out);

// Exact decimal text of the value: no exponent, no trailing fraction zeros, "0" for zero.
std::string BcdToString(const TBcd& value);

// The nearest double to the value, and the decimal with the fewest digits that reads back
// as the double.
double BcdToDouble(const TBcd& value);
bool BcdFromDouble(double value, TBcd& out);

// Compares values, not layouts: 1.50 equals 1.5.
int BcdCompare(const TBcd& a, const TBcd& b);

} // namespace memdata
