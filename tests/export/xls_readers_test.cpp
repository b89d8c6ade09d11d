// Readers we did not write open what we write: xlrd (values, merges, widths, heights, fonts,
// fills, borders, names) and olefile (the container) under Debian's python, and LibreOffice
// converting the files to CSV.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include <sys/wait.h>

#include "tests/common/process.h"
#include "export/xls_provider.h"
#include "xls_test_reader.h"
#include "xls_test_util.h"

using namespace xlstest;
using cx::IcxExportProvider;
using cx::TcxCacheCellStyle;

namespace {

// TColor keeps red in the low byte, 0x00BBGGRR, so Rgb(0xC0, 0, 0) is 0x0000C0.
constexpr cx::TColor Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | (g << 8) | (b << 16); }

using testing_support::Lines;
using testing_support::Quote;

// The output of a command that must succeed.
std::string RunCommand(const std::string& command) { return testing_support::RunOrThrow(command); }

// rfind with start position 0 can only match at the beginning, so this keeps the lines that start
// with the prefix.
std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// Runs the xls dump script in workbook mode and splits what it prints into lines.
std::vector<std::string> DumpWorkbook(const std::string& path) {
  return Lines(RunCommand(std::string(ORVANT_PYTHON) + " " + ORVANT_XLS_DUMP + " workbook " + Quote(path)));
}

