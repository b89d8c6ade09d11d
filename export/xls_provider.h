#pragma once
// The export provider of type 1: keeps the cells of one sheet with their styles and writes
// them as an .xls file, a compound document holding one BIFF8 workbook with one worksheet.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/export_framework.h"
#include "export/export_stream.h"
#include "export/xls_workbook.h"

namespace cx {

// One cell, kept as the BIFF cell record it will become. Row and column follow from the
// cell's place in the matrix; a LABEL's characters live in the matrix's text store.
struct TcxXLSCell {
  std::uint16_t RecType;  // record type | merged marker | pending-format pseudo type
  std::uint16_t RecSize;  // data length of the record
  std::uint16_t XF;       // style index + 16 while building, XF index once resolved
  std::uint16_t StrLen;   // LABEL: characters
  std::uint64_t Payload;  // NUMBER: the double's bits; LABELSST: string index;
                          // BOOLERR: value and error flag; LABEL: offset in the text store
};

// The full matrix of cells, stored column by column.
class TcxXLSCellsData {
 public:
  void Define(int AColCount, int ARowCount);
  TcxXLSCell& At(int ACol, int ARow) {
    return FCellsList[static_cast<std::size_t>(ACol) * static_cast<std::size_t>(FCellPerCol) +
                      static_cast<std::size_t>(ARow)];
  }
  int CellPerCol() const { return FCellPerCol; }
  std::size_t Count() const { return FCellsList.size(); }
  TcxXLSCell* Data() { return FCellsList.data(); }

  void SetLabel(TcxXLSCell& ACell, std::u16string_view AText);
  const char16_t* LabelText(const TcxXLSCell& ACell) const {
    return FText.data() + static_cast<std::size_t>(ACell.Payload);
  }
  // Every cell as its record, column by column, each column from the top row down.
  void SaveToStream(TcxWriteStream& AStream) const;
  // Bytes SaveToStream writes.
  std::uint64_t StreamSize() const;

