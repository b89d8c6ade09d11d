/*
 * Exports database tables into binary data files and can append a resource-script line for each
 * file. Run connects first, then either copies one query into a memory table, checks it and saves
 * it, or walks the subject list and runs a procedure per subject, one file per subject. stage_
 * names the step in progress, and any failure after connecting is rethrown with it as a prefix.
 * times_ adds up the seconds spent connecting, querying, copying and saving, as well as the counts
 * of files and rows.
 */
#include "generator/generate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "base/strings.h"
#include "memdata/collation.h"

namespace generator {

using namespace memdata;

// The subject number is 1-based: 1 gives SubjCodes[0]. A value of 0, a negative value or one past
// the table's end gives no code, and ExportSubjects skips that subject with a warning.
std::optional<std::string_view> SubjCode(std::int64_t subjId) {
  if (subjId < 1 || subjId > static_cast<std::int64_t>(SubjCodes.size())) return std::nullopt;
  return SubjCodes[static_cast<std::size_t>(subjId - 1)];
}

std::string NormaliseFolder(std::string_view folder) {
  std::string out(folder);
  // An empty folder stays empty, so "" plus a file name gives a path relative to the working
  // directory.
  if (!out.empty() && out.back() != '/') out += '/';
  return out;
}

std::string ExecutableFileName() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Reads the Linux /proc link; when it cannot be read, the fixed name is returned.
  if (ec || exe.filename().empty()) return "orvant";
  return exe.filename().string();
}

void AddToRC(std::string_view outFolder, std::string_view exeName, std::string_view resName, std::string_view resType,
             std::string_view fileName) {
  // The script sits in the output folder as the executable's name plus ".RC". Each call appends
  // one line, "name type file", ended by CR LF.
  const std::string path = NormaliseFolder(outFolder) + std::string(exeName) + ".RC";
  const std::string line = std::string(resName) + " " + std::string(resType) + " " + std::string(fileName) + "\r\n";
  // "a" creates a missing script and never truncates an existing one.
  std::FILE* f = std::fopen(path.c_str(), "ab");
  // A script that cannot be opened gets no line, and nothing is reported.
  if (!f) return;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
}

std::string_view ExportName(TExportKind kind) {
  switch (kind) {
    case TExportKind::Regions: return "Дерево регіонів";
    case TExportKind::SchoolTypes: return "Типи навчальних закладів";
    case TExportKind::SubjectsBySchool: return "Предмети по школах";
    case TExportKind::SubjectsByArea: return "Предмети по районах";
  }
  // Reached only by a value outside the four kinds; the caller then gets an empty name.
  return {};
}

std::string ConnectFailureText(const TConnectionParams& params, const std::string& driverText) {
  // A driver may also be named by the path of its library, which needs no registration.
  if (params.driver.find('/') == std::string::npos) {
    const std::vector<std::string> drivers = RegisteredOdbcDrivers();
    const bool registered = std::any_of(drivers.begin(), drivers.end(),
                                        [&](const std::string& d) { return SameTextIgnoringCase(d, params.driver); });
    if (!registered)
      return "ODBC-драйвер «" + params.driver +
             "» не зареєстровано в системі; зареєстровані драйвери показує команда «odbcinst -q -d» (" + driverText + ")";
  }
  return driverText;
}

