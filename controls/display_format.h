#pragma once
// Numbers as a view shows them: a display format in the usual picture syntax ("0" digit,
// "#" optional digit, "." decimal point, "," thousands grouping, quoted literals, up to three
// ";"-separated sections for positive, negative and zero values), with the separators of
// the user's locale. Decimals are rounded on their exact digits, halves away from zero,
// so 0.125 shows as "0.13" under "0.00" whatever its nearest double would give.

#include <QLocale>
#include <QString>

#include <string_view>

#include "memdata/variant.h"

namespace controls {

// The text of a number under a format; an empty format gives the number's plain digits
// with the locale's decimal point. A null value and a value with no number form give "".
QString FormatNumber(const memdata::Variant& value, const QString& format, const QLocale& locale);

// The same for exact decimal text: an optional "-", digits, an optional "." and digits.
QString FormatDecimalText(std::string_view decimal, const QString& format, const QLocale& locale);

} // namespace controls
