#pragma once
// The filter a grid view applies to one column: a value picked from the header's list,
// blanks, non-blanks, or one or two custom conditions. It narrows what the view shows and
// never touches the table's own filter.

#include <QLocale>
#include <QString>

#include <optional>

namespace controls {

enum class TFilterOperator {
  Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Like, NotLike, BeginsWith, EndsWith, Contains,
  NotContains, IsNull, IsNotNull
};

struct TFilterCondition {
  TFilterOperator op = TFilterOperator::Equal;
  QString value;
  friend bool operator==(const TFilterCondition&, const TFilterCondition&) = default;
};

struct TColumnFilter {
  enum class Kind { None, Value, Blanks, NonBlanks, Custom };
  Kind kind = Kind::None;
  QString value;  // Kind::Value: the display text picked
  TFilterCondition first;
  std::optional<TFilterCondition> second;
  bool orJoin = false;  // the two custom conditions joined by "or" instead of "and"

  bool IsActive() const { return kind != Kind::None; }
  static TColumnFilter OfValue(QString v) { TColumnFilter f; f.kind = Kind::Value; f.value = std::move(v); return f; }
  static TColumnFilter OfKind(Kind k) { TColumnFilter f; f.kind = k; return f; }
  static TColumnFilter OfCondition(TFilterCondition a, std::optional<TFilterCondition> b = std::nullopt, bool orJoin = false) {
    TColumnFilter f;
    f.kind = Kind::Custom;
    f.first = std::move(a);
    f.second = std::move(b);
    f.orJoin = orJoin;
    return f;
  }
  friend bool operator==(const TColumnFilter&, const TColumnFilter&) = default;
};

// One cell as the filter sees it: its display text, and its number for numeric columns.
struct TFilterCell {
  QString text;
  bool isNull = false;
  std::optional<double> number;  // set for numeric columns with a value
};

// Whether the cell passes. Numeric columns compare custom condition values as numbers read
// in the locale (or in plain digits); text compares case-insensitively in the national
// alphabet order; "like" takes % for any run of characters and _ for one character.
bool FilterAccepts(const TColumnFilter& filter, const TFilterCell& cell, bool numeric, const QLocale& locale);

// The operator's built-in text name.
const char* FilterOperatorTextName(TFilterOperator op);

// A line that tells the user what the filter does, such as "Type equals 'ліцей'".
QString DescribeFilter(const QString& columnCaption, const TColumnFilter& filter);

} // namespace controls
