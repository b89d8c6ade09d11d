/*
 * Holds the provider-independent part of the export: message texts, platform values, the packed
 * style record, per-file style tables, pixel scales, the provider base and registry, value
 * dispatch and text helpers. A caller gets a provider for a type number from TcxExport::Provider,
 * which looks through the registered classes. Values go to it through cxExportValue, which turns
 * each value kind into one typed Put call. Styles are shared through a manager kept per file name.
 * Process-wide state sits in globals and function statics: the translator, the colours, the
 * default style, the manager map and the class list. No lock guards any of them.
 */
#include "export/export_framework.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "export/csv_provider.h"
#include "export/xls_provider.h"
#include "export/xlsx_provider.h"

namespace cx {

// ---------------------------------------------------------------------------------------
// Errors and their texts

namespace {
// While this is null, cxGetResourceString returns the built-in English text.
TcxResourceTranslator gTranslator = nullptr;
}  // namespace

void cxSetResourceTranslator(TcxResourceTranslator ATranslator) { gTranslator = ATranslator; }

std::string cxGetResourceString(const TcxResourceString& AString) {
  return gTranslator ? gTranslator(AString) : std::string(AString.Text);
}

// Only the first "%d" is replaced, and the search runs on the translated text. For example,
// scxUnsupportedExport with 7 gives "Unsupported export type: 7".
std::string cxFormatResourceString(const TcxResourceString& AString, long long ANumber) {
  std::string text = cxGetResourceString(AString);
  const auto at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(ANumber));
  return text;
}

// From IndexOfEx, the number in the message is the value that was searched for, not an index.
EListError::EListError(long long AIndex)
    : std::out_of_range(cxFormatResourceString(scxListIndexError, AIndex)) {}

// ---------------------------------------------------------------------------------------
// Platform facts

namespace {
TcxSystemColors gSystemColors;
// 96 holds until the GUI calls cxSetScreenPixelsPerInch.
int gPixelsPerInch = 96;
}  // namespace

void cxSetSystemColors(const TcxSystemColors& AColors) { gSystemColors = AColors; }
const TcxSystemColors& cxSystemColors() { return gSystemColors; }
void cxSetScreenPixelsPerInch(int APixelsPerInch) { gPixelsPerInch = APixelsPerInch; }
int cxScreenPixelsPerInch() { return gPixelsPerInch; }

// ---------------------------------------------------------------------------------------
// The cell style record

void cxSetFontName(TcxCacheCellStyle& AStyle, std::u16string_view AName) {
  // Staging the name in a zeroed array clears every unit after it, so a 40-unit name keeps 31
  // units and a zero. The copy goes byte-wise to the field offset because the packed field sits at
  // offset 1 and is not aligned for char16_t.
  char16_t name[32] = {};
  const std::size_t n = std::min<std::size_t>(AName.size(), 31);
  std::copy_n(AName.data(), n, name);
  std::memcpy(reinterpret_cast<unsigned char*>(&AStyle) + offsetof(TcxCacheCellStyle, FontName), name,
              sizeof(name));
}

std::u16string cxGetFontName(const TcxCacheCellStyle& AStyle) {
  // If the field holds no zero, all 32 units are taken.
  char16_t name[32];
  std::memcpy(name, reinterpret_cast<const unsigned char*>(&AStyle) + offsetof(TcxCacheCellStyle, FontName),
              sizeof(name));
  std::size_t n = 0;
  while (n < 32 && name[n] != 0) ++n;
  return std::u16string(name, n);
}

// Example: bytes {1, 2} give 1 after the first step, then 1 rotated to 32, xor 2, which is 34. The
// order of the bytes matters.
std::uint32_t cxGetHashCode(const void* AData, std::size_t ASize) {
  const auto* p = static_cast<const std::uint8_t*>(AData);
  std::uint32_t hash = 0;
  for (std::size_t i = 0; i < ASize; ++i) hash = ((hash << 5) | (hash >> 27)) ^ p[i];
  return hash;
}

