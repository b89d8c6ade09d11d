// Writes the sample exam database as two SQL scripts, one for PostgreSQL and one for SQL
// Server: orvant_sample_database TERRITORIES.csv OUTDIR
//
// The database holds the sample population (tools/sampledata) in the tables that the
// maintenance window's statements read, and the two procedures that turn the candidates'
// scores into the banded result rows. Rebuilding the tables from it through the window gives
// back the sample tables that are built into the program.
//
// A few rows exist only to exercise the statements: an area whose only school has
// registered but absent candidates (the territory statement must leave it out), absent
// registrations scattered over the population and answer sheets without a score or with one
// off the 100-200 scale (the procedures must count none of them), school types of other
// levels, and subjects that are not in use or have no candidates.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/strings.h"
#include "tools/sampledata/catalogue.h"
#include "tools/sampledata/population.h"

namespace {

using namespace sampledata;

// A row of dbo.Subjects; inUse is written as 1 or 0 in the InUse column.
struct SubjectRow {
  int subjId;
  std::string name;
  bool inUse;
};

// A row of dbo.SchoolTypes; BuildDatabase gives level 1 to the kSchoolTypes rows and level 2 or 3
// to its added rows.
struct SchoolTypeRow {
  int id;
  std::string name;
  int level;
};

// A row of dbo.KOATUU: a settlement or area code, the area it lies in with that area's name, and
// the two-character region prefix.
struct KoatuuRow {
  std::string terId;
  std::string areaId;
  std::string areaName;
  std::string regId;
};

// A row of dbo.EduObjects; place is the KOATUU code of the school's settlement, which both
// procedures join on TErID.
struct SchoolRow {
  int id;
  std::string name;
  int typeId;
  std::string place;
};

// Marks an answer sheet with no score: BarCodeA is written, but Ball is null.
constexpr int kNoScore = -1;

struct Registration {
  int studentId;
  int subjId;
  // The score in half points. 0: registered, but did not sit the test (no answer sheet);
  // kNoScore: sat it, but no score was recorded; outside 200-400: a score off the scale.
  int halfPoints;
};

// Every row of both scripts, built once by BuildDatabase and written in vector order by
// WritePostgres and WriteSqlServer.
struct ExamDatabase {
  std::vector<std::pair<std::string, std::string>> regions;  // RegID, RegName
  std::vector<KoatuuRow> koatuu;
  std::vector<SchoolTypeRow> schoolTypes;
  std::vector<SchoolRow> schools;
  std::vector<SubjectRow> subjects;
  std::vector<std::pair<int, int>> students;  // STID, SCID
  std::vector<Registration> registrations;
};

// The area that no one sat a test in: a real district emptied in 1986.
constexpr std::string_view kEmptyAreaCode = "3225200000";
constexpr std::string_view kEmptyAreaName = "Чорнобильський район";
// The one settlement of the empty area; the added school is placed here, so its KOATUU row leads
// to kEmptyAreaCode.
constexpr std::string_view kEmptyAreaPlace = "3225210100";

// Turns the population into table rows and adds the rows that only exercise the statements. It
// throws std::runtime_error in three cases: a settlement lies in two areas, the empty area is
// already a sample territory, or a subject number from 1 to 17 has no row.
ExamDatabase BuildDatabase(const Population& population) {
  ExamDatabase db;
  // A region's RegID is the first two characters of its territory code.
  for (const Territory& t : population.territories)
    if (t.Level() == TerritoryLevel::Region) db.regions.emplace_back(t.id.substr(0, 2), t.name);

  // One classifier row per settlement that has a school, and one for every area itself.
  std::map<std::string, KoatuuRow> places;
  // A settlement seen again in the same area is accepted without a second row; only a settlement
  // claimed by two different areas throws.
  auto addPlace = [&](const std::string& terId, const Area& area) {
    KoatuuRow row{terId, area.code, area.name, area.code.substr(0, 2)};
    auto [it, added] = places.emplace(terId, row);
    if (!added && it->second.areaId != area.code)
      throw std::runtime_error("settlement " + terId + " lies in two areas");
  };
  // Each area gets a row under its own code with itself as TAreaID, so area codes resolve in
  // KOATUU as well as settlement codes.
  for (const Area& area : population.areas) {
    addPlace(area.code, area);
    for (const School& school : population.SchoolsOf(area)) addPlace(school.placeCode, area);
  }
  for (const Territory& t : population.territories)
    if (t.id == kEmptyAreaCode) throw std::runtime_error("the empty area is a sample territory");
  // The parent is the region's two characters followed by eight zeros, the same form the
  // procedures build for ParentID.
  const Area emptyArea{std::string(kEmptyAreaCode), std::string(kEmptyAreaCode.substr(0, 2)) + "00000000",
                       std::string(kEmptyAreaName), AreaKind::Rural, {}, 0, 0};
  addPlace(emptyArea.code, emptyArea);
  addPlace(std::string(kEmptyAreaPlace), emptyArea);
  // std::map keeps places sorted by code, so the KOATUU rows come out in ascending TErID order.
  for (auto& [id, row] : places) db.koatuu.push_back(row);

  // The statement for the type list asks for level 1 and renames type 34 should it come up.
  // Level 1 rows go in ascending order: that statement has no ORDER BY, and a freshly loaded
  // table returns its rows in the order they were stored.
  for (const SchoolType& t : kSchoolTypes) {
    // The level 2 type 14 goes in just before type 15 inside the loop, not after it.
    if (t.typeId == 15) db.schoolTypes.push_back({14, "професійно-технічний навчальний заклад", 2});
    db.schoolTypes.push_back({t.typeId, std::string(t.typeName), 1});
  }
  // These rows lie outside level 1, so the type statement's level filter has rows to skip, and
  // type 34 is present for its renaming.
  db.schoolTypes.push_back({16, "вищий навчальний заклад І-ІІ рівнів акредитації", 2});
  db.schoolTypes.push_back({17, "вищий навчальний заклад ІІІ-ІV рівнів акредитації", 3});
  db.schoolTypes.push_back({34, "особи, які закінчили школу в минулі роки", 2});

  for (const School& s : population.schools) db.schools.push_back({s.id, s.name, s.typeId, s.placeCode});
  // The empty area's school takes the id one past the number of sample schools.
  const int emptySchool = static_cast<int>(population.schools.size()) + 1;
  db.schools.push_back({emptySchool, "Чорнобильська загальноосвітня школа І-ІІІ ступенів", 1, std::string(kEmptyAreaPlace)});

  std::map<int, SubjectRow> subjects;
  // The map is keyed by SubjID, so later assignments replace earlier ones: subject 9 is written as
  // not in use even if kSubjects lists it.
  for (const SubjectInfo& s : kSubjects) subjects[s.subjId] = {s.subjId, std::string(s.name), true};
  subjects[9] = {9, "Зарубіжна література", false};
  subjects[10] = {10, "Економіка", true};
  subjects[11] = {11, "Правознавство", true};
  // A gap in 1 to 17 throws before any file is written.
  for (int id = 1; id <= 17; ++id)
    if (!subjects.contains(id)) throw std::runtime_error("subject number " + std::to_string(id) + " has no row");
  for (auto& [id, row] : subjects) db.subjects.push_back(row);

  for (const Candidate& c : population.candidates) {
    // c.school is an index into population.schools, so the student's SCID is that school's id, not
    // the index.
    db.students.emplace_back(c.id, population.schools[c.school].id);
    // taken holds the subjects already registered for this candidate, which keeps (STID, SubjID),
    // the StudentsPos primary key, unique.
    std::set<int> taken;
    for (const Score& score : population.ScoresOf(c)) {
      const int subjId = kSubjects.at(score.subject).subjId;
      db.registrations.push_back({c.id, subjId, score.halfPoints});
      taken.insert(subjId);
    }
    // Every 29th candidate also registered for a subject they did not sit; every 31st has an
    // answer sheet in another one without a score, or with 99.5 or 200.5.
    auto addUncounted = [&](int halfPoints) {
      // The search starts at subject index c.id modulo the subject count and wraps round; the
      // first subject not yet taken gets the row. If all subjects are taken, nothing is added.
      // With 10 subjects, for instance, candidate 29 starts at index 9.
      for (std::size_t k = 0; k < kSubjects.size(); ++k) {
        const int subjId = kSubjects[(static_cast<std::size_t>(c.id) + k) % kSubjects.size()].subjId;
        if (taken.insert(subjId).second) {
          db.registrations.push_back({c.id, subjId, halfPoints});
          break;
        }
      }
    };
    // Zero half points writes null BarCodeA and Ball: registered, but did not sit the test.
    if (c.id % 29 == 0) addUncounted(0);
    // id / 31 mod 3 picks the kind: candidate 31 gets 199 (99.5), 62 gets 401 (200.5), 93 gets
    // kNoScore.
    if (c.id % 31 == 0) addUncounted(std::array{kNoScore, 199, 401}[static_cast<std::size_t>(c.id / 31 % 3)]);
  }
  // The three added students take the ids after the candidate count (count+1 to count+3), all at
  // the empty school.
  int student = static_cast<int>(population.candidates.size());
  for (int i = 0; i < 3; ++i) {
    ++student;
    db.students.emplace_back(student, emptySchool);
    // Subjects 1 and 3 at zero half points: registrations without answer sheets, so neither
    // procedure counts them and the empty area has no result rows.
    db.registrations.push_back({student, 1, 0});
    db.registrations.push_back({student, 3, 0});
  }
  return db;
}

// The score as the database holds it; null when none was recorded.
std::string Ball(int halfPoints, std::string_view null) {
  // Only kNoScore maps to null; other values split into whole and half points, so 301 gives
  // "150.5" and 400 gives "200.0".
  if (halfPoints == kNoScore) return std::string(null);
  return std::to_string(halfPoints / 2) + (halfPoints % 2 ? ".5" : ".0");
}

// The answer sheet's number: candidate and subject.
std::string BarCode(const Registration& r) {
  char text[16];
  // Seven digits of student id and two of subject, zero-padded: student 42, subject 3 gives
  // "000004203".
  std::snprintf(text, sizeof text, "%07d%02d", r.studentId, r.subjId);
  return text;
}

// ---- PostgreSQL ------------------------------------------------------------------------

constexpr std::string_view kPgHeader = R"(-- The sample exam database of ORVANT 2014 for PostgreSQL, made by orvant_sample_database
-- from the sample population. Load it into an empty database owned by the loading user:
--   createdb -E UTF8 -T template0 exam
--   psql -v ON_ERROR_STOP=1 -d exam -f orvant-sample-exam.pgsql
-- The maintenance window's statements are written for SQL Server and run here unchanged:
-- the tables live in the schema dbo, which the database puts on every session's search path,
-- and strings concatenate with "+" as in T-SQL.
\set ON_ERROR_STOP on
SET client_encoding = 'UTF8';
SET client_min_messages = warning;
BEGIN;
CREATE SCHEMA dbo;
SET search_path = dbo, public;
DO $$ BEGIN
  EXECUTE format('ALTER DATABASE %I SET search_path = dbo, public', current_database());
END $$;

CREATE FUNCTION dbo.TextPlus(text, text) RETURNS text
  LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT $1 || $2';
CREATE OPERATOR dbo.+ (LEFTARG = text, RIGHTARG = text, FUNCTION = dbo.TextPlus);

CREATE TABLE dbo.Regions (RegID varchar(2) NOT NULL, RegName varchar(150) NOT NULL);
CREATE TABLE dbo.KOATUU (TErID varchar(10) NOT NULL, TAreaID varchar(10) NOT NULL,
  TAreaName varchar(150) NOT NULL, RegID varchar(2) NOT NULL);
CREATE TABLE dbo.SchoolTypes (ScTypeID integer NOT NULL, ScTypeName varchar(150) NOT NULL,
  ScTypeLevel integer NOT NULL);
CREATE TABLE dbo.EduObjects (EOID integer NOT NULL, EOName varchar(255) NOT NULL,
  ScTypeID integer NOT NULL, TErPlace varchar(10) NOT NULL);
CREATE TABLE dbo.Subjects (SubjID integer NOT NULL, SubjName varchar(100) NOT NULL, InUse integer NOT NULL);
CREATE TABLE dbo.Students (STID integer NOT NULL, SCID integer NOT NULL);
-- BarCodeA is the number of the candidate's answer sheet: null when they did not sit the test.
CREATE TABLE dbo.StudentsPos (STID integer NOT NULL, SubjID integer NOT NULL, BarCodeA varchar(12),
  Ball numeric(4,1));
)";

