#pragma once
// Read-only lookup of the files built into the program by orvant_embed_resources
// (cmake/OrvantEmbed.cmake): the result tables (type RCDATA) and the localisation table
// (type CXLOCALIZATION). Names and types are matched without regard to case, as a Windows
// program's resources are: "mdEng" finds "MDENG". Not finding a name is a normal answer.
//
// Names and types are ASCII (letters, digits, '_', '.', '-'); the build rejects others.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace embedded {

inline constexpr std::string_view kRcData = "RCDATA";

// One resource. type and name are upper-case.
struct Entry {
  std::string_view type;
  std::string_view name;
  const std::byte* data;
  std::size_t size;
};

// The generated table of a program: entries sorted by (type, name), each pair once.
struct EntryTable {
  const Entry* entries;
  std::size_t count;
};

class Registry {
public:
  constexpr Registry() noexcept = default;
  // entries must be sorted by (type, name), upper-case, without repeats; otherwise this
  // throws std::invalid_argument. The entries are not copied.
  explicit Registry(std::span<const Entry> entries);

  // The bytes of the resource, or nothing when there is none of that type and name.
  std::optional<std::span<const std::byte>> Find(std::string_view name,
                                                 std::string_view type = kRcData) const noexcept;

  std::span<const Entry> Entries() const noexcept { return entries_; }

private:
  std::span<const Entry> entries_;
};

// The resources linked into this program; empty when its build embedded none.
const Registry& Program();

// Shorthand for Program().Find(name, type).
std::optional<std::span<const std::byte>> Find(std::string_view name, std::string_view type = kRcData);

// Lets the system drop the memory pages of a resource of this program that has been read
// and will not be read again soon (a table once loaded). The bytes stay valid: a later read
// brings them back from the program file. Bytes that are not one of this program's
// resources are left alone.
void ReleasePages(std::span<const std::byte> bytes) noexcept;

// The bytes as text, for resources that are text files.
inline std::string_view AsChars(std::span<const std::byte> bytes) noexcept {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace embedded