namespace {
TcxCacheCellStyle MakeDefaultStyle() {
  const TcxSystemColors& colors = cxSystemColors();
  TcxCacheCellStyle s;
  // Zero-filling gives every one of the 128 hashed bytes a defined value, which the hash and
  // memcmp in RegisterStyle depend on.
  std::memset(&s, 0, sizeof(s));
  s.AlignText = catCenter;
  cxSetFontName(s, u"Tahoma");
  s.FontStyle = 0;
  s.FontColor = colors.BtnText;
  s.FontSize = 8;
  s.FontCharset = 0;
  for (auto& border : s.Borders) {
    border.NoLine = false;
    border.LineWidth = 1;
    border.LineColor = colors.BtnShadow;
  }
  s.BrushStyle = cbsSolid;
  s.BrushBkColor = colors.Window;
  s.BrushFgColor = 0;
  s.Format = 0;
  s.SingleLine = false;
  // The hash is filled in when the style is registered.
  s.HashCode = 0;
  return s;
}
}  // namespace

const TcxCacheCellStyle& cxDefaultCellStyle() {
  static const TcxCacheCellStyle style = MakeDefaultStyle();
  return style;
}

// ---------------------------------------------------------------------------------------
// The style table of one output file

namespace {
// The managers of the files being written, by file name.
std::map<std::string, TcxExportStyleManager*>& StyleManagers() {
  // Entries are raw pointers. Destroy removes its own entry before deleting the manager.
  static std::map<std::string, TcxExportStyleManager*> managers;
  return managers;
}
}  // namespace

TcxExportStyleManager* TcxExportStyleManager::Create() {
  throw EcxExportData(cxGetResourceString(scxStyleManagerCreate));
}

TcxExportStyleManager::TcxExportStyleManager(std::string AFileName) : FFileName(std::move(AFileName)) {}

TcxExportStyleManager::~TcxExportStyleManager() = default;

TcxExportStyleManager* TcxExportStyleManager::GetInstance(const std::string& AFileName) {
  auto& managers = StyleManagers();
  // A further holder gets a copy of the default style registered, which returns the existing index
  // when it is already there, and then counts as one more holder. A new manager starts with one
  // holder and no styles.
  if (auto it = managers.find(AFileName); it != managers.end()) {
    TcxExportStyleManager* manager = it->second;
    TcxCacheCellStyle style = cxDefaultCellStyle();
    manager->RegisterStyle(style);
    ++manager->FRefCount;
    return manager;
  }
  auto* manager = new TcxExportStyleManager(AFileName);
  managers.emplace(AFileName, manager);
  return manager;
}

void TcxExportStyleManager::Destroy() {
  if (FRefCount != 0) throw EcxExportData(cxGetResourceString(scxStyleManagerKill));
  StyleManagers().erase(FFileName);
  // The caller's pointer, and every other copy of it, is dead after this.
  delete this;
}

void TcxExportStyleManager::Clear() {
  // The holder that brings the count to zero erases the map entry and deletes the manager through
  // Destroy.
  if (--FRefCount > 0) return;
  // No provider of this program exports images, so there is no list of exported images to
  // empty here.
  Destroy();
}

const TcxCacheCellStyle* TcxExportStyleManager::GetStyle(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EListError(AIndex);
  // Each record sits in its own heap block, so the returned pointer survives later registrations
  // that grow the vector.
  return FStyles[static_cast<std::size_t>(AIndex)].get();
}

TcxCacheCellStyle TcxExportStyleManager::GetItem(int AIndex) const { return *GetStyle(AIndex); }

