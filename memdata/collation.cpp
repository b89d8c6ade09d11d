#include "memdata/collation.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>
#include <unicode/ucol.h>
#include <unicode/uset.h>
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

// Dictionaries (and the word sort of the platform the tables come from) read the apostrophe
// and the hyphen inside a word as no letter at all: "Марківська" comes before "Мар'янівська",
// which the library's order puts first because it sorts "'" before every letter. Appended to
// the locale's own rules, this makes the three apostrophes and the hyphens weigh nothing at
// the first level: a name with them sorts where it would without them, and after the same
// name written without them. The apostrophes differ from one another only as letter case
// does, and so do the hyphens, so a search that ignores case finds "Мар'янівка" written with
// either apostrophe. Spaces, dots, digits and "№" keep the library's order.
void LeaveWordMarksOutOfTheLetters(UCollator*& collator) {
  auto quoted = [](char16_t c) { return std::u16string(u"'") + c + u"'"; };
  const std::u16string marks = u"&[last primary ignorable]<<" + std::u16string(u"''") + u"<<<" + quoted(u'\u2019') +
                               u"<<<" + quoted(u'\u02BC') + u"<<" + quoted(u'-') + u"<<<" + quoted(u'\u2010') + u"<<<" +
                               quoted(u'\u2011');
  int32_t length = 0;
  const UChar* own = ucol_getRules(collator, &length);
  std::u16string rules(reinterpret_cast<const char16_t*>(own), static_cast<std::size_t>(length));
  rules += marks;
  UParseError where{};
  UErrorCode st = U_ZERO_ERROR;
  UCollator* tailored = ucol_openRules(reinterpret_cast<const UChar*>(rules.data()), static_cast<int32_t>(rules.size()),
                                       UCOL_DEFAULT, UCOL_DEFAULT_STRENGTH, &where, &st);
  // A locale whose own rules do not take ours keeps the library's order.
  if (U_FAILURE(st)) return;
  ucol_close(collator);
  collator = tailored;
}

struct Collators {
  std::string locale;
  UCollator* exact = nullptr;
  UCollator* caseless = nullptr;
  UCollator* primary = nullptr;
  TCp1251LetterOrder letters;
  bool lettersReady = false;

