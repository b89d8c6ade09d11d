#include "memdata/collation.h"

#include <cstdlib>
#include <memory>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include "memdata/codepage.h"

namespace memdata {
namespace {

std::string LocaleFromEnvironment() {
  for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      std::string s(v);
      if (s == "C" || s == "POSIX" || s.rfind("C.", 0) == 0) break;
      return s.substr(0, s.find_first_of(".@"));
    }
  }
  return "uk_UA";
}

struct Collators {
  std::string locale;
  UCollator* exact = nullptr;
  UCollator* caseless = nullptr;

  explicit Collators(std::string loc) : locale(std::move(loc)) {
    UErrorCode st = U_ZERO_ERROR;
    exact = ucol_open(locale.c_str(), &st);
    if (U_FAILURE(st)) {
      st = U_ZERO_ERROR;
      exact = ucol_open("uk_UA", &st);
    }
    st = U_ZERO_ERROR;
    caseless = ucol_clone(exact, &st);
    // Secondary strength drops the case level and keeps accents: "case ignored", nothing more.
    ucol_setStrength(caseless, UCOL_SECONDARY);
  }
  ~Collators() {
    ucol_close(exact);
    ucol_close(caseless);
  }
  Collators(const Collators&) = delete;
  Collators& operator=(const Collators&) = delete;
};

std::unique_ptr<Collators>& Current() {
  static std::unique_ptr<Collators> c = std::make_unique<Collators>(LocaleFromEnvironment());
  return c;
}

int Sign(UCollationResult r) { return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0); }

} // namespace

void SetCollationLocale(const std::string& locale) { Current() = std::make_unique<Collators>(locale); }

std::string CollationLocale() { return Current()->locale; }

int CompareUtf16(std::u16string_view a, std::u16string_view b, bool caseInsensitive) {
  if (a == b) return 0;
  const Collators& c = *Current();
  return Sign(ucol_strcoll(caseInsensitive ? c.caseless : c.exact, reinterpret_cast<const UChar*>(a.data()),
                           static_cast<int32_t>(a.size()), reinterpret_cast<const UChar*>(b.data()),
                           static_cast<int32_t>(b.size())));
}

int CompareUtf8(std::string_view a, std::string_view b, bool caseInsensitive) {
  if (a == b) return 0;
  const Collators& c = *Current();
  UErrorCode st = U_ZERO_ERROR;
  return Sign(ucol_strcollUTF8(caseInsensitive ? c.caseless : c.exact, a.data(), static_cast<int32_t>(a.size()),
                               b.data(), static_cast<int32_t>(b.size()), &st));
}

int CompareCp1251(std::string_view a, std::string_view b, bool caseInsensitive) {
  if (a == b) return 0;
  // Small strings are the rule (codes and names); convert on the stack when they fit.
  constexpr std::size_t kLocal = 256;
  char16_t ua[kLocal], ub[kLocal];
  if (a.size() <= kLocal && b.size() <= kLocal) {
    for (std::size_t i = 0; i < a.size(); ++i) ua[i] = Cp1251ToUtf16Unit(static_cast<std::uint8_t>(a[i]));
    for (std::size_t i = 0; i < b.size(); ++i) ub[i] = Cp1251ToUtf16Unit(static_cast<std::uint8_t>(b[i]));
    return CompareUtf16(std::u16string_view(ua, a.size()), std::u16string_view(ub, b.size()), caseInsensitive);
  }
  std::u16string wa, wb;
  AppendCp1251AsUtf16(a, wa);
  AppendCp1251AsUtf16(b, wb);
  return CompareUtf16(wa, wb, caseInsensitive);
}

void AppendSortKeyUtf16(std::u16string_view text, bool caseInsensitive, std::string& out) {
  const Collators& c = *Current();
  const UCollator* coll = caseInsensitive ? c.caseless : c.exact;
  const std::size_t start = out.size();
  // Keys run a little longer than the text for Cyrillic; one retry covers the rest.
  std::size_t room = text.size() * 3 + 16;
  for (;;) {
    out.resize(start + room);
    int32_t n = ucol_getSortKey(coll, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                                reinterpret_cast<uint8_t*>(out.data() + start), static_cast<int32_t>(room));
    if (n > 0 && static_cast<std::size_t>(n) <= room) {
      out.resize(start + static_cast<std::size_t>(n));
      return;
    }
    if (n <= 0) {  // ICU reports an internal failure as 0: keep the key empty but terminated
      out.resize(start + 1);
      out[start] = '\0';
      return;
    }
    room = static_cast<std::size_t>(n);
  }
}

std::string SortKeyUtf16(std::u16string_view text, bool caseInsensitive) {
  std::string key;
  AppendSortKeyUtf16(text, caseInsensitive, key);
  return key;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  bool ascii = true;
  for (unsigned char c : a) ascii = ascii && c < 0x80;
  for (unsigned char c : b) ascii = ascii && c < 0x80;
  if (ascii) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      auto lower = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; };
      if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
  }
  std::u16string ua = Utf8ToUtf16(a), ub = Utf8ToUtf16(b);
  UErrorCode st = U_ZERO_ERROR;
  return u_strCaseCompare(reinterpret_cast<const UChar*>(ua.data()), static_cast<int32_t>(ua.size()),
                          reinterpret_cast<const UChar*>(ub.data()), static_cast<int32_t>(ub.size()), U_FOLD_CASE_DEFAULT,
                          &st) == 0;
}

bool EqualCp1251(std::string_view a, std::string_view b, bool caseInsensitive) {
  if (a == b) return true;
  auto printableAscii = [](std::string_view s) {
    for (unsigned char ch : s)
      if (ch < 0x20 || ch > 0x7E) return false;
    return true;
  };
  if (printableAscii(a) && printableAscii(b)) {
    if (!caseInsensitive || a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      auto lower = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; };
      if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
  }
  return CompareCp1251(a, b, caseInsensitive) == 0;
}

} // namespace memdata