int TcxExportStyleManager::RegisterStyle(TcxCacheCellStyle& AStyle) {
  // The search is linear. The hash only filters; memcmp over the 128 bytes decides, because two
  // different records can share a hash.
  AStyle.HashCode = cxGetHashCode(&AStyle, cxStyleHashedSize);
  for (std::size_t i = 0; i < FStyles.size(); ++i) {
    const TcxCacheCellStyle& s = *FStyles[i];
    if (s.HashCode == AStyle.HashCode && std::memcmp(&s, &AStyle, cxStyleHashedSize) == 0)
      return static_cast<int>(i);
  }
  FStyles.push_back(std::make_unique<TcxCacheCellStyle>(AStyle));
  return Count() - 1;
}

// ---------------------------------------------------------------------------------------
// Integer list and boundary scale

void TcxExportIntList::MakeRoom() {
  // Two free places before every addition, so a pair never grows the list twice.
  if (FItems.capacity() - FItems.size() >= 2) return;
  // Example: with 1024 items and no free place, the capacity grows to 2048. An empty list reserves
  // 1024 at once.
  FItems.reserve(std::max<std::size_t>(FItems.size() * 2, 1024));
}

void TcxExportIntList::Add(std::intptr_t AValue) {
  MakeRoom();
  FItems.push_back(AValue);
}

void TcxExportIntList::AddPairs(std::intptr_t AValue1, std::intptr_t AValue2) {
  MakeRoom();
  FItems.push_back(AValue1);
  FItems.push_back(AValue2);
}

std::intptr_t TcxExportIntList::GetItem(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EListError(AIndex);
  return FItems[static_cast<std::size_t>(AIndex)];
}

void TcxExportIntList::SetItem(int AIndex, std::intptr_t AValue) {
  if (AIndex < 0 || AIndex >= Count()) throw EListError(AIndex);
  FItems[static_cast<std::size_t>(AIndex)] = AValue;
}

void TcxExportScale::Arrange() {
  // Example: {30, 0, 10, 30} becomes {0, 10, 30}. IndexOfEx needs this order for its binary
  // search.
  std::sort(FItems.begin(), FItems.end());
  FItems.erase(std::unique(FItems.begin(), FItems.end()), FItems.end());
}

// VisibleCount is Count() - 1 and is used as an inclusive last index, so the whole list is
// searched.
int TcxExportScale::IndexOf(std::intptr_t AItem) const { return IndexOfEx(AItem, 0, VisibleCount()); }

int TcxExportScale::IndexOfEx(std::intptr_t AValue, int AFirstIndex, int ALastIndex) const {
  // Out-of-range bounds are clamped, so a wide range only narrows to the list.
  int lo = std::max(AFirstIndex, 0);
  int hi = std::min(ALastIndex, Count() - 1);
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const std::intptr_t v = FItems[static_cast<std::size_t>(mid)];
    if (v < AValue) {
      lo = mid + 1;
    } else if (v == AValue) {
      return mid;
    } else {
      hi = mid - 1;
    }
  }
  throw EListError(static_cast<long long>(AValue));
}

void TcxExportScale::GetPosition(std::intptr_t AValue1, std::intptr_t AValue2, int& AIndex1,
                                 int& AIndex2) const {
  AIndex1 = IndexOf(AValue1);
  // The second search starts at the first index, so AValue2 must be a boundary at or after
  // AValue1, or the call throws.
  AIndex2 = IndexOfEx(AValue2, AIndex1, Count() - 1);
}

void TcxExportScale::GetPositionEx(std::intptr_t AValue1, std::intptr_t AValue2, int AFirstIndex,
                                   int ALastIndex, int& AIndex1, int& AIndex2) const {
  AIndex1 = IndexOfEx(AValue1, AFirstIndex, ALastIndex);
  AIndex2 = IndexOfEx(AValue2, AIndex1, ALastIndex);
}

// Example: for {0, 64, 100}, GetDelta(1) is 36. The last index has no next item, and GetItem
// throws for it.
std::intptr_t TcxExportScale::GetDelta(int AIndex) const { return GetItem(AIndex + 1) - GetItem(AIndex); }

