/*
 * Connects the main window's export action to the grid export. SetExportPlatformFacts copies the
 * application palette's colours and the primary screen's logical resolution into the export's
 * settings. GridExportFunction returns a function that finds the page's grid view and passes it to
 * ExportGrid, which chooses the export call by format. ConnectExport sets the facts first and then
 * hands the function to the form, so the colours are in place before any export runs.
 */
#include "program/export_action.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>

#include <cmath>

#include "controls/grid_view.h"
#include "export/grid_export.h"

namespace program {

namespace {

// Packs red into the low byte, green into the next and blue into the third, e.g. (255, 128, 0)
// gives 0x0080FF.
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
  // Without a primary screen the export keeps the resolution it had; otherwise the logical value
  // is rounded, e.g. 95.6 gives 96.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    cx::cxSetScreenPixelsPerInch(static_cast<int>(std::lround(screen->logicalDotsPerInchY())));
}

void ExportGrid(const std::string& fileName, controls::IGridExportView* grid, browser::TExportFormat format) {
  const std::string extension(browser::ExportFormatEntry(format).extension);
  switch (format) {
    case browser::TExportFormat::Xls:
      cx::ExportGridAsWorkbook(fileName, grid, true, true, true, extension);
      break;
    case browser::TExportFormat::Xlsx:
      cx::ExportGridByType(fileName, cx::cxExportToXlsx, grid, true, true, true, "", "", "", extension);
      break;
    case browser::TExportFormat::Csv:
      // Cells split by ";", numbers with a decimal comma, texts quoted with '"' where needed:
      // what a spreadsheet program set to Ukrainian reads as it was meant.
      cx::ExportGridByType(fileName, cx::cxExportToCsv, grid, true, true, true, ";", ",", "\"", extension);
      break;
  }
}

browser::TMainForm::ExportFunction GridExportFunction(const browser::TMainForm& form) {
  // The lambda keeps a reference to form, so the form must outlive the function it is given. When
  // GridView returns null, ExportGrid gets a null grid.
  return [&form](const QString& fileName, int pageIndex, browser::TExportFormat format) {
    controls::TBandedGridView* view = form.GridView(pageIndex);
    ExportGrid(fileName.toStdString(), view ? &view->ExportView() : nullptr, format);
  };
}

void ConnectExport(browser::TMainForm& form) {
  SetExportPlatformFacts();
  form.SetExportFunction(GridExportFunction(form));
}

} // namespace program
