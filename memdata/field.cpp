/*
 * Implements the field classes that turn one column's stored bytes into Variant values and back.
 * Reads and writes go through the attached dataset: Value and IsNull ask GetFieldData for the
 * active record's bytes, and a false result there means null; the virtual ValueFromData then
 * decodes the bytes. SetValue encodes the value with DataFromValue into a zeroed scratch buffer
 * and passes that to SetFieldData, or passes nullptr for null. Blob fields never use record bytes
 * and go through GetBlobData and SetBlobData instead. CompareData gives each type's order of two
 * stored values, and CreateField picks the class for a data type.
 */
#include "memdata/field.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "memdata/codepage.h"
#include "memdata/collation.h"
#include "memdata/dataset.h"
#include "memdata/errors.h"

namespace memdata {

// LoadExtended and TExtendedField::DataFromValue move exactly 10 bytes between the stored value
// and a long double, which only gives the right number when long double has the 64-bit mantissa.
static_assert(std::numeric_limits<long double>::digits == 64, "ftExtended needs the x87 80-bit long double");

namespace {

// memcpy reads the value from record bytes that may be unaligned without breaking aliasing rules.
template <class T>
T Load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void StoreValue(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

template <class T>
int Cmp(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Stops at the first zero byte, or takes all size bytes when there is none: "ab\0..." with size 20
// gives 2.
std::size_t AnsiLength(const std::uint8_t* p, int size) {
  const void* z = std::memchr(p, 0, static_cast<std::size_t>(size));
  return z ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - p) : static_cast<std::size_t>(size);
}

// Reads at most size UTF-16 units, two bytes each, and stops at the first zero unit.
std::u16string WideValue(const std::uint8_t* p, int size) {
  std::u16string s;
  for (int i = 0; i < size; ++i) {
    char16_t u = Load<char16_t>(p + 2 * i);
    if (u == 0) break;
    s.push_back(u);
  }
  return s;
}

// A scratch buffer for one stored value; most values fit on the stack.
class ValueBuffer {
public:
  // The buffer is zero-filled, so a string shorter than the field leaves terminators behind it.
  // Values over 320 bytes go on the heap; a wide string of size 200 needs 2 * 201 = 402 bytes.
  explicit ValueBuffer(int size) : size_(static_cast<std::size_t>(size)) {
    if (size_ > small_.size()) big_.resize(size_);
    std::memset(data(), 0, size_);
  }
  // Makes the same size test as the constructor, so it always returns the buffer that was filled.
  std::uint8_t* data() { return size_ > small_.size() ? big_.data() : small_.data(); }

private:
  std::size_t size_;
  std::array<std::uint8_t, 320> small_{};
  std::vector<std::uint8_t> big_;
};

} // namespace

TField::TField(TFieldType type, std::string name, int size) : name_(std::move(name)), type_(type), size_(size) {
  // A GUID field created with no size takes 38 characters.
  if (type == ftGuid && size_ == 0) size_ = 38;
}

TField::~TField() = default;

void TField::SetFieldName(std::string name) { name_ = std::move(name); }
void TField::SetFieldKind(TFieldKind k) { kind_ = k; }
// A negative size is stored as 0.
void TField::SetSize(int size) { size_ = size < 0 ? 0 : size; }

// ftString of size 20 needs 21 bytes, ftWideString of size 20 needs 2 * 21 = 42, and a blob needs
// 0 because its value lives outside the record.
int TField::DataSize() const {
  switch (StreamKindOf(type_)) {
    case TStreamKind::Blob: return 0;
    case TStreamKind::String: return type_ == ftWideString ? 2 * (size_ + 1) : size_ + 1;
    case TStreamKind::Fixed: return FixedValueSize(type_);
  }
  return 0;
}

// Searches the dataset's fields for this object by pointer on every call, so Index costs the same
// search.
int TField::FieldNo() const {
  if (!dataset_) return 0;
  for (int i = 0; i < dataset_->FieldCount(); ++i)
    if (dataset_->Field(i) == this) return i + 1;
  return 0;
}

Variant TField::Value() const {
  if (!dataset_) throw EDatabaseError(Format("Field '%s' has no dataset", DisplayLabel()));
  if (IsBlob()) {
    std::string bytes = dataset_->GetBlobData(*this);
    // An empty blob reads as null, so an empty blob and a null blob look the same.
    return bytes.empty() ? Variant() : Variant(std::move(bytes));
  }
  const std::uint8_t* data = nullptr;
  if (!dataset_->GetFieldData(*this, data)) return Variant();
  return ValueFromData(data);
}

bool TField::IsNull() const {
  // An unattached field counts as null here, while Value throws.
  if (!dataset_) return true;
  if (IsBlob()) return dataset_->GetBlobData(*this).empty();
  const std::uint8_t* data = nullptr;
  return !dataset_->GetFieldData(*this, data);
}

Variant TField::OldValue() const {
  if (!dataset_) throw EDatabaseError(Format("Field '%s' has no dataset", DisplayLabel()));
  const std::uint8_t* data = nullptr;
  // A blob keeps no old copy here, so it reads as its current Value. For other fields, no old data
  // reads as null.
  if (IsBlob() || !dataset_->GetOldFieldData(*this, data)) return IsBlob() ? Value() : Variant();
  return ValueFromData(data);
}

void TField::SetValue(const Variant& v) {
  if (!dataset_) throw EDatabaseError(Format("Field '%s' has no dataset", DisplayLabel()));
  if (IsBlob()) {
    // Null is stored as an empty blob, which Value reads back as null.
    dataset_->SetBlobData(*this, v.IsNull() ? std::string() : v.AsString());
    return;
  }
  if (v.IsNull()) {
    dataset_->SetFieldData(*this, nullptr);
    return;
  }
  // If DataFromValue throws, SetFieldData is never called.
  ValueBuffer buf(DataSize());
  DataFromValue(v, buf.data());
  dataset_->SetFieldData(*this, buf.data());
}

std::string TField::AsString() const {
  Variant v = Value();
  return v.IsNull() ? std::string() : v.AsString();
}

void TField::SetAsString(std::string_view text) {
  // Blobs take the text as raw bytes; empty text stores null.
  if (IsBlob()) {
    SetValue(text.empty() ? Variant() : Variant(std::string(text)));
    return;
  }
  // An empty text clears every field but a string field.
  if (text.empty() && !IsStringType(type_)) {
    SetValue(Variant());
    return;
  }
  // Checked only here, because the branches above reach SetValue, which makes its own check.
  if (!dataset_) throw EDatabaseError(Format("Field '%s' has no dataset", DisplayLabel()));
  ValueBuffer buf(DataSize());
  DataFromText(text, buf.data());
  dataset_->SetFieldData(*this, buf.data());
}

std::string_view TField::AnsiView() const {
  // Only ftString and ftGuid hold 8-bit text; any other type, and a null value, give an empty
  // view.
  if (!dataset_ || (type_ != ftString && type_ != ftGuid)) return {};
  const std::uint8_t* data = nullptr;
  if (!dataset_->GetFieldData(*this, data)) return {};
  return std::string_view(reinterpret_cast<const char*>(data), AnsiLength(data, size_));
}

std::optional<std::string_view> TField::AnsiValue() const {
  if (!dataset_ || (type_ != ftString && type_ != ftGuid)) return std::nullopt;
  const std::uint8_t* data = nullptr;
  if (!dataset_->GetFieldData(*this, data)) return std::nullopt;
  // Unlike AnsiView, this keeps null apart from an empty string.
  return std::string_view(reinterpret_cast<const char*>(data), AnsiLength(data, size_));
}

// Fields with no override treat every two values as equal.
int TField::CompareData(const std::uint8_t*, const std::uint8_t*, bool) const { return 0; }

// ---- strings ---------------------------------------------------------------------------

Variant TStringField::ValueFromData(const std::uint8_t* data) const {
  return Variant(Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(data), AnsiLength(data, Size()))));
}

