/*
 * Keeps a table wholly in memory. Each record is a fixed-size block from an arena, where every
 * non-blob field has a presence byte followed by its value bytes. Blob values live in FBlobList,
 * which is kept index-aligned with the blocks in FValues and the bookmarks in FBookMarks. While
 * filtering is in effect, FFilterList holds the 1-based storage positions of visible records, and
 * FFilterCurRec indexes it alongside the storage cursor FCurRec. GetRecord copies a block plus
 * bookmark and flag into the record buffer, and the post paths copy a buffer back into a block.
 * InternalOpen must lay out the fields before any record is stored.
 */
#include "memdata/memdataset.h"

#include <algorithm>
#include <cstring>

#include "memdata/codepage.h"
#include "memdata/collation.h"
#include "memdata/memindex.h"

namespace memdata {

// ---- record arena ----------------------------------------------------------------------

void TdxRecordArena::Reset(std::size_t blockSize) {
  // Frees every existing block, so any pointer still held in FValues dangles; InternalOpen empties
  // FValues before calling this.
  Clear();
  blockSize_ = blockSize == 0 ? 1 : blockSize;
  // Chunks of about 256 KiB keep the number of allocations of a 50 MB load in the hundreds.
  chunkSize_ = std::max<std::size_t>(1, (256 * 1024) / blockSize_) * blockSize_;
}

// Reuses freed blocks last-in first-out. Otherwise it takes the next block from the current chunk,
// starting a new chunk when a block would not fit. For example, 100-byte blocks give 262100-byte
// chunks, so the 2622nd allocation opens a second chunk.
std::uint8_t* TdxRecordArena::Allocate() {
  if (!free_.empty()) {
    std::uint8_t* b = free_.back();
    free_.pop_back();
    return b;
  }
  if (chunks_.empty() || used_ + blockSize_ > chunkSize_) {
    chunks_.push_back(std::make_unique<std::uint8_t[]>(chunkSize_));
    used_ = 0;
  }
  std::uint8_t* b = chunks_.back().get() + used_;
  used_ += blockSize_;
  return b;
}

// The memory stays in its chunk for reuse by Allocate until Clear.
void TdxRecordArena::Free(std::uint8_t* block) { free_.push_back(block); }

void TdxRecordArena::Clear() {
  chunks_.clear();
  free_.clear();
  used_ = 0;
}

// ---- design-time data ------------------------------------------------------------------

void TdxMemPersistent::SetData(std::vector<std::uint8_t> bytes) { stream_ = TMemoryStream(std::move(bytes)); }

void TdxMemPersistent::LoadData() {
  if (!HasData()) return;
  // Rewinding lets the same saved data be loaded again and again.
  stream_.SetPosition(0);
  owner_->LoadFromStream(stream_);
}

void TdxMemPersistent::SaveData() {
  // A closed table saves nothing, so the stream ends up empty.
  stream_.Clear();
  owner_->SaveToStream(stream_);
}

// ---- the table -------------------------------------------------------------------------

TdxCustomMemData::TdxCustomMemData(std::string name) : TDataSet(std::move(name)) {
  // RecId is a hidden calculated field, yet it still gets storage in InternalOpen.
  // CreateFieldsFromDataSet relies on it being field 0.
  auto recId = std::make_unique<TIntegerField>("RecId");
  recId->SetFieldKind(TFieldKind::fkCalculated);
  recId->SetVisible(false);
  FRecIdField = AddField(std::move(recId));
}

TdxCustomMemData::~TdxCustomMemData() {
  if (Active()) {
    // Closing fires no events once the table is going away.
    BeforeClose = nullptr;
    AfterClose = nullptr;
    Close();
  }
}

TdxMemIndexes& TdxCustomMemData::Indexes() {
  // Created on first use.
  if (!FIndexes) FIndexes = std::make_unique<TdxMemIndexes>(*this);
  return *FIndexes;
}

bool TdxCustomMemData::SupportedFieldType(TFieldType type) const { return FieldTypeCode(type) != 0; }

bool TdxCustomMemData::HasOwnCalcFields() const {
  // RecId does not count, so a table whose only calculated field is RecId never calls
  // CalculateFields.
  for (TField* f : FData.FCalcFields)
    if (f != FRecIdField) return true;
  return false;
}

void TdxCustomMemData::InternalOpen() {
  for (int i = 0; i < FieldCount(); ++i) {
    TField* f = Field(i);
    // All fields are checked before any state changes, so an unsupported type leaves the table
    // closed.
    if (!SupportedFieldType(f->DataType())) throw EDatabaseError(Format("Unsupported field type: %s", f->FieldName()));
  }
  FBookMarks.clear();
  FLastBookmark = 0;
  FCurRec = -1;
  FFilterCurRec = -1;

  FData.FItems.clear();
  FData.FValues.clear();
  FData.FCalcFields.clear();
  FData.FIsNeedAutoIncList.clear();
  FieldDefs().Clear();
  int offset = 0;
  int blobs = 0;
  for (int i = 0; i < FieldCount(); ++i) {
    TField* f = Field(i);
    f->SetDataIndex(-1);
    // Only data fields reach FieldDefs. Calculated and other kinds, including RecId, go to
    // FCalcFields but are still given storage below.
    if (f->FieldKind() == TFieldKind::fkData) {
      FieldDefs().Add(TFieldDef{f->FieldName(), f->DataType(), f->Size(), f->Required()});
    } else {
      FData.FCalcFields.push_back(f);
    }
    if (f->IsBlob()) {
      // A blob's Offset is its slot in the per-record blob vectors, not a byte offset.
      f->SetOffset(blobs++);
      continue;
    }
    auto mf = std::make_unique<TdxMemField>();
    mf->FField = f;
    mf->FDataType = f->DataType();
    mf->FDataSize = f->DataSize();
    mf->FIndex = static_cast<int>(FData.FItems.size());
    mf->FOffSet = offset;
    mf->FValueOffSet = offset + 1;
    mf->FIsNeedAutoInc = f == FRecIdField || f->DataType() == ftAutoInc;
    mf->FMaxIncValue = 0;
    // For example, an Integer (4 bytes) then a Float (8 bytes) get presence bytes at 0 and 5 and
    // values at 1 and 6, so FValuesSize is 14. The buffer then holds the bookmark at 14..17 and
    // the flag at 18, giving FRecBufSize 19.
    offset += mf->FDataSize + 1;
    f->SetDataIndex(mf->FIndex);
    if (mf->FIsNeedAutoInc) FData.FIsNeedAutoIncList.push_back(mf.get());
    FData.FItems.push_back(std::move(mf));
  }
  FData.FValuesSize = offset;
  FRecInfoOfs = offset;
  FRecBufSize = FRecInfoOfs + 5;
  FBlobFieldCount = blobs;
  // Blocks hold only the value area; bookmark and flag exist only in record buffers.
  FData.Arena.Reset(static_cast<std::size_t>(FData.FValuesSize));
  FBlobList.clear();
  FActiveBlobs.assign(static_cast<std::size_t>(blobs), std::string());
  FFilterList.clear();
  FActive = true;
  // Sorting and indexes are prepared after FActive is set.
  ApplySort();
  PrepareIndexes();
}

void TdxCustomMemData::DoAfterOpenInternal() {
  // The load flag prevents the call chain LoadFromStream, Open, LoadData from recursing into
  // another load.
  if (!FLoadFlag && FPersistent.Option() == TdxMemPersistentOption::poActive && FPersistent.HasData())
    FPersistent.LoadData();
}

void TdxCustomMemData::InternalClose() {
  FData.FValues.clear();
  FData.Arena.Clear();
  FData.FItems.clear();
  FData.FCalcFields.clear();
  FData.FIsNeedAutoIncList.clear();
  // Each field's data index goes back to -1, as it is before InternalOpen assigns it.
  for (int i = 0; i < FieldCount(); ++i) Field(i)->SetDataIndex(-1);
  FBookMarks.clear();
  FFilterList.clear();
  FBlobList.clear();
  FSortedField = nullptr;
  FLastBookmark = 0;
  FCurRec = -1;
  FFilterCurRec = -1;
  FActive = false;
}

// ---- fetching --------------------------------------------------------------------------

TGetResult TdxCustomMemData::GetRecord(std::vector<std::uint8_t>& buffer, TGetMode mode, bool doCheck) {
  // When filtered, the method moves FFilterCurRec and derives FCurRec from the list entry minus
  // one. For example, with list {2,5,7} and FFilterCurRec 0, gmNext gives FFilterCurRec 1 and
  // FCurRec 4.
  TGetResult result = TGetResult::grOK;
  if (!FActive) {
    result = TGetResult::grError;
  } else if (FData.FValues.empty()) {
    result = TGetResult::grEOF;
  } else if (FIsFiltered) {
    int n = static_cast<int>(FFilterList.size());
    switch (mode) {
      case TGetMode::gmNext:
        if (FFilterCurRec >= n - 1) result = TGetResult::grEOF;
        else ++FFilterCurRec;
        break;
      case TGetMode::gmPrior:
        if (FFilterCurRec <= 0) result = TGetResult::grBOF;
        else --FFilterCurRec;
        break;
      case TGetMode::gmCurrent:
        if (FFilterCurRec < 0 || FFilterCurRec >= n) result = TGetResult::grError;
        break;
    }
    // On any failure the storage cursor becomes -1, while FFilterCurRec keeps its value.
    FCurRec = result == TGetResult::grOK ? FFilterList[static_cast<std::size_t>(FFilterCurRec)] - 1 : -1;
  } else {
    int n = FData.RecordCount();
    switch (mode) {
      case TGetMode::gmNext:
        if (FCurRec >= n - 1) result = TGetResult::grEOF;
        else ++FCurRec;
        break;
      case TGetMode::gmPrior:
        if (FCurRec <= 0) result = TGetResult::grBOF;
        else --FCurRec;
        break;
      case TGetMode::gmCurrent:
        if (FCurRec < 0 || FCurRec >= n) result = TGetResult::grError;
        break;
    }
  }
  if (result == TGetResult::grOK && (FCurRec < 0 || FCurRec >= FData.RecordCount())) result = TGetResult::grError;
  if (result == TGetResult::grOK) {
    buffer.resize(static_cast<std::size_t>(FRecBufSize));
    // Only the value area comes from the block. The bookmark and a bfCurrent flag are written
    // after it.
    std::memcpy(buffer.data(), FData.FValues[static_cast<std::size_t>(FCurRec)], static_cast<std::size_t>(FRecInfoOfs));
    std::int32_t bm = FBookMarks[static_cast<std::size_t>(FCurRec)];
    std::memcpy(buffer.data() + FRecInfoOfs, &bm, 4);
    buffer[static_cast<std::size_t>(FRecInfoOfs) + 4] = static_cast<std::uint8_t>(TBookmarkFlag::bfCurrent);
    if (FBlobFieldCount > 0) {
      const auto& entry = FBlobList[static_cast<std::size_t>(FCurRec)];
      // A record with no stored blob vector shows every blob as empty.
      if (entry) FActiveBlobs = *entry;
      else FActiveBlobs.assign(static_cast<std::size_t>(FBlobFieldCount), std::string());
    }
    if (HasOwnCalcFields()) CalculateFields(buffer);
  } else if (result == TGetResult::grError && doCheck) {
    // Only grError throws, and only when doCheck is set; EOF and BOF are plain results.
    throw EDatabaseError("No Records");
  }
  return result;
}

void TdxCustomMemData::InternalFirst() {
  // -1 makes the next gmNext land on the first record.
  FCurRec = -1;
  FFilterCurRec = -1;
}

void TdxCustomMemData::InternalLast() {
  // One past the end makes the next gmPrior land on the last record.
  FCurRec = FData.RecordCount();
  FFilterCurRec = static_cast<int>(FFilterList.size());
}

// ---- record numbers and bookmarks ------------------------------------------------------

int TdxCustomMemData::RecordCount() {
  if (!FActive) return 0;
  return FIsFiltered ? static_cast<int>(FFilterList.size()) : FData.RecordCount();
}

int TdxCustomMemData::RecNo() {
  if (!FActive) return -1;
  if (State() != TDataSetState::dsCalcFields) UpdateCursorPos();
  int pos = FIsFiltered ? FFilterCurRec : FCurRec;
  // A cursor before the first record reports 1 when there are records and 0 when there are none.
  if (pos < 0) return RecordCount() > 0 ? 1 : 0;
  return pos + 1;
}

void TdxCustomMemData::SetRecNo(int value) {
  CheckBrowseMode();
  // A value outside 1..RecordCount is ignored, and so is the current record.
  if (value < 1 || value > RecordCount()) return;
  if (ActiveRecordValid() && value == RecNo()) return;
  FireAlways(BeforeScroll);
  MoveCursorToVisible(value - 1);
  Resync(true);
  FireAlways(AfterScroll);
}

// Takes a 0-based visible position, which must lie below RecordCount, because there is no bounds
// check.
void TdxCustomMemData::MoveCursorToVisible(int position) {
  if (FIsFiltered) {
    FFilterCurRec = position;
    FCurRec = FFilterList[static_cast<std::size_t>(position)] - 1;
  } else {
    FCurRec = position;
  }
}

void TdxCustomMemData::SetFilteredRecNo(int value) {
  // value is a filter-list entry, meaning a 1-based storage position. With list {2,5,7}, value 5
  // becomes SetRecNo(2), and an absent value does nothing.
  auto it = std::find(FFilterList.begin(), FFilterList.end(), value);
  if (it == FFilterList.end()) return;
  SetRecNo(static_cast<int>(it - FFilterList.begin()) + 1);
}

void TdxCustomMemData::FillBookMarks() {
  FBookMarks.resize(FData.FValues.size());
  // Renumbers records 1..N in storage order, so any bookmark taken earlier may now name a
  // different record. The next insert gets N+1.
  for (std::size_t i = 0; i < FBookMarks.size(); ++i) FBookMarks[i] = static_cast<std::int32_t>(i + 1);
  FLastBookmark = static_cast<TBookmark>(FBookMarks.size());
}

TBookmark TdxCustomMemData::GetBookmarkData(const std::vector<std::uint8_t>& buffer) const {
  std::int32_t bm = 0;
  // A buffer too short to hold a bookmark gives 0.
  if (buffer.size() >= static_cast<std::size_t>(FRecInfoOfs) + 4) std::memcpy(&bm, buffer.data() + FRecInfoOfs, 4);
  return bm;
}

void TdxCustomMemData::SetBookmarkFlag(std::vector<std::uint8_t>& buffer, TBookmarkFlag flag) {
  buffer[static_cast<std::size_t>(FRecInfoOfs) + 4] = static_cast<std::uint8_t>(flag);
}

TBookmarkFlag TdxCustomMemData::GetBookmarkFlag(const std::vector<std::uint8_t>& buffer) const {
  return static_cast<TBookmarkFlag>(buffer[static_cast<std::size_t>(FRecInfoOfs) + 4]);
}

void TdxCustomMemData::InternalGotoBookmark(TBookmark bookmark) {
  auto it = std::find(FBookMarks.begin(), FBookMarks.end(), bookmark);
  if (it == FBookMarks.end()) throw EDatabaseError("Bookmark not found");
  int index = static_cast<int>(it - FBookMarks.begin());
  if (FIsFiltered) {
    auto f = std::find(FFilterList.begin(), FFilterList.end(), index + 1);
    // A record hidden by the filter is found but not moved to, and no error is raised.
    if (f == FFilterList.end()) return;
    FFilterCurRec = static_cast<int>(f - FFilterList.begin());
  }
  FCurRec = index;
}

void TdxCustomMemData::InternalSetToRecord(const std::vector<std::uint8_t>& buffer) {
  // A record being inserted or appended has no bookmark yet; the cursor already stands
  // where it will go.
  if (GetBookmarkFlag(buffer) != TBookmarkFlag::bfCurrent) return;
  InternalGotoBookmark(GetBookmarkData(buffer));
}

bool TdxCustomMemData::BookmarkValid(TBookmark bookmark) {
  auto it = std::find(FBookMarks.begin(), FBookMarks.end(), bookmark);
  if (it == FBookMarks.end()) return false;
  if (!FIsFiltered) return true;
  int entry = static_cast<int>(it - FBookMarks.begin()) + 1;
  return std::find(FFilterList.begin(), FFilterList.end(), entry) != FFilterList.end();
}

int TdxCustomMemData::CompareBookmarks(TBookmark a, TBookmark b) {
  // Bookmark 0 sorts after every other bookmark. Under a sort, order comes from the positions in
  // FBookMarks; otherwise the bookmark numbers are compared, which follow creation order.
  if (a == 0 && b == 0) return 0;
  if (a == 0) return 1;
  if (b == 0) return -1;
  if (a == b) return 0;
  if (FSortedField) {
    auto ia = std::find(FBookMarks.begin(), FBookMarks.end(), a);
    auto ib = std::find(FBookMarks.begin(), FBookMarks.end(), b);
    return ia > ib ? 1 : -1;
  }
  return a > b ? 1 : -1;
}

// ---- field data ------------------------------------------------------------------------

const std::uint8_t* TdxCustomMemData::ReadBlock() {
  switch (State()) {
    case TDataSetState::dsFilter:
    case TDataSetState::dsOldValue:
      // In these states the stored block at FCurRec is read directly, which is how UpdateFilters
      // and FilterCurrentRecord show each record to the filter handler.
      return (FCurRec >= 0 && FCurRec < FData.RecordCount()) ? FData.FValues[static_cast<std::size_t>(FCurRec)] : nullptr;
    case TDataSetState::dsCalcFields: return CalcBuffer() ? CalcBuffer()->data() : nullptr;
    case TDataSetState::dsInactive: return nullptr;
    case TDataSetState::dsEdit:
    // Edit and insert read the active buffer even before it holds a stored record.
    case TDataSetState::dsInsert: return ActiveBuffer().data();
    default: return ActiveRecordValid() ? ActiveBuffer().data() : nullptr;
  }
}

bool TdxCustomMemData::GetFieldData(const TField& field, const std::uint8_t*& data) {
  const TdxMemField* mf = FData.ItemOf(field);
  if (!mf) return false;
  const std::uint8_t* block = ReadBlock();
  // A missing storage item and a clear presence byte both read as null. data points into the block
  // and is valid only until that block changes.
  if (!block || !mf->HasValue(block)) return false;
  data = mf->ValuePtr(block);
  return true;
}

bool TdxCustomMemData::GetOldFieldData(const TField& field, const std::uint8_t*& data) {
  // In edit mode the old value comes from the stored block rather than the edited buffer.
  if (State() != TDataSetState::dsEdit) return GetFieldData(field, data);
  TDataSetState old = SetTempState(TDataSetState::dsOldValue);
  bool r = GetFieldData(field, data);
  RestoreState(old);
  return r;
}

void TdxCustomMemData::SetFieldData(TField& field, const std::uint8_t* data) {
  TDataSetState s = State();
  bool allowed = s == TDataSetState::dsEdit || s == TDataSetState::dsInsert || s == TDataSetState::dsSetKey ||
                 s == TDataSetState::dsCalcFields || s == TDataSetState::dsFilter || s == TDataSetState::dsNewValue ||
                 s == TDataSetState::dsInternalCalc;
  if (!allowed) throw EDatabaseError("Dataset not in edit or insert mode");
  const TdxMemField* mf = FData.ItemOf(field);
  if (!mf) return;
  std::uint8_t* block = (s == TDataSetState::dsCalcFields && CalcBuffer()) ? CalcBuffer()->data() : ActiveBuffer().data();
  if (!data) {
    // A null value also zeroes the value bytes, so comparisons never see stale data. A non-null
    // data must hold FDataSize bytes.
    block[mf->FOffSet] = 0;
    std::memset(mf->ValuePtr(block), 0, static_cast<std::size_t>(mf->FDataSize));
  } else {
    block[mf->FOffSet] = 1;
    std::memcpy(mf->ValuePtr(block), data, static_cast<std::size_t>(mf->FDataSize));
  }
  // Calculation, filter and new-value writes change no stored record, so they neither mark the
  // record modified nor send a field-change event.
  if (s != TDataSetState::dsCalcFields && s != TDataSetState::dsFilter && s != TDataSetState::dsNewValue) {
    SetModified(true);
    DataEvent(TDataEvent::deFieldChange, &field);
  }
}

std::string TdxCustomMemData::GetBlobData(const TField& field) {
  if (!field.IsBlob()) return {};
  std::size_t slot = static_cast<std::size_t>(field.Offset());
  if (State() == TDataSetState::dsFilter || State() == TDataSetState::dsOldValue) {
    if (FCurRec < 0 || FCurRec >= FData.RecordCount()) return {};
    const auto& entry = FBlobList[static_cast<std::size_t>(FCurRec)];
    // In filter and old-value states the blob comes from the stored record; otherwise it comes
    // from the working copy in FActiveBlobs.
    return (entry && slot < entry->size()) ? (*entry)[slot] : std::string();
  }
  if (!ActiveRecordValid() && State() == TDataSetState::dsBrowse) return {};
  return slot < FActiveBlobs.size() ? FActiveBlobs[slot] : std::string();
}

void TdxCustomMemData::SetBlobData(TField& field, std::string_view bytes) {
  TDataSetState s = State();
  if (s != TDataSetState::dsEdit && s != TDataSetState::dsInsert && s != TDataSetState::dsSetKey)
    throw EDatabaseError("Dataset not in edit or insert mode");
  std::size_t slot = static_cast<std::size_t>(field.Offset());
  if (slot >= FActiveBlobs.size()) FActiveBlobs.resize(slot + 1);
  // The value reaches FBlobList only when the record is posted.
  FActiveBlobs[slot] = std::string(bytes);
  SetModified(true);
  DataEvent(TDataEvent::deFieldChange, &field);
}

void TdxCustomMemData::ClearCalcFields(std::vector<std::uint8_t>& buffer) {
  for (TField* f : FData.FCalcFields) {
    // Only presence bytes are cleared. RecId is skipped so the record keeps its number.
    if (f == FRecIdField) continue;
    if (const TdxMemField* mf = FData.ItemOf(*f)) buffer[static_cast<std::size_t>(mf->FOffSet)] = 0;
  }
}

Variant TdxCustomMemData::StoredValue(int storageIndex, const TField& field) const {
  if (storageIndex < 0 || storageIndex >= FData.RecordCount()) return Variant();
  if (field.IsBlob()) {
    const auto& entry = FBlobList[static_cast<std::size_t>(storageIndex)];
    std::size_t slot = static_cast<std::size_t>(field.Offset());
    // An empty blob string reads as null.
    if (!entry || slot >= entry->size() || (*entry)[slot].empty()) return Variant();
    return Variant((*entry)[slot]);
  }
  const TdxMemField* mf = FData.ItemOf(field);
  if (!mf) return Variant();
  const std::uint8_t* block = FData.FValues[static_cast<std::size_t>(storageIndex)];
  if (!mf->HasValue(block)) return Variant();
  return field.ValueFromData(mf->ValuePtr(block));
}

Variant TdxCustomMemData::GetValueAt(int row, const TField& field) {
  if (!FActive || row < 0 || row >= RecordCount()) return Variant();
  // row is a 0-based visible position and is mapped to storage.
  return StoredValue(StorageIndexOf(row), field);
}

void TdxCustomMemData::FieldDestroyed(TField& field) {
  // The storage item stays in place with a null field, which NumberAutoIncFields skips.
  if (TdxMemField* mf = FData.ItemOf(field)) mf->FField = nullptr;
  FData.FCalcFields.erase(std::remove(FData.FCalcFields.begin(), FData.FCalcFields.end(), &field), FData.FCalcFields.end());
  IndexesFieldDestroyed(field);
  if (&field == FSortedField) FSortedField = nullptr;
  if (&field == FRecIdField) FRecIdField = nullptr;
}

// ---- inserting, posting, deleting ------------------------------------------------------

std::int64_t TdxCustomMemData::StoredInteger(const std::uint8_t* block, const TdxMemField& mf) const {
  std::int32_t v = 0;
  // Only 4 bytes are read, so numbering runs on 32-bit values.
  std::memcpy(&v, mf.ValuePtr(block), 4);
  return v;
}

void TdxCustomMemData::SetStoredInteger(std::uint8_t* block, const TdxMemField& mf, std::int64_t value) {
  block[mf.FOffSet] = 1;
  // The value is cut to 32 bits; for example, 2147483648 is stored as -2147483648.
  auto v = static_cast<std::int32_t>(value);
  std::memcpy(mf.ValuePtr(block), &v, 4);
}

void TdxCustomMemData::InternalInitRecord(std::vector<std::uint8_t>& buffer) {
  buffer.assign(static_cast<std::size_t>(FRecBufSize), 0);
  FActiveBlobs.assign(static_cast<std::size_t>(FBlobFieldCount), std::string());
  if (FRecIdField) {
    // RecId shows max+1 before posting. For example, with a max of 41 it shows 42, and
    // NumberAutoIncFields then keeps 42 because it is above 41.
    if (const TdxMemField* mf = FData.ItemOf(*FRecIdField)) SetStoredInteger(buffer.data(), *mf, mf->FMaxIncValue + 1);
  }
}

void TdxCustomMemData::NumberAutoIncFields(std::uint8_t* block) {
  for (TdxMemField* mf : FData.FIsNeedAutoIncList) {
    if (!mf->FField) continue;
    bool present = mf->HasValue(block);
    std::int64_t v = present ? StoredInteger(block, *mf) : 0;
    // A present value above the max, or any present value while loading, is kept and may raise the
    // max. With a max of 10, 15 is kept (max becomes 15), while outside loading 7 or null is
    // replaced by 11.
    if (present && (v > mf->FMaxIncValue || FLoadFlag)) {
      mf->FMaxIncValue = std::max(mf->FMaxIncValue, v);
    } else {
      SetStoredInteger(block, *mf, ++mf->FMaxIncValue);
    }
  }
}

void TdxCustomMemData::InsertBlock(int pos, std::uint8_t* block, TBookmark bookmark) {
  FData.FValues.insert(FData.FValues.begin() + pos, block);
  FBookMarks.insert(FBookMarks.begin() + pos, bookmark);
  if (FBlobFieldCount > 0) {
    // The blob vector is pushed only when the table has blobs, keeping FBlobList aligned with
    // FValues.
    FBlobList.insert(FBlobList.begin() + pos, std::make_unique<std::vector<std::string>>(FActiveBlobs));
  }
}

void TdxCustomMemData::InternalPost() {
  FSaveChanges = true;
  if (State() == TDataSetState::dsInsert) {
    ++FLastBookmark;
    // Inserts before the current record; a cursor at -1 inserts at the front.
    int pos = FCurRec < 0 ? 0 : std::min(FCurRec, FData.RecordCount());
    std::uint8_t* block = FData.Arena.Allocate();
    std::memcpy(block, ActiveBuffer().data(), static_cast<std::size_t>(FRecInfoOfs));
    NumberAutoIncFields(block);
    InsertBlock(pos, block, FLastBookmark);
    FCurRec = pos;
    if (FilterOn()) {
      // Entries after pos shift up, and the new entry goes at the filter cursor. For example, list
      // {2,5} with pos 3 and fpos 1 becomes {2,6} and then {2,4,6}.
      int fpos = FFilterCurRec < 0 ? 0 : std::min<int>(FFilterCurRec, static_cast<int>(FFilterList.size()));
      for (auto& e : FFilterList)
        if (e > pos) ++e;
      FFilterList.insert(FFilterList.begin() + fpos, pos + 1);
      FFilterCurRec = fpos;
    } else if (FIsFiltered) {
      // The list still names records by position: the ones after the new record moved on by one.
      for (auto& e : FFilterList)
        if (e > pos) ++e;
    }
    // The new record is filtered after it is stored, so a rejected insert drops out of the visible
    // list.
    RepositionAfterPost(true, true);
    FilterCurrentRecord();
    IndexesRecordInserted();
  } else {
    if (FCurRec < 0 || FCurRec >= FData.RecordCount()) throw EDatabaseError("No Records");
    std::uint8_t* block = FData.FValues[static_cast<std::size_t>(FCurRec)];
    // This must run before the block is overwritten, because it compares the stored values with
    // the buffer.
    bool sortedChanged = SortedValueChanged(FCurRec, ActiveBuffer().data());
    std::memcpy(block, ActiveBuffer().data(), static_cast<std::size_t>(FRecInfoOfs));
    if (FBlobFieldCount > 0) FBlobList[static_cast<std::size_t>(FCurRec)] = std::make_unique<std::vector<std::string>>(FActiveBlobs);
    // The position is captured before RepositionAfterPost can move FCurRec.
    int edited = FCurRec;
    RepositionAfterPost(false, sortedChanged);
    FilterCurrentRecord();
    IndexesRecordEdited(edited);
  }
}

void TdxCustomMemData::InternalAddRecord(const std::vector<std::uint8_t>& buffer, bool append) {
  FSaveChanges = true;
  ++FLastBookmark;
  // Appending goes to the end; otherwise the record goes before the current one, as in
  // InternalPost.
  int pos = append ? FData.RecordCount() : (FCurRec < 0 ? 0 : std::min(FCurRec, FData.RecordCount()));
  std::uint8_t* block = FData.Arena.Allocate();
  std::memcpy(block, buffer.data(), static_cast<std::size_t>(FRecInfoOfs));
  NumberAutoIncFields(block);
  InsertBlock(pos, block, FLastBookmark);
  FCurRec = pos;
  if (FilterOn()) {
    // An appended record goes at the end of the filter list.
    int fpos = append ? static_cast<int>(FFilterList.size())
                      : (FFilterCurRec < 0 ? 0 : std::min<int>(FFilterCurRec, static_cast<int>(FFilterList.size())));
    for (auto& e : FFilterList)
      if (e > pos) ++e;
    FFilterList.insert(FFilterList.begin() + fpos, pos + 1);
    FFilterCurRec = fpos;
  }
  RepositionAfterPost(true, true);
  FilterCurrentRecord();
  IndexesRecordInserted();
}

void TdxCustomMemData::FilterCurrentRecord() {
  if (!FilterOn() || FCurRec < 0 || FCurRec >= FData.RecordCount()) return;
  bool accept = true;
  TDataSetState old = SetTempState(TDataSetState::dsFilter);
  try {
    // The handler runs in dsFilter, so its field reads come from the stored block at FCurRec. The
    // state is restored whether it returns or throws.
    OnFilterRecord()(*this, accept);
  } catch (...) {
    RestoreState(old);
    throw;
  }
  RestoreState(old);
  if (!accept) {
    auto it = std::find(FFilterList.begin(), FFilterList.end(), FCurRec + 1);
    if (it != FFilterList.end()) FFilterList.erase(it);
    FIsFiltered = true;
  }
}

void TdxCustomMemData::InternalDelete() {
  if (FCurRec < 0 || FCurRec >= FData.RecordCount()) throw EDatabaseError("No Records");
  // Indexes are told while FCurRec still names the record being deleted.
  IndexesRecordDeleted();
  std::size_t index = static_cast<std::size_t>(FCurRec);
  FData.Arena.Free(FData.FValues[index]);
  FData.FValues.erase(FData.FValues.begin() + FCurRec);
  FBookMarks.erase(FBookMarks.begin() + FCurRec);
  if (!FBlobList.empty()) FBlobList.erase(FBlobList.begin() + FCurRec);
  FSaveChanges = true;
  if (!FIsFiltered) {
    // The cursor stays on the index that now holds the next record, and steps back when the last
    // record was deleted.
    if (FCurRec >= FData.RecordCount()) --FCurRec;
    return;
  }
  int entry = FCurRec + 1;
  auto it = std::find(FFilterList.begin(), FFilterList.end(), entry);
  if (it != FFilterList.end()) {
    FFilterCurRec = static_cast<int>(it - FFilterList.begin());
    FFilterList.erase(it);
  }
  // For example, list {2,4,6} with storage record 3 deleted (entry 4) becomes {2,6}, then {2,5},
  // and FCurRec becomes 4.
  for (auto& e : FFilterList)
    if (e > entry) --e;
  if (FFilterCurRec >= static_cast<int>(FFilterList.size())) --FFilterCurRec;
  FCurRec = (FFilterCurRec >= 0 && !FFilterList.empty()) ? FFilterList[static_cast<std::size_t>(FFilterCurRec)] - 1 : -1;
}

void TdxCustomMemData::MoveCurRecordTo(int index) {
  UpdateCursorPos();
  int from = FCurRec;
  int count = FData.RecordCount();
  if (from < 0 || from >= count) return;
  int to = index - 1;
  if (FIsFiltered) {
    if (index < 1 || index > static_cast<int>(FFilterList.size())) return;
    // When filtered, index is a 1-based visible position mapped to storage. With list {2,5,7},
    // index 3 gives storage position 6.
    to = FFilterList[static_cast<std::size_t>(index - 1)] - 1;
  }
  if (to < 0 || to >= count || to == from) return;
  MoveRecord(from, to);
  IndexesRecordInserted();
  Resync();
}

// ---- filtering -------------------------------------------------------------------------

void TdxCustomMemData::SetFiltered(bool value) {
  // Setting the current value does not refilter.
  if (value == Filtered()) return;
  TDataSet::SetFiltered(value);
  UpdateFilters();
}

void TdxCustomMemData::SetOnFilterRecord(FilterRecordEvent handler) {
  // A new handler refilters at once.
  TDataSet::SetOnFilterRecord(std::move(handler));
  UpdateFilters();
}

void TdxCustomMemData::UpdateFilters() {
  if (!Active()) return;
  // Controls are disabled only if they were not already, so a caller's disabled state is left as
  // it was.
  bool hold = !ControlsDisabled();
  if (hold) DisableControls();
  try {
    // A programmed filter keeps the list that was set elsewhere.
    if (!FProgrammedFilter) {
      FFilterList.clear();
      if (FilterOn()) {
        FIsFiltered = false;
        const FilterRecordEvent& handler = OnFilterRecord();
        int count = FData.RecordCount();
        FFilterList.reserve(static_cast<std::size_t>(count));
        TDataSetState old = SetTempState(TDataSetState::dsFilter);
        try {
          const auto& blocks = FData.FValues;
          for (int i = 0; i < count; ++i) {
            // Records lie far apart in memory; asking for the next ones early hides most of
            // the wait for them when a whole table is re-filtered.
            if (i + 8 < count) __builtin_prefetch(blocks[static_cast<std::size_t>(i + 8)]);
            // The handler reads the record at FCurRec through ReadBlock.
            FCurRec = i;
            bool accept = true;
            handler(*this, accept);
            if (accept) FFilterList.push_back(i + 1);
          }
        } catch (...) {
          RestoreState(old);
          throw;
        }
        RestoreState(old);
        // After the scan the cursor is left at "before first".
        FCurRec = -1;
      }
    }
    SetCursorSynced(false);
    int count = FData.RecordCount();
    // The table is filtered while a filter is on, even if every record passes; then all positions
    // map through the list. It is also filtered when the list names only some records.
    FIsFiltered = FProgrammedFilter || (!FFilterList.empty() && static_cast<int>(FFilterList.size()) != count) || FilterOn();
    if (FIsFiltered) {
      if (!FFilterList.empty()) {
        MoveCursorToVisible(0);
      } else {
        FFilterCurRec = -1;
        FCurRec = -1;
      }
      Resync();
    } else {
      First();
    }
  } catch (...) {
    if (hold) EnableControls();
    throw;
  }
  if (hold) EnableControls();
}

// ---- searching -------------------------------------------------------------------------

bool TdxCustomMemData::MatchField(const TdxMemField& mf, const std::uint8_t* block, const std::vector<std::uint8_t>* key,
                                  TLocateOptions options) const {
  bool present = mf.HasValue(block);
  // A null key matches only a null stored value.
  if (!key) return !present;
  if (!present) return false;
  const TField& f = *mf.FField;
  const std::uint8_t* stored = mf.ValuePtr(block);
  TFieldType t = f.DataType();
  if (t == ftString || t == ftGuid) {
    // A string's length is counted up to its first zero byte, capped at Size. Key buffers are
    // zero-padded, so both sides are measured the same way.
    auto len = [&f](const std::uint8_t* p) {
      const void* z = std::memchr(p, 0, static_cast<std::size_t>(f.Size()));
      return z ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - p) : static_cast<std::size_t>(f.Size());
    };
    std::string_view s(reinterpret_cast<const char*>(stored), len(stored));
    std::string_view k(reinterpret_cast<const char*>(key->data()), len(key->data()));
    // With no options the match is exact and case-sensitive. With partialKey a shorter key matches
    // as a prefix; for example, key "Sm" matches "Smith".
    if (options.Empty()) return EqualCp1251(s, k, false);
    if (s.size() == k.size()) return EqualCp1251(s, k, options.caseInsensitive);
    if (options.partialKey && !k.empty() && k.size() < s.size()) return EqualCp1251(s.substr(0, k.size()), k, options.caseInsensitive);
    return false;
  }
  // With no options, wide strings fall through to CompareData. Otherwise up to Size two-byte units
  // are read, stopping at a zero unit.
  if (t == ftWideString && !options.Empty()) {
    auto units = [&f](const std::uint8_t* p) {
      std::u16string u;
      for (int i = 0; i < f.Size(); ++i) {
        char16_t c;
        std::memcpy(&c, p + 2 * i, 2);
        if (!c) break;
        u.push_back(c);
      }
      return u;
    };
    std::u16string s = units(stored), k = units(key->data());
    if (s.size() == k.size()) return CompareUtf16(s, k, options.caseInsensitive) == 0;
    if (options.partialKey && !k.empty() && k.size() < s.size())
      return CompareUtf16(std::u16string_view(s).substr(0, k.size()), k, options.caseInsensitive) == 0;
    return false;
  }
  return f.CompareData(stored, key->data(), options.caseInsensitive) == 0;
}

