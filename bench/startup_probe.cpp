// The program as it starts, ending as soon as its main window is shown and painted; the
// start-up benchmark times whole runs of it.
#include <QApplication>
#include <QTimer>

#include "browser/main_form.h"
#include "program/program.h"

int main(int argc, char** argv) {
  return program::RunBrowser(argc, argv, [](browser::TMainForm& form) {
    form.repaint();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  });
}
