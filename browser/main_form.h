#pragma once
// The main window: toolbar, territory tree, and the results panel with one banded grid per
// subject. What a focus change does to the grids is app/territory_focus; this window shows it.

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "app/territory_focus.h"
#include "browser/export_formats.h"

class QAction;
class QFileDialog;
class QGroupBox;
class QTabWidget;
class QToolBar;

namespace controls {
class TBandedGridView;
class TDBTreeList;
} // namespace controls

namespace browser {

class THotZoneSplitter;

inline constexpr const char* kMainCaption = "Результати ОРВАНТ 2014";
inline constexpr const char* kExportErrorText = "Помилка збереження даних!\rМожливо файл вже відкритий в Excel!";

class TMainForm : public QMainWindow, public app::IFocusView {
  Q_OBJECT
public:
  explicit TMainForm(app::TDataM& dataModule, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The window's creation step: loads every table. False after the load error was shown:
  // the program is to end.
  bool FormCreate();

  // Writes the page `pageIndex` to a file of the format; throws on failure. Set by the
  // program (program/export_action).
  using ExportFunction = std::function<void(const QString& fileName, int pageIndex, TExportFormat format)>;
  void SetExportFunction(ExportFunction fn) { export_ = std::move(fn); }
  // Shows the maintenance window modally. Set by the program; until then F10 does nothing.
  using GenerateFunction = std::function<void(QWidget* owner)>;
  void SetGenerateFunction(GenerateFunction fn) { generate_ = std::move(fn); }
  // Runs the save dialog; returns the chosen file or nothing when cancelled. Tests replace it.
  using SaveDialogRunner = std::function<std::optional<QString>(QFileDialog& dialog)>;
  void SetSaveDialogRunner(SaveDialogRunner fn) { saveDialog_ = std::move(fn); }

  // The name the save dialog proposes: the active page's caption, a blank, the panel's caption.
  QString ProposedExportName() const;
  // Steps 5 and 6 of the export: the active page to `fileName`, any failure as one message.
  void ExportActivePage(const QString& fileName, TExportFormat format = TExportFormat::Xls);

  controls::TDBTreeList* Tree() const { return tlRegions_; }
  controls::TBandedGridView* GridView(int pageIndex) const;
  QTabWidget* Pages() const { return pcGrid_; }
  QGroupBox* ResultsPanel() const { return gb_; }
  QToolBar* ToolBar() const { return bmBar1_; }
  THotZoneSplitter* Splitter() const { return cxSplitter1_; }
  QAction* acExcel() const { return acExcel_; }
  QAction* acAbout() const { return acAbout_; }
  QAction* acExit() const { return acExit_; }
  QAction* acGenerate() const { return acGenerate_; }

  // app::IFocusView
  void SetResultsCaption(const std::string& caption) override;
  app::IGridBinding& Grid(int pageIndex) override;
  void SetWaitCursor(bool on) override;

  // No context menu of toolbars: the toolbar cannot be hidden.
  QMenu* createPopupMenu() override { return nullptr; }

public slots:
  void acExcelExecute();
  void acAboutExecute();
  void acExitExecute();
  void acGenerateExecute();

private slots:
  void tlRegionsFocusedNodeChanged(const QModelIndex& previous, const QModelIndex& current);

private:
  class GridBinding;
  void CreateActions();
  void CreateToolBar();
  void CreateTree();
  void CreatePages();

  app::TDataM& dm_;
  QToolBar* bmBar1_ = nullptr;
  QAction *acExcel_ = nullptr, *acAbout_ = nullptr, *acExit_ = nullptr, *acGenerate_ = nullptr;
  THotZoneSplitter* cxSplitter1_ = nullptr;
  controls::TDBTreeList* tlRegions_ = nullptr;
  QGroupBox* gb_ = nullptr;
  QTabWidget* pcGrid_ = nullptr;
  std::array<controls::TBandedGridView*, catalogue::kSubjectCount> views_{};
  std::array<std::unique_ptr<GridBinding>, catalogue::kSubjectCount> bindings_;
  ExportFunction export_;
  GenerateFunction generate_;
  SaveDialogRunner saveDialog_;
  int waitDepth_ = 0;
};

// Lays out one subject grid: bands, columns, captions, widths, styles, its school table as
// design-time binding, and the differences between the fourteen grids.
void SetUpSubjectGrid(controls::TBandedGridView& view, const catalogue::SubjectEntry& subject, app::TDataM& dm);

} // namespace browser