// Returns a 0-based visible position, or -1 if nothing matches. Unknown field names raise
// EdxException, while blob fields or fields without storage raise EDatabaseError.
int TdxCustomMemData::SearchRecord(std::string_view keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  UpdateCursorPos();
  std::vector<TField*> fields;
  try {
    fields = GetFieldList(keyFields);
  } catch (const EDatabaseError&) {
    throw EdxException(Format("Field '%s' not found", std::string(keyFields)));
  }
  if (fields.empty()) throw EdxException(Format("Field '%s' not found", std::string(keyFields)));
  std::vector<const TdxMemField*> items;
  for (TField* f : fields) {
    const TdxMemField* mf = FData.ItemOf(*f);
    if (!mf || f->IsBlob()) throw EDatabaseError(Format("Field '%s' is of an unsupported type", std::string(keyFields)));
    items.push_back(mf);
  }
  int visible = RecordCount();
  if (visible == 0) return -1;
  // Several key fields need an array of values.
  if (fields.size() > 1 && !keyValues.IsArray()) return -1;

  // Key values in the stored layout, converted once before the scan; null stays null.
  std::vector<std::vector<std::uint8_t>> keys(fields.size());
  std::vector<bool> keyNull(fields.size(), false);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    Variant v;
    if (keyValues.IsArray()) {
      const auto& arr = keyValues.AsArray();
      // Missing array entries act as null keys.
      v = i < arr.size() ? arr[i] : Variant();
    } else {
      v = keyValues;
    }
    if (v.IsNull()) {
      keyNull[i] = true;
      continue;
    }
    keys[i].assign(static_cast<std::size_t>(fields[i]->DataSize()), 0);
    fields[i]->DataFromValue(v, keys[i].data());
  }
  auto keyPtr = [&](std::size_t i) -> const std::vector<std::uint8_t>* { return keyNull[i] ? nullptr : &keys[i]; };
  // A sorted search is used only when its case rule matches the sort's own rule.
  bool caseRulesAgree = options.caseInsensitive == FSortOptions.soCaseInsensitive;

  if (fields.size() == 1 && !FIsFiltered && caseRulesAgree) {
    int position = -1;
    // A false result means the sorted search could not be used, so the scan below runs instead.
    if (SortedSearch(*fields[0], keyPtr(0), options, false, position)) return position;
  }

  int start = 0;
  bool bounded = false;
  if (!FIsFiltered && caseRulesAgree && !keyValues.IsArray()) {
    int position = -1;
    // A bounded search finds where the first field's run of matches starts. The scan then stops at
    // the first row whose first field does not match.
    if (SortedSearch(*fields[0], keyPtr(0), options, true, position)) {
      if (position < 0) return -1;
      start = position;
      bounded = true;
    }
  }
  for (int row = start; row < visible; ++row) {
    const std::uint8_t* block = FData.FValues[static_cast<std::size_t>(StorageIndexOf(row))];
    bool all = true;
    for (std::size_t i = 0; i < items.size() && all; ++i) {
      bool m = MatchField(*items[i], block, keyPtr(i), options);
      if (!m && i == 0 && bounded) return -1;
      all = m;
    }
    if (all) return row;
  }
  return -1;
}

