/*
 * Shows a table as a wrapped, styled tree over a TDataTreeModel and keeps the focused node and the
 * table's cursor in step. Focus moves made by the user reach the table through currentChanged.
 * Cursor moves made by the table arrive as CurrentRowChanged and are applied with syncing_ set, so
 * they are not written back. Around each model reset, the keys of open nodes are saved and
 * reopened, and the table's current row is focused again. The incremental search keeps incText_
 * and incRow_, which the delegate reads to mark the matched prefix.
 */
#include "controls/tree_list.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <string_view>

#include "controls/text_wrap.h"
#include "controls/tree_model.h"
#include "memdata/collation.h"
#include "memdata/dataset.h"

namespace controls {

namespace {
// Padding inside each cell, on both sides: horizontal here and vertical below. Size hints,
// painting and the tooltip check all subtract the same amounts.
constexpr int kHPad = 3;
constexpr int kVPad = 2;
} // namespace

// Draws a node's text wrapped onto the tree's line limit, in the tree's styles, with the
// incremental search's match marked.
class TTreeListDelegate : public QStyledItemDelegate {
public:
  explicit TTreeListDelegate(TDBTreeList* tree) : QStyledItemDelegate(tree), tree_(tree) {}

  QFont ContentFont() const { return tree_->content_.Font().value_or(tree_->font()); }

  // Width left for text. For the column shown first, the indentation is taken off. Example: a
  // width of 200, indentation 20, level 1 with root decoration gives 200 - 2*20 - 2*3 = 154. The
  // result is at least 8.
  int TextWidth(const QModelIndex& index) const {
    int w = tree_->columnWidth(index.column());
    // The logical column at visual position 0 is the one that carries the indentation and the
    // branch marks.
    if (index.column() == tree_->header()->logicalIndex(0)) {
      const int level = tree_->model_->Level(index) + (tree_->rootIsDecorated() ? 1 : 0);
      w -= level * tree_->indentation();
    }
    return std::max(8, w - 2 * kHPad);
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const QFont f = ContentFont();
    const QFontMetrics fm(f);
    const QString text = index.data().toString();
    // The height follows the wrapped line count, so each row can have its own height.
    const int lines = WrappedLineCount(text, f, fm, TextWidth(index), tree_->maxLines_);
    return QSize(TextWidth(index) + 2 * kHPad, lines * fm.height() + 2 * kVPad);
  }

