#include "memdata/codepage.h"

#include <array>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/utf8.h>
#include <unicode/utf16.h>

namespace memdata {
namespace {

// The upper half of the code page, taken once from ICU's converter so that the mapping is
// the library's, not a table typed in by hand.
struct Cp1251Tables {
  std::array<char16_t, 256> toUnicode{};
  // Reverse map for the upper half; index is the UTF-16 unit, value the byte (0 = none).
  std::array<std::uint8_t, 0x10000> fromUnicode{};

  Cp1251Tables() {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open("windows-1251", &status);
    for (int b = 0; b < 256; ++b) {
      char16_t unit = static_cast<char16_t>(b);
      if (b >= 0x80 && conv && U_SUCCESS(status)) {
        char in = static_cast<char>(b);
        UChar out[2] = {0, 0};
        UErrorCode st = U_ZERO_ERROR;
        int32_t n = ucnv_toUChars(conv, out, 2, &in, 1, &st);
        unit = (U_SUCCESS(st) && n == 1) ? out[0] : u'\uFFFD';
      }
      toUnicode[static_cast<std::size_t>(b)] = unit;
    }
    if (conv) ucnv_close(conv);
    for (int b = 0x80; b < 256; ++b) {
      char16_t u = toUnicode[static_cast<std::size_t>(b)];
      if (u != u'\uFFFD' && u >= 0x80) fromUnicode[u] = static_cast<std::uint8_t>(b);
    }
  }
};

const Cp1251Tables& Tables() {
  static const Cp1251Tables t;
  return t;
}

void AppendUtf8(char32_t cp, std::string& out) {
  char buf[4];
  int32_t len = 0;
  UBool err = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), len, 4, cp, err);
  if (!err) out.append(buf, static_cast<std::size_t>(len));
}

} // namespace

char16_t Cp1251ToUtf16Unit(std::uint8_t byte) { return Tables().toUnicode[byte]; }

std::string Cp1251ToUtf8(std::string_view cp1251) {
  bool ascii = true;
  for (unsigned char c : cp1251) ascii = ascii && c < 0x80;
  // Codes and numbers are ASCII; returning them as they are keeps short ones off the heap.
  if (ascii) return std::string(cp1251);
  const auto& t = Tables();
  std::string out;
  out.reserve(cp1251.size() * 2);
  for (unsigned char c : cp1251) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      AppendUtf8(t.toUnicode[c], out);
    }
  }
  return out;
}

void AppendCp1251AsUtf16(std::string_view cp1251, std::u16string& out) {
  const auto& t = Tables();
  out.reserve(out.size() + cp1251.size());
  for (unsigned char c : cp1251) out.push_back(t.toUnicode[c]);
}

namespace {

// Encodes into `out`; false when some character had no byte in the code page.
bool EncodeCp1251(std::string_view utf8, std::string& out) {
  const auto& t = Tables();
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  int32_t len = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  bool all = true;
  while (i < len) {
    if (s[i] < 0x80) {
      out.push_back(static_cast<char>(s[i++]));
      continue;
    }
    UChar32 cp = 0;
    U8_NEXT(s, i, len, cp);
    std::uint8_t b = 0;
    if (cp > 0 && cp < 0x10000) b = t.fromUnicode[static_cast<std::size_t>(cp)];
    out.push_back(b ? static_cast<char>(b) : '?');
    all = all && b != 0;
  }
  return all;
}

} // namespace

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  if (EncodeCp1251(utf8, out)) return out;
  // Text from elsewhere (a database, a keyboard) may spell a letter as a base letter and a
  // combining mark, "і" + U+0308 for "ї", which the code page has only as one character.
  // Composing (NFC) first gives the letter instead of "і?"; text that needs no composing
  // never gets here.
  UErrorCode st = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&st);
  if (U_FAILURE(st)) return out;
  const std::u16string text = Utf8ToUtf16(utf8);
  const auto* src = reinterpret_cast<const UChar*>(text.data());
  const auto len = static_cast<int32_t>(text.size());
  if (unorm2_isNormalized(nfc, src, len, &st) || U_FAILURE(st)) return out;
  // A few characters grow when normalised; three times the length always suffices.
  std::u16string composed(3 * text.size(), u'\0');
  st = U_ZERO_ERROR;
  const int32_t n = unorm2_normalize(nfc, src, len, reinterpret_cast<UChar*>(composed.data()),
                                     static_cast<int32_t>(composed.size()), &st);
  if (U_FAILURE(st)) return out;
  composed.resize(static_cast<std::size_t>(n));
  out.clear();
  EncodeCp1251(Utf16ToUtf8(composed), out);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 2);
  const auto* s = reinterpret_cast<const UChar*>(utf16.data());
  int32_t len = static_cast<int32_t>(utf16.size());
  int32_t i = 0;
  while (i < len) {
    UChar32 cp = 0;
    U16_NEXT(s, i, len, cp);
    if (U_IS_SURROGATE(cp)) cp = 0xFFFD;
    AppendUtf8(static_cast<char32_t>(cp), out);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  int32_t len = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  while (i < len) {
    UChar32 cp = 0;
    U8_NEXT(s, i, len, cp);
    if (cp < 0) cp = 0xFFFD;
    if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      out.push_back(static_cast<char16_t>(U16_LEAD(cp)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(cp)));
    }
  }
  return out;
}

} // namespace memdata
