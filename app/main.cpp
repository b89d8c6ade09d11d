// ОРВАНТ 2014: the results browser.
#include <QApplication>

#include "app/datamodule.h"
#include "browser/export_action.h"
#include "browser/main_form.h"
#include "browser/program.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  browser::PrepareApplication(application);  // wait cursor, title, texts
  app::TDataM dataModule;                    // switches the controls' texts to Ukrainian
  browser::TMainForm mainForm(dataModule);
  const bool loaded = mainForm.FormCreate();
  QApplication::restoreOverrideCursor();
  // A failed load has shown its message; the program ends without showing the window.
  if (!loaded) return 1;
  browser::ConnectExport(mainForm);          // the export action writes .xls workbooks
  mainForm.showMaximized();
  return application.exec();
}