// Primary keys and indexes are added only after all COPY blocks. WritePostgres fills
// @PERCENT_COLUMNS@, @BAND_COUNTS@ and @PERCENTS@ before writing. In AnalBand, 150.5 is not below
// 150.5 but is below 162, so it is band 4; exactly 200 falls to band 10. AnalPercent(1, 3) gives
// 33 with remainder 1, then (2000000000000 + 3) / 6 = 333333333333, so 33.333333333333.
constexpr std::string_view kPgFooter = R"(
ALTER TABLE dbo.Regions ADD PRIMARY KEY (RegID);
ALTER TABLE dbo.KOATUU ADD PRIMARY KEY (TErID);
ALTER TABLE dbo.SchoolTypes ADD PRIMARY KEY (ScTypeID);
ALTER TABLE dbo.EduObjects ADD PRIMARY KEY (EOID);
ALTER TABLE dbo.Subjects ADD PRIMARY KEY (SubjID);
ALTER TABLE dbo.Students ADD PRIMARY KEY (STID);
ALTER TABLE dbo.StudentsPos ADD PRIMARY KEY (STID, SubjID);
CREATE INDEX StudentsPos_SubjID ON dbo.StudentsPos (SubjID);
CREATE INDEX KOATUU_TAreaID ON dbo.KOATUU (TAreaID);
CREATE INDEX EduObjects_TErPlace ON dbo.EduObjects (TErPlace);
CREATE INDEX Students_SCID ON dbo.Students (SCID);

