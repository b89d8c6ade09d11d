#pragma once
// Field data types and what the stream and the record store need to know about each.

#include <cstdint>

namespace memdata {

// Types 1..29 carry the number that stands for them in a table stream.
enum TFieldType : int {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftAutoInc = 12,
  ftBlob = 13,
  ftMemo = 14,
  ftGraphic = 15,
  ftFmtMemo = 16,
  ftParadoxOle = 17,
  ftDBaseOle = 18,
  ftTypedBinary = 19,
  ftWideString = 20,
  ftLargeint = 21,
  ftGuid = 22,
  ftTimeStamp = 23,
  ftFMTBcd = 24,
  ftWideMemo = 25,
  ftLongWord = 26,
  ftShortint = 27,
  ftByte = 28,
  ftExtended = 29,
  // Types a database may report that no memory table can hold.
  ftBytes = 100,
  ftVarBytes,
  ftFixedChar,
  ftFixedWideChar,
  ftVariant,
  ftSingle,
  ftTimeStampOffset,
  ftCursor,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftInterface,
  ftIDispatch,
};

enum class TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };

// How a value of the type travels in a stream.
enum class TStreamKind { Fixed, String, Blob };

const char* FieldTypeName(TFieldType t);

// The type a stream code names, or ftUnknown outside 1..29.
TFieldType FieldTypeFromCode(int code);
// The stream code of a type, or 0 when it has none (and no memory table can hold it).
int FieldTypeCode(TFieldType t);

bool IsBlobType(TFieldType t);
bool IsStringType(TFieldType t);
TStreamKind StreamKindOf(TFieldType t);
// Bytes of one value of a fixed type (0 for strings, blobs and unknown types).
int FixedValueSize(TFieldType t);

} // namespace memdata
