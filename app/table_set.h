#pragma once
// Table sets the browser can show at run time besides the one built into the program: a
// folder of table files (as the maintenance window or orvant-import writes them), or an
// open-data file of the exam centre, imported into a folder of its own first. No widgets
// here: the window runs PrepareTableSet on a worker thread under its progress dialog and
// then SwitchTables on its own thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/datamodule.h"
#include "importer/import.h"

namespace app {

// A table of a set that cannot be read; the message names its file.
class TableSetError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Where the tables of a set come from.
class TableSource {
public:
  virtual ~TableSource() = default;
  // The bytes of table `name` ("mdRegions", "mdEng", "mdEng_A"; letter case ignored), kept
  // as long as the source lives; nothing when the set has no such table. Throws
  // TableSetError when the table is there but cannot be read.
  virtual std::optional<std::span<const std::uint8_t>> Bytes(std::string_view name) = 0;
  // Where table `name` comes from, for messages: its file, or the program itself.
  virtual std::string Origin(std::string_view name) const = 0;
};

// The tables built into the program.
class BuiltinTables : public TableSource {
public:
  std::optional<std::span<const std::uint8_t>> Bytes(std::string_view name) override;
  std::string Origin(std::string_view name) const override;
};

// A folder of table files: table NAME is the file NAME.dat in any letter case, so
// "mdRegions" is the maintenance window's "mdRegions.DAT" and "mdEng_A" is "mdENG_A.dat".
class TableFolder : public TableSource {
public:
  // Lists the folder; throws TableSetError when it is not a folder that can be read.
  explicit TableFolder(std::filesystem::path dir);

  const std::filesystem::path& Dir() const { return dir_; }
  std::optional<std::filesystem::path> FileOf(std::string_view name) const;
  std::optional<std::span<const std::uint8_t>> Bytes(std::string_view name) override;
  std::string Origin(std::string_view name) const override;

  // The year of the set, from the folder's manifest.txt (orvant-import writes it).
  std::optional<int> Year() const;
  // A provider for TDataM and LoadMDData over the same files; each answer stays valid until
  // the provider is asked again.
  TableProvider Provider() const;

  struct FileBytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
  };

private:
  std::filesystem::path dir_;
  std::map<std::string, std::filesystem::path, std::less<>> files_;  // upper-case table name → file
  std::map<std::string, FileBytes, std::less<>> read_;
};

// The window's caption for a set of results of `year`: "Результати ОРВАНТ 2019". The
// built-in set is the 2014 one.
std::string ResultsCaption(int year);
inline constexpr int kBuiltinYear = 2014;

// Shows another set in the data module's tables: every table takes the rows of `source`'s
// table of the same name, and a table the set lacks is left empty, as if the program had no
// such table built in. Every table is read and checked before the first one changes, so a
// table that cannot be read raises TableSetError naming its origin and leaves all tables as
// they were. The tables stay open and filtered as at start-up; the caller re-runs the focus
// change so the views follow.
void SwitchTables(TDataM& dm, TableSource& source);

// Where an imported open-data file's set is kept: a folder per file under the user's cache
// ($XDG_CACHE_HOME or ~/.cache, then orvant/imported).
std::filesystem::path ImportCacheFolder(const std::filesystem::path& file);

struct PreparedSet {
  std::filesystem::path folder;  // open this with TableFolder
  bool imported = false;         // the file was imported just now
};

// The folder to open for a path the user chose: a folder as it is; an open-data file is
// imported into its cache folder, unless that holds the set of the same file (same size and
// time) already. Runs on any thread; progress and cancelling through `host`. Throws
// importer::ImportError (importer::ImportCancelled) with nothing changed in the cache folder.
PreparedSet PrepareTableSet(const std::filesystem::path& path, importer::ImportHost& host,
                            const importer::ImportOptions& options = {});

} // namespace app
