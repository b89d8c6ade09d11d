#pragma once
// The four exports of the maintenance window, without the window: the database objects, the
// statements, the table files and the resource script. The window's buttons and the
// orvant-generate command both run them through this class.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "generator/odbc.h"
#include "memdata/memdataset.h"

namespace generator {

// The tables' subject code for each of the database's subject numbers 1 … 17 (entry
// SubjID − 1). Numbers 9 and 17 both give WLT; ECO and JUR have no page in the browser.
inline constexpr std::array<std::string_view, 17> SubjCodes = {
    "UKR", "UHT", "MAT", "WHT", "PHY", "CHM", "BIO", "GEO", "WLT",
    "ECO", "JUR", "ENG", "FRE", "GER", "SPA", "RUS", "WLT"};

// The code of a subject number, or nothing outside 1 … 17.
std::optional<std::string_view> SubjCode(std::int64_t subjId);

// The output folder as file names are built from it: empty stays empty (the current
// directory), a text ending in "/" stays as it is, anything else gets "/".
std::string NormaliseFolder(std::string_view folder);

// The file name of the running program, which names the resource script.
std::string ExecutableFileName();

// Appends the line "NAME TYPE FILE" and CR LF to the resource script EXE.RC in the output
// folder, creating it when missing. A line that cannot be written is dropped silently.
void AddToRC(std::string_view outFolder, std::string_view exeName, std::string_view resName,
             std::string_view resType, std::string_view fileName);

// The table files.
inline constexpr std::string_view kRegionsFile = "mdRegions.DAT";
inline constexpr std::string_view kSchoolTypesFile = "mdSCType.dat";

enum class TExportKind { Regions, SchoolTypes, SubjectsBySchool, SubjectsByArea };

// The export's name as its messages begin: "Предмети по районах".
std::string_view ExportName(TExportKind kind);

// A failure of an export after the connect; the text names the export and, for the subject
// exports, the subject ("Предмети по районах, предмет 6 (CHM): ") before the cause.
class EGenerateError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// What a failed connect tells the user: the driver's text, or, for a driver name the driver
// manager does not know, that it is not registered and how to list the registered ones.
std::string ConnectFailureText(const TConnectionParams& params, const std::string& driverText);

struct TExportSettings {
  TConnectionParams connection;
  std::string outFolder;  // as typed; normalised for every file name
  bool addToRC = false;
  std::string exeName;    // names the resource script
};

// What the window (or the command) does at the steps of an export that meet the user.
class TGenerateHost {
public:
  virtual ~TGenerateHost() = default;
  // The connect failed with the client's text; the export ends with nothing written.
  virtual void ConnectFailed(const std::string& text) = 0;
  // A table file was written; `message` is the confirmation the window shows.
  virtual void Exported(const std::string& message, const std::string& path, int rows) = 0;
  // The export went on but left something out: a subject whose number has no code (so no
  // file name), a territory code the database gives twice.
  virtual void Warning(const std::string& message) = 0;
  // Lets the user interface catch up (a repaint) between files.
  virtual void ProcessMessages() {}
  // Runs database work that may take long (connecting, a statement, a procedure).
  virtual void RunBlocking(const std::function<void()>& work) { work(); }
};

// Seconds spent in each part of the exports run so far.
struct TGenerateTimes {
  double connect = 0;  // opening the connection
  double query = 0;    // running statements and procedures and fetching their rows
  double copy = 0;     // copying the rows into the memory tables
  double save = 0;     // writing the table files and the script lines
  int files = 0;
  int rows = 0;
};

class TGenerateData {
public:
  TGenerateData();
  TGenerateData(const TGenerateData&) = delete;
  TGenerateData& operator=(const TGenerateData&) = delete;

  // Subject procedures may run for up to an hour.
  static constexpr int kProcedureTimeout = 3600;

  TOdbcConnection con;
  TOdbcQuery qRegions{"qRegions"};
  TOdbcQuery qSCType{"qSCType"};
  TOdbcQuery qSubjList{"qSubjList"};
  TOdbcQuery qSubj{"qSubj"};
  TOdbcQuery qSubjA{"qSubjA"};
  memdata::TdxMemData mdRegions{"mdRegions"};
  memdata::TdxMemData mdSCType{"mdSCType"};
  memdata::TdxMemData mdSubj{"mdSubj"};

  // Closes the connection if open and opens it with these parameters; throws EOdbcError.
  void ConnectDB(const TConnectionParams& params, TGenerateHost& host);

  // One export as its button runs it. Returns false when the connect failed (the host has
  // been told); any later failure is thrown as EGenerateError and ends the export, leaving
  // the files written so far on disk.
  bool Run(TExportKind kind, const TExportSettings& settings, TGenerateHost& host);

  const TGenerateTimes& Times() const { return times_; }
  void ResetTimes() { times_ = {}; }

private:
  void ExportTable(TOdbcQuery& query, memdata::TdxMemData& table, std::string_view file, std::string_view resName,
                   const std::string& message, const TExportSettings& settings, TGenerateHost& host,
                   const std::function<void(memdata::TdxMemData&)>& check);
  void ExportSubjects(bool byArea, const TExportSettings& settings, TGenerateHost& host);
  void Open(TOdbcQuery& query, TGenerateHost& host);

  TGenerateTimes times_;
  std::string stage_;  // the export and subject at work, for the messages of failures
};

} // namespace generator
