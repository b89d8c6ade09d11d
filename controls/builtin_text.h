#pragma once
// Built-in texts of our controls: menu items, captions, dialog texts, filter list items and
// the empty view's text. Each has a text name and an English wording; an installed provider
// (the program's localisation table) may translate it. Controls read every such text here
// and refresh when BuiltInTexts::Instance() reports a change.
//
// UI thread only, like the controls that use it.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace controls {

struct BuiltInTextEntry {
  std::string_view name;
  std::string_view english;
};

// Every built-in text of the controls, in one list.
const std::vector<BuiltInTextEntry>& AllBuiltInTexts();

// The text under `name`: the provider's translation when it gives one, else the English
// wording. A name missing from the list comes back as the name itself, so a slip shows on
// screen rather than as an empty label.
QString BuiltInText(std::string_view name);

// Gets a text name and returns the translated text (UTF-8) or nothing. An empty function
// returns every text to English. Installing one notifies the controls.
using BuiltInTextProvider = std::function<std::optional<std::string>(std::string_view name)>;
void SetBuiltInTextProvider(BuiltInTextProvider provider);

// Tells the controls that the provider's answers changed (a new language was selected).
void NotifyBuiltInTextsChanged();

class BuiltInTexts : public QObject {
  Q_OBJECT
public:
  static BuiltInTexts* Instance();

signals:
  void Changed();

private:
  BuiltInTexts() = default;
};

} // namespace controls
