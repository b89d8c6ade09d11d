#pragma once
// The database client of the maintenance window: a connection and a query over unixODBC.
// A query runs its statement, fetches every row into memory (a static client-side cursor)
// and then serves them as a read-only table, so the memory table can copy it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "memdata/dataset.h"

namespace generator {

// An error the database client or the driver reported; the text is the driver's
// diagnostics, one line per record.
class EOdbcError : public memdata::EDatabaseError {
public:
  using memdata::EDatabaseError::EDatabaseError;
};

// ---- connection strings ----------------------------------------------------------------

// One attribute value as the ODBC connection string grammar quotes it: in braces, with every
// "}" doubled, whenever it holds a character that would end an attribute or open braces (";",
// "{", "}") or a blank at either end; otherwise as it is ("=" inside a value ends nothing).
// Either way a value can never add attributes.
std::string QuoteOdbcValue(std::string_view value);

// The names of the ODBC drivers registered with the driver manager (`odbcinst -q -d`).
std::vector<std::string> RegisteredOdbcDrivers();

// What the window's four connection fields and the driver setting give.
struct TConnectionParams {
  std::string server;    // "HOST", "HOST\INSTANCE" or "HOST,PORT"
  std::string database;
  std::string user;
  std::string password;
  std::string driver = "FreeTDS";  // the name of an ODBC driver registered with unixODBC
  // Further attributes appended as they are, such as "TDS_Version=7.4;ClientCharset=UTF-8".
  // They come from the administrator's settings, never from the window's fields.
  std::string extraAttributes;
};

// "Driver=...;Server=...;Port=...;Database=...;UID=...;PWD=..." with every value quoted.
// A server written as "HOST,PORT" (SQL Server's way of naming a port) gives Server and Port.
std::string BuildConnectionString(const TConnectionParams& params);

// ---- the connection --------------------------------------------------------------------

struct TOdbcHandles;

class TOdbcConnection {
public:
  TOdbcConnection();
  ~TOdbcConnection();
  TOdbcConnection(const TOdbcConnection&) = delete;
  TOdbcConnection& operator=(const TOdbcConnection&) = delete;

  // Set before Open; takes effect at the next Open.
  std::string ConnectionString;
  int LoginTimeout = 15;  // seconds

  // Opens the connection without any prompt; throws EOdbcError with the driver's text.
  void Open();
  void Close();
  bool Connected() const;

  // For queries: the connection handle, or null when closed.
  void* Handle() const;

private:
  std::unique_ptr<TOdbcHandles> h_;
};

// ---- statements ------------------------------------------------------------------------

// A statement with ":Name" parameter markers turned into the positional "?" markers ODBC
// sends; names lists the parameter of each marker in order (a name may repeat). Quoted text
// ('...', "...", [...]), comments, "::" and a ":" not followed by a letter stay as they are.
struct TParsedStatement {
  std::string text;
  std::vector<std::string> names;
};
TParsedStatement ParseNamedParameters(std::string_view sql);

// ---- result columns --------------------------------------------------------------------

// A result column as the driver describes it.
struct TOdbcColumn {
  std::string name;
  int sqlType = 0;            // SQL_VARCHAR, SQL_INTEGER, SQL_DECIMAL ...
  std::uint64_t size = 0;     // characters, or the precision of a number
  int decimalDigits = 0;      // the scale of a decimal
  bool isUnsigned = false;
};

// The field a column becomes in a table.
struct TFieldShape {
  memdata::TFieldType type = memdata::ftUnknown;
  int size = 0;       // characters for strings; the scale for decimals
  int precision = 0;  // digits of a decimal
};

// Character columns, narrow or wide, become 8-bit string fields of their width (the tables'
// text is Windows-1251), or memo fields when they have no width or a very large one;
// decimals become ftBCD up to 18 digits with 4 places and ftFMTBcd beyond; integers, floats,
// dates and times their own types. Types no table can hold give ftUnknown.
TFieldShape FieldShapeOf(const TOdbcColumn& column);

// ---- the query -------------------------------------------------------------------------

struct TOdbcRows;

class TOdbcParam {
public:
  explicit TOdbcParam(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  // An integer or null.
  const memdata::Variant& Value() const { return value_; }
  void SetValue(memdata::Variant v) { value_ = std::move(v); }

private:
  std::string name_;
  memdata::Variant value_;
};

class TOdbcQuery : public memdata::TDataSet {
public:
  explicit TOdbcQuery(std::string name = {});
  ~TOdbcQuery() override;

  TOdbcConnection* Connection = nullptr;
  // Seconds a statement may run; 0 leaves the driver's default.
  int CommandTimeout = 0;

  // The statement, given as lines that are joined with CR LF; parameters are taken from it.
  void SetSQL(const std::vector<std::string>& lines);
  const std::string& SQL() const { return sql_; }
  int ParamCount() const { return static_cast<int>(params_.size()); }
  TOdbcParam& ParamByName(std::string_view name);

  // Fields added while the query is closed are its declared fields: the result must hold a
  // column of each name (else the open fails with "Field '...' not found"), and only they
  // are filled, whatever else the result holds. A query without declared fields makes one
  // field per column and drops them when it closes.
  bool HasDeclaredFields() const { return declared_; }
  const std::vector<TOdbcColumn>& Columns() const { return columns_; }

  // Runs the statement and fetches all its rows without touching the table's state, so it
  // may run on another thread while the caller waits; the next Open uses what it fetched.
  // Throws EOdbcError.
  void Fetch();
  bool Fetched() const { return pending_ != nullptr; }

  int RecNo() override;
  int RecordCount() override;
  memdata::Variant GetValueAt(int row, const memdata::TField& field) override;
  bool GetFieldData(const memdata::TField& field, const std::uint8_t*& data) override;
  void SetFieldData(memdata::TField& field, const std::uint8_t* data) override;
  std::string GetBlobData(const memdata::TField& field) override;

protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return rows_ != nullptr; }
  int RecordBufferSize() const override;
  memdata::TGetResult GetRecord(std::vector<std::uint8_t>& buffer, memdata::TGetMode mode, bool doCheck) override;
  void InternalFirst() override { cur_ = -1; }
  void InternalLast() override;
  void InternalInitRecord(std::vector<std::uint8_t>& buffer) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalAddRecord(const std::vector<std::uint8_t>& buffer, bool append) override;
  void InternalGotoBookmark(memdata::TBookmark bookmark) override;
  void InternalSetToRecord(const std::vector<std::uint8_t>& buffer) override;
  memdata::TBookmark GetBookmarkData(const std::vector<std::uint8_t>& buffer) const override;
  void SetBookmarkFlag(std::vector<std::uint8_t>& buffer, memdata::TBookmarkFlag flag) override;
  memdata::TBookmarkFlag GetBookmarkFlag(const std::vector<std::uint8_t>& buffer) const override;
  bool GetCanModify() const override { return false; }
  void FieldAdded(memdata::TField& field) override;

private:
  int ActiveRowIndex();
  const std::uint8_t* Slot(int row, const memdata::TField& field) const;

  std::string sql_;
  TParsedStatement parsed_;
  std::vector<TOdbcParam> params_;
  bool declared_ = false;
  std::vector<TOdbcColumn> columns_;
  std::unique_ptr<TOdbcRows> pending_;
  std::unique_ptr<TOdbcRows> rows_;
  int cur_ = -1;
};

} // namespace generator