// Encodes UTF-16 as UTF-8 for comparison with the readers' output. A high surrogate with a
// following unit is merged into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600, written as four bytes.
std::string Utf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Quotes the text the way the dump prints strings. Only quote, backslash and newline get escaped.
std::string Json(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Callers pass 17 digits for the xlrd dump, which prints every digit, and 15 for LibreOffice's CSV
// text.
std::string Num(double v, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%.*g", digits, v);
  return buffer;
}

// Swaps TColor's byte order into RRGGBB: Rgb(0xC0, 0, 0) prints "C00000".
std::string Hex(cx::TColor c) {
  char buffer[8];
  std::snprintf(buffer, sizeof(buffer), "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return buffer;
}

// What the readers should find in one cell.
struct Expected {
  // A cell that no Put call fills stays blank in every reader.
  int ctype = 6;  // xlrd: 1 text, 2 number, 3 date, 4 boolean, 6 blank
  // xlrd reports a blank cell's value as an empty string, here already in quotes.
  std::string xlrd = "\"\"";
  std::string csv;
};

// A sheet that uses every kind of cell, style and record the writer has, with what each
// reader should see in it.
class Showcase {
 public:
  static constexpr int kCols = 6;
  static constexpr int kRows = 9;

  // grid_ is indexed [row][column], the reverse of the provider's (column, row) arguments.
  Showcase() : grid_(kRows, std::vector<Expected>(kCols)) {}

  void Write(IcxExportProvider& p) {
    p.DefineSize(kCols, kRows, false);
    const int plain = p.AddStyle(plain_);
    // The plain style goes on every cell first, so a cell never restyled later, such as (5, 5),
    // still reads as plain.
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) p.ApplyStyle(c, r, plain);
    // 40, 70, … 190 pixels come out as 1464, 2562, … 6954: 36.6 units a pixel.
    for (int c = 0; c < kCols; ++c) p.DefineColumnWidth(c, 40 + 30 * c);
    // Row heights in twentieths of a point at 15.1 a pixel: 30 pixels give 453, and 53 pixels give
    // 800.3, read as 800.
    p.DefineRowHeight(0, 30);
    p.DefineRowHeight(3, 53);

    TcxCacheCellStyle band = header_;
    band.AlignText = cx::catCenter;
    Text(p, 0, 0, u"Учасники");
    // Row 0, columns 0 and 1: the dump's "merge 0 1 0 2".
    p.ApplyMergedStyle(0, 0, 1, 2, p.AddStyle(band));
    Text(p, 2, 0, u"Бали, %");
    // Row 0, columns 2 to 5: "merge 0 1 2 6".
    p.ApplyMergedStyle(2, 0, 1, 4, p.AddStyle(band));

    const int header = p.AddStyle(header_);
    const char16_t* titles[kCols] = {u"Назва", u"Тип", u"C", u"C1Per", u"Дата", u"Так"};
    for (int c = 0; c < kCols; ++c) {
      Text(p, c, 1, titles[c]);
      p.ApplyStyle(c, 1, header);
    }

    const int content = p.AddStyle(content_);
    const int red = p.AddStyle(red_);
    Text(p, 0, 2, u"Ліцей № 1 м. Києва");
    // The stored text turns CRLF into LF and drops the lone CR, so "перший" and "і другий" join.
    Text(p, 0, 3, u"рядок\r\nперший\rі другий", u"рядок\nпершийі другий");
    Text(p, 0, 4, std::u16string(150, u'я'));
    Text(p, 0, 5, u"School \"Aurora\", Lviv");
    Text(p, 1, 2, u"ЗНЗ");
    Text(p, 1, 3, u"ЗНЗ");
    for (int r = 2; r <= 5; ++r) {
      // Whole numbers are still numbers (ctype 2): row 2 gives 193.
      p.PutInteger(2, r, 100 * r - 7);
      grid_[r][2] = {2, Num(100 * r - 7, 17), Num(100 * r - 7, 15)};
      p.PutFloat(3, r, r * 12.25);
      grid_[r][3] = {2, Num(r * 12.25, 17), Num(r * 12.25, 15)};
      p.ApplyStyle(2, r, content);
      // Only (row 4, column 3) takes the red style, the one the style check looks for at (4, 3).
      p.ApplyStyle(3, r, r == 4 ? red : content);
    }
    // LibreOffice shows dates as the format asks, in the notation of its default locale.
    Date(p, 4, 2, 41000.5, "04/01/2012 12:00:00");
    Date(p, 4, 3, 41791.0, "06/01/2014");
    Date(p, 4, 4, 0.25, "06:00:00 AM");
    // 123400 ten-thousandths is 12.34, expected with the built-in currency format 7.
    p.PutCurrency(4, 5, 123400);
    grid_[5][4] = {2, Num(12.34, 17), "12.34"};
    // Booleans read as ctype 4 with 1 and 0.
    p.PutBoolean(5, 2, true);
    grid_[2][5] = {4, "1", "1"};
    p.PutBoolean(5, 3, false);
    grid_[3][5] = {4, "0", "0"};

    Text(p, 0, 6, u"Об'єднано 2 × 2");
    // Two rows by two columns, "merge 6 8 0 2". The hidden cell (7, 1) still carries the content
    // style.
    p.ApplyMergedStyle(0, 6, 2, 2, content);

    // Long shared strings: two equal ones, one cut to 4,096 characters, one split over
    // CONTINUE records.
    std::u16string longText;
    // Cycles through 32 letters from 'А'. Only the first 4096 characters are expected back.
    for (int i = 0; i < 5000; ++i) longText.push_back(static_cast<char16_t>(u'А' + i % 32));
    Text(p, 2, 7, longText, longText.substr(0, 4096));
    Text(p, 3, 7, std::u16string(300, u'ї'));
    Text(p, 4, 7, std::u16string(300, u'ї'));
    Text(p, 2, 8, std::u16string(2000, u'a'));
    Text(p, 3, 8, std::u16string(2087, u'b'));
    // Also longer than 4096 characters, so only 4096 are expected back.
    Text(p, 4, 8, std::u16string(4200, u'c'), std::u16string(4096, u'c'));

    // The rectangle is left, top, right, bottom, inclusive. The dump prints it as rows 0–2 and
    // columns 0–6, ends exclusive.
    cx::Supports<cx::IcxNameExportProvider>(&p)->SetRangeName("Bands", cx::TcxRect{0, 0, 5, 1});
  }

  // Row-major order, the order in which the dump prints cells, so the vectors compare whole.
  std::vector<std::string> CellLines() const {
    std::vector<std::string> out;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const Expected& e = grid_[r][c];
        out.push_back("cell " + std::to_string(r) + " " + std::to_string(c) + " " + std::to_string(e.ctype) + " " +
                      e.xlrd);
      }
    return out;
  }

  // The whole CSV text; a text with a line break is quoted and spans two lines.
  std::string Csv() const {
    // A field with a comma, quote or newline is quoted with its quotes doubled, so a two-line text
    // spans two output lines.
    std::string out;
    for (int r = 0; r < kRows; ++r) {
      std::string line;
      for (int c = 0; c < kCols; ++c) {
        if (c > 0) line += ',';
        const std::string& v = grid_[r][c].csv;
        if (v.find_first_of(",\"\n") != std::string::npos) {
          line += '"';
          for (char ch : v) line += ch == '"' ? std::string("\"\"") : std::string(1, ch);
          line += '"';
        } else {
          line += v;
        }
      }
      out += line + "\n";
    }
    return out;
  }

  // xlrd's description of a cell's style: format, font, fill, alignment and borders.
  static std::string StyleLine(int r, int c, const TcxCacheCellStyle& s, int format) {
    // The size is in twentieths of a point, weight 700 for bold and 400 otherwise, and colour 0
    // prints as "auto".
    std::string font = Utf8(cx::cxGetFontName(s)) + "|" + std::to_string(s.FontSize * 20) + "|" +
                       ((s.FontStyle & cx::cfsBold) ? "700" : "400") + "|" +
                       ((s.FontStyle & cx::cfsItalic) ? "1" : "0") + "|" +
                       ((s.FontStyle & cx::cfsUnderline) ? "1" : "0") + "|" +
                       ((s.FontStyle & cx::cfsStrikeOut) ? "1" : "0") + "|" +
                       (s.FontColor == 0 ? "auto" : Hex(s.FontColor));
    // A solid brush in the window colour is written as no fill, as in the .xlsx test.
    const bool window = s.BrushBkColor == cx::cxSystemColors().Window;
    std::string fill = (s.BrushStyle == cx::cbsSolid && !window) ? "1|" + Hex(s.BrushBkColor) : "0|auto";
    // Horizontal alignment is AlignText plus one, vertical is 0, and wrap is on unless the style
    // is single-line.
    std::string align = std::to_string(s.AlignText + 1) + "|0|" + (s.SingleLine ? "0" : "1");
    std::string border;
    // Sides in the order xlrd reports them. Widths map 1→1 thin, 2→2 medium, and anything else to
    // 5 thick.
    for (int side : {cx::bLeft, cx::bRight, cx::bTop, cx::bBottom}) {
      const cx::TcxCellBorders b = s.Borders[side];
      if (!border.empty()) border += ",";
      if (b.NoLine || b.LineWidth <= 0) {
        border += "0:000000";  // no line; the colour field stays 0, black
      } else {
        border += std::string(b.LineWidth == 1 ? "1" : b.LineWidth == 2 ? "2" : "5") + ":" +
                  (b.LineColor == 0 ? "auto" : Hex(b.LineColor));
      }
    }
    // One space-separated line per styled cell, compared whole.
    return "style " + std::to_string(r) + " " + std::to_string(c) + " fmt=" + std::to_string(format) +
           " font=" + font + " fill=" + fill + " align=" + align + " border=" + border;
  }

  // Public so the test can build expected style lines from the same values written.
  TcxCacheCellStyle plain_ = Plain();
  TcxCacheCellStyle header_ = Header();
  TcxCacheCellStyle content_ = Content(Rgb(0xE8, 0xF4, 0xFF));
  TcxCacheCellStyle red_ = Red();

 private:
  static TcxCacheCellStyle Plain() {
    TcxCacheCellStyle s = cx::cxDefaultCellStyle();
    // Every side gets no line and width zero, and keeps the first side's colour.
    for (auto& b : s.Borders) b = {true, 0, s.Borders[0].LineColor};
    s.FontColor = 0;
    s.AlignText = cx::catLeft;
    return s;
  }
  static TcxCacheCellStyle Header() {
    TcxCacheCellStyle s = cx::cxDefaultCellStyle();
    s.FontStyle = cx::cfsBold;
    s.FontColor = 0;
    s.BrushBkColor = Rgb(0xD4, 0xD0, 0xC8);
    // Single-line, so header cells read with wrap 0.
    s.SingleLine = true;
    return s;
  }
  static TcxCacheCellStyle Content(cx::TColor fill) {
    TcxCacheCellStyle s = cx::cxDefaultCellStyle();
    cx::cxSetFontName(s, u"Arial");
    s.FontSize = 10;
    s.FontColor = 0;
    s.AlignText = cx::catRight;
    s.BrushBkColor = fill;
    // Top has no line and right is medium black. The other sides stay as the default style has
    // them.
    s.Borders[cx::bTop] = {true, 0, 0};
    s.Borders[cx::bRight] = {false, 2, 0};
    return s;
  }
  static TcxCacheCellStyle Red() {
    TcxCacheCellStyle s = Content(Rgb(0xFF, 0xFF, 0xCC));
    s.FontColor = Rgb(0xC0, 0, 0);
    s.FontStyle = cx::cfsItalic | cx::cfsUnderline | cx::cfsStrikeOut;
    // A thick green bottom line on top of the content borders.
    s.Borders[cx::bBottom] = {false, 3, Rgb(0, 0x80, 0)};
    return s;
  }

  void Text(IcxExportProvider& p, int c, int r, const std::u16string& text) { Text(p, c, r, text, text); }
  void Text(IcxExportProvider& p, int c, int r, const std::u16string& text, const std::u16string& stored) {
    p.PutWideText(c, r, text);
    // Records the expected text, JSON-quoted for xlrd and raw for the CSV, so every Put has a
    // matching expectation.
    grid_[r][c] = {1, Json(Utf8(stored)), Utf8(stored)};
  }
  void Date(IcxExportProvider& p, int c, int r, double value, const std::string& shown) {
    p.PutDateTime(c, r, value);
    // ctype 3 with the full serial for xlrd, plus LibreOffice's displayed text.
    grid_[r][c] = {3, Num(value, 17), shown};
  }

  std::vector<std::vector<Expected>> grid_;
};

