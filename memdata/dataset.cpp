/*
 * Implements the table base: the field list, opening and closing, cursor moves, the
 * browse/edit/insert cycle, bookmarks, calculated and lookup fields, and passing changes on to
 * views. Each public operation checks the state, fires its before-events, calls the protected
 * Internal* operations of the concrete table, reads the current record into activeBuffer_ through
 * FetchInto, and ends with DataEvent. DataEvent goes to every attached TDataSource, which passes
 * it to its TDataLinks. Shared flags: activeValid_ (the buffer holds a record), cursorSynced_ (the
 * table's own cursor sits on that record), and bof_/eof_. Moves and edits first go through
 * CheckBrowseMode, which posts or cancels any pending edit.
 */
#include "memdata/dataset.h"

#include <algorithm>

#include "memdata/collation.h"

namespace memdata {


// Linear scan with letter case ignored, so the first definition whose name matches wins.
const TFieldDef* TFieldDefs::Find(std::string_view name) const {
  for (const auto& d : items_)
    if (SameTextIgnoringCase(d.Name, name)) return &d;
  return nullptr;
}

TDataSet::TDataSet(std::string name) : name_(std::move(name)) {}

// Iterates over a copy because SetDataSet(nullptr) calls DetachDataSource, which erases from
// dataSources_ during the loop.
TDataSet::~TDataSet() {
  // A concrete table closes itself in its destructor; here only the sources are let go.
  for (TDataSource* ds : std::vector<TDataSource*>(dataSources_)) ds->SetDataSet(nullptr);
}

std::vector<TField*> TDataSet::Fields() const {
  std::vector<TField*> out;
  out.reserve(fields_.size());
  for (const auto& f : fields_) out.push_back(f.get());
  return out;
}

TField* TDataSet::FindField(std::string_view name) const {
  for (const auto& f : fields_)
    if (SameTextIgnoringCase(f->FieldName(), name)) return f.get();
  return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (!f) throw EDatabaseError(Format("Field '%s' not found", std::string(name)));
  return *f;
}

// Splits on ';', trims spaces only, and skips empty pieces. The `<=` test lets the text after the
// last ';' be read. For example, "A; B;" gives A and B, and "" gives an empty list. An unknown
// name throws from FieldByName.
std::vector<TField*> TDataSet::GetFieldList(std::string_view names) const {
  std::vector<TField*> out;
  std::size_t start = 0;
  while (start <= names.size()) {
    std::size_t end = names.find(';', start);
    if (end == std::string_view::npos) end = names.size();
    std::string_view one = names.substr(start, end - start);
    while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
    while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
    if (!one.empty()) out.push_back(&FieldByName(one));
    start = end + 1;
  }
  return out;
}

// A blob field's offset is the number of blob fields already present. For example, adding Int,
// Blob, Str, Blob gives the two blobs offsets 0 and 1.
TField* TDataSet::AddField(std::unique_ptr<TField> field) {
  // Open tables hold records laid out for their current fields; a new field has no room there.
  CheckInactive();
  TField* f = field.get();
  if (f->IsBlob()) {
    int blobs = 0;
    for (const auto& g : fields_)
      if (g->IsBlob()) ++blobs;
    f->SetOffset(blobs);
  }
  f->AttachTo(this);
  fields_.push_back(std::move(field));
  FieldAdded(*f);
  return f;
}

// Unknown fields are ignored. FieldDestroyed runs while the field is still alive. After the erase,
// the remaining blob offsets are renumbered so they stay 0..n-1 in field order.
void TDataSet::DestroyField(TField* field) {
  auto it = std::find_if(fields_.begin(), fields_.end(), [field](const auto& p) { return p.get() == field; });
  if (it == fields_.end()) return;
  FieldDestroyed(*field);
  fields_.erase(it);
  int blobs = 0;
  for (const auto& g : fields_)
    if (g->IsBlob()) g->SetOffset(blobs++);
}

void TDataSet::CheckActive() const {
  if (!Active()) throw EDatabaseError(Format("%s: Cannot perform this operation on a closed dataset", name_));
}

void TDataSet::CheckInactive() const {
  if (Active()) throw EDatabaseError(Format("%s: Cannot perform this operation on an open dataset", name_));
}

// Notifies views only on a real change. SetTempState and RestoreState change the state silently.
void TDataSet::SetState(TDataSetState s) {
  if (state_ == s) return;
  state_ = s;
  DataEvent(TDataEvent::deUpdateState);
}

TDataSetState TDataSet::SetTempState(TDataSetState s) {
  TDataSetState old = state_;
  state_ = s;
  return old;
}

void TDataSet::ClearBuffers() {
  activeValid_ = false;
  cursorSynced_ = false;
  bof_ = eof_ = true;
}

// On failure the buffer and activeValid_ are left as they were, so callers clear activeValid_
// beforehand. cursorSynced_ is cleared so that UpdateCursorPos will reposition the cursor.
bool TDataSet::FetchInto(TGetMode mode) {
  if (GetRecord(activeBuffer_, mode, false) == TGetResult::grOK) {
    activeValid_ = true;
    cursorSynced_ = true;
    return true;
  }
  cursorSynced_ = false;
  return false;
}

// While opening, the state is dsOpening so Active() is already true; if InternalOpen throws, the
// table goes back to inactive. The buffer is sized only after InternalOpen. AfterOpen fires only
// if DoAfterOpenInternal left the table open. Closing sets the state to inactive before
// InternalClose.
void TDataSet::SetActive(bool on) {
  if (on == Active()) return;
  if (on) {
    Fire(BeforeOpen);
    state_ = TDataSetState::dsOpening;
    try {
      InternalOpen();
    } catch (...) {
      state_ = TDataSetState::dsInactive;
      throw;
    }
    activeBuffer_.assign(static_cast<std::size_t>(RecordBufferSize()), 0);
    ClearBuffers();
    InternalFirst();
    bof_ = true;
    eof_ = !FetchInto(TGetMode::gmNext);
    modified_ = false;
    SetState(TDataSetState::dsBrowse);
    DoAfterOpenInternal();
    if (Active()) Fire(AfterOpen);
  } else {
    Fire(BeforeClose);
    state_ = TDataSetState::dsInactive;
    ClearBuffers();
    InternalClose();
    modified_ = false;
    DataEvent(TDataEvent::deUpdateState);
    Fire(AfterClose);
  }
}

void TDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  FireAlways(BeforeScroll);
  ClearBuffers();
  InternalFirst();
  activeValid_ = false;
  bof_ = true;
  eof_ = !FetchInto(TGetMode::gmNext);
  DataEvent(TDataEvent::deDataSetChange);
  FireAlways(AfterScroll);
}

