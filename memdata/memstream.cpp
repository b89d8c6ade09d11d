// The table stream: "Ver", the format version as a double, the field descriptors, then the
// records until the end of the stream. Four generations are read; 1.91 is written.
#include <cmath>
#include <cstring>

#include "memdata/codepage.h"
#include "memdata/memdataset.h"

namespace memdata {

namespace {

// Stamped into every stream Serialize writes. ReadHeaderAndDescriptors picks String191 for any
// version from 1.905 up, so a written stream is read back in the layout it was written in.
constexpr double kWriteVersion = 1.91;
// The widest string field a table made from a stream may have; every record reserves it.
constexpr std::int64_t kMaxStringFieldSize = 8192;

// Reader classes, chosen by the kind of a field's type and the stream's version.
enum class ReaderClass { Ordinal, Blob, StringOld, String190, String191 };

// One per field descriptor, in stream order. ReadHeaderAndDescriptors fills the layout members
// once, and ReadValue overwrites the value members for every record, so value only holds until the
// next record is read.
struct FieldReader {
  std::string name;
  int typeCode = 0;
  TFieldType dataType = ftUnknown;
  // The width as written in the descriptor: bytes for a fixed field, characters for a string, and
  // 0 for a blob written by Serialize.
  std::int32_t declared = 0;
  ReaderClass cls = ReaderClass::Ordinal;
  TField* field = nullptr;      // the table's field of the same name, when its layout fits
  int charSize = 1;             // bytes per character of string values
  // Derived from declared and never negative. For an 8-bit string read by an older reader class it
  // is one less, e.g. declared 21 gives 20. ReadValue caps valueLen to it.
  std::int64_t fieldSize = 0;   // characters kept of a string value
  // The current value, pointing into the stream.
  const std::uint8_t* value = nullptr;
  std::size_t valueLen = 0;     // bytes (fixed, blob) or characters (strings)
  // False makes the table field null. This happens for an absent presence byte, a zero-length
  // blob, or an old-layout string of at most one character.
  bool hasValue = false;
};

// A bounds-checked cursor over a borrowed buffer. A read either consumes exactly the bytes asked
// for or fails with the position unchanged, so a cut-off record is detected without reading past
// the size.
class ByteReader {
public:
  ByteReader(const std::uint8_t* data, std::size_t size, std::size_t pos) : data_(data), size_(size), pos_(pos) {}
  std::size_t Pos() const { return pos_; }
  void SetPos(std::size_t p) { pos_ = p; }
  std::size_t Size() const { return size_; }
  bool AtEnd() const { return pos_ >= size_; }
  std::size_t Left() const { return pos_ < size_ ? size_ - pos_ : 0; }
  // Hands out a pointer into the buffer, not a copy; it stays usable only while the buffer lives.
  bool Take(std::size_t n, const std::uint8_t*& p) {
    if (Left() < n) return false;
    p = data_ + pos_;
    pos_ += n;
    return true;
  }
  template <class T>
  bool Get(T& v) {
    const std::uint8_t* p;
    if (!Take(sizeof(T), p)) return false;
    std::memcpy(&v, p, sizeof(T));
    return true;
  }

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_;
};

// Whether values of the stream field can be copied byte for byte into the table field.
// Values are never converted: a fixed value needs the same width, a string the same
// character width, and the kinds must agree. A field that does not fit is read past and
// stays null in the table, so one odd column never costs the rest of the table.
bool LayoutFits(const FieldReader& r, const TField& f) {
  // A descriptor with an unknown type code counts as fixed, matching how its values are read past.
  TStreamKind streamKind = r.dataType == ftUnknown ? TStreamKind::Fixed : StreamKindOf(r.dataType);
  if (streamKind != StreamKindOf(f.DataType())) return false;
  switch (streamKind) {
    // A 4-byte value in the stream against an 8-byte table field does not fit, so that column
    // stays null.
    case TStreamKind::Fixed: return r.declared == f.DataSize();
    // Character counts need not match; StoreString cuts a value to the table field's size.
    case TStreamKind::String: return (r.dataType == ftWideString) == (f.DataType() == ftWideString);
    case TStreamKind::Blob: return true;
  }
  return false;
}

struct Parsed {
  // When false, the stream ended inside the header or a descriptor, and readers holds only the
  // descriptors read in full.
  bool complete = false;  // header and descriptors were read in full
  bool hasHeader = false;
  double version = 0;
  std::vector<FieldReader> readers;
};

// Parses from the current position. Without "Ver" the position is rewound and the stream is taken
// as header-less version 0, whose first bytes are the field count. A short read returns an
// incomplete result; only a name length out of range throws.
Parsed ReadHeaderAndDescriptors(ByteReader& in, TdxCustomMemData* table) {
  Parsed p;
  std::size_t start = in.Pos();
  const std::uint8_t* sig;
  if (!in.Take(3, sig)) return p;
  if (std::memcmp(sig, "Ver", 3) != 0) {
    in.SetPos(start);
    p.version = 0;
  } else {
    p.hasHeader = true;
    double v;
    if (!in.Get(v)) return p;
    // A NaN or sub-1 version after the signature becomes 1.0. A stream with a header therefore
    // never gets version 0, which ReadValue treats as the header-less layout.
    p.version = (std::isnan(v) || v < 1.0) ? 1.0 : v;
  }
  std::int32_t n;
  // A negative count skips the loop, giving a complete result with no readers.
  if (!in.Get(n)) return p;
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t declared;
    std::int16_t code, nameLen;
    if (!in.Get(declared) || !in.Get(code) || !in.Get(nameLen)) return p;
    // A name always carries at least its terminating zero; anything else is no table stream.
    if (nameLen > 255 || nameLen <= 0) throw EdxException("The data is incorrect");
    const std::uint8_t* nameBytes;
    if (!in.Take(static_cast<std::size_t>(nameLen), nameBytes)) return p;
    std::size_t nameEnd = 0;
    while (nameEnd < static_cast<std::size_t>(nameLen) && nameBytes[nameEnd] != 0) ++nameEnd;

    FieldReader r;
    r.name = Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(nameBytes), nameEnd));
    r.typeCode = code;
    r.dataType = FieldTypeFromCode(code);
    r.declared = declared;
    TStreamKind kind = r.dataType == ftUnknown ? TStreamKind::Fixed : StreamKindOf(r.dataType);
    if (kind == TStreamKind::Blob) {
      r.cls = ReaderClass::Blob;
    } else if (kind == TStreamKind::String) {
      // Below 1.85 is StringOld; from 1.85 up to below 1.905 is String190; from 1.905 up is
      // String191. For example, 1.9 reads as String190 and 1.91 as String191.
      r.cls = p.version < 1.85 ? ReaderClass::StringOld : (p.version < 1.905 ? ReaderClass::String190 : ReaderClass::String191);
    } else {
      r.cls = ReaderClass::Ordinal;
    }
    r.charSize = r.dataType == ftWideString ? 2 : 1;
    // Older generations count the terminating zero in an 8-bit string's declared size.
    r.fieldSize = (r.cls != ReaderClass::String191 && r.dataType == ftString) ? std::int64_t{declared} - 1 : declared;
    // Catches declared 0, which would otherwise give -1, and any negative declared width.
    if (r.fieldSize < 0) r.fieldSize = 0;
    // table is null when called from ReadStreamInfo, which wants only the descriptors.
    if (table) {
      TField* f = table->FindField(r.name);
      // Only data fields whose layout fits are bound. Any other descriptor keeps field null, and
      // its values are read and dropped.
      if (f && f->FieldKind() == TFieldKind::fkData && LayoutFits(r, *f)) r.field = f;
    }
    p.readers.push_back(std::move(r));
  }
  p.complete = true;
  return p;
}

