/*
 * Builds the main window and runs its actions. The constructor creates the actions, the toolbar,
 * and a splitter holding the territory tree and a group box of tabbed subject grids. Each grid is
 * laid out by SetUpSubjectGrid and wrapped in a GridBinding, so the focus logic in app can
 * retarget it. FormCreate must run after construction to load the tables. After that, each focus
 * change in the tree goes through tlRegionsFocusedNodeChanged to app::TerritoryFocusChanged, which
 * calls back SetResultsCaption, Grid and SetWaitCursor. Export runs the save dialog, remembers its
 * folder in the user settings and hands file, page and format to the function set by
 * SetExportFunction.
 */
#include "browser/main_form.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/strings.h"
#include "browser/splitter.h"
#include "browser/styles.h"
#include "controls/focus_return.h"
#include "controls/grid_view.h"
#include "controls/tree_list.h"
#include "dialogs/about_form.h"
#include "app/error_dialog.h"
#include "dialogs/pictures.h"

namespace browser {

using controls::TAlignment;
using controls::TBandedGridView;
using controls::TColumnKind;
using controls::TGridStyleKind;

namespace {

// Converts UTF-8 text by its explicit length, since a string_view need not end in a null
// character; the length is narrowed to int.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// The per-user settings file, the one the maintenance window keeps its fields in.
std::unique_ptr<QSettings> UserSettings() {
  // A fresh QSettings object on each call; any value set on it is written out no later than when
  // it is destroyed at the end of the calling statement.
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("orvant"),
                                     QStringLiteral("orvant"));
}

constexpr const char* kLastExportFolder = "export/LastFolder";

// Where the save dialog opens: the folder of the last export while it exists, else the
// program's own folder. An installed program's folder takes no files from its users, so
// there the documents folder stands in for it.
QString ExportStartFolder() {
  const QString remembered = UserSettings()->value(kLastExportFolder).toString();
  // A remembered folder that has since been deleted or renamed is skipped, so the dialog never
  // opens in a folder that no longer exists.
  if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) return remembered;
  const QString program = QCoreApplication::applicationDirPath();
  if (QFileInfo(program).isWritable()) return program;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // If even the documents location is not a folder, the home folder is used.
  return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Counts ancestors: a root node such as the country gives 0, a region under it 1, an area under a
// region 2.
int Depth(QModelIndex index) {
  int level = 0;
  for (index = index.parent(); index.isValid(); index = index.parent()) ++level;
  return level;
}

} // namespace

// A subject grid as the focus change drives it.
class TMainForm::GridBinding : public app::IGridBinding {
public:
  // Holds the view by reference: the view belongs to its tab page, and the binding is kept in
  // bindings_ of the same window.
  explicit GridBinding(TBandedGridView& view) : view_(view) {}
  void SetBand0Caption(std::string_view caption) override { view_.Band(0)->SetCaption(Q(caption)); }
  void SetDataSource(memdata::TDataSource* source) override { view_.SetDataSource(source); }

private:
  TBandedGridView& view_;
};

