#pragma once
// The table base layer: fields, cursor, browse/edit/insert states, bookmarks, events, and
// the data sources through which views follow a table. A concrete table (the memory table,
// a database result) supplies storage through the protected record-level operations.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "memdata/errors.h"
#include "memdata/field.h"
#include "memdata/variant.h"

namespace memdata {

class TDataSource;
class TDataLink;

enum class TDataSetState {
  dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOldValue,
  dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};
enum class TGetMode { gmCurrent, gmNext, gmPrior };
enum class TGetResult { grOK, grBOF, grEOF, grError };
enum class TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum class TDataAction { daFail, daAbort, daRetry };
enum class TDataEvent {
  deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord,
  deUpdateState, deCheckBrowseMode
};

// A record's identity as the table hands it out; 0 is no bookmark.
using TBookmark = std::int32_t;

// Options of Locate.
struct TLocateOptions {
  bool caseInsensitive = false;  // loCaseInsensitive
  bool partialKey = false;       // loPartialKey
  bool Empty() const { return !caseInsensitive && !partialKey; }
};
inline constexpr TLocateOptions loNone{};
inline constexpr TLocateOptions loCaseInsensitive{true, false};
inline constexpr TLocateOptions loPartialKey{false, true};

struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  bool Required = false;
};

class TFieldDefs {
public:
  void Clear() { items_.clear(); }
  void Add(TFieldDef def) { items_.push_back(std::move(def)); }
  int Count() const { return static_cast<int>(items_.size()); }
  const TFieldDef& operator[](int i) const { return items_[static_cast<std::size_t>(i)]; }
  const TFieldDef* Find(std::string_view name) const;
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

private:
  std::vector<TFieldDef> items_;
};

class TDataSet {
public:
  using DataSetEvent = std::function<void(TDataSet&)>;
  using FilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;
  using ErrorEvent = std::function<void(TDataSet&, const Exception&, TDataAction&)>;

  explicit TDataSet(std::string name = {});
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }

  // Fields, in order. The table owns them.
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Field(int i) const { return fields_[static_cast<std::size_t>(i)].get(); }
  std::vector<TField*> Fields() const;
  TField* FindField(std::string_view name) const;  // letter case ignored
  TField& FieldByName(std::string_view name) const;  // "Field '%s' not found"
  // Takes a field into the table (closed tables only; see the memory table for open ones).
  TField* AddField(std::unique_ptr<TField> field);
  template <class F, class... A>
  F* Add(A&&... args) {
    return static_cast<F*>(AddField(std::make_unique<F>(std::forward<A>(args)...)));
  }
  void DestroyField(TField* field);
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  const TFieldDefs& FieldDefs() const { return fieldDefs_; }
  // Fields named in a ";"-separated list; throws for an unknown name.
  std::vector<TField*> GetFieldList(std::string_view names) const;

  // Opening and closing.
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  void SetActive(bool on);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }

  // Navigation over the visible records.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return Active() ? !activeValid_ && state_ != TDataSetState::dsInsert : true; }
  virtual int RecNo();
  virtual void SetRecNo(int value);
  virtual int RecordCount();

  // Editing.
  void Append();
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  void AppendRecord(const std::vector<Variant>& values);
  void InsertRecord(const std::vector<Variant>& values);
  bool CanModify() const { return GetCanModify(); }
  bool Modified() const { return modified_; }
  void CheckBrowseMode();
  void UpdateRecord();
  // Re-reads the active record (or the nearest one) and tells the views: that the table
  // changed, or, after a move of the cursor alone, that it scrolled (views keep their state).
  void Resync(bool cursorMovedOnly = false);
  void Refresh();
  // Brings the table's own cursor to the active record.
  void UpdateCursorPos();

  // Bookmarks.
  TBookmark GetBookmark();
  void GotoBookmark(TBookmark bookmark);
  virtual bool BookmarkValid(TBookmark bookmark);
  virtual int CompareBookmarks(TBookmark a, TBookmark b);

  // Filtering; a table re-filters in its own way when these change.
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool value) { filtered_ = value; }
  const FilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
  virtual void SetOnFilterRecord(FilterRecordEvent handler) { onFilterRecord_ = std::move(handler); }

  // Key searches.
  virtual bool Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options);
  virtual Variant Lookup(std::string_view keyFields, const Variant& keyValues, std::string_view resultFields);

  // Views follow the table unless held back; the last EnableControls lets them re-read it once.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  // Events.
  DataSetEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert, BeforeEdit, AfterEdit,
      BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll, AfterScroll,
      OnCalcFields, OnNewRecord;
  ErrorEvent OnDeleteError, OnEditError, OnPostError;

  // Field data of the record the fields currently show (the active record, or the record
  // under test while filtering). Returns false for null; `data` then is unspecified.
  virtual bool GetFieldData(const TField& field, const std::uint8_t*& data) = 0;
  // Stores a value (nullptr for null) into the active record's buffer.
  virtual void SetFieldData(TField& field, const std::uint8_t* data) = 0;
  virtual std::string GetBlobData(const TField& field);
  virtual void SetBlobData(TField& field, std::string_view bytes);
  // The value stored before the current edit began.
  virtual bool GetOldFieldData(const TField& field, const std::uint8_t*& data) { return GetFieldData(field, data); }

  // Random access for views: the value of a field in the visible record at `row` (0-based),
  // without moving the cursor. The default walks the cursor; tables in memory answer directly.
  virtual Variant GetValueAt(int row, const TField& field);
  // The visible row of the active record, or -1.
  int ActiveRow() { return Active() && activeValid_ ? RecNo() - 1 : -1; }

  // Data sources register themselves; a table tells them of every change.
  void AttachDataSource(TDataSource* ds);
  void DetachDataSource(TDataSource* ds);
  void DataEvent(TDataEvent event, TField* field = nullptr);

