/*
 * Runs SQL over an ODBC connection and serves the complete result as a read-only dataset whose
 * rows are all fetched up front. TOdbcConnection opens a connection string that
 * BuildConnectionString assembles, braces added only where values need them. TOdbcQuery turns
 * ":name" markers into "?" placeholders and binds each named parameter as an integer. It executes,
 * matches or creates a field for each column, and copies every row into a flat byte buffer plus a
 * list of blob strings. Fetch leaves that result pending; InternalOpen takes it, fetching first if
 * needed, and the navigation methods then move a row index over it. Changing the SQL, a parameter
 * or the declared fields drops a pending result, so the next open fetches again.
 */
#include "generator/odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>

#include "memdata/codepage.h"
#include "memdata/collation.h"

namespace generator {

using namespace memdata;

// ---- connection strings ----------------------------------------------------------------

std::string QuoteOdbcValue(std::string_view value) {
  // Braces only where the grammar needs them: some drivers (psqlODBC for UID and Database)
  // keep the braces as part of the value.
  const bool plain = value.find_first_of(";{}") == std::string_view::npos &&
                     (value.empty() || (value.front() != ' ' && value.back() != ' '));
  // A value is plain when it holds none of ';', '{' or '}' and neither starts nor ends with a
  // space, so "my db" goes out as it is while " x" becomes "{ x}".
  if (plain) return std::string(value);
  std::string out = "{";
  for (char c : value) {
    out += c;
    // Inside braces each '}' is doubled, so "a}b" becomes "{a}}b}" and the driver reads the value
    // back unchanged.
    if (c == '}') out += '}';
  }
  out += '}';
  return out;
}

// With driver "FreeTDS", server "db,1433", database "main", user "u" and password "p;w" the result
// is "Driver=FreeTDS;Server=db;Port=1433;Database=main;UID=u;PWD={p;w}".
std::string BuildConnectionString(const TConnectionParams& p) {
  std::string host = p.server;
  std::string port;
  // Only the last comma splits off a port; a server without a comma adds no Port attribute at all.
  if (const std::size_t comma = host.rfind(','); comma != std::string::npos) {
    port = host.substr(comma + 1);
    host.erase(comma);
  }
  std::string s = "Driver=" + QuoteOdbcValue(p.driver) + ";Server=" + QuoteOdbcValue(host);
  if (!port.empty()) s += ";Port=" + QuoteOdbcValue(port);
  s += ";Database=" + QuoteOdbcValue(p.database);
  s += ";UID=" + QuoteOdbcValue(p.user);
  s += ";PWD=" + QuoteOdbcValue(p.password);
  // Extra attributes are appended verbatim, not quoted, with a ';' inserted first unless they
  // already begin with one.
  if (!p.extraAttributes.empty()) {
    if (p.extraAttributes.front() != ';') s += ';';
    s += p.extraAttributes;
  }
  return s;
}

// ---- ODBC plumbing ---------------------------------------------------------------------

namespace {

// The vector has one more element than the text, a zero terminator, so callers pass size() - 1 as
// the length in characters.
std::vector<SQLWCHAR> Wide(std::string_view utf8) {
  const std::u16string u = Utf8ToUtf16(utf8);
  std::vector<SQLWCHAR> w(u.size() + 1, 0);
  std::copy(u.begin(), u.end(), w.begin());
  return w;
}

// Copies exactly n units, each cast to char16_t, and converts the result to UTF-8; n must not
// count a terminator.
std::string Narrow(const SQLWCHAR* w, std::size_t n) {
  std::u16string u(n, u'\0');
  for (std::size_t i = 0; i < n; ++i) u[i] = static_cast<char16_t>(w[i]);
  return Utf16ToUtf8(u);
}

// The driver's diagnostics of a handle, one message a line.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string text;
  // A null handle gives an empty text, and callers then fall back to their own message.
  if (!handle) return text;
  // Records are numbered from 1 and read until SQLGetDiagRecW stops succeeding, which it does
  // after the last one.
  for (SQLSMALLINT i = 1;; ++i) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::vector<SQLWCHAR> msg(1024);
    SQLSMALLINT len = 0;
    SQLRETURN r = SQLGetDiagRecW(type, handle, i, state, &native, msg.data(), static_cast<SQLSMALLINT>(msg.size()), &len);
    // A message longer than the buffer comes back cut with its full length in len, so the buffer
    // grows to len + 1 characters and the same record is read again.
    if (r == SQL_SUCCESS_WITH_INFO && len >= static_cast<SQLSMALLINT>(msg.size())) {
      msg.resize(static_cast<std::size_t>(len) + 1);
      r = SQLGetDiagRecW(type, handle, i, state, &native, msg.data(), static_cast<SQLSMALLINT>(msg.size()), &len);
    }
    if (!SQL_SUCCEEDED(r)) break;
    // The length is clamped to the buffer minus its terminator, trailing line breaks are stripped,
    // and records are joined with '\n'.
    std::string line = Narrow(msg.data(), std::min<std::size_t>(static_cast<std::size_t>(len), msg.size() - 1));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

// Never returns: it throws EOdbcError with the handle's diagnostics, or with the fallback when the
// driver gave none.
[[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE handle, const std::string& fallback) {
  std::string text = Diagnostics(type, handle);
  throw EOdbcError(text.empty() ? fallback : text);
}

// Looks for a diagnostic record whose SQLSTATE equals the five characters of wanted. The message
// buffer holds two characters because only the state is compared; the cut message makes the call
// return SQL_SUCCESS_WITH_INFO, which still counts as success. It returns false once the records
// run out.
bool HasState(SQLSMALLINT type, SQLHANDLE handle, const char* wanted) {
  for (SQLSMALLINT i = 1;; ++i) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR msg[2];
    SQLSMALLINT len = 0;
    SQLRETURN r = SQLGetDiagRecW(type, handle, i, state, &native, msg, 2, &len);
    if (!SQL_SUCCEEDED(r)) return false;
    bool same = true;
    for (int k = 0; k < 5; ++k) same = same && state[k] == static_cast<SQLWCHAR>(wanted[k]);
    if (same) return true;
  }
}

// Owns one statement handle and frees it in the destructor; copying is deleted so the handle is
// freed once. Allocation failure throws with the connection's diagnostics.
class Statement {
public:
  explicit Statement(SQLHDBC dbc) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h_))) Fail(SQL_HANDLE_DBC, dbc, "Cannot allocate a statement");
  }
  ~Statement() {
    if (h_) SQLFreeHandle(SQL_HANDLE_STMT, h_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  SQLHSTMT get() const { return h_; }
  // SQL_NO_DATA passes here so callers can test for it themselves; any other failure throws with
  // the statement's diagnostics, or with what when there are none.
  void Check(SQLRETURN r, const char* what) const {
    if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) Fail(SQL_HANDLE_STMT, h_, what);
  }

private:
  SQLHSTMT h_ = nullptr;
};

} // namespace

