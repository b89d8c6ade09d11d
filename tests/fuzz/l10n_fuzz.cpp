// Any bytes as a localisation table: loaded, or refused with LocalizationError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/localizer.h"
#include "controls/texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view table(reinterpret_cast<const char*>(data), size);
  try {
    auto loc = l10n::Localizer::Load(table);
    for (const auto& lang : loc.Languages()) {
      for (const auto& entry : lang.Entries()) {
        if (!lang.Find(entry.name)) __builtin_trap(); // every entry must be found by its name
      }
      loc.SelectLocale(lang.LocaleId());
      (void)controls::Text("scxGridNoDataInfoText");
    }
    controls::ApplyTranslation(nullptr);
  } catch (const l10n::LocalizationError&) {
  }
  return 0;
}
