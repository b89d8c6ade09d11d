#pragma once
// Exact-count building blocks of the population model. Every figure the shipped tables must
// show (schools, school types per area, rows per subject) is reached by construction: totals
// are split with exact sums, and choices draw exactly as many items as asked for.

#include <cstdint>
#include <span>
#include <vector>

#include "tools/sampledata/rng.h"

namespace sampledata {

// Splits total into parts with lo[i] <= part[i] <= hi[i]; what lies above lo is shared in
// proportion to the weights (largest remainder, ties to the lower index). A part whose share
// would pass its hi is held at hi and the rest is shared again among the others. A part with
// weight 0 stays at lo. Throws std::invalid_argument when the bounds make total unreachable.
std::vector<std::int64_t> Apportion(std::int64_t total, std::span<const std::uint64_t> weights,
                                    std::span<const std::int64_t> lo, std::span<const std::int64_t> hi);

// Draws items with probability proportional to their weights, without replacement.
class WeightedUrn {
 public:
  explicit WeightedUrn(std::span<const std::uint64_t> weights);

  std::size_t Size() const { return size_; }
  std::uint64_t Total() const;
  std::uint64_t Weight(std::size_t i) const { return weights_[i]; }
  void SetWeight(std::size_t i, std::uint64_t weight);

  // Draws one item and takes it out of the urn (its weight becomes 0). Throws
  // std::logic_error when every weight is 0.
  std::size_t Draw(Rng& rng);

 private:
  std::size_t size_;
  std::vector<std::uint64_t> weights_;
  std::vector<std::uint64_t> tree_;  // Fenwick tree over weights_
};

// The structure a subject's participants are chosen from: areas (each in a quota group),
// pairs of area and school type, and schools, each with a weight for how likely it takes the
// subject.
struct SelectionInput {
  struct Area {
    std::size_t group;
    std::uint64_t weight;
  };
  struct Pair {
    std::size_t area;
    std::uint64_t weight;
  };
  struct School {
    std::size_t pair;
    std::uint64_t weight;
  };
  std::vector<Area> areas;
  std::vector<Pair> pairs;
  std::vector<School> schools;
};

// How many areas and pairs of a group take part; maxPairsPerArea 0 means no limit.
struct GroupQuota {
  int areas = 0;
  int pairs = 0;
  int maxPairsPerArea = 0;
};

// Chooses exactly `schools` schools so that per group exactly quota.areas areas and
// quota.pairs pairs have a chosen school (an area or pair has one exactly when it is
// counted). Choices follow the weights; when a weighted draw leaves too little room for the
// pairs or schools still to come, chosen areas (pairs) are exchanged for larger ones left
// out, so the counts are met whenever the structure allows them. Items with weight 0 are
// never chosen. Returns one flag per school. Throws std::invalid_argument when the counts
// cannot be met.
std::vector<bool> SelectExact(const SelectionInput& input, std::span<const GroupQuota> quotas,
                              int schools, Rng& rng);

} // namespace sampledata
