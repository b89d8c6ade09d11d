#pragma once
// The localisation table that translates the built-in texts of our controls
// (controls/texts.h): an INI text with one section per language, named by its Windows
// locale identifier ([1058] Ukrainian, [1049] Russian), and one line per text,
//     TextName="translated text"
// in the section's code page (Windows-1251 for both). In a value, " \n" (or " \N") is a
// line break and "\\n" a literal backslash and n; the first and the last character, the
// enclosing quotes, are dropped.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/embedded.h"

namespace l10n {

inline constexpr int kUkrainian = 1058;
inline constexpr int kRussian = 1049;

// Type and name of the table among the program's embedded resources.
inline constexpr std::string_view kTableResource = "CXLOCALIZATION";

// A table that cannot be loaded: missing, or a section that names no locale.
class LocalizationError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TextEntry {
  std::string name;  // UTF-8
  std::string value; // UTF-8, escapes resolved, enclosing quotes dropped
};

class Language {
public:
  int LocaleId() const noexcept { return localeId_; }
  // The locale the identifier stands for ("uk_UA"); languages are selected by it.
  const std::string& LocaleName() const noexcept { return localeName_; }
  // Code page the section was read in.
  int CodePage() const noexcept { return codePage_; }

  // The translation of a text name, matched without regard to case.
  std::optional<std::string_view> Find(std::string_view textName) const;

  // Sorted by name without regard to case; a name repeated in the section counts once,
  // with its first value.
  const std::vector<TextEntry>& Entries() const noexcept { return entries_; }

private:
  friend class Localizer;
  int localeId_ = 0;
  std::string localeName_;
  int codePage_ = 0;
  std::vector<TextEntry> entries_;
};

class Localizer {
public:
  // Reads a table. Throws LocalizationError when a section name other than
  // "Custom Resource Strings" is not an integer. No language is selected afterwards.
  static Localizer Load(std::string_view table);

  // Reads the table embedded as type and name CXLOCALIZATION. Throws LocalizationError
  // when there is none.
  static Localizer LoadFromResources(const embedded::Registry& resources = embedded::Program());

  // In file order; a section that appears twice is read as one.
  const std::vector<Language>& Languages() const noexcept { return languages_; }

  // The entries of a section "Custom Resource Strings", as stored (Windows-1251 decoded,
  // nothing else done to them).
  const std::vector<TextEntry>& CustomResourceStrings() const noexcept { return custom_; }

  // Selects the first language whose locale is that of the identifier, or none when the
  // table has no such section. When the selection changes, every built-in text of the
  // controls is translated anew (a text without an entry reads English) and the controls
  // are told. Returns the selected language.
  const Language* SelectLocale(int localeId);

  const Language* Selected() const noexcept {
    return selected_ ? &languages_[*selected_] : nullptr;
  }

private:
  std::vector<Language> languages_;
  std::vector<TextEntry> custom_;
  std::optional<std::size_t> selected_;
};

// The locale name of a Windows locale identifier ("uk_UA" for 1058); for an identifier
// that names no known locale, "#" and the number, so that it still matches only itself.
std::string LocaleNameOf(int localeId);

// The default single-byte ("ANSI") code page of a locale: 1251 for the Cyrillic ones.
int AnsiCodePageOf(int localeId);

} // namespace l10n