-- The ten score bands of the 100-200 scale as half-open ranges, so that every score on the
-- scale has exactly one (on half points they are the bands of the captions). Only scores on
-- the scale reach it: the procedures leave out a missing score and one off the scale.
CREATE FUNCTION dbo.AnalBand(Ball numeric) RETURNS integer
  LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN $1 < 124 THEN 1 WHEN $1 < 136 THEN 2 WHEN $1 < 150.5 THEN 3
              WHEN $1 < 162 THEN 4 WHEN $1 < 173 THEN 5 WHEN $1 < 183.5 THEN 6
              WHEN $1 < 190.5 THEN 7 WHEN $1 < 195.5 THEN 8 WHEN $1 < 200 THEN 9 ELSE 10 END $$;

-- N of C as a percentage, rounded half up to twelve places in whole numbers, so that no
-- binary or intermediate rounding can move the last digit.
CREATE FUNCTION dbo.AnalPercent(N bigint, C bigint) RETURNS numeric
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT ($1 * 100 / $2 + (($1 * 100 % $2) * 2000000000000 + $2) / (2 * $2) * 0.000000000001)::numeric(26,12) $$;

-- The result rows as the procedures declare them; a composite type keeps the widths and
-- the precision that a function's own column list would drop.
CREATE TYPE dbo.AnalInfoBySubjRow AS ("ID" varchar(10), "ParentID" varchar(10), "SCName" varchar(255),
  "ScTypeID" integer, @PERCENT_COLUMNS@, "C" integer);
