// The .xlsx and CSV providers on sheets made by hand through the provider interface, as the
// grid layout drives them, read back by readers we did not write: openpyxl and Python's csv
// reader.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/csv_provider.h"
#include "export/export_stream.h"
#include "export/xlsx_provider.h"
#include "tests/common/process.h"
#include "tests/common/sheet_dump.h"
#include "xls_test_util.h"

namespace {

using testing_support::DumpedSheet;
using testing_support::Quote;
using xlstest::PlainStyle;
using xlstest::TempDir;

constexpr int kXlsx = 2, kCsv = 3;

// The file is read in binary mode, so the UTF-8 byte order mark and the CRLF row ends reach the
// comparison byte for byte.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Builds the sheet through the callback and then commits. If the callback throws, the provider is
// released without Commit, which the commit test below shows leaves an existing target unchanged.
void Write(int type, const std::string& file, const std::function<void(cx::IcxExportProvider&)>& build) {
  cx::TcxIntf<cx::IcxExportProvider> provider = cx::TcxExport::Provider(type, file);
  build(*provider);
  provider->Commit();
}

// Seventeen significant digits are enough to tell any two doubles apart, so equal text means the
// reader holds exactly this double and not a rounded neighbour.
std::string Num(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// Runs the sheet-dump script in its xlsx mode under the configured Python. The path is quoted
// because the tests use names with spaces, brackets and Cyrillic letters.
DumpedSheet OpenpyxlSees(const std::string& file) {
  return testing_support::DumpSheet(std::string(ORVANT_PYTHON) + " " + ORVANT_SHEET_DUMP + " xlsx " + Quote(file));
}

// Same dump in its csv mode. The separator goes as a separate quoted argument, so the reader
// splits on exactly the character the provider was given.
DumpedSheet CsvReaderSees(const std::string& file, const std::string& separator) {
  return testing_support::DumpSheet(std::string(ORVANT_PYTHON) + " " + ORVANT_SHEET_DUMP + " csv " + Quote(file) + " " +
                                    Quote(separator));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CSV

TEST(CsvText, NumbersKeepEveryDigitWithTheDecimalMarkGiven) {
  struct Case {
    double value;
    const char* text;
  };
  // A whole value loses the decimal mark (100 → "100", 0 → "0"). A tiny or huge value keeps the
  // exponent form (1e-7 → "1e-07"). 123456789012345678 has no exact double, and the nearest one
  // prints as …680.
  for (const Case& c : {Case{18.181818181818, "18,181818181818"}, Case{9.52380952381, "9,52380952381"},
                        Case{0.1, "0,1"}, Case{-2.5, "-2,5"}, Case{100, "100"}, Case{0, "0"}, Case{1e-7, "1e-07"},
                        Case{123456789012345678.0, "123456789012345680"},
                        Case{1.5e300, "1,5e+300"}}) {
    EXPECT_EQ(cx::cxNumberText(c.value, ","), c.text);
  }
  // The same value with "." shows the mark comes from the argument and is not built in.
  EXPECT_EQ(cx::cxNumberText(0.1, "."), "0.1");
}

TEST(CsvText, AmountsAndDatesExactly) {
  // The integer counts ten-thousandths. 12345 gives 1,2345, and 50000 gives 5 with the trailing
  // zeros dropped. -1 gives -0,0001. LLONG_MIN, whose magnitude no long long can hold, must still
  // print every digit.
  EXPECT_EQ(cx::cxCurrencyText(12345, ","), "1,2345");
  EXPECT_EQ(cx::cxCurrencyText(50000, ","), "5");
  EXPECT_EQ(cx::cxCurrencyText(-1, ","), "-0,0001");
  EXPECT_EQ(cx::cxCurrencyText(120, "."), "0.012");
  EXPECT_EQ(cx::cxCurrencyText(LLONG_MIN, ","), "-922337203685477,5808");

  // Serial days with a whole number print only the date and a value below one prints only the
  // time. Since serial 2 is 1900-01-01, day 0 is 1899-12-30, so serial 60 lands on 28 February.
  EXPECT_EQ(cx::cxDateTimeText(41820), "2014-06-30");
  EXPECT_EQ(cx::cxDateTimeText(41820.5), "2014-06-30 12:00:00");
  EXPECT_EQ(cx::cxDateTimeText(0.25), "06:00:00");
  EXPECT_EQ(cx::cxDateTimeText(2), "1900-01-01");
  EXPECT_EQ(cx::cxDateTimeText(60), "1900-02-28") << "no 29 February 1900 in a real calendar";
  EXPECT_EQ(cx::cxDateTimeText(41820.9999999999), "2014-07-01") << "a time that rounds to midnight is the next day";
}

// One line a row, every column on every line, a merged rectangle's value in its first cell,
// texts quoted where a reader would split them.
TEST(CsvProvider, WritesTheSheetAsLinesOfCells) {
  TempDir dir;
  const std::string file = dir.File("page.csv");
  Write(kCsv, file, [](cx::IcxExportProvider& p) {
    // Four columns by three rows. In the .xlsx tests this flag turns up as the gridlines setting,
    // which CSV has nowhere to put.
    p.DefineSize(4, 3, false);
    // The arguments are column, row, rows spanned and columns spanned. Here that is row 0, columns
    // 0 to 2. The value goes in column 0 and columns 1 and 2 stay empty, hence the ";;;" before
    // the fourth cell.
    p.ApplyMergedStyle(0, 0, 1, 3, 0);
    // The semicolon would split the field and the quotes must be doubled, so this text must come
    // out quoted.
    p.PutWideText(0, 0, u"Район/Місто; \"школа\"");
    p.PutText(3, 0, "Всього");
    // The CRLF inside the text becomes a bare LF inside the quoted field. CRLF is kept for row
    // ends only.
    p.PutText(0, 1, "два\r\nрядки");
    p.PutInteger(1, 1, 11);
    p.PutFloat(2, 1, 18.181818181818);
    p.PutCurrency(3, 1, 12345);
    p.PutBoolean(0, 2, true);
    p.PutDateTime(1, 2, 41820.5);
    p.PutText(2, 2, "");           // an empty text leaves the cell as it was
    p.PutFloat(4, 2, 1.0);         // outside the sheet: nothing
    // A null value, like an untouched cell, gives an empty field but still takes its place among
    // the four.
    p.PutValue(3, 2, cx::ExportValue::Null());
  });
  // Expected bytes: a byte order mark, ';' between cells, ',' as the decimal mark and CRLF after
  // every row. Every row has all four fields even when the trailing ones are empty.
  EXPECT_EQ(Read(file),
            "\xEF\xBB\xBF"
            "\"Район/Місто; \"\"школа\"\"\";;;Всього\r\n"
            "\"два\nрядки\";11;18,181818181818;1,2345\r\n"
            "TRUE;2014-06-30 12:00:00;;\r\n");
  // The reader's Text and At take (row, column), while the provider calls above take (column,
  // row).
  const DumpedSheet seen = CsvReaderSees(file, ";");
  EXPECT_EQ(seen.flags.at("bom"), 1);
  EXPECT_EQ(seen.flags.at("crlf"), 1);
  EXPECT_EQ(seen.nrows, 3);
  EXPECT_EQ(seen.ncols, 4);
  EXPECT_EQ(seen.Text(0, 0), "Район/Місто; \"школа\"");
  EXPECT_EQ(seen.Text(1, 0), "два\nрядки");
  EXPECT_EQ(seen.Text(1, 2), "18,181818181818");
  EXPECT_TRUE(seen.At(0, 1).Empty());
}

// The export's three separators replace the cell separator, the decimal mark and the quote.
TEST(CsvProvider, TheSeparatorsGivenReplaceTheDefaults) {
  TempDir dir;
  const std::string file = dir.File("tabs.csv");
  {
    cx::TcxIntf<cx::IcxExportProvider> provider = cx::TcxExport::Provider(kCsv, file);
    // The separators interface is optional on a provider, so it is queried. The CSV provider must
    // offer it, or the rest of this block is meaningless.
    cx::TcxIntf<cx::IcxExportWithSeparators> separators = cx::Supports<cx::IcxExportWithSeparators>(provider);
    ASSERT_TRUE(separators);
    // Calls fill the roles in order: cell separator, decimal mark, quote. A fourth call changes
    // nothing.
    separators->AddSeparator("\t");
    separators->AddSeparator(".");
    separators->AddSeparator("'");
    separators->AddSeparator("ignored: there are three");
    provider->DefineSize(3, 1, false);
    provider->PutFloat(0, 0, 2.5);
    provider->PutText(1, 0, "it's");
    provider->PutText(2, 0, "a\tb");
    provider->Commit();
  }
  // With ' as the quote, the apostrophe in "it's" is doubled. The tab in "a\tb" forces quoting
  // because the tab is now the separator.
  EXPECT_EQ(Read(file), "\xEF\xBB\xBF" "2.5\t'it''s'\t'a\tb'\r\n");

  // Empty separators keep the defaults.
  const std::string plain = dir.File("plain.csv");
  {
    cx::TcxIntf<cx::IcxExportProvider> provider = cx::TcxExport::Provider(kCsv, plain);
    auto separators = cx::Supports<cx::IcxExportWithSeparators>(provider);
    // Three empty strings keep ';', ',' and '"', as the expected "2,5;\"a;b\"" shows.
    for (int i = 0; i < 3; ++i) separators->AddSeparator("");
    provider->DefineSize(2, 1, false);
    provider->PutFloat(0, 0, 2.5);
    provider->PutText(1, 0, "a;b");
    provider->Commit();
  }
  EXPECT_EQ(Read(plain), "\xEF\xBB\xBF" "2,5;\"a;b\"\r\n");
}

// ---------------------------------------------------------------------------------------
// Both: the file appears whole at Commit or not at all

TEST(SheetProviders, TheTargetIsReplacedOnlyByACommit) {
  for (int type : {kXlsx, kCsv}) {
    SCOPED_TRACE(type);
    TempDir dir;
    const std::string file = dir.File(type == kXlsx ? "page.xlsx" : "page.csv");
    // Content the provider must not touch unless it commits.
    std::ofstream(file) << "old";
    {
      cx::TcxIntf<cx::IcxExportProvider> provider = cx::TcxExport::Provider(type, file);
      // No cell can be written before DefineSize gives the grid.
      EXPECT_THROW(provider->PutText(0, 0, "before the size"), cx::EcxExportData);
      provider->DefineSize(1, 1, false);
      provider->PutText(0, 0, "new");
    }  // released without Commit
    // The provider wrote into a file of its own, which its release removed, so the target still
    // holds "old".
    EXPECT_EQ(Read(file), "old");
    EXPECT_EQ(dir.Listing().size(), 1u) << "no temporary file left";

    // A spreadsheet program holds the file open: refused before anything is written.
    std::ofstream(dir.File(".~lock." + cx::cxExtractFileNamePart(file) + "#")) << "lock";
    // The lock file named after the target makes creation itself fail, before any temporary file
    // or output exists.
    EXPECT_THROW(cx::TcxExport::Provider(type, file), cx::EFCreateError);
    EXPECT_EQ(Read(file), "old");
  }
}

// ---------------------------------------------------------------------------------------
// .xlsx

TEST(XlsxProvider, CellsStylesAndNumberFormatsAsOpenpyxlReadsThem) {
  TempDir dir;
  // The sheet name is taken from this Cyrillic file name without its extension.
  const std::string file = dir.File("Звіт.xlsx");
  Write(kXlsx, file, [](cx::IcxExportProvider& p) {
    // True here shows up as gridlines 1 in openpyxl; false in the next test gives 0.
    p.DefineSize(4, 3, true);
    // The default brush colour is the window colour, which comes out as no fill (see the fill
    // check below).
    cx::TcxCacheCellStyle plain = PlainStyle(cx::cxDefaultCellStyle().BrushBkColor);
    p.DefineDefaultStyle(plain);

    cx::TcxCacheCellStyle header = PlainStyle(0xC0FFEE);  // 0x00BBGGRR: red EE, green FF, blue C0
    cx::cxSetFontName(header, u"Tahoma");
    header.FontSize = 10;
    header.FontStyle = cx::cfsBold | cx::cfsItalic | cx::cfsUnderline | cx::cfsStrikeOut;
    header.FontColor = 0x0000FF;  // red
    header.AlignText = cx::catCenter;
    // Widths 1, 2 and 3 come out as thin, medium and thick, and a side flagged as having no line
    // comes out as none. The dump lists sides left, right, top, bottom, so 0xFF0000 on the right
    // reads 0000FF.
    header.Borders[cx::bLeft] = {false, 1, 0x808080};
    header.Borders[cx::bTop] = {false, 2, 0x000000};
    header.Borders[cx::bRight] = {false, 3, 0xFF0000};
    header.Borders[cx::bBottom] = {true, 1, 0x808080};
    // AddStyle returns the index that ApplyStyle and ApplyMergedStyle take.
    const int headerStyle = p.AddStyle(header);

    cx::TcxCacheCellStyle percent = plain;
    percent.AlignText = cx::catRight;
    percent.SingleLine = true;
    // Comes out as "#,##0.00" in openpyxl.
    percent.Format = cx::cxNumberFormatThousands2;
    const int percentStyle = p.AddStyle(percent);

    p.ApplyMergedStyle(0, 0, 1, 3, headerStyle);
    p.PutWideText(0, 0, u"Навчальний заклад");
    p.PutFloat(0, 1, 18.181818181818);
    // The style is applied after the value is put, and the cell still gets its number format.
    p.ApplyStyle(0, 1, percentStyle);
    p.PutInteger(1, 1, 11);
    // 12345 ten-thousandths is 1.2345, with the currency format.
    p.PutCurrency(2, 1, 12345);
    p.PutBoolean(3, 1, true);
    // The number format follows the value: a date with a time gets "m/d/yy h:mm", a whole day
    // "mm-dd-yy", and a fraction alone "h:mm:ss".
    p.PutDateTime(0, 2, 41820.5);
    p.PutDateTime(1, 2, 41820);
    p.PutDateTime(2, 2, 0.25);
    p.PutText(3, 2, "a\xFF" "b");  // not UTF-8: the byte becomes U+FFFD
    p.DefineColumnWidth(0, 100);
    p.DefineRowHeight(0, 20);
  });

  const DumpedSheet s = OpenpyxlSees(file);
  EXPECT_EQ(s.name, "Звіт");
  EXPECT_EQ(s.nrows, 3);
  EXPECT_EQ(s.ncols, 4);
  EXPECT_EQ(s.flags.at("gridlines"), 1);
  // Each merge reads as row start, row end, column start, column end, with the ends exclusive.
  EXPECT_EQ(s.merges, (std::set<std::vector<int>>{{0, 1, 0, 3}}));
  EXPECT_EQ(s.Text(0, 0), "Навчальний заклад");
  EXPECT_TRUE(s.At(0, 1).Empty());
  EXPECT_EQ(s.At(1, 0).number, Num(18.181818181818)) << "every digit of the double";
  EXPECT_EQ(s.At(1, 1).number, "11");
  EXPECT_EQ(s.At(1, 2).number, Num(1.2345)) << "the amount";
  EXPECT_EQ(s.At(1, 3).ctype, 4);
  EXPECT_EQ(s.Text(2, 3), "a\uFFFDb");

  EXPECT_EQ(s.StyleField(1, 0, "numfmt"), "\"#,##0.00\"");
  EXPECT_EQ(s.StyleField(1, 1, "numfmt"), "\"General\"");
  EXPECT_EQ(s.StyleField(1, 2, "numfmt"), R"x("\"$\"#,##0.00_);(\"$\"#,##0.00)")x");
  EXPECT_EQ(s.StyleField(2, 0, "numfmt"), "\"m/d/yy h:mm\"");
  EXPECT_EQ(s.StyleField(2, 1, "numfmt"), "\"mm-dd-yy\"");
  EXPECT_EQ(s.StyleField(2, 2, "numfmt"), "\"h:mm:ss\"");

  // FontColor 0x0000FF (BGR) reads as FF0000 (RGB). The fields are name, size, bold, italic,
  // underline, strike and colour.
  EXPECT_EQ(s.StyleField(0, 0, "font"), "Tahoma|10|1|1|single|1|FF0000");
  EXPECT_EQ(s.StyleField(0, 0, "fill"), "solid|EEFFC0");
  // The header is not single-line, so it wraps (the final 1).
  EXPECT_EQ(s.StyleField(0, 0, "align"), "center|top|1");
  EXPECT_EQ(s.StyleField(0, 0, "border"), "thin:808080,thick:0000FF,medium:000000,none:-");
  EXPECT_EQ(s.StyleField(1, 0, "fill"), "none|-") << "the window colour is no fill";
  EXPECT_EQ(s.StyleField(1, 0, "align"), "right|top|0") << "a single-line style does not wrap";

  // The .xls writer's sizes: 100 pixels are 14.3 characters, 20 pixels 15.1 points.
  EXPECT_NEAR(s.colWidths.at(0), 100 * 36.6, 256.0 / 7);
  EXPECT_EQ(s.rowHeights.at(0), 302);
}

TEST(XlsxProvider, WorksheetNamesAndLongTexts) {
  struct Case {
    const char* file;
    const char* sheet;
  };
  // Brackets, colon, asterisk, question mark and apostrophe each become '_'. An empty base name
  // gives "Аркуш1". The long name is cut to 31 characters.
  for (const Case& c : {Case{"/tmp/Звіт [1]: а*б?.xlsx", "Звіт _1__ а_б_"},
                        Case{"/tmp/'лапки'.xlsx", "_лапки_"},
                        Case{"/tmp/.xlsx", "Аркуш1"},
                        Case{"/tmp/Українська мова та література Вінницька область.xlsx",
                             "Українська мова та література В"}}) {
    EXPECT_EQ(cx::cxWorksheetName(c.file), c.sheet);
  }

  TempDir dir;
  const std::string file = dir.File("long.xlsx");
  std::string text;
  // 20000 characters are 40000 bytes. Cutting at 32767 would split a two-byte character, so 32766
  // bytes (16383 characters) remain.
  for (int i = 0; i < 20000; ++i) text += "ї";  // two bytes a character
  Write(kXlsx, file, [&](cx::IcxExportProvider& p) {
    p.DefineSize(1, 1, false);
    p.PutText(0, 0, text);
  });
  const DumpedSheet s = OpenpyxlSees(file);
  // False in DefineSize gives no gridlines.
  EXPECT_EQ(s.flags.at("gridlines"), 0);
  EXPECT_EQ(s.Text(0, 0), text.substr(0, 32766)) << "cut to the format's 32,767 bytes between characters";
}
