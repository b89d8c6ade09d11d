#include "program/export_action.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>

#include <cmath>

#include "controls/grid_view.h"
#include "export/grid_export.h"

namespace program {

namespace {

cx::TColor Rgb(const QColor& c) {
  return static_cast<cx::TColor>(c.red()) | (static_cast<cx::TColor>(c.green()) << 8) |
         (static_cast<cx::TColor>(c.blue()) << 16);
}

} // namespace

void SetExportPlatformFacts() {
  // The roles our grid draws its own system-coloured parts with.
  const QPalette palette = QApplication::palette();
  cx::TcxSystemColors colors;
  colors.BtnFace = Rgb(palette.color(QPalette::Button));
  colors.BtnShadow = Rgb(palette.color(QPalette::Dark));
  colors.BtnText = Rgb(palette.color(QPalette::ButtonText));
  colors.Window = Rgb(palette.color(QPalette::Base));
  cx::cxSetSystemColors(colors);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    cx::cxSetScreenPixelsPerInch(static_cast<int>(std::lround(screen->logicalDotsPerInchY())));
}

browser::TMainForm::ExportFunction GridExportFunction(const browser::TMainForm& form) {
  return [&form](const QString& fileName, int pageIndex) {
    controls::TBandedGridView* view = form.GridView(pageIndex);
    cx::ExportGridAsWorkbook(fileName.toStdString(), view ? &view->ExportView() : nullptr, true, true, true, "xls");
  };
}

void ConnectExport(browser::TMainForm& form) {
  SetExportPlatformFacts();
  form.SetExportFunction(GridExportFunction(form));
}

} // namespace program
