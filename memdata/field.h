#pragma once
// Field objects: typed access to one column of the table they belong to. A field converts
// between the value layout stored in the table (the same layout a stream carries) and
// application values.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "memdata/fieldtypes.h"
#include "memdata/variant.h"

namespace memdata {

class TDataSet;

class TField {
public:
  TField(TFieldType type, std::string name, int size = 0);
  virtual ~TField();
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  // Identity and layout.
  const std::string& FieldName() const { return name_; }
  void SetFieldName(std::string name);
  TFieldType DataType() const { return type_; }
  TFieldKind FieldKind() const { return kind_; }
  void SetFieldKind(TFieldKind k);
  bool Calculated() const { return kind_ == TFieldKind::fkCalculated || kind_ == TFieldKind::fkInternalCalc; }
  bool Lookup() const { return kind_ == TFieldKind::fkLookup; }
  int Size() const { return size_; }
  void SetSize(int size);
  // Bytes of one stored value: characters + terminator for strings, 0 for blobs.
  int DataSize() const;
  bool IsBlob() const { return IsBlobType(type_); }
  TDataSet* DataSet() const { return dataset_; }
  // Position among the table's fields, counting from 1; 0 while unattached.
  int FieldNo() const;
  int Index() const { return FieldNo() - 1; }
  // Position among the table's blob fields (blob fields only).
  int Offset() const { return offset_; }

  // Settings a view or a copy reads.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  bool Required() const { return required_; }
  void SetRequired(bool v) { required_ = v; }
  std::string DisplayLabel() const { return displayLabel_.empty() ? name_ : displayLabel_; }
  void SetDisplayLabel(std::string v) { displayLabel_ = std::move(v); }
  int DisplayWidth() const { return displayWidth_ >= 0 ? displayWidth_ : DefaultDisplayWidth(); }
  void SetDisplayWidth(int w) { displayWidth_ = w; }
  bool DisplayWidthIsDefault() const { return displayWidth_ < 0 || displayWidth_ == DefaultDisplayWidth(); }
  virtual int DefaultDisplayWidth() const { return 10; }
  const std::string& EditMask() const { return editMask_; }
  void SetEditMask(std::string v) { editMask_ = std::move(v); }
  const std::string& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(std::string v) { displayFormat_ = std::move(v); }
  const std::string& EditFormat() const { return editFormat_; }
  void SetEditFormat(std::string v) { editFormat_ = std::move(v); }
  bool Currency() const { return currency_; }
  void SetCurrency(bool v) { currency_ = v; }
  int Precision() const { return precision_; }
  void SetPrecision(int v) { precision_ = v; }
  int BlobType() const { return blobType_; }
  void SetBlobType(int v) { blobType_ = v; }
  // Lookup settings: the value of LookupResultField in the LookupDataSet record whose
  // LookupKeyFields equal this table's KeyFields.
  const std::string& KeyFields() const { return keyFields_; }
  void SetKeyFields(std::string v) { keyFields_ = std::move(v); }
  TDataSet* LookupDataSet() const { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* v) { lookupDataSet_ = v; }
  const std::string& LookupKeyFields() const { return lookupKeyFields_; }
  void SetLookupKeyFields(std::string v) { lookupKeyFields_ = std::move(v); }
  const std::string& LookupResultField() const { return lookupResultField_; }
  void SetLookupResultField(std::string v) { lookupResultField_ = std::move(v); }

  // Values of the table's active record.
  Variant Value() const;
  void SetValue(const Variant& v);
  bool IsNull() const;
  void Clear() { SetValue(Variant()); }
  std::string AsString() const;
  void SetAsString(std::string_view text);
  // Null reads as 0, false, an empty string or zero, as views expect.
  std::int32_t AsInteger() const { return IsNull() ? 0 : Value().AsInteger(); }
  void SetAsInteger(std::int32_t v) { SetValue(Variant(v)); }
  std::int64_t AsLargeInt() const { return IsNull() ? 0 : Value().AsInt64(); }
  double AsFloat() const { return IsNull() ? 0.0 : Value().AsDouble(); }
  bool AsBoolean() const { return !IsNull() && Value().AsBoolean(); }
  TBcd AsBCD() const { return IsNull() ? Variant(0).AsBcd() : Value().AsBcd(); }
  DateTime AsDateTime() const { return IsNull() ? DateTime{} : Value().AsDateTime(); }
  std::string DisplayText() const { return AsString(); }
  // The value that is still stored for the record being edited.
  Variant OldValue() const;

  // The raw Windows-1251 bytes of a string field's value, without copying; empty for null.
  // Valid until the table moves or changes.
  std::string_view AnsiView() const;
  // The same, or nothing for null.
  std::optional<std::string_view> AnsiValue() const;

