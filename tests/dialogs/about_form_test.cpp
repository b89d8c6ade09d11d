/*
 * Tests the About window: its designed layout and text, the scrolling panel's position and picture
 * tick by tick, closing from the keyboard, and the static View. The panel's own clock is switched
 * off wherever positions are checked, so only the test's calls to Tick move it. Pictures are
 * judged by InkRows, which reports the first and last rows holding any non-transparent pixel.
 */
#include "dialogs/about_form.h"
#include "dialogs/secret_panel.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace dialogs;

namespace {

// Looks the panel up by object name and returns null when there is none; only BuiltAsDesigned
// checks for that, the other tests dereference it directly.
TSecretPanel* PanelOf(TfrmAbout& frm) {
  return frm.findChild<TSecretPanel*>(QStringLiteral("SecretPanel1"));
}

// A count of zero or below does nothing, since the loop never runs.
void Ticks(TSecretPanel& panel, int n) {
  for (int i = 0; i < n; ++i) panel.Tick();
}

// Rows of the panel's off-screen picture that hold any drawn pixel.
struct Ink {
  std::optional<int> first, last;
};

// Rows are scanned top to bottom, and each row stops at its first inked pixel; first is set once
// and last moves down with every inked row, so a fully transparent image leaves both empty.
Ink InkRows(const QImage& img) {
  Ink ink;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) != 0) {
        if (!ink.first) ink.first = y;
        ink.last = y;
        break;
      }
  return ink;
}

// Compares colours exactly, so blended edge pixels of a near shade do not count.
bool HasColour(const QImage& img, QColor c) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) == c) return true;
  return false;
}

TEST(About, BuiltAsDesigned) {
  TfrmAbout frm;
  EXPECT_EQ(frm.windowTitle(), QStringLiteral("Про проект..."));
  EXPECT_EQ(frm.size(), QSize(393, 217));
  EXPECT_EQ(frm.minimumSize(), frm.maximumSize()) << "not resizable";
  auto* box = frm.findChild<QGroupBox*>(QStringLiteral("cxGroupBox1"));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->title(), QStringLiteral("Результати ОРВАНТ 2014"));
  EXPECT_EQ(box->geometry(), QRect(0, 0, 393, 217));

  TSecretPanel* panel = PanelOf(frm);
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->parentWidget(), box);
  EXPECT_EQ(panel->geometry(), QRect(16, 16, 374, 153));
  EXPECT_TRUE(panel->Active()) << "scrolls from the moment the window exists";
  EXPECT_EQ(panel->Interval(), 50);
  EXPECT_EQ(panel->palette().color(QPalette::WindowText), QColor(0, 0, 128));
  EXPECT_TRUE(panel->font().bold());
  EXPECT_EQ(panel->font().pixelSize(), 13);

  const QStringList lines = panel->Lines();
  ASSERT_EQ(lines.size(), 7);
  EXPECT_FALSE(lines[0].trimmed().isEmpty());
  EXPECT_FALSE(lines[1].trimmed().isEmpty());
  for (int i : {2, 3, 4, 6}) EXPECT_TRUE(lines[i].isEmpty()) << i;
  EXPECT_TRUE(lines[5].startsWith(QStringLiteral("https://"))) << lines[5].toStdString();

  auto* ok = frm.findChild<QPushButton*>(QStringLiteral("cxButton1"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(ok->size(), QSize(86, 25));
  EXPECT_TRUE(box->rect().contains(ok->geometry()));
  EXPECT_FALSE(ok->geometry().intersects(panel->geometry()));
}

// The scroll position after N ticks, and what the off-screen picture shows then.
TEST(About, PanelRisesOnePixelPerTickAndStartsAgain) {
  TfrmAbout frm;
  TSecretPanel& panel = *PanelOf(frm);
  panel.SetActive(false);  // ticks come from the test, not from the clock
  frm.show();

  const QRect area = panel.TextRect();
  ASSERT_EQ(area.size(), QSize(368, 147));
  const QFontMetrics fm(panel.font());
  // Must equal the panel's own line height: the font height plus its leading plus one pixel.
  const int lh = fm.height() + fm.leading() + 1;
  ASSERT_EQ(panel.LineHeight(), lh);
  ASSERT_EQ(panel.FirstLine(), 0);
  // The text starts just below the 147 px area and rises until all seven lines have passed its
  // top, so the full run is the area height plus seven line heights.
  const int max = 147 + 7 * lh;
  ASSERT_EQ(panel.MaxScrollPos(), max);

  // What the picture must show: nothing, or ink whose first and last rows lie in a band.
  struct Case {
    const char* what;
    int ticks;
    int pos;
    bool blank;
    int inkFrom = 0, inkTo = 0;  // first ink row >= inkFrom, last ink row < inkTo
  };
  // Each case adds only the ticks since the one before, so the cases must stay in increasing order
  // of ticks. One tick past the maximum wraps the position back to 0.
  const std::vector<Case> cases = {
      {"opening: nothing visible", 0, 0, true},
      {"first pixel row of the first line", 1, 1, false, 146, 147},
      {"first line whole at the bottom", lh, lh, false, 147 - lh, 147},
      {"first line at the top", 147, 147, false, 0, 147},
      {"address line at the top, nothing below", max - 2 * lh, max - 2 * lh, false, 0, lh},
      {"only the closing empty line left", max - lh, max - lh, true},
      {"last line gone", max, max, true},
      {"starts again from the bottom", max + 1, 0, true},
      {"and rises again", max + 2, 1, false, 146, 147},
  };
  int done = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Advances by the difference from the previous case, not from zero.
    Ticks(panel, c.ticks - done);
    done = c.ticks;
    EXPECT_EQ(panel.ScrollPos(), c.pos);

    const QImage img = panel.Picture();
    ASSERT_EQ(img.size(), area.size());
    const Ink ink = InkRows(img);
    if (c.blank) {
      EXPECT_FALSE(ink.first) << "ink at row " << *ink.first;
      continue;
    }
    // A line's first pixel row may be empty space above its letters.
    if (c.pos <= 1 && !ink.first) continue;
    ASSERT_TRUE(ink.first);
    EXPECT_GE(*ink.first, c.inkFrom);
    EXPECT_LT(*ink.last, c.inkTo);
    // At a position equal to the area height the first line has just risen to the top edge.
    if (c.pos == 147) {
      EXPECT_LT(*ink.first, lh) << "the first line has reached the top";
    }
  }
}

