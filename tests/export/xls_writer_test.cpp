// Byte-level checks of the .xls files the provider writes, read back with the strict test
// reader (compound document and BIFF8 records).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "export/xls_provider.h"
#include "xls_test_reader.h"
#include "xls_test_util.h"

using namespace xlstest;
using cx::IcxExportProvider;
using cx::TcxCacheCellStyle;

namespace {

// Packs red into the low byte, then green, then blue. The palette reader returns the reverse
// order, which is why Hex exists.
constexpr cx::TColor Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | (g << 8) | (b << 16); }

// The palette record holds red, green, blue; the reader returns them as 0xRRGGBB.
constexpr std::uint32_t Hex(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r << 16) | (g << 8) | b; }

// The pattern colour index is the low seven bits of the word at offset 18 of an XF record's data.
// In the tests below, 64 stands for the automatic colour.
std::uint16_t PatternColor(const Bytes& xf) { return U16(xf.data() + 18) & 0x7F; }
// The fill pattern is the top six bits of the 32-bit word at offset 14: 1 for the solid fills
// below and 0 where no fill is written.
std::uint32_t FillPattern(const Bytes& xf) { return U32(xf.data() + 14) >> 26; }
// The colour index of a FONT record is the word at offset 4 of its data. The automatic font colour
// shows up there as 0x7FFF.
std::uint16_t FontColor(const Bytes& font) { return U16(font.data() + 4); }

std::u16string Repeat(char16_t c, std::size_t n) { return std::u16string(n, c); }

// Appends the whole UTF-8 sequence n times, so "Ж" yields n characters but 2 × n bytes.
std::string Utf8Repeat(const char* utf8, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += utf8;
  return s;
}

// Write passes a sheet-building callback to WriteAndParse with a file in the fixture's temporary
// directory. It returns the written bytes together with the parsed container (cfb) and workbook
// (wb).
class XlsWriterTest : public ::testing::Test {
 protected:
  Written Write(const std::string& name, const SheetBuilder& build) { return WriteAndParse(dir.File(name), build); }
  TempDir dir;
};

// ---------------------------------------------------------------------------------------

