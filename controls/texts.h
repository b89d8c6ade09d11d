#pragma once
// The built-in texts of our controls: menu items, captions, dialog texts. Each has a text
// name and an English wording; when a language is selected (l10n::Localizer), a text whose
// name has an entry in that language's section reads the translation instead.
//
// To add a text: add a row to kBuiltinTexts below, then its Ukrainian row to the [1058]
// section and its Russian row to the [1049] section of resources/cxlocalization.utf8.ini
// (named rows in alphabetical order). A control then writes
//     label->setText(QString::fromStdString(controls::Text("scxGridNoDataInfoText")));
// and refreshes such texts from a TextsChanged() subscription. A misspelt name does not
// compile.
//
// UI thread only, like the controls that use it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace controls {

struct BuiltinText {
  std::string_view name;
  std::string_view english;
};

// clang-format off
inline constexpr BuiltinText kBuiltinTexts[] = {
  // Grid view
  {"scxGridNoDataInfoText", "<No data to display>"},
  {"scxGridGroupByBoxCaption", "Drag a column header here to group by that column"},
  {"scxGridGroupRowRecordCount", "Records: %d"},           // after a group row's value
  // Column header menu
  {"cxSGridSortColumnAsc", "Sort Ascending"},
  {"cxSGridSortColumnDesc", "Sort Descending"},
  {"cxSGridClearSorting", "Clear Sorting"},
  {"cxSGridGroupByThisField", "Group By This Field"},
  {"cxSGridRemoveThisGroupItem", "Remove from Grouping"},
  {"cxSGridShowGroupByBox", "Show Group By Box"},
  {"cxSGridHideGroupByBox", "Hide Group By Box"},
  {"cxSGridShowFooter", "Show Footer"},
  {"cxSGridHideFooter", "Hide Footer"},
  {"cxSGridShowGroupFooters", "Show Group Footers"},
  {"cxSGridHideGroupFooters", "Hide Group Footers"},
  {"cxSGridRemoveColumn", "Remove This Column"},
  {"cxSGridFieldChooser", "Field Chooser"},
  {"cxSGridAlignmentSubMenu", "Alignment"},
  {"cxSGridAlignLeft", "Align Left"},
  {"cxSGridAlignCenter", "Center"},
  {"cxSGridAlignRight", "Align Right"},
  {"cxSGridBestFit", "Best Fit"},
  {"cxSGridBestFitAllColumns", "Best Fit (all columns)"},
  // Group-by box and group row menu
  {"cxSGridFullExpand", "Full Expand"},
  {"cxSGridFullCollapse", "Full Collapse"},
  // Footer menu and the footer's summary texts (%s: the formatted value)
  {"cxSGridNoneMenuItem", "None"},
  {"cxSGridSumMenuItem", "Sum"},
  {"cxSGridMinMenuItem", "Min"},
  {"cxSGridMaxMenuItem", "Max"},
  {"cxSGridCountMenuItem", "Count"},
  {"cxSGridAvgMenuItem", "Average"},
  {"scxGridSummarySumFormat", "SUM=%s"},
  {"scxGridSummaryMinFormat", "MIN=%s"},
  {"scxGridSummaryMaxFormat", "MAX=%s"},
  {"scxGridSummaryCountFormat", "COUNT=%s"},
  {"scxGridSummaryAvgFormat", "AVG=%s"},
  // Column chooser form
  {"scxGridCustomizationFormCaption", "Customization"},
  {"scxGridCustomizationFormColumnsPageCaption", "Columns"},
  {"scxGridCustomizationFormBandsPageCaption", "Bands"},
  {"scxGridCustomizationFormHint", "Drag a column header here to hide it"},
  // Header filter button list
  {"cxSFilterBoxAllCaption", "(All)"},
  {"cxSFilterBoxCustomCaption", "(Custom...)"},
  {"cxSFilterBoxBlanksCaption", "(Blanks)"},
  {"cxSFilterBoxNonBlanksCaption", "(NonBlanks)"},
  // Filter panel under the rows
  {"cxSFilterClearButtonHint", "Clear Filter"},
  {"cxSFilterAndCaption", "and"},
  {"cxSFilterOrCaption", "or"},
  // Custom filter dialog
  {"cxSFilterDialogCaption", "Custom Filter"},
  {"cxSFilterDialogRows", "Show rows where:"},
  {"cxSFilterDialogOperationAnd", "And"},
  {"cxSFilterDialogOperationOr", "Or"},
  {"cxSFilterDialogSingleCharacter", "Use _ to represent any single character"},
  {"cxSFilterDialogCharactersSeries", "Use % to represent any series of characters"},
  {"cxSFilterDialogOK", "OK"},
  {"cxSFilterDialogCancel", "Cancel"},
  {"cxSFilterOperatorEqual", "equals"},
  {"cxSFilterOperatorNotEqual", "does not equal"},
  {"cxSFilterOperatorLess", "is less than"},
  {"cxSFilterOperatorLessEqual", "is less than or equal to"},
  {"cxSFilterOperatorGreater", "is greater than"},
  {"cxSFilterOperatorGreaterEqual", "is greater than or equal to"},
  {"cxSFilterOperatorLike", "is like"},
  {"cxSFilterOperatorNotLike", "is not like"},
  {"cxSFilterOperatorBeginsWith", "begins with"},
  {"cxSFilterOperatorEndsWith", "ends with"},
  {"cxSFilterOperatorContains", "contains"},
  {"cxSFilterOperatorNotContains", "does not contain"},
  {"cxSFilterOperatorIsNull", "is blank"},
  {"cxSFilterOperatorIsNotNull", "is not blank"},
};
// clang-format on

