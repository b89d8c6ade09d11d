// The grid view's input: hit testing, clicks, header dragging (moving, grouping, hiding),
// resizing, the keyboard with incremental search, the wheel and cell hints.
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

#include "controls/builtin_text.h"
#include "controls/data_model.h"
#include "controls/grid_popups.h"
#include "controls/grid_view_p.h"
#include "controls/text_wrap.h"

namespace controls {

namespace {
// Pixels on either side of a right edge that still count as that edge for resizing. Band hit tests
// also widen a band's span by this much on both sides, while column hit tests widen only to the
// right.
constexpr int kEdgeSlop = 3;
}

// The areas are tested from the top down: group-by box, header strip (headerTop_ up to rowsTop_),
// rows, footer, filter panel. The first area that holds the point decides. A point in none of them
// returns a default Hit. Inside the group-by box, a point on no button still reports GroupByBox,
// with no column.
TGridViewPrivate::Hit TGridViewPrivate::HitTest(const QPoint& pos) const {
  Hit hit;
  if (groupByBox_ && GroupByBoxRect().contains(pos)) {
    hit.kind = HitKind::GroupByBox;
    for (int L = 0; L < GroupLevels(); ++L) {
      if (!At(groupButtonRects_, L).contains(pos)) continue;
      hit.kind = HitKind::GroupButton;
      hit.level = L;
      // The button's column comes from the grouping level's column index, so the group-by box and
      // a header drag refer to the same column object.
      hit.column = Col(At(records_.GroupColumns(), L));
      break;
    }
    return hit;
  }
  if (pos.y() >= headerTop_ && pos.y() < rowsTop_) return HitTestHeaders(pos);
  if (RowsRect().contains(pos)) return HitTestRows(pos);
  if (footer_ && FooterRect().contains(pos)) {
    hit.kind = HitKind::Footer;
    hit.column = ColumnAtX(pos.x());
    return hit;
  }
  // The close box's hit area is grown by 2 px on every side, so a press just outside the 13-px
  // glyph still clears the filters.
  if (filterPanelHeight_ && FilterPanelRect().contains(pos))
    hit.kind = FilterPanelCloseRect().adjusted(-2, -2, 2, 2).contains(pos) ? HitKind::FilterPanelClose : HitKind::FilterPanel;
  return hit;
}

// Points above headerTop_ + bandHeaderHeight_ belong to the band row, and the rest of the strip to
// column headers. A point in the band row that touches no band returns an empty Hit, never a
// column header.
TGridViewPrivate::Hit TGridViewPrivate::HitTestHeaders(const QPoint& pos) const {
  Hit hit;
  if (pos.y() < headerTop_ + bandHeaderHeight_) {
    for (const auto& b : bands_) {
      const QRect r = BandHeaderRect(b.get());
      // The band's span is widened by kEdgeSlop on both sides. Bands are placed left to right in
      // bands_ order, so the left band's edge zone is reached before the next band's first pixels
      // and claims them.
      if (r.isEmpty() || pos.x() < r.left() - kEdgeSlop || pos.x() > r.right() + kEdgeSlop) continue;
      // The edge test comes before containment, so a press within 3 px of a resizable band's right
      // edge starts a resize rather than a move.
      if (b->resizable_ && std::abs(pos.x() - r.right()) <= kEdgeSlop) {
        hit.kind = HitKind::BandEdge;
        hit.band = b.get();
        return hit;
      }
      if (r.contains(pos)) {
        hit.kind = HitKind::BandHeader;
        hit.band = b.get();
        return hit;
      }
    }
    return hit;
  }
  for (TGridColumn* c : q->DisplayedColumns()) {
    const QRect r = ColumnHeaderRect(c);
    // Only the right side is widened. A boundary between two columns therefore belongs to the left
    // column's edge zone, and the right column starts at its own r.left().
    if (r.isEmpty() || pos.x() < r.left() || pos.x() > r.right() + kEdgeSlop) continue;
    // For a column without horzSizing_, the edge zone falls through: inside the rectangle it is a
    // header hit, and past the right edge the next column is tried.
    if (c->horzSizing_ && std::abs(pos.x() - r.right()) <= kEdgeSlop) {
      hit.kind = HitKind::ColumnEdge;
      hit.column = c;
      hit.band = c->band_;
      return hit;
    }
    if (!r.contains(pos)) continue;
    hit.column = c;
    hit.band = c->band_;
    hit.kind = FilterButtonShown(c) && FilterButtonRect(c).contains(pos) ? HitKind::FilterButton : HitKind::ColumnHeader;
    // The button shows only under the pointer, so a press on its place opens the list too.
    if (hit.kind == HitKind::ColumnHeader && filterButtons_ && c->filterable_ && model_->ActiveDataSet() &&
        FilterButtonRect(c).contains(pos))
      hit.kind = HitKind::FilterButton;
    return hit;
  }
  return hit;
}

// Walks down from top_, adding each record's height and its trailer (group footers) to y. A point
// that lands in a record's trailer moves y past it, so the loop condition fails and no record is
// returned.
TGridViewPrivate::Hit TGridViewPrivate::HitTestRows(const QPoint& pos) const {
  Hit hit;
  int y = rowsTop_;
  for (int r = top_; r < records_.RecordCount() && y <= pos.y(); ++r) {
    const int h = RecordHeight(r);
    if (pos.y() >= y + h) {
      y += h + RecordTrailerHeight(r);
      continue;
    }
    hit.record = r;
    // The indicator is tested before the group check, so it wins on group rows too. Group rows get
    // no column, because their text spans the whole row.
    if (pos.x() < IndicatorWidth()) {
      hit.kind = HitKind::Indicator;
    } else if (records_.IsGroupRecord(r)) {
      hit.kind = ExpandButtonRect(r).adjusted(-2, -2, 2, 2).contains(pos) ? HitKind::ExpandButton : HitKind::Record;
    } else {
      hit.kind = HitKind::Record;
      hit.column = ColumnAtX(pos.x());
    }
    return hit;
  }
  return hit;
}

// The displayed column under a point of the viewport, or none.
TGridColumn* TGridViewPrivate::ColumnAtX(int x) const {
  // Every displayed column is checked and the last one whose half-open span holds x is kept. For
  // example, left 100 and w_ 50 cover x 100 through 149. A hidden column has w_ 0 and never
  // matches.
  TGridColumn* found = nullptr;
  for (TGridColumn* c : q->DisplayedColumns()) {
    const int left = BandsLeft() + c->band_->x_ + c->x_;
    if (x >= left && x < left + c->w_) found = c;
  }
  return found;
}

void TGridViewPrivate::MousePress(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const Hit hit = HitTest(pos);
  // Focus is taken first, so CellStyle's hasFocus test paints the selection as active straight
  // away, even for presses that do nothing else.
  q->setFocus(Qt::MouseFocusReason);
  // The right button only opens the menu for the area under the point, or focuses a record, and it
  // never starts a drag.
  if (event->button() == Qt::RightButton) {
    const QPoint global = event->globalPosition().toPoint();
    switch (hit.kind) {
      case HitKind::ColumnHeader:
      case HitKind::ColumnEdge:
      case HitKind::FilterButton: ShowHeaderMenu(hit.column, global); break;
      case HitKind::Footer:
        if (hit.column) ShowFooterMenu(hit.column, global);
        break;
      case HitKind::GroupByBox:
      case HitKind::GroupButton: ShowGroupByBoxMenu(global); break;
      case HitKind::Record:
      case HitKind::ExpandButton: q->SetFocusedRecord(hit.record); break;
      default: break;
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // Resize drags are marked started at once. Column and band moves stay unstarted until MouseMove
  // sees enough travel, so a press and release without travel counts as a click.
  drag_ = Drag();
  drag_.pressPos = pos;
  drag_.pos = pos;
  switch (hit.kind) {
    case HitKind::ColumnEdge:
      drag_.kind = DragKind::ColumnResize;
      drag_.column = hit.column;
      drag_.startWidth = hit.column->w_;
      drag_.started = true;
      break;
    case HitKind::BandEdge:
      drag_.kind = DragKind::BandResize;
      drag_.band = hit.band;
      drag_.startWidth = hit.band->w_;
      drag_.started = true;
      break;
    case HitKind::ColumnHeader:
      drag_.kind = DragKind::Column;
      drag_.source = DragSource::Header;
      drag_.column = hit.column;
      // pressedColumn_ gives the header its pressed look until the drag really starts or the
      // button is released.
      pressedColumn_ = hit.column;
      q->viewport()->update();
      break;
    case HitKind::GroupButton:
      drag_.kind = DragKind::Column;
      drag_.source = DragSource::GroupBox;
      drag_.column = hit.column;
      break;
    case HitKind::BandHeader:
      // A band that is not movable leaves the drag kind None, so moving the mouse afterwards does
      // nothing.
      if (hit.band->movable_) {
        drag_.kind = DragKind::Band;
        drag_.band = hit.band;
      }
      break;
    case HitKind::FilterButton:
      ShowFilterPopup(hit.column);
      break;
    case HitKind::ExpandButton:
      q->SetFocusedRecord(hit.record);
      SetRecordExpanded(hit.record, !records_.RecordExpanded(hit.record));
      break;
    case HitKind::Record:
    case HitKind::Indicator:
      q->SetFocusedRecord(hit.record);
      break;
    case HitKind::FilterPanelClose:
      q->ClearFilters();
      break;
    default: break;
  }
}

void TGridViewPrivate::MouseMove(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if ((event->buttons() & Qt::LeftButton) && drag_.kind != DragKind::None) {
    drag_.pos = pos;
    if (drag_.kind == DragKind::ColumnResize) {
      TGridColumn* c = drag_.column;
      // The new width is the start width plus the horizontal travel, with minWidth_ as the floor.
      // For example, width 80 pressed at x 200 and dragged to x 170 gives 50, which is raised to a
      // minWidth_ of 60.
      c->width_ = std::max(c->minWidth_, drag_.startWidth + pos.x() - drag_.pressPos.x());
      // A band width_ of 0 makes LayoutColumns skip fitting this band's columns into a fixed band
      // width. pinned_ keeps this column's width when autoWidth_ rescales the others.
      c->band_->width_ = 0;  // the band follows the columns the user sizes
      pinned_ = c;
      Changed(Change::Layout);
      return;
    }
    if (drag_.kind == DragKind::BandResize) {
      TGridBand* b = drag_.band;
      int minW = 0;
      for (TGridColumn* c : q->DisplayedColumns())
        if (c->band_ == b) minW += c->horzSizing_ ? c->minWidth_ : c->w_;
      b->width_ = std::max({minW, 8, drag_.startWidth + pos.x() - drag_.pressPos.x()});
      Changed(Change::Layout);
      return;
    }
    // Manhattan distance against the platform's drag threshold. Until it is reached, no drop
    // target is computed.
    if (!drag_.started && (pos - drag_.pressPos).manhattanLength() >= QApplication::startDragDistance()) StartDrag();
    if (drag_.started) UpdateDrag(pos, event->globalPosition().toPoint());
    return;
  }
  // With no drag in progress, the move only updates the hover column, which drives the filter
  // button and the header repaint, and the resize cursor over edges.
  const Hit hit = HitTest(pos);
  SetHoverColumn(hit.kind == HitKind::ColumnHeader || hit.kind == HitKind::FilterButton || hit.kind == HitKind::ColumnEdge
                     ? hit.column
                     : nullptr);
  if (hit.kind == HitKind::ColumnEdge || hit.kind == HitKind::BandEdge) {
    q->viewport()->setCursor(Qt::SplitHCursor);
  } else {
    q->viewport()->unsetCursor();
  }
}

void TGridViewPrivate::MouseRelease(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  // A copy is taken because FinishDrag and the click path both reset drag_.
  const Drag d = drag_;
  if ((d.kind == DragKind::Column || d.kind == DragKind::Band) && d.started) {
    FinishDrag(pos, event->globalPosition().toPoint());
  } else if (d.kind == DragKind::Column && !d.started) {
    drag_ = Drag();
    pressedColumn_ = nullptr;
    if (d.source == DragSource::Header) {
      HeaderClicked(d.column, event->modifiers());
    } else if (d.source == DragSource::GroupBox && d.column->sortable_) {
      records_.SetSortOrder(d.column->Index(),
                            d.column->SortOrder() == TSortOrder::Descending ? TSortOrder::Ascending : TSortOrder::Descending);
      Changed(Change::Records);
    }
  }
  // These resets run after every kind of drag, resizes included, so the next press starts from a
  // clean state.
  drag_ = Drag();
  drop_ = DropTarget();
  pressedColumn_ = nullptr;
  q->viewport()->unsetCursor();
  q->viewport()->update();
}

// A double click on an edge fits the column's width, and one on a group row toggles it. Every
// other double click is handled as one more press.
void TGridViewPrivate::MouseDoubleClick(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const Hit hit = HitTest(pos);
  if (event->button() != Qt::LeftButton) return;
  if (hit.kind == HitKind::ColumnEdge) {
    BestFit(hit.column);
  } else if (hit.kind == HitKind::Record && records_.IsGroupRecord(hit.record)) {
    SetRecordExpanded(hit.record, !records_.RecordExpanded(hit.record));
  } else {
    MousePress(event);
  }
}

void TGridViewPrivate::HeaderClicked(TGridColumn* column, Qt::KeyboardModifiers mods) {
  // Ctrl passes TSortOrder::None with true. Otherwise the next order is Descending when the column
  // is Ascending, and Ascending in every other case, with whether Shift is held as the third
  // argument.
  if (!column || !column->sortable_) return;
  if (mods & Qt::ControlModifier) {
    q->SortBy(column, TSortOrder::None, true);
    return;
  }
  const TSortOrder next = column->SortOrder() == TSortOrder::Ascending ? TSortOrder::Descending : TSortOrder::Ascending;
  q->SortBy(column, next, (mods & Qt::ShiftModifier) != 0);
}

void TGridViewPrivate::SetHoverColumn(TGridColumn* column) {
  if (hoverColumn_ == column) return;
  hoverColumn_ = column;
  // Only the header strip is repainted, since hover changes nothing else.
  q->viewport()->update(QRect(0, headerTop_, q->viewport()->width(), rowsTop_ - headerTop_));
}

// ---- Dragging headers

void TGridViewPrivate::StartDrag() {
  drag_.started = true;
  // Clearing pressedColumn_ drops the pressed look once the header is being dragged.
  pressedColumn_ = nullptr;
}

void TGridViewPrivate::UpdateDrag(const QPoint& pos, const QPoint& globalPos) {
  drag_.pos = pos;
  drop_ = DropTargetAt(pos, globalPos);
  // The forbidden cursor shows that releasing here would do nothing (DropTarget::None).
  q->viewport()->setCursor(drop_.kind == DropTarget::None ? Qt::ForbiddenCursor : Qt::ArrowCursor);
  q->viewport()->update();
}

// Counts the group buttons whose centre lies left of the pointer. When the drag comes from the
// box, the dragged column's own button is skipped, so the level is a slot among the other buttons.
// For example, with three levels and the pointer between the first and second centres, the level
// is 1.
int TGridViewPrivate::GroupDropLevel(const QPoint& pos) const {
  int level = 0;
  for (int L = 0; L < GroupLevels(); ++L) {
    if (drag_.source == DragSource::GroupBox && At(records_.GroupColumns(), L) == drag_.column->Index()) continue;
    if (At(groupButtonRects_, L).center().x() < pos.x()) ++level;
  }
  return level;
}

// Same rule within one band: a slot among the band's other displayed columns, counting the header
// centres left of the pointer.
int TGridViewPrivate::HeaderDropPosition(const TGridBand* band, const QPoint& pos) const {
  int position = 0;
  for (TGridColumn* c : q->DisplayedColumns()) {
    if (c->band_ != band || c == drag_.column) continue;
    if (ColumnHeaderRect(c).center().x() < pos.x()) ++position;
  }
  return position;
}

int TGridViewPrivate::BandDropPosition(const QPoint& pos) const {
  int position = 0;
  for (const auto& b : bands_) {
    if (!b->visible_ || b.get() == drag_.band) continue;
    if (BandRect(b.get()).center().x() < pos.x()) ++position;
  }
  return position;
}

// Band drags accept only the header strip. For column drags the checks run in this order: the
// chooser window (in global coordinates), the group-by box, the header strip, and everywhere else.
// Inside any area, a column that lacks the needed flag yields None instead of falling through to
// the next area.
TGridViewPrivate::DropTarget TGridViewPrivate::DropTargetAt(const QPoint& pos, const QPoint& globalPos) const {
  DropTarget t;
  if (drag_.kind == DragKind::Band) {
    if (pos.y() >= headerTop_ && pos.y() < rowsTop_ && drag_.band->movable_) {
      t.kind = DropTarget::Header;
      t.position = BandDropPosition(pos);
    }
    return t;
  }
  TGridColumn* c = drag_.column;
  if (!c) return t;
  if (drag_.source != DragSource::Chooser && IsShown(chooser_.data()) && chooser_.data()->frameGeometry().contains(globalPos)) {
    // Only a moveable column dragged from the header can be dropped on the chooser, which hides
    // it.
    if (c->moveable_ && drag_.source == DragSource::Header) t.kind = DropTarget::Chooser;
    return t;
  }
  if (groupByBox_ && GroupByBoxRect().contains(pos)) {
    if (c->groupable_) {
      t.kind = DropTarget::GroupBox;
      t.position = GroupDropLevel(pos);
    }
    return t;
  }
  // The strip reaches 4 px below rowsTop_, so a drop just under the headers still counts.
  if (pos.y() >= headerTop_ && pos.y() < rowsTop_ + 4) {
    const QRect band = BandRect(c->band_);
    // Columns stay inside their band.
    if (c->moveable_ && !band.isEmpty() && pos.x() >= band.left() - 4 && pos.x() <= band.right() + 4) {
      t.kind = DropTarget::Header;
      t.band = c->band_;
      t.position = HeaderDropPosition(c->band_, pos);
    }
    return t;
  }
  // Dropping a group button anywhere outside the box and headers removes that grouping. A header
  // or chooser drag dropped there does nothing.
  if (drag_.source == DragSource::GroupBox) t.kind = DropTarget::Remove;
  return t;
}

void TGridViewPrivate::FinishDrag(const QPoint& pos, const QPoint& globalPos) {
  // The target is computed before drag_ is reset, because DropTargetAt reads drag_.
  const DropTarget t = DropTargetAt(pos, globalPos);
  const Drag d = drag_;
  drag_ = Drag();
  drop_ = DropTarget();
  pressedColumn_ = nullptr;
  q->viewport()->unsetCursor();
  TGridColumn* c = d.column;
  switch (t.kind) {
    case DropTarget::GroupBox:
      q->GroupBy(c, t.position);
      break;
    case DropTarget::Header:
      DropOnHeader(d, t);
      break;
    case DropTarget::Chooser:
      c->SetVisible(false);
      break;
    case DropTarget::Remove:
      q->Ungroup(c);
      break;
    case DropTarget::None:
      break;
  }
  // The chooser is refreshed after every drop, since visibility or grouping may have changed.
  if (chooser_) chooser_->Refresh();
  q->viewport()->update();
}

void TGridViewPrivate::DropOnHeader(const Drag& d, const DropTarget& t) {
  if (d.kind == DragKind::Band) {
    // The target counts the visible bands other than the dragged one.
    int shown = 0, index = q->BandCount() - 1;
    for (int i = 0; i < q->BandCount(); ++i) {
      TGridBand* b = q->Band(i);
      if (!b->visible_ || b == d.band) continue;
      if (shown++ == t.position) {
        // Shifts down by one when the slot lies after the dragged band. For example, with A, B, C,
        // D all visible and B at 1 dropped at position 2 (before D): D is i 3, and 3 > 1, so the
        // index is 2, which is D's index once B is taken out.
        index = i > q->BandPosition(d.band) ? i - 1 : i;
        break;
      }
    }
    q->MoveBand(d.band, index);
    return;
  }
  TGridColumn* c = d.column;
  // The column leaves its grouping or becomes visible before its new position is computed, so it
  // is counted among the displayed columns.
  if (d.source == DragSource::GroupBox) q->Ungroup(c);
  if (d.source == DragSource::Chooser) c->SetVisible(true);
  std::vector<TGridColumn*> cols;
  for (TGridColumn* x : q->DisplayedColumns())
    if (x->band_ == t.band && x != c) cols.push_back(x);
  // Moves before the column at that slot among the band's other displayed columns, or with nullptr
  // when the slot is past the last one.
  MoveColumnBefore(c, t.position < static_cast<int>(cols.size()) ? At(cols, t.position) : nullptr);
}

// Entry point for drags that start in the chooser: it sets up a started chooser-sourced drag and
// maps the global point into the viewport.
void TGridViewPrivate::DragMove(TGridColumn* column, const QPoint& globalPos) {
  drag_.kind = DragKind::Column;
  drag_.source = DragSource::Chooser;
  drag_.column = column;
  drag_.started = true;
  UpdateDrag(q->viewport()->mapFromGlobal(globalPos), globalPos);
}

void TGridViewPrivate::DragDrop(TGridColumn* column, const QPoint& globalPos) {
  drag_.kind = DragKind::Column;
  drag_.source = DragSource::Chooser;
  drag_.column = column;
  drag_.started = true;
  FinishDrag(q->viewport()->mapFromGlobal(globalPos), globalPos);
}

// ---- Keyboard and incremental search

void TGridViewPrivate::CancelIncSearch() {
  // Nothing to clear means no repaint.
  if (incText_.isEmpty() && incRecord_ < 0) return;
  incText_.clear();
  incRecord_ = -1;
  q->viewport()->update();
}

bool TGridViewPrivate::IncSearchType(const QString& chars) {
  if (!incColumn_ || records_.ShownRows().empty()) return false;
  const QString candidate = incText_ + chars;
  // The search starts at the focused record's shown position, or 0 when there is none, so longer
  // text keeps matching from the current hit.
  const int from = std::max(0, records_.ShownPosition(records_.RecordDataRow(focused_)));
  const int pos = records_.FindPrefix(incColumn_->Index(), candidate, from);
  // On failure it beeps and leaves incText_ as it was, so the typed characters are dropped.
  if (pos < 0) {
    QApplication::beep();
    return false;
  }
  incText_ = candidate;
  ApplyIncSearchResult(pos);
  return true;
}

void TGridViewPrivate::ApplyIncSearchResult(int pos) {
  const int row = At(records_.ShownRows(), pos);
  // Expanding collapsed groups changes record numbering, so the records are reflowed before the
  // data row is mapped back to a record.
  if (records_.ExpandToRow(row)) RecordsReflowed();
  const int rec = records_.RecordOfDataRow(row);
  FocusRecord(rec, true);
  incRecord_ = rec;
  UpdateScrollBars();
  MakeRecordVisible(rec);
  q->viewport()->update();
}

void TGridViewPrivate::MoveFocusBy(int delta) {
  if (records_.RecordCount() == 0) return;
  // With no focus, movement counts from the first record. The clamp keeps the result within range,
  // which is how Home and End reach the ends by passing ±RecordCount().
  const int from = focused_ < 0 ? 0 : focused_;
  q->SetFocusedRecord(std::clamp(from + delta, 0, records_.RecordCount() - 1));
}

bool TGridViewPrivate::KeyPress(QKeyEvent* event) {
  // A page is the number of wholly visible records minus one, and at least 1, so one record stays
  // on screen for context.
  const int page = std::max(1, VisibleRecordsFrom(top_) - 1);
  switch (event->key()) {
    case Qt::Key_Up: MoveFocusBy(-1); return true;
    case Qt::Key_Down: MoveFocusBy(1); return true;
    case Qt::Key_PageUp: MoveFocusBy(-page); return true;
    case Qt::Key_PageDown: MoveFocusBy(page); return true;
    case Qt::Key_Home: MoveFocusBy(-records_.RecordCount()); return true;
    case Qt::Key_End: MoveFocusBy(records_.RecordCount()); return true;
    case Qt::Key_Left:
    case Qt::Key_Minus:
      if (records_.IsGroupRecord(focused_)) {
        SetRecordExpanded(focused_, false);
        return true;
      }
      // Left (but not Minus) on a record inside a group jumps to its parent group row.
      if (event->key() == Qt::Key_Left && focused_ >= 0 && records_.RecordParent(focused_) >= 0) {
        q->SetFocusedRecord(records_.RecordParent(focused_));
        return true;
      }
      break;
    case Qt::Key_Right:
    case Qt::Key_Plus:
      if (records_.IsGroupRecord(focused_)) {
        SetRecordExpanded(focused_, true);
        return true;
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (records_.IsGroupRecord(focused_)) {
        SetRecordExpanded(focused_, !records_.RecordExpanded(focused_));
        return true;
      }
      break;
    case Qt::Key_Escape:
      if (!incText_.isEmpty()) {
        CancelIncSearch();
        return true;
      }
      break;
    case Qt::Key_Backspace:
      if (!incText_.isEmpty()) {
        incText_.chop(1);
        if (incText_.isEmpty()) {
          CancelIncSearch();
        } else {
          q->viewport()->update();
        }
        return true;
      }
      break;
    default: break;
  }
  const QString text = event->text();
  // Plain printable text feeds the incremental search and counts as handled even when nothing
  // matches. Keys not handled here go to the scroll area.
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (incColumn_ && plain && !text.isEmpty() && text.at(0).isPrint()) {
    IncSearchType(text);
    return true;
  }
  return false;
}

// ---- The view's events

void TBandedGridView::mousePressEvent(QMouseEvent* event) { d_->MousePress(event); }
void TBandedGridView::mouseMoveEvent(QMouseEvent* event) { d_->MouseMove(event); }
void TBandedGridView::mouseReleaseEvent(QMouseEvent* event) { d_->MouseRelease(event); }
void TBandedGridView::mouseDoubleClickEvent(QMouseEvent* event) { d_->MouseDoubleClick(event); }

void TBandedGridView::keyPressEvent(QKeyEvent* event) {
  if (!d_->KeyPress(event)) QAbstractScrollArea::keyPressEvent(event);
}

void TBandedGridView::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  if (delta.y() != 0) {
    // 120 angle units make one notch: 3 records vertically, or 20 px horizontally. Integer
    // division means deltas under 120 scroll nothing. For example, 240 scrolls 6 records.
    d_->SetTopRecord(d_->top_ - delta.y() / 120 * 3);
  } else if (delta.x() != 0) {
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x() / 120 * 20);
  }
  event->accept();
}

void TBandedGridView::scrollContentsBy(int, int) {
  // Changes made by UpdateScrollBars itself are ignored. Otherwise the scroll bars are the source
  // of top_ and hscroll_.
  if (d_->inScrollUpdate_) return;
  d_->top_ = verticalScrollBar()->value();
  d_->hscroll_ = horizontalScrollBar()->value();
  viewport()->update();
}

void TBandedGridView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  d_->UpdateLayout();
}

void TBandedGridView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void TBandedGridView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void TBandedGridView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange: d_->Changed(TGridViewPrivate::Change::Layout); break;
    // A locale change affects displayed text, so it counts as a data change rather than only a
    // layout change.
    case QEvent::LocaleChange: d_->Changed(TGridViewPrivate::Change::Data); break;
    default: break;
  }
}