  // Styles stack up: palette colours and font, then the content style, then, for a selected row,
  // the highlight colours, then the selection style. A row in an unfocused view uses the inactive
  // style, or the selection style when no inactive style is set.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const bool active = option.state & QStyle::State_Active;
    TResolvedStyle base;
    base.color = tree_->palette().color(QPalette::Base);
    base.textColor = tree_->palette().color(QPalette::Text);
    base.font = tree_->font();
    TResolvedStyle st = Resolve(base, tree_->content_);
    if (selected) {
      TResolvedStyle sel = st;
      sel.color = tree_->palette().color(active ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
      sel.textColor = tree_->palette().color(active ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText);
      st = Resolve(sel, active || tree_->inactive_.IsEmpty() ? tree_->selection_ : tree_->inactive_);
    }
    p->save();
    p->fillRect(option.rect, st.color);
    const QRect tr = option.rect.adjusted(kHPad, kVPad, -kHPad, -kVPad);
    const QString text = index.data().toString();
    const QFontMetrics fm(st.font);
    const TWrappedText wrapped = WrapText(text, st.font, tr.width(), tree_->maxLines_);
    p->setFont(st.font);
    p->setPen(st.textColor);
    const int total = static_cast<int>(wrapped.lines.size()) * fm.height();
    // Centres the block of lines vertically. A block taller than the cell starts at the top.
    int y = tr.top() + std::max(0, (tr.height() - total) / 2);
    const int firstY = y;
    for (const QString& line : wrapped.lines) {
      p->drawText(QRect(tr.left(), y, tr.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += fm.height();
    }
    // The mark is drawn only on the row the search matched, in the first visual column, and only
    // over the first wrapped line.
    if (!tree_->incText_.isEmpty() && tree_->model_->RowOfIndex(index) == tree_->incRow_ &&
        index.column() == tree_->header()->logicalIndex(0) && !wrapped.lines.isEmpty()) {
      const TResolvedStyle inc = Resolve(st, tree_->incSearch_);
      // The marked prefix is as long as the typed text, but no longer than the first line.
      const QString part = wrapped.lines.front().left(std::min(tree_->incText_.size(), wrapped.lines.front().size()));
      const QRect pr(tr.left(), firstY, QFontMetrics(inc.font).horizontalAdvance(part), fm.height());
      // A search style with no colour only changes the font and the text colour of the prefix.
      if (tree_->incSearch_.Color()) p->fillRect(pr, inc.color);
      p->setFont(inc.font);
      p->setPen(inc.textColor);
      p->drawText(pr, Qt::AlignLeft | Qt::AlignVCenter, part);
    }
    p->restore();
  }

  // Shows the whole text as a tooltip only when wrapping cut it. Returning true in both cases
  // keeps the base class from showing the model's ToolTipRole text as well.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data().toString();
    if (WrapText(text, ContentFont(), option.rect.width() - 2 * kHPad, tree_->maxLines_).truncated) {
      QToolTip::showText(event->globalPos(), text, view, option.rect);
    } else {
      QToolTip::hideText();
    }
    return true;
  }

private:
  TDBTreeList* tree_;
};

// Row heights are not uniform because wrapping makes them vary. The horizontal scroll bar is off
// because text wraps to the width instead.
TDBTreeList::TDBTreeList(QWidget* parent) : QTreeView(parent), model_(new TDataTreeModel(this)), delegate_(new TTreeListDelegate(this)) {
  setModel(model_);
  setItemDelegate(delegate_);
  header()->hide();
  header()->setStretchLastSection(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAllColumnsShowFocus(true);
  setUniformRowHeights(false);
  setWordWrap(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setDragEnabled(false);
  connect(model_, &QAbstractItemModel::modelReset, this, &TDBTreeList::OnModelReset);
  // Before a re-read the model still holds the old tree: note which nodes are open, by key.
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    // Before the first non-empty fill, nothing is saved, so OnModelReset's first-time expansion
    // decides what is open.
    if (!filledOnce_) return;
    expandedKeys_.clear();
    for (int row : model_->RowsInTreeOrder())
      if (isExpanded(model_->IndexOfRow(row))) expandedKeys_.insert(model_->KeyOfRow(row));
  });
  connect(model_, &TDataTreeModel::CurrentRowChanged, this, &TDBTreeList::OnTableMoved);
}

TDBTreeList::~TDBTreeList() = default;

void TDBTreeList::SetDataSource(memdata::TDataSource* source) { model_->SetDataSource(source); }
void TDBTreeList::SetKeyFieldName(std::string name) { model_->SetKeyFieldName(std::move(name)); }
void TDBTreeList::SetParentFieldName(std::string name) { model_->SetParentFieldName(std::move(name)); }

void TDBTreeList::SetColumns(std::vector<TTreeListColumn> columns) {
  columns_ = std::move(columns);
  std::vector<std::string> shown;
  for (const auto& c : columns_)
    if (c.visible) shown.push_back(c.fieldName);
  // Only visible fields reach the model. Setting them rebuilds the model, so column positions
  // match the visible list.
  model_->SetFieldNames(std::move(shown));
  ApplyColumns();
}

void TDBTreeList::ApplyColumns() {
  // Stretching each section makes the visible columns share the view's width.
  for (int i = 0; i < model_->columnCount(); ++i) header()->setSectionResizeMode(i, QHeaderView::Stretch);
}

void TDBTreeList::SetMaxLines(int lines) {
  maxLines_ = std::max(1, lines);
  // Relayout asks for new size hints, because the row heights depend on the line limit.
  doItemsLayout();
}

void TDBTreeList::SetIncSearchField(std::string name) {
  // Clears the match first, so the marked row never belongs to another field's search.
  CancelIncSearch();
  incField_ = std::move(name);
}

void TDBTreeList::CancelIncSearch() {
  if (incText_.isEmpty()) return;
  incText_.clear();
  incRow_ = -1;
  viewport()->update();
}

void TDBTreeList::SetContentStyle(const TStyle& style) {
  content_ = style;
  ApplyPalette();
}

void TDBTreeList::SetSelectionStyle(const TStyle& style) {
  selection_ = style;
  ApplyPalette();
}

void TDBTreeList::SetInactiveSelectionStyle(const TStyle& style) {
  inactive_ = style;
  ApplyPalette();
}

void TDBTreeList::SetIncSearchStyle(const TStyle& style) {
  incSearch_ = style;
  viewport()->update();
}

// The content colour fills both Base and Window, so the empty area under the rows matches the
// cells. Relayout follows because the styles' fonts change the row heights.
void TDBTreeList::ApplyPalette() {
  QPalette pal = palette();
  if (content_.Color()) {
    pal.setColor(QPalette::Base, *content_.Color());
    pal.setColor(QPalette::Window, *content_.Color());
  }
  if (content_.TextColor()) pal.setColor(QPalette::Text, *content_.TextColor());
  // The branch area of a selected row takes the palette's colours; keep them the style's.
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    const TStyle& s = group == QPalette::Active || inactive_.IsEmpty() ? selection_ : inactive_;
    if (s.Color()) pal.setColor(group, QPalette::Highlight, *s.Color());
    if (s.TextColor()) pal.setColor(group, QPalette::HighlightedText, *s.TextColor());
  }
  setPalette(pal);
  doItemsLayout();
}

// An invalid current index gives -1 through RowOfIndex.
int TDBTreeList::FocusedRow() const { return model_->RowOfIndex(currentIndex()); }

void TDBTreeList::SetFocusedRow(int row) { FocusRow(row); }

// Uses the node's column-0 sibling, which is the first visible field, whatever column was passed
// in.
QString TDBTreeList::NodeText(const QModelIndex& node) const { return model_->index(node.row(), 0, node.parent()).data().toString(); }

// Opens every ancestor first, so the node is visible before it is made current and scrolled to. A
// row with no node is ignored.
void TDBTreeList::FocusRow(int row) {
  const QModelIndex idx = model_->IndexOfRow(row);
  if (!idx.isValid()) return;
  for (QModelIndex p = idx.parent(); p.isValid(); p = p.parent()) expand(p);
  setCurrentIndex(idx);
  scrollTo(idx);
}

// The order matters. The columns are reapplied because their number may have changed. The search
// is cancelled because incRow_ belonged to the old tree. Then the nodes are reopened by key, and
// finally the table's current row is focused without writing it back.
void TDBTreeList::OnModelReset() {
  ApplyColumns();
  CancelIncSearch();
  // Nodes open before the re-read open again; the first time, the first level shows open, so
  // the user sees the nodes under the top one.
  if (!filledOnce_ && model_->rowCount() > 0) {
    filledOnce_ = true;
    // Each top-level node's key is taken from column 0 of the root level.
    for (int i = 0; i < model_->rowCount(); ++i) expandedKeys_.insert(model_->KeyOfRow(model_->RowOfIndex(model_->index(i, 0))));
  }
  for (const std::string& key : expandedKeys_) {
    // Keys that no longer exist give -1 and are skipped.
    const int r = model_->RowOfKey(key);
    if (r >= 0) expand(model_->IndexOfRow(r));
  }
  const int row = model_->CurrentRow();
  if (row >= 0) {
    // Restores the earlier value instead of clearing it, so nested syncing calls stay correct.
    const bool was = syncing_;
    syncing_ = true;
    FocusRow(row);
    syncing_ = was;
  }
}

void TDBTreeList::OnTableMoved(int row) {
  // Nothing to do when the table moved onto the node that already has focus.
  if (row == FocusedRow()) return;
  const bool was = syncing_;
  syncing_ = true;
  FocusRow(row);
  syncing_ = was;
}

void TDBTreeList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTreeView::currentChanged(current, previous);
  // Moving away from the matched row ends the search. IncSearch sets incRow_ before focusing, so
  // its own move keeps the match.
  if (model_->RowOfIndex(current) != incRow_) CancelIncSearch();
  // When the table is not the one driving the move, it follows the new node.
  if (!syncing_) model_->SetCurrentRow(model_->RowOfIndex(current));
  emit FocusedNodeChanged(previous, current);
}

