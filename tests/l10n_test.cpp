// The localisation table: the loader's value and section rules on small tables, the
// selection of a language and what the controls' texts read then, and the table that ships.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/embedded.h"
#include "app/localizer.h"
#include "controls/texts.h"
#include "memdata/codepage.h"

namespace {

// A table as it is stored: UTF-8 source lines turned into Windows-1251 with CR LF.
std::string Table(std::initializer_list<std::string_view> lines) {
  // Each line is converted on its own and followed by CR LF, the last line too, so a table built
  // here always ends in CR LF.
  std::string text;
  for (std::string_view line : lines) {
    text += memdata::Utf8ToCp1251(line);
    text += "\r\n";
  }
  return text;
}

// Splits on sep and always keeps the piece after the last separator. So "a\r\nb\r\n" gives {"a",
// "b", ""}, and an empty text gives one empty string.
std::vector<std::string> Lines(std::string_view text, std::string_view sep = "\r\n") {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t pos; (pos = text.find(sep, start)) != std::string_view::npos; start = pos + sep.size()) {
    out.emplace_back(text.substr(start, pos - start));
  }
  out.emplace_back(text.substr(start));
  return out;
}

// The controls' texts are global; every test starts and ends with English.
class L10n : public testing::Test {
protected:
  // Selecting no translation sets the global texts back to English, both before and after each
  // test, so no test sees another test's language.
  void SetUp() override { controls::ApplyTranslation(nullptr); }
  void TearDown() override { controls::ApplyTranslation(nullptr); }
};

// --- Values ------------------------------------------------------------------------

struct ValueCase {
  const char* what;
  const char* stored; // after the equals sign, UTF-8
  const char* loaded;
};

// Lets gtest show the case's description instead of its raw bytes when a parameter is printed.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.what; }

class L10nValue : public testing::TestWithParam<ValueCase> {};

TEST_P(L10nValue, LoadsAsTheRulesSay) {
  const ValueCase& c = GetParam();
  // A one-section table holding a single entry, so Languages()[0] is [1058] and Find("Name")
  // reaches the stored value.
  const auto loc = l10n::Localizer::Load(Table({"[1058]", std::string("Name=") + c.stored}));
  ASSERT_EQ(loc.Languages().size(), 1u);
  const auto value = loc.Languages()[0].Find("Name");
  ASSERT_TRUE(value) << c.what;
  EXPECT_EQ(*value, c.loaded) << c.what;
}

// The value is trimmed of blanks, then its first and last characters are dropped. A blank followed
// by backslash and n or N becomes CR LF and loses the blank, so "a \nb" loads as "a\r\nb". A
// doubled backslash stops this and leaves one backslash. Percent signs are kept as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, L10nValue,
    testing::Values(
        ValueCase{"plain", "\"Користувацький фільтр\"", "Користувацький фільтр"},
        ValueCase{"inner quotes stay", "\"%s: колонка поля \"%s\" не знайдено\"",
                  "%s: колонка поля \"%s\" не знайдено"},
        ValueCase{"blank, backslash, n is a line break", "\"a \\nb\"", "a\r\nb"},
        ValueCase{"upper-case N too", "\"a \\Nb\"", "a\r\nb"},
        ValueCase{"without the blank it stays", "\"a\\nb\"", "a\\nb"},
        ValueCase{"two backslashes and n: one backslash and n", "\"a\\\\nb\"", "a\\nb"},
        ValueCase{"blank then two backslashes: no line break", "\"a \\\\nb\"", "a \\nb"},
        ValueCase{"percent signs untouched", "\"Виконано: %d %%\"", "Виконано: %d %%"},
        ValueCase{"first and last character go, quotes or not", "ЖabcЖ", "abc"},
        ValueCase{"two characters leave nothing", "\"\"", ""},
        ValueCase{"one character leaves nothing", "\"", ""},
        ValueCase{"an empty value stays empty", "", ""},
        ValueCase{"blanks around the value do not count", "   \"x\"   ", "x"}));

