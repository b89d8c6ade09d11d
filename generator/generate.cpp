#include "generator/generate.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace generator {

using namespace memdata;

std::optional<std::string_view> SubjCode(std::int64_t subjId) {
  if (subjId < 1 || subjId > static_cast<std::int64_t>(SubjCodes.size())) return std::nullopt;
  return SubjCodes[static_cast<std::size_t>(subjId - 1)];
}

std::string NormaliseFolder(std::string_view folder) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out += '/';
  return out;
}

std::string ExecutableFileName() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.filename().empty()) return "orvant";
  return exe.filename().string();
}

void AddToRC(std::string_view outFolder, std::string_view exeName, std::string_view resName, std::string_view resType,
             std::string_view fileName) {
  const std::string path = NormaliseFolder(outFolder) + std::string(exeName) + ".RC";
  const std::string line = std::string(resName) + " " + std::string(resType) + " " + std::string(fileName) + "\r\n";
  // "a" creates a missing script and never truncates an existing one.
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
}

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void DeclareResultFields(TOdbcQuery& q, int scNameSize) {
  q.Add<TStringField>("ID", 10);
  q.Add<TStringField>("ParentID", 10);
  q.Add<TStringField>("SCName", scNameSize);
  q.Add<TIntegerField>("ScTypeID");
  for (int i = 1; i <= 10; ++i) {
    auto* f = q.Add<TBCDField>("C" + std::to_string(i) + "Per");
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
  qSubj.SetSQL({"{call sp_AnalInfoBySubj(:SubjID)}"});
  DeclareResultFields(qSubj, 255);

  qSubjA.Connection = &con;
  qSubjA.CommandTimeout = kProcedureTimeout;
  qSubjA.SetSQL({"{call sp_AnalInfoBySubjArea(:SubjID)}"});
}

void TGenerateData::ConnectDB(const TConnectionParams& params, TGenerateHost& host) {
  const auto start = Clock::now();
  if (con.Connected()) con.Close();
  con.ConnectionString = BuildConnectionString(params);
  host.RunBlocking([this] { con.Open(); });
  times_.connect += Since(start);
}

void TGenerateData::Open(TOdbcQuery& query, TGenerateHost& host) {
  const auto start = Clock::now();
  query.Close();
  host.RunBlocking([&query] { query.Fetch(); });
  query.Open();
  times_.query += Since(start);
}

bool TGenerateData::Run(TExportKind kind, const TExportSettings& settings, TGenerateHost& host) {
  try {
    ConnectDB(settings.connection, host);
  } catch (const std::exception& e) {
    host.ConnectFailed(e.what());
    return false;
  }
  switch (kind) {
    case TExportKind::Regions:
      ExportTable(qRegions, mdRegions, kRegionsFile, "mdRegions", "Експортовано дерево регіонів ", settings, host);
      break;
    case TExportKind::SchoolTypes:
      ExportTable(qSCType, mdSCType, kSchoolTypesFile, "mdSCType", "Експортовано типи шкіл ", settings, host);
      break;
    case TExportKind::SubjectsBySchool: ExportSubjects(false, settings, host); break;
    case TExportKind::SubjectsByArea: ExportSubjects(true, settings, host); break;
  }
  return true;
}

void TGenerateData::ExportTable(TOdbcQuery& query, TdxMemData& table, std::string_view file, std::string_view resName,
                                const std::string& message, const TExportSettings& settings, TGenerateHost& host) {
  Open(query, host);
  auto start = Clock::now();
  table.CopyFromDataSet(query);
  table.Open();
  times_.copy += Since(start);
  start = Clock::now();
  const std::string path = NormaliseFolder(settings.outFolder) + std::string(file);
  table.SaveToBinaryFile(path);
  // The script names the territory file "mdRegions.dat" although it is written as ".DAT";
  // the build's embedding step finds the file whatever the letter case, as on Windows.
  if (settings.addToRC) AddToRC(settings.outFolder, settings.exeName, resName, "RCDATA", std::string(resName) + ".dat");
  times_.save += Since(start);
  ++times_.files;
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
    switch (subjId.Type()) {
      case VarType::Integer:
      case VarType::Int64:
      case VarType::Double:
      case VarType::Currency:
      case VarType::Decimal:
        try {
          const std::int64_t n = subjId.AsInt64();
          if (static_cast<double>(n) == subjId.AsDouble()) code = SubjCode(n);
        } catch (const EConvertError&) {
        }
        break;
      default: break;
    }
    if (!code) {
      host.Skipped("Предмет \"" + subjName + "\" (SubjID " + (subjId.IsNull() ? std::string("null") : subjId.AsString()) +
                   ") не має коду таблиць, його пропущено");
      qSubjList.Next();
      continue;
    }
    query.ParamByName("SubjID").SetValue(subjId);
    Open(query, host);

    auto start = Clock::now();
    mdSubj.Close();
    mdSubj.CopyFromDataSet(query);
    mdSubj.Open();
    times_.copy += Since(start);

    start = Clock::now();
    const std::string resName = "md" + std::string(*code) + (byArea ? "_A" : "");
    const std::string file = resName + ".dat";
    const std::string path = NormaliseFolder(settings.outFolder) + file;
    mdSubj.SaveToBinaryFile(path);
    const int rows = mdSubj.RecordCount();
    mdSubj.Close();
    query.Close();
    if (settings.addToRC) AddToRC(settings.outFolder, settings.exeName, resName, "RCDATA", file);
    times_.save += Since(start);
    ++times_.files;
    times_.rows += rows;

    host.ProcessMessages();
    host.Exported((byArea ? "Експортовано по районам " : "Експортовано по школам ") + subjName, path, rows);
    qSubjList.Next();
  }
}

} // namespace generator