// env is allocated by the first Open and freed only by the destructor; dbc exists only between
// Open and Close; connected turns true only after SQLDriverConnectW succeeded.
struct TOdbcHandles {
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  bool connected = false;
};

TOdbcConnection::TOdbcConnection() : h_(std::make_unique<TOdbcHandles>()) {}

TOdbcConnection::~TOdbcConnection() {
  // Close runs first because the connection handle has to be freed before the environment it was
  // allocated from.
  Close();
  if (h_->env) SQLFreeHandle(SQL_HANDLE_ENV, h_->env);
}

void TOdbcConnection::Open() {
  // Any earlier connection is closed first, so a second Open reconnects with the current
  // ConnectionString.
  Close();
  if (!h_->env) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h_->env))) {
      h_->env = nullptr;
      throw EOdbcError("The ODBC driver manager cannot be used");
    }
    // ODBC requires the version attribute on the environment before a connection handle can be
    // allocated from it.
    SQLSetEnvAttr(h_->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, h_->env, &h_->dbc))) {
    h_->dbc = nullptr;
    Fail(SQL_HANDLE_ENV, h_->env, "Cannot allocate a connection");
  }
  // LoginTimeout is in seconds and must be set before connecting to affect the connect.
  SQLSetConnectAttrW(h_->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(LoginTimeout)), 0);
  std::vector<SQLWCHAR> text = Wide(ConnectionString);
  SQLSMALLINT outLen = 0;
  // SQL_DRIVER_NOPROMPT means missing connection details make the call fail instead of showing a
  // dialog.
  SQLRETURN r = SQLDriverConnectW(h_->dbc, nullptr, text.data(), static_cast<SQLSMALLINT>(text.size() - 1), nullptr, 0,
                                  &outLen, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(r)) {
    // Diagnostics are read before the handle is freed, because they live on that handle; dbc is
    // then reset so a later Close does nothing.
    std::string message = Diagnostics(SQL_HANDLE_DBC, h_->dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, h_->dbc);
    h_->dbc = nullptr;
    throw EOdbcError(message.empty() ? "The connection failed" : message);
  }
  h_->connected = true;
}

void TOdbcConnection::Close() {
  // Without a connection handle this returns at once, so Close may be called any number of times.
  if (!h_->dbc) return;
  if (h_->connected) SQLDisconnect(h_->dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, h_->dbc);
  h_->dbc = nullptr;
  h_->connected = false;
}

bool TOdbcConnection::Connected() const { return h_->connected; }

// Null unless connected; Fetch casts the result back to SQLHDBC.
void* TOdbcConnection::Handle() const { return h_->connected ? h_->dbc : nullptr; }

// Uses its own short-lived environment and lists driver names with SQL_FETCH_FIRST and then
// SQL_FETCH_NEXT until the call stops succeeding. The list is empty when no environment can be
// allocated.
std::vector<std::string> RegisteredOdbcDrivers() {
  std::vector<std::string> names;
  SQLHENV env = nullptr;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return names;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLWCHAR name[512];
  SQLWCHAR attributes[2048];
  SQLSMALLINT nameLen = 0, attributesLen = 0;
  for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
    const SQLRETURN r = SQLDriversW(env, direction, name, 512, &nameLen, attributes, 2048, &attributesLen);
    if (!SQL_SUCCEEDED(r)) break;
    // A negative length is taken as 0 and a long one is clamped to 511 characters so the copy
    // stays inside the buffer.
    names.push_back(Narrow(name, std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLen, 0)), 511)));
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return names;
}

// ---- statements ------------------------------------------------------------------------

namespace {

// Parameter names start with an ASCII letter or underscore and may go on with ASCII digits.
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

} // namespace