TEST_F(XlsWriterTest, OneCellAbcIsASmallFileWithOneLabel) {
  const Written w = Write("abc.xls", [](IcxExportProvider& p) {
    p.DefineSize(1, 1, false);
    p.PutText(0, 0, "abc");
  });
  // 984 bytes of fixed records, one cell XF (4 + 20), the Tahoma FONT (4 + 16 + 2 × 6),
  // the sheet name "abc" (2 × 3) and the LABEL (4 + 9 + 2 × 3).
  constexpr std::size_t kStream = 984 + 24 + 32 + 6 + 19;
  // The file is a 512-byte header plus three sectors (2,048 bytes) followed directly by the
  // 1,065-byte stream, with nothing padded after it.
  ASSERT_EQ(w.file.size(), 2048 + kStream);
  EXPECT_EQ(w.cfb.entries[1].size, kStream);
  EXPECT_EQ(w.cfb.workbook.size(), kStream);
  // Entry 0 is the root, whose stream is the mini stream starting at sector 3; entry 1 is the
  // workbook stream.
  EXPECT_EQ(w.cfb.entries[0].start, 3u);
  EXPECT_EQ(w.cfb.entries[0].size, 3u * 512);  // three 512-byte sectors hold the mini stream

  const std::vector<std::uint16_t> expected = {
      0x0809, 0x013D, 0x003D, 0x0031, 0x0031, 0x0031, 0x0031, 0x0031, 0x0031,  // BOF .. FONT × 6
      0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0,  // XF × 18
      0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0,  //
      0x0092, 0x0293, 0x0293, 0x0293, 0x0293, 0x0293, 0x0293,                  // PALETTE, STYLE × 6
      0x0085, 0x01AE, 0x0017, 0x000A,  // BOUNDSHEET, SUPBOOK, EXTERNSHEET, EOF
      0x0809, 0x0200, 0x023E, 0x0204, 0x000A};
  // The globals substream comes first. The worksheet substream follows with its own BOF,
  // DIMENSIONS, WINDOW2, the single LABEL and EOF.
  EXPECT_EQ(w.wb.Types(), expected);
  // A three-character text stays a LABEL, so no SST record is written at all.
  EXPECT_EQ(w.wb.Count(0x00FC), 0u);

  const Cell& cell = w.wb.At(0, 0);
  EXPECT_EQ(cell.type, 0x0204);
  EXPECT_EQ(cell.text, u"abc");
  // XF 17 is the first one after the 17 fixed XFs (indices 0 to 16), and it is the only cell XF
  // here.
  EXPECT_EQ(cell.xf, 17);
  EXPECT_EQ(w.wb.sheetName, u"abc");
  // The BOUNDSHEET record's stream position must point at the worksheet's BOF record.
  EXPECT_EQ(w.wb.sheetPosition, w.wb.worksheetBof);
  EXPECT_EQ(w.wb.dimensions, (Bytes{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(w.wb.window2Options, 0x06B4);
}

// ---------------------------------------------------------------------------------------

struct TextCase {
  // Shown by SCOPED_TRACE so that a failure names its case.
  const char* name;
  // Writes into cell (0, 0) of a 1 × 1 sheet.
  std::function<void(IcxExportProvider&)> put;
  // The cell record type expected: 0x0204 LABEL, 0x00FD LABELSST, 0x0201 BLANK or 0x0203 NUMBER.
  std::uint16_t type;
  // Compared as the LABEL text or as the shared string; it is ignored for BLANK and NUMBER.
  std::u16string text;
};

TEST_F(XlsWriterTest, TextsBecomeLabelsOrSharedStringsByLength) {
  // A LABEL holds up to 127 wide or 255 plain ASCII characters, and longer text goes to the SST.
  // 8-bit text with non-ASCII characters is counted like wide text, hence the Cyrillic break at
  // 127/128. Carriage returns are removed only after the record type has been chosen.
  const std::vector<TextCase> cases = {
      {"wide 127", [](IcxExportProvider& p) { p.PutWideText(0, 0, Repeat(u'x', 127)); }, 0x0204, Repeat(u'x', 127)},
      {"wide 128", [](IcxExportProvider& p) { p.PutWideText(0, 0, Repeat(u'x', 128)); }, 0x00FD, Repeat(u'x', 128)},
      {"ascii 255", [](IcxExportProvider& p) { p.PutText(0, 0, std::string(255, 'a')); }, 0x0204, Repeat(u'a', 255)},
      {"ascii 256", [](IcxExportProvider& p) { p.PutText(0, 0, std::string(256, 'a')); }, 0x00FD, Repeat(u'a', 256)},
      {"8-bit Cyrillic 127", [](IcxExportProvider& p) { p.PutText(0, 0, Utf8Repeat("Ж", 127)); }, 0x0204,
       Repeat(u'Ж', 127)},
      {"8-bit Cyrillic 128", [](IcxExportProvider& p) { p.PutText(0, 0, Utf8Repeat("Ж", 128)); }, 0x00FD,
       Repeat(u'Ж', 128)},
      {"only carriage returns", [](IcxExportProvider& p) { p.PutWideText(0, 0, u"\r\r\r"); }, 0x0204, u""},
      {"empty", [](IcxExportProvider& p) { p.PutWideText(0, 0, u""); }, 0x0201, u""},
      {"carriage returns removed", [](IcxExportProvider& p) { p.PutWideText(0, 0, u"a\rb\r\nc"); }, 0x0204,
       u"ab\nc"},
      {"length counted before removal",
       [](IcxExportProvider& p) { p.PutWideText(0, 0, Repeat(u'x', 127) + u"\r"); }, 0x00FD, Repeat(u'x', 127)},
      {"8-bit carriage returns removed", [](IcxExportProvider& p) { p.PutText(0, 0, "a\rb"); }, 0x0204, u"ab"},
      {"later text replaces", [](IcxExportProvider& p) {
         // Each later put replaces the cell whole, whether the new text is longer or shorter.
         p.PutWideText(0, 0, u"abcdef");
         p.PutWideText(0, 0, u"xy");
         p.PutWideText(0, 0, u"klm");
       }, 0x0204, u"klm"},
      {"number replaces text", [](IcxExportProvider& p) {
         // 200 characters would go to the SST, but the float written afterwards turns the cell
         // into a NUMBER.
         p.PutWideText(0, 0, Repeat(u'x', 200));
         p.PutFloat(0, 0, 2.5);
       }, 0x0203, u""},
  };
  int n = 0;
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Written w = Write("text" + std::to_string(n++) + ".xls", [&](IcxExportProvider& p) {
      p.DefineSize(1, 1, false);
      c.put(p);
    });
    const Cell& cell = w.wb.At(0, 0);
    ASSERT_EQ(cell.type, c.type);
    // Only LABEL cells carry their text inline.
    if (c.type == 0x0204) {
      EXPECT_EQ(cell.text, c.text);
    }
    // A LABELSST cell points at index 0 of the single shared string.
    if (c.type == 0x00FD) {
      ASSERT_EQ(w.wb.sst.size(), 1u);
      EXPECT_EQ(cell.sst, 0u);
      EXPECT_EQ(w.wb.sst[0], c.text);
    } else if (c.type != 0x0203) {
      EXPECT_EQ(w.wb.Count(0x00FC), 0u);
    }
  }
}

TEST_F(XlsWriterTest, SharedStringsAreNotSharedAndCutAt4096) {
  const std::u16string text = Repeat(u'q', 200);
  std::u16string longText;
  for (int i = 0; i < 5000; ++i) longText.push_back(static_cast<char16_t>(u'a' + i % 26));
  const Written w = Write("sst.xls", [&](IcxExportProvider& p) {
    p.DefineSize(3, 1, false);
    p.PutWideText(0, 0, text);
    p.PutWideText(1, 0, text);
    p.PutWideText(2, 0, longText);
  });
  // Both counts are 3: the second copy of the same 200 characters gets its own entry instead of
  // reusing index 0.
  EXPECT_EQ(w.wb.sstTotal, 3u);
  EXPECT_EQ(w.wb.sstUnique, 3u);
  ASSERT_EQ(w.wb.sst.size(), 3u);
  EXPECT_EQ(w.wb.sst[0], text);
  EXPECT_EQ(w.wb.sst[1], text);
  // 5,000 characters are cut to the first 4,096.
  EXPECT_EQ(w.wb.sst[2], longText.substr(0, 4096));
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(w.wb.At(c, 0).type, 0x00FD);
    EXPECT_EQ(w.wb.At(c, 0).sst, static_cast<std::uint32_t>(c));
  }
  // The long string's 8,192 bytes of characters cannot fit in one SST record, so at least one
  // CONTINUE (0x003C) follows.
  EXPECT_GE(w.wb.Count(0x003C), 1u);

  // EXTSST: eight strings per bucket, one bucket, pointing at the first string's count.
  EXPECT_EQ(w.wb.extSstPerBucket, 8);
  ASSERT_EQ(w.wb.extSstOffsets.size(), 1u);
  // The offset is an absolute position in the workbook stream. There sit the first string's 16-bit
  // character count, 200, and then its option byte, 1 for 16-bit characters.
  const std::uint32_t at = w.wb.extSstOffsets[0];
  EXPECT_EQ(U16(w.cfb.workbook.data() + at), 200);
  EXPECT_EQ(w.cfb.workbook[at + 2], 1);
}

TEST_F(XlsWriterTest, LongStringNeverSplitsACharacterAcrossContinueRecords) {
  // 8 bytes of counts + (3 + 4,000) + (3 + 4,174) leave the SST record at 8,188 bytes: only
  // the third string's count and option byte fit, and its 8,192 bytes of characters follow
  // in CONTINUE records.
  const Written w = Write("split.xls", [&](IcxExportProvider& p) {
    p.DefineSize(3, 1, false);
    p.PutWideText(0, 0, Repeat(u'a', 2000));
    p.PutWideText(1, 0, Repeat(u'b', 2087));
    p.PutWideText(2, 0, Repeat(u'c', 5000));
  });
  // Collects the data sizes of the SST (0x00FC) and CONTINUE (0x003C) records, in stream order.
  std::vector<std::size_t> sizes;
  for (const Record& r : w.wb.records)
    if (r.type == 0x00FC || r.type == 0x003C) sizes.push_back(r.data.size());
  // The SST itself ends at 8,188 + 3 = 8,191 bytes. Each CONTINUE that resumes a string opens with
  // a one-byte option flag: 8,191 = 1 + 4,095 × 2 and 3 = 1 + 2. That gives 4,096 whole two-byte
  // characters.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{8191, 8191, 3}));
  ASSERT_EQ(w.wb.sst.size(), 3u);
  // Even when split across records, the string is still cut to 4,096 characters.
  EXPECT_EQ(w.wb.sst[2], Repeat(u'c', 4096));
}

// ---------------------------------------------------------------------------------------

struct NumberCase {
  const char* name;
  std::function<void(IcxExportProvider&)> put;
  // The double expected in the NUMBER record.
  double stored;
  // The built-in format index, reached through the cell's XF.
  std::uint16_t format;
};

TEST_F(XlsWriterTest, NumbersDatesAndCurrencyGetTheirFormats) {
  // Date serials from 1 up to 60 are stored one lower, while values below 1 and from 61 upward are
  // stored unchanged. Dates get format 22 when there is a time part and 14 for a whole day; values
  // under 1 get 21. Currency values are divided by 10,000, so 123,400 becomes 12.34 with format 7.
  const std::vector<NumberCase> cases = {
      {"1 January 1900 at noon", [](IcxExportProvider& p) { p.PutDateTime(0, 0, 2.5); }, 1.5, 22},
      {"time of day", [](IcxExportProvider& p) { p.PutDateTime(0, 0, 0.75); }, 0.75, 21},
      {"1 March 1900", [](IcxExportProvider& p) { p.PutDateTime(0, 0, 61.0); }, 61.0, 14},
      {"28 February 1900", [](IcxExportProvider& p) { p.PutDateTime(0, 0, 60.0); }, 59.0, 14},
      {"date and time in 2012", [](IcxExportProvider& p) { p.PutDateTime(0, 0, 41000.25); }, 41000.25, 22},
      {"currency 12.34", [](IcxExportProvider& p) { p.PutCurrency(0, 0, 123400); }, 12.34, 7},
      {"integer", [](IcxExportProvider& p) { p.PutInteger(0, 0, -7); }, -7.0, 0},
      {"float", [](IcxExportProvider& p) { p.PutFloat(0, 0, 0.1); }, 0.1, 0},
      {"decimal that fits the currency type",
       [](IcxExportProvider& p) {
         cx::ExportBcd bcd;  // 12.34: four digits, two of them decimals
         bcd.Precision = 4;
         bcd.SignSpecialPlaces = 2;
         bcd.Fraction[0] = 0x12;
         bcd.Fraction[1] = 0x34;
         // Two decimal places fit within the four that the currency's 10,000 scale holds, so the
         // decimal gets currency format 7, like PutCurrency.
         p.PutValue(0, 0, cx::ExportValue::Decimal(bcd));
       },
       12.34, 7},
      {"decimal with six places",
       [](IcxExportProvider& p) {
         cx::ExportBcd bcd;  // 1.234567
         bcd.Precision = 7;
         bcd.SignSpecialPlaces = 6;
         bcd.Fraction = {0x12, 0x34, 0x56, 0x70};
         // Six decimal places are more than the currency scale holds, so the cell falls back to
         // general format 0.
         p.PutValue(0, 0, cx::ExportValue::Decimal(bcd));
       },
       1.234567, 0},
  };
  int n = 0;
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Written w = Write("num" + std::to_string(n++) + ".xls", [&](IcxExportProvider& p) {
      p.DefineSize(1, 1, false);
      c.put(p);
    });
    const Cell& cell = w.wb.At(0, 0);
    ASSERT_EQ(cell.type, 0x0203);
    // The comparison is exact: the stored double must equal the literal's double bit for bit.
    EXPECT_EQ(cell.num, c.stored);
    EXPECT_EQ(w.wb.FormatOf(cell), c.format);
  }
}

