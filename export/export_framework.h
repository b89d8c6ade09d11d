#pragma once
// The provider-independent part of the spreadsheet export: the contract between the grid
// layout, which decides what goes into which cell, and a provider, which stores the cells
// and writes a file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/export_value.h"

namespace cx {

// ---------------------------------------------------------------------------------------
// Errors and their texts

class EcxExportData : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The error of integer lists and scales, and of index lookups in the style table.
class EListError : public std::out_of_range {
 public:
  explicit EListError(long long AIndex);
};

// A message text with the key under which the localisation table may translate it.
struct TcxResourceString {
  const char* Key;
  const char* Text;
};

inline constexpr TcxResourceString scxUnsupportedExport{"scxUnsupportedExport",
                                                        "Unsupported export type: %d"};
inline constexpr TcxResourceString scxStyleManagerCreate{"scxStyleManagerCreate",
                                                         "Can't create style manager"};
inline constexpr TcxResourceString scxStyleManagerKill{
    "scxStyleManagerKill",
    "The Style Manager is currently being used elsewhere and can not be released at this stage"};
inline constexpr TcxResourceString scxExportToExcel{"scxExportToExcel", "Export to MS Excel (*.xls)"};
inline constexpr TcxResourceString scxInvalidCellDimension{"scxInvalidCellDimension",
                                                           "Invalid cell dimension"};
inline constexpr TcxResourceString scxWorkbookWrite{"scxWorkbookWrite", "Error write XLS file"};
inline constexpr TcxResourceString scxExportToXlsx{"scxExportToXlsx", "Export to MS Excel 2007 (*.xlsx)"};
inline constexpr TcxResourceString scxXlsxWrite{"scxXlsxWrite", "Error write XLSX file"};
inline constexpr TcxResourceString scxCsvWrite{"scxCsvWrite", "Error write CSV file"};
inline constexpr TcxResourceString scxListIndexError{"SListIndexError", "List index out of bounds (%d)"};

// The localiser installs a translation here; without one the English texts stand.
using TcxResourceTranslator = std::string (*)(const TcxResourceString&);
void cxSetResourceTranslator(TcxResourceTranslator ATranslator);
std::string cxGetResourceString(const TcxResourceString& AString);
// The text with its "%d" replaced by the number.
std::string cxFormatResourceString(const TcxResourceString& AString, long long ANumber);

// ---------------------------------------------------------------------------------------
// Platform facts the export reads: system colours and the screen's resolution. On Windows
// they came from the desktop; here the GUI hands them over before the first export, and
// without it the classic Windows values stand.

using TColor = std::uint32_t;  // RGB, red in the low byte: 0x00BBGGRR

struct TcxSystemColors {
  TColor BtnFace = 0xF0F0F0;
  TColor BtnShadow = 0xA0A0A0;
  TColor BtnText = 0x000000;
  TColor Window = 0xFFFFFF;
};

// Takes effect only before the framework's default style is first used: system colours are
// read once, when that style is built.
void cxSetSystemColors(const TcxSystemColors& AColors);
const TcxSystemColors& cxSystemColors();

void cxSetScreenPixelsPerInch(int APixelsPerInch);
int cxScreenPixelsPerInch();

// ---------------------------------------------------------------------------------------
// The cell style record

enum TcxAlignText : std::uint8_t { catLeft = 0, catCenter = 1, catRight = 2 };

// TcxFontStyles is a set of these bits.
enum TcxFontStyle : std::uint8_t {
  cfsBold = 0x01,
  cfsItalic = 0x02,
  cfsUnderline = 0x04,
  cfsStrikeOut = 0x08,
};

enum TcxBrushStyle : std::uint8_t { cbsClear = 0, cbsSolid = 1 };

enum TcxBorderSide { bLeft = 0, bTop = 1, bRight = 2, bBottom = 3 };

#pragma pack(push, 1)
struct TcxCellBorders {
  bool NoLine;
  std::int32_t LineWidth;  // pixels: 1 thin, 2 medium, more thick
  TColor LineColor;
};

// Packed: two styles are the same style when the 128 bytes before HashCode are equal, so
// every producer starts from a zero-filled or copied record.
struct TcxCacheCellStyle {
  TcxAlignText AlignText;
  char16_t FontName[32];  // zero-padded; face names have at most 31 characters
  std::uint8_t FontStyle;  // TcxFontStyle bits
  TColor FontColor;
  std::int32_t FontSize;  // points
  std::int32_t FontCharset;
  TcxCellBorders Borders[4];  // left, top, right, bottom
  TcxBrushStyle BrushStyle;
  TColor BrushBkColor;
  TColor BrushFgColor;
  std::int32_t Format;
  bool SingleLine;
  std::uint32_t HashCode;
};
#pragma pack(pop)

// TcxCacheCellStyle::Format holds one of the spreadsheets' built-in number formats. The .xls
// writer gives numbers its own formats (dates, times, amounts) and leaves the rest general.
inline constexpr std::int32_t cxNumberFormatGeneral = 0;
inline constexpr std::int32_t cxNumberFormatFixed0 = 1;           // 0
inline constexpr std::int32_t cxNumberFormatFixed2 = 2;           // 0.00
inline constexpr std::int32_t cxNumberFormatThousands0 = 3;       // #,##0
inline constexpr std::int32_t cxNumberFormatThousands2 = 4;       // #,##0.00

static_assert(sizeof(TcxCellBorders) == 9);
static_assert(sizeof(TcxCacheCellStyle) == 132);
static_assert(offsetof(TcxCacheCellStyle, HashCode) == 128);

inline constexpr std::size_t cxStyleHashedSize = offsetof(TcxCacheCellStyle, HashCode);

// Zero-fills the name field, then writes at most 31 code units of the name.
void cxSetFontName(TcxCacheCellStyle& AStyle, std::u16string_view AName);
// The name up to its first zero code unit.
std::u16string cxGetFontName(const TcxCacheCellStyle& AStyle);

// The rotate-xor hash of styles, XLS records and shared strings: rotate the 32-bit value
// left by 5 bits, then exclusive-or the next byte into it.
std::uint32_t cxGetHashCode(const void* AData, std::size_t ASize);

// The framework's default style, built once; every producer of styles starts from a copy.
const TcxCacheCellStyle& cxDefaultCellStyle();

// ---------------------------------------------------------------------------------------
// The style table of one output file

class TcxExportStyleManager {
 public:
  // Direct creation is not for callers: it always fails. Use GetInstance.
  static TcxExportStyleManager* Create();
  // The manager of that file, created on first use. A further holder of an existing
  // manager gets the default style registered in it.
  static TcxExportStyleManager* GetInstance(const std::string& AFileName);