CREATE TYPE dbo.AnalInfoBySubjAreaRow AS ("ID" varchar(10), "ParentID" varchar(10), "SCName" varchar(100),
  "ScTypeID" integer, @PERCENT_COLUMNS@, "C" integer);

-- One row per school with participants in the subject, in school order.
CREATE FUNCTION dbo.sp_AnalInfoBySubj(integer) RETURNS SETOF dbo.AnalInfoBySubjRow
  LANGUAGE sql STABLE AS $$
  WITH Bands AS (
    SELECT S.SCID, dbo.AnalBand(SP.Ball) AS Band
    FROM dbo.StudentsPos SP JOIN dbo.Students S ON S.STID = SP.STID
    WHERE SP.SubjID = $1 AND SP.BarCodeA IS NOT NULL AND SP.Ball BETWEEN 100 AND 200),
  Counts AS (
    SELECT SCID, @BAND_COUNTS@, count(*) AS C FROM Bands GROUP BY SCID)
  SELECT K.TAreaID::varchar(10), (K.RegID || '00000000')::varchar(10), EO.EOName::varchar(255), EO.ScTypeID,
    @PERCENTS@, Counts.C::integer
  FROM Counts JOIN dbo.EduObjects EO ON EO.EOID = Counts.SCID JOIN dbo.KOATUU K ON K.TErID = EO.TErPlace
  ORDER BY EO.EOID $$;

-- One row per area and school type with participants in the subject, by area and type.
CREATE FUNCTION dbo.sp_AnalInfoBySubjArea(integer) RETURNS SETOF dbo.AnalInfoBySubjAreaRow
  LANGUAGE sql STABLE AS $$
  WITH Bands AS (
    SELECT K.TAreaID, K.TAreaName, K.RegID, EO.ScTypeID, dbo.AnalBand(SP.Ball) AS Band
    FROM dbo.StudentsPos SP JOIN dbo.Students S ON S.STID = SP.STID
      JOIN dbo.EduObjects EO ON EO.EOID = S.SCID JOIN dbo.KOATUU K ON K.TErID = EO.TErPlace
    WHERE SP.SubjID = $1 AND SP.BarCodeA IS NOT NULL AND SP.Ball BETWEEN 100 AND 200),
  Counts AS (
    SELECT TAreaID, TAreaName, RegID, ScTypeID, @BAND_COUNTS@, count(*) AS C
    FROM Bands GROUP BY TAreaID, TAreaName, RegID, ScTypeID)
  SELECT Counts.TAreaID::varchar(10), (Counts.RegID || '00000000')::varchar(10), Counts.TAreaName::varchar(100),
    Counts.ScTypeID, @PERCENTS@, Counts.C::integer
  FROM Counts
  ORDER BY Counts.TAreaID, Counts.ScTypeID $$;

