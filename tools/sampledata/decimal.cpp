#include "tools/sampledata/decimal.h"

#include <array>
#include <stdexcept>

namespace sampledata {

std::string Decimal12::ToString() const {
  const bool negative = scaled < 0;
  // Work on the magnitude as unsigned so that INT64_MIN does not overflow.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(scaled)
                                           : static_cast<std::uint64_t>(scaled);
  const auto scale = static_cast<std::uint64_t>(kPercentScale);
  std::uint64_t fraction = magnitude % scale;
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / scale);
  if (fraction != 0) {
    std::string digits(kPercentPlaces, '0');
    for (int i = kPercentPlaces - 1; i >= 0; --i) {
      digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    digits.erase(digits.find_last_not_of('0') + 1);
    text += '.';
    text += digits;
  }
  return text;
}

Decimal12 Percent(std::uint64_t count, std::uint64_t total) {
  if (total == 0 || total >= (std::uint64_t{1} << 57))
    throw std::invalid_argument("percentage of an empty or oversized total");
  if (count > total) throw std::invalid_argument("percentage above 100");
  // Long division, one decimal place at a time: the remainder stays below total, so
  // remainder × 10 cannot overflow, and the last remainder decides the rounding exactly.
  const std::uint64_t numerator = count * 100;
  std::uint64_t scaled = numerator / total;
  std::uint64_t remainder = numerator % total;
  for (int place = 0; place < kPercentPlaces; ++place) {
    remainder *= 10;
    scaled = scaled * 10 + remainder / total;
    remainder %= total;
  }
  // Half up: the part left over is remainder / total; it rounds up from one half on.
  if (remainder >= total - remainder) ++scaled;
  return Decimal12{static_cast<std::int64_t>(scaled)};
}

int BandOfHalfPoints(int halfPoints) {
  // Upper bounds of bands 1 … 9 in half points: 123.5, 135.5, 150, 161.5, 172.5, 183, 190,
  // 195, 199.5; band 10 is 200 alone.
  static constexpr std::array<int, 9> kUpper = {247, 271, 300, 323, 345, 366, 380, 390, 399};
  if (halfPoints < 200 || halfPoints > 400) throw std::out_of_range("score outside 100–200");
  int band = 1;
  for (int upper : kUpper) {
    if (halfPoints <= upper) return band;
    ++band;
  }
  return band;
}

} // namespace sampledata