namespace {

using Clock = std::chrono::steady_clock;

// The classifier can name one area code twice (an area under its old and its new name); the
// tree needs every code once. The first row of a code stays (the statement orders by code),
// every later one is dropped and reported with its name.
void DropRepeatedTerritoryCodes(TdxMemData& t, TGenerateHost& host) {
  TField* id = t.FindField("ID");
  TField* name = t.FindField("TerName");
  // Without either field, nothing is checked.
  if (!id || !name) return;
  std::map<std::string, std::string> firstName;
  std::string report;
  t.First();
  while (!t.Eof()) {
    // emplace keeps the first name seen for a code; fresh is false for every repeat.
    const auto [first, fresh] = firstName.emplace(id->AsString(), name->AsString());
    if (fresh) {
      t.Next();
      continue;
    }
    report += "\n" + first->first + ": записано «" + first->second + "», пропущено «" + name->AsString() + "»";
    // The loop does not advance after Delete; it goes on from wherever Delete leaves the cursor.
    t.Delete();
  }
  // The table is rewound because the caller saves it next.
  t.First();
  if (!report.empty())
    host.Warning(std::string(ExportName(TExportKind::Regions)) +
                 ": база даних дає один код території кількома рядками, у файл записано перший:" + report);
}

// The browser finds an area's row by its code and school type: two rows for one pair would
// show an area twice with different figures. That is a fault of the database, not something
// to choose between, so the export fails and names every such pair.
void RequireOneRowPerAreaAndType(TdxMemData& t) {
  TField* id = t.FindField("ID");
  TField* type = t.FindField("ScTypeID");
  if (!id || !type) return;
  std::map<std::pair<std::string, std::string>, int> rows;
  // Keys are compared as strings. Two rows with ID 1234 and type 5 are reported as "1234, тип 5,
  // рядків: 2".
  for (t.First(); !t.Eof(); t.Next()) ++rows[{id->AsString(), type->AsString()}];
  std::string repeated;
  for (const auto& [key, count] : rows)
    if (count > 1)
      repeated += "\n" + key.first + ", тип " + (key.second.empty() ? std::string("(порожньо)") : key.second) +
                  ", рядків: " + std::to_string(count);
  t.First();
  if (!repeated.empty())
    throw EGenerateError("процедура дала кілька рядків для одного району й типу закладу, це помилка бази даних; "
                         "файл не записано:" + repeated);
}

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The result layout of the per-school procedure: ten BCD percentage fields C1Per to C10Per
// (precision 26, size 12), then the count C. scNameSize sets the width of SCName.
void DeclareResultFields(TOdbcQuery& q, int scNameSize) {
  q.Add<TStringField>("ID", 10);
  q.Add<TStringField>("ParentID", 10);
  q.Add<TStringField>("SCName", scNameSize);
  q.Add<TIntegerField>("ScTypeID");
  for (int i = 1; i <= 10; ++i) {
    auto* f = q.Add<TBCDField>(base::Cat("C", std::to_string(i), "Per"));
    f->SetPrecision(26);
    f->SetSize(12);
  }
  q.Add<TIntegerField>("C");
}

} // namespace

TGenerateData::TGenerateData() {
  // The statements are sent as written for SQL Server, line by line.
  qRegions.Connection = &con;
  qRegions.SetSQL({
      "Select '0000000000' as ID , Null as ParentID, 'УКРАЇНА' as TerName",
      "Union ",
      "Select RegID+'00000000' ,'0000000000',RegName as TerName from Regions",
      "Union ",
      "Select A.TAreaID, A.RegID+'00000000' ,A.TAreaName as TerName from dbo.KOATUU A",
      "Where Exists (",
      "",
      "Select 1 From dbo.EduObjects EO",
      "Join KOATUU K On EO.TErPlace=K.TErID ",
      "Join Students S On S.SCID=EO.EOID",
      "Join StudentsPos Sp On Sp.STID=S.STID",
      "Where SP.BarCodeA Is Not null and K.TareaID=A.TAreaID",
      ")",
      "Order By ID",
  });
  qRegions.Add<TStringField>("ID", 10);
  qRegions.Add<TStringField>("ParentID", 10);
  qRegions.Add<TStringField>("TerName", 150);

  qSCType.Connection = &con;
  qSCType.SetSQL({
      "Select ",
      "ScTypeID as TypeID, (Case When ScTypeID=34 then 'випускники минулих років' else ScTypeName end) as TypeName",
      "",
      " From dbo.SchoolTypes",
      "Where ScTypeLevel=1",
  });
  qSCType.Add<TIntegerField>("TypeID");
  qSCType.Add<TStringField>("TypeName", 70);

  qSubjList.Connection = &con;
  qSubjList.SetSQL({"Select SubjID, SubjName From Subjects Where InUse=1", "Order By SubjID"});

  // The ODBC call escape reaches a procedure on SQL Server and a function on PostgreSQL.
  qSubj.Connection = &con;
  qSubj.CommandTimeout = kProcedureTimeout;
  // :SubjID is bound for each subject in ExportSubjects.
  qSubj.SetSQL({"{call sp_AnalInfoBySubj(:SubjID)}"});
  DeclareResultFields(qSubj, 255);

  qSubjA.Connection = &con;
  qSubjA.CommandTimeout = kProcedureTimeout;
  // Unlike qSubj, this query has no fields declared here.
  qSubjA.SetSQL({"{call sp_AnalInfoBySubjArea(:SubjID)}"});
}

