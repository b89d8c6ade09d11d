#pragma once
// A sheet as our reader scripts print it (tests/export/xls_dump.py for .xls through xlrd,
// tests/export/sheet_dump.py for .xlsx through openpyxl and CSV through Python's csv
// reader): one fact a line, read back into one structure, so that the three files of a page
// compare cell by cell.

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/process.h"

namespace testing_support {

// A JSON string literal's text (the scripts write texts as JSON).
inline std::string JsonText(const std::string& json) {
  std::string out;
  for (std::size_t i = 1; i + 1 < json.size(); ++i) {
    if (json[i] == '\\' && i + 2 < json.size()) {
      const char c = json[++i];
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    } else {
      out += json[i];
    }
  }
  return out;
}

struct DumpedSheet {
  std::string name;
  int nrows = 0, ncols = 0;
  struct Cell {
    int ctype = 0;  // 1 text, 2 number, 4 boolean, 0 or 6 nothing
    std::string text;
    std::string number;  // as "%.17g"
    bool Empty() const { return ctype == 0 || ctype == 6 || (ctype == 1 && text.empty()); }
  };
  std::map<std::pair<int, int>, Cell> cells;  // (row, col)
  std::map<std::pair<int, int>, std::string> styles;
  std::set<std::vector<int>> merges;  // row first, row past, col first, col past
  std::map<int, int> colWidths;       // 1/256 of a character
  std::map<int, int> rowHeights;      // twips
  std::map<std::string, int> flags;   // "bom", "crlf", "gridlines"
  std::vector<std::string> issues;

  const Cell& At(int row, int col) const {
    static const Cell none;
    auto it = cells.find({row, col});
    return it == cells.end() ? none : it->second;
  }
  std::string Text(int row, int col) const { return At(row, col).text; }
  // The value after `key=` in a cell's style line: up to the next blank, or a whole JSON
  // string when it is one.
  std::string StyleField(int row, int col, const std::string& key) const {
    auto it = styles.find({row, col});
    if (it == styles.end()) return {};
    const std::string& s = it->second;
    const auto at = s.find(key + "=");
    if (at == std::string::npos) return {};
    const auto from = at + key.size() + 1;
    if (from < s.size() && s[from] == '"') {
      std::size_t end = from + 1;
      while (end < s.size() && s[end] != '"') end += s[end] == '\\' ? 2 : 1;
      return s.substr(from, end + 1 - from);
    }
    return s.substr(from, s.find(' ', from) - from);
  }
  // The .xls number format index of a cell (xlrd).
  int Format(int row, int col) const { return std::stoi(StyleField(row, col, "fmt")); }
};

// Parses a reader script's output.
inline DumpedSheet ParseSheetDump(const std::string& output) {
  DumpedSheet sheet;
  for (const std::string& line : Lines(output)) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    if (what == "sheet") {
      std::string rest;
      std::getline(in >> std::ws, rest);
      const auto close = rest.rfind('"');
      sheet.name = JsonText(rest.substr(0, close + 1));
      std::istringstream(rest.substr(close + 1)) >> sheet.nrows >> sheet.ncols;
    } else if (what == "cell") {
      int row, col, ctype;
      in >> row >> col >> ctype;
      std::string value;
      std::getline(in >> std::ws, value);
      DumpedSheet::Cell& c = sheet.cells[{row, col}];
      c.ctype = ctype;
      if (ctype == 1 || ctype == 6) c.text = JsonText(value);
      if (ctype == 2 || ctype == 4) c.number = value;
    } else if (what == "style") {
      int row, col;
      in >> row >> col;
      std::string rest;
      std::getline(in >> std::ws, rest);
      sheet.styles[{row, col}] = rest;
    } else if (what == "merge") {
      std::vector<int> m(4);
      in >> m[0] >> m[1] >> m[2] >> m[3];
      sheet.merges.insert(m);
    } else if (what == "colwidth") {
      int c, w;
      in >> c >> w;
      sheet.colWidths[c] = w;
    } else if (what == "rowheight") {
      int row, h;
      in >> row >> h;
      sheet.rowHeights[row] = h;
    } else if (what == "bom" || what == "crlf" || what == "gridlines") {
      in >> sheet.flags[what];
    } else if (what == "ole" && line.rfind("ole issue", 0) == 0) {
      // olefile reads a small file's mini stream in whole sectors, past the file's end.
      if (line != "ole issue OSError OLE stream size is less than declared" &&
          line != "ole issue OSError incomplete OLE sector")
        sheet.issues.push_back(line);
    }
  }
  return sheet;
}

// The sheet as a reader script prints it; throws with its output when the script fails.
inline DumpedSheet DumpSheet(const std::string& command) {
  const Ran r = RunCommand(command);
  if (r.code != 0) throw std::runtime_error(command + " failed:\n" + r.out.substr(0, 4000));
  return ParseSheetDump(r.out);
}

} // namespace testing_support