void TStringField::DataFromValue(const Variant& v, std::uint8_t* data) const {
  // The text is encoded to Windows-1251 first and then cut to Size bytes: with Size 5, "abcdefg"
  // stores "abcde" and one zero byte, since DataSize is 6.
  std::string s = Utf8ToCp1251(v.AsString());
  std::size_t n = std::min(s.size(), static_cast<std::size_t>(Size()));
  std::memcpy(data, s.data(), n);
  // Zeroing the rest up to DataSize keeps the bytes after the text the same for equal values.
  std::memset(data + n, 0, static_cast<std::size_t>(DataSize()) - n);
}

int TStringField::CompareData(const std::uint8_t* a, const std::uint8_t* b, bool caseInsensitive) const {
  // Only the bytes before the terminator take part in the comparison.
  return CompareCp1251(std::string_view(reinterpret_cast<const char*>(a), AnsiLength(a, Size())),
                       std::string_view(reinterpret_cast<const char*>(b), AnsiLength(b, Size())), caseInsensitive);
}

Variant TWideStringField::ValueFromData(const std::uint8_t* data) const { return Variant(Utf16ToUtf8(WideValue(data, Size()))); }

void TWideStringField::DataFromValue(const Variant& v, std::uint8_t* data) const {
  std::u16string s = Utf8ToUtf16(v.AsString());
  // Cut to Size UTF-16 units; the final unit of the DataSize bytes stays zero as the terminator.
  if (s.size() > static_cast<std::size_t>(Size())) s.resize(static_cast<std::size_t>(Size()));
  std::memset(data, 0, static_cast<std::size_t>(DataSize()));
  for (std::size_t i = 0; i < s.size(); ++i) StoreValue<char16_t>(data + 2 * i, s[i]);
}

