// Sorting by one field and secondary indexes. The table's other operations call the hooks
// below at the points where order matters; with no sorted field and no index they do nothing.
#include "memdata/collation.h"
#include "memdata/memindex.h"

namespace memdata {

TdxMemIndex& TdxMemIndexes::Add() {
  items_.push_back(std::make_unique<TdxMemIndex>(*this));
  return *items_.back();
}

TdxMemIndex* TdxMemIndexes::GetIndexByField(const TField* field) {
  for (auto& i : items_)
    if (i->fField == field) return i.get();
  return nullptr;
}

void TdxMemIndex::SetFieldName(const std::string& name) {
  if (SameTextIgnoringCase(name, fFieldName)) return;
  TField* f = owner_.Table().FindField(name);
  if (!f) throw EdxException(Format("Field '%s' not found", name));
  fFieldName = f->FieldName();
  fField = f;
  fIsDirty = true;
}

void TdxMemIndex::SetSortOptions(TdxSortOptions options) {
  if (options == FSortOptions) return;
  FSortOptions = options;
  fIsDirty = true;
}

void TdxCustomMemData::SetSortedField(const std::string& name) {
  if (name == FSortedFieldName) return;
  FSortedFieldName = name;
  ApplySort();
}

void TdxCustomMemData::SetSortOptions(TdxSortOptions options) {
  if (options == FSortOptions) return;
  FSortOptions = options;
  ApplySort();
}

void TdxCustomMemData::ApplySort() { FSortedField = nullptr; }

void TdxCustomMemData::PrepareIndexes() {
  if (!FIndexes) return;
  for (auto& i : FIndexes->items_) {
    i->fField = i->fFieldName.empty() ? nullptr : FindField(i->fFieldName);
    i->fIsDirty = true;
  }
}

void TdxCustomMemData::RepositionAfterPost(bool, bool) {}

void TdxCustomMemData::IndexesRecordInserted() {
  if (!FIndexes) return;
  for (auto& i : FIndexes->items_) i->fIsDirty = true;
}

void TdxCustomMemData::IndexesRecordDeleted() { IndexesRecordInserted(); }

void TdxCustomMemData::IndexesRecordEdited(int) { IndexesRecordInserted(); }

void TdxCustomMemData::IndexesFieldDestroyed(TField& field) {
  if (!FIndexes) return;
  for (auto& i : FIndexes->items_) {
    if (i->fField == &field) {
      i->fField = nullptr;
      i->fIsDirty = true;
    }
  }
}

bool TdxCustomMemData::SortedSearch(TField&, const std::vector<std::uint8_t>*, TLocateOptions, bool, int&) { return false; }

bool TdxCustomMemData::SortedValueChanged(int, const std::uint8_t*) const { return false; }

} // namespace memdata
