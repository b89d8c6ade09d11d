/*
 * Writes a one-sheet .xls workbook. All cells are buffered first and written only at Commit. The
 * cells live in TcxXLSCellsData in column order, each holding a record type, body size, XF and
 * payload; texts go either inline into FText or into the shared string table FSST. A cell's XF
 * holds its style index plus kStyleXFBase until Commit's ResolveXFs builds real XF, font and
 * palette entries from it, but a merged rectangle gets its final XF at once. Commit then sums the
 * size of every record, opens a container stream of that size, writes the globals and then the
 * worksheet, and checks that the length matches.
 */
#include "export/xls_provider.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace cx {

namespace {

// Red goes in the low byte, green in the next, blue in the third.
constexpr TColor Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | (g << 8) | (b << 16); }

// Record types of the workbook.
constexpr std::uint16_t kBOF = 0x0809;
constexpr std::uint16_t kTabId = 0x013D;
constexpr std::uint16_t kWindow1 = 0x003D;
constexpr std::uint16_t kFont = 0x0031;
constexpr std::uint16_t kXF = 0x00E0;
constexpr std::uint16_t kPalette = 0x0092;
constexpr std::uint16_t kStyle = 0x0293;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSupBook = 0x01AE;
constexpr std::uint16_t kExternSheet = 0x0017;
constexpr std::uint16_t kName = 0x0018;
constexpr std::uint16_t kEOF = 0x000A;
constexpr std::uint16_t kDimensions = 0x0200;
constexpr std::uint16_t kWindow2 = 0x023E;
constexpr std::uint16_t kMergedCells = 0x00E5;

// Records of fixed size: 920 bytes in the globals, 64 in the worksheet.
constexpr std::uint64_t kFixedGlobals = 920;
// The worksheet's fixed part is BOF 20, DIMENSIONS 18, WINDOW2 22 and EOF 4, which makes 64.
// Changing any of these records without changing this count makes Commit throw on the length
// check.
constexpr std::uint64_t kFixedWorksheet = 64;
// Merges are split into records of at most this many rectangles; GetStreamSize and WriteWorksheet
// both split at this value, so their counts agree.
constexpr int kMergesPerRecord = 1020;
// The five built-in fonts take indexes 0 to 3 and 5 (readers skip 4); the 17 built-in XFs
// come before the cell XFs.
constexpr int kFirstFontIndex = 6;
constexpr int kFirstXFIndex = 17;
// This is the sixteenth built-in XF, the only one WriteGlobals writes with type word 0x0001;
// COLINFO and ROW records point at it.
constexpr std::uint16_t kDefaultCellXF = 15;
// For example, style 3 is held as XF 19. Define starts every cell at this value, which resolves to
// style 0.
constexpr int kStyleXFBase = 16;  // a cell's XF holds its style index plus this until resolved

// GetColorIndex returns these for automatic colours and when no palette slot is left.
constexpr int kPaletteAutoFont = 0x7FFF;
constexpr int kPaletteAuto = 64;

// The size excludes these four header bytes, which is why the size sums add 4 to each record body.
void WriteHeader(TcxWriteStream& AStream, std::uint16_t AType, std::uint16_t ASize) {
  AStream.WriteWord(AType);
  AStream.WriteWord(ASize);
}

// The body is always 16 bytes. WriteGlobals passes substream 0x0005 and WriteWorksheet passes
// 0x0010.
void WriteBOF(TcxWriteStream& AStream, std::uint16_t ASubstream) {
  WriteHeader(AStream, kBOF, 16);
  AStream.WriteWord(0x0600);
  AStream.WriteWord(ASubstream);
  AStream.WriteWord(0x0DBB);
  AStream.WriteWord(0x07CC);
  AStream.WriteDWord(0);
  AStream.WriteDWord(6);
}

// Each call writes 24 bytes, so the 17 calls in WriteGlobals account for 408 of kFixedGlobals.
void WriteBuiltInXF(TcxWriteStream& AStream, std::uint16_t AFont, std::uint16_t AFormat, std::uint16_t AType,
                    std::uint16_t AAttributes) {
  std::uint8_t xf[20] = {};
  cxPutWord(xf, AFont);
  cxPutWord(xf + 2, AFormat);
  cxPutWord(xf + 4, AType);
  xf[6] = 0x20;  // bottom aligned
  cxPutWord(xf + 8, AAttributes);
  cxPutWord(xf + 18, 0x20C0);  // pattern colours 64 and 65
  WriteHeader(AStream, kXF, 20);
  AStream.Write(xf, 20);
}

// MakeXF writes this into the XF of a cell that still has a pending type. Any other type gets
// format 0.
std::uint16_t NumberFormatOf(std::uint16_t APseudoType) {
  switch (APseudoType) {
    case TcxXLSExportProvider::PseudoDateTime:
      return 22;
    case TcxXLSExportProvider::PseudoDate:
      return 14;
    case TcxXLSExportProvider::PseudoTime:
      return 21;
    case TcxXLSExportProvider::PseudoCurrency:
      return 7;
    default:
      return 0;
  }
}

// A high nibble of 1 marks a number still waiting for its format; MakeXF or ResolveXFs later turns
// it into RecNumber.
bool IsPseudoType(std::uint16_t ABaseType) { return (ABaseType & 0xF000) == 0x1000; }

std::uint16_t BaseType(const TcxXLSCell& ACell) {
  // The merged bit is stripped so comparisons see only the record type.
  return static_cast<std::uint16_t>(ACell.RecType & ~TcxXLSExportProvider::MergedMarker);
}

int LineStyle(const TcxCellBorders& ABorder) {
  if (ABorder.NoLine || ABorder.LineWidth <= 0) return 0;
  if (ABorder.LineWidth == 1) return 1;  // thin
  if (ABorder.LineWidth == 2) return 2;  // medium
  return 5;                              // thick
}

}  // namespace

