/*
 * Checks that each picture index maps to the right picture by rendering it, averaging the colour
 * of its mostly opaque pixels and matching that average against an expected hue and a minimum
 * pixel count. Indexes outside the lists must give a null picture or a false return, and paint
 * nothing. Pictures requested at device pixel ratio 2 must come back at twice the pixel size.
 */
#include "dialogs/pictures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Average colour of the drawn (non-transparent) pixels, and how many there are.
struct Coverage {
  double r = 0, g = 0, b = 0;
  int drawn = 0;
};

// Converts to plain ARGB32 so pixel() returns straight colour values, then sums the channels of
// every counted pixel and divides by the count.
Coverage Measure(const QImage& src) {
  const QImage img = src.convertToFormat(QImage::Format_ARGB32);
  Coverage c;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb px = img.pixel(x, y);
      // Pixels under half opacity do not count as drawn and add nothing to the average.
      if (qAlpha(px) < 128) continue;
      c.r += qRed(px);
      c.g += qGreen(px);
      c.b += qBlue(px);
      ++c.drawn;
    }
  // Guards the division: with nothing drawn the averages stay 0, and then IsHue returns false for
  // every hue.
  if (c.drawn) {
    c.r /= c.drawn;
    c.g /= c.drawn;
    c.b /= c.drawn;
  }
  return c;
}

enum class Hue { Red, Yellow, Green, Blue, Brown };

// The margins overlap, so one average can pass for several hues; for example (200, 150, 40) is
// both Yellow (200 > 100, 150 > 100) and Brown (200 > 80, 200 > 150). Each case tests only its own
// hue.
bool IsHue(const Coverage& c, Hue h) {
  switch (h) {
    case Hue::Red: return c.r > c.g + 60 && c.r > c.b + 60;
    case Hue::Yellow: return c.r > c.b + 60 && c.g > c.b + 60;
    case Hue::Green: return c.g > c.r + 20 && c.g > c.b + 10;
    case Hue::Blue: return c.b > c.r + 20 && c.b > c.g;
    case Hue::Brown: return c.r > c.b + 40 && c.r > c.g;
  }
  return false;
}

// Each picture is where its index says it is: checked by its main colour, since a mix-up
// of files or indexes still renders a perfectly good, but wrong, picture.
TEST(Pictures, EachIndexHasItsPicture) {
  struct Case {
    const char* name;
    std::function<QImage()> render;
    Hue hue;
    int minDrawn;
  };
  // Captures the index by value and returns a closure, so each case renders only when the loop
  // calls it.
  const auto tool = [](int i) { return [i] { return pictures::ToolPicture(i).pixmap(16, 16).toImage(); }; };
  const auto message = [](int type) {
    return [type] {
      // The transparent background stays under the alpha threshold, so only what
      // DrawMessagePicture paints is measured.
      QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::transparent);
      QPainter p(&img);
      EXPECT_TRUE(pictures::DrawMessagePicture(p, QRectF(0, 0, 48, 48), type));
      return img;
    };
  };
  const std::vector<Case> cases = {
      {"toolbar 0, exit", tool(pictures::tpExit), Hue::Brown, 60},
      {"toolbar 1, spreadsheet", tool(pictures::tpSpreadsheet), Hue::Green, 150},
      {"toolbar 2, About", tool(pictures::tpAbout), Hue::Blue, 120},
      {"main icon", [] { return pictures::MainIcon().pixmap(16, 16).toImage(); }, Hue::Blue, 200},
      {"message 0, warning", message(0), Hue::Yellow, 700},
      {"message 1, error", message(1), Hue::Red, 1000},
      {"message 2, information", message(2), Hue::Blue, 900},
      {"message 3, confirmation", message(3), Hue::Green, 900},
      {"tick glyph", [] { return pictures::TickGlyph().pixmap(16, 16).toImage(); }, Hue::Green, 15},
      {"cross glyph", [] { return pictures::CrossGlyph().pixmap(16, 16).toImage(); }, Hue::Red, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage img = c.render();
    ASSERT_FALSE(img.isNull());
    const Coverage cov = Measure(img);
    // The pixel floor rejects a nearly empty picture whose few drawn pixels happen to average to
    // the right hue.
    EXPECT_GE(cov.drawn, c.minDrawn);
    EXPECT_TRUE(IsHue(cov, c.hue)) << "average " << cov.r << "," << cov.g << "," << cov.b;
  }
}

TEST(Pictures, IndexesOutsideTheListGiveNothing) {
  EXPECT_TRUE(pictures::ToolPicture(-1).isNull());
  EXPECT_TRUE(pictures::ToolPicture(pictures::kToolPictureCount).isNull());
  QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  EXPECT_FALSE(pictures::DrawMessagePicture(p, QRectF(0, 0, 48, 48), 4));
  EXPECT_FALSE(pictures::DrawMessagePicture(p, QRectF(0, 0, 48, 48), -1));
  // Painting is ended before the image is read.
  p.end();
  EXPECT_EQ(Measure(img).drawn, 0);
  EXPECT_TRUE(pictures::Render(QStringLiteral("no_such_picture.svg"), QSize(16, 16)).isNull());
}

TEST(Pictures, SharpOnHighDensityScreens) {
  // At a device pixel ratio of 2.0, a 16 by 16 request yields 32 by 32 device pixels.
  const QPixmap pm = pictures::ToolPicture(pictures::tpAbout).pixmap(QSize(16, 16), 2.0);
  EXPECT_EQ(pm.size(), QSize(32, 32));
  EXPECT_EQ(pm.devicePixelRatio(), 2.0);
}

} // namespace