// Reads backwards from the end with gmPrior, so Bof is true only when there is no record.
void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  FireAlways(BeforeScroll);
  ClearBuffers();
  InternalLast();
  activeValid_ = false;
  eof_ = true;
  bof_ = !FetchInto(TGetMode::gmPrior);
  DataEvent(TDataEvent::deDataSetChange);
  FireAlways(AfterScroll);
}

// Returns the signed number of records actually moved. For example, MoveBy(3) with two records
// ahead returns 2 and sets eof_. A move toward an edge already reached does nothing and fires no
// events. UpdateCursorPos first makes the fetches relative to the active record.
int TDataSet::MoveBy(int distance) {
  CheckActive();
  CheckBrowseMode();
  int moved = 0;
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    FireAlways(BeforeScroll);
    UpdateCursorPos();
    bof_ = eof_ = false;
    while (distance > 0) {
      if (!FetchInto(TGetMode::gmNext)) {
        eof_ = true;
        break;
      }
      --distance;
      ++moved;
    }
    while (distance < 0) {
      if (!FetchInto(TGetMode::gmPrior)) {
        bof_ = true;
        break;
      }
      ++distance;
      --moved;
    }
    DataEvent(TDataEvent::deDataSetScroll);
    FireAlways(AfterScroll);
  }
  return moved;
}

// Defaults for tables without record numbers: -1 means unknown, and setting the record number does
// nothing.
int TDataSet::RecNo() { return -1; }
void TDataSet::SetRecNo(int) {}
int TDataSet::RecordCount() { return -1; }

// Repositions only when the buffer holds a record and the table's cursor has moved away from it.
void TDataSet::UpdateCursorPos() {
  if (activeValid_ && !cursorSynced_) {
    InternalSetToRecord(activeBuffer_);
    cursorSynced_ = true;
  }
}