TEST_F(XlsWriterTest, BooleansAndNullValues) {
  const Written w = Write("bool.xls", [](IcxExportProvider& p) {
    p.DefineSize(3, 1, false);
    p.PutBoolean(0, 0, true);
    p.PutValue(1, 0, cx::ExportValue::Boolean(false));
    p.PutFloat(2, 0, 5);
    // Neither a null nor an empty ExportValue blanks the cell; the earlier 5 stays in place.
    p.PutValue(2, 0, cx::ExportValue::Null());
    p.PutValue(2, 0, cx::ExportValue());
  });
  // Booleans become BOOLERR (0x0205) records with error flag 0 and value 1 or 0.
  EXPECT_EQ(w.wb.At(0, 0).type, 0x0205);
  EXPECT_EQ(w.wb.At(0, 0).boolValue, 1);
  EXPECT_EQ(w.wb.At(0, 0).errFlag, 0);
  EXPECT_EQ(w.wb.At(1, 0).boolValue, 0);
  EXPECT_EQ(w.wb.At(2, 0).type, 0x0203);
  EXPECT_EQ(w.wb.At(2, 0).num, 5.0);
}

// ---------------------------------------------------------------------------------------

TEST_F(XlsWriterTest, TwoFillsGiveTwoXFsAndTwoPaletteEntriesFromTheTop) {
  // Palette slots are handed out from index 63 downward. The PALETTE record lists indices 8 to 63,
  // so index i is palette[i - 8]: 63 is 55, 62 is 54 and 61 is 53.
  const cx::TColor first = Rgb(0x12, 0x34, 0x56);
  const cx::TColor second = Rgb(0xAB, 0xCD, 0xEF);
  const Written w = Write("fills.xls", [&](IcxExportProvider& p) {
    p.DefineSize(2, 1, false);
    TcxCacheCellStyle a = PlainStyle(first);
    TcxCacheCellStyle b = PlainStyle(second);
    p.ApplyStyle(0, 0, p.AddStyle(a));
    p.ApplyStyle(1, 0, p.AddStyle(b));
  });
  // 17 fixed XFs plus one for each distinct applied style.
  ASSERT_EQ(w.wb.xfs.size(), 17u + 2);
  const Bytes& xa = w.wb.xfs[w.wb.At(0, 0).xf];
  const Bytes& xb = w.wb.xfs[w.wb.At(1, 0).xf];
  EXPECT_NE(w.wb.At(0, 0).xf, w.wb.At(1, 0).xf);
  EXPECT_EQ(PatternColor(xa), 63);
  EXPECT_EQ(PatternColor(xb), 62);
  EXPECT_EQ(FillPattern(xa), 1u);
  // Nothing but the pattern colour differs.
  EXPECT_TRUE(std::equal(xa.begin(), xa.begin() + 18, xb.begin()));
  EXPECT_EQ(w.wb.palette[55], Hex(0x12, 0x34, 0x56));
  EXPECT_EQ(w.wb.palette[54], Hex(0xAB, 0xCD, 0xEF));
  EXPECT_EQ(w.wb.palette[53], Hex(0x99, 0x33, 0x66));  // index 61 keeps its default colour
}

TEST_F(XlsWriterTest, BlackAndWindowColoursTakeNoPaletteEntries) {
  const Written w = Write("special.xls", [&](IcxExportProvider& p) {
    p.DefineSize(1, 1, false);
    // The system window colour as a fill, and the black (0) border colours, map to the automatic
    // colour instead of taking palette slots.
    TcxCacheCellStyle s = PlainStyle(cx::cxSystemColors().Window);
    s.Borders[cx::bLeft] = {false, 1, 0};
    s.Borders[cx::bBottom] = {false, 3, 0};
    p.ApplyStyle(0, 0, p.AddStyle(s));
  });
  const Cell& cell = w.wb.At(0, 0);
  const Bytes& xf = w.wb.xfs[cell.xf];
  // The font gets the automatic colour 0x7FFF too, so no palette slot is used by any part of this
  // style.
  EXPECT_EQ(FontColor(w.wb.FontOf(cell)), 0x7FFF);
  EXPECT_EQ(FillPattern(xf), 0u);
  EXPECT_EQ(PatternColor(xf), 64);
  // Border widths become four-bit styles: width 1 gives 1 in bits 0 to 3 (left), and width 3 gives
  // 5 in bits 12 to 15 (bottom).
  EXPECT_EQ(U16(xf.data() + 10), 0x5001);           // left thin, bottom thick
  EXPECT_EQ(U16(xf.data() + 12) & 0x7F, 64);        // left colour
  EXPECT_EQ((U32(xf.data() + 14) >> 7) & 0x7F, 64u);  // bottom colour
  // Slot 63 (palette[55]) keeps the 0x333333 it starts with, showing that nothing was allocated.
  EXPECT_EQ(w.wb.palette[55], Hex(0x33, 0x33, 0x33));
}

