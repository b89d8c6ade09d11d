#include "controls/builtin_text.h"

#include <algorithm>

namespace controls {
namespace {

// Names follow the control pack whose texts the localisation table translates, so the
// table's existing rows apply unchanged.
// clang-format off
const std::vector<BuiltInTextEntry> kTexts = {
  // Grid view
  {"scxGridNoDataInfoText", "<No data to display>"},
  {"scxGridGroupByBoxCaption", "Drag a column header here to group by that column"},
  {"scxGridGroupRowRecordCount", "Records: %d"},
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
  // Group-by box menu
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
  // Column chooser
  {"scxGridCustomizationFormCaption", "Customization"},
  {"scxGridCustomizationFormColumnsPageCaption", "Columns"},
  {"scxGridCustomizationFormHint", "Drag a column header here to hide it"},
  // Header filter list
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

BuiltInTextProvider& Provider() {
  static BuiltInTextProvider p;
  return p;
}

} // namespace

const std::vector<BuiltInTextEntry>& AllBuiltInTexts() { return kTexts; }

QString BuiltInText(std::string_view name) {
  if (const auto& p = Provider()) {
    if (std::optional<std::string> t = p(name)) return QString::fromStdString(*t);
  }
  auto it = std::find_if(kTexts.begin(), kTexts.end(), [&](const BuiltInTextEntry& e) { return e.name == name; });
  std::string_view s = it != kTexts.end() ? it->english : name;
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

void SetBuiltInTextProvider(BuiltInTextProvider provider) {
  Provider() = std::move(provider);
  NotifyBuiltInTextsChanged();
}

void NotifyBuiltInTextsChanged() { emit BuiltInTexts::Instance()->Changed(); }

BuiltInTexts* BuiltInTexts::Instance() {
  static BuiltInTexts* instance = new BuiltInTexts;  // lives for the whole run, like the texts
  return instance;
}

} // namespace controls