COMMIT;
ANALYZE dbo.Regions, dbo.KOATUU, dbo.SchoolTypes, dbo.EduObjects, dbo.Subjects, dbo.Students, dbo.StudentsPos;
)";

// The next search starts past the inserted text, so a replacement that contains `what` is not
// rescanned and cannot loop.
std::string ReplaceAll(std::string text, std::string_view what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The column list for both composite types, one per band: "\"C1Per\" numeric(26,12), \"C2Per\"
// numeric(26,12)" and so on.
std::string PercentColumns(std::string_view type) {
  std::string s;
  for (int b = 1; b <= kBandCount; ++b) {
    if (b > 1) s += ", ";
    s += "\"C" + std::to_string(b) + "Per\" " + std::string(type);
  }
  return s;
}

// COPY's text format: backslash, tab and line ends are escaped; \N is null.
std::string CopyText(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

void WritePostgres(const ExamDatabase& db, std::ostream& out) {
  out << kPgHeader;
  auto copy = [&](std::string_view table, std::string_view columns) {
    out << "\nCOPY dbo." << table << " (" << columns << ") FROM stdin;\n";
  };
  // The end-of-data marker of a COPY ... FROM stdin block.
  constexpr std::string_view kEnd = "\\.\n";

  copy("Regions", "RegID, RegName");
  // Codes and numbers are written unescaped; only names pass through CopyText.
  for (const auto& [id, name] : db.regions) out << id << '\t' << CopyText(name) << '\n';
  out << kEnd;
  copy("KOATUU", "TErID, TAreaID, TAreaName, RegID");
  for (const KoatuuRow& k : db.koatuu)
    out << k.terId << '\t' << k.areaId << '\t' << CopyText(k.areaName) << '\t' << k.regId << '\n';
  out << kEnd;
  copy("SchoolTypes", "ScTypeID, ScTypeName, ScTypeLevel");
  for (const SchoolTypeRow& t : db.schoolTypes) out << t.id << '\t' << CopyText(t.name) << '\t' << t.level << '\n';
  out << kEnd;
  copy("EduObjects", "EOID, EOName, ScTypeID, TErPlace");
  for (const SchoolRow& s : db.schools)
    out << s.id << '\t' << CopyText(s.name) << '\t' << s.typeId << '\t' << s.place << '\n';
  out << kEnd;
  copy("Subjects", "SubjID, SubjName, InUse");
  for (const SubjectRow& s : db.subjects) out << s.subjId << '\t' << CopyText(s.name) << '\t' << (s.inUse ? 1 : 0) << '\n';
  out << kEnd;
  copy("Students", "STID, SCID");
  for (const auto& [st, sc] : db.students) out << st << '\t' << sc << '\n';
  out << kEnd;
  copy("StudentsPos", "STID, SubjID, BarCodeA, Ball");
  for (const Registration& r : db.registrations) {
    out << r.studentId << '\t' << r.subjId << '\t';
    // Non-zero half points means an answer sheet: BarCodeA is written, and Ball is null only for
    // kNoScore. Zero writes \N for both columns.
    if (r.halfPoints) out << BarCode(r) << '\t' << Ball(r.halfPoints, "\\N") << '\n';
    else out << "\\N\t\\N\n";
  }
  out << kEnd;

  std::string bandCounts, percents;
  for (int b = 1; b <= kBandCount; ++b) {
    if (b > 1) {
      bandCounts += ", ";
      percents += ", ";
    }
    const std::string n = base::Cat("N", std::to_string(b));
    // Band 2, for example, gives "count(*) FILTER (WHERE Band = 2) AS N2".
    bandCounts += "count(*) FILTER (WHERE Band = " + std::to_string(b) + ") AS " + n;
    // The percentages follow band order, which matches the order of the composite type's columns,
    // since the function's row is filled by position.
    percents += "dbo.AnalPercent(Counts." + n + ", Counts.C)";
  }
  std::string footer(kPgFooter);
  // Each placeholder appears in both functions, so every occurrence must be replaced.
  footer = ReplaceAll(footer, "@PERCENT_COLUMNS@", PercentColumns("numeric(26,12)"));
  footer = ReplaceAll(footer, "@BAND_COUNTS@", bandCounts);
  footer = ReplaceAll(footer, "@PERCENTS@", percents);
  out << footer;
}

// ---- SQL Server ------------------------------------------------------------------------

constexpr std::string_view kMsHeader = R"(-- The sample exam database of ORVANT 2014 for SQL Server, made by orvant_sample_database
-- from the sample population. Create the database with a Cyrillic collation, so that the
-- window's 8-bit string literals and the varchar columns hold Ukrainian text, and run the
-- script in it:
--   sqlcmd -S HOST -U USER -Q "CREATE DATABASE exam COLLATE Cyrillic_General_CI_AS"
--   sqlcmd -S HOST -U USER -d exam -f 65001 -i orvant-sample-exam.mssql.sql
SET NOCOUNT ON;
GO
CREATE TABLE dbo.Regions (RegID varchar(2) NOT NULL PRIMARY KEY, RegName varchar(150) NOT NULL);
CREATE TABLE dbo.KOATUU (TErID varchar(10) NOT NULL PRIMARY KEY, TAreaID varchar(10) NOT NULL,
  TAreaName varchar(150) NOT NULL, RegID varchar(2) NOT NULL);
CREATE TABLE dbo.SchoolTypes (ScTypeID int NOT NULL PRIMARY KEY, ScTypeName varchar(150) NOT NULL,
  ScTypeLevel int NOT NULL);
CREATE TABLE dbo.EduObjects (EOID int NOT NULL PRIMARY KEY, EOName varchar(255) NOT NULL,
  ScTypeID int NOT NULL, TErPlace varchar(10) NOT NULL);
CREATE TABLE dbo.Subjects (SubjID int NOT NULL PRIMARY KEY, SubjName varchar(100) NOT NULL, InUse int NOT NULL);
CREATE TABLE dbo.Students (STID int NOT NULL PRIMARY KEY, SCID int NOT NULL);
-- BarCodeA is the number of the candidate's answer sheet: null when they did not sit the test.
CREATE TABLE dbo.StudentsPos (STID int NOT NULL, SubjID int NOT NULL, BarCodeA varchar(12) NULL,
  Ball decimal(4,1) NULL, PRIMARY KEY (STID, SubjID));
GO
)";

// WriteSqlServer fills @BAND@, @BAND_COUNTS@ and @PERCENTS@. AnalPercent casts to bigint before
// multiplying, so N * 100 and Rest * 2 * Scale stay in range. AnalPercent(1, 3): Whole 33, Rest 1,
// Fraction (2000000000000 + 3) / 6 = 333333333333, result 33.333333333333.
constexpr std::string_view kMsFooter = R"(
CREATE INDEX StudentsPos_SubjID ON dbo.StudentsPos (SubjID) INCLUDE (BarCodeA, Ball);
CREATE INDEX KOATUU_TAreaID ON dbo.KOATUU (TAreaID);
CREATE INDEX EduObjects_TErPlace ON dbo.EduObjects (TErPlace);
CREATE INDEX Students_SCID ON dbo.Students (SCID);
GO

-- N of C as a percentage, rounded half up to twelve places in whole numbers, so that no
-- binary or intermediate rounding can move the last digit.
CREATE FUNCTION dbo.AnalPercent(@N int, @C int) RETURNS decimal(26,12) AS
BEGIN
  DECLARE @Scale bigint = 1000000000000;
  DECLARE @Whole bigint = CAST(@N AS bigint) * 100 / @C;
  DECLARE @Rest bigint = CAST(@N AS bigint) * 100 % @C;
  DECLARE @Fraction bigint = (@Rest * 2 * @Scale + @C) / (2 * CAST(@C AS bigint));
  RETURN CAST(@Whole AS decimal(26,12)) + CAST(@Fraction AS decimal(26,12)) / @Scale;
END
GO

-- One row per school with participants in the subject, in school order.
CREATE PROCEDURE dbo.sp_AnalInfoBySubj @SubjID int AS
BEGIN
  SET NOCOUNT ON;
  WITH Bands AS (
    SELECT S.SCID, @BAND@ AS Band
    FROM dbo.StudentsPos SP JOIN dbo.Students S ON S.STID = SP.STID
    WHERE SP.SubjID = @SubjID AND SP.BarCodeA IS NOT NULL AND SP.Ball BETWEEN 100 AND 200),
  Counts AS (
    SELECT SCID, @BAND_COUNTS@, COUNT(*) AS C FROM Bands GROUP BY SCID)
  SELECT CAST(K.TAreaID AS varchar(10)) AS ID, CAST(K.RegID + '00000000' AS varchar(10)) AS ParentID,
    CAST(EO.EOName AS varchar(255)) AS SCName, EO.ScTypeID,
    @PERCENTS@, Counts.C
  FROM Counts JOIN dbo.EduObjects EO ON EO.EOID = Counts.SCID JOIN dbo.KOATUU K ON K.TErID = EO.TErPlace
  ORDER BY EO.EOID;
END
GO

-- One row per area and school type with participants in the subject, by area and type.
CREATE PROCEDURE dbo.sp_AnalInfoBySubjArea @SubjID int AS
BEGIN
  SET NOCOUNT ON;
  WITH Bands AS (
    SELECT K.TAreaID, K.TAreaName, K.RegID, EO.ScTypeID, @BAND@ AS Band
    FROM dbo.StudentsPos SP JOIN dbo.Students S ON S.STID = SP.STID
      JOIN dbo.EduObjects EO ON EO.EOID = S.SCID JOIN dbo.KOATUU K ON K.TErID = EO.TErPlace
    WHERE SP.SubjID = @SubjID AND SP.BarCodeA IS NOT NULL AND SP.Ball BETWEEN 100 AND 200),
  Counts AS (
    SELECT TAreaID, TAreaName, RegID, ScTypeID, @BAND_COUNTS@, COUNT(*) AS C
    FROM Bands GROUP BY TAreaID, TAreaName, RegID, ScTypeID)
  SELECT CAST(Counts.TAreaID AS varchar(10)) AS ID, CAST(Counts.RegID + '00000000' AS varchar(10)) AS ParentID,
    CAST(Counts.TAreaName AS varchar(100)) AS SCName, Counts.ScTypeID,
    @PERCENTS@, Counts.C
  FROM Counts
  ORDER BY Counts.TAreaID, Counts.ScTypeID;
END
GO
)";