// ---------------------------------------------------------------------------------------
// Providers and their registry

TcxCustomExportProvider::TcxCustomExportProvider(const std::string& AFileName)
    : FFileName(cxUnifyFileName(AFileName)) {}

TcxCustomExportProvider::~TcxCustomExportProvider() = default;

// Derived classes answer their own interfaces and fall back to this one. An unknown identity
// leaves *AObj null.
bool TcxCustomExportProvider::QueryInterface(const TcxGUID& AIID, void** AObj) {
  if (AIID == IcxUnknown::IID) {
    *AObj = static_cast<IcxUnknown*>(this);
    AddRef();
    return true;
  }
  *AObj = nullptr;
  return false;
}

int TcxCustomExportProvider::AddRef() { return ++FRefCount; }

int TcxCustomExportProvider::Release() {
  // The count starts at 0, and the first count comes from the TcxIntf that Create returns.
  // BeforeDestruction runs while the object is still whole, so a derived override can still use
  // its members.
  const int count = --FRefCount;
  if (count == 0) {
    BeforeDestruction();
    delete this;
  }
  return count;
}

namespace {
std::vector<const TcxExportProviderClass*>& ProviderClasses() {
  // Built on first use with XLS, XLSX and CSV, in that order; RegisterProviderClass appends after
  // them.
  static std::vector<const TcxExportProviderClass*> classes = [] {
    std::vector<const TcxExportProviderClass*> list;
    list.push_back(&TcxXLSExportProvider::ClassInfo());
    list.push_back(&TcxXLSXExportProvider::ClassInfo());
    list.push_back(&TcxCSVExportProvider::ClassInfo());
    return list;
  }();
  return classes;
}
}  // namespace

TcxIntf<IcxExportProvider> TcxExport::Provider(int AExportType, const std::string& AFileName) {
  for (const TcxExportProviderClass* c : ProviderClasses()) {
    // The first class answering the type wins. An unknown type throws, and its number goes into
    // the message.
    if (c->ExportType() == AExportType) return c->Create(AFileName);
  }
  throw EcxExportData(cxFormatResourceString(scxUnsupportedExport, AExportType));
}

bool TcxExport::RegisterProviderClass(const TcxExportProviderClass* AProviderClass) {
  // ExportName may be missing; SupportExportTypes then reports an empty name.
  if (!AProviderClass || !AProviderClass->ExportType || !AProviderClass->Create) return false;
  auto& classes = ProviderClasses();
  for (const TcxExportProviderClass* c : classes) {
    // A class is rejected when it is already in the list or when another class answers the same
    // type.
    if (c == AProviderClass || c->ExportType() == AProviderClass->ExportType()) return false;
  }
  classes.push_back(AProviderClass);
  return true;
}

void TcxExport::SupportExportTypes(const std::function<void(int, const std::string&)>& EnumSupportTypes) {
  for (const TcxExportProviderClass* c : ProviderClasses())
    EnumSupportTypes(c->ExportType(), c->ExportName ? c->ExportName() : std::string());
}

void TcxExport::SupportTypes(const std::function<void(int)>& EnumFunc) {
  for (const TcxExportProviderClass* c : ProviderClasses()) EnumFunc(c->ExportType());
}

// ---------------------------------------------------------------------------------------
// The PutValue dispatch

