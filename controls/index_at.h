#pragma once
// Element access by an int index, as the controls count rows, records and columns. Checked
// in debug builds, so a stale index fails at the access rather than somewhere later.

#include <cassert>
#include <concepts>
#include <cstddef>

namespace controls {

template <class V, std::integral I>
decltype(auto) At(V&& v, I i) {
  assert(i >= 0 && static_cast<std::size_t>(i) < v.size());
  return v[static_cast<std::size_t>(i)];
}

} // namespace controls
