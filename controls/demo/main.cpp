// A window with a territory tree and a banded grid over made-up tables, set up the way the
// browser sets up its subject pages: bands, fifteen columns, styles, a lookup column, an
// initial sort, incremental search. Focusing a region shows its areas' rows, an area its
// own rows.
//
//   controls_demo                 the window
//   controls_demo --shots DIR     saves pictures of the grid (grouped and filtered, searching,
//                                 empty) and of the tree (with a wrapped name, searching) into
//                                 DIR, then quits
//   controls_demo --ukrainian     built-in texts in Ukrainian (a few rows of the localisation
//                                 table, installed the way the program installs its table)

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "controls/builtin_text.h"
#include "controls/demo/result_grid.h"
#include "controls/demo/sample_data.h"
#include "controls/grid_popups.h"
#include "controls/grid_view.h"
#include "controls/style.h"
#include "controls/tree_list.h"
#include "controls/tree_model.h"
#include "memdata/dataset.h"

using namespace controls;

namespace {

struct Demo {
  std::unique_ptr<memdata::TdxMemData> regions = sample::MakeRegions(4, 12);
  std::unique_ptr<memdata::TdxMemData> types = sample::MakeTypes();
  std::unique_ptr<memdata::TdxMemData> results = sample::MakeResults(600, 4, 12);
  memdata::TDataSource dsRegions{"dsRegions", regions.get()};
  memdata::TDataSource dsTypes{"dsSCType", types.get()};
  memdata::TDataSource dsResults{"dsResults", results.get()};
  int level = 0;
};

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString shots;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg == QLatin1String("--shots") && i + 1 < argc) shots = QString::fromLocal8Bit(argv[i + 1]);
    if (arg == QLatin1String("--ukrainian")) {
      static const std::map<std::string_view, const char*> uk = {
          {"scxGridNoDataInfoText", "<немає даних>"},
          {"scxGridGroupByBoxCaption", "Перетягніть заголовок колонки на панель для групування за полем"},
          {"scxGridGroupRowRecordCount", "Записів: %d"},
          {"cxSFilterBoxAllCaption", "(Всі)"},
          {"cxSFilterBoxCustomCaption", "(Вибір...)"},
          {"cxSFilterBoxBlanksCaption", "(Порожні)"},
          {"cxSFilterBoxNonBlanksCaption", "(непорожні)"},
          {"cxSFilterDialogCaption", "Користувацький фільтр"},
          {"cxSFilterOperatorGreater", "більше ніж"},
      };
      SetBuiltInTextProvider([](std::string_view name) -> std::optional<std::string> {
        auto it = uk.find(name);
        return it == uk.end() ? std::nullopt : std::optional<std::string>(it->second);
      });
    }
  }

  Demo d;
  const sample::TDemoStyles s = sample::MakeStyles();

  QWidget window;
  window.setWindowTitle(QStringLiteral("Controls demo"));
  window.setFont(PixelFont(QStringLiteral("Tahoma"), 11));
  auto* split = new QSplitter(&window);
  auto* tree = new TDBTreeList(split);
  tree->SetKeyFieldName("ID");
  tree->SetParentFieldName("ParentID");
  tree->SetColumns({{"ID", false}, {"ParentID", false}, {"TerName", true}});
  tree->SetIncSearchField("TerName");
  tree->SetContentStyle(s.back);
  tree->SetSelectionStyle(s.select);
  tree->SetInactiveSelectionStyle(s.select);
  tree->SetIncSearchStyle(s.incSearch);
  auto* box = new QGroupBox(split);
  auto* grid = new TBandedGridView(box);
  auto* boxLay = new QVBoxLayout(box);
  boxLay->addWidget(grid);
  sample::SetUpResultGrid(*grid, &d.dsTypes, s);
  split->setSizes({273, 720});
  auto* lay = new QHBoxLayout(&window);
  lay->addWidget(split);

  // The results show the rows of the focused territory: a region's or an area's.
  d.results->SetOnFilterRecord([&d](memdata::TDataSet& ds, bool& accept) {
    const std::string id = d.regions->FieldByName("ID").AsString();
    if (d.level == 1) {
      accept = ds.FieldByName("ParentID").AsString() == id;
    } else if (d.level == 2) {
      accept = ds.FieldByName("ID").AsString() == id;
    } else {
      accept = false;
    }
  });
  d.results->SetFiltered(true);
  QObject::connect(tree, &TDBTreeList::FocusedNodeChanged, &window, [&](const QModelIndex&, const QModelIndex& node) {
    if (!node.isValid()) return;
    box->setTitle(tree->NodeText(node));
    d.level = tree->TreeModel()->Level(node);
    grid->Band(0)->SetCaption(d.level == 2 ? QStringLiteral("Навчальний заклад") : QStringLiteral("Район/Місто"));
    grid->SetDataSource(nullptr);
    if (d.level == 0) return;
    d.results->DisableControls();
    grid->SetDataSource(&d.dsResults);
    d.results->UpdateFilters();
    d.results->EnableControls();
  });
  tree->SetDataSource(&d.dsRegions);

  window.resize(1180, 640);
  window.show();

  if (shots.isEmpty()) return app.exec();

  // Pictures: a region with its rows grouped by type, one group open, a header filter on;
  // then the tree made narrow enough for the long area name to wrap.
  QTimer::singleShot(300, &window, [&] {
    QDir().mkpath(shots);
    tree->SetFocusedRow(1);  // the first region
    TGridColumn* type = grid->ColumnByFieldName("ScTypeID");
    TGridColumn* count = grid->ColumnByFieldName("C");
    grid->GroupBy(type);
    grid->SetColumnFilter(count, TColumnFilter::OfCondition({TFilterOperator::Greater, QStringLiteral("50")}));
    grid->SetRecordExpanded(0, true);
    grid->SetRecordExpanded(grid->RecordCount() - 1, true);
    grid->SetFocusedRecord(1);
    grid->setFocus();
    QApplication::processEvents();
    grid->grab().save(shots + QStringLiteral("/grid.png"));
    grid->ShowFilterPopup(grid->ColumnByFieldName("SCName"));
    QApplication::processEvents();
    window.grab().save(shots + QStringLiteral("/window.png"));
    if (QWidget* popup = grid->FilterPopup()) {
      popup->grab().save(shots + QStringLiteral("/filter_list.png"));
      popup->close();
    }
    // Typing in the grid: the matched letters in the search style.
    grid->ClearFilters();
    grid->Ungroup(type);
    grid->SetFocusedRecord(0);
    grid->setFocus();
    for (QChar ch : QString::fromUtf8("гім")) {
      QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(grid, &key);
    }
    QApplication::processEvents();
    grid->grab().save(shots + QStringLiteral("/grid_search.png"));
    // The header menu.
    const QRect header = grid->ColumnHeaderRect(grid->ColumnByFieldName("SCName"));
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(header.center()), QPointF(grid->viewport()->mapToGlobal(header.center())),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &right);
    QApplication::processEvents();
    if (QMenu* menu = grid->ActiveMenu()) {
      menu->grab().save(shots + QStringLiteral("/header_menu.png"));
      menu->close();
    }
    split->setSizes({190, 990});
    tree->SetFocusedRow(4);  // the long area name
    tree->setFocus();
    QApplication::processEvents();
    tree->grab().save(shots + QStringLiteral("/tree.png"));
    tree->SetFocusedRow(0);
    for (QChar ch : QString::fromUtf8("Жит")) {
      QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(tree, &key);
    }
    QApplication::processEvents();
    tree->grab().save(shots + QStringLiteral("/tree_search.png"));
    // The country: the grid is attached to nothing.
    tree->SetFocusedRow(0);
    QApplication::processEvents();
    grid->grab().save(shots + QStringLiteral("/grid_empty.png"));
    std::printf("pictures saved in %s\n", shots.toLocal8Bit().constData());
    QApplication::quit();
  });
  return app.exec();
}