// Reads one value of the current record; false when the record cannot be read in full.
bool ReadValue(ByteReader& in, FieldReader& r, double version) {
  r.hasValue = false;
  r.value = nullptr;
  r.valueLen = 0;
  const std::uint64_t streamSize = in.Size();
  // Clamps a length field to the stream size so a damaged huge count cannot overflow the byte
  // count computed below. Take then fails if those bytes are not there. Zero or negative counts
  // give 0.
  auto cut = [streamSize](std::int32_t len) -> std::uint64_t {
    if (len <= 0) return 0;
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(len), streamSize);
  };
  switch (r.cls) {
    case ReaderClass::Ordinal: {
      std::uint8_t presence = 1;
      // Header-less streams (version 0) carry no presence byte, and every ordinal value in them is
      // present.
      if (version > 0 && !in.Get(presence)) return false;
      std::size_t n = r.declared > 0 ? static_cast<std::size_t>(r.declared) : 0;
      const std::uint8_t* p;
      if (!in.Take(n, p)) return false;
      r.hasValue = version <= 0 || presence == 1;
      r.value = p;
      r.valueLen = n;
      return true;
    }
    case ReaderClass::Blob: {
      std::int32_t len;
      if (!in.Get(len)) return false;
      std::uint64_t n = cut(len);
      const std::uint8_t* p;
      if (!in.Take(static_cast<std::size_t>(n), p)) return false;
      // A zero-length blob is stored as null.
      r.hasValue = n > 0;
      r.value = p;
      r.valueLen = static_cast<std::size_t>(n);
      return true;
    }
    case ReaderClass::String190:
    case ReaderClass::String191: {
      std::uint8_t presence;
      if (!in.Get(presence)) return false;
      // Any presence byte other than 1 means a null string; no count or characters follow.
      if (presence != 1) return true;
      std::int32_t count;
      if (!in.Get(count)) return false;
      std::uint64_t chars = cut(count);
      const std::uint8_t* p;
      // Takes every character in the stream but keeps at most fieldSize of them. With count 30,
      // fieldSize 20 and charSize 2, it takes 60 bytes and valueLen is 20.
      if (!in.Take(static_cast<std::size_t>(chars * static_cast<std::uint64_t>(r.charSize)), p)) return false;
      r.hasValue = true;
      r.value = p;
      r.valueLen = static_cast<std::size_t>(std::min<std::uint64_t>(chars, static_cast<std::uint64_t>(r.fieldSize)));
      return true;
    }
    case ReaderClass::StringOld: {
      std::int32_t count;
      if (!in.Get(count)) return false;
      std::uint64_t chars = cut(count);
      if (r.dataType == ftWideString) {
        // For an old wide string, a count of 0 or 1 is null with nothing more read; otherwise one
        // byte is skipped before the characters.
        if (chars <= 1) return true;
        const std::uint8_t* skip;
        if (!in.Take(1, skip)) return false;
      }
      const std::uint8_t* p;
      if (!in.Take(static_cast<std::size_t>(chars * static_cast<std::uint64_t>(r.charSize)), p)) return false;
      // The old layout counts the terminating zero, so a count of 1 is an empty string and stays
      // null.
      r.hasValue = chars > 1;
      r.value = p;
      r.valueLen = static_cast<std::size_t>(std::min<std::uint64_t>(chars, static_cast<std::uint64_t>(r.fieldSize)));
      return true;
    }
  }
  return false;
}