  TcxExportStyleManager(const TcxExportStyleManager&) = delete;
  TcxExportStyleManager& operator=(const TcxExportStyleManager&) = delete;

  // Frees the manager; fails while it still has holders.
  void Destroy();
  // Releases one holder; the last one frees the manager.
  void Clear();

  // The stored record itself.
  const TcxCacheCellStyle* GetStyle(int AIndex) const;
  // A copy of it.
  TcxCacheCellStyle GetItem(int AIndex) const;
  // Index of the style (existing or new); fills in AStyle's HashCode.
  int RegisterStyle(TcxCacheCellStyle& AStyle);
  int Count() const { return static_cast<int>(FStyles.size()); }

  int RefCount() const { return FRefCount; }
  const std::string& FileName() const { return FFileName; }

 private:
  explicit TcxExportStyleManager(std::string AFileName);
  ~TcxExportStyleManager();

  int FRefCount = 1;
  std::vector<std::unique_ptr<TcxCacheCellStyle>> FStyles;
  std::string FFileName;
};

// ---------------------------------------------------------------------------------------
// Integer list and boundary scale

class TcxExportIntList {
 public:
  void Add(std::intptr_t AValue);
  void AddPairs(std::intptr_t AValue1, std::intptr_t AValue2);
  std::intptr_t First() const { return GetItem(0); }
  std::intptr_t Last() const { return GetItem(Count() - 1); }
  std::intptr_t GetItem(int AIndex) const;
  void SetItem(int AIndex, std::intptr_t AValue);
  int Count() const { return static_cast<int>(FItems.size()); }
  int Capacity() const { return static_cast<int>(FItems.capacity()); }

 protected:
  std::vector<std::intptr_t> FItems;

