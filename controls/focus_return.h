#pragma once
// Gives the keyboard focus back to the control that had it when a modal window closes.
// Window managers usually activate the window below a closed one, but not every one does (a
// bare X server, the offscreen platform): the focus was then nowhere, and the keys the user
// typed next went nowhere either.

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace controls {

// Made before the modal window opens, it remembers the control with the focus; when it goes
// out of scope (the window has closed, however it closed) that control's window becomes active
// again and the control has the focus.
class TFocusReturn {
public:
  TFocusReturn() : control_(QApplication::focusWidget()) {}
  ~TFocusReturn() {
    QWidget* const control = control_.data();  // null once the control has gone
    if (control == nullptr || !control->isVisible() || !control->isEnabled()) return;
    control->window()->activateWindow();
    control->setFocus(Qt::ActiveWindowFocusReason);
  }
  TFocusReturn(const TFocusReturn&) = delete;
  TFocusReturn& operator=(const TFocusReturn&) = delete;

private:
  QPointer<QWidget> control_;
};

} // namespace controls
