/*
 * Turns a number into display text under a picture format. FormatNumber reduces each supported
 * variant type to plain decimal text. FormatDecimalText parses that text into a sign and digit
 * strings (Digits), splits the format on unquoted semicolons and picks the zero, negative or first
 * section. Render then rounds the digits and lays them out with the section's literals and the
 * locale's sign, point and group separator. Rounding works on the digit strings, never on a
 * double, so binary fractions cannot shift a half.
 */
#include "controls/display_format.h"

#include <charconv>
#include <string>

namespace controls {
namespace {

// One format section reduced to a layout: the literals before the first and after the last
// placeholder, the counts of required integer digits and of required and allowed fraction digits,
// and whether grouping is on. hasPlaceholder false means the section is pure text.
struct Section {
  QString prefix, suffix;
  int minInt = 0;
  int minFrac = 0;
  int maxFrac = 0;
  bool thousands = false;
  bool hasPlaceholder = false;
};

// Splits the format into its sections, honouring quotes.
QStringList SplitSections(const QString& format) {
  QStringList out;
  QString cur;
  QChar quote;
  // Quote characters stay in each section so ParseSection can still see them, and a ';' inside
  // quotes stays in the current section; "a;;b" gives three sections, the middle one empty.
  for (QChar ch : format) {
    if (!quote.isNull()) {
      if (ch == quote) quote = QChar();
      cur += ch;
    } else if (ch == u'\'' || ch == u'"') {
      quote = ch;
      cur += ch;
    } else if (ch == u';') {
      out << cur;
      cur.clear();
    } else {
      cur += ch;
    }
  }
  out << cur;
  return out;
}

// Example: "#,##0.00 'kg'" gives prefix "", grouping on, minInt 1, maxFrac 2, minFrac 2 and suffix
// " kg". The space before the quote and the quoted text both collect in pendingLiteral.
Section ParseSection(const QString& s) {
  Section sec;
  bool afterPoint = false;
  bool seenPlaceholder = false;
  QString pendingLiteral;
  QChar quote;
  for (QChar ch : s) {
    if (!quote.isNull()) {
      if (ch == quote) {
        quote = QChar();
      } else {
        pendingLiteral += ch;
      }
      continue;
    }
    if (ch == u'\'' || ch == u'"') {
      quote = ch;
    } else if (ch == u'0' || ch == u'#') {
      if (!seenPlaceholder) sec.prefix = pendingLiteral;
      // Literals between placeholders have no place in this simple layout; they are dropped.
      pendingLiteral.clear();
      seenPlaceholder = true;
      if (afterPoint) {
        ++sec.maxFrac;
        // minFrac becomes the position of the last '0' after the point, so "0.#0" requires two
        // fraction digits and "0.0#" one, and both allow two.
        if (ch == u'0') sec.minFrac = sec.maxFrac;
      } else if (ch == u'0') {
        ++sec.minInt;
      }
    } else if (ch == u'.') {
      if (!seenPlaceholder) sec.prefix = pendingLiteral, pendingLiteral.clear();
      seenPlaceholder = true;
      afterPoint = true;
    } else if (ch == u',') {
      // A comma after the point is ignored; a comma anywhere before it turns grouping on.
      if (!afterPoint) sec.thousands = true;
    } else {
      pendingLiteral += ch;
    }
  }
  if (seenPlaceholder) {
    sec.suffix = pendingLiteral;
  } else {
    // Without placeholders every literal is prefix, and Render then shows only that text, whatever
    // the number.
    sec.prefix = pendingLiteral;
  }
  sec.hasPlaceholder = seenPlaceholder;
  return sec;
}

// An exact decimal split into sign and digit strings; an empty intPart with an empty or all-zero
// fracPart is zero.
struct Digits {
  bool negative = false;
  std::string intPart;   // without leading zeros; empty for zero
  std::string fracPart;  // as given
  bool IsZero() const {
    for (char c : intPart) if (c != '0') return false;
    for (char c : fracPart) if (c != '0') return false;
    return true;
  }
};

// Accepts an optional sign, digits and at most one point. Any other character fails, and so does
// text with no digits at all, such as "", "-" or ".". "12." and ".5" are accepted. d must start
// default-constructed, because digits are appended to it.
bool ParseDecimal(std::string_view text, Digits& d) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) d.negative = text[i++] == '-';
  bool any = false, point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      (point ? d.fracPart : d.intPart) += c;
      any = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  std::size_t nz = d.intPart.find_first_not_of('0');
  d.intPart = nz == std::string::npos ? std::string() : d.intPart.substr(nz);
  return any;
}

