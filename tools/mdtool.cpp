/*
 * Implements a command-line tool over table stream files. `dump` prints the stream's header
 * version and field descriptors, then builds a TdxMemData from the same bytes and prints its data
 * fields as tab-separated rows. `copy` builds the table the same way and saves it to another file.
 * Run handles `--help` and `--version`, sends the commands to Dump or Copy, turns any
 * std::exception into exit code 1 with the message on err, and answers anything else with the
 * usage text and exit code 2.
 */
#include "tools/mdtool.h"

#include <cstdio>

#include "base/version.h"
#include "memdata/codepage.h"
#include "memdata/memdataset.h"

namespace mdtool {
namespace {

using namespace memdata;

// Tabs, line breaks and backslashes inside a value would break the columns; spell them out.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Each byte becomes two lowercase hex digits, high nibble first, so byte 0xA7 gives "a7".
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// A value as text: memo fields hold Windows-1251 text (wide memos UTF-16LE) and print as
// UTF-8 like string fields; the other blob fields print their bytes in hex.
std::string ValueText(const TField& f) {
  // For non-blob fields the AsString text is printed as it is; only blob types get decoded or
  // hex-encoded.
  const std::string raw = f.AsString();
  if (!f.IsBlob()) return raw;
  switch (f.DataType()) {
    case ftMemo:
    case ftFmtMemo: return Cp1251ToUtf8(raw);
    case ftWideMemo: {
      // Each pair of bytes makes one UTF-16 unit, low byte first; halving the size drops an odd
      // trailing byte.
      std::u16string units(raw.size() / 2, u'\0');
      for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) | (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
      return Utf16ToUtf8(units);
    }
    default: return Hex(raw);
  }
}

std::string VersionText(double v) {
  char buf[32];
  // %.4g keeps at most four significant digits, so 7.0 prints as "7" and 7.25 as "7.25".
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

// The header and descriptor lines come from ReadStreamInfo before any table is built, so they are
// already written if the table load then throws and Run returns 1.
int Dump(const std::string& file, std::ostream& out) {
  std::vector<std::uint8_t> bytes = ReadWholeFile(file);
  TdxStreamInfo info = ReadStreamInfo(bytes);
  out << "version\t" << (info.hasHeader ? VersionText(info.version) : "none") << "\n";
  out << "fields\t" << info.fields.size() << "\n";
  for (const auto& f : info.fields) {
    TFieldType t = FieldTypeFromCode(f.typeCode);
    out << f.name << "\t" << f.typeCode << "\t" << (t == ftUnknown ? "unknown" : FieldTypeName(t)) << "\t" << f.declaredSize
        << "\n";
  }
  TdxMemData table;
  // The fields are created from one stream before the records load from a second stream over the
  // same bytes; the move comes last because the first stream is built from bytes.
  TMemoryStream fields(bytes);
  table.CreateFieldsFromStream(fields);
  TMemoryStream data(std::move(bytes));
  table.LoadFromStream(data);
  out << "records\t" << table.RecordCount() << "\n";
  std::vector<TField*> columns;
  // Only fkData fields become columns; fields of any other kind are left out of both the header
  // line and the rows.
  for (int i = 0; i < table.FieldCount(); ++i)
    if (table.Field(i)->FieldKind() == TFieldKind::fkData) columns.push_back(table.Field(i));
  for (std::size_t i = 0; i < columns.size(); ++i) out << (i ? "\t" : "") << columns[i]->FieldName();
  out << "\n";
  for (table.First(); !table.Eof(); table.Next()) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      TField* f = columns[i];
      if (i) out << "\t";
      // A null value leaves its cell empty, but the tab before it has already been written, so
      // later columns stay aligned.
      if (f->IsNull()) continue;
      out << Escape(ValueText(*f));
    }
    out << "\n";
  }
  return 0;
}

int Copy(const std::string& in, const std::string& outFile) {
  std::vector<std::uint8_t> bytes = ReadWholeFile(in);
  TdxMemData table;
  TMemoryStream fields(bytes);
  table.CreateFieldsFromStream(fields);
  TMemoryStream data(std::move(bytes));
  table.LoadFromStream(data);
  table.SaveToBinaryFile(outFile);
  return 0;
}

} // namespace

// `--help` and `--version` count only as the sole argument; any other argument count or command
// falls through to the usage text and exit code 2.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const char* usage = "usage: mdtool dump FILE\n       mdtool copy IN OUT\n";
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << usage
        << "\n"
           "  dump FILE     the table stream's format version, its field descriptors (name, type\n"
           "                code, type name, declared size) and its records as tab-separated UTF-8\n"
           "  copy IN OUT   loads IN into a table made from its own fields and saves it as OUT in\n"
           "                the current format (OUT is replaced whole or not at all)\n"
           "  --help, --version\n"
           "                this text, or the version\n"
           "\n"
           "Exit codes: 0 done, 1 the file could not be read or written, 2 wrong usage.\n";
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << base::VersionLine("mdtool") << "\n";
    return 0;
  }
  try {
    if (args.size() == 2 && args[0] == "dump") return Dump(args[1], out);
    if (args.size() == 3 && args[0] == "copy") return Copy(args[1], args[2]);
  } catch (const std::exception& e) {
    err << "mdtool: " << e.what() << "\n";
    return 1;
  }
  err << usage;
  return 2;
}

} // namespace mdtool
