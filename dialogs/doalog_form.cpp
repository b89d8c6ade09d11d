#include "dialogs/doalog_form.h"

#include "app/error_dialog.h"
#include "controls/focus_return.h"
#include "dialogs/pictures.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <stdexcept>

namespace dialogs {
namespace {

// Design geometry of the window, in pixels at 96 dpi.
constexpr int kClientWidth = 436;
constexpr int kClientHeight = 101;
constexpr int kButtonTop = 68;
constexpr int kCaptionWidth = 340;

const QColor kShapeFill(226, 226, 226);
const QColor kPictureBack(219, 231, 218);

struct TTypeLook {
  const char* title;  // UTF-8
  QColor colour;
  bool yesNo;         // Yes and No instead of OK
};

TTypeLook LookOf(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return {"Попередження", QColor(0, 0, 255), false};
    case mtError: return {"Помилка", QColor(255, 0, 0), false};
    case mtInformation: return {"Інформація", QColor(0, 0, 128), false};
    case mtConfirmation: return {"Підтвердження", QColor(0, 128, 0), true};
  }
  throw std::out_of_range("message type out of range");
}

QFont SansSerif(int pixelSize, bool bold = false) {
  QFont f;
  f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")});
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  return f;
}

// A carriage return alone starts a new line in our messages, as does CR LF or LF.
QString NormaliseBreaks(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// Height of `text` wrapped at the caption's width, measured the way QLabel draws plain text.
// An empty text still takes one line, so the window never shrinks below its design height.
int CaptionHeight(const QLabel& label, const QString& text) {
  const QString measured = text.isEmpty() ? QStringLiteral(" ") : text;
  return label.fontMetrics()
      .boundingRect(QRect(0, 0, kCaptionWidth, 1 << 20),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, measured)
      .height();
}

const char* const kButtonStyle =
    "QPushButton { background-color: rgb(200, 213, 200); color: black;"
    " border: 1px solid rgb(128, 150, 128); border-radius: 3px; padding: 0 6px; }"
    "QPushButton:hover, QPushButton:pressed { background-color: rgb(192, 220, 192); }"
    "QPushButton:focus { border: 1px solid rgb(30, 80, 30); }";

TfrmDoalog::BeepFn g_beep = &QApplication::beep;

} // namespace

// The coloured frame behind everything; it also takes the mouse for dragging.
class TfrmDoalog::TShape : public QWidget {
 public:
  explicit TShape(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
  void SetPenColour(const QColor& colour) {
    FPen = colour;
    update();
  }
  QColor PenColour() const { return FPen; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), kShapeFill);
    p.setPen(QPen(FPen, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }

 private:
  QColor FPen = Qt::black;
};

// The message type's picture on its tile.
class TfrmDoalog::TPicture : public QWidget {
 public:
  explicit TPicture(QWidget* parent) : QWidget(parent) {}
  void SetType(int type) {
    FType = type;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (FType < 0) return;
    QPainter p(this);
    p.fillRect(QRect(0, 0, 48, 48), kPictureBack);
    pictures::DrawMessagePicture(p, QRectF(0, 0, 48, 48), FType);
  }

 private:
  int FType = -1;
};

TfrmDoalog::TfrmDoalog(QWidget* AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::FramelessWindowHint) {
  setWindowOpacity(220.0 / 255.0);
  setFont(SansSerif(11));
  resize(kClientWidth, kClientHeight);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  setPalette(pal);
  setAutoFillBackground(true);

  sh = new TShape(this);
  sh->setObjectName(QStringLiteral("sh"));
  sh->setGeometry(rect());

  im = new TPicture(this);
  im->setObjectName(QStringLiteral("im"));
  im->setGeometry(18, 16, 48, 48);

  lbTitle = new QLabel(this);
  lbTitle->setObjectName(QStringLiteral("lbTitle"));
  lbTitle->setFont(SansSerif(13, true));
  lbTitle->setTextFormat(Qt::PlainText);
  lbTitle->move(88, 14);

  lbCaption = new QLabel(this);
  lbCaption->setObjectName(QStringLiteral("lbCaption"));
  lbCaption->setTextFormat(Qt::PlainText);
  lbCaption->setWordWrap(true);
  lbCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbCaption->setGeometry(88, 39, kCaptionWidth, CaptionHeight(*lbCaption, QString()));

  // Created before the buttons so that they cover it.
  edEnter = new QLineEdit(this);
  edEnter->setObjectName(QStringLiteral("edEnter"));
  edEnter->setGeometry(190, 72, 11, 21);

  auto makeButton = [this](const char* name, const QString& text, QRect geometry, const QIcon& glyph,
                           int result) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setIcon(glyph);
    b->setStyleSheet(QString::fromLatin1(kButtonStyle));
    // No default button, and none that becomes one with the focus: Enter answers nothing,
    // neither in the focus box nor on a button. Only a click, Space or an accelerator does.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->hide();
    connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
    return b;
  };
  bYes = makeButton("bYes", QStringLiteral("&Так"), QRect(138, kButtonTop, 81, 25), pictures::TickGlyph(), mrYes);
  bNo = makeButton("bNo", QStringLiteral("&Ні"), QRect(225, kButtonTop, 79, 25), pictures::CrossGlyph(), mrNo);
  bOk = makeButton("bOk", QStringLiteral("&OK"), QRect(181, kButtonTop, 79, 25), pictures::TickGlyph(), mrOk);
  FButtonsBottomGap = kClientHeight - kButtonTop;

  setTabOrder(bNo, bOk);
  setTabOrder(bOk, bYes);
  setTabOrder(bYes, edEnter);