int TWideStringField::CompareData(const std::uint8_t* a, const std::uint8_t* b, bool caseInsensitive) const {
  return CompareUtf16(WideValue(a, Size()), WideValue(b, Size()), caseInsensitive);
}

// ---- integers --------------------------------------------------------------------------

std::int64_t TIntegerField::MinValue() const {
  switch (DataType()) {
    case ftSmallint: return std::numeric_limits<std::int16_t>::min();
    case ftShortint: return std::numeric_limits<std::int8_t>::min();
    case ftWord:
    case ftByte:
    case ftLongWord: return 0;
    // ftInteger and ftAutoInc take the full 32-bit signed range.
    default: return std::numeric_limits<std::int32_t>::min();
  }
}

std::int64_t TIntegerField::MaxValue() const {
  switch (DataType()) {
    case ftSmallint: return std::numeric_limits<std::int16_t>::max();
    case ftShortint: return std::numeric_limits<std::int8_t>::max();
    case ftWord: return std::numeric_limits<std::uint16_t>::max();
    case ftByte: return std::numeric_limits<std::uint8_t>::max();
    // 4294967295, which is beyond int32, is why the limits are 64-bit.
    case ftLongWord: return std::numeric_limits<std::uint32_t>::max();
    default: return std::numeric_limits<std::int32_t>::max();
  }
}

namespace {
// Widens the stored value to 64 bits: signed widths are sign-extended and unsigned ones
// zero-extended.
std::int64_t LoadInteger(TFieldType t, const std::uint8_t* p) {
  switch (t) {
    case ftSmallint: return Load<std::int16_t>(p);
    case ftWord: return Load<std::uint16_t>(p);
    case ftShortint: return Load<std::int8_t>(p);
    case ftByte: return Load<std::uint8_t>(p);
    case ftLongWord: return Load<std::uint32_t>(p);
    default: return Load<std::int32_t>(p);
  }
}
} // namespace

Variant TIntegerField::ValueFromData(const std::uint8_t* data) const {
  std::int64_t v = LoadInteger(DataType(), data);
  // Only ftLongWord can go past the int32 maximum; 3000000000 comes back as a long long Variant,
  // and every other value as an int.
  if (v > std::numeric_limits<std::int32_t>::max()) return Variant(static_cast<long long>(v));
  return Variant(static_cast<int>(v));
}