void TDataSet::CheckCanModify() {
  if (!GetCanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
}

// Retries the operation as long as the handler answers daRetry. daFail and daAbort both rethrow
// the error, and with no handler the first error is rethrown.
void TDataSet::RunWithErrorEvent(const ErrorEvent& handler, const std::function<void()>& op) {
  for (;;) {
    try {
      op();
      return;
    } catch (const Exception& e) {
      TDataAction action = TDataAction::daFail;
      if (handler) handler(*this, e, action);
      if (action == TDataAction::daRetry) continue;
      throw;
    }
  }
}

// Does nothing while already editing or inserting. On an empty table it starts an insert instead.
void TDataSet::Edit() {
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  CheckActive();
  if (!activeValid_) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  FireAlways(BeforeEdit);
  UpdateCursorPos();
  RunWithErrorEvent(OnEditError, [this] { InternalEdit(); });
  modified_ = false;
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange);
  FireAlways(AfterEdit);
}

// Append goes to the end of the table; insert goes to the active record's position. The bookmark
// flag records which one was chosen. The new buffer is not in the table, so the cursor is marked
// unsynced. modified_ is cleared again after OnNewRecord, so a record changed only by that handler
// is cancelled, not posted, by CheckBrowseMode.
void TDataSet::BeginInsertAppend(bool append) {
  CheckActive();
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  FireAlways(BeforeScroll);
  if (append) {
    InternalLast();
  } else {
    UpdateCursorPos();
  }
  InternalInsert();
  InternalInitRecord(activeBuffer_);
  SetBookmarkFlag(activeBuffer_, append ? TBookmarkFlag::bfEOF : TBookmarkFlag::bfInserted);
  cursorSynced_ = false;
  bof_ = eof_ = false;
  modified_ = false;
  SetState(TDataSetState::dsInsert);
  Fire(OnNewRecord);
  modified_ = false;
  DataEvent(TDataEvent::deDataSetChange);
  Fire(AfterInsert);
  FireAlways(AfterScroll);
}

void TDataSet::Append() { BeginInsertAppend(true); }
void TDataSet::Insert() { BeginInsertAppend(false); }

// deUpdateRecord makes the links run UpdateData, which lets views write pending input into the
// fields before a post.
void TDataSet::UpdateRecord() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert && state_ != TDataSetState::dsSetKey)
    throw EDatabaseError("Dataset not in edit or insert mode");
  DataEvent(TDataEvent::deUpdateRecord);
}

// Does nothing outside edit or insert. If InternalPost throws and is not retried, the state stays
// dsEdit or dsInsert, so the edit can be fixed and posted again.
void TDataSet::Post() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  UpdateRecord();
  Fire(BeforePost);
  RunWithErrorEvent(OnPostError, [this] { InternalPost(); });
  modified_ = false;
  state_ = TDataSetState::dsBrowse;
  Resync();
  DataEvent(TDataEvent::deUpdateState);
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  FireAlways(BeforeCancel);
  InternalCancel();
  modified_ = false;
  state_ = TDataSetState::dsBrowse;
  Resync();
  DataEvent(TDataEvent::deUpdateState);
  Fire(AfterCancel);
}

// During an insert, deleting means discarding the new record. Afterwards Resync lands on the
// record that now holds the position, or on a neighbour.
void TDataSet::Delete() {
  CheckActive();
  if (state_ == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  if (!activeValid_) throw EDatabaseError(Format("%s: Cannot perform this operation on an empty dataset", name_));
  CheckBrowseMode();
  CheckCanModify();
  UpdateCursorPos();
  FireAlways(BeforeDelete);
  FireAlways(BeforeScroll);
  RunWithErrorEvent(OnDeleteError, [this] { InternalDelete(); });
  cursorSynced_ = true;
  state_ = TDataSetState::dsBrowse;
  Resync();
  FireAlways(AfterDelete);
  FireAlways(AfterScroll);
}

// Values are matched to fields by position. Extra values are ignored, and fields beyond the values
// keep their initialized contents.
void TDataSet::AppendRecord(const std::vector<Variant>& values) {
  Append();
  for (std::size_t i = 0; i < values.size() && i < fields_.size(); ++i) fields_[i]->SetValue(values[i]);
  Post();
}

void TDataSet::InsertRecord(const std::vector<Variant>& values) {
  Insert();
  for (std::size_t i = 0; i < values.size() && i < fields_.size(); ++i) fields_[i]->SetValue(values[i]);
  Post();
}

// A pending edit is posted if it was modified, otherwise cancelled, so a move never leaves it
// open.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
    UpdateRecord();
    if (modified_) {
      Post();
    } else {
      Cancel();
    }
  }
}

