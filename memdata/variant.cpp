/*
 * Converts Variant values between their stored types and provides the date arithmetic those
 * conversions use. Each As accessor switches on the stored type, converts numbers directly and
 * parses strings, and throws EConvertError when there is no counterpart. A DateTime counts days
 * from the day numbered kDateDelta, with the time of day as a fraction. DayNumber and
 * CivilFromDayNumber map calendar dates to and from a day count, and DateTimeToTimeStamp splits a
 * value into a 32-bit day and milliseconds for DecodeDateTime.
 */
#include "memdata/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "memdata/errors.h"

namespace memdata {

namespace {

[[noreturn]] void CannotConvert(VarType from, const char* to) {
  throw EConvertError(std::string("Could not convert variant of type (") + VarTypeName(from) + ") into type (" + to + ")");
}

// Accepts one leading '+', which from_chars alone rejects. The whole string must be consumed, so
// "+42" gives 42, while "42x", " 42" and an empty string fail.
bool ParseInt64(const std::string& s, std::int64_t& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;
  auto res = std::from_chars(b, e, out);
  return res.ec == std::errc() && res.ptr == e && b != e;
}

// The same rules as ParseInt64, for a double.
bool ParseDouble(const std::string& s, double& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;
  auto res = std::from_chars(b, e, out);
  return res.ec == std::errc() && res.ptr == e && b != e;
}

// to_chars without a precision writes the shortest text that reads back to the same double, e.g.
// 0.1 gives "0.1".
std::string ShortestDouble(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// Days from 1 January of year 1 (day 1) for a proleptic Gregorian date.
std::int64_t DayNumber(int y, int m, int d) {
  // Days since 1970-01-01 by the well-known civil algorithm, then shifted.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Counts months from March so February ends the shifted year and its leap day adds nothing to
  // later months; m=3 gives an offset of 0.
  const unsigned doy = (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  std::int64_t days1970 = era * 146097 + static_cast<std::int64_t>(doe) - 719468;
  return days1970 + 719163;  // 1970-01-01 is day 719163 counting 0001-01-01 as day 1
}

// The inverse of DayNumber on the same count. ParseDateTime round-trips through both to reject
// impossible days.
void CivilFromDayNumber(std::int64_t dayNumber, int& y, int& m, int& d) {
  std::int64_t z = dayNumber - 719163 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// Picks the form by which parts are nonzero: date only, time only when the day part is 0,
// otherwise both. Milliseconds appear only when nonzero. 0.5 gives "12:00:00", and exactly 0 has
// neither part, so it gets the full form.
std::string FormatDateTime(DateTime dt) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
  char buf[64];
  bool hasTime = h || mi || s || ms;
  bool hasDate = std::trunc(dt.value) != 0;
  if (hasDate && !hasTime) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
  } else if (!hasDate && hasTime) {
    std::snprintf(buf, sizeof buf, ms ? "%02d:%02d:%02d.%03d" : "%02d:%02d:%02d", h, mi, s, ms);
  } else {
    std::snprintf(buf, sizeof buf, ms ? "%04d-%02d-%02d %02d:%02d:%02d.%03d" : "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi,
                  s, ms);
  }
  return buf;
}

bool ParseDateTime(const std::string& s, DateTime& out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
  char tail = 0;
  // sscanf returns how many fields it filled, so at least year, month and day are needed. tail is
  // filled only when every field before it matched, so text after a complete millisecond field
  // makes it fail.
  if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d.%d%c", &y, &mo, &d, &h, &mi, &sec, &ms, &tail) >= 3 && tail == 0) {
  } else if (std::sscanf(s.c_str(), "%d:%d:%d.%d%c", &h, &mi, &sec, &ms, &tail) >= 2 && tail == 0 && s.find('-') == std::string::npos) {
    if (h > 23 || mi > 59 || sec > 59 || ms > 999 || h < 0 || mi < 0 || sec < 0 || ms < 0) return false;
    // The result has no day part, e.g. "06:00" gives 0.25.
    out.value = (h * 3600000.0 + mi * 60000.0 + sec * 1000.0 + ms) / kMSecsPerDay;
    return true;
  } else {
    return false;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || y < 1 || y > 9999 || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 ||
      sec > 59 || ms < 0 || ms > 999)
    return false;
  int cy, cm, cd;
  CivilFromDayNumber(DayNumber(y, mo, d), cy, cm, cd);
  // DayNumber carries an overlong day into the next month, e.g. 2023-02-29 becomes 2023-03-01, so
  // the round trip fails and the text is rejected.
  if (cy != y || cm != mo || cd != d) return false;
  out = EncodeDateTime(y, mo, d, h, mi, sec, ms);
  return true;
}

} // namespace

// These names appear inside CannotConvert messages; Decimal and DateTime use names other than
// their enumerators.
const char* VarTypeName(VarType t) {
  switch (t) {
    case VarType::Null: return "Null";
    case VarType::Boolean: return "Boolean";
    case VarType::Integer: return "Integer";
    case VarType::Int64: return "Int64";
    case VarType::Double: return "Double";
    case VarType::Currency: return "Currency";
    case VarType::Decimal: return "FMTBcdVariantType";
    case VarType::DateTime: return "Date";
    case VarType::String: return "String";
    case VarType::Array: return "Array";
  }
  return "Unknown";
}

Currency Currency::FromDouble(double v) {
  // Scaled to ten-thousandths and rounded in the current rounding mode, e.g. 1.23456 gives 12346.
  // The bounds stay below the int64 limits, and NaN fails both comparisons.
  double scaled = std::nearbyint(v * 10000.0);
  if (!(scaled >= -9.2e18 && scaled <= 9.2e18)) throw EConvertError("Floating point overflow");
  return Currency{static_cast<std::int64_t>(scaled)};
}

Variant Variant::Decimal(std::string_view text) {
  TBcd b;
  if (!BcdFromString(text, b)) throw EConvertError("'" + std::string(text) + "' is not a valid BCD value");
  return Variant(b);
}

bool Variant::AsBoolean() const {
  switch (Type()) {
    case VarType::Boolean: return std::get<bool>(v_);
    case VarType::Integer: return std::get<std::int32_t>(v_) != 0;
    case VarType::Int64: return std::get<std::int64_t>(v_) != 0;
    case VarType::Double: return std::get<double>(v_) != 0;
    case VarType::Currency: return std::get<Currency>(v_).scaled != 0;
    case VarType::Decimal: return !std::get<TBcd>(v_).IsZero();
    case VarType::String: {
      const auto& s = std::get<std::string>(v_);
      // Only these spellings are words. Any other string is read as a number that is true when
      // nonzero, so "0.0" is false and "yes" throws.
      if (s == "True" || s == "true" || s == "TRUE") return true;
      if (s == "False" || s == "false" || s == "FALSE") return false;
      double d;
      if (ParseDouble(s, d)) return d != 0;
      throw EConvertError("'" + s + "' is not a valid boolean value");
    }
    default: CannotConvert(Type(), "Boolean");
  }
}

std::int64_t Variant::AsInt64() const {
  auto fromDouble = [this](double d) -> std::int64_t {
    double r = std::nearbyint(d);
    // 9.2233720368547758e18 is 2^63 as a double. The upper bound is exclusive because 2^63 is not
    // an int64, and NaN fails both comparisons.
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) CannotConvert(Type(), "Int64");
    return static_cast<std::int64_t>(r);
  };
  switch (Type()) {
    case VarType::Boolean: return std::get<bool>(v_) ? 1 : 0;
    case VarType::Integer: return std::get<std::int32_t>(v_);
    case VarType::Int64: return std::get<std::int64_t>(v_);
    case VarType::Double: return fromDouble(std::get<double>(v_));
    case VarType::Currency: return fromDouble(std::get<Currency>(v_).ToDouble());
    case VarType::Decimal: return fromDouble(BcdToDouble(std::get<TBcd>(v_)));
    case VarType::DateTime: return fromDouble(std::get<DateTime>(v_).value);
    case VarType::String: {
      const auto& s = std::get<std::string>(v_);
      std::int64_t i;
      if (ParseInt64(s, i)) return i;
      throw EConvertError("'" + s + "' is not a valid integer value");
    }
    default: CannotConvert(Type(), "Int64");
  }
}