protected:
  // Record-level operations a concrete table supplies.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalInitFieldDefs() {}
  virtual void DoAfterOpenInternal() {}
  virtual int RecordBufferSize() const = 0;
  virtual TGetResult GetRecord(std::vector<std::uint8_t>& buffer, TGetMode mode, bool doCheck) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInitRecord(std::vector<std::uint8_t>& buffer) = 0;
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalPost() = 0;
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  virtual void InternalAddRecord(const std::vector<std::uint8_t>& buffer, bool append) = 0;
  virtual void InternalGotoBookmark(TBookmark bookmark) = 0;
  virtual void InternalSetToRecord(const std::vector<std::uint8_t>& buffer) = 0;
  virtual TBookmark GetBookmarkData(const std::vector<std::uint8_t>& buffer) const = 0;
  virtual void SetBookmarkFlag(std::vector<std::uint8_t>& buffer, TBookmarkFlag flag) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(const std::vector<std::uint8_t>& buffer) const = 0;
  virtual bool GetCanModify() const { return true; }
  virtual void ClearCalcFields(std::vector<std::uint8_t>&) {}
  virtual void FieldDestroyed(TField&) {}
  virtual void FieldAdded(TField&) {}
  // Whether events of the open/insert/post family fire (a table loading itself says no).
  virtual bool EventsEnabled() const { return true; }

  // Helpers for concrete tables.
  std::vector<std::uint8_t>& ActiveBuffer() { return activeBuffer_; }
  bool ActiveRecordValid() const { return activeValid_; }
  void SetCursorSynced(bool v) { cursorSynced_ = v; }
  // Computes calculated and lookup fields into `buffer`.
  void CalculateFields(std::vector<std::uint8_t>& buffer);
  bool HasCalcFields() const;
  std::vector<std::uint8_t>* CalcBuffer() { return calcBuffer_; }
  TDataSetState SetTempState(TDataSetState s);
  void RestoreState(TDataSetState s) { state_ = s; }
  void SetState(TDataSetState s);
  void ClearBuffers();
  void Fire(const DataSetEvent& e) {
    if (e && EventsEnabled()) e(*this);
  }
  void FireAlways(const DataSetEvent& e) {
    if (e) e(*this);
  }
  void SetModified(bool v) { modified_ = v; }
  void CheckActive() const;
  void CheckInactive() const;
  std::vector<std::unique_ptr<TField>>& OwnedFields() { return fields_; }

private:
  void BeginInsertAppend(bool append);
  void CheckCanModify();
  void RunWithErrorEvent(const ErrorEvent& handler, const std::function<void()>& op);
  bool FetchInto(TGetMode mode);

  std::string name_;
  std::vector<std::unique_ptr<TField>> fields_;
  TFieldDefs fieldDefs_;
  TDataSetState state_ = TDataSetState::dsInactive;
  std::vector<std::uint8_t> activeBuffer_;
  std::vector<std::uint8_t>* calcBuffer_ = nullptr;
  bool activeValid_ = false;
  bool cursorSynced_ = false;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool filtered_ = false;
  FilterRecordEvent onFilterRecord_;
  int disableCount_ = 0;
  bool activeWhenDisabled_ = false;
  std::vector<TDataSource*> dataSources_;
};

// What a view implements to follow a table through a data source.
class TDataLink {
public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* ds);
  TDataSet* DataSet() const;
  bool Active() const;

  // Called by the data source.
  void Notify(TDataEvent event, TField* field);
  void NotifyActive();

protected:
  virtual void ActiveChanged() {}
  virtual void DataSetChanged() {}
  virtual void DataSetScrolled() {}
  virtual void LayoutChanged() {}
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void EditingChanged() {}
  virtual void UpdateData() {}

private:
  TDataSource* dataSource_ = nullptr;
  bool lastActive_ = false;
};

// The meeting point of a table and the views that show it.
class TDataSource {
public:
  explicit TDataSource(std::string name = {}, TDataSet* dataset = nullptr);
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  const std::string& Name() const { return name_; }
  TDataSet* DataSet() const { return dataset_; }
  void SetDataSet(TDataSet* ds);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool on) { autoEdit_ = on; }

  std::function<void(TDataSource&, TField*)> OnDataChange;
  std::function<void(TDataSource&)> OnStateChange;

  // Called by the table and the links.
  void DataEvent(TDataEvent event, TField* field);
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);

private:
  std::string name_;
  TDataSet* dataset_ = nullptr;
  bool enabled_ = true;
  bool autoEdit_ = true;
  std::vector<TDataLink*> links_;
};

} // namespace memdata
