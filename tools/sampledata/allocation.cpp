#include "tools/sampledata/allocation.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>

namespace sampledata {

std::vector<std::int64_t> Apportion(std::int64_t total, std::span<const std::uint64_t> weights,
                                    std::span<const std::int64_t> lo, std::span<const std::int64_t> hi) {
  const std::size_t n = weights.size();
  if (lo.size() != n || hi.size() != n) throw std::invalid_argument("Apportion: sizes differ");
  std::vector<std::int64_t> part(lo.begin(), lo.end());
  std::int64_t rest = total;
  std::int64_t room = 0;
  std::vector<std::size_t> active;
  for (std::size_t i = 0; i < n; ++i) {
    if (lo[i] < 0 || hi[i] < lo[i]) throw std::invalid_argument("Apportion: bad bounds");
    if (weights[i] > std::numeric_limits<std::uint32_t>::max())
      throw std::invalid_argument("Apportion: weight above 2^32");
    rest -= lo[i];
    if (weights[i] > 0 && hi[i] > lo[i]) {
      active.push_back(i);
      room += hi[i] - lo[i];
    }
  }
  if (rest < 0 || rest > room)
    throw std::invalid_argument("Apportion: " + std::to_string(total) + " cannot be reached within the bounds");
  if (rest > (std::int64_t{1} << 30)) throw std::invalid_argument("Apportion: total too large");

  // Parts whose proportional share reaches their upper bound are fixed there; the others
  // share what is left. Each round fixes at least one part or ends.
  while (rest > 0) {
    std::uint64_t sum = 0;
    for (std::size_t i : active) sum += weights[i];
    const auto r = static_cast<std::uint64_t>(rest);
    bool fixedAny = false;
    std::erase_if(active, [&](std::size_t i) {
      const auto space = static_cast<std::uint64_t>(hi[i] - part[i]);
      if (r * weights[i] < space * sum) return false;
      rest -= hi[i] - part[i];
      part[i] = hi[i];
      fixedAny = true;
      return true;
    });
    if (fixedAny) continue;

    // Every share is below its room: floors first, then one more each to the largest
    // remainders. At most active.size() - 1 are left over, and a part that gets one more
    // had a fractional share strictly below its room, so it stays within bounds.
    std::vector<std::pair<std::uint64_t, std::size_t>> remainders;
    remainders.reserve(active.size());
    std::int64_t given = 0;
    for (std::size_t i : active) {
      const std::uint64_t share = r * weights[i];
      part[i] += static_cast<std::int64_t>(share / sum);
      given += static_cast<std::int64_t>(share / sum);
      remainders.emplace_back(share % sum, i);
    }
    std::sort(remainders.begin(), remainders.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    const std::int64_t left = rest - given;
    for (std::int64_t k = 0; k < left; ++k) ++part[remainders[static_cast<std::size_t>(k)].second];
    rest = 0;
  }
  return part;
}

WeightedUrn::WeightedUrn(std::span<const std::uint64_t> weights)
    : size_(weights.size()), weights_(weights.begin(), weights.end()), tree_(weights.size() + 1, 0) {
  for (std::size_t i = 0; i < size_; ++i) {
    tree_[i + 1] += weights_[i];
    const std::size_t parent = (i + 1) + ((i + 1) & (~(i + 1) + 1));
    if (parent <= size_) tree_[parent] += tree_[i + 1];
  }
}

std::uint64_t WeightedUrn::Total() const {
  std::uint64_t sum = 0;
  for (std::size_t i = size_; i > 0; i &= i - 1) sum += tree_[i];
  return sum;
}

void WeightedUrn::SetWeight(std::size_t i, std::uint64_t weight) {
  const std::uint64_t old = weights_[i];
  weights_[i] = weight;
  for (std::size_t k = i + 1; k <= size_; k += k & (~k + 1)) tree_[k] = tree_[k] - old + weight;
}

std::size_t WeightedUrn::Draw(Rng& rng) {
  const std::uint64_t total = Total();
  if (total == 0) throw std::logic_error("WeightedUrn: nothing left to draw");
  std::uint64_t target = rng.Below(total);
  // Descend the Fenwick tree to the item whose cumulative range holds target.
  std::size_t pos = 0;
  std::size_t step = 1;
  while (step * 2 <= size_) step *= 2;
  for (; step > 0; step /= 2) {
    if (pos + step <= size_ && tree_[pos + step] <= target) {
      pos += step;
      target -= tree_[pos];
    }
  }
  SetWeight(pos, 0);
  return pos;
}

namespace {

// Index into items of one drawn in proportion to weight(item); every candidate has weight > 0.
template <class Weight>
std::size_t PickOne(std::span<const std::size_t> items, Weight weight, Rng& rng) {
  std::uint64_t sum = 0;
  for (std::size_t i : items) sum += weight(i);
  std::uint64_t target = rng.Below(sum);
  for (std::size_t i : items) {
    if (target < weight(i)) return i;
    target -= weight(i);
  }
  return items.back();
}

[[noreturn]] void Infeasible(const std::string& what) {
  throw std::invalid_argument("SelectExact: " + what);
}

// Areas first, then pairs in the chosen areas, then schools in the chosen pairs. After each
// weighted step a repair step makes sure the next step can still meet its count.
class Selector {
 public:
  Selector(const SelectionInput& input, std::span<const GroupQuota> quotas, int schools, Rng& rng)
      : in_(input), quotas_(quotas), schools_(schools), rng_(rng) {}

  std::vector<bool> Run() {
    Index();
    ChooseAreas();
    EnsureAreasHoldTheSchools();
    ChoosePairs();
    EnsurePairsHoldTheSchools();
    return ChooseSchools();
  }

 private:
  std::size_t GroupOf(std::size_t area) const { return in_.areas[area].group; }
  std::size_t AreaOf(std::size_t pair) const { return in_.pairs[pair].area; }
  std::size_t Cap(std::size_t area) const {
    return static_cast<std::size_t>(quotas_[GroupOf(area)].maxPairsPerArea);
  }
  std::size_t PairRoom(std::size_t area) const {
    return Cap(area) == 0 ? pairsOf_[area].size() : std::min(Cap(area), pairsOf_[area].size());
  }
  // Schools in the largest pairs an area may have.
  std::size_t AreaSchoolRoom(std::size_t area) const {
    std::size_t sum = 0;
    for (std::size_t k = 0; k < PairRoom(area); ++k) sum += schoolsOf_[pairsOf_[area][k]].size();
    return sum;
  }
  std::size_t GroupPairRoom(std::size_t group) const {
    std::size_t sum = 0;
    for (std::size_t a = 0; a < areaChosen_.size(); ++a)
      if (areaChosen_[a] && GroupOf(a) == group) sum += PairRoom(a);
    return sum;
  }

  void Index() {
    for (const auto& area : in_.areas)
      if (area.group >= quotas_.size()) Infeasible("area in an unknown group");
    schoolsOf_.resize(in_.pairs.size());
    for (std::size_t s = 0; s < in_.schools.size(); ++s) {
      const auto& school = in_.schools[s];
      if (school.pair >= in_.pairs.size()) Infeasible("school in an unknown pair");
      if (school.weight > 0) schoolsOf_[school.pair].push_back(s);
    }
    pairsOf_.resize(in_.areas.size());
    for (std::size_t p = 0; p < in_.pairs.size(); ++p) {
      const auto& pair = in_.pairs[p];
      if (pair.area >= in_.areas.size()) Infeasible("pair in an unknown area");
      if (pair.weight > 0 && !schoolsOf_[p].empty()) pairsOf_[pair.area].push_back(p);
    }
    // Largest pairs first, so that the room of an area is the sum over a prefix.
    for (auto& pairs : pairsOf_)
      std::stable_sort(pairs.begin(), pairs.end(),
                       [&](std::size_t x, std::size_t y) { return schoolsOf_[x].size() > schoolsOf_[y].size(); });
    for (std::size_t g = 0; g < quotas_.size(); ++g) {
      const GroupQuota& q = quotas_[g];
      if (q.areas < 0 || q.pairs < q.areas || (q.areas == 0 && q.pairs != 0) || q.maxPairsPerArea < 0)
        Infeasible("group " + std::to_string(g) + ": inconsistent quota");
      totalPairs_ += q.pairs;
    }
    if (schools_ < totalPairs_) Infeasible("fewer schools than rows of the area table");
    areaChosen_.assign(in_.areas.size(), false);
    pairChosen_.assign(in_.pairs.size(), false);
    pairsInArea_.assign(in_.areas.size(), 0);
  }

  bool Eligible(std::size_t area) const { return in_.areas[area].weight > 0 && !pairsOf_[area].empty(); }

  void ChooseAreas() {
    for (std::size_t g = 0; g < quotas_.size(); ++g) {
      const GroupQuota& quota = quotas_[g];
      std::vector<std::size_t> candidates;
      std::vector<std::uint64_t> weights;
      for (std::size_t a = 0; a < in_.areas.size(); ++a) {
        if (GroupOf(a) != g || !Eligible(a)) continue;
        candidates.push_back(a);
        weights.push_back(in_.areas[a].weight);
      }
      if (static_cast<std::size_t>(quota.areas) > candidates.size())
        Infeasible("group " + std::to_string(g) + ": not enough areas");
      WeightedUrn urn(weights);
      for (int k = 0; k < quota.areas; ++k) areaChosen_[candidates[urn.Draw(rng_)]] = true;

      // Exchange the chosen area with the least room for pairs for the left-out one with
      // the most, until the group's pairs fit.
      while (GroupPairRoom(g) < static_cast<std::size_t>(quota.pairs)) {
        std::size_t out = in_.areas.size(), into = in_.areas.size();
        for (std::size_t a : candidates) {
          if (areaChosen_[a] && (out == in_.areas.size() || PairRoom(a) < PairRoom(out))) out = a;
          if (!areaChosen_[a] && (into == in_.areas.size() || PairRoom(a) > PairRoom(into))) into = a;
        }
        if (out == in_.areas.size() || into == in_.areas.size() || PairRoom(into) <= PairRoom(out))
          Infeasible("group " + std::to_string(g) + ": too few school types for the rows asked");
        areaChosen_[out] = false;
        areaChosen_[into] = true;
      }
    }
  }

  // The most schools the chosen areas can offer: per area its largest pair, then the
  // group's remaining pairs from the largest of the rest.
  std::size_t MaxSchools() const {
    std::size_t total = 0;
    for (std::size_t g = 0; g < quotas_.size(); ++g) {
      std::vector<std::size_t> extra;
      for (std::size_t a = 0; a < in_.areas.size(); ++a) {
        if (!areaChosen_[a] || GroupOf(a) != g) continue;
        total += schoolsOf_[pairsOf_[a][0]].size();
        for (std::size_t k = 1; k < PairRoom(a); ++k) extra.push_back(schoolsOf_[pairsOf_[a][k]].size());
      }
      std::sort(extra.begin(), extra.end(), std::greater<>());
      const auto more = static_cast<std::size_t>(quotas_[g].pairs - quotas_[g].areas);
      for (std::size_t k = 0; k < std::min(more, extra.size()); ++k) total += extra[k];
    }
    return total;
  }

  // Exchange areas while the chosen ones cannot hold the schools asked for: in each group
  // the chosen area with the least room that can go for the left-out one with the most;
  // the exchange that gains most is made.
  void EnsureAreasHoldTheSchools() {
    std::size_t have = MaxSchools();
    while (have < static_cast<std::size_t>(schools_)) {
      std::size_t bestOut = in_.areas.size(), bestInto = in_.areas.size(), bestHave = have;
      for (std::size_t g = 0; g < quotas_.size(); ++g) {
        std::size_t into = in_.areas.size();
        for (std::size_t a = 0; a < in_.areas.size(); ++a)
          if (GroupOf(a) == g && !areaChosen_[a] && Eligible(a) &&
              (into == in_.areas.size() || AreaSchoolRoom(a) > AreaSchoolRoom(into)))
            into = a;
        if (into == in_.areas.size()) continue;
        const std::size_t room = GroupPairRoom(g);
        std::size_t out = in_.areas.size();
        for (std::size_t a = 0; a < in_.areas.size(); ++a) {
          if (GroupOf(a) != g || !areaChosen_[a]) continue;
          if (room - PairRoom(a) + PairRoom(into) < static_cast<std::size_t>(quotas_[g].pairs)) continue;
          if (out == in_.areas.size() || AreaSchoolRoom(a) < AreaSchoolRoom(out)) out = a;
        }
        if (out == in_.areas.size()) continue;
        areaChosen_[out] = false;
        areaChosen_[into] = true;
        const std::size_t now = MaxSchools();
        areaChosen_[out] = true;
        areaChosen_[into] = false;
        if (now > bestHave) {
          bestHave = now;
          bestOut = out;
          bestInto = into;
        }
      }
      if (bestOut == in_.areas.size()) Infeasible("too few schools for the rows asked");
      areaChosen_[bestOut] = false;
      areaChosen_[bestInto] = true;
      have = bestHave;
    }
  }

  // One pair in every chosen area, then the group's remaining pairs by weight.
  void ChoosePairs() {
    for (std::size_t a = 0; a < in_.areas.size(); ++a) {
      if (!areaChosen_[a]) continue;
      const std::size_t p = PickOne(pairsOf_[a], [&](std::size_t i) { return in_.pairs[i].weight; }, rng_);
      pairChosen_[p] = true;
      pairsInArea_[a] = 1;
    }
    for (std::size_t g = 0; g < quotas_.size(); ++g) {
      std::vector<std::size_t> candidates;
      std::vector<std::uint64_t> weights;
      for (std::size_t a = 0; a < in_.areas.size(); ++a) {
        if (!areaChosen_[a] || GroupOf(a) != g) continue;
        for (std::size_t p : pairsOf_[a]) {
          if (pairChosen_[p]) continue;
          candidates.push_back(p);
          weights.push_back(in_.pairs[p].weight);
        }
      }
      WeightedUrn urn(weights);
      for (int k = quotas_[g].areas; k < quotas_[g].pairs; ++k) {
        const std::size_t p = candidates[urn.Draw(rng_)];
        pairChosen_[p] = true;
        const std::size_t a = AreaOf(p);
        if (++pairsInArea_[a] == Cap(a)) {
          for (std::size_t i = 0; i < candidates.size(); ++i)
            if (AreaOf(candidates[i]) == a) urn.SetWeight(i, 0);
        }
      }
    }
  }

  // Exchange pairs while the chosen ones hold too few schools: a chosen pair for a larger
  // left-out one in the same area, or in another chosen area of the group when its own
  // area keeps a pair and the other is below its cap. The largest gain is taken each time.
  void EnsurePairsHoldTheSchools() {
    std::size_t have = 0;
    for (std::size_t p = 0; p < in_.pairs.size(); ++p)
      if (pairChosen_[p]) have += schoolsOf_[p].size();
    while (have < static_cast<std::size_t>(schools_)) {
      std::size_t give = in_.pairs.size(), take = in_.pairs.size(), bestGain = 0;
      for (std::size_t p = 0; p < in_.pairs.size(); ++p) {
        if (!pairChosen_[p]) continue;
        const std::size_t from = AreaOf(p);
        for (std::size_t a = 0; a < in_.areas.size(); ++a) {
          if (!areaChosen_[a] || GroupOf(a) != GroupOf(from)) continue;
          if (a != from && (pairsInArea_[from] < 2 || (Cap(a) != 0 && pairsInArea_[a] >= Cap(a)))) continue;
          for (std::size_t q : pairsOf_[a]) {
            if (pairChosen_[q] || schoolsOf_[q].size() <= schoolsOf_[p].size()) continue;
            if (schoolsOf_[q].size() - schoolsOf_[p].size() > bestGain) {
              bestGain = schoolsOf_[q].size() - schoolsOf_[p].size();
              give = p;
              take = q;
            }
          }
        }
      }
      if (give == in_.pairs.size()) Infeasible("too few schools in the chosen pairs");
      pairChosen_[give] = false;
      --pairsInArea_[AreaOf(give)];
      pairChosen_[take] = true;
      ++pairsInArea_[AreaOf(take)];
      have += bestGain;
    }
  }

  // One school in every chosen pair, then the rest by weight.
  std::vector<bool> ChooseSchools() {
    std::vector<bool> chosen(in_.schools.size(), false);
    std::vector<std::size_t> candidates;
    std::vector<std::uint64_t> weights;
    for (std::size_t p = 0; p < in_.pairs.size(); ++p) {
      if (!pairChosen_[p]) continue;
      const std::size_t s = PickOne(schoolsOf_[p], [&](std::size_t i) { return in_.schools[i].weight; }, rng_);
      chosen[s] = true;
      for (std::size_t i : schoolsOf_[p]) {
        if (chosen[i]) continue;
        candidates.push_back(i);
        weights.push_back(in_.schools[i].weight);
      }
    }
    WeightedUrn urn(weights);
    for (int k = totalPairs_; k < schools_; ++k) chosen[candidates[urn.Draw(rng_)]] = true;
    return chosen;
  }

  const SelectionInput& in_;
  std::span<const GroupQuota> quotas_;
  int schools_;
  Rng& rng_;
  int totalPairs_ = 0;
  std::vector<std::vector<std::size_t>> schoolsOf_;  // eligible schools per pair
  std::vector<std::vector<std::size_t>> pairsOf_;    // eligible pairs per area, largest first
  std::vector<bool> areaChosen_, pairChosen_;
  std::vector<std::size_t> pairsInArea_;
};

} // namespace

std::vector<bool> SelectExact(const SelectionInput& input, std::span<const GroupQuota> quotas,
                              int schools, Rng& rng) {
  return Selector(input, quotas, schools, rng).Run();
}

} // namespace sampledata