std::int32_t Variant::AsInteger() const {
  std::int64_t v = AsInt64();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    // Out-of-range string text is reported as invalid integer text; other types get the type
    // conversion message.
    if (Type() == VarType::String) throw EConvertError("'" + std::get<std::string>(v_) + "' is not a valid integer value");
    CannotConvert(Type(), "Integer");
  }
  return static_cast<std::int32_t>(v);
}

double Variant::AsDouble() const {
  switch (Type()) {
    case VarType::Boolean: return std::get<bool>(v_) ? 1 : 0;
    case VarType::Integer: return std::get<std::int32_t>(v_);
    case VarType::Int64: return static_cast<double>(std::get<std::int64_t>(v_));
    case VarType::Double: return std::get<double>(v_);
    case VarType::Currency: return std::get<Currency>(v_).ToDouble();
    case VarType::Decimal: return BcdToDouble(std::get<TBcd>(v_));
    case VarType::DateTime: return std::get<DateTime>(v_).value;
    case VarType::String: {
      const auto& s = std::get<std::string>(v_);
      double d;
      if (ParseDouble(s, d)) return d;
      throw EConvertError("'" + s + "' is not a valid floating point value");
    }
    default: CannotConvert(Type(), "Double");
  }
}

Currency Variant::AsCurrency() const {
  switch (Type()) {
    case VarType::Currency: return std::get<Currency>(v_);
    // Exact for Integer, e.g. 7 gives scaled 70000. Other types fall to the double path below.
    case VarType::Integer: return Currency{std::int64_t{std::get<std::int32_t>(v_)} * 10000};
    case VarType::Decimal: {
      // Exact when the decimal has at most four places and fits.
      TBcd b = std::get<TBcd>(v_);
      std::string s = BcdToString(b);
      auto dot = s.find('.');
      std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
      if (frac.size() <= 4) {
        // For "12.5" this yields "12" + "5" + "000" = "125000", which is 12.5 in ten-thousandths.
        // More than four places, or digits beyond int64, fall back to rounding through double.
        std::string digits = (dot == std::string::npos ? s : s.substr(0, dot)) + frac + std::string(4 - frac.size(), '0');
        std::int64_t v;
        if (ParseInt64(digits, v)) return Currency{v};
      }
      return Currency::FromDouble(BcdToDouble(b));
    }
    default: return Currency::FromDouble(AsDouble());
  }
}

