#pragma once
// The sample population: the schools of every area, their candidates and each candidate's
// scores. It is the one source of the sample: the embedded result tables are derived from
// it, and the same schools, candidates and scores can be loaded into a database to rebuild
// those tables through the maintenance window.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/sampledata/territories.h"

namespace sampledata {

// The seed every build of the embedded tables uses.
inline constexpr std::uint64_t kSampleSeed = 0x4F5256414E542014ULL;

enum class AreaKind {
  City,          // a city of regional rank without districts: "м.Жмеринка"
  CityDistrict,  // a district of a city: "м.Вінниця, Замостянський район", Kyiv's districts
  Rural,         // a rural district: "Барський район"
};

struct Area {
  std::string code;        // ten-digit classifier code, the tables' ID
  std::string regionCode;  // the tables' ParentID
  std::string name;        // TerName, the area tables' SCName
  AreaKind kind = AreaKind::Rural;
  std::string city;        // the city an urban area belongs to; empty for a rural district
  std::uint32_t firstSchool = 0;
  std::uint32_t schoolCount = 0;
};

struct School {
  std::int32_t id = 0;       // 1, 2, … in the order of the area codes; stable for a seed
  std::uint32_t area = 0;    // index into Population::areas
  std::int32_t typeId = 0;   // 1, 3, 5, 8, 9 or 10
  std::string name;          // UTF-8, at most 255 characters, all in Windows-1251
  std::string placeCode;     // ten-digit classifier code of the settlement the school is in
  std::uint32_t firstCandidate = 0;
  std::uint32_t candidateCount = 0;
};

struct Score {
  std::uint8_t subject = 0;     // index into kSubjects
  std::uint16_t halfPoints = 0; // the score times two: 200 … 400 for 100 … 200
};

struct Candidate {
  std::int32_t id = 0;       // 1, 2, … in school order
  std::uint32_t school = 0;  // index into Population::schools
  std::uint32_t firstScore = 0;
  std::uint32_t scoreCount = 0;  // one score per subject taken, ascending by subject
};

struct Population {
  std::uint64_t seed = 0;
  std::vector<Territory> territories;
  std::vector<Area> areas;            // ascending by code
  std::vector<School> schools;        // grouped by area, in area order
  std::vector<Candidate> candidates;  // grouped by school, in school order
  std::vector<Score> scores;          // grouped by candidate

  std::span<const School> SchoolsOf(const Area& area) const {
    return std::span(schools).subspan(area.firstSchool, area.schoolCount);
  }
  std::span<const Candidate> CandidatesOf(const School& school) const {
    return std::span(candidates).subspan(school.firstCandidate, school.candidateCount);
  }
  std::span<const Score> ScoresOf(const Candidate& candidate) const {
    return std::span(scores).subspan(candidate.firstScore, candidate.scoreCount);
  }
};

// Builds the population over a territory list as ParseTerritories returns it. The same list
// and seed give the same population on every platform. Throws std::runtime_error if the list
// lacks a territory the model depends on.
Population BuildPopulation(std::vector<Territory> territories, std::uint64_t seed = kSampleSeed);

} // namespace sampledata