// Each ":name" becomes "?" and its name is appended to names, once per occurrence, so a name used
// twice appears twice. Quoted strings, bracketed identifiers and comments are copied untouched.
// "where a=:id and b=':x' -- :y" becomes "where a=? and b=':x' -- :y" with names {"id"}.
TParsedStatement ParseNamedParameters(std::string_view sql) {
  TParsedStatement out;
  std::size_t i = 0;
  const std::size_t n = sql.size();
  // Copies from the opening character to its closing one. A doubled quote or double quote is an
  // escape and does not end the part, while for brackets the first ']' ends it. An unclosed part
  // runs to the end of the text.
  auto copyUntil = [&](char close) {
    // Copies a quoted part, its closing character and a doubled one included.
    out.text += sql[i++];
    while (i < n) {
      char c = sql[i++];
      out.text += c;
      if (c == close) {
        if (i < n && sql[i] == close && close != ']') {
          out.text += sql[i++];
          continue;
        }
        return;
      }
    }
  };
  while (i < n) {
    const char c = sql[i];
    if (c == '\'') {
      copyUntil('\'');
    } else if (c == '"') {
      copyUntil('"');
    } else if (c == '[') {
      copyUntil(']');
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      // A line comment ends before its newline, which the next pass copies as an ordinary
      // character.
      const std::size_t end = sql.find('\n', i);
      const std::size_t stop = end == std::string_view::npos ? n : end;
      out.text.append(sql.substr(i, stop - i));
      i = stop;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      const std::size_t end = sql.find("*/", i + 2);
      const std::size_t stop = end == std::string_view::npos ? n : end + 2;
      out.text.append(sql.substr(i, stop - i));
      i = stop;
    } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
      // "::" is copied whole so a cast such as x::int is not read as a parameter named int.
      out.text += "::";
      i += 2;
    } else if (c == ':' && i + 1 < n && IsNameStart(sql[i + 1])) {
      std::size_t end = i + 1;
      while (end < n && IsNameChar(sql[end])) ++end;
      out.names.emplace_back(sql.substr(i + 1, end - i - 1));
      out.text += '?';
      i = end;
    } else {
      out.text += c;
      ++i;
    }
  }
  return out;
}

// ---- result columns --------------------------------------------------------------------

namespace {

// The longest string a string field holds; longer or unsized text goes to a memo.
constexpr std::uint64_t kMaxStringSize = 8192;

} // namespace

// TFieldShape is filled as {type, size, precision}. A character column of unknown size (0) or
// longer than 8192 becomes a memo, so VARCHAR(50) gives ftString of size 50. Binary columns other
// than LONGVARBINARY and any unlisted type give ftUnknown.
TFieldShape FieldShapeOf(const TOdbcColumn& c) {
  switch (c.sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
      if (c.size == 0 || c.size > kMaxStringSize) return {ftMemo, 0, 0};
      return {ftString, static_cast<int>(c.size), 0};
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: return {ftMemo, 0, 0};
    case SQL_GUID: return {ftGuid, 38, 0};
    case SQL_DECIMAL:
    case SQL_NUMERIC: {
      // Precision is clamped to 64 and scale to 0..63, and the scale goes in the size slot.
      // DECIMAL(10,2) gives ftBCD with size 2 and precision 10, while DECIMAL(19,2) or
      // DECIMAL(10,6) gives ftFMTBcd.
      const int precision = static_cast<int>(std::min<std::uint64_t>(c.size, 64));
      const int scale = std::clamp(c.decimalDigits, 0, 63);
      return {precision <= 18 && scale <= 4 ? ftBCD : ftFMTBcd, scale, precision};
    }
    // The unsigned flag from SQL_DESC_UNSIGNED picks the unsigned field types; BIGINT maps to
    // ftLargeint either way.
    case SQL_TINYINT: return {c.isUnsigned ? ftByte : ftShortint, 0, 0};
    case SQL_SMALLINT: return {c.isUnsigned ? ftWord : ftSmallint, 0, 0};
    case SQL_INTEGER: return {c.isUnsigned ? ftLongWord : ftInteger, 0, 0};
    case SQL_BIGINT: return {ftLargeint, 0, 0};
    case SQL_BIT: return {ftBoolean, 0, 0};
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return {ftFloat, 0, 0};
    case SQL_TYPE_DATE:
    case SQL_DATE: return {ftDate, 0, 0};
    case SQL_TYPE_TIME:
    case SQL_TIME: return {ftTime, 0, 0};
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return {ftDateTime, 0, 0};
    case SQL_LONGVARBINARY: return {ftBlob, 0, 0};
    default: return {ftUnknown, 0, 0};
  }
}

namespace {

enum class Category { Text, Binary, Integer, Number, Boolean, Temporal, Other };

// Coarse classes for checking declared fields. A DECIMAL or NUMERIC of scale 0 counts as Integer,
// so NUMERIC(10,0) can feed an integer field, and GUID counts as Text.
Category CategoryOfColumn(int sqlType, int decimalDigits) {
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_GUID: return Category::Text;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return Category::Binary;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: return Category::Integer;
    case SQL_DECIMAL:
    case SQL_NUMERIC: return decimalDigits == 0 ? Category::Integer : Category::Number;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return Category::Number;
    case SQL_BIT: return Category::Boolean;
    case SQL_TYPE_DATE:
    case SQL_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return Category::Temporal;
    default: return Category::Other;
  }
}

// Whether a declared field can take a column's values.
bool Accepts(TFieldType field, Category column) {
  // Blob-like fields accept text columns as well as binary ones, and decimal or float fields
  // accept integer columns. Any other field type accepts nothing, which makes Fetch report a type
  // mismatch.
  switch (field) {
    case ftString:
    case ftGuid:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo: return column == Category::Text;
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftParadoxOle:
    case ftDBaseOle: return column == Category::Binary || column == Category::Text;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte: return column == Category::Integer;
    case ftFloat:
    case ftCurrency:
    case ftExtended:
    case ftBCD:
    case ftFMTBcd: return column == Category::Integer || column == Category::Number;
    case ftBoolean: return column == Category::Boolean;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: return column == Category::Temporal;
    default: return false;
  }
}

} // namespace

