/*
 * A horizontal splitter whose handles carry a 60-pixel button in their middle. A left press and
 * release inside that button calls ToggleCollapsed on the owning splitter, which sets the first
 * widget's width to zero and back again. Presses elsewhere go to QSplitterHandle, so dragging
 * works as usual. The handle redraws when the pointer enters or leaves the button and after each
 * toggle.
 */
#include "browser/splitter.h"

#include <QMouseEvent>
#include <QPainter>

namespace browser {

THotZoneSplitter::THotZoneSplitter(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
  setHandleWidth(8);
  setChildrenCollapsible(true);
}

QSplitterHandle* THotZoneSplitter::createHandle() { return new THotZoneHandle(orientation(), this); }

// Collapsed means the first widget has zero width; with fewer than two widgets the splitter is
// never collapsed.
bool THotZoneSplitter::IsCollapsed() const { return count() > 1 && sizes().value(0) == 0; }

void THotZoneSplitter::ToggleCollapsed() {
  if (count() < 2) return;
  QList<int> s = sizes();
  // Sizes {273, 712} give a total of 985: restoreWidth_ becomes 273 and the sizes {0, 985}, and
  // the next call gives back {273, 712}.
  const int total = s[0] + s[1];
  if (s[0] > 0) {
    restoreWidth_ = s[0];
    s[0] = 0;
  } else {
    // Before any collapse restoreWidth_ is 0, so the widget's size hint supplies the width.
    s[0] = restoreWidth_ > 0 ? restoreWidth_ : widget(0)->sizeHint().width();
  }
  s[1] = total - s[0];
  setSizes(s);
}

THotZoneHandle::THotZoneHandle(Qt::Orientation orientation, THotZoneSplitter* parent)
    : QSplitterHandle(orientation, parent), owner_(parent) {
  setMouseTracking(true);
}

QRect THotZoneHandle::HotZone() const {
  // Centred vertically: on a 566-pixel handle the zone's top is at (566 − 60) / 2 = 253.
  const int h = 60;
  return QRect(0, (height() - h) / 2, width(), h);
}

void THotZoneHandle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  const QRect zone = HotZone().adjusted(1, 0, -1, 0);
  p.setPen(palette().color(QPalette::Mid));
  p.setBrush(hot_ ? palette().color(QPalette::Light) : palette().color(QPalette::Button));
  p.drawRoundedRect(zone, 2, 2);
  // A grip of dots, and an arrow that points where a click sends the tree.
  p.setPen(Qt::NoPen);
  p.setBrush(palette().color(QPalette::Dark));
  for (int y = zone.top() + 8; y < zone.bottom() - 14; y += 4) p.drawRect(zone.center().x() - 1, y, 2, 2);
  const bool collapsed = owner_->IsCollapsed();
  const int cx = zone.center().x(), by = zone.bottom() - 9;
  QPolygon arrow;
  if (collapsed) arrow << QPoint(cx - 1, by - 3) << QPoint(cx + 2, by) << QPoint(cx - 1, by + 3);
  else arrow << QPoint(cx + 1, by - 3) << QPoint(cx - 2, by) << QPoint(cx + 1, by + 3);
  p.drawPolygon(arrow);
}

void THotZoneHandle::mousePressEvent(QMouseEvent* event) {
  pressedInZone_ = event->button() == Qt::LeftButton && HotZone().contains(event->position().toPoint());
  if (!pressedInZone_) QSplitterHandle::mousePressEvent(event);
}

void THotZoneHandle::mouseMoveEvent(QMouseEvent* event) {
  const bool hot = HotZone().contains(event->position().toPoint());
  if (hot != hot_) {
    hot_ = hot;
    setCursor(hot_ ? Qt::PointingHandCursor : Qt::SplitHCursor);
    update();
  }
  if (!pressedInZone_) QSplitterHandle::mouseMoveEvent(event);
}

void THotZoneHandle::mouseReleaseEvent(QMouseEvent* event) {
  // A press that began in the zone toggles only if it is also released there; dragging out of the
  // zone cancels it.
  if (pressedInZone_ && HotZone().contains(event->position().toPoint())) {
    owner_->ToggleCollapsed();
    update();
  } else if (!pressedInZone_) {
    QSplitterHandle::mouseReleaseEvent(event);
  }
  pressedInZone_ = false;
}

void THotZoneHandle::leaveEvent(QEvent* event) {
  hot_ = false;
  update();
  QSplitterHandle::leaveEvent(event);
}

} // namespace browser