inline constexpr std::size_t kBuiltinTextCount = std::size(kBuiltinTexts);

namespace detail {
// Not constexpr on purpose: reaching it while a TextName is built at compile time stops the
// compile, with this function's name in the message.
void UnknownBuiltinTextName();

consteval bool BuiltinTextNamesAreUnique() {
  for (std::size_t i = 0; i < kBuiltinTextCount; ++i)
    for (std::size_t j = i + 1; j < kBuiltinTextCount; ++j)
      if (kBuiltinTexts[i].name == kBuiltinTexts[j].name) return false;
  return true;
}
static_assert(BuiltinTextNamesAreUnique(), "a text name appears twice in kBuiltinTexts");
} // namespace detail

// A text name checked against kBuiltinTexts when the program is compiled.
class TextName {
public:
  consteval TextName(const char* name) : index_(IndexOf(name)) {} // NOLINT: implicit on purpose
  constexpr std::size_t Index() const noexcept { return index_; }
  constexpr std::string_view Name() const noexcept { return kBuiltinTexts[index_].name; }

private:
  static consteval std::size_t IndexOf(std::string_view name) {
    for (std::size_t i = 0; i < kBuiltinTextCount; ++i)
      if (kBuiltinTexts[i].name == name) return i;
    detail::UnknownBuiltinTextName();
    return kBuiltinTextCount;
  }
  std::size_t index_;
};

// The text in the selected language, or its English wording. UTF-8.
std::string Text(TextName name);

// The same for a name known only at run time; nothing for a name that is not a built-in text.
std::optional<std::string> TextByName(std::string_view name);

// Replaces the translations of every built-in text: lookup gets each text name and gives the
// translated text (UTF-8) or nothing, which leaves that text in English. An empty lookup
// returns every text to English. Then every TextsChanged() subscriber is called.
using TranslationLookup = std::function<std::optional<std::string>(std::string_view name)>;
void ApplyTranslation(const TranslationLookup& lookup);

// Keeps a callback subscribed to language changes for as long as it lives.
class TextsSubscription {
public:
  TextsSubscription() noexcept = default;
  TextsSubscription(TextsSubscription&& other) noexcept;
  TextsSubscription& operator=(TextsSubscription&& other) noexcept;
  TextsSubscription(const TextsSubscription&) = delete;
  TextsSubscription& operator=(const TextsSubscription&) = delete;
  ~TextsSubscription();

  void Reset() noexcept;

private:
  friend TextsSubscription TextsChanged(std::function<void()>);
  explicit TextsSubscription(std::size_t id) noexcept : id_(id) {}
  std::size_t id_ = 0;
};

// Calls onChange after every ApplyTranslation until the returned subscription is dropped.
// A callback may drop its own or another subscription, or subscribe anew.
[[nodiscard]] TextsSubscription TextsChanged(std::function<void()> onChange);

} // namespace controls