// Stores a string value as at most `size` characters up to its first zero, then a zero.
void StoreString(std::uint8_t* dst, int size, int charSize, const std::uint8_t* src, std::size_t chars) {
  // dst must hold size+1 characters, because the fill below runs to size+1 whatever n is. For size
  // 10, charSize 1 and source "abc", a zero, then "xyz" (chars 7): n is 3, 3 bytes are copied, and
  // 8 are zeroed.
  std::size_t limit = std::min<std::size_t>(chars, static_cast<std::size_t>(size));
  std::size_t n = 0;
  if (charSize == 1) {
    const void* z = std::memchr(src, 0, limit);
    n = z ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - src) : limit;
    std::memcpy(dst, src, n);
  } else {
    for (; n < limit; ++n) {
      if (src[2 * n] == 0 && src[2 * n + 1] == 0) break;
    }
    std::memcpy(dst, src, 2 * n);
  }
  std::memset(dst + n * static_cast<std::size_t>(charSize), 0,
              (static_cast<std::size_t>(size) + 1 - n) * static_cast<std::size_t>(charSize));
}

// Host byte order, matching ByteReader::Get.
void PutInt32(std::vector<std::uint8_t>& out, std::int32_t v) {
  std::uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

void PutInt16(std::vector<std::uint8_t>& out, std::int16_t v) {
  std::uint8_t b[2];
  std::memcpy(b, &v, 2);
  out.insert(out.end(), b, b + 2);
}

// Parses in-memory streams in place; any other stream is read whole into `copy` first.
ByteReader ReaderOver(TStream& stream, std::vector<std::uint8_t>& copy) {
  const std::uint8_t* data = stream.Memory();
  std::size_t size = static_cast<std::size_t>(stream.Size());
  std::size_t pos = static_cast<std::size_t>(stream.Position());
  if (data) return ByteReader(data, size, pos);
  copy.resize(size > pos ? size - pos : 0);
  // Shrinks to what Read returned, so a short read just ends the data early.
  copy.resize(stream.Read(copy.data(), copy.size()));
  return ByteReader(copy.data(), copy.size(), 0);
}

} // namespace

