/*
 * Decides whether a grid cell passes a column filter, and describes filters as text. FilterAccepts
 * handles value, blank and non-blank filters directly and sends custom filters to Condition.
 * Condition compares numerically when the column is numeric and both sides read as numbers.
 * Otherwise it works on the display text, through the collation compare, LIKE patterns or
 * case-insensitive substring tests. DescribeFilter builds its text from the operators' built-in
 * strings.
 */
#include "controls/grid_filter.h"

#include <QRegularExpression>

#include "controls/builtin_text.h"
#include "memdata/collation.h"

namespace controls {
namespace {

int CompareText(const QString& a, const QString& b) {
  // Views the UTF-16 data of both strings without copying and hands them to the collation compare.
  return memdata::CompareUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(a.utf16()), static_cast<std::size_t>(a.size())),
                               std::u16string_view(reinterpret_cast<const char16_t*>(b.utf16()), static_cast<std::size_t>(b.size())),
                               true);
}

std::optional<double> ReadNumber(const QString& s, const QLocale& locale) {
  bool ok = false;
  QString t = s.trimmed();
  // Tries the user's locale first, then the C locale, then a last pass for mixed input: "1 234,5"
  // becomes "1234.5" and reads as 1234.5. A value that fails all three passes gives nullopt.
  double v = locale.toDouble(t, &ok);
  if (ok) return v;
  v = QLocale::c().toDouble(t, &ok);
  if (ok) return v;
  // A decimal comma typed where the locale expects a point, or the other way round.
  QString swapped = t;
  swapped.replace(QChar(u','), QChar(u'.'));
  swapped.remove(QChar(u' ')).remove(QChar(0x00A0));
  v = QLocale::c().toDouble(swapped, &ok);
  if (ok) return v;
  return std::nullopt;
}

bool Like(const QString& text, const QString& pattern) {
  // A filter runs the same pattern over every row: keep the last one compiled.
  static QString lastPattern;
  static QRegularExpression lastRe;
  if (pattern == lastPattern && lastRe.isValid() && !lastRe.pattern().isEmpty()) return lastRe.match(text).hasMatch();
  QString rx;
  // '%' matches any run and '_' one character; everything else is matched literally. "a_c%"
  // becomes an anchored a.c.* that matches "ABCdef" in any case, across line breaks too.
  for (QChar ch : pattern) {
    if (ch == u'%') {
      rx += QStringLiteral(".*");
    } else if (ch == u'_') {
      rx += QChar(u'.');
    } else {
      rx += QRegularExpression::escape(QString(ch));
    }
  }
  lastRe = QRegularExpression(QRegularExpression::anchoredPattern(rx),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  lastPattern = pattern;
  return lastRe.match(text).hasMatch();
}

bool Condition(const TFilterCondition& c, const TFilterCell& cell, bool numeric, const QLocale& locale) {
  using Op = TFilterOperator;
  // A null cell and an empty display text are both blank.
  const bool blank = cell.isNull || cell.text.isEmpty();
  switch (c.op) {
    case Op::IsNull: return blank;
    case Op::IsNotNull: return !blank;
    default: break;
  }
  if (numeric) {
    std::optional<double> want = ReadNumber(c.value, locale);
    // Numbers are compared only when the condition value reads as a number and the cell has one.
    // Like, BeginsWith and the other text operators go on to the display text even on numeric
    // columns.
    if (want && cell.number) {
      double a = *cell.number, b = *want;
      switch (c.op) {
        case Op::Equal: return a == b;
        case Op::NotEqual: return a != b;
        case Op::Less: return a < b;
        case Op::LessEqual: return a <= b;
        case Op::Greater: return a > b;
        case Op::GreaterEqual: return a >= b;
        default: break;  // the text operators below work on the display text
      }
    } else if (c.op == Op::Equal || c.op == Op::NotEqual || c.op == Op::Less || c.op == Op::LessEqual ||
               c.op == Op::Greater || c.op == Op::GreaterEqual) {
      // A blank cell, or a condition value that is no number, compares unequal to anything.
      return c.op == Op::NotEqual;
    }
  }
  const QString& t = cell.text;
  switch (c.op) {
    case Op::Equal: return CompareText(t, c.value) == 0;
    case Op::NotEqual: return CompareText(t, c.value) != 0;
    // Blank cells never pass an ordering test, but they do take part in Equal and NotEqual through
    // the collation compare.
    case Op::Less: return !blank && CompareText(t, c.value) < 0;
    case Op::LessEqual: return !blank && CompareText(t, c.value) <= 0;
    case Op::Greater: return !blank && CompareText(t, c.value) > 0;
    case Op::GreaterEqual: return !blank && CompareText(t, c.value) >= 0;
    case Op::Like: return Like(t, c.value);
    case Op::NotLike: return !Like(t, c.value);
    // These tests ignore case and use plain string matching, not the collation.
    case Op::BeginsWith: return t.startsWith(c.value, Qt::CaseInsensitive);
    case Op::EndsWith: return t.endsWith(c.value, Qt::CaseInsensitive);
    case Op::Contains: return t.contains(c.value, Qt::CaseInsensitive);
    case Op::NotContains: return !t.contains(c.value, Qt::CaseInsensitive);
    case Op::IsNull:
    case Op::IsNotNull: break;
  }
  return false;
}

} // namespace

