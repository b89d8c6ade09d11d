#pragma once
// A style: the look a control gives one kind of element (background, rows, selection,
// headers). Each setting is optional; a style laid over another replaces only what it sets,
// so a column's bold font keeps the row's stripe colour underneath.

#include <QColor>
#include <QFont>

#include <optional>

namespace controls {

// Character set numbers as fonts report them; the default set is 1.
inline constexpr int kDefaultCharset = 1;

class TStyle {
public:
  TStyle() = default;

  std::optional<QColor> Color() const { return color_; }
  TStyle& SetColor(QColor c) { color_ = c; return *this; }
  std::optional<QColor> TextColor() const { return textColor_; }
  TStyle& SetTextColor(QColor c) { textColor_ = c; return *this; }
  std::optional<QFont> Font() const { return font_; }
  TStyle& SetFont(const QFont& f) { font_ = f; return *this; }
  std::optional<int> Charset() const { return charset_; }
  TStyle& SetCharset(int c) { charset_ = c; return *this; }
  bool IsEmpty() const { return !color_ && !textColor_ && !font_ && !charset_; }

  // The settings of `over` replace ours where it has them.
  TStyle& LayOver(const TStyle& over);

  friend bool operator==(const TStyle&, const TStyle&) = default;

private:
  std::optional<QColor> color_;
  std::optional<QColor> textColor_;
  std::optional<QFont> font_;
  std::optional<int> charset_;
};

// A style with every setting decided.
struct TResolvedStyle {
  QColor color;
  QColor textColor;
  QFont font;
  int charset = kDefaultCharset;
};

// Fills what `style` leaves open from `base`.
TResolvedStyle Resolve(const TResolvedStyle& base, const TStyle& style);

// A font given the way the program's styles name them: a face and a height in pixels.
QFont PixelFont(const QString& family, int pixelHeight, bool bold = false);

// The whole-point size a font has at 96 dots per inch, as the export reports sizes.
int FontPointSize(const QFont& font);

} // namespace controls