// ---- fetched rows ----------------------------------------------------------------------

struct TOdbcRows {
  // One complete result. data holds count rows of rowSize bytes each; every non-blob target has a
  // presence byte at its offset, followed by the field's DataSize bytes. blobs holds blobCount
  // strings per row, row after row.
  std::vector<TOdbcColumn> columns;
  // The fields the rows are laid out for, in field order, with the column each reads.
  struct Target {
    TField* field = nullptr;  // a declared field of the query, or one of `made`
    int column = 0;           // 0-based
    // Set from the field's IsBlob; a blob value lives in blobs, not in data.
    bool blob = false;
    // Blob and non-blob fields are numbered separately, each from 0 in target order.
    int slot = 0;             // slot among the non-blob or the blob fields
    int offset = 0;           // of the presence byte in a row
  };
  std::vector<Target> targets;
  std::vector<std::unique_ptr<TField>> made;  // fields for a query without declared ones
  // Definitions built from the columns; InternalOpen installs them as the dataset's FieldDefs.
  std::vector<TFieldDef> defs;
  // Sum of 1 + DataSize over non-blob targets: fields with data sizes 4 and 8 get offsets 0 and 5
  // and a rowSize of 14.
  int rowSize = 0;
  int blobCount = 0;
  int count = 0;
  std::vector<std::uint8_t> data;
  std::vector<std::string> blobs;

  // No range check; callers test row against count first.
  const std::uint8_t* Row(int row) const { return data.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(rowSize); }
};