class XlsReadersTest : public ::testing::Test {
 protected:
  // A fresh folder for each test, so files and profiles never mix.
  TempDir dir;
};

TEST_F(XlsReadersTest, XlrdReadsValuesStylesAndLayout) {
  Showcase showcase;
  const std::string path = dir.File("showcase.xls");
  // Parsing with the project's own reader gives the Workbook stream size that olefile must match.
  const Written w = WriteAndParse(path, [&](IcxExportProvider& p) { showcase.Write(p); });
  const std::vector<std::string> lines = DumpWorkbook(path);

  // olefile must find a single Workbook stream and read back every byte the writer declared.
  EXPECT_EQ(Starting(lines, "ole "),
            (std::vector<std::string>{"ole streams [[\"Workbook\"]]",
                                      "ole size " + std::to_string(w.cfb.workbook.size()) + " read " +
                                          std::to_string(w.cfb.workbook.size())}));
  // The sheet name comes from the file name, with 9 rows and 6 columns.
  EXPECT_EQ(Starting(lines, "sheet "), std::vector<std::string>{"sheet \"showcase\" 9 6"});
  EXPECT_EQ(Starting(lines, "cell "), showcase.CellLines());
  EXPECT_EQ(Starting(lines, "merge "), (std::vector<std::string>{"merge 0 1 0 2", "merge 0 1 2 6", "merge 6 8 0 2"}));
  EXPECT_EQ(Starting(lines, "colwidth "),
            (std::vector<std::string>{"colwidth 0 1464", "colwidth 1 2562", "colwidth 2 3660", "colwidth 3 4758",
                                      "colwidth 4 5856", "colwidth 5 6954"}));
  EXPECT_EQ(Starting(lines, "rowheight "), (std::vector<std::string>{"rowheight 0 453", "rowheight 3 800"}));
  EXPECT_EQ(Starting(lines, "name "), std::vector<std::string>{"name Bands 0 2 0 6"});

  // Style lines are looked up by membership, so only the listed cells are checked.
  const std::set<std::string> styles(lines.begin(), lines.end());
  for (const std::string& expected : {
           // Formats 22, 14, 21 and 7 are the built-in BIFF date-time, date, time and currency
           // formats, matching the numfmt strings in the .xlsx test.
           Showcase::StyleLine(1, 0, showcase.header_, 0),
           Showcase::StyleLine(2, 2, showcase.content_, 0),
           Showcase::StyleLine(4, 3, showcase.red_, 0),
           Showcase::StyleLine(5, 5, showcase.plain_, 0),
           Showcase::StyleLine(2, 4, showcase.plain_, 22),
           Showcase::StyleLine(3, 4, showcase.plain_, 14),
           Showcase::StyleLine(4, 4, showcase.plain_, 21),
           Showcase::StyleLine(5, 4, showcase.plain_, 7),
           Showcase::StyleLine(7, 1, showcase.content_, 0),  // inside the 2 × 2 merge
       }) {
    EXPECT_TRUE(styles.count(expected)) << expected;
  }
  // Any container problem olefile reports fails here; no exception is made for this workbook.
  EXPECT_TRUE(Starting(lines, "ole issue").empty());
}