 private:
  void MakeRoom();
};

// Pixel boundaries: filled in any order, arranged once, then only looked up. Interval i runs
// from boundary i to boundary i + 1.
class TcxExportScale : public TcxExportIntList {
 public:
  // Sorts ascending and keeps one of each value.
  void Arrange();
  int IndexOf(std::intptr_t AItem) const;
  // Binary search between the two indexes, inclusive; a value that is not a boundary fails
  // with the list error carrying the value.
  int IndexOfEx(std::intptr_t AValue, int AFirstIndex, int ALastIndex) const;
  void GetPosition(std::intptr_t AValue1, std::intptr_t AValue2, int& AIndex1, int& AIndex2) const;
  void GetPositionEx(std::intptr_t AValue1, std::intptr_t AValue2, int AFirstIndex, int ALastIndex,
                     int& AIndex1, int& AIndex2) const;
  // Width or height of interval AIndex in pixels.
  std::intptr_t GetDelta(int AIndex) const;
  int VisibleCount() const { return Count() - 1; }
};

// ---------------------------------------------------------------------------------------
// Interfaces

struct TcxGUID {
  std::uint32_t D1;
  std::uint16_t D2;
  std::uint16_t D3;
  std::uint8_t D4[8];
  bool operator==(const TcxGUID&) const = default;
};

// The root of every provider interface: asking for another interface by identity, and the
// reference count. A successful QueryInterface counts one more reference.
class IcxUnknown {
 public:
  static constexpr TcxGUID IID{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  virtual bool QueryInterface(const TcxGUID& AIID, void** AObj) = 0;
  virtual int AddRef() = 0;
  virtual int Release() = 0;

 protected:
  virtual ~IcxUnknown() = default;
};

// An interface reference: counts one reference while it holds the interface.
template <class I>
class TcxIntf {
 public:
  TcxIntf() = default;
  TcxIntf(std::nullptr_t) {}
  // Takes over a reference already counted (as QueryInterface gives it).
  static TcxIntf Adopt(I* AIntf) {
    TcxIntf r;
    r.p_ = AIntf;
    return r;
  }
  // Counts a new reference.
  explicit TcxIntf(I* AIntf) : p_(AIntf) {
    if (p_) p_->AddRef();
  }
  TcxIntf(const TcxIntf& o) : TcxIntf(o.p_) {}
  TcxIntf(TcxIntf&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  TcxIntf& operator=(TcxIntf o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~TcxIntf() { reset(); }

  void reset() {
    if (I* p = std::exchange(p_, nullptr)) p->Release();
  }
  I* get() const { return p_; }
  I* operator->() const { return p_; }
  I& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  I* p_ = nullptr;
};

// The interface I of an object, or an empty reference when the object does not offer it.
template <class I, class From>
TcxIntf<I> Supports(From* AObject) {
  void* obj = nullptr;
  if (AObject && AObject->QueryInterface(I::IID, &obj)) return TcxIntf<I>::Adopt(static_cast<I*>(obj));
  return {};
}
template <class I, class From>
TcxIntf<I> Supports(const TcxIntf<From>& AObject) {
  return Supports<I>(AObject.get());
}

// Inclusive cell coordinates.
struct TcxRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

// The cell sink. Cells are addressed by zero-based column and row; an operation on a cell
// outside the size given by DefineSize does nothing.
class IcxExportProvider : public IcxUnknown {
 public:
  static constexpr TcxGUID IID{0x442A08A8, 0xCDDA, 0x4FD6, {0x8E, 0x15, 0x9D, 0x8B, 0xD3, 0x45, 0x54, 0xF6}};

  // Writes everything to the target file and closes it; called once, last.
  virtual void Commit() = 0;
  // The style now assigned to the cell, or none.
  virtual const TcxCacheCellStyle* StyleOfCell(int ACol, int ARow) = 0;
  virtual const TcxCacheCellStyle* StyleAt(int AStyleIndex) = 0;
  // Registers the style in the file's style table (filling in its HashCode) and returns its index.
  virtual int AddStyle(TcxCacheCellStyle& AStyle) = 0;
  virtual void PutBoolean(int ACol, int ARow, bool AValue) = 0;
  // An amount held as value × 10,000.
  virtual void PutCurrency(int ACol, int ARow, std::int64_t AValue) = 0;
  virtual void PutFloat(int ACol, int ARow, double AValue) = 0;
  // Whole days since 30 December 1899, the time of day as the fraction.
  virtual void PutDateTime(int ACol, int ARow, double AValue) = 0;
  virtual void PutInteger(int ACol, int ARow, std::int32_t AValue) = 0;
  // An 8-bit text; UTF-8 here.
  virtual void PutText(int ACol, int ARow, std::string_view AText) = 0;
  virtual void PutWideText(int ACol, int ARow, std::u16string_view AText) = 0;
  virtual void ApplyStyle(int ACol, int ARow, int AStyleIndex) = 0;
  virtual void CopyStyle(int ACol, int ARow, int ASrcCol, int ASrcRow) = 0;
  virtual void ApplyStyleRecord(int ACol, int ARow, const TcxCacheCellStyle& AStyle) = 0;
  virtual void ApplyMergedStyle(int ACol, int ARow, int ARowCount, int AColCount, int AStyleIndex) = 0;
  virtual void MergeRange(int ACol, int ARow, int ARowCount, int AColCount) = 0;
  virtual void PutValue(int ACol, int ARow, const ExportValue& AValue) = 0;
  virtual void DefineColumnWidth(int ACol, int AWidth) = 0;
  virtual void DefineDefaultStyle(const TcxCacheCellStyle& AStyle) = 0;
  // Must come before every cell operation.
  virtual void DefineSize(int AColCount, int ARowCount, bool AShowGridLines) = 0;
  virtual void DefineRowHeight(int ARow, int AHeight) = 0;
  // An encoded picture.
  virtual void PutGraphic(int ACol, int ARow, std::span<const std::uint8_t> APicture) = 0;
  virtual void PutImage(int ACol, int ARow, std::span<const std::uint8_t> APngImage) = 0;
  virtual bool AcceptsImages() = 0;
};

class IcxNameExportProvider : public IcxUnknown {
 public:
  static constexpr TcxGUID IID{0xFC69194E, 0xE3C7, 0x41F4, {0x98, 0xAE, 0x59, 0x48, 0x81, 0x32, 0x10, 0xAE}};
  virtual void SetName(std::u16string_view AName) = 0;
  // One named range over the cells of ARange.
  virtual void SetRangeName(std::string_view AName, const TcxRect& ARange) = 0;
};

// A cell cache nested inside a cell; no provider of this program offers it.
class IcxCellInternalCache : public IcxUnknown {
 public:
  static constexpr TcxGUID IID{0xDEF62C25, 0x0B11, 0x4BD0, {0xAE, 0x25, 0xBA, 0xBF, 0x7E, 0xDD, 0x78, 0x83}};
  virtual void CommitCache(int ACol, int ARow) = 0;
  virtual void DeleteCacheFromCell(int ACol, int ARow) = 0;
  virtual void SetCacheIntoCell(int ACol, int ARow, IcxExportProvider* ACache) = 0;
  virtual IcxExportProvider* GetCacheFromCell(int ACol, int ARow) = 0;
};

class IcxExportWithSeparators : public IcxUnknown {
 public:
  static constexpr TcxGUID IID{0x0E2919A6, 0x8B49, 0x49D7, {0xB5, 0x5B, 0xB4, 0x4B, 0x6D, 0xEC, 0xF2, 0xE5}};
  virtual void AddSeparator(std::string_view ASeparator) = 0;
};

// ---------------------------------------------------------------------------------------
// Providers and their registry

// The base of all providers: reference counted, handed out through its interfaces and
// destroyed at the last release.
class TcxCustomExportProvider : public IcxUnknown {
 public:
  static int ExportType() { return -1; }
  static std::string ExportName() { return {}; }

  bool QueryInterface(const TcxGUID& AIID, void** AObj) override;
  int AddRef() override;
  int Release() override;

  // The target with the path delimiters of this platform.
  const std::string& FileName() const { return FFileName; }

 protected:
  explicit TcxCustomExportProvider(const std::string& AFileName);
  ~TcxCustomExportProvider() override;
  // Runs just before destruction; nothing in the base.
  virtual void BeforeDestruction() {}

  std::string FFileName;

 private:
  int FRefCount = 0;
};

// What the registry knows of a provider class.
struct TcxExportProviderClass {
  int (*ExportType)();
  std::string (*ExportName)();
  // A new provider for the file, already held through its IcxExportProvider.
  TcxIntf<IcxExportProvider> (*Create)(const std::string& AFileName);
};

class TcxExport {
 public:
  // A new provider of the registered class for that type.
  static TcxIntf<IcxExportProvider> Provider(int AExportType, const std::string& AFileName);
  // True when the class was added: not missing, not registered yet, and no registered
  // class answers the same type.
  static bool RegisterProviderClass(const TcxExportProviderClass* AProviderClass);
  // (type, display name) of every registered class, in registration order.
  static void SupportExportTypes(const std::function<void(int, const std::string&)>& EnumSupportTypes);
  static void SupportTypes(const std::function<void(int)>& EnumFunc);
};

// The PutValue dispatch: one typed operation of the provider, chosen by the value's kind.
void cxExportValue(IcxExportProvider& AProvider, int ACol, int ARow, const ExportValue& AValue);

// ---------------------------------------------------------------------------------------
// Text helpers shared by the providers

std::string cxRemoveCarriageReturns(std::string_view AText);
std::u16string cxRemoveCarriageReturns(std::u16string_view AText);
// The name part of a path: everything after the last path delimiter.
std::string cxExtractFileNamePart(std::string_view APath);
// The name with the path delimiters of this platform ("/" becomes "\" on Windows).
std::string cxUnifyFileName(std::string_view AFileName);
// Whether the text holds a character at or above code 128.
bool cxHasHighCharacters(std::string_view AText);
bool cxHasHighCharacters(std::u16string_view AText);
// UTF-8 to UTF-16; a byte that is not valid UTF-8 becomes U+FFFD.
std::u16string cxUtf8ToUtf16(std::string_view AText);
// UTF-16 to UTF-8; a lone half of a surrogate pair becomes U+FFFD.
std::string cxUtf16ToUtf8(std::u16string_view AText);
// The text with every byte that is not valid UTF-8 replaced by U+FFFD.
std::string cxValidUtf8(std::string_view AText);

}  // namespace cx