// The search field's value for a table row. It is empty when there is no active table, the field
// is missing, or the row is out of range.
QString TDBTreeList::SearchText(int row) const {
  memdata::TDataSet* ds = model_->ActiveDataSet();
  if (!ds) return {};
  memdata::TField* f = ds->FindField(incField_);
  if (!f || row < 0 || row >= ds->RecordCount()) return {};
  return QString::fromStdString(ds->GetValueAt(row, *f).AsString());
}

namespace {

// Whether a name begins with the typed text by the tables' own comparison with case ignored,
// as Locate compares a partial key: "кам'я" finds "Кам’янка" whichever apostrophe either has.
bool BeginsWith(const QString& name, const QString& typed) {
  // A shorter name cannot start with the typed text. Otherwise only the name's first typed.size()
  // UTF-16 units are compared.
  if (name.size() < typed.size()) return false;
  auto view = [](const QString& s, qsizetype n) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(n));
  };
  return memdata::CompareUtf16(view(name, typed.size()), view(typed, typed.size()), true) == 0;
}

} // namespace

// Walks the nodes in tree order, starting at the focused node, or the one after it when
// includeCurrent is false, and wraps around. Example: order [5,2,7] with row 2 focused and
// includeCurrent false checks 7, then 5, then 2. When nothing matches, it beeps and leaves
// incText_ unchanged, so the typed text is dropped.
bool TDBTreeList::IncSearch(const QString& text, bool includeCurrent) {
  const std::vector<int> order = model_->RowsInTreeOrder();
  if (order.empty()) return false;
  const auto cur = std::find(order.begin(), order.end(), FocusedRow());
  // When nothing is focused, or the focused row is not in the tree, the walk starts at the first
  // node.
  const int start = cur == order.end() ? 0 : static_cast<int>(cur - order.begin()) + (includeCurrent ? 0 : 1);
  const int n = static_cast<int>(order.size());
  for (int k = 0; k < n; ++k) {
    const int row = order[static_cast<std::size_t>((start + k) % n)];
    if (BeginsWith(SearchText(row), text)) {
      // These are set before FocusRow, because currentChanged cancels the search when the new row
      // differs from incRow_.
      incText_ = text;
      incRow_ = row;
      FocusRow(row);
      viewport()->update();
      return true;
    }
  }
  QApplication::beep();
  return false;
}