// The constructor copies this table into FPalette; GetColorIndex reorders and overwrites that
// copy, not this table.
const std::array<TColor, 56> cxXLSDefaultPalette = {
    Rgb(0x00, 0x00, 0x00), Rgb(0xFF, 0xFF, 0xFF), Rgb(0xFF, 0x00, 0x00), Rgb(0x00, 0xFF, 0x00),
    Rgb(0x00, 0x00, 0xFF), Rgb(0xFF, 0xFF, 0x00), Rgb(0xFF, 0x00, 0xFF), Rgb(0x00, 0xFF, 0xFF),
    Rgb(0x80, 0x00, 0x00), Rgb(0x00, 0x80, 0x00), Rgb(0x00, 0x00, 0x80), Rgb(0x80, 0x80, 0x00),
    Rgb(0x80, 0x00, 0x80), Rgb(0x00, 0x80, 0x80), Rgb(0xC0, 0xC0, 0xC0), Rgb(0x80, 0x80, 0x80),
    Rgb(0x99, 0x99, 0xFF), Rgb(0x99, 0x33, 0x66), Rgb(0xFF, 0xFF, 0xCC), Rgb(0xCC, 0xFF, 0xFF),
    Rgb(0x66, 0x00, 0x66), Rgb(0xFF, 0x80, 0x80), Rgb(0x00, 0x66, 0xCC), Rgb(0xCC, 0xCC, 0xFF),
    Rgb(0x00, 0x00, 0x80), Rgb(0xFF, 0x00, 0xFF), Rgb(0xFF, 0xFF, 0x00), Rgb(0x00, 0xFF, 0xFF),
    Rgb(0x80, 0x00, 0x80), Rgb(0x80, 0x00, 0x00), Rgb(0x00, 0x80, 0x80), Rgb(0x00, 0x00, 0xFF),
    Rgb(0x00, 0xCC, 0xFF), Rgb(0xCC, 0xFF, 0xFF), Rgb(0xCC, 0xFF, 0xCC), Rgb(0xFF, 0xFF, 0x99),
    Rgb(0x99, 0xCC, 0xFF), Rgb(0xFF, 0x99, 0xCC), Rgb(0xCC, 0x99, 0xFF), Rgb(0xFF, 0xCC, 0x99),
    Rgb(0x33, 0x66, 0xFF), Rgb(0x33, 0xCC, 0xCC), Rgb(0x99, 0xCC, 0x00), Rgb(0xFF, 0xCC, 0x00),
    Rgb(0xFF, 0x99, 0x00), Rgb(0xFF, 0x66, 0x00), Rgb(0x66, 0x66, 0x99), Rgb(0x96, 0x96, 0x96),
    Rgb(0x00, 0x33, 0x66), Rgb(0x33, 0x99, 0x66), Rgb(0x00, 0x33, 0x00), Rgb(0x33, 0x33, 0x00),
    Rgb(0x99, 0x33, 0x00), Rgb(0x99, 0x33, 0x66), Rgb(0x33, 0x33, 0x99), Rgb(0x33, 0x33, 0x33),
};

// ---------------------------------------------------------------------------------------
// Cell matrix

void TcxXLSCellsData::Define(int AColCount, int ARowCount) {
  // FCellPerCol is the row count, because the list is in column order and SaveToStream recovers
  // the column as i / FCellPerCol. Each cell starts as a blank record with a 6-byte body (10 bytes
  // written) and style 0's XF. Clearing FText is allowed here only because every cell is reset
  // along with it.
  FCellPerCol = ARowCount;
  FText.clear();
  FCellsList.assign(static_cast<std::size_t>(AColCount) * static_cast<std::size_t>(ARowCount),
                    TcxXLSCell{TcxXLSExportProvider::RecBlank, 6, kStyleXFBase, 0, 0});
}

void TcxXLSCellsData::SetLabel(TcxXLSCell& ACell, std::u16string_view AText) {
  // A shorter text reuses the place of the LABEL it replaces.
  if (BaseType(ACell) != TcxXLSExportProvider::RecLabel || AText.size() > ACell.StrLen) {
    ACell.Payload = FText.size();
    FText.insert(FText.end(), AText.begin(), AText.end());
  } else {
    std::copy(AText.begin(), AText.end(), FText.begin() + static_cast<std::ptrdiff_t>(ACell.Payload));
  }
  ACell.StrLen = static_cast<std::uint16_t>(AText.size());
}

std::uint64_t TcxXLSCellsData::StreamSize() const {
  // Every cell is counted, blanks included, as 4 plus its body size: 18 bytes for a number, 14 for
  // an SST label, 12 for a boolean and 13 + 2n for an inline label. These match exactly what
  // SaveToStream writes.
  std::uint64_t size = 0;
  for (const TcxXLSCell& cell : FCellsList) size += 4 + std::uint64_t{cell.RecSize};
  return size;
}