void cxExportValue(IcxExportProvider& AProvider, int ACol, int ARow, const ExportValue& AValue) {
  switch (AValue.kind()) {
    case ExportValue::Kind::Boolean:
      AProvider.PutBoolean(ACol, ARow, AValue.AsBoolean());
      break;
    case ExportValue::Kind::Int32:
      AProvider.PutInteger(ACol, ARow, AValue.AsInt32());
      break;
    case ExportValue::Kind::Int64:
      // There is no 64-bit integer put, so the value goes as a double.
      AProvider.PutFloat(ACol, ARow, static_cast<double>(AValue.AsInt64()));
      break;
    case ExportValue::Kind::Double:
      AProvider.PutFloat(ACol, ARow, AValue.AsDouble());
      break;
    case ExportValue::Kind::Currency:
      AProvider.PutCurrency(ACol, ARow, AValue.AsCurrency());
      break;
    case ExportValue::Kind::Decimal:
      // An exact currency amount (value × 10,000) is used when the decimal converts to one.
      // Otherwise the value goes as a double. Either way, the recursion goes one level deep.
      if (const auto currency = AValue.AsDecimal().ToCurrency())
        cxExportValue(AProvider, ACol, ARow, ExportValue::Currency(*currency));
      else
        cxExportValue(AProvider, ACol, ARow, ExportValue::Double(AValue.AsDecimal().ToDouble()));
      break;
    case ExportValue::Kind::DateTime:
      AProvider.PutDateTime(ACol, ARow, AValue.AsDateTime());
      break;
    case ExportValue::Kind::Text:
      // Carriage returns are stripped from 8-bit text only; wide text passes as given.
      AProvider.PutText(ACol, ARow, cxRemoveCarriageReturns(AValue.AsText()));
      break;
    case ExportValue::Kind::WideText:
      AProvider.PutWideText(ACol, ARow, AValue.AsWideText());
      break;
    case ExportValue::Kind::Empty:
    // Nothing is put, so the cell keeps whatever it held.
    case ExportValue::Kind::Null:
      break;
  }
}

// ---------------------------------------------------------------------------------------
// Decimal conversions

namespace {
int BcdDigit(const ExportBcd& ABcd, int AIndex) {
  const std::uint8_t b = ABcd.Fraction[static_cast<std::size_t>(AIndex / 2)];
  // Two digits per byte, high nibble first: byte 0x12 holds digit 0 = 1 and digit 1 = 2.
  return (AIndex % 2 == 0) ? (b >> 4) : (b & 0x0F);
}
}  // namespace

std::optional<std::int64_t> ExportBcd::ToCurrency() const {
  const int digits = std::min<int>(Precision, 64);
  // The low six bits give the places after the point; bit 0x80 marks a negative value.
  const int places = SignSpecialPlaces & 0x3F;
  if (places > digits) return std::nullopt;
  // Magnitude × 10,000, accumulated as an unsigned value so that the lowest amount fits.
  std::uint64_t magnitude = 0;
  // A negative amount may reach 2^63, so INT64_MIN can be produced.
  const std::uint64_t limit = (SignSpecialPlaces & 0x80) ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull;
  // Digits past the fourth decimal place must be zero. Example: Precision 6, places 2, digits
  // 123456 (1234.56): kept = 6, magnitude 123456, and the loop below scales it to 12345600.
  const int kept = digits - places + std::min(places, 4);
  for (int i = 0; i < digits; ++i) {
    const int d = BcdDigit(*this, i);
    if (d > 9) return std::nullopt;
    if (i >= kept) {
      if (d != 0) return std::nullopt;  // more than four decimals: not exact as currency
      continue;
    }
    // This check keeps magnitude × 10 + d within the limit.
    if (magnitude > (limit - static_cast<std::uint64_t>(d)) / 10) return std::nullopt;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(d);
  }
  for (int i = std::min(places, 4); i < 4; ++i) {
    if (magnitude > limit / 10) return std::nullopt;
    magnitude *= 10;
  }
  // The unsigned negation followed by the cast turns a magnitude of 2^63 into INT64_MIN.
  if (SignSpecialPlaces & 0x80) return static_cast<std::int64_t>(0 - magnitude);
  return static_cast<std::int64_t>(magnitude);
}