TBcd Variant::AsBcd() const {
  TBcd out;
  switch (Type()) {
    case VarType::Decimal: return std::get<TBcd>(v_);
    case VarType::Boolean:
    case VarType::Integer:
    case VarType::Int64:
      BcdFromString(std::to_string(AsInt64()), out);
      return out;
    case VarType::Currency: {
      std::int64_t v = std::get<Currency>(v_).scaled;
      bool neg = v < 0;
      std::uint64_t a = neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
      // Adding 10000 and dropping its first digit pads the fraction to four digits. Scaled 50
      // gives "0.0050", and -12345 gives "-1.2345". The unsigned negation also holds for the int64
      // minimum.
      std::string s = std::to_string(a / 10000) + "." + std::to_string(10000 + a % 10000).substr(1);
      BcdFromString((neg ? "-" : "") + s, out);
      return out;
    }
    case VarType::Double:
    case VarType::DateTime:
      if (!BcdFromDouble(AsDouble(), out)) CannotConvert(Type(), "FMTBcdVariantType");
      return out;
    case VarType::String: {
      const auto& s = std::get<std::string>(v_);
      if (BcdFromString(s, out)) return out;
      double d;
      // Text that BcdFromString refuses is tried once more as a double.
      if (ParseDouble(s, d) && BcdFromDouble(d, out)) return out;
      throw EConvertError("'" + s + "' is not a valid BCD value");
    }
    default: CannotConvert(Type(), "FMTBcdVariantType");
  }
}

DateTime Variant::AsDateTime() const {
  switch (Type()) {
    case VarType::DateTime: return std::get<DateTime>(v_);
    case VarType::String: {
      DateTime dt;
      if (ParseDateTime(std::get<std::string>(v_), dt)) return dt;
      throw EConvertError("'" + std::get<std::string>(v_) + "' is not a valid date and time");
    }
    case VarType::Null:
    // Null and Array throw. Other types use their numeric value as a day count, so Integer 1 is
    // one day after day zero.
    case VarType::Array: CannotConvert(Type(), "Date");
    default: return DateTime{AsDouble()};
  }
}

