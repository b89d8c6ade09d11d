#pragma once
// The records a banded grid shows, without the widget: which table rows pass the column
// filters, in which order, under which group rows, and what each cell says. The view owns
// one, tells it what changed and paints what it holds; the filter popups and the export
// read it. Columns are numbered as the view numbers them (creation order); the table is
// read through a TDataSetModel, so a table held back by DisableControls shows no rows.
//
// Records are the display list: group rows and the data rows of expanded groups. "Shown
// rows" are the table rows that pass the filters, in display order, whether or not their
// group is expanded; summaries, filter lists and the incremental search work on them.

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "controls/grid_filter.h"
#include "controls/grid_types.h"
#include "memdata/variant.h"

namespace memdata {
class TDataSource;
class TField;
} // namespace memdata

namespace controls {

class TDataSetModel;

// What the records need to know of a column: its field and how its cells read.
struct TRecordColumn {
  std::string fieldName;
  TColumnKind kind = TColumnKind::Text;
  QString displayFormat;  // numbers: a picture such as ",0.00"
  // Lookup columns show `lookupList` of the list table's record whose `lookupKey` equals
  // this column's value.
  memdata::TDataSource* lookupSource = nullptr;
  std::string lookupKey, lookupList;
  // Order by display text in the national alphabet order, or by value; unset follows the kind.
  std::optional<bool> byDisplayText;

  bool IsNumeric() const { return kind == TColumnKind::Integer || kind == TColumnKind::Decimal; }
  bool SortsByDisplayText() const { return byDisplayText ? *byDisplayText : !IsNumeric(); }
};

// A run of shown rows, as positions in ShownRows(), both ends included.
struct TRowRange {
  int first = 0, last = -1;
  bool IsEmpty() const { return last < first; }
};

class TGridRecords {
public:
  explicit TGridRecords(const TDataSetModel* model);
  ~TGridRecords();
  TGridRecords(const TGridRecords&) = delete;
  TGridRecords& operator=(const TGridRecords&) = delete;

  // ---- Columns
  int AddColumn(TRecordColumn column);
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  const TRecordColumn& Column(int column) const;
  // Replaces a column's definition; its cached cells go.
  void SetColumn(int column, TRecordColumn definition);
  // The column's field in the attached table, or nullptr.
  memdata::TField* Field(int column) const;
  // Numbers are shown and filters read in this locale; a new one drops the cached texts.
  void SetLocale(const QLocale& locale);
  // Called when a lookup column's list table changes after the records cached its texts;
  // the owner rebuilds.
  void SetOnLookupChanged(std::function<void()> handler) { onLookupChanged_ = std::move(handler); }

  // ---- The table
  // The model was reset (another table, re-read, opened or closed): fields bind anew and
  // every cache goes. Records keep their old list until Rebuild.
  void Reset();
  // Cell values changed; cached texts and keys go.
  void DropCaches();

  // ---- Cells (table rows)
  int TableRowCount() const;
  QString Text(int row, int column) const;
  // Every table row's display text of a column, made once.
  const std::vector<QString>& Texts(int column) const;
  memdata::Variant Value(int row, int column) const;
  // The value as a number, or nothing for a blank (or a value with no number form).
  std::optional<double> Number(int row, int column) const;

  // ---- Sorting, grouping, filtering (applied by Rebuild)
  TSortOrder SortOrder(int column) const;
  // With keepOthers the column joins the sort as its last key (or leaves it for None).
  void SortBy(int column, TSortOrder order, bool keepOthers);
  // The order of a grouped column, or of a sort key, without touching the list of keys.
  void SetSortOrder(int column, TSortOrder order);
  void ClearSorting();
  const std::vector<int>& SortColumns() const { return sortColumns_; }
  // At a level (-1 or past the end: innermost); groups all close.
  void GroupBy(int column, int level);
  bool Ungroup(int column);
  const std::vector<int>& GroupColumns() const { return groupColumns_; }
  bool IsGrouped(int column) const;
  void SetFilter(int column, const TColumnFilter& filter);
  TColumnFilter Filter(int column) const;
  void ClearFilters();
  bool IsFiltered() const;
  // The distinct display texts a column's filter list offers: those of the rows that the
  // other columns' filters let through, in the column's order, blanks left out.
  QStringList FilterValues(int column) const;

  // Filter, sort, group, flatten: the list after a change of data, sort, groups or filters.
  void Rebuild();

  // ---- Shown rows
  const std::vector<int>& ShownRows() const { return shown_; }
  TRowRange AllShown() const { return {0, static_cast<int>(shown_.size()) - 1}; }
  // A table row's position among the shown rows, or -1.
  int ShownPosition(int row) const;

