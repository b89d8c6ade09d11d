// Wrapping onto a limited number of lines: what fits stays whole, what does not is cut on
// the last line and reported as cut.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "controls/text_wrap.h"

namespace controls {
namespace {

TEST(TextWrapTest, LinesAndCuts) {
  const QFont f;
  const QFontMetrics fm(f);
  const QString word = QStringLiteral("Житомирська");
  const int w = fm.horizontalAdvance(word) + 4;

  TWrappedText one = WrapText(word, f, w, 2);
  EXPECT_EQ(one.lines, QStringList{word});
  EXPECT_FALSE(one.truncated);

  const QString three = word + QChar(u' ') + word + QChar(u' ') + word;
  TWrappedText two = WrapText(three, f, w, 2);
  ASSERT_EQ(two.lines.size(), 2);
  EXPECT_EQ(two.lines[0], word);
  EXPECT_TRUE(two.truncated);
  EXPECT_TRUE(two.lines[1].endsWith(QChar(0x2026))) << two.lines[1].toStdString();
  EXPECT_LE(fm.horizontalAdvance(two.lines[1]), w);

  TWrappedText all = WrapText(three, f, w, 4);
  EXPECT_EQ(all.lines, (QStringList{word, word, word}));
  EXPECT_FALSE(all.truncated);
  EXPECT_EQ(WrappedLineCount(three, f, fm, w, 4), 3);
  EXPECT_EQ(WrappedLineCount(three, f, fm, w, 2), 2);
  EXPECT_EQ(WrappedLineCount(three, f, fm, w, 1), 1);

  // A word longer than the width breaks inside it rather than spilling over.
  TWrappedText longWord = WrapText(word + word + word, f, w, 4);
  EXPECT_GE(longWord.lines.size(), 3);
  for (const QString& line : longWord.lines) EXPECT_LE(fm.horizontalAdvance(line), w);
}

} // namespace
} // namespace controls