void TGenerateData::ConnectDB(const TConnectionParams& params, TGenerateHost& host) {
  const auto start = Clock::now();
  // An open connection is closed first, so the new connection string takes effect.
  if (con.Connected()) con.Close();
  con.ConnectionString = BuildConnectionString(params);
  host.RunBlocking([this] { con.Open(); });
  times_.connect += Since(start);
}

void TGenerateData::Open(TOdbcQuery& query, TGenerateHost& host) {
  const auto start = Clock::now();
  query.Close();
  // The fetch runs through host.RunBlocking, and Open follows once it returns; the whole wait
  // counts as query time.
  host.RunBlocking([&query] { query.Fetch(); });
  query.Open();
  times_.query += Since(start);
}

// Returns false only when connecting fails, which is reported through host.ConnectFailed. A later
// failure is thrown as EGenerateError, prefixed by stage_, for example "Предмети по школах,
// предмет 3 (code): driver text".
bool TGenerateData::Run(TExportKind kind, const TExportSettings& settings, TGenerateHost& host) {
  const std::string name(ExportName(kind));
  try {
    ConnectDB(settings.connection, host);
  } catch (const std::exception& e) {
    host.ConnectFailed(name + ", підключення до бази даних: " + ConnectFailureText(settings.connection, e.what()));
    return false;
  }
  // Set before the switch, so failures in ExportTable carry the export's name.
  stage_ = name;
  // The driver's text alone does not say which export, or which of sixteen subjects, failed.
  try {
    switch (kind) {
      case TExportKind::Regions:
        ExportTable(qRegions, mdRegions, kRegionsFile, "mdRegions", "Експортовано дерево регіонів ", settings, host,
                    [&host](TdxMemData& t) { DropRepeatedTerritoryCodes(t, host); });
        break;
      case TExportKind::SchoolTypes:
        ExportTable(qSCType, mdSCType, kSchoolTypesFile, "mdSCType", "Експортовано типи шкіл ", settings, host, {});
        break;
      case TExportKind::SubjectsBySchool: ExportSubjects(false, settings, host); break;
      case TExportKind::SubjectsByArea: ExportSubjects(true, settings, host); break;
    }
  } catch (const std::exception& e) {
    throw EGenerateError(stage_ + ": " + e.what());
  }
  return true;
}

void TGenerateData::ExportTable(TOdbcQuery& query, TdxMemData& table, std::string_view file, std::string_view resName,
                                const std::string& message, const TExportSettings& settings, TGenerateHost& host,
                                const std::function<void(TdxMemData&)>& check) {
  Open(query, host);
  auto start = Clock::now();
  table.CopyFromDataSet(query);
  table.Open();
  // The check runs before saving, so the file holds the rows it kept or nothing at all when it
  // throws. Its time is counted as copy time.
  if (check) check(table);
  times_.copy += Since(start);
  start = Clock::now();
  const std::string path = NormaliseFolder(settings.outFolder) + std::string(file);
  table.SaveToBinaryFile(path);
  // The script names the territory file "mdRegions.dat" although it is written as ".DAT";
  // the build's embedding step finds the file whatever the letter case, as on Windows.
  if (settings.addToRC) AddToRC(settings.outFolder, settings.exeName, resName, "RCDATA", std::string(resName) + ".dat");
  times_.save += Since(start);
  ++times_.files;
  // The count is taken after the check, so dropped rows are not included.
  times_.rows += table.RecordCount();
  host.ProcessMessages();
  host.Exported(message, path, table.RecordCount());
}

