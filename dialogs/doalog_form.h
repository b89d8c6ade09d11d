#pragma once
// The program's own message window: frameless, slightly transparent, with a coloured frame,
// a picture, a bold title, the wrapped message and one or two buttons.

#include <QDialog>
#include <QPoint>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace dialogs {

// The numeric value is also the picture's index.
enum TMsgDlgType { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3 };

// Modal results of the message window.
inline constexpr int mrOk = 1;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

class TfrmDoalog : public QDialog {
  Q_OBJECT

 public:
  // Shows `MsgText` with the look of `MsgType` modally and returns the closing button's
  // result (mrOk, mrYes or mrNo). The window exists only for this call.
  static int Dlg(const QString& MsgText, TMsgDlgType MsgType, QWidget* AOwner = nullptr);

  // The sound of an error message; replaceable so that a test can hear it.
  using BeepFn = void (*)();
  static BeepFn SetBeep(BeepFn fn);

  explicit TfrmDoalog(QWidget* AOwner = nullptr);

  // Everything Dlg does between creating the window and showing it: picture, colours,
  // texts, height, buttons, the beep and the focus box's place.
  void Prepare(const QString& MsgText, TMsgDlgType MsgType);

  TMsgDlgType MsgType() const { return FMsgType; }

  // Any close request (Escape, the window manager) goes through the visible cancel button,
  // so the caller always gets one of the button results.
  void reject() override;

  // The first showing places the window: centred over the main window, or on the screen
  // while there is none, and inside the desktop.
  void setVisible(bool visible) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class TShape;
  class TPicture;

  void PlaceWindow();
  void AnchorToBottom();  // the frame fills the window, the buttons keep their bottom gap
  void shMouseDown(QWidget* control, QMouseEvent* event);
  void shMouseMove(QWidget* control, QMouseEvent* event);
  void shMouseUp(QWidget* control, QMouseEvent* event);

  TShape* sh = nullptr;
  TPicture* im = nullptr;
  QLabel* lbTitle = nullptr;
  QLabel* lbCaption = nullptr;
  QLineEdit* edEnter = nullptr;
  QPushButton* bYes = nullptr;
  QPushButton* bNo = nullptr;
  QPushButton* bOk = nullptr;

  TMsgDlgType FMsgType = mtInformation;
  int FButtonsBottomGap = 0;  // distance of the buttons' top from the bottom edge
  bool FPlaced = false;

  // The control that holds the mouse during a drag, and the grab point's offset from the
  // window's top-left corner.
  QWidget* FCapture = nullptr;
  QPoint ptDiscord;
};

// Shows `MsgText` as an error with no owner.
int ErrorDlg(const QString& MsgText);

// Routes app::ErrorDlg (for code without Qt Widgets) to the message window.
void InstallErrorDlg();

} // namespace dialogs
