/*
 * Breaks cell text into at most maxLines lines with QTextLayout and reports whether anything was
 * cut. Text that already fits one line returns early, and WrappedLineCount reuses the same
 * wrapping to count lines.
 */
#include "controls/text_wrap.h"

#include <QTextLayout>
#include <QTextOption>

namespace controls {

TWrappedText WrapText(const QString& text, const QFont& font, int width, int maxLines) {
  TWrappedText out;
  QFontMetrics fm(font);
  // Clamped so that zero or negative arguments still give one line of width 1 instead of an empty
  // layout.
  if (maxLines < 1) maxLines = 1;
  if (width < 1) width = 1;
  if (FitsOneLine(text, fm, width)) {
    out.lines << text;
    return out;
  }
  QString flat = text;
  // Newlines become line separators so that QTextLayout breaks there; they are taken out of each
  // line's text again further down.
  flat.replace(QChar(u'\n'), QChar::LineSeparator);
  QTextLayout layout(flat, font);
  QTextOption opt;
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(opt);
  layout.beginLayout();
  int shown = 0;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (shown + 1 == maxLines) {
      // The last allowed line takes whatever remains, cut with an ellipsis when it overflows.
      QString rest = flat.mid(line.textStart());
      rest.replace(QChar::LineSeparator, QChar(u' '));
      // more is true when text remains after this line. For example, with maxLines 2 and three
      // lines' worth of text, the second line holds the rest cut with an ellipsis, and truncated
      // is set.
      bool more = line.textStart() + line.textLength() < flat.size();
      if (more || fm.horizontalAdvance(rest) > width) {
        out.lines << fm.elidedText(rest, Qt::ElideRight, width);
        out.truncated = true;
      } else {
        out.lines << rest.trimmed();
      }
      ++shown;
      break;
    }
    QString part = flat.mid(line.textStart(), line.textLength());
    part.remove(QChar::LineSeparator);
    out.lines << part.trimmed();
    ++shown;
  }
  layout.endLayout();
  // Keeps at least one line even when the layout made none.
  if (out.lines.isEmpty()) out.lines << QString();
  return out;
}

int WrappedLineCount(const QString& text, const QFont& font, const QFontMetrics& metrics, int width, int maxLines) {
  // With one line allowed, the answer is 1 whatever the text's length, just as WrapText would cut
  // it to one line.
  if (maxLines <= 1 || FitsOneLine(text, metrics, width)) return 1;
  return static_cast<int>(WrapText(text, font, width, maxLines).lines.size());
}

} // namespace controls
