#pragma once
// The data module: every table of the browser with its data source, the one filter all
// subject tables share, and the start-up load. No widgets here; the main window binds its
// views to the data sources and calls LoadTables from its creation.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "app/catalogue.h"
#include "app/localizer.h"
#include "memdata/memdataset.h"

namespace app {

// The level of the focused territory: 0 country, 1 region, 2 area. Written by the focus
// change, read by the shared filter.
extern int FilterMode;

// `value`, or `fallback` when `value` is null.
memdata::Variant IfNull(const memdata::Variant& value, const memdata::Variant& fallback);

// Where LoadMDData finds a table's bytes by name (case ignored); nothing for no such table.
using TableProvider = std::function<std::optional<std::span<const std::uint8_t>>(std::string_view name)>;
// The tables built into the program.
TableProvider ProgramTables();

inline constexpr std::string_view kLoadErrorText = "Помилка завантаження даних! Вибачте...";

class TDataM {
public:
  // Creating the data module switches the controls' built-in texts to Ukrainian.
  explicit TDataM(TableProvider provider = ProgramTables());
  ~TDataM();
  TDataM(const TDataM&) = delete;
  TDataM& operator=(const TDataM&) = delete;

  // Fills `md` from the table `resName`; a table that is not there leaves `md` as it was.
  // Errors of the stream reader pass on.
  static void LoadMDData(const TableProvider& provider, std::string_view resName, memdata::TdxMemData& md);

  // The start-up load: every table loaded, opened and (the subject tables) filtered. On any
  // failure the error dialog shows the load error once and the answer is false: the program
  // is to end.
  bool LoadTables();

  memdata::TdxMemData mdRegions{"mdRegions"};
  memdata::TdxMemData mdSCType{"mdSCType"};
  memdata::TDataSource dsRegions{"dsRegions"};
  memdata::TDataSource dsSCType{"dsSCType"};

  memdata::TdxMemData& SchoolTable(int page) { return *subjects_[Index(page)].school; }
  memdata::TdxMemData& AreaTable(int page) { return *subjects_[Index(page)].area; }
  memdata::TDataSource& SchoolSource(int page) { return *subjects_[Index(page)].schoolSource; }
  memdata::TDataSource& AreaSource(int page) { return *subjects_[Index(page)].areaSource; }
  // A table by its name as declared ("mdEng", "mdENG_A", "mdRegions"), or nullptr.
  memdata::TdxMemData* FindTable(std::string_view name);

  // The shared filter of the twenty-eight subject tables.
  void mdUKRFilterRecord(memdata::TDataSet& dataSet, bool& accept);

  l10n::Localizer& Localizer() { return localizer_; }

private:
  struct Subject {
    std::unique_ptr<memdata::TdxMemData> school, area;
    std::unique_ptr<memdata::TDataSource> schoolSource, areaSource;
  };
  static std::size_t Index(int page);
  void DataModuleCreate();

  TableProvider provider_;
  l10n::Localizer localizer_;
  std::array<Subject, catalogue::kSubjectCount> subjects_;
  // The filter reads the same fields for every row of a table: keep them at hand.
  memdata::TDataSet* filterTable_ = nullptr;
  memdata::TField* filterId_ = nullptr;
  memdata::TField* filterParent_ = nullptr;
  memdata::TField* regionId_ = nullptr;
  memdata::TField* regionParent_ = nullptr;
};

// The one data module of the program, while it exists.
extern TDataM* DataM;

} // namespace app
