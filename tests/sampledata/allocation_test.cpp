#include "tools/sampledata/allocation.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <set>
#include <stdexcept>
#include <vector>

namespace sampledata {
namespace {

using I64 = std::vector<std::int64_t>;
using U64 = std::vector<std::uint64_t>;

struct ApportionCase {
  const char* what;
  std::int64_t total;
  U64 weights;
  I64 lo, hi, expected;
};

class ApportionTest : public ::testing::TestWithParam<ApportionCase> {};

TEST_P(ApportionTest, Splits) {
  const auto& c = GetParam();
  EXPECT_EQ(Apportion(c.total, c.weights, c.lo, c.hi), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApportionTest,
    ::testing::Values(
        ApportionCase{"equal weights, remainder to the first", 10, {1, 1, 1}, {0, 0, 0}, {10, 10, 10}, {4, 3, 3}},
        ApportionCase{"largest remainder wins", 10, {1, 2, 4}, {0, 0, 0}, {10, 10, 10}, {1, 3, 6}},
        ApportionCase{"a capped part passes its share on", 10, {10, 1, 1}, {0, 0, 0}, {2, 10, 10}, {2, 4, 4}},
        ApportionCase{"caps hit in a later round", 12, {6, 3, 1}, {0, 0, 0}, {3, 3, 100}, {3, 3, 6}},
        ApportionCase{"lower bounds come first", 10, {1, 1}, {5, 0}, {10, 10}, {8, 2}},
        ApportionCase{"weight 0 stays at its lower bound", 5, {0, 1}, {1, 0}, {10, 10}, {1, 4}},
        ApportionCase{"pinned part", 9, {100, 1, 1}, {6, 0, 0}, {6, 9, 9}, {6, 2, 1}},
        ApportionCase{"nothing to share", 3, {1, 1, 1}, {1, 1, 1}, {5, 5, 5}, {1, 1, 1}},
        ApportionCase{"everything at the top", 6, {1, 5}, {0, 0}, {3, 3}, {3, 3}}));

TEST(ApportionTest, UnreachableTotalsThrow) {
  const U64 w{1, 1};
  EXPECT_THROW(Apportion(1, w, I64{1, 1}, I64{5, 5}), std::invalid_argument);   // below the lower bounds
  EXPECT_THROW(Apportion(11, w, I64{0, 0}, I64{5, 5}), std::invalid_argument);  // above the upper bounds
  EXPECT_THROW(Apportion(3, U64{0, 0}, I64{0, 0}, I64{5, 5}), std::invalid_argument);  // only weight-0 room
  EXPECT_THROW(Apportion(3, w, I64{0, 0}, I64{5, -1}), std::invalid_argument);  // hi below lo
  EXPECT_THROW(Apportion(3, w, I64{0}, I64{5, 5}), std::invalid_argument);      // sizes differ
}

// Random inputs: the sum is exact, bounds hold, and a part below its upper bound gets at
// least its proportional share (capping others only leaves more for it).
TEST(ApportionTest, RandomInputsKeepSumBoundsAndShares) {
  Rng rng(7);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = 1 + rng.Below(40);
    U64 w(n);
    I64 lo(n), hi(n);
    std::int64_t minTotal = 0, maxTotal = 0;
    for (std::size_t i = 0; i < n; ++i) {
      w[i] = rng.Below(1000);
      lo[i] = rng.Between(0, 5);
      hi[i] = lo[i] + (w[i] == 0 ? 0 : rng.Between(0, 30));
      minTotal += lo[i];
      maxTotal += hi[i];
    }
    const std::int64_t total = rng.Between(minTotal, maxTotal);
    const I64 part = Apportion(total, w, lo, hi);
    ASSERT_EQ(std::accumulate(part.begin(), part.end(), std::int64_t{0}), total);
    const std::uint64_t sum = std::accumulate(w.begin(), w.end(), std::uint64_t{0});
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_GE(part[i], lo[i]);
      ASSERT_LE(part[i], hi[i]);
      if (part[i] < hi[i] && sum > 0) {
        const auto floorShare = static_cast<std::int64_t>(static_cast<std::uint64_t>(total - minTotal) * w[i] / sum);
        EXPECT_GE(part[i] - lo[i], floorShare) << "round " << round << " part " << i;
      }
    }
  }
}

TEST(WeightedUrnTest, DrawsEveryWeightedItemOnceAndNoOther) {
  const U64 weights{0, 5, 1, 0, 7, 2, 0, 1, 1};
  Rng rng(1);
  WeightedUrn urn(weights);
  EXPECT_EQ(urn.Total(), 17u);
  std::multiset<std::size_t> drawn;
  while (urn.Total() > 0) drawn.insert(urn.Draw(rng));
  EXPECT_EQ(drawn, (std::multiset<std::size_t>{1, 2, 4, 5, 7, 8}));
  EXPECT_THROW(urn.Draw(rng), std::logic_error);
  urn.SetWeight(3, 4);
  EXPECT_EQ(urn.Total(), 4u);
  EXPECT_EQ(urn.Draw(rng), 3u);
}

TEST(WeightedUrnTest, FirstDrawFollowsTheWeights) {
  Rng rng(2);
  const U64 weights{1, 3, 0, 4};
  std::map<std::size_t, int> first;
  for (int i = 0; i < 8000; ++i) {
    WeightedUrn urn(weights);
    ++first[urn.Draw(rng)];
  }
  EXPECT_EQ(first.count(2), 0u);
  EXPECT_NEAR(first[0] / 8000.0, 1.0 / 8, 0.02);
  EXPECT_NEAR(first[1] / 8000.0, 3.0 / 8, 0.02);
  EXPECT_NEAR(first[3] / 8000.0, 4.0 / 8, 0.02);
}

// --- SelectExact -------------------------------------------------------------------------

struct Outcome {
  std::map<std::size_t, std::set<std::size_t>> areasByGroup, pairsByGroup;
  std::map<std::size_t, int> pairsPerArea;
  int schools = 0;
};

Outcome Count(const SelectionInput& in, const std::vector<bool>& chosen) {
  Outcome out;
  for (std::size_t s = 0; s < chosen.size(); ++s) {
    if (!chosen[s]) continue;
    ++out.schools;
    const std::size_t p = in.schools[s].pair;
    const std::size_t a = in.pairs[p].area;
    const std::size_t g = in.areas[a].group;
    out.areasByGroup[g].insert(a);
    if (out.pairsByGroup[g].insert(p).second) ++out.pairsPerArea[a];
  }
  return out;
}

// Two groups of areas with one to three pairs of one to four schools; a few items have
// weight 0 and must never be chosen.
SelectionInput Fixture() {
  SelectionInput in;
  Rng rng(11);
  for (std::size_t a = 0; a < 16; ++a) {
    in.areas.push_back({a < 10 ? 0u : 1u, a == 3 ? 0u : 1 + rng.Below(20)});
    const std::size_t pairs = 1 + rng.Below(3);
    for (std::size_t k = 0; k < pairs; ++k) {
      const std::size_t p = in.pairs.size();
      in.pairs.push_back({a, (a == 5 && k == 0) ? 0u : 1 + rng.Below(9)});
      const std::size_t schools = 1 + rng.Below(4);
      for (std::size_t j = 0; j < schools; ++j)
        in.schools.push_back({p, (p == 7 && j == 0) ? 0u : 1 + rng.Below(50)});
    }
  }
  return in;
}

TEST(SelectExactTest, MeetsEveryFeasibleQuotaExactly) {
  const SelectionInput in = Fixture();
  Rng quotasRng(3);
  int tried = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<GroupQuota> quotas(2);
    quotas[0].areas = static_cast<int>(quotasRng.Between(0, 9));
    quotas[0].pairs = quotas[0].areas == 0 ? 0 : static_cast<int>(quotasRng.Between(quotas[0].areas, quotas[0].areas + 6));
    quotas[1].areas = static_cast<int>(quotasRng.Between(1, 6));
    quotas[1].pairs = static_cast<int>(quotasRng.Between(quotas[1].areas, quotas[1].areas + 3));
    quotas[1].maxPairsPerArea = quotasRng.Chance(500) ? 2 : 0;
    const int schools = quotas[0].pairs + quotas[1].pairs + static_cast<int>(quotasRng.Between(0, 8));
    Rng rng(static_cast<std::uint64_t>(round));
    std::vector<bool> chosen;
    try {
      chosen = SelectExact(in, quotas, schools, rng);
    } catch (const std::invalid_argument&) {
      continue;  // a combination the fixture cannot hold
    }
    ++tried;
    Outcome out = Count(in, chosen);
    ASSERT_EQ(out.schools, schools) << "round " << round;
    for (std::size_t g = 0; g < 2; ++g) {
      ASSERT_EQ(out.areasByGroup.count(g) ? out.areasByGroup.at(g).size() : 0u, static_cast<std::size_t>(quotas[g].areas))
          << "round " << round << " group " << g;
      ASSERT_EQ(out.pairsByGroup.count(g) ? out.pairsByGroup.at(g).size() : 0u, static_cast<std::size_t>(quotas[g].pairs))
          << "round " << round << " group " << g;
    }
    for (const auto& [area, pairs] : out.pairsPerArea)
      if (in.areas[area].group == 1 && quotas[1].maxPairsPerArea != 0) {
        ASSERT_LE(pairs, quotas[1].maxPairsPerArea);
      }
    EXPECT_FALSE(out.areasByGroup[0].contains(3)) << "area of weight 0 chosen";
    for (std::size_t s = 0; s < chosen.size(); ++s) {
      if (!chosen[s]) continue;
      EXPECT_NE(in.schools[s].weight, 0u) << "school of weight 0 chosen";
      EXPECT_NE(in.pairs[in.schools[s].pair].weight, 0u) << "pair of weight 0 chosen";
    }
  }
  EXPECT_GT(tried, 200);  // most combinations are feasible; the loop must really test them
}