  explicit Collators(std::string loc) : locale(std::move(loc)) {
    UErrorCode st = U_ZERO_ERROR;
    exact = ucol_open(locale.c_str(), &st);
    if (U_FAILURE(st)) {
      st = U_ZERO_ERROR;
      exact = ucol_open("uk_UA", &st);
    }
    LeaveWordMarksOutOfTheLetters(exact);
    st = U_ZERO_ERROR;
    caseless = ucol_clone(exact, &st);
    // Secondary strength drops the case level and keeps accents: "case ignored", nothing more.
    ucol_setStrength(caseless, UCOL_SECONDARY);
    st = U_ZERO_ERROR;
    primary = ucol_clone(exact, &st);
    ucol_setStrength(primary, UCOL_PRIMARY);
  }
  ~Collators() {
    ucol_close(exact);
    ucol_close(caseless);
    ucol_close(primary);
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

void AppendSortKeyUtf16(std::u16string_view s, CollationStrength strength, std::string& out) {
  const Collators& c = *Current();
  const UCollator* coll = strength == CollationStrength::Exact             ? c.exact
                          : strength == CollationStrength::CaseInsensitive ? c.caseless
                                                                           : c.primary;
  const auto* src = reinterpret_cast<const UChar*>(s.data());
  auto len = static_cast<int32_t>(s.size());
  // Keys of names and codes fit on the stack; the call tells the size of a longer one.
  std::uint8_t local[512];
  int32_t need = ucol_getSortKey(coll, src, len, local, static_cast<int32_t>(sizeof local));
  if (need <= 0) return;
  if (static_cast<std::size_t>(need) <= sizeof local) {
    out.append(reinterpret_cast<const char*>(local), static_cast<std::size_t>(need) - 1);  // without the terminating zero
    return;
  }
  std::vector<std::uint8_t> big(static_cast<std::size_t>(need));
  need = ucol_getSortKey(coll, src, len, big.data(), static_cast<int32_t>(big.size()));
  if (need > 0) out.append(reinterpret_cast<const char*>(big.data()), std::min(big.size(), static_cast<std::size_t>(need)) - 1);
}

void AppendSortKeyCp1251(std::string_view s, CollationStrength strength, std::string& out) {
  // Sorting makes a key for every record: look the code page up in a table of our own.
  static const std::array<char16_t, 256> units = [] {
    std::array<char16_t, 256> a{};
    for (int b = 0; b < 256; ++b) a[static_cast<std::size_t>(b)] = Cp1251ToUtf16Unit(static_cast<std::uint8_t>(b));
    return a;
  }();
  constexpr std::size_t kLocal = 256;
  if (s.size() <= kLocal) {
    char16_t u[kLocal];
    for (std::size_t i = 0; i < s.size(); ++i) u[i] = units[static_cast<std::uint8_t>(s[i])];
    AppendSortKeyUtf16(std::u16string_view(u, s.size()), strength, out);
    return;
  }
  std::u16string w;
  AppendCp1251AsUtf16(s, w);
  AppendSortKeyUtf16(w, strength, out);
}

const TCp1251LetterOrder& Cp1251LetterOrder() {
  Collators& c = *Current();
  if (c.lettersReady) return c.letters;
  TCp1251LetterOrder& out = c.letters;
  std::array<char16_t, 256> units{};
  std::array<std::string, 256> keys;
  std::array<int, 256> bytes{};
  for (int b = 0; b < 256; ++b) {
    bytes[static_cast<std::size_t>(b)] = b;
    units[static_cast<std::size_t>(b)] = Cp1251ToUtf16Unit(static_cast<std::uint8_t>(b));
    AppendSortKeyUtf16(std::u16string_view(&units[static_cast<std::size_t>(b)], 1), CollationStrength::Primary,
                       keys[static_cast<std::size_t>(b)]);
  }
  std::stable_sort(bytes.begin(), bytes.end(),
                   [&keys](int x, int y) { return keys[static_cast<std::size_t>(x)] < keys[static_cast<std::size_t>(y)]; });
  int rank = 0;
  const std::string* previous = nullptr;
  for (int b : bytes) {
    const std::string& k = keys[static_cast<std::size_t>(b)];
    out.rank[static_cast<std::size_t>(b)] = 0;
    if (k.empty()) continue;
    if (!previous || k != *previous) ++rank;
    previous = &k;
    out.rank[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(std::min(rank, 255));
  }
  // A character is a single letter unless it expands into several collation elements or is
  // the second or later character of a contraction (or context) that this code page can spell.
  // Numeric collation reads runs of digits as numbers, which no table of characters can follow.
  UErrorCode st = U_ZERO_ERROR;
  bool numeric = ucol_getAttribute(c.exact, UCOL_NUMERIC_COLLATION, &st) == UCOL_ON;
  USet* contractions = uset_openEmpty();
  USet* expansions = uset_openEmpty();
  st = U_ZERO_ERROR;
  ucol_getContractionsAndExpansions(c.exact, contractions, expansions, true, &st);
  bool known = U_SUCCESS(st) && !numeric && rank < 255;
  std::array<bool, 256> laterInContraction{};
  if (known) {
    auto byteOf = [&units](UChar u) {
      for (int b = 0; b < 256; ++b)
        if (units[static_cast<std::size_t>(b)] == u) return b;
      return -1;
    };
    int32_t items = uset_getItemCount(contractions);
    for (int32_t i = 0; i < items && known; ++i) {
      UChar32 from = 0, to = 0;
      UChar text[64];
      UErrorCode ist = U_ZERO_ERROR;
      int32_t len = uset_getItem(contractions, i, &from, &to, text, 64, &ist);
      if (U_FAILURE(ist)) {
        known = false;
        break;
      }
      if (len <= 1) continue;
      std::vector<int> spelled;
      for (int32_t k = 0; k < len; ++k) spelled.push_back(byteOf(text[k]));
      if (std::find(spelled.begin(), spelled.end(), -1) != spelled.end()) continue;
      for (std::size_t k = 1; k < spelled.size(); ++k) laterInContraction[static_cast<std::size_t>(spelled[k])] = true;
    }
  }
  for (int b = 0; b < 256; ++b) {
    auto i = static_cast<std::size_t>(b);
    out.single[i] = known && !laterInContraction[i] && !uset_contains(expansions, units[i]);
  }
  uset_close(contractions);
  uset_close(expansions);
  c.lettersReady = true;
  return out;
}

void AppendSortKeyUtf16(std::u16string_view text, bool caseInsensitive, std::string& out) {
  AppendSortKeyUtf16(text, caseInsensitive ? CollationStrength::CaseInsensitive : CollationStrength::Exact, out);
  out.push_back('\0');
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