TEST_F(XlsWriterTest, ADefaultPaletteColourMovesToTheNextSlot) {
  const Written w = Write("red.xls", [&](IcxExportProvider& p) {
    p.DefineSize(2, 1, false);
    // Pure red is already a default palette colour at index 10, yet the writer still allocates
    // slot 63 for it rather than pointing at index 10.
    TcxCacheCellStyle red = PlainStyle(Rgb(0xFF, 0, 0));
    TcxCacheCellStyle boldRed = red;
    boldRed.FontStyle = cx::cfsBold;
    p.ApplyStyle(0, 0, p.AddStyle(red));
    p.ApplyStyle(1, 0, p.AddStyle(boldRed));
  });
  EXPECT_EQ(PatternColor(w.wb.xfs[w.wb.At(0, 0).xf]), 63);
  // The bold copy differs only in its font, so its fill reuses slot 63 instead of taking 62.
  EXPECT_EQ(PatternColor(w.wb.xfs[w.wb.At(1, 0).xf]), 63);
  EXPECT_EQ(w.wb.palette[55], Hex(0xFF, 0, 0));
  EXPECT_EQ(w.wb.palette[2], Hex(0x33, 0x33, 0x33));   // index 10 took the colour of index 63
  EXPECT_EQ(w.wb.palette[54], Hex(0x33, 0x33, 0x99));  // untouched
}

TEST_F(XlsWriterTest, AFullPaletteFallsBackToAutomaticColours) {
  const Written w = Write("full.xls", [&](IcxExportProvider& p) {
    p.DefineSize(58, 1, false);
    // 57 distinct fills are one more than the 56 slots from 63 down to 8.
    for (int i = 0; i < 57; ++i) {
      TcxCacheCellStyle s = PlainStyle(Rgb(1, static_cast<std::uint32_t>(i), 2));
      p.ApplyStyle(i, 0, p.AddStyle(s));
    }
    // This fill repeats the first cell's colour, so only its new font and border colours need
    // slots, and none is left for them.
    TcxCacheCellStyle font = PlainStyle(Rgb(1, 0, 2));
    font.FontColor = Rgb(9, 9, 9);
    font.Borders[cx::bTop] = {false, 2, Rgb(8, 8, 8)};
    p.ApplyStyle(57, 0, p.AddStyle(font));
  });
  for (int i = 0; i < 56; ++i) {
    const Bytes& xf = w.wb.xfs[w.wb.At(i, 0).xf];
    // Fill i takes slot 63 - i, stored at palette[55 - i]; the last of them, i = 55, takes index
    // 8.
    EXPECT_EQ(PatternColor(xf), 63 - i) << i;
    EXPECT_EQ(w.wb.palette[static_cast<std::size_t>(55 - i)], Hex(1, static_cast<std::uint32_t>(i), 2)) << i;
  }
  const Bytes& last = w.wb.xfs[w.wb.At(56, 0).xf];
  // The 57th fill finds no free slot and is written with no pattern and the automatic colour 64.
  EXPECT_EQ(FillPattern(last), 0u);
  EXPECT_EQ(PatternColor(last), 64);
  const Cell& fontCell = w.wb.At(57, 0);
  EXPECT_EQ(FontColor(w.wb.FontOf(fontCell)), 0x7FFF);
  EXPECT_EQ(U32(w.wb.xfs[fontCell.xf].data() + 14) & 0x7F, 64u);  // top border colour
}

TEST_F(XlsWriterTest, FontRecordsCarryTheStyleAndAreShared) {
  const Written w = Write("fonts.xls", [&](IcxExportProvider& p) {
    p.DefineSize(3, 1, false);
    TcxCacheCellStyle s = PlainStyle(Rgb(1, 2, 3));
    cx::cxSetFontName(s, u"Times New Roman");
    s.FontSize = 12;
    s.FontStyle = cx::cfsBold | cx::cfsItalic | cx::cfsUnderline | cx::cfsStrikeOut;
    s.FontColor = Rgb(0x11, 0x22, 0x33);
    s.FontCharset = 204;
    TcxCacheCellStyle sameFont = s;
    sameFont.BrushBkColor = Rgb(4, 5, 6);
    TcxCacheCellStyle plain = PlainStyle(Rgb(1, 2, 3));
    p.ApplyStyle(0, 0, p.AddStyle(s));
    p.ApplyStyle(1, 0, p.AddStyle(sameFont));
    p.ApplyStyle(2, 0, p.AddStyle(plain));
  });
  // Five fixed FONT records plus two new ones: the first two cells differ only in fill, so they
  // share a font.
  ASSERT_EQ(w.wb.fonts.size(), 5u + 2);
  const Bytes& font = w.wb.FontOf(w.wb.At(0, 0));
  // BIFF8 font indices skip 4, so the records at positions 5 and 6 carry font indices 6 and 7.
  EXPECT_EQ(U16(w.wb.xfs[w.wb.At(0, 0).xf].data()), 6);
  EXPECT_EQ(U16(w.wb.xfs[w.wb.At(1, 0).xf].data()), 6);
  EXPECT_EQ(U16(w.wb.xfs[w.wb.At(2, 0).xf].data()), 7);
  EXPECT_EQ(U16(font.data()), 240);      // 12 pt in twips
  EXPECT_EQ(U16(font.data() + 2), 0x0A);  // italic, strike-out
  EXPECT_EQ(U16(font.data() + 4), 63);    // the font's colour is the first one needed
  // A weight of 700 marks bold.
  EXPECT_EQ(U16(font.data() + 6), 700);
  EXPECT_EQ(font[10], 1);    // single underline
  EXPECT_EQ(font[12], 204);  // character set
  // Byte 14 is the name's character count and byte 15 is 1 for 16-bit characters. The loop below
  // therefore reads 15 words starting at offset 16.
  EXPECT_EQ(font[14], 15);
  EXPECT_EQ(font[15], 1);
  std::u16string name;
  for (int i = 0; i < 15; ++i) name.push_back(static_cast<char16_t>(U16(font.data() + 16 + 2 * i)));
  EXPECT_EQ(name, u"Times New Roman");
}

// ---------------------------------------------------------------------------------------

TEST_F(XlsWriterTest, AMergedBandOfThreeColumns) {
  const Written w = Write("merge.xls", [&](IcxExportProvider& p) {
    p.DefineSize(5, 4, false);
    TcxCacheCellStyle band = PlainStyle(Rgb(7, 7, 7));
    TcxCacheCellStyle other = PlainStyle(Rgb(8, 8, 8));
    const int b = p.AddStyle(band);
    const int o = p.AddStyle(other);
    p.PutText(1, 2, "band");
    // The arguments are column, row, rows spanned and columns spanned: 1 row and 3 columns from
    // (1, 2) cover columns 1 to 3 of row 2.
    p.ApplyMergedStyle(1, 2, 1, 3, b);
    p.ApplyStyle(2, 2, o);  // ignored: the cell belongs to the merged rectangle
    p.ApplyStyle(4, 2, o);
  });
  ASSERT_EQ(w.wb.merges.size(), 1u);
  // Each range reads first row, last row, first column, last column.
  EXPECT_EQ(w.wb.merges[0], (std::array<std::uint16_t, 4>{2, 2, 1, 3}));
  EXPECT_EQ(w.wb.mergeRecordCounts, (std::vector<std::size_t>{1}));
  const std::uint16_t xf = w.wb.At(1, 2).xf;
  EXPECT_EQ(w.wb.At(2, 2).xf, xf);
  EXPECT_EQ(w.wb.At(3, 2).xf, xf);
  EXPECT_NE(w.wb.At(4, 2).xf, xf);
  EXPECT_NE(w.wb.At(0, 2).xf, xf);
  // Bit 0x0020 of the word at offset 8 is set in the merged cells' XF and clear in the XF of the
  // cell next to them.
  EXPECT_EQ(U16(w.wb.xfs[xf].data() + 8) & 0x0020, 0x0020);
  EXPECT_EQ(U16(w.wb.xfs[w.wb.At(4, 2).xf].data() + 8) & 0x0020, 0);
  EXPECT_EQ(w.wb.At(1, 2).text, u"band");
  // The covered cells other than the first stay BLANK (0x0201) but carry the band's XF.
  EXPECT_EQ(w.wb.At(2, 2).type, 0x0201);
}

