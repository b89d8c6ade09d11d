// The parts of the maintenance window's exports that need no database: connection strings,
// parameter markers, column types, subject codes, folders and the resource script.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/common/temp_dir.h"
#include "generator/generate.h"
#include "generator/odbc.h"

using namespace generator;
using namespace memdata;
namespace fs = std::filesystem;

namespace {

using testing_support::TempDir;

// Binary mode keeps CR LF pairs intact. A file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits a connection string by the ODBC grammar: attributes end at ";" outside braces, and
// "}}" inside braces is one "}". What a driver sees, to check that quoting round-trips.
std::vector<std::pair<std::string, std::string>> ParseConnectionString(const std::string& s) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t i = 0;
  while (i < s.size()) {
    // A tail with no "=" ends parsing and is dropped.
    const std::size_t eq = s.find('=', i);
    if (eq == std::string::npos) break;
    std::string key = s.substr(i, eq - i);
    std::string value;
    i = eq + 1;
    // A braced value runs to a single "}". A doubled "}}" adds one "}" and the scan goes on.
    if (i < s.size() && s[i] == '{') {
      ++i;
      for (;;) {
        if (i >= s.size()) throw std::runtime_error("unterminated braces");
        if (s[i] == '}') {
          if (i + 1 < s.size() && s[i + 1] == '}') {
            value += '}';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += s[i++];
      }
      // After a closing brace only ";" or the end of the string may follow.
      if (i < s.size() && s[i] != ';') throw std::runtime_error("text after a closing brace");
    } else {
      // An unbraced value runs to the next ";" or to the end.
      const std::size_t end = s.find(';', i);
      value = s.substr(i, end == std::string::npos ? std::string::npos : end - i);
      i = end == std::string::npos ? s.size() : end;
    }
    if (i < s.size() && s[i] == ';') ++i;
    out.emplace_back(key, value);
  }
  return out;
}

} // namespace

// For each password, checks its quoting and that the built string parses back into exactly five
// attributes with the password intact, so no value adds attributes. For example,
// x};Database=master becomes {x}};Database=master}: the "}" is doubled and the parser reads one
// PWD value.
TEST(ConnectionString, ValuesRoundTripAndCannotAddAttributes) {
  struct Case {
    const char* password;
    const char* quoted;
  };
  // In these cases braces appear for values holding ";", "{" or "}", or having a leading or
  // trailing space; "=" alone, non-ASCII text and the empty value stay bare.
  const Case cases[] = {
      {"secret", "secret"},
      {"pa;ss", "{pa;ss}"},
      {"{braced}", "{{braced}}}"},
      {"a}b", "{a}}b}"},
      {"x;Database=master", "{x;Database=master}"},
      {"x};Database=master", "{x}};Database=master}"},
      {"a=b", "a=b"},  // "=" ends nothing inside a value; psqlODBC would keep braces of UID
      {"odd=user;PWD=x", "{odd=user;PWD=x}"},
      {" padded ", "{ padded }"},
      {"padded ", "{padded }"},
      {"", ""},
      {"пароль", "пароль"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    EXPECT_EQ(QuoteOdbcValue(c.password), c.quoted);
    TConnectionParams p;
    p.server = "db.example";
    p.database = "exam";
    p.user = "reader";
    p.password = c.password;
    const auto attrs = ParseConnectionString(BuildConnectionString(p));
    ASSERT_EQ(attrs.size(), 5u);
    // With no driver set, the string names FreeTDS.
    EXPECT_EQ(attrs[0], (std::pair<std::string, std::string>{"Driver", "FreeTDS"}));
    EXPECT_EQ(attrs[1], (std::pair<std::string, std::string>{"Server", "db.example"}));
    EXPECT_EQ(attrs[2], (std::pair<std::string, std::string>{"Database", "exam"}));
    EXPECT_EQ(attrs[3], (std::pair<std::string, std::string>{"UID", "reader"}));
    EXPECT_EQ(attrs[4], (std::pair<std::string, std::string>{"PWD", c.password}));
  }
}

// A driver name the driver manager does not know gets a text that says so and how to list
// the registered ones; any other failure keeps the driver's own text.
TEST(ConnectFailure, AnUnregisteredDriverIsNamedWithTheWayToListTheRegisteredOnes) {
  // Writes an odbcinst.ini into a temporary folder and points ODBCSYSINI at it, so the registered
  // drivers are exactly the one listed. The old value is saved and restored at the end.
  TempDir dir;
  std::ofstream(dir / "odbcinst.ini") << "[Known Driver]\nDriver=/nonexistent/libknown.so\n";
  const char* old = std::getenv("ODBCSYSINI");
  const std::string saved = old ? old : "";
  setenv("ODBCSYSINI", dir.path().c_str(), 1);
  const std::vector<std::string> drivers = RegisteredOdbcDrivers();
  EXPECT_NE(std::find(drivers.begin(), drivers.end(), "Known Driver"), drivers.end());
  TConnectionParams p;
  p.driver = "No Such Driver";
  // For an unregistered driver the text holds the name in guillemets, a note that it is not
  // registered, the odbcinst command that lists drivers, and the driver manager's own message.
  const std::string text = ConnectFailureText(p, "[unixODBC][Driver Manager]Data source name not found");
  for (const char* part : {"«No Such Driver»", "не зареєстровано", "odbcinst -q -d", "Data source name not found"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  p.driver = "known driver";  // names compare without regard to case
  EXPECT_EQ(ConnectFailureText(p, "login failed"), "login failed");
  p.driver = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";  // a library path needs no registration
  EXPECT_EQ(ConnectFailureText(p, "login failed"), "login failed");
  if (old) setenv("ODBCSYSINI", saved.c_str(), 1);
  else unsetenv("ODBCSYSINI");
}

TEST(ConnectionString, PortDriverAndExtraAttributes) {
  TConnectionParams p;
  // A server written as host,port becomes separate Server and Port attributes, and extra
  // attributes go on the end verbatim.
  p.server = "10.0.0.5,1433";
  p.database = "ЗНО 2014";
  p.user = "sa";
  p.password = "pw";
  p.driver = "PostgreSQL Unicode";
  p.extraAttributes = "TDS_Version=7.4";
  EXPECT_EQ(BuildConnectionString(p),
            "Driver=PostgreSQL Unicode;Server=10.0.0.5;Port=1433;Database=ЗНО 2014;UID=sa;PWD=pw;TDS_Version=7.4");
  // A backslash instance name stays whole in Server with no Port, and empty extras add nothing.
  p.server = R"(SQLHOST\EXAM)";
  p.extraAttributes.clear();
  EXPECT_EQ(BuildConnectionString(p), R"(Driver=PostgreSQL Unicode;Server=SQLHOST\EXAM;Database=ЗНО 2014;UID=sa;PWD=pw)");
}

TEST(Statement, NamedParametersBecomePositional) {
  struct Case {
    const char* sql;
    const char* text;
    std::vector<std::string> names;
  };
  // Each ":name" becomes "?" and its name is recorded in order, repeats included. A colon inside
  // quotes, brackets or comments, in a "::" cast, between digits or before a space is left alone,
  // as is the rest of the text after an unclosed quote.
  const Case cases[] = {
      {"Exec sp_AnalInfoBySubj :SubjID", "Exec sp_AnalInfoBySubj ?", {"SubjID"}},
      {"{call sp_AnalInfoBySubj(:SubjID)}", "{call sp_AnalInfoBySubj(?)}", {"SubjID"}},
      {"select :a, :b_2, :a", "select ?, ?, ?", {"a", "b_2", "a"}},
      {"select ':not' , \":nor\", [:nei] , x::int", "select ':not' , \":nor\", [:nei] , x::int", {}},
      {"select 'it''s :x' , :y", "select 'it''s :x' , ?", {"y"}},
      {"select 1 -- :c\r\n, :d /* :e */", "select 1 -- :c\r\n, ? /* :e */", {"d"}},
      {"select 12:30, : x", "select 12:30, : x", {}},
      {"select 'open :x", "select 'open :x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const TParsedStatement p = ParseNamedParameters(c.sql);
    EXPECT_EQ(p.text, c.text);
    EXPECT_EQ(p.names, c.names);
  }
}

TEST(Statement, LinesJoinWithCrLfAndParametersKeepTheirValues) {
  TOdbcQuery q("q");
  // Lines join with CR LF, so the empty second line yields two CR LF pairs in a row.
  q.SetSQL({"Select ", "", " From t", "Where a=:A and b=:b and c=:a"});
  EXPECT_EQ(q.SQL(), "Select \r\n\r\n From t\r\nWhere a=:A and b=:b and c=:a");
  // Names compare without regard to case, so A and a are one parameter and the count is two.
  EXPECT_EQ(q.ParamCount(), 2);  // a and A are one parameter
  q.ParamByName("a").SetValue(Variant(7));
  // Setting the text again keeps the values of parameters still named, gives new ones null, and
  // drops the rest, so asking for b throws.
  q.SetSQL({"Select :A, :z"});
  EXPECT_EQ(q.ParamByName("A").Value(), Variant(7));
  EXPECT_TRUE(q.ParamByName("z").Value().IsNull());
  EXPECT_THROW(q.ParamByName("b"), EDatabaseError);
}

TEST(Statement, FetchWithoutAConnectionFails) {
  TOdbcConnection con;
  TOdbcQuery q("qRegions");
  q.SetSQL({"select 1"});
  // Opening with no connection throws. So does fetching through a connection that was never
  // opened, and the query stays inactive.
  EXPECT_THROW(q.Open(), EOdbcError);
  q.Connection = &con;
  EXPECT_THROW(q.Fetch(), EOdbcError);
  EXPECT_FALSE(q.Active());
}

TEST(Columns, FieldShapes) {
  struct Case {
    int sqlType;
    std::uint64_t size;
    int digits;
    bool isUnsigned;
    TFieldType type;
    int fieldSize;
    int precision;
  };
  // In these cases text up to 8192 characters is ftString of that size, while longer text, size 0
  // and long types are ftMemo. NUMERIC(18,4) is ftBCD, but wider or higher-scale numbers are
  // ftFMTBcd; for both, size holds the scale and precision the total digits. Unsigned integers
  // take the unsigned types.
  const Case cases[] = {
      {SQL_VARCHAR, 100, 0, false, ftString, 100, 0},
      {SQL_WVARCHAR, 255, 0, false, ftString, 255, 0},  // wide text is stored as 8-bit text too
      {SQL_CHAR, 10, 0, false, ftString, 10, 0},
      {SQL_WCHAR, 8192, 0, false, ftString, 8192, 0},
      {SQL_WVARCHAR, 8193, 0, false, ftMemo, 0, 0},
      {SQL_VARCHAR, 0, 0, false, ftMemo, 0, 0},  // varchar(max)
      {SQL_WLONGVARCHAR, 8190, 0, false, ftMemo, 0, 0},
      {SQL_DECIMAL, 26, 12, false, ftFMTBcd, 12, 26},
      {SQL_NUMERIC, 18, 4, false, ftBCD, 4, 18},
      {SQL_NUMERIC, 19, 4, false, ftFMTBcd, 4, 19},
      {SQL_NUMERIC, 10, 5, false, ftFMTBcd, 5, 10},
      {SQL_INTEGER, 10, 0, false, ftInteger, 0, 0},
      {SQL_INTEGER, 10, 0, true, ftLongWord, 0, 0},
      {SQL_SMALLINT, 5, 0, false, ftSmallint, 0, 0},
      {SQL_TINYINT, 3, 0, true, ftByte, 0, 0},
      {SQL_TINYINT, 3, 0, false, ftShortint, 0, 0},
      {SQL_BIGINT, 19, 0, false, ftLargeint, 0, 0},
      {SQL_BIT, 1, 0, false, ftBoolean, 0, 0},
      {SQL_DOUBLE, 15, 0, false, ftFloat, 0, 0},
      {SQL_TYPE_DATE, 10, 0, false, ftDate, 0, 0},
      {SQL_TYPE_TIMESTAMP, 23, 3, false, ftDateTime, 0, 0},
      {SQL_GUID, 36, 0, false, ftGuid, 38, 0},
      {SQL_VARBINARY, 16, 0, false, ftUnknown, 0, 0},
      {SQL_LONGVARBINARY, 0, 0, false, ftBlob, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.sqlType << " size " << c.size);
    const TFieldShape s = FieldShapeOf(TOdbcColumn{"X", c.sqlType, c.size, c.digits, c.isUnsigned});
    EXPECT_EQ(s.type, c.type);
    EXPECT_EQ(s.size, c.fieldSize);
    EXPECT_EQ(s.precision, c.precision);
  }
}

TEST(SubjectCodes, NumbersOneToSeventeen) {
  // Numbers 9 and 17 give the same code.
  EXPECT_EQ(SubjCode(1), "UKR");
  EXPECT_EQ(SubjCode(4), "WHT");
  EXPECT_EQ(SubjCode(9), "WLT");
  EXPECT_EQ(SubjCode(17), "WLT");
  EXPECT_EQ(SubjCode(10), "ECO");
  EXPECT_EQ(SubjCode(11), "JUR");
  EXPECT_EQ(SubjCode(12), "ENG");
  EXPECT_EQ(SubjCode(16), "RUS");
  // Numbers outside 1 to 17 give no code, including 1 << 40, which is beyond a 32-bit int.
  for (std::int64_t outside : {0LL, -1LL, 18LL, 1LL << 40}) EXPECT_FALSE(SubjCode(outside)) << outside;
}

TEST(Folders, NormalisedForThisPlatform) {
  struct Case {
    const char* typed;
    const char* normalised;
  };
  // A "/" is appended unless the text already ends with one, and empty text stays empty. Drive
  // letters and backslashes get no special treatment.
  const Case cases[] = {
      {"", ""},
      {"/srv/out", "/srv/out/"},
      {"/srv/out/", "/srv/out/"},
      {"out", "out/"},
      {"C", "C/"},            // no drive letters here
      {"D:\\out", "D:\\out/"},  // nor backslashes as separators
      {"/", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseFolder(c.typed), c.normalised) << c.typed;
}

// Text already in the script is kept, and each call appends "name type file" with CR LF. A folder
// given with or without a trailing "/" gives the same path, and the script is named after the
// program name plus ".RC".
TEST(ResourceScript, AppendsLinesWithCrLfAndNeverTruncates) {
  TempDir dir;
  const std::string script = dir.path() + "/orvant.RC";
  {
    std::ofstream old(script, std::ios::binary);
    old << "// kept\r\n";
  }
  AddToRC(dir.path(), "orvant", "mdSCType", "RCDATA", "mdSCType.dat");
  AddToRC(dir.path() + "/", "orvant", "mdUKR_A", "RCDATA", "mdUKR_A.dat");
  EXPECT_EQ(ReadAll(script), "// kept\r\nmdSCType RCDATA mdSCType.dat\r\nmdUKR_A RCDATA mdUKR_A.dat\r\n");
  AddToRC(dir.path(), "other.exe", "mdRegions", "RCDATA", "mdRegions.DAT");
  EXPECT_EQ(ReadAll(dir.path() + "/other.exe.RC"), "mdRegions RCDATA mdRegions.DAT\r\n");
}

TEST(ResourceScript, FailuresAreSwallowed) {
  TempDir dir;
  // When the folder is missing nothing is thrown and the folder is not created.
  EXPECT_NO_THROW(AddToRC(dir.path() + "/missing", "orvant", "mdUKR", "RCDATA", "mdUKR.dat"));
  EXPECT_FALSE(fs::exists(dir.path() + "/missing"));
  // A folder where the script should be: it cannot be opened for appending.
  fs::create_directory(dir.path() + "/orvant.RC");
  // A directory in the script's place is left as it is, and nothing is thrown.
  EXPECT_NO_THROW(AddToRC(dir.path(), "orvant", "mdUKR", "RCDATA", "mdUKR.dat"));
  EXPECT_TRUE(fs::is_directory(dir.path() + "/orvant.RC"));
}

TEST(ResourceScript, NamedAfterTheRunningProgram) {
  // The name of the running binary without its folder, here the test program itself.
  EXPECT_EQ(ExecutableFileName(), "generate_unit_test");
}