double ExportBcd::ToDouble() const {
  const int digits = std::min<int>(Precision, 64);
  const int places = SignSpecialPlaces & 0x3F;
  // Digits with a decimal exponent, so the library rounds correctly once.
  std::string text;
  if (SignSpecialPlaces & 0x80) text.push_back('-');
  for (int i = 0; i < digits; ++i) text.push_back(static_cast<char>('0' + std::min(BcdDigit(*this, i), 9)));
  if (digits == 0) text.push_back('0');
  // Example: digits 123456 with 2 places give "123456e-2", which parses as 1234.56. No digits give
  // "0e-N", which is 0.
  text += "e-" + std::to_string(places);
  double value = 0;
  // If the parse fails, value keeps its 0.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// ---------------------------------------------------------------------------------------
// Text helpers

std::string cxRemoveCarriageReturns(std::string_view AText) {
  std::string out;
  out.reserve(AText.size());
  for (char c : AText)
    if (c != '\r') out.push_back(c);
  return out;
}

std::u16string cxRemoveCarriageReturns(std::u16string_view AText) {
  std::u16string out;
  out.reserve(AText.size());
  for (char16_t c : AText)
    if (c != u'\r') out.push_back(c);
  return out;
}

namespace {
#ifdef _WIN32
constexpr char kPathDelimiter = '\\';
#else
constexpr char kPathDelimiter = '/';
#endif
}  // namespace

std::string cxExtractFileNamePart(std::string_view APath) {
  // Only this platform's delimiter splits, so on Windows the name should pass through
  // cxUnifyFileName first. Example: "dir/a.csv" gives "a.csv" elsewhere.
  const auto at = APath.find_last_of(kPathDelimiter);
  return std::string(at == std::string_view::npos ? APath : APath.substr(at + 1));
}

std::string cxUnifyFileName(std::string_view AFileName) {
  std::string out(AFileName);
#ifdef _WIN32
  std::replace(out.begin(), out.end(), '/', '\\');
#endif
  return out;
}

bool cxHasHighCharacters(std::string_view AText) {
  // The cast is needed because char may be signed, which would make high bytes negative.
  return std::any_of(AText.begin(), AText.end(), [](char c) { return static_cast<unsigned char>(c) >= 128; });
}

bool cxHasHighCharacters(std::u16string_view AText) {
  return std::any_of(AText.begin(), AText.end(), [](char16_t c) { return c >= 128; });
}

std::u16string cxUtf8ToUtf16(std::string_view AText) {
  std::u16string out;
  out.reserve(AText.size());
  const auto* s = reinterpret_cast<const std::uint8_t*>(AText.data());
  const auto length = static_cast<std::int32_t>(AText.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    // U8_NEXT returns a negative value for an ill-formed sequence and steps past it.
    if (c < 0) c = 0xFFFD;
    if (c <= 0xFFFF) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // A code point above U+FFFF becomes a surrogate pair: U+1F600 becomes D83D DE00.
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return out;
}

std::string cxUtf16ToUtf8(std::u16string_view AText) {
  std::string out;
  out.reserve(AText.size());
  const auto length = static_cast<std::int32_t>(AText.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U16_NEXT(AText.data(), i, length, c);
    // U16_NEXT returns a lone surrogate as it stands, and UTF-8 may not encode one.
    if (U_IS_SURROGATE(c)) c = 0xFFFD;  // a lone half of a pair
    std::uint8_t bytes[4];
    std::int32_t n = 0;
    // UTF-8 takes at most four bytes per code point, which the buffer holds.
    U8_APPEND_UNSAFE(bytes, n, c);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
  }
  return out;
}

std::string cxValidUtf8(std::string_view AText) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(AText.data());
  const auto length = static_cast<std::int32_t>(AText.size());
  std::string out;
  out.reserve(AText.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c >= 0) {
      // Valid sequences are copied byte for byte; each ill-formed step that U8_NEXT reports yields
      // one replacement.
      out.append(AText.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    } else {
      out.append("\xEF\xBF\xBD");  // U+FFFD
    }
  }
  return out;
}

}  // namespace cx