void SetUpSubjectGrid(TBandedGridView& view, const catalogue::SubjectEntry& subject, app::TDataM& dm) {
  view.setObjectName(Q(subject.gridView));
  view.SetKeyFieldName("RecId");
  view.SetColumnAutoWidth(true);
  view.SetCellAutoHeight(true);
  view.SetCellMaxLines(4);
  view.SetHeaderAutoHeight(true);
  view.SetCellHints(true);
  view.SetGridLines(controls::TGridLines::Both);
  view.SetGridLineColor(QColor(catalogue::kGridLineColor.r, catalogue::kGridLineColor.g, catalogue::kGridLineColor.b));
  // Selection and inactive selection share one style, so a grid that loses focus keeps the same
  // highlight.
  view.SetStyle(TGridStyleKind::Background, StyleOf("sBackBlue"));
  view.SetStyle(TGridStyleKind::ContentEven, StyleOf("sEven"));
  view.SetStyle(TGridStyleKind::ContentOdd, StyleOf("sOdd"));
  view.SetStyle(TGridStyleKind::Selection, StyleOf("sSelect"));
  view.SetStyle(TGridStyleKind::Inactive, StyleOf("sSelect"));
  view.SetStyle(TGridStyleKind::IncSearch, StyleOf("sIncSearch"));
  view.SetStyle(TGridStyleKind::Header, StyleOf("sHeaderGrid"));
  view.SetStyle(TGridStyleKind::BandHeader, StyleOf("sHeaderGrid"));

  auto* names = view.AddBand(Q(catalogue::kBandSchools), 367);
  names->SetMovable(false);
  auto* total = view.AddBand("Всього");
  total->SetMovable(false);
  total->SetResizable(false);
  auto* bands = view.AddBand("% абітурієнтів, які отримали відповідний результат за шкалою 100-200 балів");
  bands->SetMovable(false);
  bands->SetResizable(false);

  // The key fields stay in the row data but are hidden and kept out of column customization, so
  // the user cannot bring them back into view.
  for (const char* key : {"RecId", "ID", "ParentID"}) {
    auto* c = view.AddColumn(names, key, QString());
    c->SetVisible(false);
    c->SetVisibleForCustomization(false);
  }
  auto* name = view.AddColumn(names, "SCName", "Назва", TColumnKind::Text);
  name->SetHeaderAlignment(TAlignment::Center);
  name->SetWidth(245);
  name->SetMinWidth(240);
  name->SetSortOrder(controls::TSortOrder::Ascending);
  auto* type = view.AddColumn(names, "ScTypeID", "Тип", TColumnKind::Lookup);
  type->SetLookup(&dm.dsSCType, "TypeID", "TypeName");
  type->SetAlignment(TAlignment::Right);
  type->SetHeaderAlignment(TAlignment::Center);
  type->SetWidth(200);
  type->SetMinWidth(200);

  auto* c = view.AddColumn(total, "C", "взяли участь", TColumnKind::Integer);
  c->SetHeaderAlignment(TAlignment::Center);
  c->SetWidth(60);
  c->SetMinWidth(60);
  c->SetHorzSizing(false);
  c->SetContentStyle(StyleOf("sTextBold"));

  for (int b = 0; b < catalogue::kBandCount; ++b) {
    // Field names are built from the band number: b = 0 gives "C1Per", b = 1 gives "C2Per", and so
    // on up to kBandCount.
    auto* p = view.AddColumn(bands, base::Cat("C", std::to_string(b + 1), "Per"), Q(catalogue::kBandCaptions[static_cast<std::size_t>(b)]),
                             TColumnKind::Decimal);
    p->SetDisplayFormat(",0.00");
    p->SetHeaderAlignment(TAlignment::Center);
    const int width = b == catalogue::kBandCount - 1 ? 40 : 60;
    p->SetWidth(width);
    p->SetMinWidth(width);
    p->SetHorzSizing(false);
    p->SetVertSizing(false);
  }
  view.SetIncSearchColumn(name);

  // Only these subject codes depart from the common layout: one turns off grouping by name, and
  // two fix the type column's width.
  if (subject.code == "UKR") name->SetGroupable(false);
  if (subject.code == "WHT" || subject.code == "WLT") type->SetHorzSizing(false);

  // Binds the subject's school table at layout time; the focus logic may later replace it through
  // GridBinding::SetDataSource.
  view.SetDataSource(&dm.SchoolSource(subject.pageIndex));
}

