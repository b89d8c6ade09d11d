#pragma once
// The styles of the style repository, as our controls take them.

#include <string_view>

#include "controls/style.h"

namespace browser {

// The style SR holds under that name ("sBack", "sSelect", ...).
controls::TStyle StyleOf(std::string_view name);

} // namespace browser
