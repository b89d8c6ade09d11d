#include "dialogs/secret_panel.h"

#include <QEvent>
#include <QPainter>

namespace dialogs {
namespace {
constexpr int kTextMargin = 3;
}

TSecretPanel::TSecretPanel(QWidget* parent) : QWidget(parent) {
  FTimer.setInterval(50);
  connect(&FTimer, &QTimer::timeout, this, &TSecretPanel::Tick);
}

void TSecretPanel::SetLines(const QStringList& lines) {
  FLines = lines;
  if (Active()) Measure();
  Redraw();
}

void TSecretPanel::SetActive(bool active) {
  if (!active) {
    FTimer.stop();
    return;
  }
  Measure();
  FScrollPos = 0;
  Redraw();
  FTimer.start();
}

QRect TSecretPanel::TextRect() const {
  return rect().adjusted(kTextMargin, kTextMargin, -kTextMargin, -kTextMargin);
}

void TSecretPanel::Measure() {
  FFirstLine = 0;
  while (FFirstLine < FLines.size() && FLines[FFirstLine].trimmed().isEmpty()) ++FFirstLine;
  const QFontMetrics fm(font());
  // One more pixel for the engraved copy drawn one pixel lower.
  FLineHeight = fm.height() + fm.leading() + 1;
  FMaxScrollPos = TextRect().height() + static_cast<int>(FLines.size() - FFirstLine) * FLineHeight;
}

void TSecretPanel::Tick() {
  if (FScrollPos < FMaxScrollPos)
    ++FScrollPos;
  else
    FScrollPos = 0;
  Redraw();
}

void TSecretPanel::Redraw() {
  const QRect area = TextRect();
  if (area.isEmpty()) {
    FPicture = QImage();
    return;
  }
  const qreal dpr = devicePixelRatioF();
  if (FPicture.size() != area.size() * dpr) {
    FPicture = QImage(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
  }
  FPicture.setDevicePixelRatio(dpr);
  // Clear rather than filled: the panel has no bevel and shows whatever its parent draws
  // behind it (a group box may tint its inside), and Qt composes both off screen anyway.
  FPicture.fill(Qt::transparent);

  QPainter p(&FPicture);
  p.setFont(font());
  const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextExpandTabs |
                    Qt::TextDontClip;
  const QColor shadow = palette().color(QPalette::Light);
  const QColor ink = palette().color(foregroundRole());
  int top = area.height() - FScrollPos;
  // The loop runs one step past the last line: the blank line that ends each round.
  for (qsizetype i = FFirstLine; i <= FLines.size() && top < area.height(); ++i, top += FLineHeight) {
    if (i == FLines.size() || top + FLineHeight <= 0) continue;
    const QRect line(0, top, area.width(), FLineHeight);
    p.setPen(shadow);
    p.drawText(line.translated(1, 1), flags, FLines[i]);
    p.setPen(ink);
    p.drawText(line, flags, FLines[i]);
  }
  p.end();
  update(area);
}

void TSecretPanel::paintEvent(QPaintEvent*) {
  if (FPicture.isNull()) return;
  QPainter p(this);
  p.drawImage(TextRect().topLeft(), FPicture);
}

void TSecretPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (Active()) Measure();
  Redraw();
}

void TSecretPanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
    if (event->type() == QEvent::FontChange && Active()) Measure();
    Redraw();
  }
}

} // namespace dialogs
