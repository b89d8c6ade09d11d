// The grid view's painting: group-by box, band and column headers, records, group footers,
// the footer, the filter panel and the feedback of a header being dragged.
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>

#include <algorithm>

#include "controls/builtin_text.h"
#include "controls/data_model.h"
#include "controls/grid_view_p.h"
#include "controls/text_wrap.h"

namespace controls {
namespace {

// The trailing return covers values outside the three enumerators and keeps the function from
// ending without a value.
Qt::Alignment ToQt(TAlignment a) {
  switch (a) {
    case TAlignment::Left: return Qt::AlignLeft;
    case TAlignment::Center: return Qt::AlignHCenter;
    case TAlignment::Right: return Qt::AlignRight;
  }
  return Qt::AlignLeft;
}

// Draws lines of text inside a rectangle, centred vertically as a block.
void DrawLines(QPainter& p, const QRect& r, const QStringList& lines, Qt::Alignment h, int lineHeight) {
  // The block is centred by half the spare height. That offset is clamped at 0 when the lines are
  // taller than the rect, so text then starts at the top. For example, a rect 40 high with two 15
  // px lines gives total 30 and a first line at top + 5.
  const int total = static_cast<int>(lines.size()) * lineHeight;
  int y = r.top() + std::max(0, (r.height() - total) / 2);
  for (const QString& line : lines) {
    // Drawing stops at the first line that would start below the rect. A line that starts inside
    // it is still drawn whole, limited only by the painter's clip.
    if (y >= r.bottom() + 1) break;
    p.drawText(QRect(r.left(), y, r.width(), lineHeight), static_cast<int>(h | Qt::AlignVCenter), line);
    y += lineHeight;
  }
}

// Light top and left edges with dark bottom and right edges look raised. Callers swap the colours
// for a sunken look, as with pressed headers and footer cells.
void Bevel(QPainter& p, const QRect& r, const QColor& light, const QColor& dark) {
  p.setPen(light);
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  p.setPen(dark);
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

} // namespace

// Screen painting and PaintTo share PaintAll, so any painter gets the same output for a given
// clip.
void TBandedGridView::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  d_->PaintAll(p, event->rect());
}

void TBandedGridView::PaintTo(QPainter& p, const QRect& clip) { d_->PaintAll(p, clip); }

// The clip is filled with the base colour first, and then each region is drawn only if it meets
// the clip. Drag feedback comes last so it lies over everything else.
void TGridViewPrivate::PaintAll(QPainter& p, const QRect& clip) {
  const TResolvedStyle bg = BaseStyle();
  p.fillRect(clip, bg.color);
  if (groupByBox_ && clip.intersects(GroupByBoxRect())) PaintGroupByBox(p);
  const QRect headerArea(0, headerTop_, q->viewport()->width(), bandHeaderHeight_ + columnHeaderHeight_);
  if (clip.intersects(headerArea)) {
    p.save();
    // The header area is clipped so band and column headers cannot spill into the rows below.
    p.setClipRect(headerArea);
    // Above the indicator and the group indents the header is an empty button.
    const int left = BandsLeft();
    // BandsLeft() is positive only when an indicator or group indents sit left of the bands.
    if (left > 0 && headerArea.height() > 0) {
      const TResolvedStyle hs = ResolvedStyle(TGridStyleKind::Header);
      PaintHeaderButton(p, QRect(0, headerTop_, left, headerArea.height()), QString(), TAlignment::Left, hs, false, 0);
    }
    PaintBandHeaders(p);
    PaintColumnHeaders(p);
    p.restore();
  }
  const QRect rows = RowsRect();
  if (clip.intersects(rows)) {
    p.save();
    // Rows are clipped to their own area within the dirty rect.
    p.setClipRect(rows.intersected(clip));
    PaintRecords(p, clip);
    p.restore();
  }
  if (footer_ && clip.intersects(FooterRect())) PaintFooter(p);
  // A zero filterPanelHeight_ means the panel is hidden.
  if (filterPanelHeight_ && clip.intersects(FilterPanelRect())) PaintFilterPanel(p);
  if (drag_.started) PaintDragFeedback(p);
}

void TGridViewPrivate::PaintGroupByBox(QPainter& p) {
  const TResolvedStyle st = ResolvedStyle(TGridStyleKind::GroupByBox);
  const QRect box = GroupByBoxRect();
  p.fillRect(box, st.color);
  // groupButtonRects_ is indexed the same way as GroupColumns(), so those rects must already match
  // the current grouping.
  const std::vector<TGridColumn*> grouped = GroupColumns();
  if (grouped.empty()) {
    p.setPen(st.textColor);
    p.setFont(st.font);
    p.drawText(box.adjusted(kGroupBoxPad, 0, -kGroupBoxPad, 0), Qt::AlignLeft | Qt::AlignVCenter,
               BuiltInText("scxGridGroupByBoxCaption"));
    return;
  }
  const TResolvedStyle hs = ResolvedStyle(TGridStyleKind::Header);
  for (std::size_t i = 0; i < grouped.size(); ++i) {
    const QRect r = groupButtonRects_[i];
    const TGridColumn* c = grouped[i];
    if (i > 0) {
      // A connector from the previous level's button down to this one.
      const QRect prev = groupButtonRects_[i - 1];
      p.setPen(st.textColor);
      // The connector runs from 6 px left of the previous button's right edge down to this
      // button's vertical centre, then across to just before this button's left edge.
      p.drawLine(prev.right() - 6, prev.bottom() + 1, prev.right() - 6, r.center().y());
      p.drawLine(prev.right() - 6, r.center().y(), r.left() - 1, r.center().y());
    }
    PaintHeaderButton(p, r, c->caption_, TAlignment::Left, HeaderStyleOf(c), false, kSortGlyphWidth);
    PaintSortGlyph(p, QRect(r.right() - kSortGlyphWidth, r.top(), kSortGlyphWidth, r.height()), c->SortOrder(), hs.textColor);
  }
}

void TGridViewPrivate::PaintHeaderButton(QPainter& p, const QRect& r, const QString& text, TAlignment align,
                                        const TResolvedStyle& st, bool pressed, int rightReserve) {
  // A pressed button swaps light and dark to look sunken. Empty text leaves a plain button.
  if (r.isEmpty()) return;
  p.fillRect(r, st.color);
  const QColor light = pressed ? q->palette().color(QPalette::Dark) : q->palette().color(QPalette::Light);
  const QColor dark = pressed ? q->palette().color(QPalette::Light) : q->palette().color(QPalette::Dark);
  Bevel(p, r, light, dark);
  if (text.isEmpty()) return;
  // Text is inset by kHeaderPad at the sides and half of it at top and bottom. The right side also
  // gives up rightReserve for glyphs.
  const QRect tr = r.adjusted(kHeaderPad, kHeaderPad / 2, -kHeaderPad - rightReserve, -kHeaderPad / 2);
  if (tr.width() <= 0) return;
  p.setPen(st.textColor);
  p.setFont(st.font);
  const QFontMetrics fm(st.font);
  // Without headerAutoHeight_ there is one line. With it, as many lines fit as the font height
  // allows, at least one. For example, a text rect 40 high with a 14 px font gives 2 lines.
  const int maxLines = headerAutoHeight_ ? std::max(1, tr.height() / std::max(1, fm.height())) : 1;
  DrawLines(p, tr, WrapText(text, st.font, tr.width(), maxLines).lines, ToQt(align), fm.height());
}

void TGridViewPrivate::PaintBandHeaders(QPainter& p) {
  // Bands whose header rect is empty are skipped.
  if (!bandHeaders_) return;
  for (const auto& b : bands_) {
    const QRect r = BandHeaderRect(b.get());
    if (r.isEmpty()) continue;
    PaintHeaderButton(p, r, b->caption_, b->headerAlignment_, BandHeaderStyleOf(b.get()), false, 0);
  }
}

void TGridViewPrivate::PaintColumnHeaders(QPainter& p) {
  if (!headers_) return;
  for (TGridColumn* c : q->DisplayedColumns()) {
    const QRect r = ColumnHeaderRect(c);
    if (r.isEmpty()) continue;
    const TResolvedStyle st = HeaderStyleOf(c);
    const bool filterShown = FilterButtonShown(c);
    int reserve = 0;
    // Text gives up room for the sort glyph, and for the filter button only while its filter is
    // active.
    if (c->SortOrder() != TSortOrder::None) reserve += kSortGlyphWidth;
    if (q->ColumnFilter(c).IsActive()) reserve += kFilterButtonWidth;
    // The pressed look needs this column to be pressedColumn_ during a column-kind interaction
    // that has not yet become a drag.
    const bool pressed = pressedColumn_ == c && !drag_.started && drag_.kind == DragKind::Column;
    PaintHeaderButton(p, r, c->caption_, c->headerAlignment_, st, pressed, reserve);
    // The glyph is placed from the right edge leftward and always ends up left of any filter
    // button. For example, with the header ending at 199 and an active filter, the glyph spans 199
    // - F - S up to 199 - F, where F and S are the button and glyph widths.
    int right = r.right() - (q->ColumnFilter(c).IsActive() ? kFilterButtonWidth : 0);
    if (c->SortOrder() != TSortOrder::None) {
      if (filterShown && !q->ColumnFilter(c).IsActive()) right -= kFilterButtonWidth;
      PaintSortGlyph(p, QRect(right - kSortGlyphWidth, r.top(), kSortGlyphWidth, r.height()), c->SortOrder(), st.textColor);
    }
    if (filterShown) PaintFilterButton(p, FilterButtonRect(c), q->ColumnFilter(c).IsActive());
  }
}

void TGridViewPrivate::PaintSortGlyph(QPainter& p, const QRect& r, TSortOrder order, const QColor& color) {
  if (order == TSortOrder::None) return;
  // The glyph is a small triangle about 8 px wide around the rect's centre: it points up for
  // ascending and down for descending. Antialiasing is set inside save/restore so it does not leak
  // to later drawing.
  const QPoint c = r.center();
  QPainterPath path;
  if (order == TSortOrder::Ascending) {
    path.moveTo(c.x() - 4, c.y() + 2);
    path.lineTo(c.x() + 4, c.y() + 2);
    path.lineTo(c.x(), c.y() - 3);
  } else {
    path.moveTo(c.x() - 4, c.y() - 2);
    path.lineTo(c.x() + 4, c.y() - 2);
    path.lineTo(c.x(), c.y() + 3);
  }
  path.closeSubpath();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(path, color);
  p.restore();
}

void TGridViewPrivate::PaintFilterButton(QPainter& p, const QRect& r, bool active) {
  if (r.isEmpty()) return;
  p.fillRect(r, q->palette().color(QPalette::Button));
  Bevel(p, r, q->palette().color(QPalette::Light), q->palette().color(QPalette::Dark));
  const QPoint c = r.center();
  QPainterPath path;
  path.moveTo(c.x() - 3, c.y() - 1);
  path.lineTo(c.x() + 4, c.y() - 1);
  path.lineTo(c.x() + 0.5, c.y() + 3);
  path.closeSubpath();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // An active filter turns the down-pointing triangle a fixed blue. Otherwise it uses the button
  // text colour.
  p.fillPath(path, active ? QColor(0, 0, 220) : q->palette().color(QPalette::ButtonText));
  p.restore();
}

void TGridViewPrivate::PaintExpandButton(QPainter& p, const QRect& r, bool expanded) {
  p.fillRect(r, q->palette().color(QPalette::Base));
  p.setPen(q->palette().color(QPalette::Dark));
  p.drawRect(r.adjusted(0, 0, -1, -1));
  p.setPen(q->palette().color(QPalette::Text));
  const QPoint c = r.center();
  p.drawLine(c.x() - 2, c.y(), c.x() + 2, c.y());
  // The horizontal stroke alone is a minus. Collapsed rows add the vertical stroke to make a plus.
  if (!expanded) p.drawLine(c.x(), c.y() - 2, c.x(), c.y() + 2);
}

void TGridViewPrivate::PaintIndents(QPainter& p, int record, const QRect& r) {
  const int level = records_.RecordLevel(record);
  // Level 0 records have no indents. Otherwise the record gets level indents of kIndentWidth each,
  // filled with the level-0 group colour.
  if (level <= 0) return;
  const TResolvedStyle gs = GroupStyleOf(0);
  p.fillRect(QRect(r.left(), r.top(), level * kIndentWidth, r.height()), gs.color);
  if (gridLines_ == TGridLines::None) return;
  // A group whose last record this is closes its indent with a line.
  p.setPen(q->GridLineColor());
  for (int g : records_.GroupsClosedBy(record)) {
    const int L = records_.GroupLevel(g);
    // Each group ending at this record closes its indent span with a line. For example, a level-2
    // record closing a level-0 group gets a line from the left edge to 2 * kIndentWidth - 1.
    if (L < level) p.drawLine(r.left() + L * kIndentWidth, r.bottom(), r.left() + level * kIndentWidth - 1, r.bottom());
  }
}

TGridViewPrivate::PaintContext TGridViewPrivate::MakePaintContext() const {
  PaintContext ctx;
  // The context is built once per PaintRecords call. A column's x is BandsLeft plus its band's x
  // plus its own x, and its look cache starts empty.
  for (TGridColumn* c : q->DisplayedColumns()) ctx.columns.push_back({c, BandsLeft() + c->band_->x_ + c->x_, c->w_, {}});
  for (const auto& b : bands_)
    if (b->visible_ && b->w_ > 0 && !b->contentStyle_.IsEmpty())
      ctx.bandAreas.emplace_back(b.get(), Resolve(ResolvedStyle(TGridStyleKind::Content), b->contentStyle_));
  ctx.incSearch = ResolvedStyle(TGridStyleKind::IncSearch);
  return ctx;
}

void TGridViewPrivate::PaintRecords(QPainter& p, const QRect& clip) {
  const QRect rows = RowsRect();
  // With no records, only the no-data text is drawn, one line below the top of the rows.
  if (records_.RecordCount() == 0) {
    const TResolvedStyle st = ResolvedStyle(TGridStyleKind::Content);
    p.setPen(st.textColor);
    p.setFont(st.font);
    p.drawText(QRect(0, rows.top() + 4, q->viewport()->width(), lineHeight_ + 4), Qt::AlignHCenter | Qt::AlignVCenter,
               BuiltInText("scxGridNoDataInfoText"));
    return;
  }
  PaintContext ctx = MakePaintContext();
  const QRect recordsClip = QRect(IndicatorWidth(), rows.top(), q->viewport()->width(), rows.height()).intersected(clip);
  int y = rows.top();
  const int bottom = std::min(rows.bottom() + 1, clip.bottom() + 1);
  // Records are stacked from top_ downward until the rows' bottom or the clip's bottom is reached.
  // The indicator is drawn for every record walked, and the body only when it reaches below the
  // clip's top.
  for (int r = top_; r < records_.RecordCount() && y < bottom; ++r) {
    const int h = RecordHeight(r);
    const QRect rr(IndicatorWidth() - hscroll_, y, DataWidth(), h);
    if (indicator_) PaintIndicator(p, r, y, h);
    if (y + h > clip.top()) {
      // recordsClip starts right of the indicator, so horizontally scrolled cells never cover the
      // indicator column.
      p.setClipRect(recordsClip);
      if (records_.IsGroupRecord(r)) {
        PaintGroupRecord(p, r, rr);
      } else {
        PaintDataRecord(p, r, rr, ctx);
      }
    }
    y += h;
    if (groupFooters_) {
      // Each group the record closes adds one footer row of DefaultRowHeight, and y moves past it
      // so the next record starts below.
      for (int g : records_.GroupsClosedBy(r)) {
        const QRect fr(IndicatorWidth() - hscroll_, y, DataWidth(), DefaultRowHeight());
        PaintGroupFooter(p, g, fr);
        y += fr.height();
      }
    }
  }
}

// The indicator column beside a record: a button, with a triangle at the focused record.
void TGridViewPrivate::PaintIndicator(QPainter& p, int record, int y, int h) {
  const QRect ind(0, y, kIndicatorWidth, h);
  const TResolvedStyle hs = ResolvedStyle(TGridStyleKind::Header);
  PaintHeaderButton(p, ind, QString(), TAlignment::Left, hs, false, 0);
  // Only the focused record gets the right-pointing triangle.
  if (record != focused_) return;
  QPainterPath tri;
  const QPoint c = ind.center();
  tri.moveTo(c.x() - 2, c.y() - 4);
  tri.lineTo(c.x() + 3, c.y());
  tri.lineTo(c.x() - 2, c.y() + 4);
  tri.closeSubpath();
  p.fillPath(tri, hs.textColor);
}

void TGridViewPrivate::PaintDataRecord(QPainter& p, int record, const QRect& r, PaintContext& ctx) {
  PaintIndents(p, record, r);
  const int row = records_.RecordDataRow(record);
  const bool wrap = cellAutoHeight_ && cellMaxLines_ > 1;
  const bool focused = record == focused_ && !q->InExportMode();
  // Index 0 or 1 follows record parity and 2 marks the focused record. Unfocused styles are
  // resolved from record % 2 rather than the record itself, which is what lets one cached look
  // serve every record of the same parity. In export mode the focused look is not used.
  const int lookIndex = focused ? 2 : record % 2;
  // Band areas first: their own style shows where no cell covers them.
  for (const auto& [b, st] : ctx.bandAreas) p.fillRect(QRect(BandsLeft() + b->x_, r.top(), b->w_, r.height()), st.color);
  const QColor lineColor = q->GridLineColor();
  const int width = q->viewport()->width();
  for (ColumnPaint& cp : ctx.columns) {
    TGridColumn* c = cp.column;
    const QRect cell(cp.x, r.top(), cp.w, r.height());
    // Columns lying wholly outside the viewport are skipped.
    if (cell.right() < 0 || cell.left() > width) continue;
    std::optional<CellLook>& look = At(cp.look, lookIndex);
    if (!look) {
      const TResolvedStyle st = focused ? CellStyle(record, c, true) : CellStyle(record % 2, c, false);
      look.emplace(CellLook{st, QFontMetrics(st.font)});
    }
    const TResolvedStyle& st = look->style;
    const QFontMetrics& fm = look->metrics;
    p.fillRect(cell, st.color);
    const QString text = DisplayTextOfRow(row, c);
    if (!text.isEmpty()) {
      const QRect tr = cell.adjusted(kCellHPad, kCellVPad, -kCellHPad - 1, -kCellVPad - 1);
      p.setFont(st.font);
      p.setPen(st.textColor);
      QStringList lines;
      // Text that fits stays one line. It is wrapped only when auto height allows more than one
      // line and the column is vertSizing_ and not numeric, up to cellMaxLines_ or what fits. For
      // example, a text rect 29 high with 15 px lines allows (29 + 1) / 15 = 2. Anything else is
      // cut with a trailing ellipsis.
      if (FitsOneLine(text, fm, tr.width())) {
        lines << text;
      } else if (wrap && c->vertSizing_ && !c->IsNumeric()) {
        lines = WrapText(text, st.font, tr.width(), std::min(cellMaxLines_, std::max(1, (tr.height() + 1) / lineHeight_))).lines;
      } else {
        lines << fm.elidedText(text, Qt::ElideRight, tr.width());
      }
      const Qt::Alignment align = ToQt(c->Alignment());
      DrawLines(p, tr, lines, align, lineHeight_);
      if (record == incRecord_ && c == incColumn_ && !incText_.isEmpty() && !lines.isEmpty())
        PaintIncSearchPart(p, tr, lines, align, st, fm, ctx);
    }
    if (gridLines_ != TGridLines::None) {
      p.setPen(lineColor);
      // A vertical line at the right edge is drawn unless only horizontal lines are set. A bottom
      // line is drawn unless only vertical lines are set.
      if (gridLines_ != TGridLines::Horizontal) p.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
      if (gridLines_ != TGridLines::Vertical) p.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
    }
  }
}

// The typed part of an incremental search, drawn over the first line in the search style.
void TGridViewPrivate::PaintIncSearchPart(QPainter& p, const QRect& tr, const QStringList& lines, Qt::Alignment align,
                                          const TResolvedStyle& st, const QFontMetrics& fm, const PaintContext& ctx) {
  // The IncSearch style overrides only the colour, text colour or font that it actually sets. Any
  // other property keeps the cell's look.
  const TStyle& inc = q->Style(TGridStyleKind::IncSearch);
  const QString& first = lines.front();
  const QString part = first.left(std::min<qsizetype>(incText_.size(), first.size()));
  const int total = static_cast<int>(lines.size()) * lineHeight_;
  // This repeats DrawLines' vertical centring so the overlay lands exactly on the first line.
  const int ly = tr.top() + std::max(0, (tr.height() - total) / 2);
  const int lineW = fm.horizontalAdvance(first);
  int lx = tr.left();
  if (align & Qt::AlignRight) lx = tr.right() + 1 - lineW;
  if (align & Qt::AlignHCenter) lx = tr.left() + (tr.width() - lineW) / 2;
  const QRect pr(lx, ly, fm.horizontalAdvance(part), lineHeight_);
  if (inc.Color()) p.fillRect(pr, ctx.incSearch.color);
  p.setPen(inc.TextColor() ? ctx.incSearch.textColor : st.textColor);
  if (inc.Font()) p.setFont(ctx.incSearch.font);
  p.drawText(pr, Qt::AlignLeft | Qt::AlignVCenter, part);
}

void TGridViewPrivate::PaintGroupRecord(QPainter& p, int record, const QRect& r) {
  PaintIndents(p, record, r);
  const int level = records_.RecordLevel(record);
  const TResolvedStyle gs = GroupStyleOf(level);
  const QRect body(r.left() + level * kIndentWidth, r.top(), r.width() - level * kIndentWidth, r.height());
  p.fillRect(body, gs.color);
  // The focus highlight starts one indent in, leaving the expand button's cell in the group
  // colour. It uses the selection style while the view has focus and the inactive style otherwise.
  if (record == focused_ && !q->InExportMode()) {
    const TResolvedStyle sel = ResolvedStyle(q->hasFocus() ? TGridStyleKind::Selection : TGridStyleKind::Inactive);
    p.fillRect(body.adjusted(kIndentWidth, 0, 0, 0), sel.color);
    p.setPen(sel.textColor);
    p.setFont(sel.font);
  } else {
    p.setPen(gs.textColor);
    p.setFont(gs.font);
  }
  p.drawText(body.adjusted(kIndentWidth + kCellHPad, 0, -kCellHPad, 0), Qt::AlignLeft | Qt::AlignVCenter, q->GroupRecordText(record));
  // ExpandButtonRect is used when it is non-empty. Otherwise a kExpandButtonSize square is centred
  // in the first indent of the body.
  PaintExpandButton(p, ExpandButtonRect(record).isEmpty()
                           ? QRect(body.left() + (kIndentWidth - kExpandButtonSize) / 2, r.top() + (r.height() - kExpandButtonSize) / 2,
                                   kExpandButtonSize, kExpandButtonSize)
                           : ExpandButtonRect(record),
                    records_.RecordExpanded(record));
  p.setPen(q->GridLineColor());
  if (gridLines_ != TGridLines::None) p.drawLine(body.left(), r.bottom(), body.right(), r.bottom());
}

void TGridViewPrivate::PaintGroupFooter(QPainter& p, int group, const QRect& r) {
  const int level = records_.GroupLevel(group);
  // The indent includes one slot beyond the group's level, lining up with that group's
  // expand-button column.
  const int indent = (level + 1) * kIndentWidth;
  const TResolvedStyle gs = GroupStyleOf(level);
  p.fillRect(QRect(r.left(), r.top(), indent, r.height()), gs.color);
  const TResolvedStyle fs = ResolvedStyle(TGridStyleKind::Footer);
  p.fillRect(QRect(r.left() + indent, r.top(), r.width() - indent, r.height()), fs.color);
  p.setFont(fs.font);
  for (TGridColumn* c : q->DisplayedColumns()) {
    if (c->summary_ == TSummaryKind::None) continue;
    // Each summary is computed over this group's rows only. Cells share the x rule used in
    // MakePaintContext.
    const std::optional<double> v = records_.Summary(c->Index(), c->summary_, records_.GroupRows(group));
    const QRect cell(BandsLeft() + c->band_->x_ + c->x_, r.top(), c->w_, r.height());
    p.setPen(fs.textColor);
    p.drawText(cell.adjusted(kCellHPad, 0, -kCellHPad, 0), static_cast<int>(ToQt(c->Alignment()) | Qt::AlignVCenter),
               FormatSummary(c, v));
  }
  p.setPen(q->GridLineColor());
  // This bottom line is drawn whatever gridLines_ is set to.
  p.drawLine(r.left() + indent, r.bottom(), r.right(), r.bottom());
}

void TGridViewPrivate::PaintFooter(QPainter& p) {
  const QRect f = FooterRect();
  const TResolvedStyle fs = ResolvedStyle(TGridStyleKind::Footer);
  p.fillRect(f, fs.color);
  // The footer is raised as a whole. Each summary cell is inset 1 px and gets swapped bevel
  // colours, so it looks sunken.
  Bevel(p, f, q->palette().color(QPalette::Light), q->palette().color(QPalette::Dark));
  p.setFont(fs.font);
  for (TGridColumn* c : q->DisplayedColumns()) {
    if (c->summary_ == TSummaryKind::None) continue;
    const QRect cell = FooterCellRect(c).adjusted(1, 0, -1, 0);
    Bevel(p, cell, q->palette().color(QPalette::Dark), q->palette().color(QPalette::Light));
    p.setPen(fs.textColor);
    p.drawText(cell.adjusted(kCellHPad, 0, -kCellHPad, 0), static_cast<int>(ToQt(c->Alignment()) | Qt::AlignVCenter),
               QFontMetrics(fs.font).elidedText(q->SummaryText(c), Qt::ElideRight, cell.width() - 2 * kCellHPad));
  }
}

void TGridViewPrivate::PaintFilterPanel(QPainter& p) {
  const QRect f = FilterPanelRect();
  p.fillRect(f, q->palette().color(QPalette::Button));
  Bevel(p, f, q->palette().color(QPalette::Light), q->palette().color(QPalette::Dark));
  const QRect x = FilterPanelCloseRect();
  p.fillRect(x, q->palette().color(QPalette::Base));
  p.setPen(q->palette().color(QPalette::Dark));
  p.drawRect(x.adjusted(0, 0, -1, -1));
  p.setPen(q->palette().color(QPalette::ButtonText));
  p.drawLine(x.left() + 3, x.top() + 3, x.right() - 3, x.bottom() - 3);
  p.drawLine(x.left() + 3, x.bottom() - 3, x.right() - 3, x.top() + 3);
  p.setFont(q->font());
  // Text starts 8 px right of the close box, with a 6 px right margin. The elide width subtracts
  // those 14 px, which matches the text rect when the panel starts at x 0.
  p.drawText(f.adjusted(x.right() + 8, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(q->font()).elidedText(q->FilterText(), Qt::ElideRight, f.width() - x.right() - 14));
}

void TGridViewPrivate::PaintDragFeedback(QPainter& p) {
  // Only column and band drags have feedback.
  if (drag_.kind != DragKind::Column && drag_.kind != DragKind::Band) return;
  p.save();
  // Arrows above and below the place where the header would land.
  QPolygon down, up;
  // Green triangles point at the gap, with tips 1 px outside top and bottom.
  auto arrows = [&](int x, int top, int bottom) {
    down = QPolygon({QPoint(x - 5, top - 9), QPoint(x + 5, top - 9), QPoint(x, top - 1)});
    up = QPolygon({QPoint(x - 5, bottom + 9), QPoint(x + 5, bottom + 9), QPoint(x, bottom + 1)});
    p.setBrush(QColor(0, 160, 0));
    p.setPen(Qt::NoPen);
    p.drawPolygon(down);
    p.drawPolygon(up);
  };
  if (drop_.kind == DropTarget::Header && drag_.kind == DragKind::Column && drop_.band) {
    std::vector<TGridColumn*> cols;
    for (TGridColumn* c : q->DisplayedColumns())
      if (c->band_ == drop_.band && c != drag_.column) cols.push_back(c);
    // Position 0, or one out of range, marks the band's left edge. Otherwise the gap is just right
    // of column position - 1, counting the band's columns without the dragged one.
    int x = BandRect(drop_.band).left();
    if (drop_.position > 0 && drop_.position <= static_cast<int>(cols.size()))
      x = ColumnHeaderRect(At(cols, drop_.position - 1)).right() + 1;
    arrows(x, headerTop_ + bandHeaderHeight_, rowsTop_ - 1);
  } else if (drop_.kind == DropTarget::Header && drag_.kind == DragKind::Band) {
    int x = BandsLeft();
    int shown = 0;
    // The walk leaves x just right of the band before the target position. For example, at
    // position 1 the first visible band sets x and the second breaks.
    for (const auto& b : bands_) {
      if (!b->visible_ || b.get() == drag_.band) continue;
      if (shown++ == drop_.position) break;
      x = BandRect(b.get()).right() + 1;
    }
    arrows(x, headerTop_, headerTop_ + bandHeaderHeight_ - 1);
  } else if (drop_.kind == DropTarget::GroupBox) {
    int x = kGroupBoxPad;
    // In the group box the gap sits 5 px right of button position - 1, or at the box padding for
    // position 0.
    if (drop_.position > 0 && drop_.position <= static_cast<int>(groupButtonRects_.size()))
      x = At(groupButtonRects_, drop_.position - 1).right() + 5;
    const int h = headerLineHeight_ + 2 * kHeaderPad;
    arrows(x, kGroupBoxPad + 1, kGroupBoxPad + h - 1);
  }
  // The header itself follows the pointer.
  QRect src = drag_.kind == DragKind::Band ? BandHeaderRect(drag_.band) : ColumnHeaderRect(drag_.column);
  // A header with no rect on screen falls back to a size at least 60 wide and one header line
  // tall.
  if (src.isEmpty() && drag_.column) src = QRect(0, 0, std::max(60, drag_.column->w_), headerLineHeight_ + 2 * kHeaderPad);
  // The translucent copy is centred on the pointer.
  const QRect ghost(drag_.pos - QPoint(src.width() / 2, src.height() / 2), src.size());
  p.setOpacity(0.75);
  if (drag_.kind == DragKind::Band) {
    PaintHeaderButton(p, ghost, drag_.band->caption_, drag_.band->headerAlignment_, BandHeaderStyleOf(drag_.band), false, 0);
  } else {
    PaintHeaderButton(p, ghost, drag_.column->caption_, drag_.column->headerAlignment_, HeaderStyleOf(drag_.column), false, 0);
  }
  // A red cross in the copy's top-right corner shows that dropping would remove the header or send
  // it to the chooser.
  if (drop_.kind == DropTarget::Remove || drop_.kind == DropTarget::Chooser) {
    p.setOpacity(1);
    p.setPen(QPen(QColor(200, 0, 0), 2));
    const QRect xr(ghost.right() - 12, ghost.top() + 2, 9, 9);
    p.drawLine(xr.topLeft(), xr.bottomRight());
    p.drawLine(xr.bottomLeft(), xr.topRight());
  }
  // Restoring resets opacity, brush and pen for anything painted later.
  p.restore();
}

} // namespace controls