bool FilterAccepts(const TColumnFilter& f, const TFilterCell& cell, bool numeric, const QLocale& locale) {
  switch (f.kind) {
    case TColumnFilter::Kind::None: return true;
    // A value filter matches the display text exactly, case included, and never matches a null
    // cell.
    case TColumnFilter::Kind::Value: return !cell.isNull && cell.text == f.value;
    case TColumnFilter::Kind::Blanks: return cell.isNull || cell.text.isEmpty();
    case TColumnFilter::Kind::NonBlanks: return !(cell.isNull || cell.text.isEmpty());
    case TColumnFilter::Kind::Custom: {
      bool a = Condition(f.first, cell, numeric, locale);
      if (!f.second) return a;
      bool b = Condition(*f.second, cell, numeric, locale);
      // Both conditions are evaluated before they are joined, with or or and as orJoin says.
      return f.orJoin ? (a || b) : (a && b);
    }
  }
  return true;
}

// Maps each operator to its built-in text name; an out-of-range operator falls back to the name
// for Equal.
const char* FilterOperatorTextName(TFilterOperator op) {
  using Op = TFilterOperator;
  switch (op) {
    case Op::Equal: return "cxSFilterOperatorEqual";
    case Op::NotEqual: return "cxSFilterOperatorNotEqual";
    case Op::Less: return "cxSFilterOperatorLess";
    case Op::LessEqual: return "cxSFilterOperatorLessEqual";
    case Op::Greater: return "cxSFilterOperatorGreater";
    case Op::GreaterEqual: return "cxSFilterOperatorGreaterEqual";
    case Op::Like: return "cxSFilterOperatorLike";
    case Op::NotLike: return "cxSFilterOperatorNotLike";
    case Op::BeginsWith: return "cxSFilterOperatorBeginsWith";
    case Op::EndsWith: return "cxSFilterOperatorEndsWith";
    case Op::Contains: return "cxSFilterOperatorContains";
    case Op::NotContains: return "cxSFilterOperatorNotContains";
    case Op::IsNull: return "cxSFilterOperatorIsNull";
    case Op::IsNotNull: return "cxSFilterOperatorIsNotNull";
  }
  return "cxSFilterOperatorEqual";
}

QString DescribeFilter(const QString& caption, const TColumnFilter& f) {
  auto cond = [&](const TFilterCondition& c) {
    QString s = caption + QChar(u' ') + BuiltInText(FilterOperatorTextName(c.op));
    // Null tests carry no value; every other operator is followed by the quoted condition value.
    if (c.op != TFilterOperator::IsNull && c.op != TFilterOperator::IsNotNull) s += QStringLiteral(" '") + c.value + QChar(u'\'');
    return s;
  };
  switch (f.kind) {
    case TColumnFilter::Kind::None: return {};
    // Value, Blanks and NonBlanks filters are described as the equivalent Equal, IsNull and
    // IsNotNull conditions.
    case TColumnFilter::Kind::Value: return cond({TFilterOperator::Equal, f.value});
    case TColumnFilter::Kind::Blanks: return cond({TFilterOperator::IsNull, {}});
    case TColumnFilter::Kind::NonBlanks: return cond({TFilterOperator::IsNotNull, {}});
    case TColumnFilter::Kind::Custom: {
      QString s = cond(f.first);
      if (f.second)
        s += QChar(u' ') + BuiltInText(f.orJoin ? "cxSFilterOrCaption" : "cxSFilterAndCaption") + QChar(u' ') + cond(*f.second);
      return s;
    }
  }
  return {};
}

} // namespace controls
