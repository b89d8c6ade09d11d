#pragma once
// The program entry and its wiring: what the program prepares before its window exists and
// what it hands the main window (the export, the maintenance window). Shared by the browser
// and the tools that drive its window.

#include <functional>

class QApplication;

namespace browser {
class TMainForm;
} // namespace browser

namespace program {

// Everything the program does before its window takes input: the wait cursor, the title,
// Qt's own texts in Ukrainian, the message dialog for code without widgets, and our
// controls' built-in texts from the localisation table.
void PrepareApplication(QApplication& app);

// Connects our controls' built-in texts to the localisation table's selected language.
void ConnectBuiltInTexts();

// Hands the main window the maintenance window that F10 opens.
void ConnectGenerate(browser::TMainForm& form);

// The program from start to end: the application, the data module, the main window and
// its load, then the message loop. `onShown` (when set) runs once the window is shown.
int RunBrowser(int argc, char** argv, const std::function<void(browser::TMainForm&)>& onShown = {});

} // namespace program