  for (QWidget* w : {static_cast<QWidget*>(sh), static_cast<QWidget*>(im),
                     static_cast<QWidget*>(lbTitle), static_cast<QWidget*>(lbCaption)})
    w->installEventFilter(this);
  // bOkKeyPress: Enter is dropped wherever the focus is, so that it never answers the
  // message, whatever a style or platform makes of Enter on a button or in an edit box.
  for (QWidget* w : {static_cast<QWidget*>(edEnter), static_cast<QWidget*>(bYes), static_cast<QWidget*>(bNo),
                     static_cast<QWidget*>(bOk)})
    w->installEventFilter(this);

  edEnter->setFocus();
}

void TfrmDoalog::Prepare(const QString& MsgText, TMsgDlgType MsgType) {
  const TTypeLook look = LookOf(MsgType);
  FMsgType = MsgType;
  const int designHeight = lbCaption->height();

  im->SetType(MsgType);

  QPalette titlePal = lbTitle->palette();
  titlePal.setColor(QPalette::WindowText, look.colour);
  lbTitle->setPalette(titlePal);
  sh->SetPenColour(look.colour);
  lbTitle->setText(QString::fromUtf8(look.title));
  lbTitle->adjustSize();

  const QString text = NormaliseBreaks(MsgText);
  lbCaption->setText(text);
  lbCaption->resize(kCaptionWidth, CaptionHeight(*lbCaption, text));
  resize(width(), height() + lbCaption->height() - designHeight);
  // A hidden window gets its resize event only when shown; the focus box below needs the
  // buttons' final place now.
  AnchorToBottom();

  bYes->setVisible(look.yesNo);
  bNo->setVisible(look.yesNo);
  bOk->setVisible(!look.yesNo);
  if (MsgType == mtError && g_beep) g_beep();

  if (!bYes->isHidden())
    edEnter->move(edEnter->x(), bYes->y());
  else if (!bOk->isHidden())
    edEnter->move(edEnter->x(), bOk->y());
}

void TfrmDoalog::AnchorToBottom() {
  sh->setGeometry(rect());
  for (QPushButton* b : {bYes, bNo, bOk}) b->move(b->x(), height() - FButtonsBottomGap);
}

void TfrmDoalog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  AnchorToBottom();
}

void TfrmDoalog::setVisible(bool visible) {
  // Placed before the window appears, so that it never shows at a wrong place.
  if (visible && !FPlaced) {
    PlaceWindow();
    FPlaced = true;
  }
  QDialog::setVisible(visible);
}

void TfrmDoalog::PlaceWindow() {
  QWidget* mainWindow = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != this && w->isVisible() && qobject_cast<QMainWindow*>(w)) {
      mainWindow = w;
      break;
    }
  }
  QScreen* screen = mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect around = mainWindow ? mainWindow->frameGeometry() : screen->geometry();
  QPoint topLeft(around.left() + (around.width() - width()) / 2,
                 around.top() + (around.height() - height()) / 2);
  const QRect desktop = screen->availableVirtualGeometry();
  topLeft.setX(qMax(desktop.left(), qMin(topLeft.x(), desktop.right() + 1 - width())));
  topLeft.setY(qMax(desktop.top(), qMin(topLeft.y(), desktop.bottom() + 1 - height())));
  move(topLeft);
}

void TfrmDoalog::reject() {
  if (!bOk->isHidden())
    bOk->click();
  else if (!bNo->isHidden())
    bNo->click();
  else
    QDialog::reject();
}

bool TfrmDoalog::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease || event->type() == QEvent::ShortcutOverride) &&
      (watched == edEnter || watched == bYes || watched == bNo || watched == bOk)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      event->accept();
      return true;
    }
  }
  if (watched == sh || watched == im || watched == lbTitle || watched == lbCaption) {
    auto* control = static_cast<QWidget*>(watched);
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        shMouseDown(control, static_cast<QMouseEvent*>(event));
        return true;
      case QEvent::MouseMove:
        shMouseMove(control, static_cast<QMouseEvent*>(event));
        return true;
      case QEvent::MouseButtonRelease:
        shMouseUp(control, static_cast<QMouseEvent*>(event));
        return true;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmDoalog::shMouseDown(QWidget* control, QMouseEvent* event) {
  // Qt keeps sending the moves to the pressed widget until release; remembering which one
  // it is stands for the capture.
  FCapture = control;
  ptDiscord = event->globalPosition().toPoint() - pos();
}

void TfrmDoalog::shMouseMove(QWidget* control, QMouseEvent* event) {
  if (FCapture != control) return;
  move(event->globalPosition().toPoint() - ptDiscord);
}

void TfrmDoalog::shMouseUp(QWidget* control, QMouseEvent*) {
  if (FCapture == control) FCapture = nullptr;
}

int TfrmDoalog::Dlg(const QString& MsgText, TMsgDlgType MsgType, QWidget* AOwner) {
  const controls::TFocusReturn focusBack;
  // The owner may destroy the window with itself while it is shown; a guarded pointer keeps
  // the clean-up from deleting it a second time.
  QPointer<TfrmDoalog> frm = new TfrmDoalog(AOwner);
  struct Cleanup {
    QPointer<TfrmDoalog>& f;
    ~Cleanup() { delete f.data(); }
  } cleanup{frm};
  frm->Prepare(MsgText, MsgType);
  const int result = frm->exec();
  return result;
}

TfrmDoalog::BeepFn TfrmDoalog::SetBeep(BeepFn fn) {
  BeepFn old = g_beep;
  g_beep = fn;
  return old;
}

int ErrorDlg(const QString& MsgText) { return TfrmDoalog::Dlg(MsgText, mtError, nullptr); }

void InstallErrorDlg() {
  app::SetErrorDlg([](const std::string& utf8) { return ErrorDlg(QString::fromStdString(utf8)); });
}

} // namespace dialogs