namespace {

// Reads a whole character value as UTF-8; false for null.
bool ReadText(const Statement& st, SQLUSMALLINT column, std::string& out) {
  // Reads in chunks of 1024 wide characters. While the driver reports truncation the chunk is
  // full, less its terminator, and the loop reads on; the last chunk's length comes from ind in
  // bytes. A 2500-character value arrives as 1023 + 1023 + 454 characters.
  constexpr std::size_t kChunk = 1024;
  SQLWCHAR buf[kChunk];
  std::u16string text;
  bool null = false;
  for (;;) {
    SQLLEN ind = 0;
    SQLRETURN r = SQLGetData(st.get(), column, SQL_C_WCHAR, buf, sizeof buf, &ind);
    // SQL_NO_DATA means the whole value has already been taken.
    if (r == SQL_NO_DATA) break;
    st.Check(r, "Cannot read a value");
    if (ind == SQL_NULL_DATA) {
      null = true;
      break;
    }
    std::size_t chars = kChunk - 1;
    // SQL_SUCCESS_WITH_INFO can carry other warnings, so only SQLSTATE 01004, right truncation,
    // keeps the loop reading.
    const bool truncated = r == SQL_SUCCESS_WITH_INFO && HasState(SQL_HANDLE_STMT, st.get(), "01004");
    if (!truncated && ind != SQL_NO_TOTAL) chars = std::min(chars, static_cast<std::size_t>(ind) / sizeof(SQLWCHAR));
    for (std::size_t i = 0; i < chars; ++i) text.push_back(static_cast<char16_t>(buf[i]));
    if (!truncated) break;
  }
  // For null, out is left untouched.
  if (null) return false;
  out = Utf16ToUtf8(text);
  return true;
}

// Same loop as ReadText in 8192-byte chunks; binary data has no terminator, so a truncated chunk
// is full. out is cleared first, so a null leaves it empty and returns false.
bool ReadBytes(const Statement& st, SQLUSMALLINT column, std::string& out) {
  constexpr std::size_t kChunk = 8192;
  char buf[kChunk];
  out.clear();
  for (;;) {
    SQLLEN ind = 0;
    SQLRETURN r = SQLGetData(st.get(), column, SQL_C_BINARY, buf, sizeof buf, &ind);
    if (r == SQL_NO_DATA) break;
    st.Check(r, "Cannot read a value");
    if (ind == SQL_NULL_DATA) return false;
    std::size_t n = kChunk;
    const bool truncated = r == SQL_SUCCESS_WITH_INFO && HasState(SQL_HANDLE_STMT, st.get(), "01004");
    if (!truncated && ind != SQL_NO_TOTAL) n = std::min(n, static_cast<std::size_t>(ind));
    out.append(buf, n);
    if (!truncated) break;
  }
  return true;
}

// One SQLGetData into a fixed-size C value that the driver converts to; false when the value is
// null.
template <class T>
bool ReadFixed(const Statement& st, SQLUSMALLINT column, SQLSMALLINT cType, T& value) {
  SQLLEN ind = 0;
  st.Check(SQLGetData(st.get(), column, cType, &value, sizeof value, &ind), "Cannot read a value");
  return ind != SQL_NULL_DATA;
}

// Reads one column of the current row as the application value the field takes.
Variant ReadValue(const Statement& st, SQLUSMALLINT column, const TField& field) {
  // The field's type, not the column's, picks the C type. All integer field types are read as
  // 64-bit signed, the float family as double and all date and time types as a timestamp.
  switch (field.DataType()) {
    case ftString:
    case ftGuid:
    case ftWideString: {
      std::string s;
      return ReadText(st, column, s) ? Variant(std::move(s)) : Variant();
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte: {
      SQLBIGINT v = 0;
      return ReadFixed(st, column, SQL_C_SBIGINT, v) ? Variant(static_cast<long long>(v)) : Variant();
    }
    case ftBCD:
    case ftFMTBcd: {
      // Decimals come as text of up to 79 characters and go to Variant::Decimal, so no digits are
      // lost through a double.
      char text[80] = {};
      SQLLEN ind = 0;
      st.Check(SQLGetData(st.get(), column, SQL_C_CHAR, text, sizeof text, &ind), "Cannot read a value");
      if (ind == SQL_NULL_DATA) return Variant();
      return Variant::Decimal(text);
    }
    case ftFloat:
    case ftCurrency:
    case ftExtended: {
      double v = 0;
      return ReadFixed(st, column, SQL_C_DOUBLE, v) ? Variant(v) : Variant();
    }
    case ftBoolean: {
      unsigned char v = 0;
      return ReadFixed(st, column, SQL_C_BIT, v) ? Variant(v != 0) : Variant();
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: {
      SQL_TIMESTAMP_STRUCT ts{};
      if (!ReadFixed(st, column, SQL_C_TYPE_TIMESTAMP, ts)) return Variant();
      // The timestamp fraction is in nanoseconds, so dividing by 1,000,000 gives milliseconds:
      // 123456789 becomes 123.
      return Variant(EncodeDateTime(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second,
                                    static_cast<int>(ts.fraction / 1000000)));
    }
    // Blob field types give null here; Fetch reads them with ReadBlob instead.
    default: return Variant();
  }
}

// Blob values as the table keeps them: memo text in Windows-1251, wide memos in UTF-16LE.
bool ReadBlob(const Statement& st, SQLUSMALLINT column, const TField& field, std::string& out) {
  // Memo and formatted memo text is converted from UTF-8 to Windows-1251 bytes.
  if (field.DataType() == ftMemo || field.DataType() == ftFmtMemo) {
    std::string utf8;
    if (!ReadText(st, column, utf8)) return false;
    out = Utf8ToCp1251(utf8);
    return true;
  }
  if (field.DataType() == ftWideMemo) {
    std::string utf8;
    if (!ReadText(st, column, utf8)) return false;
    const std::u16string u = Utf8ToUtf16(utf8);
    out.clear();
    // Each UTF-16 unit is written low byte first, so U+0416 becomes the bytes 0x16 0x04.
    for (char16_t c : u) {
      out.push_back(static_cast<char>(c & 0xFF));
      out.push_back(static_cast<char>(c >> 8));
    }
    return true;
  }
  // Every other blob type keeps the raw bytes of the column.
  return ReadBytes(st, column, out);
}

// An empty column name becomes "COLUMN" plus the 1-based column number. A name already taken by a
// made field, compared without case, gets _1, _2 and so on: columns "id" and "ID" become fields
// "id" and "ID_1".
std::string UniqueName(std::string name, const std::vector<std::unique_ptr<TField>>& made, int column) {
  if (name.empty()) name = "COLUMN" + std::to_string(column + 1);
  auto taken = [&](const std::string& n) {
    return std::any_of(made.begin(), made.end(), [&](const auto& f) { return SameTextIgnoringCase(f->FieldName(), n); });
  };
  if (!taken(name)) return name;
  for (int k = 1;; ++k) {
    std::string candidate = name + "_" + std::to_string(k);
    if (!taken(candidate)) return candidate;
  }
}

} // namespace

// ---- the query -------------------------------------------------------------------------

TOdbcQuery::TOdbcQuery(std::string name) : TDataSet(std::move(name)) {}

TOdbcQuery::~TOdbcQuery() {
  try {
    // Close may throw, and the exception is swallowed because it must not leave the destructor.
    Close();
  } catch (...) {
  }
}

// Closes the query, drops any pending result, joins the lines with CRLF and parses the text. The
// new parameter list has one entry per distinct name, compared without case, in order of first
// use. A parameter whose name was already there keeps its value, and the others are dropped, so
// with old :id = 5 and new markers :ID and :name, ID keeps 5 and name is new.
void TOdbcQuery::SetSQL(const std::vector<std::string>& lines) {
  Close();
  pending_.reset();
  sql_.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) sql_ += "\r\n";
    sql_ += lines[i];
  }
  parsed_ = ParseNamedParameters(sql_);
  std::vector<TOdbcParam> params;
  for (const std::string& n : parsed_.names) {
    auto same = [&](const TOdbcParam& p) { return SameTextIgnoringCase(p.Name(), n); };
    if (std::any_of(params.begin(), params.end(), same)) continue;
    TOdbcParam p(n);
    auto old = std::find_if(params_.begin(), params_.end(), same);
    if (old != params_.end()) p.SetValue(old->Value());
    params.push_back(std::move(p));
  }
  params_ = std::move(params);
}

// The pending result is dropped even on a lookup, because the caller can change the value through
// the returned reference; an unknown name throws.
TOdbcParam& TOdbcQuery::ParamByName(std::string_view name) {
  for (TOdbcParam& p : params_)
    if (SameTextIgnoringCase(p.Name(), name)) {
      pending_.reset();
      return p;
    }
  throw EDatabaseError(Name() + ": Parameter '" + std::string(name) + "' not found");
}

void TOdbcQuery::FieldAdded(TField&) {
  // Once any field is added the query uses declared fields; nothing here clears the flag. The
  // pending result has no target for the new field, so it is dropped.
  declared_ = true;
  pending_.reset();
}