// Rounds to `places` fraction digits, halves away from zero.
void RoundTo(Digits& d, int places) {
  const auto n = static_cast<std::size_t>(places);
  if (d.fracPart.size() <= n) return;
  // Only the first dropped digit decides: 0.125 to 2 places sees '5' and rounds up, while 0.1249
  // sees '4' and truncates. The carry runs through the integer and fraction digits as one string,
  // so "9.96" to 1 place becomes "9.9" and then "10.0". An all-nine string gains a leading '1'.
  bool up = d.fracPart[n] >= '5';
  d.fracPart.resize(n);
  if (!up) return;
  std::string all = d.intPart + d.fracPart;
  int i = static_cast<int>(all.size()) - 1;
  for (; i >= 0; --i) {
    if (all[static_cast<std::size_t>(i)] == '9') {
      all[static_cast<std::size_t>(i)] = '0';
    } else {
      ++all[static_cast<std::size_t>(i)];
      break;
    }
  }
  if (i < 0) all.insert(all.begin(), '1');
  d.fracPart = all.substr(all.size() - n);
  d.intPart = all.substr(0, all.size() - n);
}

QString GroupDigits(const std::string& digits, const QString& separator) {
  QString out;
  const int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    // A separator goes before each digit whose remaining count is a multiple of three: "1234567"
    // with "," gives 1,234,567. Empty digits give empty text.
    if (i > 0 && (n - i) % 3 == 0) out += separator;
    out += QChar(digits[static_cast<std::size_t>(i)]);
  }
  return out;
}

QString Render(Digits d, const Section& sec, const QLocale& locale, bool withSign) {
  if (!sec.hasPlaceholder) return sec.prefix;
  RoundTo(d, sec.maxFrac);
  std::string intDigits = d.intPart;
  if (static_cast<int>(intDigits.size()) < sec.minInt)
    intDigits.insert(0, static_cast<std::size_t>(sec.minInt) - intDigits.size(), '0');
  std::string frac = d.fracPart;
  while (static_cast<int>(frac.size()) > sec.minFrac && !frac.empty() && frac.back() == '0') frac.pop_back();
  if (static_cast<int>(frac.size()) < sec.minFrac) frac.append(static_cast<std::size_t>(sec.minFrac) - frac.size(), '0');
  QString out;
  // Zero is checked on the rounded copy, so "-0.001" under "0.00" shows "0.00" without a sign.
  // Only the first section adds the sign; a negative section supplies its own text.
  if (withSign && d.negative && !d.IsZero()) out += locale.negativeSign();
  out += sec.prefix;
  out += sec.thousands ? GroupDigits(intDigits, locale.groupSeparator()) : QString::fromLatin1(intDigits.c_str());
  if (!frac.empty()) out += locale.decimalPoint() + QString::fromLatin1(frac.c_str());
  out += sec.suffix;
  return out;
}

// Used for an empty format: the integer digits (or "0") and the fraction without trailing zeros.
// "-3.500" gives -3.5 with the locale's sign and point, and no grouping.
QString PlainText(const Digits& d, const QLocale& locale) {
  QString out;
  if (d.negative && !d.IsZero()) out += locale.negativeSign();
  out += d.intPart.empty() ? QStringLiteral("0") : QString::fromLatin1(d.intPart.c_str());
  std::string frac = d.fracPart;
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) out += locale.decimalPoint() + QString::fromLatin1(frac.c_str());
  return out;
}

} // namespace

QString FormatDecimalText(std::string_view decimal, const QString& format, const QLocale& locale) {
  Digits d;
  if (!ParseDecimal(decimal, d)) return {};
  if (format.isEmpty()) return PlainText(d, locale);
  const QStringList sections = SplitSections(format);
  if (d.IsZero() && sections.size() >= 3 && !sections[2].isEmpty()) {
    // The zero section decides only for values that are zero before rounding.
    return Render(d, ParseSection(sections[2]), locale, false);
  }
  // An empty negative section, as in "0;;0", falls back to the first section, which adds the sign.
  if (d.negative && sections.size() >= 2 && !sections[1].isEmpty()) {
    return Render(d, ParseSection(sections[1]), locale, false);
  }
  return Render(d, ParseSection(sections[0]), locale, true);
}

QString FormatNumber(const memdata::Variant& value, const QString& format, const QLocale& locale) {
  using memdata::VarType;
  switch (value.Type()) {
    case VarType::Integer:
    case VarType::Int64:
    case VarType::Decimal:
    case VarType::Currency:
      return FormatDecimalText(value.AsString(), format, locale);
    case VarType::Double: {
      // Fixed notation: the shortest text of the double can carry an exponent.
      char buf[512];
      auto res = std::to_chars(buf, buf + sizeof buf, value.AsDouble(), std::chars_format::fixed);
      // A value whose fixed text exceeds the buffer makes to_chars fail and gives empty text.
      if (res.ec != std::errc()) return {};
      return FormatDecimalText(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)), format, locale);
    }
    case VarType::Boolean:
      // Booleans are formatted as the numbers 1 and 0.
      return FormatDecimalText(value.AsBoolean() ? "1" : "0", format, locale);
    case VarType::String: {
      // Numbers held as text (a string field shown with a number format).
      std::string s = value.AsString();
      Digits probe;
      // Text that is not a plain decimal, such as "12 kg" or "1e5", is shown unchanged.
      return ParseDecimal(s, probe) ? FormatDecimalText(s, format, locale) : QString::fromStdString(s);
    }
    default:
      return {};
  }
}

} // namespace controls
