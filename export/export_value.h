#pragma once
// The value of one exported cell, as the grid layout hands it to a provider's PutValue.
// It mirrors the kinds the memory table's fields can hold, plus the UTF-16 text of display
// strings, and nothing else: the export does not depend on the memory table.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace cx {

// A decimal in the packed BCD layout of BCD fields: two digits a byte, most significant
// first, `Precision` digits in all of which the last (SignSpecialPlaces & 0x3F) are decimals.
struct ExportBcd {
  std::uint8_t Precision = 0;
  std::uint8_t SignSpecialPlaces = 0;  // bit 7: negative; bits 0..5: decimal places
  std::array<std::uint8_t, 32> Fraction{};

  bool operator==(const ExportBcd&) const = default;

  // The amount × 10,000 when the decimal is exactly representable in the currency type
  // (at most four non-zero decimals, within 64 bits); nothing otherwise.
  std::optional<std::int64_t> ToCurrency() const;
  // The nearest double.
  double ToDouble() const;
};

// A currency amount held as value × 10,000.
struct ExportCurrency {
  std::int64_t Scaled = 0;
  bool operator==(const ExportCurrency&) const = default;
};

// Whole days since 30 December 1899, the time of day as the fraction.
struct ExportDateTime {
  double Days = 0;
  bool operator==(const ExportDateTime&) const = default;
};

class ExportValue {
 public:
  enum class Kind {
    Empty,     // never assigned
    Null,      // a field without a value
    Boolean,
    Int32,
    Int64,
    Double,
    Currency,
    Decimal,
    DateTime,
    Text,      // 8-bit string; UTF-8 here
    WideText,  // UTF-16 string
  };

  ExportValue() = default;
  static ExportValue Null() { return Make(NullTag{}); }
  static ExportValue Boolean(bool v) { return Make(v); }
  static ExportValue Int32(std::int32_t v) { return Make(v); }
  static ExportValue Int64(std::int64_t v) { return Make(v); }
  static ExportValue Double(double v) { return Make(v); }
  static ExportValue Currency(std::int64_t scaled) { return Make(ExportCurrency{scaled}); }
  static ExportValue Decimal(const ExportBcd& v) { return Make(v); }
  static ExportValue DateTime(double days) { return Make(ExportDateTime{days}); }
  static ExportValue Text(std::string utf8) { return Make(std::move(utf8)); }
  static ExportValue WideText(std::u16string text) { return Make(std::move(text)); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool IsEmptyOrNull() const { return kind() == Kind::Empty || kind() == Kind::Null; }

  bool AsBoolean() const { return std::get<bool>(v_); }
  std::int32_t AsInt32() const { return std::get<std::int32_t>(v_); }
  std::int64_t AsInt64() const { return std::get<std::int64_t>(v_); }
  double AsDouble() const { return std::get<double>(v_); }
  std::int64_t AsCurrency() const { return std::get<ExportCurrency>(v_).Scaled; }
  const ExportBcd& AsDecimal() const { return std::get<ExportBcd>(v_); }
  double AsDateTime() const { return std::get<ExportDateTime>(v_).Days; }
  const std::string& AsText() const { return std::get<std::string>(v_); }
  const std::u16string& AsWideText() const { return std::get<std::u16string>(v_); }

  bool operator==(const ExportValue&) const = default;

 private:
  struct NullTag {
    bool operator==(const NullTag&) const = default;
  };
  // The order of the alternatives is the order of Kind.
  using Storage = std::variant<std::monostate, NullTag, bool, std::int32_t, std::int64_t, double,
                               ExportCurrency, ExportBcd, ExportDateTime, std::string,
                               std::u16string>;
  template <class T>
  static ExportValue Make(T v) {
    ExportValue r;
    r.v_.template emplace<T>(std::move(v));
    return r;
  }

  Storage v_;
};

}  // namespace cx
