#pragma once
// A panel whose lines of text rise slowly through it in an endless loop, drawn in a lowered
// (engraved) style. Every step is drawn into an off-screen image first and then copied, so
// the text does not flicker.

#include <QImage>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace dialogs {

class TSecretPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TSecretPanel(QWidget* parent = nullptr);

  void SetLines(const QStringList& lines);
  const QStringList& Lines() const { return FLines; }

  // Activating measures the text and starts from position 0 with the timer running;
  // deactivating stops the timer and keeps the picture where it is.
  void SetActive(bool active);
  bool Active() const { return FTimer.isActive(); }

  void SetInterval(int msec) { FTimer.setInterval(msec); }
  int Interval() const { return FTimer.interval(); }

  // One timer step: one pixel further up, or back to the start after the last line has gone.
  void Tick();

  int ScrollPos() const { return FScrollPos; }
  int MaxScrollPos() const { return FMaxScrollPos; }
  int FirstLine() const { return FFirstLine; }
  int LineHeight() const { return FLineHeight; }
  QRect TextRect() const;          // the panel less 3 px on every side
  const QImage& Picture() const { return FPicture; }  // the text area as last drawn

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Measure();
  void Redraw();

  QStringList FLines;
  QTimer FTimer;
  QImage FPicture;
  int FScrollPos = 0;
  int FMaxScrollPos = 0;
  int FFirstLine = 0;
  int FLineHeight = 0;
};

} // namespace dialogs