bool TdxCustomMemData::Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options) {
  int pos = SearchRecord(keyFields, keyValues, options);
  if (pos < 0) return false;
  FireAlways(BeforeScroll);
  MoveCursorToVisible(pos);
  Resync(true);
  FireAlways(AfterScroll);
  return true;
}

Variant TdxCustomMemData::Lookup(std::string_view keyFields, const Variant& keyValues, std::string_view resultFields) {
  // Searches with no options and leaves the cursor where it was.
  int pos = SearchRecord(keyFields, keyValues, loNone);
  if (pos < 0) return Variant();
  int index = StorageIndexOf(pos);
  std::vector<std::string> names;
  std::size_t start = 0;
  // Names are split on ';', keeping empty ones, which give null. For example, "A;;B" gives three
  // values with the middle one null, and an empty string gives one null.
  while (start <= resultFields.size()) {
    std::size_t end = resultFields.find(';', start);
    if (end == std::string_view::npos) end = resultFields.size();
    names.emplace_back(resultFields.substr(start, end - start));
    start = end + 1;
  }
  auto valueOf = [&](const std::string& name) {
    TField* f = FindField(name);
    return f ? StoredValue(index, *f) : Variant();
  };
  // A single name returns a plain value rather than an array.
  if (names.size() == 1) return valueOf(names[0]);
  Variant::Array out;
  for (const auto& n : names) out.push_back(valueOf(n));
  return Variant(std::move(out));
}

