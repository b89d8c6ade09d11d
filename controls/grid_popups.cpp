/*
 * Builds the grid view's three small windows and sends the user's choice back to the
 * TBandedGridView. TFilterPopup lists fixed filter entries and then the column's values, tagging
 * each item with its Entry kind. On a click or Enter it closes itself and then calls the grid's
 * SetColumnFilter or ShowCustomFilterDialog. TCustomFilterDialog fills two operator/value rows
 * from the column's current filter and, on OK, hands the grid a condition filter. TColumnChooser
 * lists the hidden columns and watches mouse events on its list's viewport, so it can drag a
 * column out to a TColumnDragTarget or show it on a double-click.
 */
#include "controls/grid_popups.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "controls/builtin_text.h"
#include "controls/grid_view.h"

namespace controls {

// ---------------------------------------------------------------------------------------
// Filter list

TFilterPopup::TFilterPopup(TBandedGridView* grid, TGridColumn* column)
    : QFrame(grid, Qt::Popup), grid_(grid), column_(column), list_(new QListWidget(this)) {
  // With Qt::Popup the frame closes on a pick, or on a click outside it. WA_DeleteOnClose then
  // schedules its deletion, so no caller keeps or frees the popup.
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(1, 1, 1, 1);
  lay->addWidget(list_);
  list_->setFrameStyle(QFrame::NoFrame);
  list_->setUniformItemSizes(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setTextElideMode(Qt::ElideRight);

  // The column's filter now in force decides which entry starts as the current item, so Enter
  // right away re-picks the active choice.
  const TColumnFilter current = grid->ColumnFilter(column);
  auto add = [&](const QString& text, Entry kind, bool selected) {
    auto* item = new QListWidgetItem(text, list_);
    // The entry kind travels with the item in Qt::UserRole, so Picked reads it back and need not
    // know that value rows begin after the four fixed entries.
    item->setData(Qt::UserRole, static_cast<int>(kind));
    if (selected) list_->setCurrentItem(item);
  };
  add(BuiltInText("cxSFilterBoxAllCaption"), All, !current.IsActive());
  add(BuiltInText("cxSFilterBoxCustomCaption"), Custom, current.kind == TColumnFilter::Kind::Custom);
  add(BuiltInText("cxSFilterBoxBlanksCaption"), Blanks, current.kind == TColumnFilter::Kind::Blanks);
  add(BuiltInText("cxSFilterBoxNonBlanksCaption"), NonBlanks, current.kind == TColumnFilter::Kind::NonBlanks);
  // A value row is current only when a Value filter is active and its stored text equals this
  // value exactly.
  for (const QString& v : grid->FilterValues(column))
    add(v, Value, current.kind == TColumnFilter::Kind::Value && current.value == v);

  // itemClicked is the only signal wired. Keyboard picks go through keyPressEvent and programmatic
  // ones through Pick, and all three reach Picked.
  connect(list_, &QListWidget::itemClicked, this, &TFilterPopup::Picked);

  // Wide enough for the longest entry (within reason), tall enough for fifteen.
  const QFontMetrics fm(list_->font());
  int w = 0;
  for (int i = 0; i < list_->count(); ++i) w = std::max(w, fm.horizontalAdvance(list_->item(i)->text()));
  // The row height is the larger of the font's height plus two and the list's own hint for row 0,
  // so styled rows are not cut off.
  const int rowH = std::max(fm.height() + 2, list_->sizeHintForRow(0));
  const int rows = std::min(list_->count(), 15);
  // Example: the widest text is 200 px and the header is 150 px wide, so the width is clamp(240,
  // 150, 420) = 240. With 20 entries the height is 15 * rowH + 6, and the list scrolls for the
  // rest.
  resize(std::clamp(w + 40, std::max(120, grid->ColumnHeaderRect(column).width()), 420), rows * rowH + 6);
}

// An out-of-range row gives a null item, so nothing happens and the popup stays open.
void TFilterPopup::Pick(int row) {
  if (QListWidgetItem* item = list_->item(row)) Picked(item);
}

void TFilterPopup::Picked(QListWidgetItem* item) {
  if (!item) return;
  const auto kind = static_cast<Entry>(item->data(Qt::UserRole).toInt());
  // The grid, column and text are copied before close(), so the switch below reads nothing from a
  // popup that WA_DeleteOnClose has already scheduled for deletion.
  TBandedGridView* grid = grid_;
  TGridColumn* column = column_;
  const QString text = item->text();
  close();
  switch (kind) {
    // A default TColumnFilter is the inactive kind that the All entry is selected for, so picking
    // All clears the column's filter.
    case All: grid->SetColumnFilter(column, TColumnFilter()); break;
    // The custom dialog is opened only after this popup has closed.
    case Custom: grid->ShowCustomFilterDialog(column); break;
    case Blanks: grid->SetColumnFilter(column, TColumnFilter::OfKind(TColumnFilter::Kind::Blanks)); break;
    case NonBlanks: grid->SetColumnFilter(column, TColumnFilter::OfKind(TColumnFilter::Kind::NonBlanks)); break;
    case Value: grid->SetColumnFilter(column, TColumnFilter::OfValue(text)); break;
  }
}

void TFilterPopup::keyPressEvent(QKeyEvent* event) {
  // Enter and Return pick the current item. If no item is current, Picked gets null and returns.
  // All other keys keep QFrame's handling.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Picked(list_->currentItem());
    return;
  }
  QFrame::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------
// Custom filter dialog

namespace {

// The order fixes the combo rows. Row 0 of the first operator box is Equal, which Select falls
// back to; the second box has an empty "none" row first.
constexpr TFilterOperator kOperators[] = {
    TFilterOperator::Equal,      TFilterOperator::NotEqual,  TFilterOperator::Less,        TFilterOperator::LessEqual,
    TFilterOperator::Greater,    TFilterOperator::GreaterEqual, TFilterOperator::Like,     TFilterOperator::NotLike,
    TFilterOperator::BeginsWith, TFilterOperator::EndsWith,  TFilterOperator::Contains,    TFilterOperator::NotContains,
    TFilterOperator::IsNull,     TFilterOperator::IsNotNull};

// Each row's data is the operator's integer value. The "none" row carries -1, which Filter tests
// for.
void FillOperators(QComboBox* box, bool withNone) {
  if (withNone) box->addItem(QString(), -1);
  for (TFilterOperator op : kOperators) box->addItem(BuiltInText(FilterOperatorTextName(op)), static_cast<int>(op));
}

// findData gives -1 for a missing value, so the box falls back to its first row instead of showing
// no selection.
void Select(QComboBox* box, int data) { box->setCurrentIndex(std::max(0, box->findData(data))); }

} // namespace

TCustomFilterDialog::TCustomFilterDialog(TBandedGridView* grid, TGridColumn* column)
    : QDialog(grid), grid_(grid), column_(column) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(BuiltInText("cxSFilterDialogCaption"));
  auto* lay = new QGridLayout(this);
  lay->addWidget(new QLabel(BuiltInText("cxSFilterDialogRows"), this), 0, 0, 1, 2);
  auto* caption = new QLabel(column->Caption(), this);
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);
  lay->addWidget(caption, 1, 0, 1, 2);
  op1_ = new QComboBox(this);
  op2_ = new QComboBox(this);
  value1_ = new QComboBox(this);
  value2_ = new QComboBox(this);
  FillOperators(op1_, false);
  FillOperators(op2_, true);
  const QStringList values = grid->FilterValues(column);
  // Both value boxes offer the column's values but accept free text. With NoInsert, typed text is
  // not added to the list, and an index of -1 starts each box empty.
  for (QComboBox* v : {value1_, value2_}) {
    v->setEditable(true);
    v->addItems(values);
    v->setCurrentIndex(-1);
    v->setMinimumWidth(180);
    v->setInsertPolicy(QComboBox::NoInsert);
  }
  lay->addWidget(op1_, 2, 0);
  lay->addWidget(value1_, 2, 1);
  auto* join = new QWidget(this);
  auto* joinLay = new QHBoxLayout(join);
  joinLay->setContentsMargins(0, 0, 0, 0);
  and_ = new QRadioButton(BuiltInText("cxSFilterDialogOperationAnd"), join);
  or_ = new QRadioButton(BuiltInText("cxSFilterDialogOperationOr"), join);
  // The join defaults to "and". Only a loaded custom filter with orJoin set switches it to "or".
  and_->setChecked(true);
  joinLay->addWidget(and_);
  joinLay->addWidget(or_);
  joinLay->addStretch();
  lay->addWidget(join, 3, 0, 1, 2);
  lay->addWidget(op2_, 4, 0);
  lay->addWidget(value2_, 4, 1);
  lay->addWidget(new QLabel(BuiltInText("cxSFilterDialogSingleCharacter"), this), 5, 0, 1, 2);
  lay->addWidget(new QLabel(BuiltInText("cxSFilterDialogCharactersSeries"), this), 6, 0, 1, 2);
  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(BuiltInText("cxSFilterDialogOK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(BuiltInText("cxSFilterDialogCancel"), QDialogButtonBox::RejectRole);
  ok_->setDefault(true);
  lay->addWidget(buttons, 7, 0, 1, 2);
  // OK goes through Apply, which sets the filter and then accepts. Cancel only rejects, so the
  // column's filter is left as it was.
  connect(buttons, &QDialogButtonBox::accepted, this, &TCustomFilterDialog::Apply);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  const TColumnFilter current = grid->ColumnFilter(column);
  // A custom filter reloads both rows and its join. A missing second condition leaves op2_ on its
  // empty "none" row.
  if (current.kind == TColumnFilter::Kind::Custom) {
    Select(op1_, static_cast<int>(current.first.op));
    value1_->setEditText(current.first.value);
    if (current.second) {
      Select(op2_, static_cast<int>(current.second->op));
      value2_->setEditText(current.second->value);
    }
    or_->setChecked(current.orJoin);
  } else if (current.kind == TColumnFilter::Kind::Value) {
    value1_->setEditText(current.value);
  }
}

TColumnFilter TCustomFilterDialog::Filter() const {
  TFilterCondition a{static_cast<TFilterOperator>(op1_->currentData().toInt()), value1_->currentText()};
  std::optional<TFilterCondition> b;
  // The "none" row (-1) means one condition only; in that case value2_'s text is ignored.
  if (op2_->currentData().toInt() >= 0) b = TFilterCondition{static_cast<TFilterOperator>(op2_->currentData().toInt()), value2_->currentText()};
  return TColumnFilter::OfCondition(a, b, or_->isChecked());
}

void TCustomFilterDialog::Apply() {
  grid_->SetColumnFilter(column_, Filter());
  accept();
}

// ---------------------------------------------------------------------------------------
// Column chooser

TColumnChooser::TColumnChooser(TBandedGridView* grid, TColumnDragTarget* dragTarget)
    : QWidget(grid, Qt::Tool), grid_(grid), dragTarget_(dragTarget), tabs_(new QTabWidget(this)), list_(new QListWidget), hint_(new QLabel(this)) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(4, 4, 4, 4);
  lay->addWidget(tabs_);
  lay->addWidget(hint_);
  hint_->setWordWrap(true);
  // list_ is created without a parent, and addTab reparents it into the tab widget.
  tabs_->addTab(list_, QString());
  // Mouse events reach the list's viewport, not the list itself, so that is the object filtered.
  list_->viewport()->installEventFilter(this);
  resize(220, 300);
  // The captions come first, then the column list. Both can be re-run alone when texts or columns
  // change.
  RefreshTexts();
  Refresh();
}

void TColumnChooser::RefreshTexts() {
  setWindowTitle(BuiltInText("scxGridCustomizationFormCaption"));
  tabs_->setTabText(0, BuiltInText("scxGridCustomizationFormColumnsPageCaption"));
  hint_->setText(BuiltInText("scxGridCustomizationFormHint"));
}

void TColumnChooser::Refresh() {
  // Clearing the list destroys every item, so the press and drag state must be dropped too, or
  // pressed_ would point at a deleted item.
  pressed_ = nullptr;
  dragging_ = false;
  list_->clear();
  for (int i = 0; i < grid_->ColumnCount(); ++i) {
    TGridColumn* c = grid_->Column(i);
    // Only columns that are hidden and may be customised are listed. Visible columns are handled
    // by dragging their headers instead.
    if (c->Visible() || !c->VisibleForCustomization()) continue;
    auto* item = new QListWidgetItem(c->Caption(), list_);
    // The grid's column index is stored because sortItems reorders the rows by caption, so a row's
    // position no longer matches a column.
    item->setData(Qt::UserRole, i);
  }
  list_->sortItems();
}

// The stored index is range-checked against the grid's current column count, because columns may
// have changed since the last Refresh.
TGridColumn* TColumnChooser::ColumnOf(QListWidgetItem* item) const {
  if (!item) return nullptr;
  const int i = item->data(Qt::UserRole).toInt();
  return i >= 0 && i < grid_->ColumnCount() ? grid_->Column(i) : nullptr;
}

bool TColumnChooser::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_->viewport()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() == Qt::LeftButton) {
        // Pressing on empty space stores null, so the moves that follow never start a drag.
        pressed_ = list_->itemAt(me->position().toPoint());
        pressPos_ = me->position().toPoint();
        dragging_ = false;
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (!(me->buttons() & Qt::LeftButton) || !pressed_) break;
      // A drag starts only after the mouse travels the platform's start-drag distance, measured in
      // Manhattan length, from the press point. Smaller moves still count as clicks.
      if (!dragging_ && (me->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance())
        dragging_ = true;
      if (dragging_) {
        if (TGridColumn* c = ColumnOf(pressed_)) dragTarget_->DragMove(c, me->globalPosition().toPoint());
        // During a drag each move is consumed, so the list does not also run its own
        // selection-by-drag.
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (dragging_ && me->button() == Qt::LeftButton) {
        TGridColumn* c = ColumnOf(pressed_);
        // The state is reset before DragDrop, so it is already clean if dropping the column
        // rebuilds this list.
        pressed_ = nullptr;
        dragging_ = false;
        if (c) dragTarget_->DragDrop(c, me->globalPosition().toPoint());
        return true;
      }
      // A release without a drag is passed on, so the list still handles it as an ordinary click.
      pressed_ = nullptr;
      break;
    }
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (TGridColumn* c = ColumnOf(list_->itemAt(me->position().toPoint()))) {
        // pressed_ is cleared first, because showing the column can rebuild the list and delete
        // that item.
        pressed_ = nullptr;
        c->SetVisible(true);  // the grid refreshes this list
        return true;
      }
      break;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace controls