void TIntegerField::DataFromValue(const Variant& v, std::uint8_t* data) const {
  std::int64_t i = v.AsInt64();
  // The range is checked before narrowing, so the casts below never wrap: 300 into ftByte throws
  // with the allowed range 0 to 255.
  if (i < MinValue() || i > MaxValue())
    throw EDatabaseError(std::to_string(i) + " is not a valid value for field '" + DisplayLabel() + "'. The allowed range is " +
                         std::to_string(MinValue()) + " to " + std::to_string(MaxValue()));
  switch (DataType()) {
    case ftSmallint: StoreValue(data, static_cast<std::int16_t>(i)); break;
    case ftWord: StoreValue(data, static_cast<std::uint16_t>(i)); break;
    case ftShortint: StoreValue(data, static_cast<std::int8_t>(i)); break;
    case ftByte: StoreValue(data, static_cast<std::uint8_t>(i)); break;
    case ftLongWord: StoreValue(data, static_cast<std::uint32_t>(i)); break;
    default: StoreValue(data, static_cast<std::int32_t>(i)); break;
  }
}

int TIntegerField::CompareData(const std::uint8_t* a, const std::uint8_t* b, bool) const {
  // Comparing the widened values puts unsigned words above 32767 in the right order.
  return Cmp(LoadInteger(DataType(), a), LoadInteger(DataType(), b));
}

Variant TLargeintField::ValueFromData(const std::uint8_t* data) const { return Variant(static_cast<long long>(Load<std::int64_t>(data))); }

// The value takes the full 64-bit range, with no range check.
void TLargeintField::DataFromValue(const Variant& v, std::uint8_t* data) const { StoreValue(data, v.AsInt64()); }

int TLargeintField::CompareData(const std::uint8_t* a, const std::uint8_t* b, bool) const {
  return Cmp(Load<std::int64_t>(a), Load<std::int64_t>(b));
}

// Stored in 16 bits, and any nonzero value reads as true.
Variant TBooleanField::ValueFromData(const std::uint8_t* data) const { return Variant(Load<std::uint16_t>(data) != 0); }

void TBooleanField::DataFromValue(const Variant& v, std::uint8_t* data) const {
  // Only 0 or 1 is ever written.
  StoreValue<std::uint16_t>(data, v.AsBoolean() ? 1 : 0);
}

int TBooleanField::CompareData(const std::uint8_t* a, const std::uint8_t* b, bool) const {
  // Compares truth values, so stored 1 and 2 are equal.
  return Cmp(Load<std::uint16_t>(a) != 0, Load<std::uint16_t>(b) != 0);
}

// ---- reals and decimals ----------------------------------------------------------------

Variant TFloatField::ValueFromData(const std::uint8_t* data) const { return Variant(Load<double>(data)); }

void TFloatField::DataFromValue(const Variant& v, std::uint8_t* data) const { StoreValue(data, v.AsDouble()); }

int TFloatField::CompareData(const std::uint8_t* a, const std::uint8_t* b, bool) const {
  return Cmp(Load<double>(a), Load<double>(b));
}

namespace {
long double LoadExtended(const std::uint8_t* p) {
  long double v = 0;
  std::uint8_t raw[sizeof(long double)] = {};
  // Only the 10 stored bytes are copied; the rest of the zeroed buffer fills any padding long
  // double has.
  std::memcpy(raw, p, 10);
  std::memcpy(&v, raw, sizeof v);
  return v;
}
} // namespace

// Narrowed to double, so range and precision beyond double do not reach the Variant.
Variant TExtendedField::ValueFromData(const std::uint8_t* data) const { return Variant(static_cast<double>(LoadExtended(data))); }

void TExtendedField::DataFromValue(const Variant& v, std::uint8_t* data) const {
  // The value comes from a double, so it never has more precision than a double.
  long double x = v.AsDouble();
  std::uint8_t raw[sizeof(long double)] = {};
  std::memcpy(raw, &x, sizeof x);
  std::memcpy(data, raw, 10);
}

int TExtendedField::CompareData(const std::uint8_t* a, const std::uint8_t* b, bool) const {
  return Cmp(LoadExtended(a), LoadExtended(b));
}

