// The grid view's built-in menus (column header, footer, group-by box) and the opening of
// its filter list, custom filter dialog and column chooser.
#include <QActionGroup>
#include <QListWidget>
#include <QMenu>

#include <algorithm>

#include "controls/builtin_text.h"
#include "controls/data_model.h"
#include "controls/grid_popups.h"
#include "controls/grid_view_p.h"

namespace controls {

// Only one built-in menu is open at a time, because any menu still held in menu_ is closed first.
// WA_DeleteOnClose makes each menu free itself once closed. popup() returns at once rather than
// blocking like exec(), so every Show*Menu method returns while its menu is still on screen.
void TGridViewPrivate::PopupMenu(QMenu* menu, const QPoint& globalPos) {
  if (menu_) menu_->close();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu_ = menu;
  menu->popup(globalPos);
}

void TGridViewPrivate::ShowHeaderMenu(TGridColumn* column, const QPoint& globalPos) {
  auto* menu = new QMenu(q);
  menu->setObjectName(QStringLiteral("headerMenu"));
  // Each action takes its display text from BuiltInText under the given key and uses that same key
  // as its object name. It is connected with q as the context object, so the lambda is dropped if
  // the view goes away. The action is returned so callers can chain setEnabled.
  auto add = [&](const char* name, auto fn) {
    QAction* a = menu->addAction(BuiltInText(name));
    a->setObjectName(QString::fromLatin1(name));
    QObject::connect(a, &QAction::triggered, q, fn);
    return a;
  };
  // The two sort items are checked to mirror the column's current order and are disabled for
  // columns that are not sortable. Clear is enabled only while some order is set.
  QAction* asc = add("cxSGridSortColumnAsc", [this, column] { q->SortBy(column, TSortOrder::Ascending); });
  asc->setCheckable(true);
  asc->setChecked(column->SortOrder() == TSortOrder::Ascending);
  asc->setEnabled(column->sortable_);
  QAction* desc = add("cxSGridSortColumnDesc", [this, column] { q->SortBy(column, TSortOrder::Descending); });
  desc->setCheckable(true);
  desc->setChecked(column->SortOrder() == TSortOrder::Descending);
  desc->setEnabled(column->sortable_);
  QAction* clear = add("cxSGridClearSorting", [this, column] { q->SortBy(column, TSortOrder::None, true); });
  clear->setEnabled(column->SortOrder() != TSortOrder::None);
  menu->addSeparator();
  // The grouping item toggles: grouped columns get a remove item, and the others get a group item
  // that is disabled unless groupable_ is set.
  const bool grouped = IsGrouped(column);
  if (grouped) {
    add("cxSGridRemoveThisGroupItem", [this, column] { q->Ungroup(column); });
  } else {
    add("cxSGridGroupByThisField", [this, column] { q->GroupBy(column); })->setEnabled(column->groupable_);
  }
  // Each caption reflects the flag as it was when the menu was built, but the lambda negates the
  // flag as it is when triggered, so the action still toggles if the state changed meanwhile.
  add(groupByBox_ ? "cxSGridHideGroupByBox" : "cxSGridShowGroupByBox", [this] { q->SetGroupByBoxVisible(!groupByBox_); });
  add(footer_ ? "cxSGridHideFooter" : "cxSGridShowFooter", [this] { q->SetFooterVisible(!footer_); });
  add(groupFooters_ ? "cxSGridHideGroupFooters" : "cxSGridShowGroupFooters", [this] { q->SetGroupFootersVisible(!groupFooters_); });
  menu->addSeparator();
  // Removing only hides the column, and the item is enabled by moveable_.
  add("cxSGridRemoveColumn", [column] { column->SetVisible(false); })->setEnabled(column->moveable_);
  add("cxSGridFieldChooser", [this] { ShowColumnChooser(); });
  menu->addSeparator();
  QMenu* align = menu->addMenu(BuiltInText("cxSGridAlignmentSubMenu"));
  align->setObjectName(QStringLiteral("cxSGridAlignmentSubMenu"));
  // A QActionGroup is exclusive by default, so only one alignment stays checked. It is parented to
  // the submenu and so is deleted along with the menu.
  auto* alignGroup = new QActionGroup(align);
  for (auto [name, a] : {std::pair{"cxSGridAlignLeft", TAlignment::Left}, std::pair{"cxSGridAlignCenter", TAlignment::Center},
                         std::pair{"cxSGridAlignRight", TAlignment::Right}}) {
    QAction* act = align->addAction(BuiltInText(name));
    act->setObjectName(QString::fromLatin1(name));
    act->setCheckable(true);
    act->setChecked(column->Alignment() == a);
    alignGroup->addAction(act);
    // The binding is copied into a plain const before capture, because structured bindings cannot
    // be captured by lambdas before C++20.
    const TAlignment value = a;
    QObject::connect(act, &QAction::triggered, q, [column, value] { column->SetAlignment(value); });
  }
  // This is enabled by horzSizing_, the same flag BestFitAll uses to skip columns.
  add("cxSGridBestFit", [this, column] { BestFit(column); })->setEnabled(column->horzSizing_);
  add("cxSGridBestFitAllColumns", [this] { BestFitAll(); });
  PopupMenu(menu, globalPos);
}

void TGridViewPrivate::ShowFooterMenu(TGridColumn* column, const QPoint& globalPos) {
  auto* menu = new QMenu(q);
  menu->setObjectName(QStringLiteral("footerMenu"));
  auto* group = new QActionGroup(menu);
  const std::pair<const char*, TSummaryKind> items[] = {
      {"cxSGridNoneMenuItem", TSummaryKind::None}, {"cxSGridSumMenuItem", TSummaryKind::Sum},
      {"cxSGridMinMenuItem", TSummaryKind::Min},   {"cxSGridMaxMenuItem", TSummaryKind::Max},
      {"cxSGridCountMenuItem", TSummaryKind::Count}, {"cxSGridAvgMenuItem", TSummaryKind::Average}};
  // There is one exclusive, checkable item per summary kind, and the column's current summary_ is
  // the checked one.
  for (auto [name, kind] : items) {
    QAction* a = menu->addAction(BuiltInText(name));
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(true);
    a->setChecked(column->summary_ == kind);
    // Arithmetic needs numbers; a count works on anything.
    a->setEnabled(column->IsNumeric() || kind == TSummaryKind::None || kind == TSummaryKind::Count);
    group->addAction(a);
    const TSummaryKind value = kind;
    QObject::connect(a, &QAction::triggered, q, [column, value] { column->SetSummary(value); });
  }
  PopupMenu(menu, globalPos);
}

void TGridViewPrivate::ShowGroupByBoxMenu(const QPoint& globalPos) {
  auto* menu = new QMenu(q);
  menu->setObjectName(QStringLiteral("groupByBoxMenu"));
  QAction* expand = menu->addAction(BuiltInText("cxSGridFullExpand"));
  expand->setObjectName(QStringLiteral("cxSGridFullExpand"));
  // Full expand and collapse are enabled only when at least one group level exists.
  expand->setEnabled(GroupLevels() > 0);
  QObject::connect(expand, &QAction::triggered, q, &TBandedGridView::FullExpand);
  QAction* collapse = menu->addAction(BuiltInText("cxSGridFullCollapse"));
  collapse->setObjectName(QStringLiteral("cxSGridFullCollapse"));
  collapse->setEnabled(GroupLevels() > 0);
  QObject::connect(collapse, &QAction::triggered, q, &TBandedGridView::FullCollapse);
  menu->addSeparator();
  QAction* hide = menu->addAction(BuiltInText("cxSGridHideGroupByBox"));
  hide->setObjectName(QStringLiteral("cxSGridHideGroupByBox"));
  QObject::connect(hide, &QAction::triggered, q, [this] { q->SetGroupByBoxVisible(false); });
  PopupMenu(menu, globalPos);
}

// A single chooser is reused through chooser_, and a new one is created only when none is held.
// Only a new chooser is placed: 20 px in from the view's bottom-right corner in global
// coordinates. Later calls keep wherever the user moved it, refresh its list and bring it to the
// front.
void TGridViewPrivate::ShowColumnChooser() {
  TColumnChooser* chooser = chooser_.data();
  if (!chooser) {
    chooser = new TColumnChooser(q, this);
    chooser_ = chooser;
    const QPoint corner = q->mapToGlobal(QPoint(q->width(), q->height()));
    chooser->move(corner - QPoint(chooser->width() + 20, chooser->height() + 20));
  }
  chooser->Refresh();
  chooser->show();
  chooser->raise();
}


void TGridViewPrivate::ShowFilterPopup(TGridColumn* column) {
  // Nothing opens without a column or an active data set. An earlier popup is closed so only one
  // exists.
  if (!column || !model_->ActiveDataSet()) return;
  if (filterPopup_) filterPopup_->close();
  // pressedColumn_ stays set while the popup lives. The destroyed handler clears it and repaints
  // so the header loses that state.
  pressedColumn_ = column;
  auto* popup = new TFilterPopup(q, column);
  filterPopup_ = popup;
  const QRect header = ColumnHeaderRect(column);
  // The popup's right edge lines up with the header's right edge, just below it. For example, a
  // header ending at x 199 and a popup 150 wide give x 50 in viewport coordinates, then mapped to
  // global.
  QPoint at = q->viewport()->mapToGlobal(QPoint(header.right() + 1 - popup->width(), header.bottom() + 1));
  popup->move(at);
  popup->show();
  popup->List()->setFocus();
  QObject::connect(popup, &QObject::destroyed, q, [this] {
    pressedColumn_ = nullptr;
    q->viewport()->update();
  });
}

void TGridViewPrivate::ShowCustomFilterDialog(TGridColumn* column) {
  if (!column) return;
  if (filterDialog_) filterDialog_->close();
  auto* dialog = new TCustomFilterDialog(q, column);
  filterDialog_ = dialog;
  // open() shows the dialog window-modal and returns immediately. Any earlier dialog was closed
  // above.
  dialog->open();
}

void TGridViewPrivate::RefreshTexts() {
  // The chooser's texts are refreshed, and a layout change is reported to the view.
  if (chooser_) chooser_->RefreshTexts();
  Changed(Change::Layout);
}

// ---- Best fit

int TGridViewPrivate::NaturalHeaderWidth(const TGridColumn* column) const {
  // This is the width a header needs: the caption's advance in the header font, plus padding on
  // both sides, plus room for both the sort glyph and the filter button, whether or not they are
  // currently shown.
  const TResolvedStyle st = HeaderStyleOf(column);
  return QFontMetrics(st.font).horizontalAdvance(column->caption_) + 2 * kHeaderPad + kSortGlyphWidth + kFilterButtonWidth;
}

// Only the rows in ShownRows are measured. A column has its own font when its index falls inside
// measureFonts_, and otherwise the view font is used. With no shown rows the result is 0, so the
// header width decides.
int TGridViewPrivate::ColumnTextWidth(const TGridColumn* column) const {
  int w = 0;
  const std::vector<int>& shown = records_.ShownRows();
  if (shown.empty()) return 0;
  const QFontMetrics fm(column->index_ < static_cast<int>(measureFonts_.size()) ? At(measureFonts_, column->index_) : q->font());
  const std::vector<QString>& texts = records_.Texts(column->Index());
  for (int row : shown) w = std::max(w, fm.horizontalAdvance(At(texts, row)));
  // The added 2 * kCellHPad + 1 is exactly what PaintDataRecord removes from a cell to get its
  // text rect, so the widest text fits without eliding.
  return w + 2 * kCellHPad + 1;
}

void TGridViewPrivate::BestFit(TGridColumn* column) {
  if (!column) return;
  // The new width is the largest of the minimum width, the header need and the text need. pinned_
  // remembers this column, and BestFitAll clears it.
  column->width_ = std::max({column->minWidth_, NaturalHeaderWidth(column), ColumnTextWidth(column)});
  column->band_->width_ = 0;  // the band follows its columns from now on
  pinned_ = column;
  Changed(Change::Layout);
}

void TGridViewPrivate::BestFitAll() {
  // Only displayed columns with horzSizing_ are resized. Each one's band width_ is zeroed as in
  // BestFit.
  for (TGridColumn* c : q->DisplayedColumns()) {
    if (!c->horzSizing_) continue;
    c->width_ = std::max({c->minWidth_, NaturalHeaderWidth(c), ColumnTextWidth(c)});
    c->band_->width_ = 0;
  }
  pinned_ = nullptr;
  Changed(Change::Layout);
}

} // namespace controls