int TdxCustomMemData::GetRecNoByFieldValue(const Variant& value, std::string_view fieldName) {
  int pos = SearchRecord(fieldName, value, loNone);
  // The result is 1-based; 0-based position 4 becomes 5.
  return pos < 0 ? -1 : pos + 1;
}

int TdxCustomMemData::GetValueCount(std::string_view fieldName, const Variant& value) {
  TField* f = FindField(fieldName);
  if (!f || f->IsBlob()) return -1;
  const TdxMemField* mf = FData.ItemOf(*f);
  if (!mf) return -1;
  // A null or empty-string value counts null entries. The count covers all stored records and
  // ignores any filter.
  bool countNulls = value.IsNull() || (value.Type() == VarType::String && value.AsString().empty());
  std::vector<std::uint8_t> key;
  if (!countNulls) {
    key.assign(static_cast<std::size_t>(f->DataSize()), 0);
    f->DataFromValue(value, key.data());
  }
  int n = 0;
  for (const std::uint8_t* block : FData.FValues) {
    bool present = mf->HasValue(block);
    if (countNulls) {
      n += present ? 0 : 1;
    } else if (present && f->CompareData(mf->ValuePtr(block), key.data(), FSortOptions.soCaseInsensitive) == 0) {
      ++n;
    }
  }
  return n;
}