bool TBandedGridView::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip: {
      auto* he = static_cast<QHelpEvent*>(event);
      d_->ShowTooltip(he->pos(), he->globalPos());
      // The tooltip event is consumed here, so the scroll area never shows a tooltip of its own.
      return true;
    }
    case QEvent::Leave:
      d_->SetHoverColumn(nullptr);
      break;
    case QEvent::Resize:
      // Scroll bars coming and going resize the viewport without resizing the view.
      d_->UpdateLayout();
      break;
    default: break;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

// ---- Hints

// The whole text of a cell that shows only part of it, or nothing.
QString TGridViewPrivate::CellHint(const Hit& hit) const {
  const QString full = q->DisplayText(hit.record, hit.column);
  // The text area is the cell minus its padding, the same box the cell text is fitted into.
  const QRect tr = CellRect(hit.record, hit.column).adjusted(kCellHPad, kCellVPad, -kCellHPad - 1, -kCellVPad - 1);
  const TResolvedStyle st = CellStyle(hit.record, hit.column, true);
  if (full.isEmpty() || FitsOneLine(full, QFontMetrics(st.font), tr.width())) return {};
  const bool wrap = cellAutoHeight_ && cellMaxLines_ > 1 && hit.column->vertSizing_ && !hit.column->IsNumeric();
  // The lines the cell can hold, kept between 1 and cellMaxLines_. For example, a height of 40
  // with a line height of 15 gives (40 + 1) / 15 = 2.
  const int lines = std::min(cellMaxLines_, std::max(1, (tr.height() + 1) / std::max(1, lineHeight_)));
  // The hint is the full text when the cell does not wrap, or when the wrapped text still ends up
  // truncated.
  return !wrap || WrapText(full, st.font, tr.width(), lines).truncated ? full : QString();
}