  // Conversions between application values and the stored layout (DataSize bytes).
  virtual Variant ValueFromData(const std::uint8_t* data) const = 0;
  // Throws EConvertError or EDatabaseError when the value does not fit the type.
  virtual void DataFromValue(const Variant& v, std::uint8_t* data) const = 0;
  virtual void DataFromText(std::string_view text, std::uint8_t* data) const { DataFromValue(Variant(std::string(text)), data); }
  // Order of two stored values of this field.
  virtual int CompareData(const std::uint8_t* a, const std::uint8_t* b, bool caseInsensitive) const;

  // Called by the table when it takes or drops the field.
  void AttachTo(TDataSet* ds) { dataset_ = ds; }
  void SetOffset(int o) { offset_ = o; }
  // The table's own slot for the field's values (the memory table's record layout), -1 for none.
  int DataIndex() const { return dataIndex_; }
  void SetDataIndex(int i) { dataIndex_ = i; }

private:
  std::string name_;
  TFieldType type_;
  TFieldKind kind_ = TFieldKind::fkData;
  int size_ = 0;
  TDataSet* dataset_ = nullptr;
  int offset_ = 0;
  int dataIndex_ = -1;
  bool readOnly_ = false;
  bool visible_ = true;
  bool required_ = false;
  bool currency_ = false;
  int precision_ = 15;
  int blobType_ = 0;
  int displayWidth_ = -1;
  std::string displayLabel_, editMask_, displayFormat_, editFormat_;
  std::string keyFields_, lookupKeyFields_, lookupResultField_;
  TDataSet* lookupDataSet_ = nullptr;
};

// 8-bit text in Windows-1251; ftGuid is a 38-character string of the same kind.
class TStringField : public TField {
public:
  explicit TStringField(std::string name, int size = 20, TFieldType type = ftString) : TField(type, std::move(name), size) {}
  Variant ValueFromData(const std::uint8_t* data) const override;
  void DataFromValue(const Variant& v, std::uint8_t* data) const override;
  int CompareData(const std::uint8_t* a, const std::uint8_t* b, bool caseInsensitive) const override;
  int DefaultDisplayWidth() const override { return Size(); }
};

class TGuidField : public TStringField {
public:
  explicit TGuidField(std::string name) : TStringField(std::move(name), 38, ftGuid) {}
};

// UTF-16 text.
class TWideStringField : public TField {
public:
  explicit TWideStringField(std::string name, int size = 20) : TField(ftWideString, std::move(name), size) {}
  Variant ValueFromData(const std::uint8_t* data) const override;
  void DataFromValue(const Variant& v, std::uint8_t* data) const override;
  int CompareData(const std::uint8_t* a, const std::uint8_t* b, bool caseInsensitive) const override;
  int DefaultDisplayWidth() const override { return Size(); }
};

// Whole numbers that fit 32 bits, checked against the range of the stored width.
class TIntegerField : public TField {
public:
  explicit TIntegerField(std::string name, TFieldType type = ftInteger) : TField(type, std::move(name)) {}
  Variant ValueFromData(const std::uint8_t* data) const override;
  void DataFromValue(const Variant& v, std::uint8_t* data) const override;
  int CompareData(const std::uint8_t* a, const std::uint8_t* b, bool caseInsensitive) const override;
  std::int64_t MinValue() const;
  std::int64_t MaxValue() const;
};
class TSmallintField : public TIntegerField {
public:
  explicit TSmallintField(std::string name) : TIntegerField(std::move(name), ftSmallint) {}
};
class TWordField : public TIntegerField {
public:
  explicit TWordField(std::string name) : TIntegerField(std::move(name), ftWord) {}
};
class TAutoIncField : public TIntegerField {
public:
  explicit TAutoIncField(std::string name) : TIntegerField(std::move(name), ftAutoInc) {}
};
class TShortintField : public TIntegerField {
public:
  explicit TShortintField(std::string name) : TIntegerField(std::move(name), ftShortint) {}
};
class TByteField : public TIntegerField {
public:
  explicit TByteField(std::string name) : TIntegerField(std::move(name), ftByte) {}
};
class TLongWordField : public TIntegerField {
public:
  explicit TLongWordField(std::string name) : TIntegerField(std::move(name), ftLongWord) {}
};

class TLargeintField : public TField {
public:
  explicit TLargeintField(std::string name) : TField(ftLargeint, std::move(name)) {}
  Variant ValueFromData(const std::uint8_t* data) const override;
  void DataFromValue(const Variant& v, std::uint8_t* data) const override;
  int CompareData(const std::uint8_t* a, const std::uint8_t* b, bool caseInsensitive) const override;
};

class TBooleanField : public TField {
public:
  explicit TBooleanField(std::string name) : TField(ftBoolean, std::move(name)) {}
  Variant ValueFromData(const std::uint8_t* data) const override;
  void DataFromValue(const Variant& v, std::uint8_t* data) const override;
  int CompareData(const std::uint8_t* a, const std::uint8_t* b, bool caseInsensitive) const override;
};

// Doubles; ftCurrency stores the amount as a double too, and its values are Currency.
class TFloatField : public TField {
public:
  explicit TFloatField(std::string name, TFieldType type = ftFloat) : TField(type, std::move(name)) {}
  Variant ValueFromData(const std::uint8_t* data) const override;
  void DataFromValue(const Variant& v, std::uint8_t* data) const override;
  int CompareData(const std::uint8_t* a, const std::uint8_t* b, bool caseInsensitive) const override;
};
class TCurrencyField : public TFloatField {
public:
  explicit TCurrencyField(std::string name) : TFloatField(std::move(name), ftCurrency) { SetCurrency(true); }
};

// 80-bit x87 reals, held as long double while converting.
class TExtendedField : public TField {
public:
  explicit TExtendedField(std::string name) : TField(ftExtended, std::move(name)) {}
  Variant ValueFromData(const std::uint8_t* data) const override;
  void DataFromValue(const Variant& v, std::uint8_t* data) const override;
  int CompareData(const std::uint8_t* a, const std::uint8_t* b, bool caseInsensitive) const override;
};

// The 34-byte decimal layout; ftFMTBcd shares it.
class TBCDField : public TField {
public:
  explicit TBCDField(std::string name, TFieldType type = ftBCD) : TField(type, std::move(name)) {}
  Variant ValueFromData(const std::uint8_t* data) const override;
  void DataFromValue(const Variant& v, std::uint8_t* data) const override;
  int CompareData(const std::uint8_t* a, const std::uint8_t* b, bool caseInsensitive) const override;
};
class TFMTBCDField : public TBCDField {
public:
  explicit TFMTBCDField(std::string name) : TBCDField(std::move(name), ftFMTBcd) {}
};

// ftDate (day number), ftTime (milliseconds) and ftDateTime (milliseconds since day 1 as a double).
class TDateTimeField : public TField {
public:
  explicit TDateTimeField(std::string name, TFieldType type = ftDateTime) : TField(type, std::move(name)) {}
  Variant ValueFromData(const std::uint8_t* data) const override;
  void DataFromValue(const Variant& v, std::uint8_t* data) const override;
  int CompareData(const std::uint8_t* a, const std::uint8_t* b, bool caseInsensitive) const override;
};
class TDateField : public TDateTimeField {
public:
  explicit TDateField(std::string name) : TDateTimeField(std::move(name), ftDate) {}
};
class TTimeField : public TDateTimeField {
public:
  explicit TTimeField(std::string name) : TDateTimeField(std::move(name), ftTime) {}
};

// Year, month, day, hour, minute, second as 16-bit numbers, then milliseconds as 32 bits.
class TSQLTimeStampField : public TField {
public:
  explicit TSQLTimeStampField(std::string name) : TField(ftTimeStamp, std::move(name)) {}
  Variant ValueFromData(const std::uint8_t* data) const override;
  void DataFromValue(const Variant& v, std::uint8_t* data) const override;
  int CompareData(const std::uint8_t* a, const std::uint8_t* b, bool caseInsensitive) const override;
};

// Values held outside the record; the application value is the bytes as a string.
class TBlobField : public TField {
public:
  explicit TBlobField(std::string name, TFieldType type = ftBlob) : TField(type, std::move(name)) {}
  Variant ValueFromData(const std::uint8_t* data) const override;
  void DataFromValue(const Variant& v, std::uint8_t* data) const override;
  int CompareData(const std::uint8_t*, const std::uint8_t*, bool) const override { return 0; }
};
class TMemoField : public TBlobField {
public:
  explicit TMemoField(std::string name, TFieldType type = ftMemo) : TBlobField(std::move(name), type) {}
};
class TWideMemoField : public TMemoField {
public:
  explicit TWideMemoField(std::string name) : TMemoField(std::move(name), ftWideMemo) {}
};
class TGraphicField : public TBlobField {
public:
  explicit TGraphicField(std::string name) : TBlobField(std::move(name), ftGraphic) {}
};

// The field class for a data type; nullptr for a type no memory table can hold.
std::unique_ptr<TField> CreateField(TFieldType type, std::string name, int size = 0);

} // namespace memdata