void TcxXLSCellsData::SaveToStream(TcxWriteStream& AStream) const {
  std::vector<std::uint8_t> label;
  const std::size_t perCol = static_cast<std::size_t>(FCellPerCol);
  for (std::size_t i = 0; i < FCellsList.size(); ++i) {
    const TcxXLSCell& cell = FCellsList[i];
    // perCol is never zero here, because a list with any cells came from a row count of at least
    // one.
    const auto col = static_cast<std::uint16_t>(i / perCol);
    const auto row = static_cast<std::uint16_t>(i % perCol);
    std::uint16_t type = BaseType(cell);
    // A value put into a merged cell after its XF was made still waits for its number
    // format; it is a NUMBER all the same.
    if (IsPseudoType(type)) type = TcxXLSExportProvider::RecNumber;

    // 18 bytes hold the largest fixed part, a NUMBER record.
    std::uint8_t rec[18];
    cxPutWord(rec, type);
    cxPutWord(rec + 2, cell.RecSize);
    cxPutWord(rec + 4, row);
    cxPutWord(rec + 6, col);
    cxPutWord(rec + 8, cell.XF);
    switch (type) {
      case TcxXLSExportProvider::RecNumber:
        // These are the eight bytes of the double that SetNumber copied into Payload.
        std::memcpy(rec + 10, &cell.Payload, 8);
        AStream.Write(rec, 18);
        break;
      case TcxXLSExportProvider::RecLabelSST:
        cxPutDWord(rec + 10, static_cast<std::uint32_t>(cell.Payload));
        AStream.Write(rec, 14);
        break;
      case TcxXLSExportProvider::RecBoolErr:
        rec[10] = static_cast<std::uint8_t>(cell.Payload);
        rec[11] = 0;
        AStream.Write(rec, 12);
        break;
      case TcxXLSExportProvider::RecLabel: {
        cxPutWord(rec + 10, cell.StrLen);
        rec[12] = 1;  // UTF-16
        AStream.Write(rec, 13);
        // The characters come from FText at the cell's offset and are written as 16-bit words
        // after the 13-byte head.
        const char16_t* text = LabelText(cell);
        label.resize(2 * std::size_t{cell.StrLen});
        for (std::size_t k = 0; k < cell.StrLen; ++k) cxPutWord(label.data() + 2 * k, text[k]);
        AStream.Write(label.data(), label.size());
        break;
      }
      default:
        AStream.Write(rec, 10);
        break;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Creation and interfaces

const TcxExportProviderClass& TcxXLSExportProvider::ClassInfo() {
  // The static is built once on first use and is shared by every caller.
  static const TcxExportProviderClass info{&TcxXLSExportProvider::ExportType, &TcxXLSExportProvider::ExportName,
                                           &TcxXLSExportProvider::Create};
  return info;
}

TcxIntf<IcxExportProvider> TcxXLSExportProvider::Create(const std::string& AFileName) {
  // If the constructor throws, for example because the file cannot be created, nothing is
  // returned.
  return TcxIntf<IcxExportProvider>(static_cast<IcxExportProvider*>(new TcxXLSExportProvider(AFileName)));
}

TcxXLSExportProvider::TcxXLSExportProvider(const std::string& AFileName) : TcxCustomExportProvider(AFileName) {
  std::string name = cxExtractFileNamePart(FFileName);
  // Only the last extension is cut, so "a.b.xls" gives the sheet name "a.b".
  if (const auto dot = name.find_last_of('.'); dot != std::string::npos) name.erase(dot);
  SetName(cxUtf8ToUtf16(name));
  // Creating the file first: when it cannot be created, nothing else has happened yet.
  FStream = std::make_unique<TFileStreamEx>(AFileName);
  FStyleCache = TcxExportStyleManager::GetInstance(AFileName);
  FPalette = cxXLSDefaultPalette;
  // For example, 144 pixels per inch gives 1.5, while anything at or below 96 gives 1, so the
  // factor never drops below 1.
  FSizeFactor = std::max(cxScreenPixelsPerInch() / 96.0, 1.0);
}

TcxXLSExportProvider::~TcxXLSExportProvider() {
  // This clears the style manager fetched for this file name in the constructor.
  if (FStyleCache) FStyleCache->Clear();
}

bool TcxXLSExportProvider::QueryInterface(const TcxGUID& AIID, void** AObj) {
  // Both interfaces are answered with a single AddRef; other IDs are left to the base class.
  if (AIID == IcxExportProvider::IID) {
    *AObj = static_cast<IcxExportProvider*>(this);
  } else if (AIID == IcxNameExportProvider::IID) {
    *AObj = static_cast<IcxNameExportProvider*>(this);
  } else {
    return TcxCustomExportProvider::QueryInterface(AIID, AObj);
  }
  AddRef();
  return true;
}

// ---------------------------------------------------------------------------------------
// Cells

bool TcxXLSExportProvider::CheckCell(int ACol, int ARow) const {
  // Negative sizes throw rather than return false; after DefineSize with zero columns or rows,
  // every cell is simply outside.
  if (FMaxCol < 0 || FMaxRow < 0) throw EcxExportData(cxGetResourceString(scxInvalidCellDimension));
  return ACol >= 0 && ACol < FMaxCol && ARow >= 0 && ARow < FMaxRow;
}

const TcxCacheCellStyle& TcxXLSExportProvider::ResolveStyle(int AStyleIndex) const {
  if (AStyleIndex >= 0 && AStyleIndex < FStyleCache->Count()) return *FStyleCache->GetStyle(AStyleIndex);
  return cxDefaultCellStyle();
}

void TcxXLSExportProvider::SetCellType(TcxXLSCell& ACell, std::uint16_t ARecType, std::uint16_t ARecSize) {
  // The merged bit survives, so a value put into a merged cell keeps the rectangle's XF and its
  // marker.
  ACell.RecType = static_cast<std::uint16_t>(ARecType | (ACell.RecType & MergedMarker));
  ACell.RecSize = ARecSize;
}

void TcxXLSExportProvider::DefineSize(int AColCount, int ARowCount, bool AShowGridLines) {
  // Both are clamped to the format's limits: 300 columns become 256, and negative counts become 0.
  FMaxCol = std::clamp(AColCount, 0, 256);
  FMaxRow = std::clamp(ARowCount, 0, 65536);
  FVisibleGrid = AShowGridLines;
  FCells.Define(FMaxCol, FMaxRow);
}

// The body is 14 bytes: row, column and XF (6), then the double's 8 bytes kept as raw bits in
// Payload.
void TcxXLSExportProvider::SetNumber(int ACol, int ARow, std::uint16_t ARecType, double AValue) {
  if (!CheckCell(ACol, ARow)) return;
  TcxXLSCell& cell = FCells.At(ACol, ARow);
  SetCellType(cell, ARecType, 14);
  std::memcpy(&cell.Payload, &AValue, 8);
}

void TcxXLSExportProvider::PutBoolean(int ACol, int ARow, bool AValue) {
  if (!CheckCell(ACol, ARow)) return;
  TcxXLSCell& cell = FCells.At(ACol, ARow);
  SetCellType(cell, RecBoolErr, 8);
  cell.Payload = AValue ? 1 : 0;
}

void TcxXLSExportProvider::PutCurrency(int ACol, int ARow, std::int64_t AValue) {
  // The amount is stored scaled by 10,000, so 123450000 becomes 12345.0; it stays a pending type
  // until its XF gets the currency format.
  SetNumber(ACol, ARow, PseudoCurrency, static_cast<double>(AValue) / 10000.0);
}

void TcxXLSExportProvider::PutFloat(int ACol, int ARow, double AValue) { SetNumber(ACol, ARow, RecNumber, AValue); }

void TcxXLSExportProvider::PutInteger(int ACol, int ARow, std::int32_t AValue) {
  SetNumber(ACol, ARow, RecNumber, static_cast<double>(AValue));
}

void TcxXLSExportProvider::PutDateTime(int ACol, int ARow, double AValue) {
  // Spreadsheets count 29 February 1900 as a day, so day numbers up to 28 February 1900
  // move one down onto their count.
  const double whole = std::trunc(AValue);
  if (whole != 0 && whole <= 60) AValue -= 1;
  // For example, 59.5 becomes 58.5 and is a date with time; 0.25 has a whole part of 0, is not
  // shifted and becomes time only; 45000 is past 60 and integral, so it becomes a date only.
  std::uint16_t type = PseudoDateTime;
  if (std::trunc(AValue) == 0)
    type = PseudoTime;
  else if (AValue - std::trunc(AValue) == 0)
    type = PseudoDate;
  SetNumber(ACol, ARow, type, AValue);
}

void TcxXLSExportProvider::PutWideText(int ACol, int ARow, std::u16string_view AText) {
  if (!CheckCell(ACol, ARow) || AText.empty()) return;
  const std::u16string text = cxRemoveCarriageReturns(AText);
  TcxXLSCell& cell = FCells.At(ACol, ARow);
  // The length before the carriage returns went decides.
  if (AText.size() < 128) {
    // Under 128 characters, the text becomes an inline LABEL with a 9 + 2n byte body; longer text
    // goes into the shared string table.
    FCells.SetLabel(cell, text);
    SetCellType(cell, RecLabel, static_cast<std::uint16_t>(9 + 2 * text.size()));
  } else {
    // Payload then holds the index FSST.Add returned.
    cell.Payload = static_cast<std::uint64_t>(FSST.Add(text));
    SetCellType(cell, RecLabelSST, 10);
  }
}

void TcxXLSExportProvider::PutText(int ACol, int ARow, std::string_view AText) {
  if (!CheckCell(ACol, ARow) || AText.empty()) return;
  // Text with high characters takes the wide path and its 128 limit. Otherwise each byte is
  // widened to one character and the limit is 256, so 200 plain characters stay inline while 200
  // with one accented letter go to FSST.
  if (cxHasHighCharacters(AText)) {
    PutWideText(ACol, ARow, cxUtf8ToUtf16(AText));
    return;
  }
  const std::string ascii = cxRemoveCarriageReturns(AText);
  const std::u16string text(ascii.begin(), ascii.end());
  TcxXLSCell& cell = FCells.At(ACol, ARow);
  if (AText.size() < 256) {
    FCells.SetLabel(cell, text);
    SetCellType(cell, RecLabel, static_cast<std::uint16_t>(9 + 2 * text.size()));
  } else {
    cell.Payload = static_cast<std::uint64_t>(FSST.Add(text));
    SetCellType(cell, RecLabelSST, 10);
  }
}

void TcxXLSExportProvider::PutValue(int ACol, int ARow, const ExportValue& AValue) {
  cxExportValue(*static_cast<IcxExportProvider*>(this), ACol, ARow, AValue);
}

// Pictures are ignored here.
void TcxXLSExportProvider::PutGraphic(int, int, std::span<const std::uint8_t>) {}

void TcxXLSExportProvider::PutImage(int, int, std::span<const std::uint8_t>) {}

// ---------------------------------------------------------------------------------------
// Styles

const TcxCacheCellStyle* TcxXLSExportProvider::StyleOfCell(int ACol, int ARow) {
  if (!CheckCell(ACol, ARow)) return nullptr;
  const TcxXLSCell& cell = FCells.At(ACol, ARow);
  // A merged cell returns nullptr, so CopyStyle from it does nothing. An XF at or below
  // kStyleXFBase resolves to style 0.
  if (cell.RecType & MergedMarker) return nullptr;  // its XF no longer names a style
  return &ResolveStyle(cell.XF <= kStyleXFBase ? 0 : cell.XF - kStyleXFBase);
}

const TcxCacheCellStyle* TcxXLSExportProvider::StyleAt(int AStyleIndex) { return FStyleCache->GetStyle(AStyleIndex); }

int TcxXLSExportProvider::AddStyle(TcxCacheCellStyle& AStyle) { return FStyleCache->RegisterStyle(AStyle); }

void TcxXLSExportProvider::ApplyStyle(int ACol, int ARow, int AStyleIndex) {
  if (!CheckCell(ACol, ARow)) return;
  TcxXLSCell& cell = FCells.At(ACol, ARow);
  if (cell.RecType & MergedMarker) return;
  // The index stays unresolved until ResolveXFs. For example, style 3 is stored as 19.
  cell.XF = static_cast<std::uint16_t>(AStyleIndex + kStyleXFBase);
}

void TcxXLSExportProvider::CopyStyle(int ACol, int ARow, int ASrcCol, int ASrcRow) {
  if (!CheckCell(ASrcCol, ASrcRow)) return;
  // The source's style is registered again and applied to the target; a target outside the sheet
  // is then ignored by ApplyStyle.
  if (const TcxCacheCellStyle* style = StyleOfCell(ASrcCol, ASrcRow)) ApplyStyleRecord(ACol, ARow, *style);
}

void TcxXLSExportProvider::ApplyStyleRecord(int ACol, int ARow, const TcxCacheCellStyle& AStyle) {
  // The copy is needed because AddStyle takes a non-const reference.
  TcxCacheCellStyle style = AStyle;
  ApplyStyle(ACol, ARow, AddStyle(style));
}

void TcxXLSExportProvider::DefineDefaultStyle(const TcxCacheCellStyle& AStyle) {
  TcxCacheCellStyle style = AStyle;
  AddStyle(style);
}

void TcxXLSExportProvider::ApplyMergedStyle(int ACol, int ARow, int ARowCount, int AColCount, int AStyleIndex) {
  // A rectangle that starts in the last column or last row is ignored.
  if (ACol >= 255 || ARow >= 65535) return;
  if (!CheckCell(ACol, ARow)) return;
  if (ARowCount == 1 && AColCount == 1) {
    ApplyStyle(ACol, ARow, AStyleIndex);
    return;
  }
  MergeRange(ACol, ARow, ARowCount, AColCount);
  // The size is clipped to the format's edge: ACol 250 with AColCount 10 gives 6 columns.
  const int colCount = std::min(AColCount, 256 - ACol);
  const int rowCount = std::min(ARowCount, 65536 - ARow);

  TcxXLSCell& topLeft = FCells.At(ACol, ARow);
  const TcxCacheCellStyle style = ResolveStyle(AStyleIndex);
  // The top-left cell's pending number format goes into this one shared XF and that cell becomes
  // RecNumber. Other cells in the rectangle keep their own pending types, which SaveToStream
  // writes as NUMBER.
  const std::uint16_t xf = MakeXF(style, topLeft, true);
  // The loops are also clipped to the defined sheet. The marker makes ResolveXFs skip these cells
  // and ApplyStyle leave them alone.
  const int lastCol = std::min(ACol + colCount, FMaxCol);
  const int lastRow = std::min(ARow + rowCount, FMaxRow);
  for (int c = ACol; c < lastCol; ++c) {
    for (int r = ARow; r < lastRow; ++r) {
      TcxXLSCell& cell = FCells.At(c, r);
      cell.RecType |= MergedMarker;
      cell.XF = xf;
    }
  }
}

void TcxXLSExportProvider::MergeRange(int ACol, int ARow, int ARowCount, int AColCount) {
  if (!CheckCell(ACol, ARow)) return;
  // Capacity grows 0 → 4 → 12 → 28, roughly doubling.
  if (FUnionCells.size() == FUnionCells.capacity()) FUnionCells.reserve((FUnionCells.capacity() / 2 + 1) * 4);
  TcxMergeRect rect;
  rect.Top = static_cast<std::uint16_t>(ARow);
  // For example, ARow 65530 with ARowCount 10 takes min(10, 6), so Bottom is 65535.
  rect.Bottom = static_cast<std::uint16_t>(ARow + std::min(ARowCount, 65536 - ARow) - 1);
  rect.Left = static_cast<std::uint16_t>(ACol & 0xFF);
  rect.Right = static_cast<std::uint16_t>((ACol + std::min(AColCount, 256 - ACol) - 1) & 0xFF);
  FUnionCells.push_back(rect);
}

int TcxXLSExportProvider::GetColorIndex(TColor AColor, TcxColorKind AKind) {
  // A black font, the default style's fill colour and a black border all map to automatic colours
  // and use no palette slot.
  if (AKind == ckFont && AColor == 0) return kPaletteAutoFont;
  // The window colour as read when the default style was built.
  if (AKind == ckFill && AColor == cxDefaultCellStyle().BrushBkColor) return kPaletteAuto;
  if (AKind == ckBorder && AColor == 0) return kPaletteAuto;
  // Colours are handed out from index 63 down; a colour of the default palette moves into
  // the next slot handed out, so the palette's upper part holds exactly the colours used.
  for (int i = 55; i >= 0; --i) {
    if (FPalette[static_cast<std::size_t>(i)] != AColor) continue;
    // Palette slot i is colour index i + 8. A match above FUsedColors is already in the used upper
    // part.
    if (i > FUsedColors) return i + 8;
    // For example, with FUsedColors at 55 and a match in slot 2, slots 2 and 55 swap, 63 is
    // returned and FUsedColors becomes 54.
    std::swap(FPalette[static_cast<std::size_t>(i)], FPalette[static_cast<std::size_t>(FUsedColors)]);
    return 8 + FUsedColors--;
  }
  if (FUsedColors >= 0) {
    // A colour not in the palette overwrites the next free slot going down.
    FPalette[static_cast<std::size_t>(FUsedColors)] = AColor;
    return 8 + FUsedColors--;
  }
  // Once every slot is used, any new colour falls back to automatic.
  return AKind == ckFont ? kPaletteAutoFont : kPaletteAuto;
}

int TcxXLSExportProvider::AddFont(const TcxCacheCellStyle& AStyle) {
  const std::u16string name = cxGetFontName(AStyle);
  std::uint8_t font[16 + 2 * 32] = {};
  // The height is FontSize × 20, so 10 gives 200; the weight is 700 for bold and 400 otherwise.
  cxPutWord(font, static_cast<std::uint16_t>(AStyle.FontSize * 20));
  cxPutWord(font + 2, static_cast<std::uint16_t>(((AStyle.FontStyle & cfsItalic) ? 0x0002 : 0) |
                                                 ((AStyle.FontStyle & cfsStrikeOut) ? 0x0008 : 0)));
  cxPutWord(font + 4, static_cast<std::uint16_t>(GetColorIndex(AStyle.FontColor, ckFont)));
  cxPutWord(font + 6, (AStyle.FontStyle & cfsBold) ? 700 : 400);
  cxPutWord(font + 8, 0);  // no super- or subscript
  font[10] = (AStyle.FontStyle & cfsUnderline) ? 1 : 0;
  font[11] = 0;  // family
  font[12] = static_cast<std::uint8_t>(AStyle.FontCharset);
  font[13] = 0;
  font[14] = static_cast<std::uint8_t>(name.size());
  font[15] = 1;  // UTF-16
  for (std::size_t i = 0; i < name.size(); ++i) cxPutWord(font + 16 + 2 * i, name[i]);
  // AddUniqueData gives identical font records the same index, so fonts are not repeated; the
  // offset skips the built-in fonts.
  return FFonts.AddUniqueData(font, static_cast<int>(16 + 2 * name.size())) + kFirstFontIndex;
}

std::uint16_t TcxXLSExportProvider::MakeXF(const TcxCacheCellStyle& AStyle, TcxXLSCell& ACell, bool AMerged) {
  std::uint8_t xf[20] = {};
  // Building an XF registers its font and may take palette slots. A pending number type on the
  // cell is resolved into this XF and the cell becomes RecNumber.
  cxPutWord(xf, static_cast<std::uint16_t>(AddFont(AStyle)));

  const std::uint16_t type = BaseType(ACell);
  if (IsPseudoType(type)) {
    cxPutWord(xf + 2, NumberFormatOf(type));
    SetCellType(ACell, RecNumber, ACell.RecSize);
  }
  cxPutWord(xf + 4, 0x0001);  // cell XF, locked, parent 0

  // Horizontal alignment, wrap, vertical top (0), no rotation.
  xf[6] = static_cast<std::uint8_t>(((AStyle.AlignText + 1) & 0x07) | (AStyle.SingleLine ? 0 : 0x08));
  cxPutWord(xf + 8, static_cast<std::uint16_t>(0xFC00 | (AMerged ? 0x0020 : 0)));

  // XF order: left, right, top, bottom.
  const TcxCellBorders* sides[4] = {&AStyle.Borders[bLeft], &AStyle.Borders[bRight], &AStyle.Borders[bTop],
                                    &AStyle.Borders[bBottom]};
  std::uint32_t lineStyles = 0;
  std::uint32_t colors[4] = {};
  for (int i = 0; i < 4; ++i) {
    const TcxCellBorders border = *sides[i];
    const int line = LineStyle(border);
    if (line == 0) continue;
    // Each side takes a 4-bit slot: left in bits 0–3, right in 4–7, top in 8–11, bottom in 12–15.
    // A thin left and a thick bottom give 0x5001, and a side with no line leaves its style and
    // colour at 0.
    lineStyles |= static_cast<std::uint32_t>(line) << (4 * i);
    colors[i] = static_cast<std::uint32_t>(GetColorIndex(border.LineColor, ckBorder)) & 0x7F;
  }
  cxPutWord(xf + 10, static_cast<std::uint16_t>(lineStyles));
  // The left and right colours take 7 bits each here; the top and bottom colours go in the next
  // double word, with the pattern at bit 26.
  cxPutWord(xf + 12, static_cast<std::uint16_t>(colors[0] | (colors[1] << 7)));

  std::uint32_t pattern = 0;
  std::uint32_t patternColor = kPaletteAuto;
  // Only a solid brush whose colour is not automatic gets a fill pattern.
  if (AStyle.BrushStyle == cbsSolid) {
    const int index = GetColorIndex(AStyle.BrushBkColor, ckFill);
    if (index != kPaletteAuto) {
      pattern = 1;  // solid
      patternColor = static_cast<std::uint32_t>(index);
    }
  }
  cxPutDWord(xf + 14, colors[2] | (colors[3] << 7) | (pattern << 26));
  cxPutWord(xf + 18, static_cast<std::uint16_t>((patternColor & 0x7F) | (65u << 7)));

  // Identical XF bytes share an index; the 17 built-in XFs come before it.
  return static_cast<std::uint16_t>(FStyles.AddUniqueData(xf, 20) + kFirstXFIndex);
}

void TcxXLSExportProvider::ResolveXFs() {
  // The XF of a style depends only on the style and the cell's pending number format, and
  // building it again gives the same index, so each pair is built once.
  const int styles = FStyleCache->Count();
  // Row 0 serves unregistered indexes, which use the default style; style k uses row k + 1. Slot 0
  // is for cells with no pending type, and slots 1–4 are picked by the pending type's low two
  // bits.
  std::vector<std::array<int, 5>> known(static_cast<std::size_t>(styles) + 1, {-1, -1, -1, -1, -1});
  const std::size_t count = FCells.Count();
  TcxXLSCell* cells = FCells.Data();
  for (std::size_t i = 0; i < count; ++i) {
    TcxXLSCell& cell = cells[i];
    // Merged cells already hold a final XF from ApplyMergedStyle.
    if (cell.RecType & MergedMarker) continue;
    const int index = static_cast<int>(cell.XF) - kStyleXFBase;
    const bool registered = index >= 0 && index < styles;
    auto& slots = known[registered ? static_cast<std::size_t>(index) + 1 : 0];
    const std::uint16_t type = BaseType(cell);
    const std::size_t slot = IsPseudoType(type) ? 1 + (type & 0x0003u) : 0;
    if (slots[slot] < 0) {
      slots[slot] = MakeXF(registered ? *FStyleCache->GetStyle(index) : cxDefaultCellStyle(), cell, false);
    } else if (slot != 0) {
      // A cached XF already holds the number format, but MakeXF ran only for the first cell, so
      // later cells with a pending type become NUMBER here.
      SetCellType(cell, RecNumber, cell.RecSize);
    }
    cell.XF = static_cast<std::uint16_t>(slots[slot]);
  }
}

// ---------------------------------------------------------------------------------------
// Sizes

void TcxXLSExportProvider::DefineColumnWidth(int ACol, int AWidth) {
  // Every call adds another COLINFO record, even for the same column.
  if (ACol < 0 || ACol > 255) return;
  // Width in 1/256 of a character; COLINFO without its trailing reserved byte.
  std::uint8_t data[11] = {};
  cxPutWord(data, static_cast<std::uint16_t>(ACol));
  cxPutWord(data + 2, static_cast<std::uint16_t>(ACol));
  // Beyond the format's widest column the 16-bit field would wrap round to a narrow one.
  cxPutWord(data + 4, static_cast<std::uint16_t>(std::clamp<long long>(std::llrint(AWidth * 36.6 / FSizeFactor), 0, 65280)));
  cxPutWord(data + 6, kDefaultCellXF);
  FColStyles.AddData(data, sizeof(data));
}

void TcxXLSExportProvider::DefineRowHeight(int ARow, int AHeight) {
  if (ARow < 0 || ARow >= 65535) return;
  std::uint8_t data[16] = {};
  cxPutWord(data, static_cast<std::uint16_t>(ARow));
  cxPutWord(data + 2, 0);
  cxPutWord(data + 4, 256);
  // At most 409.6 points; a larger value would run into the field's flag bit.
  cxPutWord(data + 6,
            static_cast<std::uint16_t>(std::clamp<long long>(std::llrint(AHeight * 20 / (1.325 * FSizeFactor)), 0, 8192)));
  cxPutWord(data + 12, 0x01C0);  // custom height, default format, reserved bit
  cxPutWord(data + 14, kDefaultCellXF);
  FRowStyles.AddData(data, sizeof(data));
}

// ---------------------------------------------------------------------------------------
// Names

void TcxXLSExportProvider::SetName(std::u16string_view AName) {
  // The name's length is one byte in BOUNDSHEET.
  FSheetName = AName.substr(0, 255);
}

void TcxXLSExportProvider::SetRangeName(std::string_view AName, const TcxRect& ARange) {
  // The NAME body is 14 fixed bytes, a flag byte, two bytes per character and an 11-byte formula.
  // For a 5-character name that is 36 bytes, or 40 with the header; GlobalsSize counts all 40.
  FRangeName = cxUtf8ToUtf16(AName).substr(0, 255);
  FNamedRange = ARange;
  // A workbook-wide name whose formula is an absolute 3-D reference to the rectangle on
  // the one sheet (EXTERNSHEET entry 0).
  const std::size_t dataSize = 14 + 1 + 2 * FRangeName.size() + 11;
  FRangeNameBytes.assign(4 + dataSize, 0);
  std::uint8_t* p = FRangeNameBytes.data();
  cxPutWord(p, kName);
  cxPutWord(p + 2, static_cast<std::uint16_t>(dataSize));
  p += 4;
  p[3] = static_cast<std::uint8_t>(FRangeName.size());
  cxPutWord(p + 4, 11);  // formula length
  p[14] = 1;             // UTF-16
  for (std::size_t i = 0; i < FRangeName.size(); ++i) cxPutWord(p + 15 + 2 * i, FRangeName[i]);
  std::uint8_t* ptg = p + 15 + 2 * FRangeName.size();
  ptg[0] = 0x3B;  // PtgArea3d
  cxPutWord(ptg + 1, 0);
  cxPutWord(ptg + 3, static_cast<std::uint16_t>(ARange.Top));
  cxPutWord(ptg + 5, static_cast<std::uint16_t>(ARange.Bottom));
  // The columns are cut to 8 bits, as in MergeRange.
  cxPutWord(ptg + 7, static_cast<std::uint16_t>(ARange.Left & 0xFF));
  cxPutWord(ptg + 9, static_cast<std::uint16_t>(ARange.Right & 0xFF));
}

// ---------------------------------------------------------------------------------------
// Writing

std::uint64_t TcxXLSExportProvider::GlobalsSize() const {
  // This must match WriteGlobals byte for byte: the sheet name adds two bytes per character to
  // BOUNDSHEET. The same value is written as the worksheet's offset.
  return kFixedGlobals + FStyles.FullSize() + FFonts.FullSize() + FRangeNameBytes.size() +
         2 * std::uint64_t{FSheetName.size()} + FSST.PackedSize();
}

std::uint64_t TcxXLSExportProvider::GetStreamSize() const {
  std::uint64_t size = GlobalsSize() + kFixedWorksheet + FColStyles.FullSize() + FRowStyles.FullSize() +
                       FCells.StreamSize();
  if (!FUnionCells.empty()) {
    const std::uint64_t n = FUnionCells.size();
    // Each merge record adds 6 bytes of header and count, plus 8 per rectangle. For example, 1021
    // rectangles need two records: 12 + 8168 = 8180 bytes.
    size += 6 * ((n + kMergesPerRecord - 1) / kMergesPerRecord) + 8 * n;
  }
  return size;
}

void TcxXLSExportProvider::WriteGlobals(TcxWriteStream& AStream, std::uint64_t AStreamStart) const {
  WriteBOF(AStream, 0x0005);

  WriteHeader(AStream, kTabId, 2);
  AStream.WriteWord(0);

  WriteHeader(AStream, kWindow1, 18);
  // The nine words fill the 18-byte body.
  for (std::uint16_t v : {480, 105, 17100, 9855, 0x0038, 0, 0, 1, 600}) AStream.WriteWord(v);

  // Each built-in font body is 10 bytes of words, 6 single bytes and the 10 bytes of "Arial",
  // which makes 26.
  for (int i = 0; i < 5; ++i) {
    WriteHeader(AStream, kFont, 26);
    for (std::uint16_t v : {200, 0, 0x7FFF, 400, 0}) AStream.WriteWord(v);
    for (std::uint8_t v : {0, 0, 0, 0, 5, 1}) AStream.WriteByte(v);
    for (char16_t c : std::u16string_view(u"Arial")) AStream.WriteWord(c);
  }
  FFonts.SaveToStream(AStream);

  WriteBuiltInXF(AStream, 0, 0, 0xFFF5, 0x0000);
  // Sixteen built-in XFs plus the one written next make 17. Index 15 is the only one with type
  // word 0x0001 (kDefaultCellXF). The resolved XFs in FStyles follow, so the first of them is
  // index 17.
  for (int i = 1; i <= 14; ++i) WriteBuiltInXF(AStream, i <= 2 ? 1 : (i <= 4 ? 2 : 0), 0, 0xFFF5, 0xF400);
  WriteBuiltInXF(AStream, 0, 0, 0x0001, 0x0000);
  WriteBuiltInXF(AStream, 1, 43, 0xFFF5, 0xF800);
  FStyles.SaveToStream(AStream);

  // The palette is written after ResolveXFs has reordered it, so the colour indexes in fonts and
  // XFs point at the right entries.
  WriteHeader(AStream, kPalette, 2 + 4 * 56);
  AStream.WriteWord(56);
  for (TColor c : FPalette) AStream.WriteDWord(c & 0x00FFFFFF);  // red, green, blue, 0

  const std::pair<std::uint16_t, std::uint8_t> styles[6] = {{16, 3}, {17, 6}, {16, 4}, {16, 7}, {0, 0}, {16, 5}};
  for (const auto& [xf, number] : styles) {
    WriteHeader(AStream, kStyle, 4);
    AStream.WriteWord(static_cast<std::uint16_t>(xf | 0x8000));
    AStream.WriteByte(number);
    AStream.WriteByte(0xFF);
  }

  // The worksheet begins right after the globals.
  WriteHeader(AStream, kBoundSheet, static_cast<std::uint16_t>(8 + 2 * FSheetName.size()));
  // The worksheet's BOF is written right after the globals' EOF, so its offset from the start of
  // the workbook stream equals GlobalsSize.
  AStream.WriteDWord(static_cast<std::uint32_t>(GlobalsSize()));
  AStream.WriteByte(0);  // visible
  AStream.WriteByte(0);  // worksheet
  AStream.WriteByte(static_cast<std::uint8_t>(FSheetName.size()));
  AStream.WriteByte(1);
  for (char16_t c : FSheetName) AStream.WriteWord(c);

  // FSST is given its own offset from the start of the workbook stream.
  FSST.SaveToStream(AStream, AStream.Position() - AStreamStart);

  WriteHeader(AStream, kSupBook, 4);
  AStream.WriteWord(1);
  AStream.WriteWord(0x0401);

  WriteHeader(AStream, kExternSheet, 8);
  for (std::uint16_t v : {1, 0, 0, 0}) AStream.WriteWord(v);

  if (!FRangeNameBytes.empty()) AStream.Write(FRangeNameBytes.data(), FRangeNameBytes.size());

  WriteHeader(AStream, kEOF, 0);
}

void TcxXLSExportProvider::WriteWorksheet(TcxWriteStream& AStream) const {
  WriteBOF(AStream, 0x0010);

  WriteHeader(AStream, kDimensions, 14);
  AStream.WriteDWord(0);
  // Rows and columns are given as their counts; max keeps a negative size from before DefineSize
  // out of the record.
  AStream.WriteDWord(static_cast<std::uint32_t>(std::max(FMaxRow, 0)));
  AStream.WriteWord(0);
  AStream.WriteWord(static_cast<std::uint16_t>(std::max(FMaxCol, 0)));
  AStream.WriteWord(0);

  WriteHeader(AStream, kWindow2, 18);
  // The two values differ only in bit 1, which FVisibleGrid decides.
  AStream.WriteWord(FVisibleGrid ? 0x06B6 : 0x06B4);
  for (std::uint16_t v : {0, 0, 64, 0, 0, 0, 0, 0}) AStream.WriteWord(v);

  FColStyles.SaveToStream(AStream);
  FRowStyles.SaveToStream(AStream);
  FCells.SaveToStream(AStream);

  // For example, 2500 rectangles are written as records of 1020, 1020 and 460.
  for (std::size_t first = 0; first < FUnionCells.size(); first += kMergesPerRecord) {
    const std::size_t n = std::min<std::size_t>(kMergesPerRecord, FUnionCells.size() - first);
    WriteHeader(AStream, kMergedCells, static_cast<std::uint16_t>(2 + 8 * n));
    AStream.WriteWord(static_cast<std::uint16_t>(n));
    for (std::size_t i = first; i < first + n; ++i) {
      const TcxMergeRect& r = FUnionCells[i];
      for (std::uint16_t v : {r.Top, r.Bottom, r.Left, r.Right}) AStream.WriteWord(v);
    }
  }

  WriteHeader(AStream, kEOF, 0);
}

void TcxXLSExportProvider::Commit() {
  // FStream is null after an earlier Commit, successful or not, so a second Commit throws.
  if (!FStream) throw EcxExportData(cxGetResourceString(scxWorkbookWrite));
  try {
    // ResolveXFs must run first: it adds XFs, fonts and palette entries and changes cell types,
    // and GetStreamSize and both writers count all of these.
    ResolveXFs();
    const std::uint64_t size = GetStreamSize();
    FWorkBookWriter.CreateOLEStream(size, FStream.get());
    // start marks where the workbook stream begins; both the BOUNDSHEET offset and the length
    // check are relative to it.
    const std::uint64_t start = FStream->Position();
    WriteGlobals(*FStream, start);
    WriteWorksheet(*FStream);
    // The container already promised this size; a stream of another length would be a
    // broken file, so it never replaces the target.
    if (FStream->Position() - start != size) throw EcxExportData(cxGetResourceString(scxWorkbookWrite));
    FStream->Commit();
    // Releasing the stream here makes any later Commit throw.
    FStream.reset();
  } catch (...) {
    // The stream is released before the exception is rethrown, so a later Commit throws instead of
    // writing again.
    FStream.reset();
    throw;
  }
}

}  // namespace cx
