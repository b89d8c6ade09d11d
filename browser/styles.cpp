/*
 * Turns a named style of the catalogue into a controls::TStyle, setting only the colours and the
 * font that the catalogue entry does not leave unset.
 */
#include "browser/styles.h"

#include <QApplication>
#include <QPalette>

#include "app/catalogue.h"

namespace browser {

namespace {
QColor ColorOf(std::int64_t stored) {
  // This one stored value stands for the current palette's window text colour rather than a fixed
  // RGB value.
  if (stored == catalogue::kWindowText) return QApplication::palette().color(QPalette::WindowText);
  const catalogue::Rgb rgb = catalogue::RgbOf(static_cast<std::uint32_t>(stored));
  return QColor(rgb.r, rgb.g, rgb.b);
}
} // namespace

controls::TStyle StyleOf(std::string_view name) {
  const catalogue::Style& s = catalogue::StyleByName(name);
  controls::TStyle out;
  if (s.background != catalogue::kUnset) out.SetColor(ColorOf(s.background));
  if (s.textColor != catalogue::kUnset) out.SetTextColor(ColorOf(s.textColor));
  if (s.font)
    out.SetFont(controls::PixelFont(QString::fromUtf8(s.font->family.data(), static_cast<int>(s.font->family.size())),
                                    s.font->pixelHeight, s.font->bold));
  return out;
}

} // namespace browser