// Tries the current record, then the next, then the previous. After the last record is deleted,
// this lands on the new last one; with no record at all, Bof and Eof are both true.
void TDataSet::Resync(bool cursorMovedOnly) {
  if (!Active()) return;
  activeValid_ = false;
  bool found = FetchInto(TGetMode::gmCurrent) || FetchInto(TGetMode::gmNext) || FetchInto(TGetMode::gmPrior);
  bof_ = eof_ = !found;
  DataEvent(cursorMovedOnly ? TDataEvent::deDataSetScroll : TDataEvent::deDataSetChange);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  UpdateCursorPos();
  Resync();
}

// Answers 0 (no bookmark) when there is no record or the record is still being inserted.
TBookmark TDataSet::GetBookmark() {
  if (!Active() || !activeValid_ || state_ == TDataSetState::dsInsert) return 0;
  return GetBookmarkData(activeBuffer_);
}

void TDataSet::GotoBookmark(TBookmark bookmark) {
  CheckActive();
  CheckBrowseMode();
  FireAlways(BeforeScroll);
  InternalGotoBookmark(bookmark);
  activeValid_ = false;
  bool found = FetchInto(TGetMode::gmCurrent);
  bof_ = eof_ = !found;
  DataEvent(TDataEvent::deDataSetScroll);
  FireAlways(AfterScroll);
}

bool TDataSet::BookmarkValid(TBookmark bookmark) { return bookmark != 0; }

// A zero bookmark sorts after every real one; real bookmarks compare by number.
int TDataSet::CompareBookmarks(TBookmark a, TBookmark b) {
  if (a == 0 && b == 0) return 0;
  if (a == 0) return 1;
  if (b == 0) return -1;
  return a == b ? 0 : (a < b ? -1 : 1);
}

// Tables without key search throw here.
bool TDataSet::Locate(std::string_view, const Variant&, TLocateOptions) {
  throw EDatabaseError(Format("%s: Capability not supported", name_));
}

Variant TDataSet::Lookup(std::string_view, const Variant&, std::string_view) {
  throw EDatabaseError(Format("%s: Capability not supported", name_));
}

std::string TDataSet::GetBlobData(const TField&) { return {}; }

void TDataSet::SetBlobData(TField& field, std::string_view) {
  throw EDatabaseError(Format("Field '%s' cannot be modified", field.DisplayLabel()));
}

Variant TDataSet::GetValueAt(int, const TField&) { throw EDatabaseError(Format("%s: Capability not supported", name_)); }

bool TDataSet::HasCalcFields() const {
  for (const auto& f : fields_)
    if (f->FieldKind() != TFieldKind::fkData) return true;
  return false;
}

// In dsCalcFields state, with calcBuffer_ pointing at `buffer`, the fields write into that buffer.
// A lookup key is the value of its single key field, or an array of values in list order. Lookups
// into a missing or closed table are skipped. The state is restored silently on both paths.
void TDataSet::CalculateFields(std::vector<std::uint8_t>& buffer) {
  TDataSetState old = SetTempState(TDataSetState::dsCalcFields);
  calcBuffer_ = &buffer;
  try {
    ClearCalcFields(buffer);
    for (const auto& f : fields_) {
      if (!f->Lookup() || !f->LookupDataSet() || !f->LookupDataSet()->Active()) continue;
      std::vector<TField*> keys = GetFieldList(f->KeyFields());
      Variant key;
      if (keys.size() == 1) {
        key = keys[0]->Value();
      } else {
        Variant::Array parts;
        for (TField* k : keys) parts.push_back(k->Value());
        key = Variant(std::move(parts));
      }
      f->SetValue(f->LookupDataSet()->Lookup(f->LookupKeyFields(), key, f->LookupResultField()));
    }
    if (OnCalcFields) OnCalcFields(*this);
  } catch (...) {
    calcBuffer_ = nullptr;
    RestoreState(old);
    throw;
  }
  calcBuffer_ = nullptr;
  RestoreState(old);
}

// Nested calls are counted; the active state is recorded at the outermost call.
void TDataSet::DisableControls() {
  if (disableCount_ == 0) activeWhenDisabled_ = Active();
  ++disableCount_;
}

// An unmatched call is ignored. Only the outermost release notifies: deUpdateState if the table
// opened or closed meanwhile, otherwise deDataSetChange if it is open, so each view re-reads once.
void TDataSet::EnableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ > 0) return;
  if (activeWhenDisabled_ != Active()) {
    DataEvent(TDataEvent::deUpdateState);
  } else if (Active()) {
    DataEvent(TDataEvent::deDataSetChange);
  }
}