void TGenerateData::ExportSubjects(bool byArea, const TExportSettings& settings, TGenerateHost& host) {
  TOdbcQuery& query = byArea ? qSubjA : qSubj;
  Open(qSubjList, host);
  while (!qSubjList.Eof()) {
    const Variant subjId = qSubjList.FieldByName("SubjID").Value();
    const std::string subjName = qSubjList.FieldByName("SubjName").AsString();
    // Whatever number type the database gives the column; a value that is no whole number has no code.
    std::optional<std::string_view> code;
    // Only numeric variant types can yield a code; a string or a null leaves code empty.
    switch (subjId.Type()) {
      case VarType::Integer:
      case VarType::Int64:
      case VarType::Double:
      case VarType::Currency:
      case VarType::Decimal:
        try {
          const std::int64_t n = subjId.AsInt64();
          // This is a whole-number test: 3.0 becomes 3 and is looked up. 3.5 does not equal its
          // integer conversion, so it gets no code. A conversion that throws EConvertError also
          // leaves no code.
          if (static_cast<double>(n) == subjId.AsDouble()) code = SubjCode(n);
        } catch (const EConvertError&) {
        }
        break;
      default: break;
    }
    // The text used in the warning and in stage_; a null is written as "null".
    const std::string number = subjId.IsNull() ? std::string("null") : subjId.AsString();
    if (!code) {
      host.Warning(std::string(ExportName(byArea ? TExportKind::SubjectsByArea : TExportKind::SubjectsBySchool)) +
                   ": предмет «" + subjName + "» (SubjID " + number + ") не має коду таблиць, його пропущено");
      qSubjList.Next();
      continue;
    }
    stage_ = std::string(ExportName(byArea ? TExportKind::SubjectsByArea : TExportKind::SubjectsBySchool)) + ", предмет " +
             number + " (" + std::string(*code) + ")";
    query.ParamByName("SubjID").SetValue(subjId);
    Open(query, host);

    auto start = Clock::now();
    // Closed first to drop the previous subject's rows before copying.
    mdSubj.Close();
    mdSubj.CopyFromDataSet(query);
    mdSubj.Open();
    if (byArea) RequireOneRowPerAreaAndType(mdSubj);
    times_.copy += Since(start);

    start = Clock::now();
    // A code c gives the resource mdc, or mdc_A by area, and the file mdc.dat or mdc_A.dat.
    const std::string resName = "md" + std::string(*code) + (byArea ? "_A" : "");
    const std::string file = resName + ".dat";
    const std::string path = NormaliseFolder(settings.outFolder) + file;
    mdSubj.SaveToBinaryFile(path);
    const int rows = mdSubj.RecordCount();
    // Both are closed before the next subject, so the next Open starts empty.
    mdSubj.Close();
    query.Close();
    if (settings.addToRC) AddToRC(settings.outFolder, settings.exeName, resName, "RCDATA", file);
    times_.save += Since(start);
    ++times_.files;
    times_.rows += rows;

    host.ProcessMessages();
    host.Exported((byArea ? "Експортовано по районам " : "Експортовано по школам ") + subjName, path, rows);
    qSubjList.Next();
    // Reset to the export's name, so a failure while moving to the next subject is not blamed on
    // the finished one.
    stage_ = ExportName(byArea ? TExportKind::SubjectsByArea : TExportKind::SubjectsBySchool);
  }
}

} // namespace generator