TMainForm::TMainForm(app::TDataM& dataModule, QWidget* parent)
    : QMainWindow(parent), dm_(dataModule) {
  setObjectName("MainForm");
  setWindowTitle(kMainCaption);
  setWindowIcon(pictures::MainIcon());
  setFont(controls::PixelFont(Q(catalogue::kMainFont.family), catalogue::kMainFont.pixelHeight));
  setAttribute(Qt::WA_AlwaysShowToolTips);

  // Actions come before the toolbar, which adds them; otherwise acExcel_ and the others would
  // still be null there.
  CreateActions();
  CreateToolBar();

  // The splitter is made before the tree and the group box, which are created as its children, and
  // the group box before the pages, whose tab widget is parented to gb_.
  cxSplitter1_ = new THotZoneSplitter(this);
  cxSplitter1_->setObjectName("cxSplitter1");
  CreateTree();
  gb_ = new QGroupBox(cxSplitter1_);
  gb_->setObjectName("gb");
  gb_->setFlat(true);
  auto* gbLayout = new QVBoxLayout(gb_);
  gbLayout->setContentsMargins(2, 2, 2, 2);
  CreatePages();
  gbLayout->addWidget(pcGrid_);
  cxSplitter1_->addWidget(tlRegions_);
  cxSplitter1_->addWidget(gb_);
  // Only the grid side grows or shrinks when the window is resized.
  cxSplitter1_->setStretchFactor(0, 0);
  cxSplitter1_->setStretchFactor(1, 1);
  // The tree gets 273 pixels and the grids 993 − 273 − 8 = 712, what is left after the 8-pixel
  // handle.
  cxSplitter1_->setSizes({273, 993 - 273 - 8});
  setCentralWidget(cxSplitter1_);

  // Restored, the window stands in the middle of the desktop with a 993 × 566 client area.
  resize(993, 566);
  setMinimumSize(800, 600);
  // With no primary screen the window stays wherever the system places it.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

TMainForm::~TMainForm() {
  // The views are destroyed with the window; let go of the tables first.
  for (auto* v : views_)
    if (v) v->SetDataSource(nullptr);
}

void TMainForm::CreateActions() {
  acExcel_ = new QAction(pictures::ToolPicture(1), "Експорт в MS EXCEL", this);
  acExcel_->setObjectName("acExcel");
  acExcel_->setToolTip("Експорт в MS EXCEL");
  connect(acExcel_, &QAction::triggered, this, &TMainForm::acExcelExecute);

  // Empty text: this button shows only its icon, with the hint on hover.
  acAbout_ = new QAction(pictures::ToolPicture(2), QString(), this);
  acAbout_->setObjectName("acAbout");
  acAbout_->setToolTip("Про нас...");
  connect(acAbout_, &QAction::triggered, this, &TMainForm::acAboutExecute);

  acExit_ = new QAction(pictures::ToolPicture(0), "Вихід", this);
  acExit_->setObjectName("acExit");
  acExit_->setToolTip("Вихід");
  connect(acExit_, &QAction::triggered, this, &TMainForm::acExitExecute);

  // On no toolbar or menu: F10 anywhere in the window is the only way in.
  acGenerate_ = new QAction(this);
  acGenerate_->setObjectName("acGenerate");
  acGenerate_->setShortcut(QKeySequence(Qt::Key_F10));
  acGenerate_->setShortcutContext(Qt::WindowShortcut);
  addAction(acGenerate_);
  connect(acGenerate_, &QAction::triggered, this, &TMainForm::acGenerateExecute);
}

void TMainForm::CreateToolBar() {
  bmBar1_ = new QToolBar("Загальне", this);
  bmBar1_->setObjectName("bmBar1");
  bmBar1_->setMovable(false);
  bmBar1_->setFloatable(false);
  bmBar1_->setAllowedAreas(Qt::TopToolBarArea);
  bmBar1_->setContextMenuPolicy(Qt::PreventContextMenu);
  // With its toggle action disabled, no context menu and createPopupMenu returning null, the
  // toolbar cannot be hidden.
  bmBar1_->toggleViewAction()->setEnabled(false);
  bmBar1_->setIconSize(QSize(16, 16));
  bmBar1_->setFixedHeight(28);
  bmBar1_->setFont(QApplication::font());
  bmBar1_->addAction(acExcel_);
  // Only the export button shows its text beside the icon; the other buttons are icon-only.
  if (auto* b = qobject_cast<QToolButton*>(bmBar1_->widgetForAction(acExcel_))) b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bmBar1_->addSeparator();
  bmBar1_->addAction(acAbout_);
  // An expanding blank widget pushes the exit button to the far end of the toolbar.
  auto* spring = new QWidget(bmBar1_);
  spring->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bmBar1_->addWidget(spring);
  bmBar1_->addAction(acExit_);
  // Covers these three actions only: a hint "X" on an action with shortcut F10 would become "X
  // (F10)".
  for (QAction* a : {acExcel_, acAbout_, acExit_}) {
    // Hints show the hint and, where there is one, the shortcut.
    if (!a->shortcut().isEmpty()) a->setToolTip(a->toolTip() + " (" + a->shortcut().toString(QKeySequence::NativeText) + ")");
  }
  addToolBar(Qt::TopToolBarArea, bmBar1_);
}

void TMainForm::CreateTree() {
  tlRegions_ = new controls::TDBTreeList(cxSplitter1_);
  tlRegions_->setObjectName("tlRegions");
  tlRegions_->SetKeyFieldName("ID");
  tlRegions_->SetParentFieldName("ParentID");
  tlRegions_->SetColumns({{"ID", false}, {"ParentID", false}, {"TerName", true}});
  tlRegions_->SetMaxLines(2);
  tlRegions_->SetIncSearchField("TerName");
  tlRegions_->SetContentStyle(StyleOf("sBack"));
  tlRegions_->SetSelectionStyle(StyleOf("sSelect"));
  tlRegions_->SetInactiveSelectionStyle(StyleOf("sSelect"));
  tlRegions_->SetIncSearchStyle(StyleOf("sIncSearch"));
  // A minimum width of 0 lets the splitter collapse the tree completely.
  tlRegions_->setMinimumWidth(0);
  tlRegions_->resize(273, tlRegions_->height());
  // Connected before the data source is set, so any focus change that binding the table causes
  // already reaches the handler.
  connect(tlRegions_, &controls::TDBTreeList::FocusedNodeChanged, this, &TMainForm::tlRegionsFocusedNodeChanged);
  tlRegions_->SetDataSource(&dm_.dsRegions);
}

void TMainForm::CreatePages() {
  pcGrid_ = new QTabWidget(gb_);
  pcGrid_->setObjectName("pcGrid");
  // Tabs keep their full captions and scroll when they do not fit, rather than being shortened.
  pcGrid_->tabBar()->setUsesScrollButtons(true);
  pcGrid_->tabBar()->setElideMode(Qt::ElideNone);
  pcGrid_->tabBar()->setExpanding(false);
  pcGrid_->setDocumentMode(true);
  for (const auto& subject : catalogue::kSubjects) {
    auto* page = new QWidget(pcGrid_);
    page->setObjectName(Q(subject.tabSheet));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new TBandedGridView(page);
    SetUpSubjectGrid(*view, subject, dm_);
    layout->addWidget(view);
    pcGrid_->addTab(page, Q(subject.tabCaption));
    // Stored by the subject's pageIndex, the index GridView and Grid look pages up by; an index at
    // or beyond kSubjectCount makes at() throw there.
    views_[static_cast<std::size_t>(subject.pageIndex)] = view;
    bindings_[static_cast<std::size_t>(subject.pageIndex)] = std::make_unique<GridBinding>(*view);
  }
  pcGrid_->setCurrentIndex(0);
}

TBandedGridView* TMainForm::GridView(int pageIndex) const { return views_.at(static_cast<std::size_t>(pageIndex)); }

app::IGridBinding& TMainForm::Grid(int pageIndex) { return *bindings_.at(static_cast<std::size_t>(pageIndex)); }

void TMainForm::SetResultsCaption(const std::string& caption) { gb_->setTitle(QString::fromStdString(caption)); }

// waitDepth_ counts the cursors pushed, so an off with none pushed does nothing: on, on, off, off,
// off restores exactly twice.
void TMainForm::SetWaitCursor(bool on) {
  if (on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++waitDepth_;
  } else if (waitDepth_ > 0) {
    QApplication::restoreOverrideCursor();
    --waitDepth_;
  }
}

bool TMainForm::FormCreate() {
  // Returns before touching the tree when loading fails.
  if (!dm_.LoadTables()) return false;
  // The selected node (the country) opens one level: its regions show, their areas do not.
  const QModelIndexList selected = tlRegions_->selectionModel() ? tlRegions_->selectionModel()->selectedRows() : QModelIndexList();
  if (selected.size() == 1) tlRegions_->expand(selected.first());
  return true;
}

void TMainForm::tlRegionsFocusedNodeChanged(const QModelIndex&, const QModelIndex& current) {
  // Without a focused node the level stays empty, and the focus logic receives nullopt.
  std::optional<int> level;
  if (current.isValid()) level = Depth(current);
  app::TerritoryFocusChanged(dm_, *this, level);
}

QString TMainForm::ProposedExportName() const { return pcGrid_->tabText(pcGrid_->currentIndex()) + " " + gb_->title(); }

void TMainForm::acExcelExecute() {
  // Back to the grid or the tree once the save dialog (and a failure message) has closed.
  const controls::TFocusReturn focusBack;
  QFileDialog dialog(this, "Файл Excel", ExportStartFolder());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const TExportFormatEntry& e : kExportFormats) filters << Q(e.filter);
  dialog.setNameFilters(filters);
  // The .xls entry, first in the list, is the default suffix and the initially selected filter
  // until the user picks another.
  dialog.setDefaultSuffix(Q(kExportFormats[0].extension));
  // A name typed without an extension gets the one of the format picked.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
    for (const TExportFormatEntry& e : kExportFormats)
      if (Q(e.filter) == filter) dialog.setDefaultSuffix(Q(e.extension));
  });
  // Choosing an existing file replaces it without a question.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  // Proposed with its extension: picking another format changes what follows the last dot,
  // which in "... м.Жмеринка" would otherwise be the town's name.
  dialog.selectFile(ProposedExportName() + "." + Q(kExportFormats[0].extension));
  // Tests set saveDialog_ to answer in place of the modal exec; the dialog is built the same way
  // for both.
  std::optional<QString> chosen;
  if (saveDialog_) {
    chosen = saveDialog_(dialog);
  } else if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    chosen = dialog.selectedFiles().first();
  }
  // Cancelling skips both the remembered folder and the export.
  if (!chosen) return;
  // The folder is remembered before the export runs, so it is kept even when the export then
  // fails.
  UserSettings()->setValue(kLastExportFolder, QFileInfo(*chosen).absolutePath());
  // The name's extension beats the selected filter: "list.CSV" with the .xls filter selected
  // exports CSV, and only a name without a known extension falls back to the filter.
  ExportActivePage(*chosen, ChosenExportFormat(chosen->toStdString(), dialog.selectedNameFilter().toStdString()));
}

void TMainForm::ExportActivePage(const QString& fileName, TExportFormat format) {
  const int page = pcGrid_->currentIndex();
  try {
    // An out-of-range page, such as −1 when there are no tabs, returns without a message.
    if (page < 0 || page >= catalogue::kSubjectCount) return;
    // A missing export function is reported like any failure of the export itself.
    if (!export_) throw std::runtime_error("no export");
    export_(fileName, page, format);
  } catch (...) {
    // Every exception, whatever its type, ends in this single message.
    app::ErrorDlg(kExportErrorText);
  }
}

void TMainForm::acAboutExecute() { dialogs::TfrmAbout::View(); }

void TMainForm::acExitExecute() { close(); }

void TMainForm::acGenerateExecute() {
  // Does nothing until SetGenerateFunction has been called.
  if (generate_) generate_(this);
}

} // namespace browser