TdxMemDataStreamReader::TdxMemDataStreamReader(TdxCustomMemData& table, TStream& stream) : table_(table), stream_(stream) {}
TdxMemDataStreamReader::~TdxMemDataStreamReader() = default;

// Binds the stream's fields to the table and builds the per-field targets once. It then appends
// one record per complete set of values until the stream ends. A record cut short ends the load
// and is not appended.
void TdxMemDataStreamReader::LoadData() {
  std::vector<std::uint8_t> copy;
  ByteReader in = ReaderOver(stream_, copy);
  auto finish = [&] {
    // Only for in-place parsing: it leaves the stream just after the last whole record, or after
    // the header when no record was read.
    if (copy.empty()) stream_.SetPosition(static_cast<std::int64_t>(in.Pos()));
  };
  Parsed p = ReadHeaderAndDescriptors(in, &table_);
  FVerNo = p.version;
  // There is nothing to load when the header is incomplete, there are no fields, or no bytes
  // follow the descriptors.
  if (!p.complete || p.readers.empty() || in.AtEnd()) {
    finish();
    return;
  }

  // Where each table field takes its value from.
  struct Target {
    const TdxMemField* mf;
    FieldReader* reader;
  };
  std::vector<Target> targets;
  for (const auto& item : table_.FData.FItems) {
    if (!item->FField || item->FField->FieldKind() != TFieldKind::fkData) continue;
    FieldReader* reader = nullptr;
    for (auto& r : p.readers)
      if (r.field == item->FField) reader = &r;
    targets.push_back(Target{item.get(), reader});
  }
  struct BlobTarget {
    // The field's Offset, used as its index into the record's vector of blob strings.
    std::size_t slot;
    FieldReader* reader;
  };
  std::vector<BlobTarget> blobTargets;
  for (int i = 0; i < table_.FieldCount(); ++i) {
    TField* f = table_.Field(i);
    if (!f->IsBlob()) continue;
    FieldReader* reader = nullptr;
    for (auto& r : p.readers)
      if (r.field == f) reader = &r;
    blobTargets.push_back(BlobTarget{static_cast<std::size_t>(f->Offset()), reader});
  }

  while (!in.AtEnd()) {
    std::size_t recordStart = in.Pos();
    bool ok = true;
    for (auto& r : p.readers) {
      if (!ReadValue(in, r, p.version)) {
        ok = false;
        break;
      }
    }
    // A header-less stream whose fields all have zero width reads a record from no bytes at
    // all; taking that as a record would repeat it forever.
    if (!ok || in.Pos() == recordStart) break;
    std::uint8_t* block = table_.AppendLoadedRecord();
    for (const Target& t : targets) {
      const TdxMemField& mf = *t.mf;
      std::uint8_t* dst = block + mf.FValueOffSet;
      if (!t.reader || !t.reader->hasValue) {
        // The byte at FOffSet is the record's presence flag for the field; 0 here, 1 below.
        block[mf.FOffSet] = 0;
        std::memset(dst, 0, static_cast<std::size_t>(mf.FDataSize));
        continue;
      }
      block[mf.FOffSet] = 1;
      const TField& f = *mf.FField;
      if (IsStringType(f.DataType())) {
        // Strings are cut to the table field's Size and stop at a zero. Other values copy
        // FDataSize bytes; LayoutFits matched the stream width to the field's DataSize.
        StoreString(dst, f.Size(), t.reader->charSize, t.reader->value, t.reader->valueLen);
      } else {
        std::memcpy(dst, t.reader->value, static_cast<std::size_t>(mf.FDataSize));
      }
    }
    if (!blobTargets.empty()) {
      // The record's blob vector is the one AppendLoadedRecord has just pushed, so back() is this
      // record's.
      auto& entry = table_.FBlobList.back();
      for (const BlobTarget& b : blobTargets) {
        if (b.reader && b.reader->hasValue)
          (*entry)[b.slot].assign(reinterpret_cast<const char*>(b.reader->value), b.reader->valueLen);
      }
    }
  }
  finish();
}

