#pragma once
// The memory table: a whole table held in memory, one contiguous block per record, with a
// cursor, an event-driven filter, key searches, and loading and saving in the table stream
// format.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "memdata/dataset.h"
#include "memdata/stream.h"

namespace memdata {

class TdxCustomMemData;
class TdxMemIndexes;
class TdxMemIndex;

using TdxIntegerList = std::vector<std::int32_t>;

// One non-blob field's slot in the record blocks: a presence byte, then the value bytes.
class TdxMemField {
public:
  TField* FField = nullptr;
  TFieldType FDataType = ftUnknown;
  int FDataSize = 0;
  int FIndex = 0;
  int FOffSet = 0;
  int FValueOffSet = 0;
  bool FIsNeedAutoInc = false;
  std::int64_t FMaxIncValue = 0;

  bool HasValue(const std::uint8_t* block) const { return block[FOffSet] == 1; }
  const std::uint8_t* ValuePtr(const std::uint8_t* block) const { return block + FValueOffSet; }
  std::uint8_t* ValuePtr(std::uint8_t* block) const { return block + FValueOffSet; }
};

// Fixed-size record blocks carved from large chunks: a load makes no allocation per record
// beyond an occasional new chunk, and freed blocks are reused.
class TdxRecordArena {
public:
  void Reset(std::size_t blockSize);
  std::uint8_t* Allocate();
  void Free(std::uint8_t* block);
  void Clear();

private:
  std::size_t blockSize_ = 0;
  std::size_t used_ = 0;
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
  std::size_t chunkSize_ = 0;
  std::vector<std::uint8_t*> free_;
};

// The record store.
class TdxMemFields {
public:
  std::vector<std::unique_ptr<TdxMemField>> FItems;
  std::vector<std::uint8_t*> FValues;
  int FValuesSize = 0;
  std::vector<TField*> FCalcFields;
  std::vector<TdxMemField*> FIsNeedAutoIncList;
  TdxRecordArena Arena;

  int RecordCount() const { return static_cast<int>(FValues.size()); }
  TdxMemField* ItemOf(const TField& f) const {
    int i = f.DataIndex();
    return (i >= 0 && i < static_cast<int>(FItems.size())) ? FItems[static_cast<std::size_t>(i)].get() : nullptr;
  }
};

enum class TdxMemPersistentOption { poNone, poActive, poLoad };

// Design-time data: a stream saved with the table's declaration and loaded when it opens.
class TdxMemPersistent {
public:
  explicit TdxMemPersistent(TdxCustomMemData* owner) : owner_(owner) {}
  TdxMemPersistentOption Option() const { return option_; }
  void SetOption(TdxMemPersistentOption o) { option_ = o; }
  bool HasData() const { return !stream_.Bytes().empty(); }
  const std::vector<std::uint8_t>& Data() const { return stream_.Bytes(); }
  void SetData(std::vector<std::uint8_t> bytes);
  // Loads the data into the table (when there is any).
  void LoadData();
  // Replaces the data with the table's current contents.
  void SaveData();

private:
  TdxCustomMemData* owner_;
  TMemoryStream stream_;
  TdxMemPersistentOption option_ = TdxMemPersistentOption::poActive;
};

// Sort options: a set of soDesc and soCaseInsensitive.
struct TdxSortOptions {
  bool soDesc = false;
  bool soCaseInsensitive = false;
  friend bool operator==(const TdxSortOptions&, const TdxSortOptions&) = default;
};

enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// Access to one blob value of the current record; changes go back into the record buffer
// when the stream is released.
class TdxMemBlobStream : public TMemoryStream {
public:
  TdxMemBlobStream(TdxCustomMemData& table, TField& field, TBlobStreamMode mode);
  ~TdxMemBlobStream() override;
  void Write(const void* buffer, std::size_t n) override;

private:
  TdxCustomMemData& table_;
  TField& field_;
  bool modified_ = false;
};

class TdxCustomMemData : public TDataSet {
public:
  explicit TdxCustomMemData(std::string name = {});
  ~TdxCustomMemData() override;