void TDataSet::AttachDataSource(TDataSource* ds) {
  if (std::find(dataSources_.begin(), dataSources_.end(), ds) == dataSources_.end()) dataSources_.push_back(ds);
}

void TDataSet::DetachDataSource(TDataSource* ds) {
  dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), ds), dataSources_.end());
}

// Events are dropped while controls are disabled. The copy guards against a handler detaching a
// source during the loop.
void TDataSet::DataEvent(TDataEvent event, TField* field) {
  if (disableCount_ > 0) return;
  for (TDataSource* ds : std::vector<TDataSource*>(dataSources_)) ds->DataEvent(event, field);
}

// ---------------------------------------------------------------------------------------

TDataLink::~TDataLink() { SetDataSource(nullptr); }

// lastActive_ is updated even when ActiveChanged is held back, so the later deUpdateState does not
// report a change that was already taken in.
void TDataLink::SetDataSource(TDataSource* ds) {
  if (ds == dataSource_) return;
  if (dataSource_) dataSource_->RemoveLink(this);
  dataSource_ = ds;
  if (dataSource_) dataSource_->AddLink(this);
  // While the new table holds its views back, the re-read it owes them on release covers this.
  TDataSet* set = DataSet();
  lastActive_ = Active();
  if (!(set && set->ControlsDisabled())) ActiveChanged();
}

TDataSet* TDataLink::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

// A disabled source makes every link inactive, whatever the table's state.
bool TDataLink::Active() const {
  TDataSet* ds = DataSet();
  return dataSource_ && dataSource_->Enabled() && ds && ds->Active();
}

void TDataLink::NotifyActive() {
  lastActive_ = Active();
  ActiveChanged();
}

// deUpdateState becomes ActiveChanged when the active flag flipped, otherwise EditingChanged.
// Field and record changes both go to RecordChanged.
void TDataLink::Notify(TDataEvent event, TField* field) {
  switch (event) {
    case TDataEvent::deUpdateState:
      if (Active() != lastActive_) {
        lastActive_ = Active();
        ActiveChanged();
      } else {
        EditingChanged();
      }
      break;
    case TDataEvent::deDataSetChange: DataSetChanged(); break;
    case TDataEvent::deDataSetScroll: DataSetScrolled(); break;
    case TDataEvent::deLayoutChange: LayoutChanged(); break;
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange: RecordChanged(field); break;
    case TDataEvent::deUpdateRecord: UpdateData(); break;
    case TDataEvent::deCheckBrowseMode: break;
  }
}

TDataSource::TDataSource(std::string name, TDataSet* dataset) : name_(std::move(name)) { SetDataSet(dataset); }

// Each SetDataSource(nullptr) calls RemoveLink, hence the copy of links_.
TDataSource::~TDataSource() {
  for (TDataLink* l : std::vector<TDataLink*>(links_)) l->SetDataSource(nullptr);
  if (dataset_) dataset_->DetachDataSource(this);
}

// Each link calls ActiveChanged even when its active flag is unchanged, then OnStateChange runs.
void TDataSource::SetDataSet(TDataSet* ds) {
  if (ds == dataset_) return;
  if (dataset_) dataset_->DetachDataSource(this);
  dataset_ = ds;
  if (dataset_) dataset_->AttachDataSource(this);
  for (TDataLink* l : std::vector<TDataLink*>(links_)) l->NotifyActive();
  if (OnStateChange) OnStateChange(*this);
}

void TDataSource::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  for (TDataLink* l : std::vector<TDataLink*>(links_)) l->NotifyActive();
}

void TDataSource::AddLink(TDataLink* link) {
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link) { links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end()); }

// Events are dropped while the source is disabled. OnStateChange runs before the links are
// notified, and OnDataChange after them, for data events only.
void TDataSource::DataEvent(TDataEvent event, TField* field) {
  if (!enabled_) return;
  if (event == TDataEvent::deUpdateState && OnStateChange) OnStateChange(*this);
  for (TDataLink* l : std::vector<TDataLink*>(links_)) l->Notify(event, field);
  if (OnDataChange && (event == TDataEvent::deFieldChange || event == TDataEvent::deRecordChange ||
                       event == TDataEvent::deDataSetChange || event == TDataEvent::deDataSetScroll))
    OnDataChange(*this, field);
}

} // namespace memdata