// A Unicode N'' literal with each single quote doubled: it's becomes N'it''s'.
std::string MsText(std::string_view s) {
  std::string out = "N'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// INSERT statements of at most 1000 rows, the most one VALUES list may hold.
class MsInserter {
public:
  // head_ opens each batch and is written before its first row.
  MsInserter(std::ostream& out, std::string_view table, std::string_view columns)
      : out_(out), head_("INSERT INTO dbo." + std::string(table) + " (" + std::string(columns) + ") VALUES\n") {}
  // Ends the open batch; a table with no rows writes nothing at all.
  ~MsInserter() {
    if (rows_ > 0) out_ << ";\nGO\n";
  }
  MsInserter(const MsInserter&) = delete;
  MsInserter& operator=(const MsInserter&) = delete;

  // After 1000 rows the statement is ended with GO and the next row opens a new INSERT; rows
  // within a batch are joined by commas.
  void Row(const std::string& values) {
    if (rows_ == 1000) {
      out_ << ";\nGO\n";
      rows_ = 0;
    }
    out_ << (rows_ == 0 ? head_ : ",\n") << "(" << values << ")";
    ++rows_;
  }

private:
  std::ostream& out_;
  std::string head_;
  int rows_ = 0;
};

// Each inserter lives in its own block, so its destructor closes that table's last batch before
// the next table starts.
void WriteSqlServer(const ExamDatabase& db, std::ostream& out) {
  out << kMsHeader;
  {
    MsInserter ins(out, "Regions", "RegID, RegName");
    for (const auto& [id, name] : db.regions) ins.Row(MsText(id) + ", " + MsText(name));
  }
  {
    MsInserter ins(out, "KOATUU", "TErID, TAreaID, TAreaName, RegID");
    for (const KoatuuRow& k : db.koatuu)
      ins.Row(MsText(k.terId) + ", " + MsText(k.areaId) + ", " + MsText(k.areaName) + ", " + MsText(k.regId));
  }
  {
    MsInserter ins(out, "SchoolTypes", "ScTypeID, ScTypeName, ScTypeLevel");
    for (const SchoolTypeRow& t : db.schoolTypes)
      ins.Row(std::to_string(t.id) + ", " + MsText(t.name) + ", " + std::to_string(t.level));
  }
  {
    MsInserter ins(out, "EduObjects", "EOID, EOName, ScTypeID, TErPlace");
    for (const SchoolRow& s : db.schools)
      ins.Row(std::to_string(s.id) + ", " + MsText(s.name) + ", " + std::to_string(s.typeId) + ", " + MsText(s.place));
  }
  {
    MsInserter ins(out, "Subjects", "SubjID, SubjName, InUse");
    for (const SubjectRow& s : db.subjects)
      ins.Row(std::to_string(s.subjId) + ", " + MsText(s.name) + ", " + (s.inUse ? "1" : "0"));
  }
  {
    MsInserter ins(out, "Students", "STID, SCID");
    for (const auto& [st, sc] : db.students) ins.Row(std::to_string(st) + ", " + std::to_string(sc));
  }
  {
    MsInserter ins(out, "StudentsPos", "STID, SubjID, BarCodeA, Ball");
    for (const Registration& r : db.registrations) {
      std::string row = std::to_string(r.studentId) + ", " + std::to_string(r.subjId) + ", ";
      // BarCodeA holds only digits, so it is a plain quoted literal; zero half points writes NULL
      // for both columns.
      row += r.halfPoints ? base::Cat("'", BarCode(r), "', ", Ball(r.halfPoints, "NULL")) : "NULL, NULL";
      ins.Row(row);
    }
  }

  // The bands as half-open ranges, as in the PostgreSQL script; the WHERE clause has already
  // left out missing scores and scores off the scale.
  std::string band = "CASE";
  // The same nine upper bounds as AnalBand in the PostgreSQL script, inlined here as a CASE: 173
  // is not below 173 but is below 183.5, so it is band 6.
  static constexpr std::array<std::string_view, 9> kBelow = {"124", "136", "150.5", "162", "173",
                                                             "183.5", "190.5", "195.5", "200"};
  for (std::size_t b = 0; b < kBelow.size(); ++b)
    band += " WHEN SP.Ball < " + std::string(kBelow[b]) + " THEN " + std::to_string(b + 1);
  band += " ELSE 10 END";
  std::string bandCounts, percents;
  for (int b = 1; b <= kBandCount; ++b) {
    if (b > 1) {
      bandCounts += ", ";
      percents += ", ";
    }
    const std::string n = base::Cat("N", std::to_string(b));
    // Each band count sums a CASE, where the PostgreSQL script uses FILTER.
    bandCounts += "SUM(CASE WHEN Band = " + std::to_string(b) + " THEN 1 ELSE 0 END) AS " + n;
    // The percentage columns are named by alias in the SELECT itself, where PostgreSQL takes the
    // names from the composite type.
    percents += "dbo.AnalPercent(Counts." + n + ", Counts.C) AS C" + std::to_string(b) + "Per";
  }
  std::string footer(kMsFooter);
  footer = ReplaceAll(footer, "@BAND@", band);
  footer = ReplaceAll(footer, "@BAND_COUNTS@", bandCounts);
  footer = ReplaceAll(footer, "@PERCENTS@", percents);
  out << footer;
}

// Writes to path plus ".tmp" and renames it over path only after the stream reports no error, so
// an existing output is replaced only by a complete file.
void WriteFile(const std::filesystem::path& path, void (*write)(const ExamDatabase&, std::ostream&),
               const ExamDatabase& db) {
  const std::filesystem::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary);
    if (!out) throw std::runtime_error("cannot create " + temp.string());
    write(db, out);
    out.flush();
    // The check follows the flush so that a failure while writing the buffered tail is caught too.
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  std::filesystem::rename(temp, path);
}

} // namespace

int main(int argc, char** argv) {
  // Exit code 2 for a wrong argument count, 1 for any exception, 0 once both files are written.
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvant_sample_database TERRITORIES.csv OUTDIR\n");
    return 2;
  }
  try {
    const std::filesystem::path out(argv[2]);
    // The output folder is made before the population is built.
    std::filesystem::create_directories(out);
    const Population population = BuildPopulation(ParseTerritories(ReadTextFile(argv[1])));
    const ExamDatabase db = BuildDatabase(population);
    // The PostgreSQL script is written first; if the SQL Server script then fails, the first file
    // stays in place.
    WriteFile(out / "orvant-sample-exam.pgsql", WritePostgres, db);
    WriteFile(out / "orvant-sample-exam.mssql.sql", WriteSqlServer, db);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvant_sample_database: %s\n", e.what());
    return 1;
  }
  return 0;
}