  TField* RecIdField() const { return FRecIdField; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  bool IsLoading() const { return FLoadFlag; }
  TdxMemPersistent& Persistent() { return FPersistent; }
  char DelimiterChar() const { return FDelimiterChar; }
  void SetDelimiterChar(char c) { FDelimiterChar = c; }
  TdxMemFields& Data() { return FData; }
  const TdxMemFields& Data() const { return FData; }
  bool SaveChanges() const { return FSaveChanges; }

  // Sorting by one field and secondary indexes.
  const std::string& SortedField() const { return FSortedFieldName; }
  void SetSortedField(const std::string& name);
  TdxSortOptions SortOptions() const { return FSortOptions; }
  void SetSortOptions(TdxSortOptions options);
  TdxMemIndexes& Indexes();
  // Reading the table's declaration: index field names given meanwhile are only remembered,
  // and Loaded applies them once every field exists (then loads the design-time data when
  // the option is poLoad and the table is open).
  void BeginFormRead() { FReadingForm = true; }
  void Loaded();
  bool ReadingForm() const { return FReadingForm; }

  // Filtering.
  void SetFiltered(bool value) override;
  void SetOnFilterRecord(FilterRecordEvent handler) override;
  virtual void UpdateFilters();
  virtual void FilterCurrentRecord();
  bool ProgrammedFilter() const { return FProgrammedFilter; }
  void SetProgrammedFilter(bool v) { FProgrammedFilter = v; }
  TdxIntegerList& FilterList() { return FFilterList; }
  bool IsFiltered() const { return FIsFiltered; }

  // Cursor.
  int RecNo() override;
  void SetRecNo(int value) override;
  int RecordCount() override;
  void SetFilteredRecNo(int value);
  void MoveCurRecordTo(int index);
  void FillBookMarks();
  bool BookmarkValid(TBookmark bookmark) override;
  int CompareBookmarks(TBookmark a, TBookmark b) override;

  // Key searches.
  bool Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options) override;
  Variant Lookup(std::string_view keyFields, const Variant& keyValues, std::string_view resultFields) override;
  virtual int GetRecNoByFieldValue(const Variant& value, std::string_view fieldName);
  int GetValueCount(std::string_view fieldName, const Variant& value);

  // Loading, saving, copying.
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream);
  virtual void LoadFromBinaryFile(const std::string& fileName);
  virtual void SaveToBinaryFile(const std::string& fileName);
  void CreateFieldsFromStream(TStream& stream);
  void CreateFieldsFromBinaryFile(const std::string& fileName);
  virtual void LoadFromStrings(const std::vector<std::string>& lines);
  virtual void SaveToStrings(std::vector<std::string>& lines);
  virtual void LoadFromTextFile(const std::string& fileName);
  virtual void SaveToTextFile(const std::string& fileName);
  void CopyFromDataSet(TDataSet& source);
  void CreateFieldsFromDataSet(TDataSet* source);
  void AddFieldsFromDataSet(TDataSet* source);
  void LoadFromDataSet(TDataSet* source);
  virtual bool SupportedFieldType(TFieldType type) const;

  std::unique_ptr<TdxMemBlobStream> CreateBlobStream(TField& field, TBlobStreamMode mode);

  // Direct reading for views and the stream writer.
  int StorageCount() const { return FData.RecordCount(); }
  const std::uint8_t* RecordBlock(int storageIndex) const { return FData.FValues[static_cast<std::size_t>(storageIndex)]; }
  // Storage index of a visible row.
  int StorageIndexOf(int row) const {
    return FIsFiltered ? FFilterList[static_cast<std::size_t>(row)] - 1 : row;
  }
  Variant GetValueAt(int row, const TField& field) override;
  // The stored value of a field in a stored record, without moving the cursor.
  Variant StoredValue(int storageIndex, const TField& field) const;

  bool GetFieldData(const TField& field, const std::uint8_t*& data) override;
  void SetFieldData(TField& field, const std::uint8_t* data) override;
  std::string GetBlobData(const TField& field) override;
  void SetBlobData(TField& field, std::string_view bytes) override;
  bool GetOldFieldData(const TField& field, const std::uint8_t*& data) override;

protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FActive; }
  void DoAfterOpenInternal() override;
  int RecordBufferSize() const override { return FRecBufSize; }
  TGetResult GetRecord(std::vector<std::uint8_t>& buffer, TGetMode mode, bool doCheck) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInitRecord(std::vector<std::uint8_t>& buffer) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalAddRecord(const std::vector<std::uint8_t>& buffer, bool append) override;
  void InternalGotoBookmark(TBookmark bookmark) override;
  void InternalSetToRecord(const std::vector<std::uint8_t>& buffer) override;
  TBookmark GetBookmarkData(const std::vector<std::uint8_t>& buffer) const override;
  void SetBookmarkFlag(std::vector<std::uint8_t>& buffer, TBookmarkFlag flag) override;
  TBookmarkFlag GetBookmarkFlag(const std::vector<std::uint8_t>& buffer) const override;
  bool GetCanModify() const override { return !FReadOnly || FLoadFlag; }
  void ClearCalcFields(std::vector<std::uint8_t>& buffer) override;
  void FieldDestroyed(TField& field) override;
  bool EventsEnabled() const override { return !FLoadFlag; }

