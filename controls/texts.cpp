#include "controls/texts.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

namespace controls {

void detail::UnknownBuiltinTextName() {}

namespace {

struct State {
  std::array<std::optional<std::string>, kBuiltinTextCount> translated;
  std::map<std::size_t, std::function<void()>> subscribers;
  std::size_t nextId = 1;
};

// Never destroyed: a subscription held by a static object may end after this would have.
State& Texts() {
  static State* state = new State;
  return *state;
}

} // namespace

std::string Text(TextName name) {
  const auto& t = Texts().translated[name.Index()];
  return t ? *t : std::string(kBuiltinTexts[name.Index()].english);
}

std::optional<std::string> TextByName(std::string_view name) {
  for (std::size_t i = 0; i < kBuiltinTextCount; ++i) {
    if (kBuiltinTexts[i].name != name) continue;
    const auto& t = Texts().translated[i];
    return t ? *t : std::string(kBuiltinTexts[i].english);
  }
  return std::nullopt;
}

void ApplyTranslation(const TranslationLookup& lookup) {
  State& s = Texts();
  for (std::size_t i = 0; i < kBuiltinTextCount; ++i) {
    s.translated[i] = lookup ? lookup(kBuiltinTexts[i].name) : std::nullopt;
  }
  // Walk the ids present now; a callback may subscribe or unsubscribe while we walk.
  std::vector<std::size_t> ids;
  ids.reserve(s.subscribers.size());
  for (const auto& [id, fn] : s.subscribers) ids.push_back(id);
  for (std::size_t id : ids) {
    auto it = s.subscribers.find(id);
    if (it == s.subscribers.end()) continue;
    auto fn = it->second; // the callback may erase its own entry while it runs
    fn();
  }
}

TextsSubscription TextsChanged(std::function<void()> onChange) {
  State& s = Texts();
  const std::size_t id = s.nextId++;
  s.subscribers.emplace(id, std::move(onChange));
  return TextsSubscription(id);
}

TextsSubscription::TextsSubscription(TextsSubscription&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

TextsSubscription& TextsSubscription::operator=(TextsSubscription&& other) noexcept {
  if (this != &other) {
    Reset();
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

TextsSubscription::~TextsSubscription() { Reset(); }

void TextsSubscription::Reset() noexcept {
  if (id_ != 0) Texts().subscribers.erase(id_);
  id_ = 0;
}

} // namespace controls
