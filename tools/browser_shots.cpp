// Pictures of the browser as a person sees it, for checking its look by eye:
//   browser_shots OUTDIR
// Saves the window after start-up, with a region, with an area, with a grouped page, and
// the modal windows: the error dialog, the About window, the save dialog's formats.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <QScreen>
#include <QTimer>

#include "app/datamodule.h"
#include "app/error_dialog.h"
#include "base/runtime_dir.h"
#include "browser/main_form.h"
#include "controls/grid_view.h"
#include "controls/tree_list.h"
#include "dialogs/about_form.h"
#include "dialogs/doalog_form.h"
#include "program/program.h"

namespace {

void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

void Shot(QWidget& w, const QString& dir, const QString& name) {
  Settle();
  w.grab().save(dir + "/" + name + ".png");
}

void FocusTerritory(browser::TMainForm& form, app::TDataM& dm, const char* id) {
  int row = dm.mdRegions.GetRecNoByFieldValue(memdata::Variant(id), "ID") - 1;
  form.Tree()->SetFocusedRow(row);
}

} // namespace

int main(int argc, char** argv) {
  base::EnsureRuntimeDir();
  QApplication application(argc, argv);
  if (argc < 2) return 2;
  const QString dir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(dir);
  program::PrepareApplication(application);
  app::TDataM dm;
  browser::TMainForm form(dm);
  if (!form.FormCreate()) return 1;
  QApplication::restoreOverrideCursor();
  form.resize(1280, 760);
  form.show();
  Shot(form, dir, "1-start");
  FocusTerritory(form, dm, "0500000000");
  Shot(form, dir, "2-region");
  FocusTerritory(form, dm, "0510300000");
  form.Pages()->setCurrentIndex(2);
  Shot(form, dir, "3-area-maths");
  FocusTerritory(form, dm, "0500000000");
  form.Pages()->setCurrentIndex(0);
  auto* view = form.GridView(0);
  view->GroupBy(view->ColumnByFieldName("ScTypeID"));
  view->SetGroupByBoxVisible(true);
  Shot(form, dir, "4-region-grouped");

  // The modal windows: grab the whole screen once each is up, then close it.
  auto grabModal = [&dir](const QString& name) {
    QTimer::singleShot(300, [dir, name] {
      QWidget* modal = QApplication::activeModalWidget();
      if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(dir + "/" + name + ".png");
      if (modal) modal->close();
    });
  };
  grabModal("5-error-dialog");
  app::ErrorDlg(browser::kExportErrorText);
  grabModal("6-about");
  dialogs::TfrmAbout::View();

  // The save dialog with its list of formats open; closing it cancels the export.
  QTimer::singleShot(300, [&dir] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
    if (auto* formats = dialog->findChild<QComboBox*>("fileTypeCombo")) formats->showPopup();
    QTimer::singleShot(300, [dir, dialog] {
      if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(dir + "/7-save-dialog.png");
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      dialog->close();
    });
  });
  form.acExcelExecute();
  return 0;
}
