// A window with a territory tree and a banded grid over made-up tables, set up the way the
// browser sets up its subject pages: bands, fifteen columns, styles, a lookup column, an
// initial sort, incremental search. Focusing a region shows its areas' rows, an area its
// own rows.
//
//   controls_demo                 the window
//   controls_demo --shots DIR     saves pictures of the grid (grouped and filtered) and of the
//                                 tree (with a wrapped name) into DIR, then quits

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

#include "controls/demo/sample_data.h"
#include "controls/grid_popups.h"
#include "controls/grid_view.h"
#include "controls/style.h"
#include "controls/tree_list.h"
#include "controls/tree_model.h"
#include "memdata/dataset.h"

using namespace controls;

namespace {

struct Styles {
  TStyle back, backBlue, even, odd, select, incSearch, headerGrid, textBold;
};

Styles MakeStyles() {
  Styles s;
  const QFont tahoma = PixelFont(QStringLiteral("Tahoma"), 11);
  s.back.SetColor(QColor(255, 255, 223));
  s.backBlue.SetColor(QColor(244, 248, 253));
  s.even.SetColor(QColor(244, 248, 253)).SetFont(tahoma).SetTextColor(Qt::black);
  s.odd.SetColor(QColor(249, 251, 251)).SetFont(tahoma).SetTextColor(Qt::black);
  s.select.SetColor(QColor(171, 197, 216)).SetFont(PixelFont(QStringLiteral("Tahoma"), 11, true)).SetTextColor(QColor(0, 0, 113));
  s.incSearch.SetTextColor(Qt::red);
  s.headerGrid.SetFont(PixelFont(QStringLiteral("MS Sans Serif"), 8)).SetTextColor(QColor(0, 0, 204));
  s.textBold.SetFont(PixelFont(QStringLiteral("Tahoma"), 11, true));
  return s;
}

void SetUpGrid(TBandedGridView& g, memdata::TDataSource* types, const Styles& s) {
  g.SetKeyFieldName("RecId");
  g.SetColumnAutoWidth(true);
  g.SetCellAutoHeight(true);
  g.SetCellMaxLines(4);
  g.SetHeaderAutoHeight(true);
  g.SetGridLineColor(QColor(0, 128, 128));
  g.SetStyle(TGridStyleKind::Background, s.backBlue);
  g.SetStyle(TGridStyleKind::ContentEven, s.even);
  g.SetStyle(TGridStyleKind::ContentOdd, s.odd);
  g.SetStyle(TGridStyleKind::Selection, s.select);
  g.SetStyle(TGridStyleKind::Inactive, s.select);
  g.SetStyle(TGridStyleKind::IncSearch, s.incSearch);
  g.SetStyle(TGridStyleKind::Header, s.headerGrid);
  g.SetStyle(TGridStyleKind::BandHeader, s.headerGrid);

  TGridBand* b0 = g.AddBand(QStringLiteral("Навчальний заклад"), 367);
  b0->SetMovable(false);
  TGridBand* b1 = g.AddBand(QStringLiteral("Всього"));
  b1->SetMovable(false);
  b1->SetResizable(false);
  TGridBand* b2 = g.AddBand(QStringLiteral("% абітурієнтів, які отримали відповідний результат за шкалою 100-200 балів"));
  b2->SetMovable(false);
  b2->SetResizable(false);

  for (const char* hidden : {"RecId", "ID", "ParentID"}) {
    TGridColumn* c = g.AddColumn(b0, hidden, QString::fromLatin1(hidden), hidden == std::string("RecId") ? TColumnKind::Integer : TColumnKind::Text);
    c->SetVisible(false);
    c->SetVisibleForCustomization(false);
  }
  TGridColumn* name = g.AddColumn(b0, "SCName", QStringLiteral("Назва"));
  name->SetHeaderAlignment(TAlignment::Center);
  name->SetWidth(245);
  name->SetMinWidth(240);
  name->SetSortOrder(TSortOrder::Ascending);
  TGridColumn* type = g.AddColumn(b0, "ScTypeID", QStringLiteral("Тип"));
  type->SetLookup(types, "TypeID", "TypeName");
  type->SetAlignment(TAlignment::Right);
  type->SetHeaderAlignment(TAlignment::Center);
  type->SetWidth(200);
  type->SetMinWidth(200);
  TGridColumn* count = g.AddColumn(b1, "C", QStringLiteral("взяли участь"), TColumnKind::Integer);
  count->SetHeaderAlignment(TAlignment::Center);
  count->SetWidth(60);
  count->SetMinWidth(60);
  count->SetHorzSizing(false);
  count->SetContentStyle(s.textBold);
  const char* bands[] = {"від 100 до 123.5", "від 124 до 135.5",   "від 136 до 150", "від 150.5 до 161.5",
                         "від 162 до 172.5", "від 173 до 183",     "від 183.5 до 190", "від 190.5 до 195",
                         "від 195.5 до 199.5", "200"};
  for (int i = 0; i < 10; ++i) {
    TGridColumn* c = g.AddColumn(b2, "C" + std::to_string(i + 1) + "Per", QString::fromUtf8(bands[i]), TColumnKind::Decimal);
    c->SetDisplayFormat(QStringLiteral(",0.00"));
    c->SetHeaderAlignment(TAlignment::Center);
    c->SetWidth(i == 9 ? 40 : 60);
    c->SetMinWidth(i == 9 ? 40 : 60);
    c->SetHorzSizing(false);
    c->SetVertSizing(false);
  }
  g.SetIncSearchColumn(name);
}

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
  for (int i = 1; i + 1 < argc; ++i)
    if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--shots")) shots = QString::fromLocal8Bit(argv[i + 1]);

  Demo d;
  const Styles s = MakeStyles();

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
  SetUpGrid(*grid, &d.dsTypes, s);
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
    split->setSizes({190, 990});
    tree->SetFocusedRow(4);  // the long area name
    tree->setFocus();
    QApplication::processEvents();
    tree->grab().save(shots + QStringLiteral("/tree.png"));
    std::printf("pictures saved in %s\n", shots.toLocal8Bit().constData());
    QApplication::quit();
  });
  return app.exec();
}