void TGridViewPrivate::ShowTooltip(const QPoint& pos, const QPoint& globalPos) {
  const Hit hit = HitTest(pos);
  QString text;
  QRect area;
  if (hit.kind == HitKind::Record && hit.column && !records_.IsGroupRecord(hit.record) && cellHints_) {
    text = CellHint(hit);
    area = CellRect(hit.record, hit.column);
  } else if (hit.kind == HitKind::ColumnHeader) {
    const QRect r = ColumnHeaderRect(hit.column);
    const TResolvedStyle st = HeaderStyleOf(hit.column);
    const int lines = std::max(1, (r.height() - kHeaderPad) / std::max(1, headerLineHeight_));
    if (WrapText(hit.column->caption_, st.font, HeaderTextWidth(hit.column), headerAutoHeight_ ? lines : 1).truncated) {
      text = hit.column->caption_;
      area = r;
    }
  } else if (hit.kind == HitKind::FilterPanelClose) {
    text = BuiltInText("cxSFilterClearButtonHint");
    area = FilterPanelCloseRect();
  } else if (hit.kind == HitKind::Record && records_.IsGroupRecord(hit.record)) {
    const QRect r = RecordRect(hit.record);
    const QString full = q->GroupRecordText(hit.record);
    // Group text starts after one indent per level plus the expand button's slot, so those indents
    // and the padding are taken off the row width.
    const int avail = r.width() - (records_.RecordLevel(hit.record) + 1) * kIndentWidth - 2 * kCellHPad;
    if (QFontMetrics(GroupStyleOf(0).font).horizontalAdvance(full) > avail) {
      text = full;
      area = r;
    }
  }
  if (text.isEmpty()) {
    QToolTip::hideText();
  } else {
    // Passing the area makes the tooltip close once the pointer leaves that rectangle.
    QToolTip::showText(globalPos, text, q->viewport(), area);
  }
}

} // namespace controls