// Runs the statement and builds a complete result, which reaches pending_ only after every step
// succeeded; pending_ is cleared first, so a throw leaves nothing pending. It requires an open
// Connection.
void TOdbcQuery::Fetch() {
  pending_.reset();
  if (!Connection || !Connection->Connected()) throw EOdbcError(Name() + ": Connection is not open");
  auto rows = std::make_unique<TOdbcRows>();
  Statement st(static_cast<SQLHDBC>(Connection->Handle()));
  // Only a positive CommandTimeout, in seconds, is set; otherwise the driver's default stays.
  if (CommandTimeout > 0)
    SQLSetStmtAttrW(st.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(CommandTimeout)), 0);

  std::vector<SQLWCHAR> text = Wide(parsed_.text);
  st.Check(SQLPrepareW(st.get(), text.data(), static_cast<SQLINTEGER>(text.size() - 1)), "Cannot prepare the statement");
  // Both vectors are sized before binding and never resized, since SQLBindParameter keeps pointers
  // to their elements until SQLExecute.
  std::vector<SQLINTEGER> values(parsed_.names.size());
  std::vector<SQLLEN> indicators(parsed_.names.size());
  // Markers are bound in order, so a name used twice is bound at both places. A name without a
  // parameter, or with a null value, is bound as NULL; any other value is taken with AsInteger
  // into a 32-bit SQL_INTEGER.
  for (std::size_t i = 0; i < parsed_.names.size(); ++i) {
    const TOdbcParam* p = nullptr;
    for (const TOdbcParam& q : params_)
      if (SameTextIgnoringCase(q.Name(), parsed_.names[i])) p = &q;
    if (!p || p->Value().IsNull()) {
      indicators[i] = SQL_NULL_DATA;
    } else {
      values[i] = p->Value().AsInteger();
      indicators[i] = 0;
    }
    st.Check(SQLBindParameter(st.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                              &values[i], 0, &indicators[i]),
             "Cannot bind a parameter");
  }
  st.Check(SQLExecute(st.get()), "The statement failed");

  // Row counts and other results without columns come before the rows a procedure returns.
  SQLSMALLINT columnCount = 0;
  // Results without columns, such as row counts, are skipped with SQLMoreResults; if no result has
  // columns the query throws.
  for (;;) {
    st.Check(SQLNumResultCols(st.get(), &columnCount), "Cannot describe the result");
    if (columnCount > 0) break;
    SQLRETURN r = SQLMoreResults(st.get());
    if (r == SQL_NO_DATA) throw EOdbcError(Name() + ": CommandText does not return a result set");
    st.Check(r, "The statement failed");
  }

  for (SQLSMALLINT c = 1; c <= columnCount; ++c) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    st.Check(SQLDescribeColW(st.get(), static_cast<SQLUSMALLINT>(c), name, 256, &nameLen, &type, &size, &digits, &nullable),
             "Cannot describe the result");
    SQLLEN isUnsigned = SQL_FALSE;
    // The return value is not checked, so a driver that does not answer leaves the column signed.
    SQLColAttributeW(st.get(), static_cast<SQLUSMALLINT>(c), SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
    TOdbcColumn col;
    // A negative name length is taken as 0, and a long one is clamped to 255 characters, within
    // the buffer.
    col.name = Narrow(name, std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLen, 0)), 255));
    col.sqlType = type;
    col.size = size;
    col.decimalDigits = digits;
    col.isUnsigned = isUnsigned == SQL_TRUE;
    rows->columns.push_back(col);
    const TFieldShape shape = FieldShapeOf(col);
    // The size is given only for string types, and a column reported as SQL_NO_NULLS makes its
    // definition required.
    rows->defs.push_back(TFieldDef{col.name, shape.type, IsStringType(shape.type) ? shape.size : 0, nullable == SQL_NO_NULLS});
  }

  auto findColumn = [&](std::string_view n) {
    for (std::size_t i = 0; i < rows->columns.size(); ++i)
      if (SameTextIgnoringCase(rows->columns[i].name, n)) return static_cast<int>(i);
    return -1;
  };
  // Each data field is matched by name, without case, to a column, and its type must accept the
  // column's category, or the query throws. Calculated and other non-data fields get no target,
  // and unmatched columns are ignored.
  if (declared_) {
    for (int i = 0; i < FieldCount(); ++i) {
      TField* f = Field(i);
      if (f->FieldKind() != TFieldKind::fkData) continue;
      const int c = findColumn(f->FieldName());
      if (c < 0) throw EDatabaseError(Name() + ": Field '" + f->FieldName() + "' not found");
      const TOdbcColumn& col = rows->columns[static_cast<std::size_t>(c)];
      if (!Accepts(f->DataType(), CategoryOfColumn(col.sqlType, col.decimalDigits)))
        throw EDatabaseError(std::string("Type mismatch for field '") + f->FieldName() + "', expecting: " +
                             FieldTypeName(f->DataType()) + " actual: " + FieldTypeName(FieldShapeOf(col).type));
      rows->targets.push_back({f, c});
    }
  } else {
    // Without declared fields one field is made per column of known shape, with a unique name;
    // ftUnknown columns are skipped. Decimal fields also get the scale as size and the precision.
    for (std::size_t c = 0; c < rows->columns.size(); ++c) {
      const TFieldShape shape = FieldShapeOf(rows->columns[c]);
      if (shape.type == ftUnknown) continue;
      auto f = CreateField(shape.type, UniqueName(rows->columns[c].name, rows->made, static_cast<int>(c)),
                           IsStringType(shape.type) ? shape.size : 0);
      if (!f) continue;
      if (shape.type == ftBCD || shape.type == ftFMTBcd) {
        f->SetSize(shape.size);
        f->SetPrecision(shape.precision);
      }
      rows->targets.push_back({f.get(), static_cast<int>(c)});
      rows->made.push_back(std::move(f));
    }
  }
  // Non-blob targets get consecutive slots and offsets in target order, while blobs only take the
  // next blob slot.
  int slots = 0;
  for (auto& t : rows->targets) {
    t.blob = t.field->IsBlob();
    if (t.blob) {
      t.slot = rows->blobCount++;
    } else {
      t.slot = slots++;
      t.offset = rows->rowSize;
      rows->rowSize += 1 + t.field->DataSize();
    }
  }

  // Columns are read in ascending order, as drivers that stream a row require.
  std::vector<const TOdbcRows::Target*> order;
  for (const auto& t : rows->targets) order.push_back(&t);
  // Targets are read in column order, whatever order the fields are in.
  std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->column < b->column; });

  // Each row first gets rowSize zeroed bytes, so every presence byte says null, and blobCount
  // empty strings.
  for (;;) {
    SQLRETURN r = SQLFetch(st.get());
    if (r == SQL_NO_DATA) break;
    st.Check(r, "Cannot fetch a row");
    const std::size_t base = rows->data.size();
    rows->data.resize(base + static_cast<std::size_t>(rows->rowSize), 0);
    const std::size_t blobBase = rows->blobs.size();
    rows->blobs.resize(blobBase + static_cast<std::size_t>(rows->blobCount));
    for (const TOdbcRows::Target* t : order) {
      const auto column = static_cast<SQLUSMALLINT>(t->column + 1);
      try {
        if (t->blob) {
          std::string bytes;
          // A null blob leaves its empty string, which GetValueAt later reports as null, like any
          // empty blob.
          if (ReadBlob(st, column, *t->field, bytes)) rows->blobs[blobBase + static_cast<std::size_t>(t->slot)] = std::move(bytes);
          continue;
        }
        Variant v = ReadValue(st, column, *t->field);
        // For a null value the presence byte stays 0; otherwise DataFromValue writes the field's
        // data after it and the byte becomes 1.
        if (v.IsNull()) continue;
        std::uint8_t* slot = rows->data.data() + base + static_cast<std::size_t>(t->offset);
        t->field->DataFromValue(v, slot + 1);
        slot[0] = 1;
      } catch (const EOdbcError&) {
        throw;
      } catch (const std::exception& e) {
        throw EDatabaseError(Name() + ": field '" + t->field->FieldName() + "': " + e.what());
      }
    }
    ++rows->count;
  }
  // A procedure can still fail after its rows, in a later result.
  for (;;) {
    // The remaining results are drained here so that an error raised after the rows throws from
    // Fetch.
    SQLRETURN r = SQLMoreResults(st.get());
    if (r == SQL_NO_DATA) break;
    st.Check(r, "The statement failed");
  }
  // Only a complete result reaches pending_.
  pending_ = std::move(rows);
}

