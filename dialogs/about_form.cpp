#include "dialogs/about_form.h"

#include "controls/focus_return.h"
#include "dialogs/pictures.h"
#include "dialogs/secret_panel.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

namespace dialogs {
namespace {

constexpr int kClientWidth = 393;
constexpr int kClientHeight = 217;

QFont FontOf(const QString& family, int pixelSize, bool bold = false) {
  QFont f;
  f.setFamilies({family});
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  return f;
}

const char* const kButtonStyle =
    "QPushButton { background-color: rgb(199, 214, 208); color: black;"
    " border: 1px solid rgb(120, 140, 132); border-radius: 3px; padding: 0 6px; }"
    "QPushButton:hover, QPushButton:pressed { background-color: rgb(191, 206, 221); }"
    "QPushButton:focus { border: 1px solid rgb(40, 70, 100); }";

} // namespace

QStringList TfrmAbout::PanelLines() {
  return {QStringLiteral("Автори програми —"),
          QStringLiteral("розробники ОРВАНТ 2014"),
          QString(),
          QString(),
          QString(),
          QStringLiteral("https://orvant2014.example.org"),
          QString()};
}

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Про проект..."));
  setFont(FontOf(QStringLiteral("MS Sans Serif"), 11));
  setFixedSize(kClientWidth, kClientHeight);

  cxGroupBox1 = new QGroupBox(QStringLiteral("Результати ОРВАНТ 2014"), this);
  cxGroupBox1->setObjectName(QStringLiteral("cxGroupBox1"));
  cxGroupBox1->setGeometry(0, 0, kClientWidth, kClientHeight);
  // The box fills the window, so its title needs an indent of its own to stay off the edge.
  cxGroupBox1->setStyleSheet(QStringLiteral("QGroupBox::title { subcontrol-origin: margin; left: 8px; }"));

  SecretPanel1 = new TSecretPanel(cxGroupBox1);
  SecretPanel1->setObjectName(QStringLiteral("SecretPanel1"));
  SecretPanel1->setGeometry(16, 16, 374, 153);
  SecretPanel1->setFont(FontOf(QStringLiteral("Arial"), 13, true));
  QPalette pal = SecretPanel1->palette();
  pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
  SecretPanel1->setPalette(pal);
  SecretPanel1->SetInterval(50);
  SecretPanel1->SetLines(PanelLines());

  cxButton1 = new QPushButton(QStringLiteral("OK"), cxGroupBox1);
  cxButton1->setObjectName(QStringLiteral("cxButton1"));
  // Three pixels higher than the 191 of the design, so that it does not sit on the box's
  // bottom frame line.
  cxButton1->setGeometry(299, 188, 86, 25);
  cxButton1->setFont(FontOf(QStringLiteral("Tahoma"), 11));
  cxButton1->setIcon(pictures::TickGlyph());
  cxButton1->setStyleSheet(QString::fromLatin1(kButtonStyle));
  cxButton1->setDefault(true);
  connect(cxButton1, &QPushButton::clicked, this, [this] { done(1); });
  cxButton1->setFocus();

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desktop = screen->availableGeometry();
    move(desktop.left() + (desktop.width() - width()) / 2,
         desktop.top() + (desktop.height() - height()) / 2);
  }

  // The text rises from the moment the window exists.
  SecretPanel1->SetActive(true);
}

void TfrmAbout::keyPressEvent(QKeyEvent* event) {
  // Only the OK button closes the window; there is no cancel button for Escape.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfrmAbout::View() {
  const controls::TFocusReturn focusBack;
  TfrmAbout frm;
  frm.exec();
}

} // namespace dialogs
