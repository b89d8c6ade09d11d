#pragma once
// Application values: what a field gives and takes. Text is UTF-8.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "memdata/bcd.h"

namespace memdata {

// Fixed-point money: the amount times 10,000.
struct Currency {
  std::int64_t scaled = 0;
  static Currency FromDouble(double v);
  double ToDouble() const { return static_cast<double>(scaled) / 10000.0; }
  friend bool operator==(const Currency&, const Currency&) = default;
};

// Days since 30 December 1899; the fraction is the time of day.
struct DateTime {
  double value = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

enum class VarType : std::uint8_t { Null, Boolean, Integer, Int64, Double, Currency, Decimal, DateTime, String, Array };

class Variant {
public:
  using Array = std::vector<Variant>;

  Variant() = default;
  Variant(bool v) : v_(v) {}
  Variant(int v) : v_(static_cast<std::int32_t>(v)) {}
  Variant(long v) : v_(static_cast<std::int64_t>(v)) {}
  Variant(long long v) : v_(static_cast<std::int64_t>(v)) {}
  Variant(unsigned v) : v_(static_cast<std::int64_t>(v)) {}
  Variant(double v) : v_(v) {}
  Variant(Currency v) : v_(v) {}
  Variant(const TBcd& v) : v_(v) {}
  Variant(DateTime v) : v_(v) {}
  Variant(std::string v) : v_(std::move(v)) {}
  Variant(const char* v) : v_(std::string(v)) {}
  Variant(Array a) : v_(std::make_shared<const Array>(std::move(a))) {}

  static Variant Null() { return Variant(); }
  // A decimal from exact text; throws EConvertError when the text is no decimal.
  static Variant Decimal(std::string_view text);

  VarType Type() const { return static_cast<VarType>(v_.index()); }
  bool IsNull() const { return v_.index() == 0; }
  bool IsArray() const { return Type() == VarType::Array; }

  // Conversions; each throws EConvertError when the value has no such form.
  bool AsBoolean() const;
  std::int32_t AsInteger() const;
  std::int64_t AsInt64() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  TBcd AsBcd() const;
  DateTime AsDateTime() const;
  std::string AsString() const;  // null gives ""
  const Array& AsArray() const;

  // Same type and same value; a decimal equals another decimal of the same value.
  friend bool operator==(const Variant& a, const Variant& b);

private:
  std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, Currency, TBcd, DateTime,
               std::string, std::shared_ptr<const Array>>
      v_;
};

const char* VarTypeName(VarType t);

// Conversions between the day count of a DateTime and calendar values.
DateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
void DecodeDateTime(DateTime dt, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec);
// The day number of the stored date layout (1 = 1 January of year 1) and milliseconds of the day.
struct TimeStamp {
  std::int32_t date = 0;
  std::int32_t time = 0;
};
TimeStamp DateTimeToTimeStamp(DateTime dt);
DateTime TimeStampToDateTime(TimeStamp ts);
constexpr std::int32_t kDateDelta = 693594;  // day number of 30 December 1899
constexpr std::int32_t kMSecsPerDay = 86400000;

} // namespace memdata