void TDBTreeList::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  // A printable key without Ctrl, Alt or Meta extends the search text; Shift is allowed. The
  // current node is checked first, so it keeps focus while it still matches.
  if (!incField_.empty() && plain && !text.isEmpty() && text.at(0).isPrint()) {
    IncSearch(incText_ + text, true);
    return;
  }
  // Backspace shortens the text but does not search again. The mark stays on the same row until
  // the text is empty.
  if (event->key() == Qt::Key_Backspace && !incText_.isEmpty()) {
    incText_.chop(1);
    if (incText_.isEmpty()) incRow_ = -1;
    viewport()->update();
    return;
  }
  if (event->key() == Qt::Key_Escape && !incText_.isEmpty()) {
    CancelIncSearch();
    return;
  }
  // Any other key ends the search and then gets the tree's normal handling, such as moving with
  // the arrow keys.
  CancelIncSearch();
  QTreeView::keyPressEvent(event);
}

void TDBTreeList::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  // Row heights depend on the width through wrapping.
  doItemsLayout();
}

void TDBTreeList::focusInEvent(QFocusEvent* event) {
  QTreeView::focusInEvent(event);
  // Repaints because paint picks the active or the inactive selection style from the focus state.
  viewport()->update();
}

void TDBTreeList::focusOutEvent(QFocusEvent* event) {
  QTreeView::focusOutEvent(event);
  viewport()->update();
}

} // namespace controls