private:
  friend class TdxMemDataStreamReader;
  friend class TdxMemDataStreamWriter;
  friend class TdxMemBlobStream;
  friend class TdxMemIndexes;
  friend class TdxMemIndex;

  bool FilterOn() const { return Filtered() && static_cast<bool>(OnFilterRecord()); }
  bool HasOwnCalcFields() const;
  // The block that field reads go to in the current state, or nullptr.
  const std::uint8_t* ReadBlock();
  // Appends one record block during a load; RecId is numbered here.
  std::uint8_t* AppendLoadedRecord();
  void InsertBlock(int pos, std::uint8_t* block, TBookmark bookmark);
  void NumberAutoIncFields(std::uint8_t* block);
  void SetStoredInteger(std::uint8_t* block, const TdxMemField& mf, std::int64_t value);
  std::int64_t StoredInteger(const std::uint8_t* block, const TdxMemField& mf) const;
  // Search shared by Locate, Lookup and GetRecNoByFieldValue: a visible position or -1.
  int SearchRecord(std::string_view keyFields, const Variant& keyValues, TLocateOptions options);
  bool MatchField(const TdxMemField& mf, const std::uint8_t* block, const std::vector<std::uint8_t>* key,
                  TLocateOptions options) const;
  void MoveCursorToVisible(int position);
  void RecordBlobs(int storageIndex, std::vector<std::string>*& out);

  // Sorting and index hooks: with no sorted field and no index they change nothing.
  void ApplySort();
  void PrepareIndexes();
  void RepositionAfterPost(bool inserted, bool sortedValueChanged);
  void IndexesRecordInserted();
  void IndexesRecordDeleted();
  void IndexesRecordEdited(int storageIndex);
  void IndexesFieldDestroyed(TField& field);
  // Binary search through the sorted field or an index for a single key field: returns true
  // and sets `position` (a storage index, -1 for none found) when it could be used.
  bool SortedSearch(TField& field, const std::vector<std::uint8_t>* key, TLocateOptions options, bool forScanStart,
                    int& position);
  bool SortedValueChanged(int storageIndex, const std::uint8_t* newBlock) const;
  // Order of two record blocks by one field (value, then RecId; nulls first; all reversed
  // with soDesc): < 0, 0, > 0.
  int CompareRecords(const TdxMemField& mf, const std::uint8_t* a, const std::uint8_t* b, TdxSortOptions options) const;
  // Storage positions in the record order by one field, sorting every record once.
  std::vector<int> SortPermutation(const TdxMemField& mf, TdxSortOptions options) const;
  // The nearest-position search over storage positions FGotoNearestMin..FGotoNearestMax:
  // the first position whose record does not sort before the key, `classify(p)` telling
  // where the record at p lies against the key in the table's order (< 0 before it). One
  // past the range when every record sorts before the key; -1 with no records.
  int GotoNearest(const std::function<int(int)>& classify) const;
  // First match of a single key field through the sorted order (index nullptr) or an index:
  // a storage position or -1.
  int FindMatch(const TdxMemField& mf, const TdxMemIndex* index, const std::vector<std::uint8_t>* key,
                TLocateOptions options) const;
  bool RebuildIndexIfDirty(TdxMemIndex& index);
  void MoveRecord(int from, int to);

  TdxMemFields FData;
  TdxIntegerList FBookMarks;
  std::vector<std::unique_ptr<std::vector<std::string>>> FBlobList;
  std::vector<std::string> FActiveBlobs;
  TBookmark FLastBookmark = 0;
  TdxIntegerList FFilterList;
  bool FIsFiltered = false;
  bool FProgrammedFilter = false;
  int FCurRec = -1;
  int FFilterCurRec = -1;
  bool FActive = false;
  bool FLoadFlag = false;
  bool FReadOnly = false;
  bool FSaveChanges = false;
  TField* FRecIdField = nullptr;
  char FDelimiterChar = '\t';
  int FRecInfoOfs = 0;
  int FRecBufSize = 0;
  int FBlobFieldCount = 0;
  TdxMemPersistent FPersistent{this};
  // Sorting state.
  std::string FSortedFieldName;
  TField* FSortedField = nullptr;
  TdxSortOptions FSortOptions;
  int FGotoNearestMin = -1;
  int FGotoNearestMax = -1;
  std::unique_ptr<TdxMemIndexes> FIndexes;
  bool FReadingForm = false;
};

class TdxMemData : public TdxCustomMemData {
public:
  using TdxCustomMemData::TdxCustomMemData;
};

// Reads and writes the table stream format.
class TdxMemDataStreamReader {
public:
  TdxMemDataStreamReader(TdxCustomMemData& table, TStream& stream);
  ~TdxMemDataStreamReader();
  // Header, descriptors and all records; the table must be open and empty.
  void LoadData();
  // Header and descriptors only; creates the table's missing fields.
  void CreateFields();
  double Version() const { return FVerNo; }

  struct Impl;

private:
  TdxCustomMemData& table_;
  TStream& stream_;
  double FVerNo = 0;
};

class TdxMemDataStreamWriter {
public:
  TdxMemDataStreamWriter(TdxCustomMemData& table, TStream& stream) : table_(table), stream_(stream) {}
  void SaveData();
  // The whole stream as bytes.
  static std::vector<std::uint8_t> Serialize(TdxCustomMemData& table);

private:
  TdxCustomMemData& table_;
  TStream& stream_;
};

// A stream's header and descriptors, for tools that show what a stream holds.
struct TdxStreamFieldInfo {
  std::string name;
  int typeCode = 0;
  int declaredSize = 0;
};
struct TdxStreamInfo {
  bool hasHeader = false;
  double version = 0;
  std::vector<TdxStreamFieldInfo> fields;
};
TdxStreamInfo ReadStreamInfo(std::span<const std::uint8_t> bytes);

} // namespace memdata