TEST_F(XlsWriterTest, MergesAreRecordedAsGivenAndCellsMarkedInsideTheSheet) {
  const Written w = Write("merge2.xls", [&](IcxExportProvider& p) {
    p.DefineSize(5, 4, false);
    // Five rows and five columns from (3, 2) end at row 6 and column 7 in the record, while the
    // sheet has only rows 0 to 3 and columns 0 to 4.
    p.ApplyMergedStyle(3, 2, 5, 5, 0);  // runs past the sheet's last row and column
    p.ApplyMergedStyle(0, 0, 1, 1, 0);  // a single cell is no merge
  });
  ASSERT_EQ(w.wb.merges.size(), 1u);
  EXPECT_EQ(w.wb.merges[0], (std::array<std::uint16_t, 4>{2, 6, 3, 7}));
  const std::uint16_t xf = w.wb.At(3, 2).xf;
  // Cell (4, 3), the sheet's last, still gets the merged XF; the merge is marked only on cells
  // that exist.
  EXPECT_EQ(w.wb.At(4, 3).xf, xf);
  EXPECT_EQ(U16(w.wb.xfs[xf].data() + 8) & 0x0020, 0x0020);
  // The one-cell call adds no range and leaves (0, 0) without the merge flag.
  EXPECT_EQ(U16(w.wb.xfs[w.wb.At(0, 0).xf].data() + 8) & 0x0020, 0);
}

TEST_F(XlsWriterTest, ADateTimePutIntoAMergedCellStaysANumber) {
  const Written w = Write("mergedate.xls", [&](IcxExportProvider& p) {
    p.DefineSize(2, 1, false);
    p.ApplyMergedStyle(0, 0, 1, 2, 0);
    p.PutDateTime(0, 0, 41000.5);
    p.PutCurrency(1, 0, 10000);
  });
  // Merging does not turn the cells into text: both stay NUMBER records, and the currency 10,000 /
  // 10,000 gives 1.0.
  EXPECT_EQ(w.wb.At(0, 0).type, 0x0203);
  EXPECT_EQ(w.wb.At(0, 0).num, 41000.5);
  EXPECT_EQ(w.wb.At(1, 0).type, 0x0203);
  EXPECT_EQ(w.wb.At(1, 0).num, 1.0);
}

TEST_F(XlsWriterTest, The1021stMergeStartsASecondMergedCellsRecord) {
  const Written w = Write("merges.xls", [&](IcxExportProvider& p) {
    p.DefineSize(2, 1021, false);
    for (int r = 0; r < 1021; ++r) p.ApplyMergedStyle(0, r, 1, 2, 0);
  });
  // A MERGEDCELLS record takes at most 1,020 ranges, so the 1,021st range opens a second record.
  EXPECT_EQ(w.wb.mergeRecordCounts, (std::vector<std::size_t>{1020, 1}));
  ASSERT_EQ(w.wb.merges.size(), 1021u);
  // The last range covers row 1020, columns 0 to 1.
  EXPECT_EQ(w.wb.merges[1020], (std::array<std::uint16_t, 4>{1020, 1020, 0, 1}));
}

// ---------------------------------------------------------------------------------------

// A sheet of `labels` LABEL cells followed by `numbers` NUMBER cells, the last label `length`
// characters long; the stream size moves by 2 with the length and by 18 with each number.
Written LabelSheet(const TempDir& dir, const std::string& name, int labels, int numbers, int length) {
  return WriteAndParse(dir.File(name), [&](IcxExportProvider& p) {
    p.DefineSize(labels + numbers, 1, false);
    // Only the last label has `length` characters; every other label has one.
    for (int c = 0; c < labels; ++c) p.PutWideText(c, 0, Repeat(u'z', c + 1 == labels ? length : 1));
    // Each NUMBER record is 4 + 14 = 18 bytes, the step that SheetOfSize searches with.
    for (int c = labels; c < labels + numbers; ++c) p.PutFloat(c, 0, c);
  });
}

// The sheet whose stream has exactly `target` bytes.
Written SheetOfSize(const TempDir& dir, std::uint64_t target) {
  const int labels = target % 2 == 1 ? 1 : 2;  // every record but a LABEL has an even size
  // Both files' names have the same length: the sheet name counts too.
  const std::uint64_t base = LabelSheet(dir, "b" + std::to_string(target) + ".xls", labels, 0, 1).cfb.entries[1].size;
  // With the parity matched, target - base is even. 2 × (length - 1) runs through every even
  // remainder modulo 18 within the first nine lengths, so a match comes early once target exceeds
  // base by at least 16.
  for (int length = 1; length < 128; ++length) {
    // base already has a one-character last label, and each extra character adds 2 bytes. The rest
    // must then be whole 18-byte NUMBER records.
    const std::uint64_t rest = target - base - 2 * static_cast<std::uint64_t>(length - 1);
    if (rest % 18 == 0) return LabelSheet(dir, "s" + std::to_string(target) + ".xls", labels,
                                          static_cast<int>(rest / 18), length);
  }
  // Reached only when no length below 128 leaves a multiple of 18.
  throw std::logic_error("no such sheet");
}

TEST_F(XlsWriterTest, A4095ByteStreamUsesTheMiniStream) {
  const Written w = SheetOfSize(dir, 4095);
  // 4,095 is one byte under the 4,096-byte cutoff, so the stream lives in the mini stream.
  ASSERT_EQ(w.cfb.entries[1].size, 4095u);
  EXPECT_EQ(w.file.size(), 2048u + 4095);
  EXPECT_EQ(w.cfb.fatSectorCount, 1u);
  // Sector 0 holds the FAT and sector 2 the mini FAT. The mini stream starts at sector 3 and spans
  // 4,095 bytes rounded up to eight 512-byte sectors.
  EXPECT_EQ(w.cfb.firstMiniFatSector, 2u);
  EXPECT_EQ(w.cfb.miniFatSectorCount, 1u);
  EXPECT_EQ(w.cfb.entries[0].start, 3u);
  EXPECT_EQ(w.cfb.entries[0].size, 8u * 512);
  // Entry 1's start is now a mini-sector index, 0.
  EXPECT_EQ(w.cfb.entries[1].start, 0u);
}