std::string Variant::AsString() const {
  switch (Type()) {
    case VarType::Null: return {};
    case VarType::Boolean: return std::get<bool>(v_) ? "True" : "False";
    case VarType::Integer: return std::to_string(std::get<std::int32_t>(v_));
    case VarType::Int64: return std::to_string(std::get<std::int64_t>(v_));
    case VarType::Double: return ShortestDouble(std::get<double>(v_));
    case VarType::Currency: {
      // Going through BCD keeps exactly four decimal places instead of rounding through double.
      TBcd b = AsBcd();
      return BcdToString(b);
    }
    case VarType::Decimal: return BcdToString(std::get<TBcd>(v_));
    case VarType::DateTime: return FormatDateTime(std::get<DateTime>(v_));
    case VarType::String: return std::get<std::string>(v_);
    // Array throws, while Null gives an empty string.
    case VarType::Array: CannotConvert(Type(), "String");
  }
  return {};
}

const Variant::Array& Variant::AsArray() const {
  if (Type() != VarType::Array) CannotConvert(Type(), "Array");
  return *std::get<std::shared_ptr<const Array>>(v_);
}

bool operator==(const Variant& a, const Variant& b) {
  VarType ta = a.Type(), tb = b.Type();
  auto integral = [](VarType t) { return t == VarType::Integer || t == VarType::Int64; };
  // Integer and Int64 compare by value across the two types, so Integer 5 equals Int64 5. Every
  // other pair must have the same type, so Integer 5 and Double 5.0 differ.
  if (integral(ta) && integral(tb)) return a.AsInt64() == b.AsInt64();
  if (ta != tb) return false;
  switch (ta) {
    case VarType::Null: return true;
    // Compared by value through BcdCompare, not by representation.
    case VarType::Decimal: return BcdCompare(std::get<TBcd>(a.v_), std::get<TBcd>(b.v_)) == 0;
    case VarType::Array: return a.AsArray() == b.AsArray();
    default: return a.v_ == b.v_;
  }
}

DateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  // Day zero is day number kDateDelta. One day before it at 06:00 encodes as -1 - 0.25 = -1.25.
  double days = static_cast<double>(DayNumber(year, month, day) - kDateDelta);
  double t = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / kMSecsPerDay;
  // Before 1899-12-30 the day part is negative while the time still counts forward.
  return DateTime{days >= 0 ? days + t : days - t};
}

TimeStamp DateTimeToTimeStamp(DateTime dt) {
  // Every stored layout counts days in 32 bits. A value whose day lies beyond them, or that is
  // no number, has no stored form; converting it to integers would overflow.
  constexpr double kFirstDay = static_cast<double>(std::numeric_limits<std::int32_t>::min()) - kDateDelta;
  constexpr double kLastDay = static_cast<double>(std::numeric_limits<std::int32_t>::max()) - kDateDelta;
  const double whole = std::trunc(dt.value);
  if (!(whole >= kFirstDay && whole <= kLastDay)) throw EConvertError("Invalid argument to date encode");
  // The absolute value, because negative values hold the time as the fraction's magnitude; -1.25
  // gives whole -1 and 21600000 ms.
  double frac = std::fabs(dt.value - whole);
  auto ms = static_cast<std::int64_t>(std::llround(frac * kMSecsPerDay));
  std::int64_t date = static_cast<std::int64_t>(whole) + kDateDelta;
  // Rounding a fraction just below 1 can reach a full day; it is carried into the date in the
  // direction of the value's sign.
  if (ms >= kMSecsPerDay) {
    ms -= kMSecsPerDay;
    date += dt.value >= 0 ? 1 : -1;
  }
  // Rounding the milliseconds up can carry the last day of the range over its end.
  if (date < std::numeric_limits<std::int32_t>::min() || date > std::numeric_limits<std::int32_t>::max())
    throw EConvertError("Invalid argument to date encode");
  return TimeStamp{static_cast<std::int32_t>(date), static_cast<std::int32_t>(ms)};
}

DateTime TimeStampToDateTime(TimeStamp ts) {
  // In 64 bits: a day number near the lowest 32-bit one overflows when the offset is taken off.
  double days = static_cast<double>(std::int64_t{ts.date} - kDateDelta);
  double t = static_cast<double>(ts.time) / kMSecsPerDay;
  return DateTime{days >= 0 ? days + t : days - t};
}

void DecodeDateTime(DateTime dt, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec) {
  TimeStamp ts = DateTimeToTimeStamp(dt);
  CivilFromDayNumber(ts.date, year, month, day);
  int ms = ts.time;
  // Splits the milliseconds of the day, e.g. 45296789 gives 12:34:56.789.
  hour = ms / 3600000;
  minute = ms / 60000 % 60;
  second = ms / 1000 % 60;
  msec = ms % 1000;
}

} // namespace memdata
