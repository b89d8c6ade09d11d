#pragma once
// Text broken into lines for a cell of a given width, with a cap on the number of lines;
// what does not fit is cut on the last line with an ellipsis.

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace controls {

struct TWrappedText {
  QStringList lines;
  bool truncated = false;  // some text is not shown
};

// Breaks at word boundaries, or anywhere inside a word longer than the width.
TWrappedText WrapText(const QString& text, const QFont& font, int width, int maxLines);

// The number of lines WrapText would give, taking a shortcut for text that fits one line.
int WrappedLineCount(const QString& text, const QFont& font, const QFontMetrics& metrics, int width, int maxLines);

// Whether the text shows whole in one line of that width.
inline bool FitsOneLine(const QString& text, const QFontMetrics& metrics, int width) {
  return !text.contains(QChar(u'\n')) && metrics.horizontalAdvance(text) <= width;
}

} // namespace controls
