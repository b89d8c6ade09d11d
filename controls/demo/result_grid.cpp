/*
 * Builds the fixed styles and the column layout of the demo result grid. MakeStyles fills a
 * TDemoStyles with background, striped row, selection, search-highlight, header and bold styles.
 * SetUpResultGrid applies those styles to a grid, then adds three bands and their columns. It
 * expects an empty grid and the types data source for the lookup column. The styles are passed in,
 * so the same TDemoStyles can also dress the tree.
 */
#include "controls/demo/result_grid.h"

#include <string>

#include "base/strings.h"

namespace controls::sample {

TDemoStyles MakeStyles() {
  TDemoStyles s;
  const QFont tahoma = PixelFont(QStringLiteral("Tahoma"), 11);
  s.back.SetColor(QColor(255, 255, 223));
  s.backBlue.SetColor(QColor(244, 248, 253));
  // Even and odd rows differ only in colour, which stripes the grid.
  s.even.SetColor(QColor(244, 248, 253)).SetFont(tahoma).SetTextColor(Qt::black);
  s.odd.SetColor(QColor(249, 251, 251)).SetFont(tahoma).SetTextColor(Qt::black);
  s.select.SetColor(QColor(171, 197, 216)).SetFont(PixelFont(QStringLiteral("Tahoma"), 11, true)).SetTextColor(QColor(0, 0, 113));
  s.incSearch.SetTextColor(Qt::red);
  s.headerGrid.SetFont(PixelFont(QStringLiteral("MS Sans Serif"), 8)).SetTextColor(QColor(0, 0, 204));
  s.textBold.SetFont(PixelFont(QStringLiteral("Tahoma"), 11, true));
  return s;
}

void SetUpResultGrid(TBandedGridView& g, memdata::TDataSource* types, const TDemoStyles& s) {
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
  // The inactive selection uses the selection style, so the focused row looks the same after the
  // grid loses focus.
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
    // hidden is compared as a std::string because comparing the two char pointers would compare
    // addresses.
    TGridColumn* c = g.AddColumn(b0, hidden, QString::fromLatin1(hidden), hidden == std::string("RecId") ? TColumnKind::Integer : TColumnKind::Text);
    // The key and territory columns exist as columns but are hidden and also kept off the
    // customisation list.
    c->SetVisible(false);
    c->SetVisibleForCustomization(false);
  }
  TGridColumn* name = g.AddColumn(b0, "SCName", QStringLiteral("Назва"));
  name->SetHeaderAlignment(TAlignment::Center);
  name->SetWidth(245);
  name->SetMinWidth(240);
  // The initial sort: rows appear ordered by name.
  name->SetSortOrder(TSortOrder::Ascending);
  TGridColumn* type = g.AddColumn(b0, "ScTypeID", QStringLiteral("Тип"));
  // Shows the TypeName of the types row whose TypeID equals the row's ScTypeID.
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
    // Field names C1Per..C10Per, matching the fields MakeResults creates; i runs 0..9, so i + 1
    // gives 1..10.
    TGridColumn* c = g.AddColumn(b2, base::Cat("C", std::to_string(i + 1), "Per"), QString::fromUtf8(bands[i]), TColumnKind::Decimal);
    c->SetDisplayFormat(QStringLiteral(",0.00"));
    c->SetHeaderAlignment(TAlignment::Center);
    // The last column, headed "200", is 40 wide instead of 60.
    c->SetWidth(i == 9 ? 40 : 60);
    c->SetMinWidth(i == 9 ? 40 : 60);
    c->SetHorzSizing(false);
    c->SetVertSizing(false);
  }
  // Typing in the grid searches the name column.
  g.SetIncSearchColumn(name);
}

} // namespace controls::sample