TEST_F(XlsWriterTest, A4096ByteStreamUsesRegularSectors) {
  const Written w = SheetOfSize(dir, 4096);
  ASSERT_EQ(w.cfb.entries[1].size, 4096u);
  // At 4,096 bytes the stream gets regular sectors. The header, the FAT sector and one more sector
  // (3 × 512) come before it, and it starts at sector 2.
  EXPECT_EQ(w.file.size(), 512u * 3 + 4096);
  EXPECT_EQ(w.cfb.fatSectorCount, 1u);
  EXPECT_EQ(w.cfb.difatSectorCount, 0u);
  EXPECT_EQ(w.cfb.miniFatSectorCount, 0u);
  // With no mini stream, the root entry has no chain and size 0.
  EXPECT_EQ(w.cfb.entries[0].start, cx::TcxXLSWorkBookWriter::EndOfChain);
  EXPECT_EQ(w.cfb.entries[0].size, 0u);
  EXPECT_EQ(w.cfb.entries[1].start, 2u);
}

TEST_F(XlsWriterTest, AWorkbookAbove7MBGetsADIFATSector) {
  const std::u16string text = Repeat(u'Щ', 127);
  const Written w = Write("difat.xls", [&](IcxExportProvider& p) {
    // 28,000 LABEL records of 4 + 9 + 2 × 127 = 267 bytes come to 7,476,000 bytes. That is more
    // than the 13,840 sectors (7,086,080 bytes) that the 109 FAT sectors listed in the header
    // cover.
    p.DefineSize(10, 2800, false);
    for (int c = 0; c < 10; ++c)
      for (int r = 0; r < 2800; ++r) p.PutWideText(c, r, text);
  });
  EXPECT_GT(w.cfb.fatSectorCount, 109u);
  EXPECT_EQ(w.cfb.difatSectorCount, 1u);
  // The single DIFAT sector is sector 111.
  EXPECT_EQ(w.cfb.difatSectors, (std::vector<std::uint32_t>{111}));
  ASSERT_EQ(w.wb.cells.size(), 28000u);
  EXPECT_EQ(w.wb.At(9, 2799).text, text);
}

// ---------------------------------------------------------------------------------------

struct ContainerCase {
  // Bytes in the workbook stream.
  std::uint64_t size;
  // Whether the stream goes into the mini stream.
  bool small;
  // Expected number of FAT sectors.
  std::uint32_t fat;
  // Expected number of DIFAT sectors.
  std::uint32_t difat;
};

TEST(XlsContainerTest, LayoutForEverySize) {
  // Each FAT sector holds 128 entries, covering the data sectors + 3 + the FAT and DIFAT sectors:
  // 13,840 + 3 + 109 = 13,952 = 109 × 128 exactly. The header lists 109 FAT sectors and each DIFAT
  // sector lists 127 more. So 110 FAT sectors need one DIFAT sector and 237, which is 128 beyond
  // 109, need two.
  const std::vector<ContainerCase> cases = {
      {1, true, 1, 0},
      {64, true, 1, 0},
      {4095, true, 1, 0},
      {4096, false, 1, 0},
      {124 * 512, false, 1, 0},      // 124 + 3 entries fill one FAT sector
      {124 * 512 + 1, false, 2, 0},
      {13840 * 512, false, 109, 0},  // the header lists all FAT sectors
      {13841 * 512, false, 110, 1},  // one FAT sector more than the header holds
      {29970 * 512, false, 237, 2},
      // (50,797 + 3) / 127 = 400 FAT sectors would leave one sector without an entry once
      // three DIFAT sectors are needed.
      {50797 * 512, false, 401, 3},
  };
  for (const ContainerCase& c : cases) {
    SCOPED_TRACE(c.size);
    cx::TcxMemoryStream out;
    cx::TcxXLSWorkBookWriter writer;
    // CreateOLEStream lays out the container for the announced stream size. The bytes written to
    // `out` afterwards become the workbook stream.
    writer.CreateOLEStream(c.size, &out);
    EXPECT_EQ(writer.IsSmallFile(), c.small);
    EXPECT_EQ(writer.FATSectorCount(), c.fat);
    EXPECT_EQ(writer.DIFATSectorCount(), c.difat);
    // i × 7 repeats every 256 bytes, and adding i / 4,096 shifts the pattern every 4,096 bytes.
    // Blocks of eight sectors therefore differ, and a block placed in the wrong sector shows up.
    for (std::uint64_t i = 0; i < c.size; ++i) out.WriteByte(static_cast<std::uint8_t>(i * 7 + i / 4096));
    out.Flush();
    const Bytes& file = out.Bytes();
    EXPECT_EQ(file.size(), writer.LeadingSize() + c.size);
    // Small streams always have 2,048 leading bytes. Otherwise the leading part is the header, the
    // FAT and DIFAT sectors, and one more sector.
    EXPECT_EQ(writer.LeadingSize(), c.small ? 2048u : 512u * (c.fat + c.difat + 2));
    const Cfb cfb = Cfb::Parse(file);
    EXPECT_EQ(cfb.fatSectorCount, c.fat);
    EXPECT_EQ(cfb.difatSectorCount, c.difat);
    ASSERT_EQ(cfb.workbook.size(), c.size);
    bool same = true;
    for (std::uint64_t i = 0; i < c.size && same; ++i) same = cfb.workbook[i] == static_cast<std::uint8_t>(i * 7 + i / 4096);
    EXPECT_TRUE(same);
  }
}

TEST(XlsContainerTest, ImpossibleSizesFail) {
  cx::TcxMemoryStream out;
  cx::TcxXLSWorkBookWriter writer;
  // An empty stream and one byte past MaxStreamSize are both rejected with the same message.
  for (std::uint64_t size : {std::uint64_t{0}, cx::TcxXLSWorkBookWriter::MaxStreamSize + 1}) {
    try {
      writer.CreateOLEStream(size, &out);
      ADD_FAILURE() << size;
    } catch (const cx::EcxExportData& e) {
      EXPECT_STREQ(e.what(), "Error write XLS file");
    }
  }
  // A null output stream throws as well.
  EXPECT_THROW(writer.CreateOLEStream(100, nullptr), cx::EcxExportData);
  out.Flush();
  // None of the failed calls wrote any bytes.
  EXPECT_TRUE(out.Bytes().empty());
}

// ---------------------------------------------------------------------------------------

