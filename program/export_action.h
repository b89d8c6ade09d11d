#pragma once
// What the main window's export action runs: the active page's grid written to an .xls or
// .xlsx workbook or a CSV file through the grid export, and the platform facts that export
// reads from Qt.

#include <string>

#include "browser/main_form.h"

namespace controls {
class IGridExportView;
} // namespace controls

namespace program {

// Hands the system colours (from the application's palette) and the screen's resolution to
// the export. Its default style reads the colours once, so this comes before the first export.
void SetExportPlatformFacts();

// The function the export action calls: the page's grid with every record it shows, groups
// expanded, numbers as numbers, to the chosen name with the format's extension put on it.
browser::TMainForm::ExportFunction GridExportFunction(const browser::TMainForm& form);

// The grid to `fileName` in the format, the format's extension put on the name unless it
// ends with it; throws on failure.
void ExportGrid(const std::string& fileName, controls::IGridExportView* grid, browser::TExportFormat format);

// Both: what the program does for its main window once the application exists.
void ConnectExport(browser::TMainForm& form);

} // namespace program
