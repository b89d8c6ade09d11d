// Shows the four message types and the About window one after another and saves a picture
// of each into the folder given on the command line, for checking the look by eye.

#include "dialogs/about_form.h"
#include "dialogs/doalog_form.h"
#include "dialogs/pictures.h"
#include "dialogs/secret_panel.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QPainter>

#include <cstdio>

namespace {

// Writes the pixmap to dir/name in the format its suffix names, prints the path on success and
// reports on stderr on failure; the result is folded into ok so that one failed picture still lets
// the rest be written.
bool Save(const QPixmap& pm, const QDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  if (!pm.save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Exit codes: 2 for wrong usage, 1 when the folder cannot be made or any picture fails to save,
  // 0 otherwise.
  if (argc != 2) {
    std::fprintf(stderr, "usage: dialogs_demo OUTDIR\n");
    return 2;
  }
  QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.mkpath(QStringLiteral("."))) return 1;
  // Prepare only beeps when the beep function is set, so error samples stay silent.
  dialogs::TfrmDoalog::SetBeep(nullptr);
  bool ok = true;

  struct Sample {
    dialogs::TMsgDlgType type;
    const char* text;
    const char* file;
  };
  const Sample samples[] = {
      {dialogs::mtWarning, "Файл вже існує і буде замінений.", "msg0_warning.png"},
      {dialogs::mtError, "Помилка збереження даних!\rМожливо файл вже відкритий в Excel!",
       "msg1_error.png"},
      {dialogs::mtInformation,
       "Таблиці результатів зібрано з бази даних і записано у вибрану теку. Перебудуйте "
       "програму, щоб вона показувала нові дані; старі файли таблиць залишилися без змін.",
       "msg2_information.png"},
      {dialogs::mtConfirmation, "Зберегти зміни перед виходом?", "msg3_confirmation.png"},
  };
  // Showing runs the first placement through setVisible, and processEvents lets the window lay out
  // and paint before grab copies it.
  for (const Sample& s : samples) {
    dialogs::TfrmDoalog dlg;
    dlg.Prepare(QString::fromUtf8(s.text), s.type);
    dlg.show();
    app.processEvents();
    ok &= Save(dlg.grab(), dir, QString::fromLatin1(s.file));
  }

  {
    dialogs::TfrmAbout about;
    auto* panel = about.findChild<dialogs::TSecretPanel*>(QStringLiteral("SecretPanel1"));
    // The constructor started the panel's timer; stopping it makes each picture depend only on the
    // Tick calls below.
    panel->SetActive(false);
    about.show();
    app.processEvents();
    // Positions accumulate: the second picture continues from 0 to 100 and the third from 100 to
    // 200, one pixel per Tick.
    for (int ticks : {0, 100, 200}) {
      while (panel->ScrollPos() < ticks) panel->Tick();
      app.processEvents();
      ok &= Save(about.grab(), dir, QStringLiteral("about_%1.png").arg(ticks));
    }
  }

  {
    // The message over a main window, as the whole screen shows it.
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("Результати ОРВАНТ 2014"));
    main.setWindowIcon(pictures::MainIcon());
    auto* central = new QLabel;
    central->setText(QStringLiteral("main window"));
    main.setCentralWidget(central);
    main.setGeometry(40, 40, 700, 450);
    main.show();
    dialogs::TfrmDoalog dlg;
    dlg.Prepare(QStringLiteral("Зберегти зміни перед виходом?"), dialogs::mtConfirmation);
    dlg.show();
    app.processEvents();
    // A grab of the whole screen, so the dialog's transparency and its centring over the main
    // window show too.
    if (QScreen* screen = QGuiApplication::primaryScreen())
      ok &= Save(screen->grabWindow(0), dir, QStringLiteral("screen_over_main.png"));
  }

  {
    // The toolbar pictures and the icon, enlarged so their pixels can be judged.
    QPixmap sheet(5 * 80, 80);
    // Five 80-pixel cells: the three tool pictures, the main icon, then tick and cross; 16-pixel
    // pictures drawn into 64 pixels with smoothing off show each source pixel as a 4 by 4 block.
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int i = 0; i < pictures::kToolPictureCount; ++i)
      p.drawPixmap(QRect(i * 80 + 8, 8, 64, 64), pictures::ToolPicture(i).pixmap(16, 16));
    p.drawPixmap(QRect(3 * 80 + 8, 8, 64, 64), pictures::MainIcon().pixmap(16, 16));
    p.drawPixmap(QRect(4 * 80 + 8, 8, 32, 32), pictures::TickGlyph().pixmap(16, 16));
    p.drawPixmap(QRect(4 * 80 + 40, 40, 32, 32), pictures::CrossGlyph().pixmap(16, 16));
    p.end();
    ok &= Save(sheet, dir, QStringLiteral("pictures_16px_x4.png"));
  }
  return ok ? 0 : 1;
}
