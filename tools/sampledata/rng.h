#pragma once
// The sample data must come out byte for byte the same from every compiler and standard
// library, so the generator and every distribution it draws from are our own and use
// integer arithmetic only (the <random> distributions are implementation-defined).

#include <cstdint>

namespace sampledata {

// One step of splitmix64: used to seed the generator and to derive independent streams.
constexpr std::uint64_t SplitMix64(std::uint64_t& state) {
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// A seed for a sub-stream, so that each part of the model (an area, a subject, a candidate)
// draws from its own stream and a change in one part leaves the others' numbers alone.
constexpr std::uint64_t DeriveSeed(std::uint64_t seed, std::uint64_t tag, std::uint64_t index = 0) {
  std::uint64_t s = seed ^ (tag * 0xD1B54A32D192ED03ULL);
  SplitMix64(s);
  s ^= index * 0xABC98388FB8FAC03ULL;
  return SplitMix64(s);
}

// xoshiro256**.
class Rng {
 public:
  explicit constexpr Rng(std::uint64_t seed) {
    std::uint64_t sm = seed;
    for (auto& word : s_) word = SplitMix64(sm);
  }

  constexpr std::uint64_t Next() {
    const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
  }

  // Uniform in [0, n); n must be positive. Rejection keeps it exactly uniform.
  constexpr std::uint64_t Below(std::uint64_t n) {
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    std::uint64_t x = Next();
    while (x >= limit) x = Next();
    return x % n;
  }

  // Uniform in [lo, hi].
  constexpr std::int64_t Between(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(Below(static_cast<std::uint64_t>(hi - lo) + 1));
  }

  // True with probability perMille / 1000.
  constexpr bool Chance(std::uint32_t perMille) { return Below(1000) < perMille; }

  // A standard normal deviate in thousandths (Irwin–Hall sum of twelve uniforms: mean 0,
  // variance 1, bounded by ±6).
  constexpr std::int32_t NormalMilli() {
    constexpr int kBits = 20;
    std::int64_t sum = 0;
    for (int i = 0; i < 12; ++i) sum += static_cast<std::int64_t>(Next() >> (64 - kBits));
    sum -= std::int64_t{6} << kBits;
    return static_cast<std::int32_t>(sum * 1000 / (std::int64_t{1} << kBits));
  }

  // Scales a weight by a random factor between lowPerMille and highPerMille thousandths.
  constexpr std::uint64_t Jitter(std::uint64_t weight, std::uint32_t lowPerMille,
                                 std::uint32_t highPerMille) {
    return weight * static_cast<std::uint64_t>(Between(lowPerMille, highPerMille)) / 1000;
  }

 private:
  static constexpr std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t s_[4]{};
};

} // namespace sampledata