void TOdbcQuery::InternalOpen() {
  // Declared fields added after the fetch would have no place in its rows.
  if (pending_ && declared_) {
    // Declared mode gives every data field a target, so a different number of data fields means
    // the fields changed since the fetch: three fetched and one added gives 4 against 3, and the
    // query fetches again.
    std::size_t data = 0;
    for (int i = 0; i < FieldCount(); ++i)
      if (Field(i)->FieldKind() == TFieldKind::fkData) ++data;
    if (data != pending_->targets.size()) pending_.reset();
  }
  if (!pending_) Fetch();
  // Taking the result leaves pending_ empty, so the following open fetches anew.
  std::unique_ptr<TOdbcRows> rows = std::move(pending_);
  // Made fields move into the dataset's owned fields; blob fields among them get offsets 0, 1 and
  // so on in column order.
  if (!declared_) {
    int blobs = 0;
    for (auto& f : rows->made) {
      if (f->IsBlob()) f->SetOffset(blobs++);
      f->AttachTo(this);
      OwnedFields().push_back(std::move(f));
    }
    rows->made.clear();
  }
  // Each field is given its slot number, counted among the blob or the non-blob fields.
  for (const auto& t : rows->targets) t.field->SetDataIndex(t.slot);
  // The definitions of this result replace any earlier ones.
  FieldDefs().Clear();
  for (const TFieldDef& d : rows->defs) FieldDefs().Add(d);
  columns_ = rows->columns;
  rows_ = std::move(rows);
  // cur_ is -1 before the first row, so the first gmNext lands on row 0.
  cur_ = -1;
}

void TOdbcQuery::InternalClose() {
  // Fields made for the result are destroyed from last to first, so the next open makes them again
  // from its own columns; declared fields stay.
  rows_.reset();
  cur_ = -1;
  if (!declared_) {
    while (FieldCount() > 0) DestroyField(Field(FieldCount() - 1));
  }
}

// A record buffer holds only a 4-byte row index and one flag byte; the values stay in rows_.
int TOdbcQuery::RecordBufferSize() const { return static_cast<int>(sizeof(std::int32_t)) + 1; }

// Moves cur_ for the mode and writes it into the buffer. With 3 rows and cur_ at -1, gmNext gives
// rows 0, 1 and 2 and then grEOF. gmPrior at row 0 gives grBOF, and gmCurrent outside 0..count-1
// gives grError.
memdata::TGetResult TOdbcQuery::GetRecord(std::vector<std::uint8_t>& buffer, TGetMode mode, bool) {
  if (!rows_) return TGetResult::grError;
  const int n = rows_->count;
  switch (mode) {
    case TGetMode::gmNext:
      if (cur_ >= n - 1) return TGetResult::grEOF;
      ++cur_;
      break;
    case TGetMode::gmPrior:
      if (cur_ <= 0) return TGetResult::grBOF;
      // After InternalLast cur_ equals count, so min gives count and prior lands on the last row:
      // with 3 rows cur_ goes from 3 to 2.
      cur_ = std::min(cur_, n) - 1;
      break;
    case TGetMode::gmCurrent:
      if (cur_ < 0 || cur_ >= n) return TGetResult::grError;
      break;
  }
  const std::int32_t index = cur_;
  std::memcpy(buffer.data(), &index, sizeof index);
  buffer[sizeof index] = static_cast<std::uint8_t>(TBookmarkFlag::bfCurrent);
  return TGetResult::grOK;
}

