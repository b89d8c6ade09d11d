/*
 * Parses the localisation table into Language objects whose texts are decoded to UTF-8 and sorted
 * for case-insensitive lookup. The table is INI-style text with one section per numeric Windows
 * locale id plus a section of custom strings. Load splits the text into lines, groups the entries
 * by section, picks each section's code page from its locale through ICU and decodes with that
 * page. SelectLocale chooses the Language whose ICU locale name matches and hands its Find to the
 * controls as their translation source, but only when the selection actually changes.
 */
#include "app/localizer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <map>
#include <memory>
#include <unicode/ucnv.h>
#include <unicode/uloc.h>
#include <unicode/utf8.h>

#include "base/strings.h"
#include "controls/texts.h"
#include "memdata/codepage.h"

namespace l10n {
namespace {

constexpr std::string_view kCustomSection = "Custom Resource Strings";

char FoldAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Only ASCII letters fold, so this order agrees with EqualNoCase. Both the sort in Load and the
// search in Language::Find depend on that agreement.
bool LessNoCase(std::string_view a, std::string_view b) noexcept {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(FoldAscii(x)) < static_cast<unsigned char>(FoldAscii(y));
  });
}

bool EqualNoCase(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldAscii(x) == FoldAscii(y);
         });
}

// Blanks and control characters at either end do not belong to a line's content.
std::string_view Trim(std::string_view s) noexcept {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::string_view TrimLeft(std::string_view s) noexcept {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  return s;
}

// Lines end with CR LF, LF or CR.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // A CR directly followed by LF counts as one break. So "a\r\nb" gives two lines, while
    // "a\n\nb" gives three, the middle one empty.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Text after the last break becomes a final line; a trailing break adds no empty line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

struct RawSection {
  std::string_view name;
  std::vector<std::pair<std::string_view, std::string_view>> entries; // still in the file's bytes
};

std::vector<RawSection> ReadSections(std::string_view table) {
  std::vector<RawSection> sections;
  RawSection* current = nullptr;
  for (std::string_view line : SplitLines(table)) {
    line = Trim(line);
    // A ';' marks a comment only as the first character left after trimming.
    if (line.empty() || line.front() == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      const std::string_view name = line.substr(1, line.size() - 2);
      auto same = std::find_if(sections.begin(), sections.end(),
                               [&](const RawSection& s) { return EqualNoCase(s.name, name); });
      // A section name seen again, in any letter case, adds its entries to the first section of
      // that name.
      if (same == sections.end()) {
        sections.push_back(RawSection{name, {}});
        current = &sections.back();
      } else {
        current = &*same;
      }
      continue;
    }
    const std::size_t eq = line.find('=');
    // Lines before the first section header, and lines without '=', are dropped.
    if (current == nullptr || eq == std::string_view::npos) continue; // not an entry
    // The key is trimmed on both sides and the value only on the left, since the whole line's
    // right end was already trimmed.
    current->entries.emplace_back(Trim(line.substr(0, eq)), TrimLeft(line.substr(eq + 1)));
  }
  return sections;
}

std::optional<int> ParseInt(std::string_view s) noexcept {
  // A single leading '+' is dropped because std::from_chars does not accept one. "+-5" keeps its
  // '+' and so fails.
  if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole text must be the number: "12a" and "" both give nothing.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Decodes bytes of a single-byte (or, for East Asian locales, the locale's double-byte)
// Windows code page to UTF-8.
class Decoder {
public:
  explicit Decoder(int codePage) : codePage_(codePage) {
    if (codePage_ == 1251) return; // our own tables: the project's converter
    UErrorCode status = U_ZERO_ERROR;
    const std::string name = "windows-" + std::to_string(codePage);
    conv_.reset(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status)) {
      status = U_ZERO_ERROR;
      // A code page ICU cannot open falls back to windows-1252. If even that fails, conv_ stays
      // empty and operator() uses the project's 1251 converter.
      conv_.reset(ucnv_open("windows-1252", &status));
    }
  }

  std::string operator()(std::string_view bytes) const {
    if (codePage_ == 1251 || !conv_) return memdata::Cp1251ToUtf8(bytes);
    std::u16string utf16(bytes.size() * 2 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(conv_.get(), utf16.data(), static_cast<int32_t>(utf16.size()),
                                    bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    // A failed conversion also falls back to the 1251 converter instead of throwing.
    if (U_FAILURE(status)) return memdata::Cp1251ToUtf8(bytes);
    utf16.resize(static_cast<std::size_t>(n));
    return memdata::Utf16ToUtf8(utf16);
  }

private:
  struct Close {
    void operator()(UConverter* c) const noexcept { ucnv_close(c); }
  };
  int codePage_;
  std::unique_ptr<UConverter, Close> conv_;
};

void ReplaceAll(std::string& s, std::string_view what, std::string_view with) {
  std::size_t pos = 0;
  while ((pos = s.find(what, pos)) != std::string::npos) {
    s.replace(pos, what.size(), with);
    // The search resumes after the inserted text, so a replacement that itself contains `what` is
    // not replaced again.
    pos += with.size();
  }
}

// " \n" and " \N" become a line break, then "\\n" a backslash and n; then the enclosing
// quotes go, whatever the first and last characters are.
std::string ResolveValue(std::string value) {
  // Order matters, because the space-led breaks must be replaced before the doubled backslash. For
  // example, "A \nB" in quotes becomes A, CR LF, B with the quotes removed, and the space before
  // the backslash is consumed.
  ReplaceAll(value, " \\n", "\r\n");
  ReplaceAll(value, " \\N", "\r\n");
  ReplaceAll(value, "\\\\n", "\\n");
  // Drop the first and the last character (not byte) of the UTF-8 text.
  const auto len = static_cast<int32_t>(value.size());
  if (len == 0) return value;
  int32_t first = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
  // U8_FWD_1 steps over one whole code point, so a leading multi-byte character is removed
  // entirely, not cut in half.
  U8_FWD_1(bytes, first, len);
  int32_t last = len;
  U8_BACK_1(bytes, 0, last);
  // An empty value, or one of a single character, resolves to empty.
  if (last <= first) return {};
  return value.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first));
}

} // namespace

std::string LocaleNameOf(int localeId) {
  std::array<char, ULOC_FULLNAME_CAPACITY> buf{};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = uloc_getLocaleForLCID(static_cast<uint32_t>(localeId), buf.data(),
                                          static_cast<int32_t>(buf.size()), &status);
  // A failure, an empty answer or a name cut off by the buffer yields "#" followed by the number,
  // which matches no ICU locale name.
  if (U_FAILURE(status) || n <= 0 || status == U_STRING_NOT_TERMINATED_WARNING) {
    return base::Cat("#", std::to_string(localeId));
  }
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

int AnsiCodePageOf(int localeId) {
  const std::string name = LocaleNameOf(localeId);
  // Names starting with "#" come only from LocaleNameOf's failure path, and they get 1252.
  if (name.front() == '#') return 1252;
  std::array<char, ULOC_FULLNAME_CAPACITY> full{};
  std::array<char, ULOC_SCRIPT_CAPACITY> script{};
  std::array<char, ULOC_LANG_CAPACITY> lang{};
  UErrorCode status = U_ZERO_ERROR;
  // Adding likely subtags supplies the script that a bare language lacks; for example, "uk"
  // becomes "uk_Cyrl_UA" and so maps to 1251.
  uloc_addLikelySubtags(name.c_str(), full.data(), static_cast<int32_t>(full.size()), &status);
  uloc_getScript(full.data(), script.data(), static_cast<int32_t>(script.size()), &status);
  uloc_getLanguage(full.data(), lang.data(), static_cast<int32_t>(lang.size()), &status);
  // status carries through all three calls, so a failure in any of them ends at 1252.
  if (U_FAILURE(status)) return 1252;
  const std::string_view s = script.data();
  const std::string_view l = lang.data();
  static constexpr std::pair<std::string_view, int> kByScript[] = {
      {"Cyrl", 1251}, {"Grek", 1253}, {"Hebr", 1255}, {"Arab", 1256}, {"Thai", 874},
      {"Jpan", 932},  {"Hans", 936},  {"Kore", 949},  {"Hant", 950}};
  for (const auto& [sc, cp] : kByScript)
    if (s == sc) return cp;
  // Languages without one of the listed scripts are told apart by language alone; any language not
  // listed gets 1252.
  static constexpr std::pair<std::string_view, int> kLatinByLanguage[] = {
      {"cs", 1250}, {"hu", 1250}, {"pl", 1250}, {"ro", 1250}, {"sk", 1250}, {"sl", 1250},
      {"hr", 1250}, {"sq", 1250}, {"bs", 1250}, {"sr", 1250}, {"tk", 1250}, {"tr", 1254},
      {"az", 1254}, {"uz", 1254}, {"et", 1257}, {"lv", 1257}, {"lt", 1257}, {"vi", 1258}};
  for (const auto& [lg, cp] : kLatinByLanguage)
    if (l == lg) return cp;
  return 1252;
}

std::optional<std::string_view> Language::Find(std::string_view textName) const {
  // partition_point needs entries_ sorted by LessNoCase, which Load ensures before storing each
  // Language.
  auto it = std::partition_point(entries_.begin(), entries_.end(),
                                 [&](const TextEntry& e) { return LessNoCase(e.name, textName); });
  if (it == entries_.end() || !EqualNoCase(it->name, textName)) return std::nullopt;
  return std::string_view(it->value);
}

Localizer Localizer::Load(std::string_view table) {
  Localizer loc;
  for (const RawSection& section : ReadSections(table)) {
    // Custom strings are converted from 1251 whatever the locale, skip ResolveValue and keep file
    // order.
    if (EqualNoCase(section.name, kCustomSection)) {
      for (const auto& [name, value] : section.entries) {
        loc.custom_.push_back({memdata::Cp1251ToUtf8(name), memdata::Cp1251ToUtf8(value)});
      }
      continue;
    }
    const std::optional<int> id = ParseInt(section.name);
    // Every other section must be named by an integer locale id; one bad name aborts the whole
    // load.
    if (!id) {
      throw LocalizationError("Localisation table: '" + memdata::Cp1251ToUtf8(section.name) +
                              "' is not a valid integer value");
    }
    Language lang;
    lang.localeId_ = *id;
    lang.localeName_ = LocaleNameOf(*id);
    lang.codePage_ = AnsiCodePageOf(*id);
    // Each section is decoded with its own locale's code page, so sections for different scripts
    // can share one file.
    const Decoder decode(lang.codePage_);
    lang.entries_.reserve(section.entries.size());
    for (const auto& [name, value] : section.entries) {
      lang.entries_.push_back({decode(name), ResolveValue(decode(value))});
    }
    // Sorted for lookup; of a repeated name the first entry stays.
    std::stable_sort(lang.entries_.begin(), lang.entries_.end(),
                     [](const TextEntry& a, const TextEntry& b) { return LessNoCase(a.name, b.name); });
    // stable_sort keeps file order among equal names, so unique keeps the earliest entry of each.
    lang.entries_.erase(std::unique(lang.entries_.begin(), lang.entries_.end(),
                                    [](const TextEntry& a, const TextEntry& b) {
                                      return EqualNoCase(a.name, b.name);
                                    }),
                        lang.entries_.end());
    loc.languages_.push_back(std::move(lang));
  }
  return loc;
}

Localizer Localizer::LoadFromResources(const embedded::Registry& resources) {
  // The table is looked up with kTableResource as both its name and its type.
  const auto table = resources.Find(kTableResource, kTableResource);
  if (!table) throw LocalizationError("Resource " + std::string(kTableResource) + " not found");
  return Load(embedded::AsChars(*table));
}

const Language* Localizer::SelectLocale(int localeId) {
  const std::string name = LocaleNameOf(localeId);
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < languages_.size(); ++i) {
    // The match is by ICU name, not by id, so two ids that name the same locale both select the
    // first Language of that name.
    if (languages_[i].localeName_ == name) {
      found = i;
      break;
    }
  }
  // Translation is reapplied only on a change. Selecting the same locale again does nothing, and a
  // locale without a section clears the translation.
  if (found != selected_) {
    selected_ = found;
    if (const Language* lang = Selected()) {
      // The lambda keeps a pointer into languages_, which stays valid only while languages_ is not
      // modified.
      controls::ApplyTranslation([lang](std::string_view textName) -> std::optional<std::string> {
        if (auto v = lang->Find(textName)) return std::string(*v);
        return std::nullopt;
      });
    } else {
      controls::ApplyTranslation(nullptr);
    }
  }
  return Selected();
}

} // namespace l10n
