#include "app/table_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/embedded.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace memdata;

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A whole file, read straight into a buffer of its size that nothing fills beforehand (the
// thirty files of a set are some 45 MB, read at every switch).
TableFolder::FileBytes ReadTableFile(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw TableSetError("Не вдалося прочитати файл таблиці " + file.string() + ": " + std::strerror(errno));
  struct stat st{};
  std::size_t capacity = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 65536;
  auto data = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  std::size_t got = 0;
  for (;;) {
    if (got == capacity) {  // the file grew while it was being read
      auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity * 2);
      std::memcpy(bigger.get(), data.get(), got);
      data = std::move(bigger);
      capacity *= 2;
    }
    const ssize_t n = ::read(fd, data.get() + got, capacity - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      throw TableSetError("Не вдалося прочитати файл таблиці " + file.string() + ": " + std::strerror(e));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return {std::move(data), got};
}

std::optional<std::string> ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

// The thirty tables of the data module with the names their tables go by.
std::vector<std::pair<std::string, TdxMemData*>> TablesOf(TDataM& dm) {
  std::vector<std::pair<std::string, TdxMemData*>> tables = {{"mdRegions", &dm.mdRegions}, {"mdSCType", &dm.mdSCType}};
  for (int page = 0; page < catalogue::kSubjectCount; ++page) tables.emplace_back(dm.SchoolTable(page).Name(), &dm.SchoolTable(page));
  // The area tables are asked for as "md" + the school table's spelling + "_A" ("mdEng_A").
  for (int page = 0; page < catalogue::kSubjectCount; ++page)
    tables.emplace_back(dm.SchoolTable(page).Name() + "_A", &dm.AreaTable(page));
  return tables;
}

} // namespace

// ---- sources ------------------------------------------------------------------------------

std::optional<std::span<const std::uint8_t>> BuiltinTables::Bytes(std::string_view name) {
  auto found = embedded::Find(name);
  if (!found) return std::nullopt;
  return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(found->data()), found->size());
}

std::string BuiltinTables::Origin(std::string_view name) const { return "вбудована таблиця " + std::string(name); }

TableFolder::TableFolder(fs::path dir) : dir_(std::move(dir)) {
  std::error_code ec;
  fs::directory_iterator it(dir_, ec);
  if (ec) throw TableSetError("Не вдалося відкрити теку " + dir_.string() + ": " + ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) throw TableSetError("Не вдалося прочитати теку " + dir_.string() + ": " + ec.message());
    const std::string name = it->path().filename().string();
    const std::string upper = Upper(name);
    if (upper.size() <= 4 || !upper.ends_with(".DAT")) continue;
    // Two files for one table in different letter case: the first in name order wins, as
    // it would on any run.
    auto [at, added] = files_.emplace(upper.substr(0, upper.size() - 4), it->path());
    if (!added && it->path().filename() < at->second.filename()) at->second = it->path();
  }
}

std::optional<fs::path> TableFolder::FileOf(std::string_view name) const {
  auto it = files_.find(Upper(name));
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::span<const std::uint8_t>> TableFolder::Bytes(std::string_view name) {
  const std::string key = Upper(name);
  if (auto it = read_.find(key); it != read_.end()) return std::span<const std::uint8_t>(it->second.data.get(), it->second.size);
  const auto file = FileOf(name);
  if (!file) return std::nullopt;
  auto [it, added] = read_.emplace(key, ReadTableFile(*file));
  return std::span<const std::uint8_t>(it->second.data.get(), it->second.size);
}

std::string TableFolder::Origin(std::string_view name) const {
  if (auto file = FileOf(name)) return file->string();
  return (dir_ / (std::string(name) + ".dat")).string();
}

std::optional<int> TableFolder::Year() const {
  const auto text = ReadText(dir_ / importer::kManifestFile);
  if (!text) return std::nullopt;
  return importer::ManifestYear(*text);
}

TableProvider TableFolder::Provider() const {
  auto bytes = std::make_shared<FileBytes>();
  return [files = files_, bytes](std::string_view name) -> std::optional<std::span<const std::uint8_t>> {
    auto it = files.find(Upper(name));
    if (it == files.end()) return std::nullopt;
    *bytes = ReadTableFile(it->second);
    return std::span<const std::uint8_t>(bytes->data.get(), bytes->size);
  };
}

std::string ResultsCaption(int year) { return "Результати ОРВАНТ " + std::to_string(year); }

// ---- switching ----------------------------------------------------------------------------

void SwitchTables(TDataM& dm, TableSource& source) {
  const auto tables = TablesOf(dm);
  std::vector<std::optional<std::span<const std::uint8_t>>> bytes;
  bytes.reserve(tables.size());
  // The stream reader refuses a stream only for its header and field descriptors (records
  // that end early are simply not loaded), so reading those of every table first finds what
  // it would refuse before anything the user sees has changed.
  for (const auto& [name, table] : tables) {
    bytes.push_back(source.Bytes(name));
    if (!bytes.back()) continue;
    try {
      (void)ReadStreamInfo(*bytes.back());
    } catch (const std::exception& e) {
      throw TableSetError("Пошкоджений файл таблиці " + source.Origin(name) + " (" + e.what() + ")");
    }
  }
  for (std::size_t i = 0; i < tables.size(); ++i) {
    TdxMemData& table = *tables[i].second;
    // A table the set lacks loads the layout it was declared with: its fields and no rows.
    const std::span<const std::uint8_t> stream = bytes[i] ? *bytes[i] : std::span(table.Persistent().Data());
    TReadOnlyMemoryStream in(stream);
    if (table.Active()) table.Close();
    table.LoadFromStream(in);
    table.Open();
  }
}

// ---- importing ----------------------------------------------------------------------------

fs::path ImportCacheFolder(const fs::path& file) {
  fs::path base;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) base = cache;
  else if (const char* home = std::getenv("HOME"); home && *home) base = fs::path(home) / ".cache";
  else base = fs::temp_directory_path();
  std::error_code ec;
  fs::path absolute = fs::absolute(file, ec);
  if (ec) absolute = file;
  // One folder per file: its name, and a hash of its full path for files of one name.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : absolute.lexically_normal().string()) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return base / "orvant" / "imported" / (file.filename().string() + "-" + hex);
}

PreparedSet PrepareTableSet(const fs::path& path, importer::ImportHost& host, const importer::ImportOptions& options) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return {path, false};
  const fs::path folder = ImportCacheFolder(path);
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    if (const auto manifest = ReadText(folder / importer::kManifestFile)) {
      const auto size = importer::ManifestValue(*manifest, "source size");
      const auto modified = importer::ManifestValue(*manifest, "source modified");
      if (size == std::to_string(st.st_size) && modified == std::to_string(static_cast<std::int64_t>(st.st_mtime)))
        return {folder, false};
    }
  }
  importer::ImportFile(path, folder, options, host);
  return {folder, true};
}

} // namespace app
