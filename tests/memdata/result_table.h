#pragma once
// The fifteen fields of a result table, declared as the program declares them.

#include <string>

#include "base/strings.h"
#include "memdata/memdataset.h"

namespace testing_tables {

inline void AddResultFields(memdata::TdxMemData& t, int nameSize = 255) {
  using namespace memdata;
  t.Add<TStringField>("ID", 10)->SetReadOnly(true);
  t.Add<TStringField>("ParentID", 10)->SetReadOnly(true);
  t.Add<TStringField>("SCName", nameSize)->SetReadOnly(true);
  t.Add<TIntegerField>("ScTypeID");
  for (int i = 1; i <= 10; ++i) t.Add<TBCDField>(base::Cat("C", std::to_string(i), "Per"))->SetReadOnly(true);
  t.Add<TIntegerField>("C")->SetReadOnly(true);
}

} // namespace testing_tables
