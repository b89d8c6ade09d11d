/*
 * Looks up the text of a named built-in control string: first from the installed provider, then
 * from the English text in the list, and failing both it returns the name itself. Setting a
 * provider, or calling NotifyBuiltInTextsChanged, emits Changed on one shared BuiltInTexts object.
 */
#include "controls/builtin_text.h"

#include "controls/texts.h"

#include <algorithm>

namespace controls {
namespace {

// The one list of texts, shared with the localisation table's registry.
const std::vector<BuiltInTextEntry>& Texts() {
  static const std::vector<BuiltInTextEntry> texts = [] {
    std::vector<BuiltInTextEntry> out;
    for (const BuiltinText& t : kBuiltinTexts) out.push_back({t.name, t.english});
    return out;
  }();
  return texts;
}

BuiltInTextProvider& Provider() {
  static BuiltInTextProvider p;
  return p;
}

} // namespace

const std::vector<BuiltInTextEntry>& AllBuiltInTexts() { return Texts(); }

QString BuiltInText(std::string_view name) {
  // An empty provider, or one that gives no answer for this name, falls through to the list.
  if (const auto& p = Provider()) {
    if (std::optional<std::string> t = p(name)) return QString::fromStdString(*t);
  }
  const auto& texts = Texts();
  auto it = std::find_if(texts.begin(), texts.end(), [&](const BuiltInTextEntry& e) { return e.name == name; });
  // An unknown name comes back unchanged.
  std::string_view s = it != texts.end() ? it->english : name;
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