// olefile reads the mini stream's container to its declared length, whole 512-byte sectors,
// and notes that the file ends earlier: the file stops at the Workbook stream's last byte.
bool KnownMiniStreamIssue(const std::string& line) {
  return line == "ole issue OSError OLE stream size is less than declared" ||
         line == "ole issue OSError incomplete OLE sector";
}

TEST_F(XlsReadersTest, OlefileReadsContainersOfEverySize) {
  // Mini stream, regular sectors, one and three DIFAT sectors.
  for (std::uint64_t size : {std::uint64_t{100}, std::uint64_t{4095}, std::uint64_t{4096}, std::uint64_t{13841 * 512},
                             std::uint64_t{50797 * 512}}) {
    SCOPED_TRACE(size);
    const std::string path = dir.File("container" + std::to_string(size) + ".bin");
    {
      // Writes the container alone: CreateOLEStream sets the declared size, then exactly that many
      // bytes follow.
      cx::TFileStreamEx out(path);
      cx::TcxXLSWorkBookWriter writer;
      writer.CreateOLEStream(size, &out);
      // The i/4096 term shifts the pattern every 4096 bytes, so a sector read from the wrong place
      // gives other bytes than expected.
      for (std::uint64_t i = 0; i < size; ++i) out.WriteByte(static_cast<std::uint8_t>(i * 7 + i / 4096));
      out.Commit();
    }
    std::vector<std::string> lines = Lines(RunCommand(std::string(ORVANT_PYTHON) + " " + ORVANT_XLS_DUMP +
                                               " container " + Quote(path) + " " + std::to_string(size)));
    // Only the mini-stream sizes may show these two notes; for larger sizes any issue line fails
    // the comparison.
    if (size < 4096) lines.erase(std::remove_if(lines.begin(), lines.end(), KnownMiniStreamIssue), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"ole streams [[\"Workbook\"]]",
                                               "ole size " + std::to_string(size) + " read " + std::to_string(size),
                                               "pattern ok"}));
  }
}