 private:
  std::vector<TcxXLSCell> FCellsList;
  std::vector<char16_t> FText;
  int FCellPerCol = 0;
};

struct TcxMergeRect {
  std::uint16_t Top;
  std::uint16_t Bottom;
  std::uint16_t Left;
  std::uint16_t Right;
};

class TcxXLSExportProvider final : public TcxCustomExportProvider,
                                   public IcxExportProvider,
                                   public IcxNameExportProvider {
 public:
  // Record types and markers of the cell matrix.
  static constexpr std::uint16_t RecBlank = 0x0201;
  static constexpr std::uint16_t RecNumber = 0x0203;
  static constexpr std::uint16_t RecLabel = 0x0204;
  static constexpr std::uint16_t RecBoolErr = 0x0205;
  static constexpr std::uint16_t RecLabelSST = 0x00FD;
  static constexpr std::uint16_t MergedMarker = 0x2000;
  static constexpr std::uint16_t PseudoDateTime = 0x1000;
  static constexpr std::uint16_t PseudoDate = 0x1001;
  static constexpr std::uint16_t PseudoTime = 0x1002;
  static constexpr std::uint16_t PseudoCurrency = 0x1003;

  static int ExportType() { return 1; }
  static std::string ExportName() { return cxGetResourceString(scxExportToExcel); }
  static const TcxExportProviderClass& ClassInfo();
  // Creates the provider, which creates its target at once (see TFileStreamEx).
  static TcxIntf<IcxExportProvider> Create(const std::string& AFileName);

  // IcxUnknown
  bool QueryInterface(const TcxGUID& AIID, void** AObj) override;
  int AddRef() override { return TcxCustomExportProvider::AddRef(); }
  int Release() override { return TcxCustomExportProvider::Release(); }

  // IcxExportProvider
  void Commit() override;
  const TcxCacheCellStyle* StyleOfCell(int ACol, int ARow) override;
  const TcxCacheCellStyle* StyleAt(int AStyleIndex) override;
  int AddStyle(TcxCacheCellStyle& AStyle) override;
  void PutBoolean(int ACol, int ARow, bool AValue) override;
  void PutCurrency(int ACol, int ARow, std::int64_t AValue) override;
  void PutFloat(int ACol, int ARow, double AValue) override;
  void PutDateTime(int ACol, int ARow, double AValue) override;
  void PutInteger(int ACol, int ARow, std::int32_t AValue) override;
  void PutText(int ACol, int ARow, std::string_view AText) override;
  void PutWideText(int ACol, int ARow, std::u16string_view AText) override;
  void ApplyStyle(int ACol, int ARow, int AStyleIndex) override;
  void CopyStyle(int ACol, int ARow, int ASrcCol, int ASrcRow) override;
  void ApplyStyleRecord(int ACol, int ARow, const TcxCacheCellStyle& AStyle) override;
  void ApplyMergedStyle(int ACol, int ARow, int ARowCount, int AColCount, int AStyleIndex) override;
  void MergeRange(int ACol, int ARow, int ARowCount, int AColCount) override;
  void PutValue(int ACol, int ARow, const ExportValue& AValue) override;
  void DefineColumnWidth(int ACol, int AWidth) override;
  void DefineDefaultStyle(const TcxCacheCellStyle& AStyle) override;
  void DefineSize(int AColCount, int ARowCount, bool AShowGridLines) override;
  void DefineRowHeight(int ARow, int AHeight) override;
  void PutGraphic(int ACol, int ARow, std::span<const std::uint8_t> APicture) override;
  void PutImage(int ACol, int ARow, std::span<const std::uint8_t> APngImage) override;
  bool AcceptsImages() override { return false; }

  // IcxNameExportProvider
  void SetName(std::u16string_view AName) override;
  void SetRangeName(std::string_view AName, const TcxRect& ARange) override;

  // The exact size of the workbook stream as Commit would write it now.
  std::uint64_t GetStreamSize() const;
  const std::u16string& SheetName() const { return FSheetName; }
  // Screen resolution / 96, never below 1.
  double SizeFactor() const { return FSizeFactor; }

 private:
  enum TcxColorKind { ckFont, ckFill, ckBorder };

  explicit TcxXLSExportProvider(const std::string& AFileName);
  ~TcxXLSExportProvider() override;

  // Whether the cell lies inside the sheet; fails before DefineSize.
  bool CheckCell(int ACol, int ARow) const;
  // The registered style with that index; the default style for an index not registered.
  const TcxCacheCellStyle& ResolveStyle(int AStyleIndex) const;
  // A cell takes a new record type; the merged marker stays.
  static void SetCellType(TcxXLSCell& ACell, std::uint16_t ARecType, std::uint16_t ARecSize);
  void SetNumber(int ACol, int ARow, std::uint16_t ARecType, double AValue);

  int GetColorIndex(TColor AColor, TcxColorKind AKind);
  int AddFont(const TcxCacheCellStyle& AStyle);
  // The XF index of the style for a cell; turns a pending pseudo type into a NUMBER.
  std::uint16_t MakeXF(const TcxCacheCellStyle& AStyle, TcxXLSCell& ACell, bool AMerged);
  void ResolveXFs();

  std::uint64_t GlobalsSize() const;
  void WriteGlobals(TcxWriteStream& AStream, std::uint64_t AStreamStart) const;
  void WriteWorksheet(TcxWriteStream& AStream) const;

  TcxXLSCellsData FCells;
  TcxXLSRecordsList FColStyles{0x007D};
  TcxXLSRecordsList FFonts{0x0031};
  int FMaxCol = -1;
  int FMaxRow = -1;
  TcxXLSRecordsList FStyles{0x00E0};
  TcxExportStyleManager* FStyleCache = nullptr;
  std::vector<TcxMergeRect> FUnionCells;
  int FUsedColors = 55;
  std::array<TColor, 56> FPalette{};
  TcxXLSRecordsList FRowStyles{0x0208};
  std::u16string FSheetName;
  TcxXLSSharedStringTable FSST;
  std::unique_ptr<TFileStreamEx> FStream;
  bool FVisibleGrid = false;
  TcxXLSWorkBookWriter FWorkBookWriter;
  std::vector<std::uint8_t> FRangeNameBytes;  // a whole NAME record
  std::u16string FRangeName;
  TcxRect FNamedRange;
  double FSizeFactor = 1.0;
};

// The BIFF8 default palette, colour indexes 8 to 63, as 0x00BBGGRR.
extern const std::array<TColor, 56> cxXLSDefaultPalette;

}  // namespace cx
