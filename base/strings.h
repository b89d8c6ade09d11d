#pragma once
// Joining strings.

#include <string>
#include <string_view>

namespace base {

// The pieces joined into one string, appended into room reserved once. Also the way to write
// `"C" + std::to_string(i) + "Per"`: g++ 12 at -O3 inlines `"literal" + std::string&&` into
// std::string::insert and reports an overlap there that cannot happen (-Wrestrict);
// appending never inserts.
template <class... Pieces>
std::string Cat(const Pieces&... pieces) {
  const std::string_view views[] = {std::string_view(pieces)...};
  std::size_t size = 0;
  for (std::string_view v : views) size += v.size();
  std::string out;
  out.reserve(size);
  for (std::string_view v : views) out.append(v);
  return out;
}

} // namespace base