  // ---- Records (display order)
  int RecordCount() const { return static_cast<int>(records_.size()); }
  bool IsGroupRecord(int record) const;
  int RecordLevel(int record) const;
  // The table row of a data record, or -1.
  int RecordDataRow(int record) const;
  int RecordParent(int record) const;
  bool RecordIsLast(int record) const;
  bool RecordExpanded(int record) const;
  // The record that shows a table row, or -1 (filtered out, or in a closed group).
  int RecordOfDataRow(int row) const;
  // The group a group record shows, or -1.
  int RecordGroup(int record) const;
  int RecordOfGroup(int group) const;

  // ---- Groups
  int GroupCount() const { return static_cast<int>(groups_.size()); }
  int GroupLevel(int group) const;
  // The grouped column of the group's level.
  int GroupColumn(int group) const;
  TRowRange GroupRows(int group) const;
  // The display text the group's rows share.
  const QString& GroupText(int group) const;
  // Stays the same for the same group across rebuilds (its texts from the top level down).
  const QString& GroupPath(int group) const;
  int GroupOfPath(const QString& path) const;
  // The groups whose last record this is, innermost first (their footers follow it).
  std::vector<int> GroupsClosedBy(int record) const;

  // ---- Expanding (the list is flattened again at once)
  void SetGroupExpanded(int group, bool expanded);
  void ExpandAll();
  void CollapseAll();
  // Opens every group that holds a shown row; false when none was closed.
  bool ExpandToRow(int row);

  // ---- Summaries
  // A column's summary of one kind over shown rows (the footer: AllShown(); a group footer:
  // GroupRows); nothing where the kind has no value (no numbers to take a minimum of, no
  // rows at all). Count counts non-blank cells of any column; the other kinds read numeric
  // columns only. A new kind is one more case here over the columns' numbers.
  std::optional<double> Summary(int column, TSummaryKind kind, TRowRange rows) const;

  // ---- Incremental search
  // The first shown position, from `from` round to the start, whose cell in the column
  // starts with the text (letter case ignored), or -1.
  int FindPrefix(int column, const QString& text, int from) const;

private:
  // One entry of the display list.
  struct Record {
    bool group = false;
    std::uint8_t level = 0;
    bool isLast = false;  // the last record under its parent
    int ref = -1;         // a data record's table row, a group record's group
    int parent = -1;      // the group record above, as a record index
  };
  struct Group {
    int level = 0;
    TRowRange rows;       // positions in shown_
    int parent = -1;
    std::vector<int> children;
    QString text;
    QString path;
  };
  struct ColumnCache;
  struct Lookup;
  class LookupLink;

  ColumnCache& Cache(int column) const;
  QString ComputeText(int row, int column) const;
  QString LookupText(int column, const memdata::Variant& key) const;
  void ConnectLookup(int column);
  void LookupChanged(int column);
  void EnsureKeys(int column) const;
  void EnsureNumbers(int column) const;
  void EnsureOrder(int column) const;
  const std::vector<std::uint64_t>& OrderKeys(int column) const;
  int CompareRows(int column, int a, int b) const;
  bool RowPassesFilters(int row, int except) const;
  // Calls visit with each non-blank number of the column in the rows; gives their count.
  template <class Visit>
  int ForEachNumber(int column, TRowRange rows, Visit visit) const;
  int CountOf(int column, TRowRange rows) const;

  // The steps of Rebuild.
  void FilterRows();
  void SortRows();
  void BuildGroups();
  void Flatten();
  void OpenGroup(int level, int position, std::vector<int>& open);
  void AddDataRecords(TRowRange rows, int parent, int level);

  const TDataSetModel* model_;
  QLocale locale_;
  std::vector<TRecordColumn> columns_;
  std::vector<memdata::TField*> fields_;
  std::vector<TSortOrder> sortOrder_;  // per column
  std::vector<int> sortColumns_;
  std::vector<int> groupColumns_;
  std::unordered_map<int, TColumnFilter> filters_;
  std::function<void()> onLookupChanged_;

  std::vector<int> shown_;       // table rows passing the filters, in display order
  std::vector<int> shownPos_;    // per table row: position in shown_, or -1
  std::vector<Group> groups_;
  std::vector<int> topGroups_;
  std::unordered_set<QString> expanded_;  // group paths
  std::vector<Record> records_;
  std::vector<int> recordOfRow_;  // per table row: its record, or -1
  mutable std::vector<ColumnCache> caches_;
  mutable std::vector<Lookup> lookups_;
};

} // namespace controls