// Adds a table field for each descriptor with a known type and a name the table lacks; existing
// fields are left as they are. For an in-memory stream the position is not moved, so LoadData can
// parse the same header afterwards.
void TdxMemDataStreamReader::CreateFields() {
  std::vector<std::uint8_t> copy;
  ByteReader in = ReaderOver(stream_, copy);
  Parsed p = ReadHeaderAndDescriptors(in, &table_);
  FVerNo = p.version;
  if (!p.complete) return;
  for (const auto& r : p.readers) {
    if (r.dataType == ftUnknown || table_.FindField(r.name)) continue;
    int fieldSize = 0;
    if (StreamKindOf(r.dataType) == TStreamKind::String) {
      // A field is laid out in every record: a width no real table has is damage, not data.
      if (r.fieldSize > kMaxStringFieldSize) throw EdxException("The data is incorrect");
      // Non-string fields get size 0. An 8-bit string from an older stream gets the already
      // reduced fieldSize.
      fieldSize = static_cast<int>(r.fieldSize);
    }
    auto field = CreateField(r.dataType, r.name, fieldSize);
    if (field) table_.AddField(std::move(field));
  }
}

// Zeroes the new block, gives it the next bookmark, and adds an empty blob vector with one slot
// per blob field. It then numbers the record id field 1-based by position: with 4 records already
// stored, the id is 5 and FMaxIncValue becomes at least 5.
std::uint8_t* TdxCustomMemData::AppendLoadedRecord() {
  std::uint8_t* block = FData.Arena.Allocate();
  std::memset(block, 0, static_cast<std::size_t>(FData.FValuesSize));
  int n = FData.RecordCount();
  FData.FValues.push_back(block);
  FBookMarks.push_back(++FLastBookmark);
  if (FBlobFieldCount > 0)
    FBlobList.push_back(std::make_unique<std::vector<std::string>>(static_cast<std::size_t>(FBlobFieldCount)));
  if (FRecIdField) {
    if (TdxMemField* mf = FData.ItemOf(*FRecIdField)) {
      SetStoredInteger(block, *mf, n + 1);
      mf->FMaxIncValue = std::max<std::int64_t>(mf->FMaxIncValue, n + 1);
    }
  }
  return block;
}