// A workbook large enough for a DIFAT sector, read back whole by xlrd.
void WriteDifatSheet(IcxExportProvider& p) {
  // 28000 cells of 127 characters each.
  p.DefineSize(10, 2800, false);
  for (int c = 0; c < 10; ++c)
    for (int r = 0; r < 2800; ++r) {
      std::u16string text(127, static_cast<char16_t>(u'А' + (r + c) % 32));
      // The first character is the column's digit, so texts in different columns differ.
      text[0] = static_cast<char16_t>(u'0' + c);
      p.PutWideText(c, r, text);
    }
}

TEST_F(XlsReadersTest, XlrdReadsAWorkbookWithDifatSectors) {
  const std::string path = dir.File("difat.xls");
  const Written w = WriteAndParse(path, WriteDifatSheet);
  // The workbook must be large enough to need exactly one DIFAT sector, or it would not test that
  // path.
  ASSERT_EQ(w.cfb.difatSectorCount, 1u);
  const std::vector<std::string> lines = DumpWorkbook(path);
  EXPECT_TRUE(Starting(lines, "ole issue").empty());
  const std::vector<std::string> cells = Starting(lines, "cell ");
  ASSERT_EQ(cells.size(), 28000u);
  // Samples every 199th row and every third column. Cells come row-major, so the index is r × 10 +
  // c.
  for (int r = 0; r < 2800; r += 199)
    for (int c = 0; c < 10; c += 3) {
      std::u16string text(127, static_cast<char16_t>(u'А' + (r + c) % 32));
      text[0] = static_cast<char16_t>(u'0' + c);
      EXPECT_EQ(cells[static_cast<std::size_t>(r * 10 + c)],
                "cell " + std::to_string(r) + " " + std::to_string(c) + " 1 " + Json(Utf8(text)));
    }
}

TEST_F(XlsReadersTest, LibreOfficeConvertsOurFilesToCsv) {
  Showcase showcase;
  WriteSheet(dir.File("showcase.xls"), [&](IcxExportProvider& p) { showcase.Write(p); });
  WriteSheet(dir.File("abc.xls"), [](IcxExportProvider& p) {
    p.DefineSize(1, 1, false);
    p.PutText(0, 0, "abc");
  });
  WriteSheet(dir.File("difat.xls"), WriteDifatSheet);

  const std::string out = dir.File("csv");
  // A profile of its own, so that no running LibreOffice or other test interferes.
  RunCommand("cd " + Quote(dir.path().string()) + " && LC_ALL=C.UTF-8 " ORVANT_SOFFICE " --headless --norestore --nolockcheck" +
      " -env:UserInstallation=file://" + dir.File("profile") +
      " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false'" + " --outdir " +
      Quote(out) + " showcase.xls abc.xls difat.xls");

  // The expected CSV is built from the same grid that recorded each Put.
  EXPECT_EQ(Lines(RunCommand("cat " + Quote(out + "/showcase.csv"))), Lines(showcase.Csv()));
  EXPECT_EQ(Lines(RunCommand("cat " + Quote(out + "/abc.csv"))), std::vector<std::string>{"abc"});
  const std::vector<std::string> difat = Lines(RunCommand("cat " + Quote(out + "/difat.csv")));
  ASSERT_EQ(difat.size(), 2800u);
  std::string row;
  for (int c = 0; c < 10; ++c) {
    // The last row, 2799, is rebuilt the same way it was written.
    std::u16string text(127, static_cast<char16_t>(u'А' + (2799 + c) % 32));
    text[0] = static_cast<char16_t>(u'0' + c);
    row += (c ? "," : "") + Utf8(text);
  }
  // Only the last line is compared, after the count of 2800 rows.
  EXPECT_EQ(difat.back(), row);
}

}  // namespace