TEST(About, TextIsEngraved) {
  TfrmAbout frm;
  TSecretPanel& panel = *PanelOf(frm);
  panel.SetActive(false);
  // 147 ticks lift the first line to the top of the 147 px area, so the picture holds text to look
  // for colours in.
  Ticks(panel, 147);
  const QImage img = panel.Picture();
  EXPECT_TRUE(HasColour(img, QColor(0, 0, 128))) << "the text in navy";
  EXPECT_TRUE(HasColour(img, panel.palette().color(QPalette::Light))) << "its light copy below right";
}

TEST(About, LeadingEmptyLinesAreSkipped) {
  TSecretPanel panel;
  panel.resize(200, 106);  // a 100 px text area
  panel.SetLines({QString(), QStringLiteral("  \t"), QStringLiteral("Рядок"), QStringLiteral("Ще")});
  panel.SetActive(true);
  // Switching on and straight off again restarts the scroll from the bottom and stops the clock,
  // leaving the ticks to the test.
  panel.SetActive(false);
  EXPECT_EQ(panel.FirstLine(), 2);
  // Only the two non-blank lines count towards the run; the empty line and the one of spaces and a
  // tab add nothing.
  EXPECT_EQ(panel.MaxScrollPos(), 100 + 2 * panel.LineHeight());
  Ticks(panel, 100);
  const Ink ink = InkRows(panel.Picture());
  ASSERT_TRUE(ink.first);
  EXPECT_LT(*ink.first, panel.LineHeight()) << "the first visible line is at the top, not two lines lower";

  // Activating again starts from the bottom.
  panel.SetActive(true);
  EXPECT_EQ(panel.ScrollPos(), 0);
  EXPECT_FALSE(InkRows(panel.Picture()).first);
}

TEST(About, EnterClosesWithOkEscapeDoesNot) {
  TfrmAbout frm;
  frm.show();
  // With nothing focused the keys go to the form itself.
  QWidget* focus = frm.focusWidget() ? frm.focusWidget() : &frm;
  QTest::keyClick(focus, Qt::Key_Escape);
  EXPECT_TRUE(frm.isVisible()) << "only OK closes the window";
  QTest::keyClick(focus, Qt::Key_Return);
  EXPECT_FALSE(frm.isVisible());
  // 1 is the accepted result that OK gives.
  EXPECT_EQ(frm.result(), 1);
}

TEST(About, ViewShowsModallyAndDestroysTheWindow) {
  // A zero-delay timer fires once View's modal loop is running, so the window can be found as the
  // active modal widget and closed with Enter.
  QTimer::singleShot(0, [] {
    auto* frm = qobject_cast<TfrmAbout*>(QApplication::activeModalWidget());
    if (!frm) {
      ADD_FAILURE() << "no About window is shown";
      return;
    }
    EXPECT_EQ(frm->parentWidget(), nullptr);
    QTest::keyClick(frm->focusWidget() ? frm->focusWidget() : frm, Qt::Key_Enter);
  });
  TfrmAbout::View();
  // Once View returns, no About window is left among the top-level widgets.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<TfrmAbout*>(w));
}

} // namespace