// The stored hint has three " \n" breaks. Each becomes CR LF without the blank before it, so
// splitting on CR LF gives four lines with no trailing blanks.
TEST_F(L10n, GanttHintLoadsAsFourLines) {
  const auto loc = l10n::Localizer::Load(
      Table({"[1058]", "scxGanttEventHint=\"Завдання: %s \\nВиконано: %d %% \\nПочаток: %s \\nКінець: %s\""}));
  const auto hint = loc.Languages().at(0).Find("scxGanttEventHint");
  ASSERT_TRUE(hint);
  EXPECT_EQ(Lines(*hint), (std::vector<std::string>{"Завдання: %s", "Виконано: %d %%", "Початок: %s", "Кінець: %s"}));
}

// --- Sections and entries ------------------------------------------------------------

struct SectionCase {
  const char* header;
  bool loads;
};

void PrintTo(const SectionCase& c, std::ostream* os) { *os << c.header; }

class L10nSection : public testing::TestWithParam<SectionCase> {};

// A section name loads if it is a number with an optional sign, such as [1049], [+1049] or [-1],
// or if it is the custom-strings name. Letters, inner or leading blanks, hex, two signs, an empty
// name or a number too large make Load throw.
TEST_P(L10nSection, NameMustBeALocaleIdentifier) {
  const SectionCase& c = GetParam();
  // The header under test sits between two valid sections, so any refusal comes from the header
  // itself.
  const std::string table = Table({"[1058]", "A=\"a\"", c.header, "B=\"b\""});
  if (c.loads) {
    EXPECT_NO_THROW(l10n::Localizer::Load(table)) << c.header;
  } else {
    EXPECT_THROW(l10n::Localizer::Load(table), l10n::LocalizationError) << c.header;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, L10nSection,
                         testing::Values(SectionCase{"[1049]", true}, SectionCase{"[+1049]", true},
                                         SectionCase{"[-1]", true}, SectionCase{"[Custom Resource Strings]", true},
                                         SectionCase{"[Ukrainian]", false}, SectionCase{"[1049a]", false},
                                         SectionCase{"[10 49]", false}, SectionCase{"[ 1049]", false},
                                         SectionCase{"[]", false}, SectionCase{"[0x419]", false},
                                         SectionCase{"[+-1]", false}, SectionCase{"[99999999999]", false}));

// The stray entry before any section is dropped. The line without '=' is skipped. The second A in
// [1058] loses to the first, and the line ending in a lone CR still ends a line. The second [1058]
// adds C to the same language, so only two languages result.
TEST_F(L10n, ReadsSectionsEntriesAndLineEnds) {
  // LF-only and CR-only line ends, a comment, an entry before any section, a line without
  // an equals sign, a repeated name (the first stays), a section that comes back.
  const std::string table = memdata::Utf8ToCp1251(
      "Stray=\"ignored\"\n[1058]\n; comment\nA=\"перше\"\nno equals sign\nB=\"б\"\rA=\"друге\"\r\n"
      "[Custom Resource Strings]\nMyText=\"raw \\n\"\n[1049]\nA=\"рус\"\n[1058]\nC=\"в\"\n");
  const auto loc = l10n::Localizer::Load(table);
  ASSERT_EQ(loc.Languages().size(), 2u);
  const auto& uk = loc.Languages()[0];
  // Locale 1058 maps to the name uk_UA and to code page 1251.
  EXPECT_EQ(uk.LocaleId(), 1058);
  EXPECT_EQ(uk.LocaleName(), "uk_UA");
  EXPECT_EQ(uk.CodePage(), 1251);
  std::vector<std::string> names;
  for (const auto& e : uk.Entries()) names.push_back(e.name + "=" + e.value);
  EXPECT_EQ(names, (std::vector<std::string>{"A=перше", "B=б", "C=в"}));
  EXPECT_EQ(uk.Find("a"), "перше") << "names are matched without regard to case";
  EXPECT_FALSE(uk.Find("Stray"));
  EXPECT_EQ(loc.Languages()[1].LocaleId(), 1049);
  EXPECT_EQ(loc.Languages()[1].Find("A"), "рус");
  ASSERT_EQ(loc.CustomResourceStrings().size(), 1u);
  // Custom resource strings are kept raw, with their quotes and backslash, and none of the value
  // rules are applied.
  EXPECT_EQ(loc.CustomResourceStrings()[0].value, "\"raw \\n\"");
}

// The text is passed to Load as bytes without conversion. Each section is then decoded with the
// code page of its own locale, so the same byte loads differently under [1033].
TEST_F(L10n, DecodesEachSectionInItsLocalesCodePage) {
  // The same byte is "й" in Windows-1251 and "é" in Windows-1252.
  const auto loc = l10n::Localizer::Load("[1058]\r\nT=\"\xE9\"\r\n[1033]\r\nT=\"\xE9\"\r\n[1049]\r\nT=\"\xE9\"\r\n");
  ASSERT_EQ(loc.Languages().size(), 3u);
  EXPECT_EQ(loc.Languages()[0].Find("T"), "й");
  EXPECT_EQ(loc.Languages()[1].Find("T"), "é");
  EXPECT_EQ(loc.Languages()[2].Find("T"), "й");
}

TEST_F(L10n, MissingTableResourceIsAnError) {
  // A registry built here holds no localisation table, so loading from it must throw rather than
  // give an empty localizer.
  EXPECT_THROW(l10n::Localizer::LoadFromResources(embedded::Registry()), l10n::LocalizationError);
}

// --- Selecting a language --------------------------------------------------------------

TEST_F(L10n, SelectingALocaleTranslatesTheControlsTexts) {
  // Selecting a language starts again from English and applies that language's entries, so an
  // entry it lacks falls back to English and not to the previous language.
  auto loc = l10n::Localizer::Load(Table({"[1058]", "scxGridNoDataInfoText=\"<немає даних>\"",
                                          "cxSFilterBoxAllCaption=\"(Всі)\"", "", "[1049]",
                                          "scxGridNoDataInfoText=\"<нет данных>\""}));
  int changes = 0;
  // The subscription counts each change notice for as long as it lives, which is the whole test.
  auto subscription = controls::TextsChanged([&] { ++changes; });

  EXPECT_EQ(controls::Text("scxGridNoDataInfoText"), "<No data to display>");
  ASSERT_NE(loc.SelectLocale(l10n::kUkrainian), nullptr);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(controls::Text("scxGridNoDataInfoText"), "<немає даних>");
  EXPECT_EQ(controls::Text("cxSFilterBoxAllCaption"), "(Всі)");
  EXPECT_EQ(controls::Text("cxSGridSortColumnAsc"), "Sort Ascending") << "no entry: English stays";

  loc.SelectLocale(l10n::kUkrainian);
  EXPECT_EQ(changes, 1) << "selecting the selected language again changes nothing";

  loc.SelectLocale(l10n::kRussian);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(controls::Text("scxGridNoDataInfoText"), "<нет данных>");
  EXPECT_EQ(controls::Text("cxSFilterBoxAllCaption"), "(All)") << "not left over from Ukrainian";

  // Selecting a locale that has no section returns null. It still sends a notice here, because the
  // Russian texts give way to English.
  EXPECT_EQ(loc.SelectLocale(1033), nullptr) << "no [1033] section";
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(controls::Text("scxGridNoDataInfoText"), "<No data to display>");
}

TEST_F(L10n, MissingSectionSelectsNothing) {
  auto loc = l10n::Localizer::Load(Table({"[1049]", "scxGridNoDataInfoText=\"<нет данных>\""}));
  int changes = 0;
  auto subscription = controls::TextsChanged([&] { ++changes; });
  // With nothing selected before and nothing found now, the texts stay English and no notice is
  // sent, unlike the Russian-to-nothing case above.
  EXPECT_EQ(loc.SelectLocale(l10n::kUkrainian), nullptr);
  EXPECT_EQ(loc.Selected(), nullptr);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(controls::Text("scxGridNoDataInfoText"), "<No data to display>");
}

TEST_F(L10n, SelectsByLocaleNotByNumberAlone) {
  // 34 is the neutral "Ukrainian" without a country: another locale than 1058.
  auto loc = l10n::Localizer::Load(Table({"[34]", "scxGridNoDataInfoText=\"нейтральна\"", "[1058]",
                                          "scxGridNoDataInfoText=\"<немає даних>\"", "[1058]"}));
  // Selection matches the full locale 1058 and not neutral 34. A second, empty [1058] header at
  // the end does not add a separate language.
  ASSERT_NE(loc.SelectLocale(l10n::kUkrainian), nullptr);
  EXPECT_EQ(loc.Selected()->LocaleId(), 1058);
  EXPECT_EQ(controls::Text("scxGridNoDataInfoText"), "<немає даних>");
}

// --- The table that ships ----------------------------------------------------------------

class ShippedTable : public L10n {
protected:
  // Returns an empty view when the resource is absent, which the tests below treat as a failure.
  static std::string_view Bytes() {
    const auto table = embedded::Find(l10n::kTableResource, l10n::kTableResource);
    return table ? embedded::AsChars(*table) : std::string_view();
  }
};

TEST_F(ShippedTable, IsWindows1251WithCrLfAndTwoSections) {
  const std::string_view bytes = Bytes();
  ASSERT_FALSE(bytes.empty()) << "CXLOCALIZATION is not built into the program";
  EXPECT_TRUE(bytes.starts_with("[1058]\r\n"));
  EXPECT_TRUE(bytes.ends_with("\"\r\n\r\n")) << "ends with one empty line";
  // Every LF must follow a CR, and every CR must come before an LF, so lone CRs and lone LFs are
  // both caught.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
    }
    if (bytes[i] == '\r') {
      ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "bare CR at " << i;
    }
  }
  // A byte with no place in the code page decodes to U+FFFD, whose UTF-8 form is searched for
  // here. Converting back must then give the stored bytes exactly.
  const std::string utf8 = memdata::Cp1251ToUtf8(bytes);
  EXPECT_EQ(utf8.find("\xEF\xBF\xBD"), std::string::npos) << "a byte outside the code page";
  EXPECT_EQ(memdata::Utf8ToCp1251(utf8), bytes) << "encoding round trip";

  const auto lines = Lines(bytes);
  const auto ru = std::find(lines.begin(), lines.end(), "[1049]");
  ASSERT_NE(ru, lines.end());
  // The line before [1049] must be empty and the one before that must not be, so exactly one blank
  // line separates the sections.
  EXPECT_EQ(*(ru - 1), "") << "one empty line between the sections";
  EXPECT_NE(*(ru - 2), "");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string()), 3) << "the separator, the last line, and after its CR LF";
}

