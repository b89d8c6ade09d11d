#pragma once
// Secondary indexes of a memory table: sorted views of its records by one field.

#include <memory>
#include <string>
#include <vector>

#include "memdata/memdataset.h"

namespace memdata {

class TdxMemIndex {
public:
  explicit TdxMemIndex(TdxMemIndexes& owner) : owner_(owner) {}
  const std::string& FieldName() const { return fFieldName; }
  void SetFieldName(const std::string& name);
  TdxSortOptions SortOptions() const { return FSortOptions; }
  void SetSortOptions(TdxSortOptions options);
  TField* Field() const { return fField; }
  bool IsDirty() const { return fIsDirty; }

private:
  friend class TdxMemIndexes;
  friend class TdxCustomMemData;
  TdxMemIndexes& owner_;
  std::string fFieldName;
  std::string fLoadedFieldName;
  TField* fField = nullptr;
  bool fIsDirty = true;
  TdxSortOptions FSortOptions;
  std::vector<const std::uint8_t*> FValueList;
  TdxIntegerList FIndexList;
  // The other way round: for each storage position, its place in FValueList. It tells
  // whether an edited record still fits its place without searching.
  TdxIntegerList FPlaceOfRecord;
};

class TdxMemIndexes {
public:
  explicit TdxMemIndexes(TdxCustomMemData& table) : table_(table) {}
  TdxMemIndex& Add();
  int Count() const { return static_cast<int>(items_.size()); }
  TdxMemIndex& operator[](int i) { return *items_[static_cast<std::size_t>(i)]; }
  TdxMemIndex* GetIndexByField(const TField* field);
  TdxCustomMemData& Table() { return table_; }

private:
  friend class TdxCustomMemData;
  TdxCustomMemData& table_;
  std::vector<std::unique_ptr<TdxMemIndex>> items_;
};

} // namespace memdata
