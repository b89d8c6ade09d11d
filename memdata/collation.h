#pragma once
// Locale-aware string order for searches, sorting and the views. The locale is the user's
// (LC_ALL, LC_COLLATE, LANG), Ukrainian when none is set or it is "C"/"POSIX".

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace memdata {

// Replaces the locale used from now on (an ICU or POSIX locale name such as "uk_UA").
void SetCollationLocale(const std::string& locale);
std::string CollationLocale();

// < 0, 0, > 0. Case ignored when asked (letter case only; accents still count).
int CompareUtf16(std::u16string_view a, std::u16string_view b, bool caseInsensitive);
int CompareUtf8(std::string_view a, std::string_view b, bool caseInsensitive);
// Windows-1251 text as stored in the tables.
int CompareCp1251(std::string_view a, std::string_view b, bool caseInsensitive);

// How finely a sort key tells strings apart: every difference, all but letter case (the
// order of the case-insensitive comparisons above), or base letters only (accents and case
// ignored).
enum class CollationStrength { Exact, CaseInsensitive, Primary };

// Appends the collation sort key of a string, without a terminating zero. Two keys of the same
// strength compare bytewise (a key that is a prefix of the other first) exactly as the strings
// compare with CompareUtf16/CompareCp1251 (Exact: case kept, CaseInsensitive: case ignored).
// A Primary key of a string that begins with another string begins with that string's key.
void AppendSortKeyUtf16(std::u16string_view s, CollationStrength strength, std::string& out);
void AppendSortKeyCp1251(std::string_view s, CollationStrength strength, std::string& out);

// How the collator sees each Windows-1251 character on its own, for sorting many strings
// quickly. `rank` orders the characters by their base letters (1-255; characters of equal rank
// differ at most in case or accent; 0 for a character the collator ignores). `single` is true
// for a character that collates as at most one base letter whatever surrounds it. For two
// strings of such characters whose rank sequences differ, comparing those sequences bytewise
// gives the collator's order; otherwise (equal ranks, or a character such as "№", which
// collates as "No") only the collator can tell.
struct TCp1251LetterOrder {
  std::array<std::uint8_t, 256> rank{};
  std::array<bool, 256> single{};
};
const TCp1251LetterOrder& Cp1251LetterOrder();

// The same keys for callers that only ask whether case counts; the key ends in a zero byte,
// so it also compares with strcmp.
void AppendSortKeyUtf16(std::u16string_view text, bool caseInsensitive, std::string& out);
std::string SortKeyUtf16(std::u16string_view text, bool caseInsensitive);

// Names of fields and resources compare without regard to letter case.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

// Equality by the same order, answered without the collator where bytes decide it: printable
// ASCII characters all weigh differently, so two such strings are equal only when their bytes
// are (or their letters apart from case, when case is ignored). Codes are compared this way
// on every re-filter and lookup.
bool EqualCp1251(std::string_view a, std::string_view b, bool caseInsensitive);

} // namespace memdata
