#pragma once
// Locale-aware string order for searches, sorting and the views. The locale is the user's
// (LC_ALL, LC_COLLATE, LANG), Ukrainian when none is set or it is "C"/"POSIX".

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

// Appends the collation key of a text: comparing two keys byte by byte (memcmp, or strcmp,
// since a key ends in its only zero byte) gives the order of CompareUtf16 with the same case
// option. Sorting many texts builds one key per text instead of collating per comparison.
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
