// Outside bytes through the table stream reader: into a table with the fifteen result
// fields, and into a table made from the stream's own descriptors, which is then copied
// value by value. Either the rules load something or the reader says "The data is
// incorrect"; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "memdata/memdataset.h"
#include "tests/memdata/result_table.h"

namespace {

using testing_tables::AddResultFields;

// Reads every value of every record, which converts each stored layout once.
void Touch(memdata::TdxMemData& t) {
  for (t.First(); !t.Eof(); t.Next())
    for (int i = 0; i < t.FieldCount(); ++i) (void)t.Field(i)->AsString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace memdata;
  std::span<const std::uint8_t> bytes(data, size);
  {
    TdxMemData t;
    AddResultFields(t);
    TReadOnlyMemoryStream in(bytes);
    try {
      t.LoadFromStream(in);
    } catch (const EdxException& e) {
      if (std::strcmp(e.what(), "The data is incorrect") != 0) __builtin_trap();
    }
    Touch(t);
    // What loaded saves and reloads to the same records.
    TMemoryStream out;
    t.SaveToStream(out);
    TdxMemData again;
    AddResultFields(again);
    out.SetPosition(0);
    again.LoadFromStream(out);
    if (again.RecordCount() != t.RecordCount()) __builtin_trap();
  }
  {
    TdxMemData t;
    try {
      TReadOnlyMemoryStream in(bytes);
      t.CreateFieldsFromStream(in);
      TReadOnlyMemoryStream again(bytes);
      t.LoadFromStream(again);
      Touch(t);
      // Every value read must store again: a copy goes through the application values.
      TdxMemData copy;
      copy.CopyFromDataSet(t);
      if (copy.RecordCount() != t.RecordCount()) __builtin_trap();
    } catch (const EdxException& e) {
      if (std::strcmp(e.what(), "The data is incorrect") != 0) __builtin_trap();
    }
  }
  return 0;
}