// ---- blobs -----------------------------------------------------------------------------

std::unique_ptr<TdxMemBlobStream> TdxCustomMemData::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  // Read mode needs neither a writable field nor an edit state.
  if (mode != TBlobStreamMode::bmRead) {
    if (field.ReadOnly()) throw EDatabaseError(Format("Field '%s' cannot be modified", field.DisplayLabel()));
    TDataSetState s = State();
    if (s != TDataSetState::dsEdit && s != TDataSetState::dsInsert && s != TDataSetState::dsSetKey)
      throw EDatabaseError("Dataset not in edit or insert mode");
  }
  return std::make_unique<TdxMemBlobStream>(*this, field, mode);
}

TdxMemBlobStream::TdxMemBlobStream(TdxCustomMemData& table, TField& field, TBlobStreamMode mode)
    : table_(table), field_(field) {
  // Write mode starts empty; the other modes start with the current blob contents at position 0.
  if (mode != TBlobStreamMode::bmWrite) {
    std::string v = table.GetBlobData(field);
    TMemoryStream::Write(v.data(), v.size());
    SetPosition(0);
  }
}

void TdxMemBlobStream::Write(const void* buffer, std::size_t n) {
  TMemoryStream::Write(buffer, n);
  // Only writes mark the stream for saving; reads do not.
  modified_ = true;
}

TdxMemBlobStream::~TdxMemBlobStream() {
  // Contents go back to the table only if the stream was written to. If the table has left edit
  // mode, SetBlobData throws and the write is dropped.
  if (!modified_) return;
  try {
    const auto& b = Bytes();
    table_.SetBlobData(field_, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  } catch (...) {
    // A destructor cannot report; the write was refused by the table's state.
  }
}

} // namespace memdata