TEST_F(ShippedTable, HoldsTheTellingRowsAsStored) {
  const std::string utf8 = memdata::Cp1251ToUtf8(Bytes());
  for (const char* row : {
           "scxGridGroupByBoxCaption=\"Перетягніть заголовок колонки на панель для групування за полем\"",
           "scxGridNoDataInfoText=\"<немає даних>\"", "cxSFilterBoxAllCaption=\"(Всі)\"",
           "cxSFilterBoxCustomCaption=\"(Вибір...)\"", "cxSFilterBoxBlanksCaption=\"(Порожні)\"",
           "cxSFilterBoxNonBlanksCaption=\"(непорожні)\"", "cxSFilterDialogCaption=\"Користувацький фільтр\"",
           "scxGanttEventHint=\"Завдання: %s \\nВиконано: %d %% \\nПочаток: %s \\nКінець: %s\"",
           "38806=\"%s: колонка поля \"%s\" не знайдено\"", "scxGridNoDataInfoText=\"<нет данных>\""}) {
    EXPECT_NE(utf8.find(std::string("\r\n") + row + "\r\n"), std::string::npos) << row;
  }
}

TEST_F(ShippedTable, FollowsTheTablesOrderAndQuoting) {
  // Numeric names first in ascending order, then the named entries alphabetically without
  // regard to case; every value quoted. Lookup does not need this, but whoever edits the
  // table finds a text where they expect it.
  const auto lines = Lines(memdata::Cp1251ToUtf8(Bytes()));
  std::vector<std::string> section;
  // check runs at each section header and once at the end. On the first header the section is
  // still empty, so nothing is compared. Numeric names must rise strictly by value. No numeric
  // name may follow a named one. Named entries must rise strictly in lower case, so two names that
  // differ only in case fail.
  auto check = [&] {
    auto lower = [](std::string s) {
      std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
      return s;
    };
    auto numeric = [](const std::string& n) { return !n.empty() && std::isdigit(static_cast<unsigned char>(n[0])); };
    for (std::size_t i = 1; i < section.size(); ++i) {
      const std::string &a = section[i - 1], &b = section[i];
      if (numeric(a) && numeric(b)) {
        EXPECT_LT(std::stol(a), std::stol(b)) << b;
      } else {
        EXPECT_FALSE(!numeric(a) && numeric(b)) << b << " after a named entry";
        if (!numeric(a)) {
          EXPECT_LT(lower(a), lower(b)) << b << " out of order";
        }
      }
    }
    section.clear();
  };
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (line.front() == '[') {
      check();
      continue;
    }
    const auto eq = line.find('=');
    ASSERT_NE(eq, std::string::npos) << line;
    // At least two characters must follow '=', so the opening and closing quote cannot be the same
    // character.
    EXPECT_TRUE(line.size() >= eq + 3 && line[eq + 1] == '"' && line.back() == '"') << line;
    section.push_back(line.substr(0, eq));
  }
  check();
}