TEST_F(XlsWriterTest, ColumnWidthsAndRowHeights) {
  const Written w = Write("sizes.xls", [](IcxExportProvider& p) {
    p.DefineColumnWidth(0, 100);
    p.DefineColumnWidth(3, 64);
    p.DefineColumnWidth(256, 50);  // ignored
    p.DefineColumnWidth(255, 10);
    p.DefineRowHeight(2, 19);
    p.DefineRowHeight(65535, 30);  // ignored
    p.DefineRowHeight(65534, 30);
    p.DefineRowHeight(0, 53);
    p.DefineColumnWidth(1, 2000);  // 73,200 is beyond the widest column
    p.DefineRowHeight(1, 600);     // 9,057 twips is beyond the tallest row
    // DefineSize comes last, showing that widths and heights may be set before the sheet size is
    // known.
    p.DefineSize(4, 3, false);
  });
  // Width: pixels × 36.6 in 1/256 of a character; height: pixels × 20 / 1.325 in twips.
  const std::vector<Bytes> cols = {
      {0, 0, 0, 0, 0x4C, 0x0E, 15, 0, 0, 0, 0},     // 3,660
      {3, 0, 3, 0, 0x26, 0x09, 15, 0, 0, 0, 0},     // 2,342.4 → 2,342
      {255, 0, 255, 0, 0x6E, 0x01, 15, 0, 0, 0, 0},  // 366
      {1, 0, 1, 0, 0x00, 0xFF, 15, 0, 0, 0, 0},      // 65,280
  };
  // COLINFO records follow call order, with column 256 left out. 2,000 px would be 73,200 and is
  // written as 65,280 (0xFF00).
  EXPECT_EQ(w.wb.colInfos, cols);
  const std::vector<Bytes> rows = {
      {2, 0, 0, 0, 0, 1, 0x1F, 0x01, 0, 0, 0, 0, 0xC0, 0x01, 15, 0},     // 286.8 → 287
      {0xFE, 0xFF, 0, 0, 0, 1, 0xC5, 0x01, 0, 0, 0, 0, 0xC0, 0x01, 15, 0},  // 452.8 → 453
      {0, 0, 0, 0, 0, 1, 0x20, 0x03, 0, 0, 0, 0, 0xC0, 0x01, 15, 0},     // 800
      {1, 0, 0, 0, 0, 1, 0x00, 0x20, 0, 0, 0, 0, 0xC0, 0x01, 15, 0},     // 8,192
  };
  // ROW records follow call order too, with row 65535 left out. 600 px, or 9,057 twips, is written
  // as 8,192.
  EXPECT_EQ(w.wb.rows, rows);
}

TEST_F(XlsWriterTest, HigherScreenResolutionsScaleSizesDown) {
  struct Case {
    int dpi;
    std::uint16_t width;
    std::uint16_t height;
  };
  // 72 dpi gives the same sizes as 96, so lower resolutions are not scaled up. 120 dpi scales by
  // 96 / 120: 3,660 × 0.8 = 2,928 and 286.8 × 0.8 = 229.4, which is stored as 229.
  const std::vector<Case> cases = {{72, 3660, 287}, {96, 3660, 287}, {120, 2928, 229}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    struct Resolution {
      explicit Resolution(int dpi) { cx::cxSetScreenPixelsPerInch(dpi); }
      // The destructor restores 96 even when an assertion ends the test early, so later tests run
      // at the default resolution.
      ~Resolution() { cx::cxSetScreenPixelsPerInch(96); }
    } resolution(c.dpi);
    const Written w = Write("dpi" + std::to_string(c.dpi) + ".xls", [](IcxExportProvider& p) {
      p.DefineColumnWidth(0, 100);
      p.DefineRowHeight(0, 19);
    });
    ASSERT_EQ(w.wb.colInfos.size(), 1u);
    EXPECT_EQ(U16(w.wb.colInfos[0].data() + 4), c.width);
    EXPECT_EQ(U16(w.wb.rows[0].data() + 6), c.height);
  }
}

// ---------------------------------------------------------------------------------------

TEST_F(XlsWriterTest, CellOperationsBeforeDefineSizeFail) {
  using Op = std::function<void(IcxExportProvider&)>;
  TcxCacheCellStyle style = cx::cxDefaultCellStyle();
  const std::vector<std::pair<const char*, Op>> ops = {
      {"PutBoolean", [](IcxExportProvider& p) { p.PutBoolean(0, 0, true); }},
      {"PutCurrency", [](IcxExportProvider& p) { p.PutCurrency(0, 0, 1); }},
      {"PutFloat", [](IcxExportProvider& p) { p.PutFloat(0, 0, 1); }},
      {"PutDateTime", [](IcxExportProvider& p) { p.PutDateTime(0, 0, 1); }},
      {"PutInteger", [](IcxExportProvider& p) { p.PutInteger(0, 0, 1); }},
      {"PutText", [](IcxExportProvider& p) { p.PutText(0, 0, "a"); }},
      {"PutWideText", [](IcxExportProvider& p) { p.PutWideText(0, 0, u"a"); }},
      {"PutValue", [](IcxExportProvider& p) { p.PutValue(0, 0, cx::ExportValue::Int32(1)); }},
      {"ApplyStyle", [](IcxExportProvider& p) { p.ApplyStyle(0, 0, 0); }},
      {"CopyStyle", [](IcxExportProvider& p) { p.CopyStyle(0, 0, 1, 1); }},
      {"ApplyStyleRecord", [&](IcxExportProvider& p) { p.ApplyStyleRecord(0, 0, style); }},
      {"ApplyMergedStyle", [](IcxExportProvider& p) { p.ApplyMergedStyle(0, 0, 2, 2, 0); }},
      {"MergeRange", [](IcxExportProvider& p) { p.MergeRange(0, 0, 2, 2); }},
      {"StyleOfCell", [](IcxExportProvider& p) { p.StyleOfCell(0, 0); }},
  };
  auto provider = cx::TcxExport::Provider(1, dir.File("early.xls"));
  // Each call that addresses a cell throws "Invalid cell dimension" until DefineSize has run,
  // including StyleOfCell and CopyStyle.
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    try {
      op(*provider);
      ADD_FAILURE() << "no error";
    } catch (const cx::EcxExportData& e) {
      EXPECT_STREQ(e.what(), "Invalid cell dimension");
    }
  }
  // Sizes and styles do not address a cell.
  EXPECT_NO_THROW(provider->DefineColumnWidth(0, 10));
  EXPECT_NO_THROW(provider->DefineRowHeight(0, 10));
  EXPECT_NO_THROW(provider->DefineDefaultStyle(style));
  EXPECT_NO_THROW(provider->PutImage(0, 0, {}));
  // PutImage is accepted without error, but the provider reports that it takes no images.
  EXPECT_FALSE(provider->AcceptsImages());
}

TEST_F(XlsWriterTest, CellsOutsideTheSheetAreIgnored) {
  const cx::TColor red = Rgb(0xFF, 0, 0);
  const Written w = Write("outside.xls", [&](IcxExportProvider& p) {
    p.DefineSize(2, 2, false);
    TcxCacheCellStyle s = PlainStyle(red);
    const int index = p.AddStyle(s);
    // Column 2 and row 2 are one past a 2 × 2 sheet, and -1 is one before it.
    for (auto [c, r] : std::initializer_list<std::pair<int, int>>{{2, 0}, {0, 2}, {-1, 0}, {0, -1}}) {
      p.PutFloat(c, r, 1);
      p.PutWideText(c, r, u"x");
      p.ApplyStyle(c, r, index);
      p.ApplyMergedStyle(c, r, 2, 2, index);
      p.MergeRange(c, r, 2, 2);
      // StyleOfCell returns null for a cell outside the sheet.
      EXPECT_EQ(p.StyleOfCell(c, r), nullptr);
    }
  });
  // Only the four cells inside the sheet exist, and all of them stay BLANK.
  EXPECT_EQ(w.wb.cells.size(), 4u);
  for (const Cell& cell : w.wb.cells) EXPECT_EQ(cell.type, 0x0201);
  EXPECT_TRUE(w.wb.merges.empty());
  // The red style was added but applied only outside the sheet, so it gets no XF.
  EXPECT_EQ(w.wb.xfs.size(), 18u);  // only the XF of style 0
}

