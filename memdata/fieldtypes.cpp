/*
 * Maps each field type to its printable name, to and from its table-stream code, to the way its
 * values travel in a stream, and to the byte size of a fixed value. Only types 1..29 have a stream
 * code, and every code-based test here relies on the enumerator values being those codes.
 * StreamKindOf tests blob before string, so a type counts as at most one of the two.
 */
#include "memdata/fieldtypes.h"

namespace memdata {

const char* FieldTypeName(TFieldType t) {
  switch (t) {
    case ftUnknown: return "ftUnknown";
    case ftString: return "ftString";
    case ftSmallint: return "ftSmallint";
    case ftInteger: return "ftInteger";
    case ftWord: return "ftWord";
    case ftBoolean: return "ftBoolean";
    case ftFloat: return "ftFloat";
    case ftCurrency: return "ftCurrency";
    case ftBCD: return "ftBCD";
    case ftDate: return "ftDate";
    case ftTime: return "ftTime";
    case ftDateTime: return "ftDateTime";
    case ftAutoInc: return "ftAutoInc";
    case ftBlob: return "ftBlob";
    case ftMemo: return "ftMemo";
    case ftGraphic: return "ftGraphic";
    case ftFmtMemo: return "ftFmtMemo";
    case ftParadoxOle: return "ftParadoxOle";
    case ftDBaseOle: return "ftDBaseOle";
    case ftTypedBinary: return "ftTypedBinary";
    case ftWideString: return "ftWideString";
    case ftLargeint: return "ftLargeint";
    case ftGuid: return "ftGuid";
    case ftTimeStamp: return "ftTimeStamp";
    case ftFMTBcd: return "ftFMTBcd";
    case ftWideMemo: return "ftWideMemo";
    case ftLongWord: return "ftLongWord";
    case ftShortint: return "ftShortint";
    case ftByte: return "ftByte";
    case ftExtended: return "ftExtended";
    case ftBytes: return "ftBytes";
    case ftVarBytes: return "ftVarBytes";
    case ftFixedChar: return "ftFixedChar";
    case ftFixedWideChar: return "ftFixedWideChar";
    case ftVariant: return "ftVariant";
    case ftSingle: return "ftSingle";
    case ftTimeStampOffset: return "ftTimeStampOffset";
    case ftCursor: return "ftCursor";
    case ftADT: return "ftADT";
    case ftArray: return "ftArray";
    case ftReference: return "ftReference";
    case ftDataSet: return "ftDataSet";
    case ftInterface: return "ftInterface";
    case ftIDispatch: return "ftIDispatch";
  }
  // Reached only for a value that matches no enumerator, such as an int cast to TFieldType.
  return "ftUnknown";
}

TFieldType FieldTypeFromCode(int code) {
  // No lookup table is needed because each enumerator from 1 to 29 equals its code. For example,
  // 13 gives ftBlob, while 0 or 100 give ftUnknown.
  return (code >= 1 && code <= 29) ? static_cast<TFieldType>(code) : ftUnknown;
}

// The ft* types numbered from 100 upward fall outside 1..29 and return 0, which SupportedFieldType
// reads as "cannot be held".
int FieldTypeCode(TFieldType t) { return (t >= 1 && t <= 29) ? static_cast<int>(t) : 0; }

// The range ftBlob..ftTypedBinary covers codes 13 to 19. ftWideMemo (25) lies outside that range,
// so it is added on its own.
bool IsBlobType(TFieldType t) { return (t >= ftBlob && t <= ftTypedBinary) || t == ftWideMemo; }

bool IsStringType(TFieldType t) { return t == ftString || t == ftWideString || t == ftGuid; }

TStreamKind StreamKindOf(TFieldType t) {
  if (IsBlobType(t)) return TStreamKind::Blob;
  if (IsStringType(t)) return TStreamKind::String;
  return TStreamKind::Fixed;
}

// String and blob sizes depend on the field's Size, so they return 0 here. BCD types take 34 bytes
// and ftBoolean takes 2.
int FixedValueSize(TFieldType t) {
  switch (t) {
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftDate:
    case ftTime:
    case ftAutoInc:
    case ftLongWord: return 4;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftLargeint: return 8;
    case ftBCD:
    case ftFMTBcd: return 34;
    case ftTimeStamp: return 16;
    case ftShortint:
    case ftByte: return 1;
    case ftExtended: return 10;
    default: return 0;
  }
}

} // namespace memdata