Variant TBCDField::ValueFromData(const std::uint8_t* data) const {
  TBcd b;
  std::memcpy(&b, data, sizeof b);
  return Variant(b);
}

void TBCDField::DataFromValue(const Variant& v, std::uint8_t* data) const {
  // Every decimal enters the table in the one canonical layout, whatever digits it came with.
  TBcd b;
  // Formatting as text and parsing it back gives the canonical layout; a value BcdFromString
  // rejects throws EConvertError.
  if (!BcdFromString(BcdToString(v.AsBcd()), b)) throw EConvertError("BCD overflow");
  std::memcpy(data, &b, sizeof b);
}

int TBCDField::CompareData(const std::uint8_t* a, const std::uint8_t* b, bool) const {
  TBcd x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  // The stored layouts are compared as decimals by BcdCompare.
  return BcdCompare(x, y);
}

// ---- dates and times -------------------------------------------------------------------

Variant TDateTimeField::ValueFromData(const std::uint8_t* data) const {
  switch (DataType()) {
    // In 64 bits: a stored day number near the lowest 32-bit one overflowed when the offset
    // was taken off (found by the stream fuzzer, memdata-stream-date-overflow).
    case ftDate: return Variant(DateTime{static_cast<double>(std::int64_t{Load<std::int32_t>(data)} - kDateDelta)});
    // The stored milliseconds divided by a day's worth give the fraction of a day, so half a day
    // reads as 0.5.
    case ftTime: return Variant(DateTime{static_cast<double>(Load<std::int32_t>(data)) / kMSecsPerDay});
    default: {
      const double msecs = Load<double>(data);
      // floor keeps the remainder non-negative: -1 ms gives day -1 and one millisecond short of a
      // full day.
      const double days = std::floor(msecs / kMSecsPerDay);
      // Day numbers are 32-bit in every other layout (and in DateTimeToTimeStamp); a stored
      // value beyond them, or no number at all, reads as day 0 rather than overflowing. The
      // first and last day stay out too: rounding the time could carry past them when the
      // value is stored again.
      if (!(days > std::numeric_limits<std::int32_t>::min() && days < std::numeric_limits<std::int32_t>::max()))
        return Variant(DateTime{0});
      // The time part lies from 0 up to, but not including, kMSecsPerDay.
      TimeStamp ts{static_cast<std::int32_t>(days), static_cast<std::int32_t>(msecs - days * kMSecsPerDay)};
      return Variant(TimeStampToDateTime(ts));
    }
  }
}

void TDateTimeField::DataFromValue(const Variant& v, std::uint8_t* data) const {
  TimeStamp ts = DateTimeToTimeStamp(v.AsDateTime());
  switch (DataType()) {
    case ftDate: StoreValue(data, ts.date); break;
    case ftTime: StoreValue(data, ts.time); break;
    // The inverse of reading: the day number times kMSecsPerDay, plus the time's milliseconds.
    default: StoreValue(data, static_cast<double>(ts.date) * kMSecsPerDay + ts.time); break;
  }
}

int TDateTimeField::CompareData(const std::uint8_t* a, const std::uint8_t* b, bool) const {
  // ftDate and ftTime both store 32-bit integers, and ftDateTime stores a double.
  if (DataType() == ftDateTime) return Cmp(Load<double>(a), Load<double>(b));
  return Cmp(Load<std::int32_t>(a), Load<std::int32_t>(b));
}

Variant TSQLTimeStampField::ValueFromData(const std::uint8_t* data) const {
  int y = Load<std::uint16_t>(data), mo = Load<std::uint16_t>(data + 2), d = Load<std::uint16_t>(data + 4);
  int h = Load<std::uint16_t>(data + 6), mi = Load<std::uint16_t>(data + 8), s = Load<std::uint16_t>(data + 10);
  std::uint32_t frac = Load<std::uint32_t>(data + 12);
  // Parts out of range read as DateTime 0 instead of throwing.
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || frac > 999) return Variant(DateTime{0});
  return Variant(EncodeDateTime(y, mo, d, h, mi, s, static_cast<int>(frac)));
}