// Writes the header, one descriptor per data field in field order, then each stored record's
// values in that same order. Each fixed value is a presence byte then its bytes. Each string is a
// presence byte, then a count and characters when present. Each blob is a length then its bytes.
std::vector<std::uint8_t> TdxMemDataStreamWriter::Serialize(TdxCustomMemData& table) {
  std::vector<std::uint8_t> out;
  std::vector<TField*> stored;
  for (int i = 0; i < table.FieldCount(); ++i) {
    TField* f = table.Field(i);
    if (f->FieldKind() == TFieldKind::fkData) stored.push_back(f);
  }
  out.reserve(64 + stored.size() * 32 + static_cast<std::size_t>(table.StorageCount()) * static_cast<std::size_t>(table.FData.FValuesSize));
  out.insert(out.end(), {'V', 'e', 'r'});
  std::uint8_t ver[8];
  std::memcpy(ver, &kWriteVersion, 8);
  out.insert(out.end(), ver, ver + 8);
  PutInt32(out, static_cast<std::int32_t>(stored.size()));
  for (TField* f : stored) {
    TStreamKind kind = StreamKindOf(f->DataType());
    // A string declares its character Size, which a String191 reader takes unchanged as fieldSize;
    // a blob declares 0.
    std::int32_t declared = kind == TStreamKind::String ? f->Size() : (kind == TStreamKind::Blob ? 0 : f->DataSize());
    PutInt32(out, declared);
    PutInt16(out, static_cast<std::int16_t>(FieldTypeCode(f->DataType())));
    std::string name = Utf8ToCp1251(f->FieldName());
    // The length counts the zero pushed after the name, which the reader requires to be between 1
    // and 255.
    PutInt16(out, static_cast<std::int16_t>(name.size() + 1));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
  }
  struct Column {
    TField* field;
    const TdxMemField* mf;
    TStreamKind kind;
  };
  std::vector<Column> columns;
  for (TField* f : stored) columns.push_back(Column{f, table.FData.ItemOf(*f), StreamKindOf(f->DataType())});
  for (int rec = 0; rec < table.StorageCount(); ++rec) {
    const std::uint8_t* block = table.RecordBlock(rec);
    for (const Column& c : columns) {
      switch (c.kind) {
        case TStreamKind::Fixed: {
          // mf is null when the field has no storage item; its values are then written as absent.
          bool present = c.mf && c.mf->HasValue(block);
          out.push_back(present ? 1 : 0);
          std::size_t n = static_cast<std::size_t>(c.field->DataSize());
          if (present) out.insert(out.end(), c.mf->ValuePtr(block), c.mf->ValuePtr(block) + n);
          else out.insert(out.end(), n, 0);
          break;
        }
        case TStreamKind::String: {
          bool present = c.mf && c.mf->HasValue(block);
          out.push_back(present ? 1 : 0);
          if (!present) break;
          const std::uint8_t* v = c.mf->ValuePtr(block);
          std::size_t size = static_cast<std::size_t>(c.field->Size());
          std::size_t chars = 0;
          if (c.field->DataType() == ftWideString) {
            while (chars < size && !(v[2 * chars] == 0 && v[2 * chars + 1] == 0)) ++chars;
            PutInt32(out, static_cast<std::int32_t>(chars));
            out.insert(out.end(), v, v + 2 * chars);
          } else {
            const void* z = std::memchr(v, 0, size);
            chars = z ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - v) : size;
            PutInt32(out, static_cast<std::int32_t>(chars));
            out.insert(out.end(), v, v + chars);
          }
          break;
        }
        case TStreamKind::Blob: {
          // With no blob vectors kept, every blob is written with length 0.
          const auto& entry = table.FBlobList.empty() ? nullptr : table.FBlobList[static_cast<std::size_t>(rec)].get();
          std::size_t slot = static_cast<std::size_t>(c.field->Offset());
          const std::string* bytes = (entry && slot < entry->size()) ? &(*entry)[slot] : nullptr;
          PutInt32(out, bytes ? static_cast<std::int32_t>(bytes->size()) : 0);
          if (bytes) out.insert(out.end(), bytes->begin(), bytes->end());
          break;
        }
      }
    }
  }
  return out;
}

void TdxMemDataStreamWriter::SaveData() {
  std::vector<std::uint8_t> bytes = Serialize(table_);
  // Writes at the stream's current position in one call.
  stream_.Write(bytes.data(), bytes.size());
}

// Reads descriptors only, binding no table and reading no records. Short data yields the
// descriptors read in full, while a name length out of range still throws EdxException.
TdxStreamInfo ReadStreamInfo(std::span<const std::uint8_t> bytes) {
  ByteReader in(bytes.data(), bytes.size(), 0);
  Parsed p = ReadHeaderAndDescriptors(in, nullptr);
  TdxStreamInfo info;
  info.hasHeader = p.hasHeader;
  info.version = p.version;
  for (const auto& r : p.readers) info.fields.push_back(TdxStreamFieldInfo{r.name, r.typeCode, r.declared});
  return info;
}

} // namespace memdata