TEST_F(XlsWriterTest, SizesAreClippedToTheFormatsLimits) {
  const Written w = Write("limits.xls", [](IcxExportProvider& p) {
    p.DefineSize(300, 2, false);
    p.PutFloat(255, 1, 1);
    // 300 columns are cut to 256, so column 256 does not exist and this put is dropped.
    p.PutFloat(256, 1, 2);
  });
  EXPECT_EQ(w.wb.cells.size(), 512u);
  // The dimensions hold one past the last column, 256, as a word at offset 10, and one past the
  // last row as 32 bits at offset 4.
  EXPECT_EQ(U16(w.wb.dimensions.data() + 10), 256);
  EXPECT_EQ(w.wb.At(255, 1).num, 1.0);

  const Written tall = Write("tall.xls", [](IcxExportProvider& p) { p.DefineSize(1, 70000, false); });
  // 70,000 rows are cut to 65,536.
  EXPECT_EQ(tall.wb.cells.size(), 65536u);
  EXPECT_EQ(U32(tall.wb.dimensions.data() + 4), 65536u);
}

TEST_F(XlsWriterTest, ASecondCommitFailsAndKeepsTheFile) {
  const std::string name = dir.File("twice.xls");
  auto provider = cx::TcxExport::Provider(1, name);
  provider->DefineSize(1, 1, false);
  provider->PutInteger(0, 0, 1);
  // The first Commit writes the file. The second one throws and leaves the bytes from the first as
  // they were.
  provider->Commit();
  const Bytes first = ReadFile(name);
  try {
    provider->Commit();
    ADD_FAILURE() << "no error";
  } catch (const cx::EcxExportData& e) {
    EXPECT_STREQ(e.what(), "Error write XLS file");
  }
  EXPECT_EQ(ReadFile(name), first);
}

TEST_F(XlsWriterTest, EmptySheetsAndGridLines) {
  const Written empty = Write("empty.xls", [](IcxExportProvider&) {});
  // Without DefineSize the dimensions are all zeros, and only the 17 fixed XFs are written.
  EXPECT_EQ(empty.wb.dimensions, Bytes(14, 0));
  EXPECT_TRUE(empty.wb.cells.empty());
  EXPECT_EQ(empty.wb.xfs.size(), 17u);

  const Written grid = Write("grid.xls", [](IcxExportProvider& p) { p.DefineSize(1, 1, true); });
  // Grid lines set bit 0x0002 of the WINDOW2 options: 0x06B6 here against 0x06B4 without them.
  EXPECT_EQ(grid.wb.window2Options, 0x06B6);
}

// ---------------------------------------------------------------------------------------

TEST_F(XlsWriterTest, StyleOfCellAndCopyStyle) {
  const TcxCacheCellStyle base = PlainStyle(Rgb(1, 1, 1));
  const TcxCacheCellStyle red = PlainStyle(Rgb(0xFF, 0, 0));
  const Written w = Write("copy.xls", [&](IcxExportProvider& p) {
    p.DefineSize(4, 1, false);
    // The default style takes index 0, so the first AddStyle returns 1.
    p.DefineDefaultStyle(base);
    TcxCacheCellStyle s = red;
    const int index = p.AddStyle(s);
    EXPECT_EQ(index, 1);
    p.ApplyStyle(1, 0, index);
    ASSERT_NE(p.StyleOfCell(0, 0), nullptr);
    // Only the first cxStyleHashedSize bytes of each style are compared.
    EXPECT_EQ(std::memcmp(p.StyleOfCell(0, 0), &base, cx::cxStyleHashedSize), 0);
    EXPECT_EQ(std::memcmp(p.StyleOfCell(1, 0), &red, cx::cxStyleHashedSize), 0);
    // Arguments are target column and row, then source column and row, so (2, 0) receives the
    // style of (1, 0).
    p.CopyStyle(2, 0, 1, 0);
    EXPECT_EQ(std::memcmp(p.StyleOfCell(2, 0), &red, cx::cxStyleHashedSize), 0);
    p.CopyStyle(3, 0, 9, 0);  // source outside: nothing
    EXPECT_EQ(std::memcmp(p.StyleOfCell(3, 0), &base, cx::cxStyleHashedSize), 0);
    EXPECT_EQ(std::memcmp(p.StyleAt(1), &red, cx::cxStyleHashedSize), 0);
  });
  // A copied cell shares its source's XF, and cells left alone keep the default style's XF.
  EXPECT_EQ(w.wb.At(1, 0).xf, w.wb.At(2, 0).xf);
  EXPECT_NE(w.wb.At(0, 0).xf, w.wb.At(1, 0).xf);
  EXPECT_EQ(w.wb.At(0, 0).xf, w.wb.At(3, 0).xf);
}

TEST_F(XlsWriterTest, SheetNameAndNamedRange) {
  const Written byFile = Write("report.2014.xls", [](IcxExportProvider& p) { p.DefineSize(1, 1, false); });
  // The sheet name is the file name without its final ".xls"; the inner dot stays.
  EXPECT_EQ(byFile.wb.sheetName, u"report.2014");

  const Written w = WriteAndParse(dir.File("Фізика.xls"), [](IcxExportProvider& p) {
    // Supports gives the name interface, or null when the provider lacks it.
    auto names = cx::Supports<cx::IcxNameExportProvider>(&p);
    ASSERT_TRUE(names);
    p.DefineSize(5, 5, false);
    // The checks below read this rectangle as columns 1 to 3 and rows 2 to 4.
    names->SetRangeName("Band", cx::TcxRect{1, 2, 3, 4});
  });
  EXPECT_EQ(w.wb.sheetName, u"Фізика");
  const std::vector<std::uint16_t> types = w.wb.Types();
  const auto name = std::find(types.begin(), types.end(), 0x0018);
  ASSERT_NE(name, types.end());
  EXPECT_EQ(*(name - 1), 0x0017);  // right after EXTERNSHEET
  const Bytes& data = w.wb.records[static_cast<std::size_t>(name - types.begin())].data;
  // Byte 3 is the name length, 4 for "Band". The word at 4 is the formula size, 11: one token
  // byte, a two-byte sheet reference and four two-byte bounds.
  EXPECT_EQ(data[3], 4);
  EXPECT_EQ(U16(data.data() + 4), 11);
  // The name's four 16-bit characters take 8 bytes after the first 15. The formula therefore
  // starts at 23, with the 3-D area token 0x3B.
  EXPECT_EQ(data[15 + 8], 0x3B);
  EXPECT_EQ(U16(data.data() + 15 + 8 + 3), 2);   // first row
  EXPECT_EQ(U16(data.data() + 15 + 8 + 5), 4);   // last row
  EXPECT_EQ(U16(data.data() + 15 + 8 + 7), 1);   // first column
  EXPECT_EQ(U16(data.data() + 15 + 8 + 9), 3);   // last column

  const Written renamed = Write("renamed.xls", [](IcxExportProvider& p) {
    auto names = cx::Supports<cx::IcxNameExportProvider>(&p);
    ASSERT_TRUE(names);
    // SetName replaces the name taken from the file name.
    names->SetName(u"Лист 1");
  });
  EXPECT_EQ(renamed.wb.sheetName, u"Лист 1");
}

}  // namespace