TEST_F(ShippedTable, TranslatesEveryTextOfOurControlsIntoBothLanguages) {
  // Called without arguments, this loads the table built into the program and expects exactly
  // [1058] then [1049].
  const auto loc = l10n::Localizer::LoadFromResources();
  ASSERT_EQ(loc.Languages().size(), 2u);
  EXPECT_EQ(loc.Languages()[0].LocaleId(), l10n::kUkrainian);
  EXPECT_EQ(loc.Languages()[1].LocaleId(), l10n::kRussian);
  for (const auto& lang : loc.Languages()) {
    for (const auto& text : controls::kBuiltinTexts) {
      const auto value = lang.Find(text.name);
      ASSERT_TRUE(value) << text.name << " has no entry in [" << lang.LocaleId() << "]";
      EXPECT_FALSE(value->empty()) << text.name;
      // A format keeps its placeholders, so the control can fill it in any language.
      for (const char* placeholder : {"%s", "%d"}) {
        // A text's value must contain %s, and likewise %d, exactly when its English text does.
        EXPECT_EQ(std::string_view(text.english).find(placeholder) != std::string_view::npos,
                  value->find(placeholder) != std::string_view::npos)
            << text.name << " in [" << lang.LocaleId() << "]";
      }
    }
  }
  const auto hint = loc.Languages()[0].Find("scxGanttEventHint");
  ASSERT_TRUE(hint);
  EXPECT_EQ(Lines(*hint).size(), 4u);
  EXPECT_EQ(loc.Languages()[0].Find("38806"), "%s: колонка поля \"%s\" не знайдено");
}

TEST_F(ShippedTable, SelectingUkrainianShowsTheControlsInUkrainian) {
  auto loc = l10n::Localizer::LoadFromResources();
  // The selection changes the global control texts, which TearDown sets back to English.
  ASSERT_NE(loc.SelectLocale(l10n::kUkrainian), nullptr);
  EXPECT_EQ(controls::Text("scxGridNoDataInfoText"), "<немає даних>");
  EXPECT_EQ(controls::Text("scxGridGroupByBoxCaption"),
            "Перетягніть заголовок колонки на панель для групування за полем");
  EXPECT_EQ(controls::Text("cxSFilterBoxCustomCaption"), "(Вибір...)");
  EXPECT_EQ(controls::Text("cxSFilterBoxNonBlanksCaption"), "(непорожні)");
}

} // namespace