void TSQLTimeStampField::DataFromValue(const Variant& v, std::uint8_t* data) const {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(v.AsDateTime(), y, mo, d, h, mi, s, ms);
  // The year is 16 bits here, and a year before 1 would not read back.
  if (y < 1 || y > std::numeric_limits<std::uint16_t>::max()) throw EConvertError("Invalid argument to date encode");
  const std::uint16_t parts[6] = {static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(mo), static_cast<std::uint16_t>(d),
                                  static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(mi), static_cast<std::uint16_t>(s)};
  for (int i = 0; i < 6; ++i) StoreValue(data + 2 * i, parts[i]);
  // The milliseconds go in the last four bytes, at offset 12.
  StoreValue(data + 12, static_cast<std::uint32_t>(ms));
}

int TSQLTimeStampField::CompareData(const std::uint8_t* a, const std::uint8_t* b, bool) const {
  // Fields are compared from the year down to the second, then the milliseconds, so the stored
  // order is the time order.
  for (int i = 0; i < 6; ++i) {
    int c = Cmp(Load<std::uint16_t>(a + 2 * i), Load<std::uint16_t>(b + 2 * i));
    if (c) return c;
  }
  return Cmp(Load<std::uint32_t>(a + 12), Load<std::uint32_t>(b + 12));
}

// Blob values never come from record bytes; Value and SetValue route blobs elsewhere.
Variant TBlobField::ValueFromData(const std::uint8_t*) const { return Variant(); }
void TBlobField::DataFromValue(const Variant&, std::uint8_t*) const {}

// ---- factory ---------------------------------------------------------------------------

std::unique_ptr<TField> CreateField(TFieldType type, std::string name, int size) {
  // A size of 0 goes through to string and wide-string fields as it is, instead of their default
  // of 20. A GUID keeps 38 unless a positive size is given. The memo kinds and the binary kinds
  // share one class each but keep their own type. Any other type gives nullptr.
  switch (type) {
    case ftString: return std::make_unique<TStringField>(std::move(name), size);
    case ftGuid: {
      auto f = std::make_unique<TGuidField>(std::move(name));
      if (size > 0) f->SetSize(size);
      return f;
    }
    case ftWideString: return std::make_unique<TWideStringField>(std::move(name), size);
    case ftSmallint: return std::make_unique<TSmallintField>(std::move(name));
    case ftInteger: return std::make_unique<TIntegerField>(std::move(name));
    case ftWord: return std::make_unique<TWordField>(std::move(name));
    case ftAutoInc: return std::make_unique<TAutoIncField>(std::move(name));
    case ftShortint: return std::make_unique<TShortintField>(std::move(name));
    case ftByte: return std::make_unique<TByteField>(std::move(name));
    case ftLongWord: return std::make_unique<TLongWordField>(std::move(name));
    case ftLargeint: return std::make_unique<TLargeintField>(std::move(name));
    case ftBoolean: return std::make_unique<TBooleanField>(std::move(name));
    case ftFloat: return std::make_unique<TFloatField>(std::move(name));
    case ftCurrency: return std::make_unique<TCurrencyField>(std::move(name));
    case ftExtended: return std::make_unique<TExtendedField>(std::move(name));
    case ftBCD: return std::make_unique<TBCDField>(std::move(name));
    case ftFMTBcd: return std::make_unique<TFMTBCDField>(std::move(name));
    case ftDate: return std::make_unique<TDateField>(std::move(name));
    case ftTime: return std::make_unique<TTimeField>(std::move(name));
    case ftDateTime: return std::make_unique<TDateTimeField>(std::move(name));
    case ftTimeStamp: return std::make_unique<TSQLTimeStampField>(std::move(name));
    case ftMemo:
    case ftFmtMemo: return std::make_unique<TMemoField>(std::move(name), type);
    case ftWideMemo: return std::make_unique<TWideMemoField>(std::move(name));
    case ftGraphic: return std::make_unique<TGraphicField>(std::move(name));
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: return std::make_unique<TBlobField>(std::move(name), type);
    default: return nullptr;
  }
}

} // namespace memdata
