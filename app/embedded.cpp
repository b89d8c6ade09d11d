/*
 * Looks up the resources linked into the program through a sorted, upper-case entry table, and
 * lets the system drop their pages once they have been read. Program builds its Registry once, on
 * first use, from the generated table, or builds an empty one when that weak symbol is absent.
 * Find does a binary search that upper-cases the requested name and type character by character.
 * ReleasePages acts only on spans that are exactly one of the Registry's entries.
 */
#include "app/embedded.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>

// Defined by the table that orvant_embed_resources generates. Weak, so that a program built
// without embedded resources links too and simply finds nothing.
extern "C" __attribute__((weak)) const embedded::EntryTable orvant_embedded_table;

namespace embedded {
namespace {

constexpr unsigned char Upper(char c) noexcept {
  auto u = static_cast<unsigned char>(c);
  // Only ASCII a–z are changed; bytes above 127 pass through unchanged, so they must match the key
  // byte for byte.
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - ('a' - 'A')) : u;
}

// Compares a name as given with an upper-case key, without copying either.
int CompareNoCase(std::string_view given, std::string_view upperKey) noexcept {
  const std::size_t n = std::min(given.size(), upperKey.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char a = Upper(given[i]);
    const auto b = static_cast<unsigned char>(upperKey[i]);
    // Bytes compare as unsigned char, the same order the constructor's std::pair check uses, so
    // the search agrees with the validated sort order.
    if (a != b) return a < b ? -1 : 1;
  }
  if (given.size() == upperKey.size()) return 0;
  // A proper prefix sorts first: "MDENG" comes before "MDENG_A".
  return given.size() < upperKey.size() ? -1 : 1;
}

bool IsUpper(std::string_view s) noexcept {
  return std::all_of(s.begin(), s.end(), [](char c) { return Upper(c) == static_cast<unsigned char>(c); });
}

} // namespace

Registry::Registry(std::span<const Entry> entries) : entries_(entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (!IsUpper(e.type) || !IsUpper(e.name)) {
      throw std::invalid_argument("embedded resource " + std::string(e.name) + " is not upper-case");
    }
    if (i > 0) {
      const Entry& p = entries[i - 1];
      // Using >= also rejects a repeated (type, name) pair, not only a pair out of order.
      if (std::pair(p.type, p.name) >= std::pair(e.type, e.name)) {
        throw std::invalid_argument("embedded resources out of order at " + std::string(e.name));
      }
    }
  }
}

std::optional<std::span<const std::byte>> Registry::Find(std::string_view name,
                                                         std::string_view type) const noexcept {
  // Finds the first entry not less than (type, name). For example, "mdEng_A" of type RCDATA
  // compares as MDENG_A and lands on that entry when it exists.
  auto it = std::partition_point(entries_.begin(), entries_.end(), [&](const Entry& e) {
    const int t = CompareNoCase(type, e.type);
    return t > 0 || (t == 0 && CompareNoCase(name, e.name) > 0);
  });
  if (it == entries_.end() || CompareNoCase(type, it->type) != 0 || CompareNoCase(name, it->name) != 0) {
    return std::nullopt;
  }
  return std::span<const std::byte>(it->data, it->size);
}

const Registry& Program() {
  static const Registry program = [] {
    // An unlinked weak symbol has a null address, so a build without embedded resources gets an
    // empty Registry.
    if (&orvant_embedded_table == nullptr || orvant_embedded_table.count == 0) return Registry();
    return Registry({orvant_embedded_table.entries, orvant_embedded_table.count});
  }();
  return program;
}

std::optional<std::span<const std::byte>> Find(std::string_view name, std::string_view type) {
  return Program().Find(name, type);
}

void ReleasePages(std::span<const std::byte> bytes) noexcept {
  bool ours = false;
  // Both pointer and size must match exactly, so a sub-span of a resource is left alone.
  for (const Entry& e : Program().Entries()) ours = ours || (e.data == bytes.data() && e.size == bytes.size());
  if (!ours) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  auto end = begin + bytes.size();
  // Only whole pages inside the resource: its neighbours may still be needed.
  std::uintptr_t first = (begin + page - 1) / page * page;
  std::uintptr_t last = end / page * page;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

} // namespace embedded
