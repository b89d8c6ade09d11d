/*
 * Implements the optional-setting styles. LayOver merges one TStyle into another, and Resolve
 * settles a TStyle over a fully set base; both copy only the settings that the upper style
 * actually holds.
 */
#include "controls/style.h"

#include <cmath>

namespace controls {

TStyle& TStyle::LayOver(const TStyle& over) {
  if (over.color_) color_ = over.color_;
  if (over.textColor_) textColor_ = over.textColor_;
  if (over.font_) font_ = over.font_;
  if (over.charset_) charset_ = over.charset_;
  return *this;
}

TResolvedStyle Resolve(const TResolvedStyle& base, const TStyle& style) {
  TResolvedStyle r = base;
  if (style.Color()) r.color = *style.Color();
  if (style.TextColor()) r.textColor = *style.TextColor();
  if (style.Font()) r.font = *style.Font();
  if (style.Charset()) r.charset = *style.Charset();
  return r;
}

QFont PixelFont(const QString& family, int pixelHeight, bool bold) {
  QFont f(family);
  f.setPixelSize(pixelHeight);
  f.setBold(bold);
  return f;
}

int FontPointSize(const QFont& font) {
  // Converts pixels to points at 96 dpi, rounding to nearest: 16 px gives 16 × 72 / 96 = 12
  // points, and 13 px gives 9.75, rounded to 10.
  if (font.pixelSize() > 0) return static_cast<int>(std::lround(font.pixelSize() * 72.0 / 96.0));
  return static_cast<int>(std::lround(font.pointSizeF()));
}

} // namespace controls