// The weights pull towards the small area and the small pairs; the counts can only be met
// with the large ones, which the exchange step must find.
TEST(SelectExactTest, ExchangesWhenTheWeightedDrawLeavesTooLittleRoom) {
  SelectionInput in;
  in.areas = {{0, 1'000'000}, {0, 1}, {0, 1}};
  // Area 0: one pair with one school; areas 1 and 2: a pair of one school (heavy) and a
  // pair of three schools (light).
  in.pairs = {{0, 1}, {1, 1'000'000}, {1, 1}, {2, 1'000'000}, {2, 1}};
  in.schools = {{0, 1}, {1, 1}, {2, 1}, {2, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 1}, {4, 1}};
  for (std::uint64_t seed = 0; seed < 20; ++seed) {
    Rng rng(seed);
    // Two areas with two rows each: only areas 1 and 2 have two pairs.
    const GroupQuota quota{2, 4, 0};
    const auto chosen = SelectExact(in, std::span(&quota, 1), 4, rng);
    Outcome out = Count(in, chosen);
    EXPECT_EQ(out.areasByGroup[0], (std::set<std::size_t>{1, 2}));
    EXPECT_EQ(out.pairsByGroup[0].size(), 4u);

    // Two areas with one row each and seven schools: needs the two three-school pairs.
    const GroupQuota narrow{2, 2, 0};
    const auto chosen2 = SelectExact(in, std::span(&narrow, 1), 6, rng);
    Outcome out2 = Count(in, chosen2);
    EXPECT_EQ(out2.pairsByGroup[0], (std::set<std::size_t>{2, 4}));
    EXPECT_EQ(out2.schools, 6);
  }
}

TEST(SelectExactTest, ImpossibleCountsThrow) {
  const SelectionInput in = Fixture();
  Rng rng(5);
  auto select = [&](std::vector<GroupQuota> q, int schools) { return SelectExact(in, q, schools, rng); };
  EXPECT_THROW(select({{11, 11, 0}, {0, 0, 0}}, 11), std::invalid_argument);    // more areas than the group has
  EXPECT_THROW(select({{2, 20, 0}, {0, 0, 0}}, 20), std::invalid_argument);     // more pairs than two areas hold
  EXPECT_THROW(select({{2, 2, 0}, {0, 0, 0}}, 1), std::invalid_argument);       // fewer schools than pairs
  EXPECT_THROW(select({{1, 1, 0}, {0, 0, 0}}, 500), std::invalid_argument);     // more schools than exist
  EXPECT_THROW(select({{2, 1, 0}, {0, 0, 0}}, 2), std::invalid_argument);       // fewer pairs than areas
  EXPECT_THROW(select({{1, 1, 0}}, 1), std::invalid_argument);                  // group 1 has no quota
}

} // namespace
} // namespace sampledata
