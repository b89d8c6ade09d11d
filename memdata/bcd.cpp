/*
 * Converts the packed decimal to and from text and double, and compares two values. Split unpacks
 * the digits into trimmed integer and fraction strings, and Pack writes such strings back in the
 * stored layout. BcdFromDouble goes through BcdFromString, and BcdToDouble goes through
 * BcdToString. Precision and places are clamped to 64, so digit reads stay inside the 32 bytes.
 */
#include "memdata/bcd.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace memdata {

int TBcd::Digit(int i) const {
  // Digit i sits in byte i/2, even i in the high nibble: digit 3 is the low nibble of byte 1.
  std::uint8_t byte = Fraction[static_cast<std::size_t>(i / 2)];
  int d = (i % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
  // Tables loaded from outside bytes may carry nibbles above 9; reading them as 9 keeps every
  // conversion total without inventing an error the stream format does not know.
  return d > 9 ? 9 : d;
}

namespace {

int ClampedPrecision(const TBcd& v) { return v.Precision > 64 ? 64 : v.Precision; }

int ClampedPlaces(const TBcd& v) {
  int p = ClampedPrecision(v);
  // Places may exceed precision in loaded bytes; clamping keeps point = p - s from going negative.
  return v.Places() > p ? p : v.Places();
}

// The digits of a value split at the decimal point, without leading integer zeros and
// trailing fraction zeros.
struct Digits {
  std::string integer;
  std::string fraction;
  bool negative = false;
};

Digits Split(const TBcd& v) {
  Digits d;
  int p = ClampedPrecision(v);
  int s = ClampedPlaces(v);
  // Example: precision 4, places 2, digits 0,1,2,5 give integer "01" trimmed to "1" and fraction
  // "25".
  int point = p - s;
  for (int i = 0; i < point; ++i) d.integer.push_back(static_cast<char>('0' + v.Digit(i)));
  for (int i = point; i < p; ++i) d.fraction.push_back(static_cast<char>('0' + v.Digit(i)));
  std::size_t nz = d.integer.find_first_not_of('0');
  d.integer = nz == std::string::npos ? std::string() : d.integer.substr(nz);
  while (!d.fraction.empty() && d.fraction.back() == '0') d.fraction.pop_back();
  // A negative zero splits as not negative, so it prints "0" and compares equal to zero.
  d.negative = v.IsNegative() && !(d.integer.empty() && d.fraction.empty());
  return d;
}

bool Pack(const Digits& d, TBcd& out) {
  out = TBcd{};
  if (d.integer.empty() && d.fraction.empty()) {
    out.Precision = 10;
    out.SignSpecialPlaces = 2;
    return true;
  }
  std::string all = d.integer + d.fraction;
  // "12.5" gives "125", which is padded to "0125": precision 4, places 1.
  if (all.size() % 2 != 0) all.insert(all.begin(), '0');
  // The padded count is checked, so 64 digits is the most with padding included.
  if (all.size() > 64 || d.fraction.size() > 63) return false;
  out.Precision = static_cast<std::uint8_t>(all.size());
  // Fraction length is at most 63 here, so it fits the six place bits below the sign bit.
  out.SignSpecialPlaces = static_cast<std::uint8_t>(d.fraction.size() | (d.negative ? 0x80 : 0));
  for (std::size_t i = 0; i < all.size(); ++i) {
    auto digit = static_cast<std::uint8_t>(all[i] - '0');
    out.Fraction[i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? digit << 4 : digit);
  }
  return true;
}

} // namespace

bool TBcd::IsZero() const {
  int p = ClampedPrecision(*this);
  for (int i = 0; i < p; ++i)
    if (Digit(i) != 0) return false;
  return true;
}

bool BcdFromString(std::string_view text, TBcd& out) {
  Digits d;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    d.negative = text[i] == '-';
    ++i;
  }
  bool any = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    d.integer.push_back(text[i++]);
    any = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      d.fraction.push_back(text[i++]);
      any = true;
    }
  }
  // At least one digit and nothing left over is required, so "", "-", "." and "1e5" all fail.
  if (!any || i != text.size()) return false;
  std::size_t nz = d.integer.find_first_not_of('0');
  d.integer = nz == std::string::npos ? std::string() : d.integer.substr(nz);
  while (!d.fraction.empty() && d.fraction.back() == '0') d.fraction.pop_back();
  if (d.integer.empty() && d.fraction.empty()) d.negative = false;
  return Pack(d, out);
}

std::string BcdToString(const TBcd& value) {
  Digits d = Split(value);
  std::string s;
  if (d.negative) s.push_back('-');
  s += d.integer.empty() ? "0" : d.integer;
  if (!d.fraction.empty()) {
    s.push_back('.');
    s += d.fraction;
  }
  return s;
}

double BcdToDouble(const TBcd& value) {
  std::string s = BcdToString(value);
  return std::strtod(s.c_str(), nullptr);
}

bool BcdFromDouble(double value, TBcd& out) {
  if (!std::isfinite(value)) return false;
  char buf[64];
  // Fixed notation has no exponent; a magnitude needing more than 64 characters, such as 1e100,
  // fails here and returns false.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (res.ec != std::errc()) return false;
  return BcdFromString(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)), out);
}

int BcdCompare(const TBcd& a, const TBcd& b) {
  Digits x = Split(a);
  Digits y = Split(b);
  if (x.negative != y.negative) return x.negative ? -1 : 1;
  int sign = x.negative ? -1 : 1;
  // Trimmed integer lengths order magnitudes, and trimmed fractions compare by characters: "5" >
  // "25" as 0.5 > 0.25.
  if (x.integer.size() != y.integer.size()) return x.integer.size() < y.integer.size() ? -sign : sign;
  int c = x.integer.compare(y.integer);
  if (c != 0) return c < 0 ? -sign : sign;
  c = x.fraction.compare(y.fraction);
  if (c != 0) return c < 0 ? -sign : sign;
  return 0;
}

} // namespace memdata
