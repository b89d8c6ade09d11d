#pragma once
// The splitter beside the territory tree: dragging it changes the tree's width; a small
// button in its middle collapses the tree and brings it back.

#include <QSplitter>
#include <QSplitterHandle>

namespace browser {

class THotZoneSplitter : public QSplitter {
  Q_OBJECT
public:
  explicit THotZoneSplitter(QWidget* parent = nullptr);
  // Collapses the first widget, or restores it to the width it had.
  void ToggleCollapsed();
  bool IsCollapsed() const;

protected:
  QSplitterHandle* createHandle() override;

private:
  int restoreWidth_ = 0;
};

class THotZoneHandle : public QSplitterHandle {
  Q_OBJECT
public:
  THotZoneHandle(Qt::Orientation orientation, THotZoneSplitter* parent);
  // The button, in the handle's coordinates.
  QRect HotZone() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  THotZoneSplitter* owner_;
  bool hot_ = false;
  bool pressedInZone_ = false;
};

} // namespace browser