// One past the last row, so the next gmPrior gives the last row; with no rows this is 0.
void TOdbcQuery::InternalLast() { cur_ = rows_ ? rows_->count : 0; }

void TOdbcQuery::InternalInitRecord(std::vector<std::uint8_t>& buffer) { std::fill(buffer.begin(), buffer.end(), 0); }

// Every change throws; the dataset is read-only.
void TOdbcQuery::InternalPost() { throw EDatabaseError("Cannot modify a read-only dataset"); }
void TOdbcQuery::InternalDelete() { throw EDatabaseError("Cannot modify a read-only dataset"); }
void TOdbcQuery::InternalAddRecord(const std::vector<std::uint8_t>&, bool) {
  throw EDatabaseError("Cannot modify a read-only dataset");
}

// Bookmarks are row index + 1, so bookmark 1 is row 0; cur_ is set to that row.
void TOdbcQuery::InternalGotoBookmark(TBookmark bookmark) { cur_ = bookmark - 1; }

void TOdbcQuery::InternalSetToRecord(const std::vector<std::uint8_t>& buffer) {
  std::int32_t index = 0;
  std::memcpy(&index, buffer.data(), sizeof index);
  cur_ = index;
}

// The row index in the buffer plus 1, matching InternalGotoBookmark.
TBookmark TOdbcQuery::GetBookmarkData(const std::vector<std::uint8_t>& buffer) const {
  std::int32_t index = 0;
  std::memcpy(&index, buffer.data(), sizeof index);
  return index + 1;
}

void TOdbcQuery::SetBookmarkFlag(std::vector<std::uint8_t>& buffer, TBookmarkFlag flag) {
  buffer[sizeof(std::int32_t)] = static_cast<std::uint8_t>(flag);
}

TBookmarkFlag TOdbcQuery::GetBookmarkFlag(const std::vector<std::uint8_t>& buffer) const {
  return static_cast<TBookmarkFlag>(buffer[sizeof(std::int32_t)]);
}

// The index written into the active buffer, or -1 when there are no rows, no valid active record,
// or the index is outside 0..count-1.
int TOdbcQuery::ActiveRowIndex() {
  if (!rows_ || !ActiveRecordValid()) return -1;
  std::int32_t index = 0;
  std::memcpy(&index, ActiveBuffer().data(), sizeof index);
  return index >= 0 && index < rows_->count ? index : -1;
}

// 1-based; 0 when no row is active.
int TOdbcQuery::RecNo() {
  const int row = ActiveRowIndex();
  return row < 0 ? 0 : row + 1;
}

int TOdbcQuery::RecordCount() { return rows_ ? rows_->count : 0; }

// The presence byte of a non-blob field in a row; null for a blob, a field of another dataset, a
// field without a target or a row out of range.
const std::uint8_t* TOdbcQuery::Slot(int row, const TField& field) const {
  if (!rows_ || row < 0 || row >= rows_->count || field.DataSet() != this) return nullptr;
  for (const auto& t : rows_->targets)
    if (t.field == &field) return t.blob ? nullptr : rows_->Row(row) + t.offset;
  return nullptr;
}

bool TOdbcQuery::GetFieldData(const TField& field, const std::uint8_t*& data) {
  const std::uint8_t* slot = Slot(ActiveRowIndex(), field);
  // A presence byte other than 1 means null; data then points into rows_ and stays valid only
  // while the result is kept.
  if (!slot || slot[0] != 1) return false;
  data = slot + 1;
  return true;
}

void TOdbcQuery::SetFieldData(TField& field, const std::uint8_t*) {
  throw EDatabaseError("Field '" + field.FieldName() + "' cannot be modified");
}

// Blob strings are found at row * blobCount + slot: with 2 blob fields, row 3 and slot 1 that is
// index 7. It is empty without an active row or for a null value.
std::string TOdbcQuery::GetBlobData(const TField& field) {
  const int row = ActiveRowIndex();
  if (!rows_ || row < 0) return {};
  for (const auto& t : rows_->targets)
    if (t.field == &field && t.blob)
      return rows_->blobs[static_cast<std::size_t>(row) * static_cast<std::size_t>(rows_->blobCount) +
                          static_cast<std::size_t>(t.slot)];
  return {};
}

// Reads any row without moving the cursor; an empty blob string comes back as null.
Variant TOdbcQuery::GetValueAt(int row, const TField& field) {
  if (!rows_ || row < 0 || row >= rows_->count) return Variant();
  for (const auto& t : rows_->targets) {
    if (t.field != &field) continue;
    if (t.blob) {
      const std::string& b = rows_->blobs[static_cast<std::size_t>(row) * static_cast<std::size_t>(rows_->blobCount) +
                                          static_cast<std::size_t>(t.slot)];
      return b.empty() ? Variant() : Variant(b);
    }
    const std::uint8_t* slot = rows_->Row(row) + t.offset;
    return slot[0] == 1 ? field.ValueFromData(slot + 1) : Variant();
  }
  return Variant();
}

} // namespace generator
