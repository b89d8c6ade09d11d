// The grid view's geometry: column widths, header heights, row heights, the areas of the
// view, the scroll bars and the styles each element is drawn with.
#include <QFontMetrics>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "controls/data_model.h"
#include "controls/grid_popups.h"
#include "controls/grid_view_p.h"
#include "controls/text_wrap.h"

namespace controls {
namespace {

// Scales the resizable columns so that all widths add up to `target`; none goes below its
// minimum, and columns the user may not resize keep their width.
void FitColumns(const std::vector<TGridColumn*>& cols, int target, std::vector<int>& w, const std::vector<int>& minW,
                const std::vector<bool>& flexible) {
  // Columns that may not resize count as fixed. The remaining target is shared among the flexible
  // ones by the factor k = (target − fixed) / flexible sum.
  std::vector<std::size_t> flex;
  int fixed = 0;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    if (flexible[i]) {
      flex.push_back(i);
    } else {
      fixed += w[i];
    }
  }
  for (;;) {
    if (flex.empty()) return;
    const int flexTarget = target - fixed;
    long long flexSum = 0;
    for (std::size_t i : flex) flexSum += w[i];
    // A zero flexible sum cannot be scaled, so the widths are left as they are.
    if (flexSum <= 0) return;
    const double k = static_cast<double>(flexTarget) / static_cast<double>(flexSum);
    bool clamped = false;
    for (auto it = flex.begin(); it != flex.end();) {
      // A column that would drop below its minimum is pinned at the minimum, joins the fixed part,
      // and k is recomputed.
      if (std::lround(w[*it] * k) < minW[*it]) {
        w[*it] = minW[*it];
        fixed += w[*it];
        it = flex.erase(it);
        clamped = true;
      } else {
        ++it;
      }
    }
    // For example, target 150 with widths 200 and 100 and minimums of 60: k = 0.5 takes the second
    // to 50, so it is clamped to 60. Then k = 90 / 200 = 0.45 and the first becomes 90, for a
    // total of 150.
    if (clamped) continue;
    int acc = 0;
    for (std::size_t j = 0; j + 1 < flex.size(); ++j) {
      w[flex[j]] = static_cast<int>(std::lround(w[flex[j]] * k));
      acc += w[flex[j]];
    }
    // The last flexible column takes whatever rounding left over, but not below its minimum. If
    // the minimums exceed the target, the total exceeds it too.
    w[flex.back()] = std::max(minW[flex.back()], flexTarget - acc);
    return;
  }
}

} // namespace

// ---- Styles

TResolvedStyle TGridViewPrivate::BaseStyle() const {
  // The palette's base colour, text colour and the view's font, passed through Resolve with the
  // Background style.
  TResolvedStyle base;
  base.color = q->palette().color(QPalette::Base);
  base.textColor = q->palette().color(QPalette::Text);
  base.font = q->font();
  return Resolve(base, q->Style(TGridStyleKind::Background));
}

TResolvedStyle TGridViewPrivate::ResolvedStyle(TGridStyleKind kind) const {
  TResolvedStyle base;
  base.color = q->palette().color(QPalette::Base);
  base.textColor = q->palette().color(QPalette::Text);
  base.font = q->font();
  // Each kind starts from palette colours chosen for it and is passed through Resolve with the
  // view's own styles. Content kinds build on BaseStyle, and the even and odd kinds add their own
  // style on top of Content.
  switch (kind) {
    case TGridStyleKind::Background:
      return Resolve(base, q->Style(kind));
    case TGridStyleKind::Content:
    case TGridStyleKind::ContentEven:
    case TGridStyleKind::ContentOdd: {
      TResolvedStyle s = Resolve(BaseStyle(), q->Style(TGridStyleKind::Content));
      return kind == TGridStyleKind::Content ? s : Resolve(s, q->Style(kind));
    }
    case TGridStyleKind::Selection:
      base.color = q->palette().color(QPalette::Active, QPalette::Highlight);
      base.textColor = q->palette().color(QPalette::Active, QPalette::HighlightedText);
      return Resolve(Resolve(base, q->Style(TGridStyleKind::Content)), q->Style(kind));
    case TGridStyleKind::Inactive:
      // With no Inactive style set, an unfocused selection uses the Selection style with the
      // palette's inactive highlight colours.
      if (q->Style(kind).IsEmpty()) {
        base.color = q->palette().color(QPalette::Inactive, QPalette::Highlight);
        base.textColor = q->palette().color(QPalette::Inactive, QPalette::HighlightedText);
        return Resolve(Resolve(base, q->Style(TGridStyleKind::Content)), q->Style(TGridStyleKind::Selection));
      }
      base.color = q->palette().color(QPalette::Inactive, QPalette::Highlight);
      base.textColor = q->palette().color(QPalette::Inactive, QPalette::HighlightedText);
      return Resolve(Resolve(base, q->Style(TGridStyleKind::Content)), q->Style(kind));
    case TGridStyleKind::IncSearch:
      base.color = q->palette().color(QPalette::Highlight);
      base.textColor = q->palette().color(QPalette::HighlightedText);
      return Resolve(base, q->Style(kind));
    case TGridStyleKind::Header:
      base.color = q->palette().color(QPalette::Button);
      base.textColor = q->palette().color(QPalette::ButtonText);
      return Resolve(base, q->Style(kind));
    case TGridStyleKind::BandHeader:
      // Band headers start from the fully resolved column header style.
      return Resolve(ResolvedStyle(TGridStyleKind::Header), q->Style(kind));
    case TGridStyleKind::Group:
      base.color = q->palette().color(QPalette::Button);
      base.textColor = q->palette().color(QPalette::ButtonText);
      return Resolve(base, q->Style(kind));
    case TGridStyleKind::Footer:
      base.color = q->palette().color(QPalette::Button);
      base.textColor = q->palette().color(QPalette::ButtonText);
      return Resolve(base, q->Style(kind));
    case TGridStyleKind::GroupByBox:
      base.color = q->palette().color(QPalette::Dark);
      base.textColor = q->palette().color(QPalette::Light);
      return Resolve(base, q->Style(kind));
    case TGridStyleKind::Count_: break;
  }
  return base;
}

TResolvedStyle TGridViewPrivate::CellStyle(int record, const TGridColumn* column, bool withSelection) const {
  // Row parity picks the even or odd style, and then the column's content style is applied.
  TResolvedStyle s = ResolvedStyle(record % 2 == 0 ? TGridStyleKind::ContentEven : TGridStyleKind::ContentOdd);
  if (column) s = Resolve(s, column->contentStyle_);
  // Only the focused record takes the selection colours, and never in export mode. The selection
  // counts as active when the view or the chooser holds focus.
  if (withSelection && record == focused_ && record >= 0 && !q->InExportMode()) {
    const bool active = q->hasFocus() || IsActive(chooser_.data());
    TResolvedStyle sel = ResolvedStyle(active ? TGridStyleKind::Selection : TGridStyleKind::Inactive);
    s.color = sel.color;
    s.textColor = sel.textColor;
    // The column's own font survives selection unless the selection style sets a font of its own.
    if (!q->Style(active ? TGridStyleKind::Selection : TGridStyleKind::Inactive).Font() && column &&
        column->contentStyle_.Font()) {
      s.font = *column->contentStyle_.Font();
    } else {
      s.font = sel.font;
    }
  }
  return s;
}

TResolvedStyle TGridViewPrivate::HeaderStyleOf(const TGridColumn* column) const {
  return Resolve(ResolvedStyle(TGridStyleKind::Header), column->headerStyle_);
}

TResolvedStyle TGridViewPrivate::BandHeaderStyleOf(const TGridBand* band) const {
  return Resolve(ResolvedStyle(TGridStyleKind::BandHeader), band->headerStyle_);
}

TResolvedStyle TGridViewPrivate::GroupStyleOf(int /*level*/) const { return ResolvedStyle(TGridStyleKind::Group); }

// ---- Layout

int TGridViewPrivate::BandsLeft() const {
  // The viewport x of band offset 0: the indicator, one indent per grouping level, then the
  // horizontal scroll subtracted.
  return IndicatorWidth() + GroupLevels() * kIndentWidth - hscroll_;
}

int TGridViewPrivate::DataWidth() const { return GroupLevels() * kIndentWidth + bandsWidth_; }

int TGridViewPrivate::RowsBottom() const { return std::max(rowsTop_, q->viewport()->height() - footerHeight_ - filterPanelHeight_); }

int TGridViewPrivate::DefaultRowHeight() const {
  // One extra pixel for the horizontal grid line when one is drawn.
  return lineHeight_ + 2 * kCellVPad + (gridLines_ == TGridLines::Both || gridLines_ == TGridLines::Horizontal ? 1 : 0);
}

int TGridViewPrivate::GroupRowHeight() const { return DefaultRowHeight() + 4; }

void TGridViewPrivate::LayoutColumns() {
  const std::vector<TGridColumn*> shown = q->DisplayedColumns();
  std::vector<int> w(shown.size()), minW(shown.size());
  std::vector<bool> flex(shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    minW[i] = shown[i]->minWidth_;
    // Starting widths never go below their minimum, even before any fitting.
    w[i] = std::max(shown[i]->width_, minW[i]);
    flex[i] = shown[i]->horzSizing_;
  }
  // The column the user just sized keeps its width while another one can give way.
  if (pinned_) {
    int others = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) others += flex[i] && shown[i] != pinned_ ? 1 : 0;
    // The pinned column is held fixed only when another flexible column exists to give way.
    // Otherwise it stays flexible so the fitting can still reach its target.
    if (others > 0)
      for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i] == pinned_) flex[i] = false;
  }
  // A band with a width of its own fits its columns into it.
  for (const auto& b : bands_) {
    if (!b->visible_ || b->width_ <= 0) continue;
    std::vector<TGridColumn*> cols;
    std::vector<int> bw, bmin;
    std::vector<bool> bflex;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (shown[i]->band_ != b.get()) continue;
      cols.push_back(shown[i]);
      bw.push_back(w[i]);
      bmin.push_back(minW[i]);
      bflex.push_back(flex[i]);
      at.push_back(i);
    }
    if (cols.empty()) continue;
    // Bands are fitted before autoWidth_, so a band's own width shapes the widths that the
    // view-wide fit then scales.
    FitColumns(cols, b->width_, bw, bmin, bflex);
    for (std::size_t j = 0; j < at.size(); ++j) w[at[j]] = bw[j];
  }
  // A band whose columns are all hidden stays on screen, so a column can be dropped back in.
  auto emptyWidth = [](const TGridBand* b) { return b->width_ > 0 ? b->width_ : kEmptyBandWidth; };
  int emptyBands = 0;
  for (const auto& b : bands_) {
    if (!b->visible_) continue;
    if (std::none_of(shown.begin(), shown.end(), [&](const TGridColumn* c) { return c->band_ == b.get(); }))
      emptyBands += emptyWidth(b.get());
  }
  if (autoWidth_) {
    const int avail =
        q->viewport()->width() - IndicatorWidth() - GroupLevels() * kIndentWidth - emptyBands;
    FitColumns(shown, avail, w, minW, flex);
  }
  // Columns that are not displayed end up with w_ 0, which makes their header, cell and footer
  // rectangles empty. Column x_ is relative to its band.
  for (auto& c : columns_) c->x_ = c->w_ = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) shown[i]->w_ = w[i];
  int x = 0;
  for (const auto& b : bands_) {
    b->x_ = x;
    b->w_ = 0;
    // A hidden band keeps an x_ but gets w_ 0, so every rectangle for it is empty.
    if (!b->visible_) continue;
    int cx = 0;
    bool any = false;
    for (TGridColumn* c : shown) {
      if (c->band_ != b.get()) continue;
      c->x_ = cx;
      cx += c->w_;
      any = true;
    }
    b->w_ = any ? cx : emptyWidth(b.get());
    x += b->w_;
  }
  bandsWidth_ = x;
}

int TGridViewPrivate::HeaderTextWidth(const TGridColumn* column) const {
  int w = column->w_ - 2 * kHeaderPad;
  if (column->SortOrder() != TSortOrder::None) w -= kSortGlyphWidth;
  // The space kept for the sort glyph and the filter button is taken off only while they are in
  // use, and the width never drops below 4.
  if (q->ColumnFilter(column).IsActive()) w -= kFilterButtonWidth;
  return std::max(w, 4);
}

void TGridViewPrivate::UpdateLayout() {
  if (!model_) return;
  // Showing or hiding a scroll bar resizes the viewport, which lays out again: once more
  // after this pass, not inside it.
  if (inLayout_) {
    layoutPending_ = true;
    return;
  }
  inLayout_ = true;
  for (int pass = 0; pass < 3; ++pass) {
    layoutPending_ = false;
    LayOutOnce();
    if (!layoutPending_) break;
  }
  inLayout_ = false;
}

void TGridViewPrivate::LayOutOnce() {
  // Fonts and line heights.
  QFontMetrics contentFm(ResolvedStyle(TGridStyleKind::Content).font);
  // The line height is the tallest of the content, even, odd, selection and inactive fonts, and of
  // every column's own content font, so one line height fits every cell.
  int lh = contentFm.height();
  for (TGridStyleKind k : {TGridStyleKind::ContentEven, TGridStyleKind::ContentOdd, TGridStyleKind::Selection, TGridStyleKind::Inactive})
    lh = std::max(lh, QFontMetrics(ResolvedStyle(k).font).height());
  // Fonts are stored by column index_ for RecordHeight, which measures many rows without resolving
  // styles again.
  measureFonts_.assign(columns_.size(), QFont());
  for (const auto& c : columns_) {
    QFont f = CellStyle(0, c.get(), false).font;
    At(measureFonts_, c->index_) = f;
    lh = std::max(lh, QFontMetrics(f).height());
  }
  lineHeight_ = lh;

  // Columns go first because HeaderTextWidth and the band header measuring read w_. The group-by
  // box comes before the headers because it sets headerTop_.
  LayoutColumns();
  const QFontMetrics hfm(ResolvedStyle(TGridStyleKind::Header).font);
  headerLineHeight_ = hfm.height();
  LayOutGroupByBox(hfm);
  LayOutHeaders();
  rowsTop_ = headerTop_ + bandHeaderHeight_ + columnHeaderHeight_;
  footerHeight_ = footer_ ? DefaultRowHeight() + 6 : 0;
  filterPanelHeight_ = q->IsFiltered() ? lineHeight_ + 10 : 0;

  // Zero marks a height as not yet measured, and RecordHeight fills it in lazily.
  heights_.assign(static_cast<std::size_t>(records_.RecordCount()), 0);
  UpdateScrollBars();
  if (chooser_) chooser_->Refresh();
}

// The group-by box: one button per grouping level, each a step lower than the last.
void TGridViewPrivate::LayOutGroupByBox(const QFontMetrics& hfm) {
  const int buttonH = headerLineHeight_ + 2 * kHeaderPad;
  groupButtonRects_.clear();
  int gx = kGroupBoxPad;
  const std::vector<TGridColumn*> grouped = GroupColumns();
  for (std::size_t i = 0; i < grouped.size(); ++i) {
    const int w = hfm.horizontalAdvance(grouped[i]->caption_) + 2 * kHeaderPad + kSortGlyphWidth;
    // Each button sits half a button height lower than the one before, and left to right with a
    // 10-px gap. The rectangles are built even when the box is hidden.
    groupButtonRects_.emplace_back(gx, kGroupBoxPad + static_cast<int>(i) * (buttonH / 2), w, buttonH);
    gx += w + 10;
  }
  // For example, with a button height of 20 and 3 levels, the box is 2 × kGroupBoxPad + 20 + 2 ×
  // 10 high, enough for the lowest button.
  groupBoxHeight_ = groupByBox_ ? 2 * kGroupBoxPad + buttonH + std::max(0, GroupLevels() - 1) * (buttonH / 2) : 0;
  headerTop_ = groupBoxHeight_;
}

// Headers grow to show their wrapped captions.
void TGridViewPrivate::LayOutHeaders() {
  bandHeaderHeight_ = 0;
  if (bandHeaders_) {
    int lines = 1;
    for (const auto& b : bands_) {
      if (!b->visible_ || b->w_ <= 0) continue;
      const TResolvedStyle bs = BandHeaderStyleOf(b.get());
      if (headerAutoHeight_)
        lines = std::max(lines, WrappedLineCount(b->caption_, bs.font, QFontMetrics(bs.font), b->w_ - 2 * kHeaderPad, 10));
    }
    bandHeaderHeight_ = lines * headerLineHeight_ + 2 * kHeaderPad;
  }
  columnHeaderHeight_ = 0;
  if (headers_) {
    int lines = 1;
    if (headerAutoHeight_) {
      for (TGridColumn* c : q->DisplayedColumns()) {
        const TResolvedStyle cs = HeaderStyleOf(c);
        lines = std::max(lines, WrappedLineCount(c->caption_, cs.font, QFontMetrics(cs.font), HeaderTextWidth(c), 10));
      }
    }
    columnHeaderHeight_ = lines * headerLineHeight_ + 2 * kHeaderPad;
  }
}

int TGridViewPrivate::CellLineCount(int row, const TGridColumn* column, const QFontMetrics& fm, const QFont& font) const {
  const QString text = DisplayTextOfRow(row, column);
  return WrappedLineCount(text, font, fm, column->w_ - 2 * kCellHPad, cellMaxLines_);
}

// Heights are cached in heights_, and a cached 0 means not yet measured. Only wrapping text
// columns can add lines, and measuring stops once cellMaxLines_ is reached.
int TGridViewPrivate::RecordHeight(int record) const {
  if (record < 0 || record >= records_.RecordCount()) return 0;
  int& h = At(heights_, record);
  if (h) return h;
  if (records_.IsGroupRecord(record)) {
    h = GroupRowHeight();
    return h;
  }
  int lines = 1;
  if (cellAutoHeight_ && cellMaxLines_ > 1) {
    for (TGridColumn* c : q->DisplayedColumns()) {
      if (!c->vertSizing_ || c->IsNumeric()) continue;  // numbers never wrap
      const QFont& f = At(measureFonts_, c->index_);
      lines = std::max(lines, CellLineCount(records_.RecordDataRow(record), c, QFontMetrics(f), f));
      if (lines >= cellMaxLines_) break;
    }
  }
  // For example, with a line height of 15, a default row height of 20 and 3 lines, the row is 20 +
  // 2 × 15 = 50.
  h = DefaultRowHeight() + (lines - 1) * lineHeight_;
  return h;
}

int TGridViewPrivate::RecordTrailerHeight(int record) const {
  if (!groupFooters_) return 0;
  // One default-height footer row for each group that this record closes.
  return static_cast<int>(records_.GroupsClosedBy(record).size()) * DefaultRowHeight();
}

// Walks up from the last record while whole records still fit, giving the first record of the last
// full screen. For example, with room for 100 px and ten 30-px records, records 9, 8 and 7 fit,
// record 6 overflows, and the result is 7.
int TGridViewPrivate::LastTopRecord() const {
  const int avail = RowsBottom() - rowsTop_;
  int acc = 0;
  int r = records_.RecordCount() - 1;
  for (; r >= 0; --r) {
    const int h = RecordHeight(r) + RecordTrailerHeight(r);
    if (acc + h > avail) break;
    acc += h;
  }
  return std::max(0, r + 1);
}

int TGridViewPrivate::VisibleRecordsFrom(int top) const {
  const int avail = RowsBottom() - rowsTop_;
  int acc = 0, n = 0;
  for (int r = std::max(0, top); r < records_.RecordCount(); ++r) {
    acc += RecordHeight(r) + RecordTrailerHeight(r);
    // Counts only records that fit wholly, which is what the page step and Page Up and Page Down
    // use.
    if (acc > avail) break;
    ++n;
  }
  return n;
}

void TGridViewPrivate::UpdateScrollBars() {
  if (inScrollUpdate_) return;
  // The guard stops scrollContentsBy from overwriting top_ and hscroll_ while the bars are set.
  // The vertical bar counts records, and the horizontal bar counts pixels.
  inScrollUpdate_ = true;
  const int last = LastTopRecord();
  top_ = std::clamp(top_, 0, last);
  QScrollBar* v = q->verticalScrollBar();
  v->setRange(0, last);
  v->setPageStep(std::max(1, VisibleRecordsFrom(top_)));
  v->setSingleStep(1);
  v->setValue(top_);
  QScrollBar* h = q->horizontalScrollBar();
  const int total = IndicatorWidth() + DataWidth();
  const int over = std::max(0, total - q->viewport()->width());
  h->setRange(0, over);
  h->setPageStep(std::max(1, q->viewport()->width()));
  h->setSingleStep(20);
  hscroll_ = std::clamp(hscroll_, 0, over);
  h->setValue(hscroll_);
  inScrollUpdate_ = false;
}

void TGridViewPrivate::SetTopRecord(int record) {
  top_ = std::clamp(record, 0, LastTopRecord());
  UpdateScrollBars();
  q->viewport()->update();
}

void TGridViewPrivate::MakeRecordVisible(int record) {
  if (record < 0 || record >= records_.RecordCount()) return;
  const int avail = RowsBottom() - rowsTop_;
  // A record above the top becomes the top. A record that is shown only in part counts as not
  // shown, because the loop breaks on overflow first.
  if (record < top_) {
    top_ = record;
  } else {
    // Measures at most one screen of records, however far away the record is.
    int acc = 0;
    bool shown = false;
    for (int r = top_; r <= record; ++r) {
      acc += RecordHeight(r) + RecordTrailerHeight(r);
      if (acc > avail) break;
      shown = r == record;
    }
    if (!shown) {
      // Bring the record to the bottom: walk up from it while the rows still fit.
      top_ = record;
      int used = RecordHeight(record) + RecordTrailerHeight(record);
      while (top_ > 0) {
        const int h = RecordHeight(top_ - 1) + RecordTrailerHeight(top_ - 1);
        if (used + h > avail) break;
        used += h;
        --top_;
      }
    }
  }
  UpdateScrollBars();
  q->viewport()->update();
}

// ---- Geometry

QRect TGridViewPrivate::GroupByBoxRect() const {
  return groupByBox_ ? QRect(0, 0, q->viewport()->width(), groupBoxHeight_) : QRect();
}

QRect TGridViewPrivate::GroupButtonRect(int level) const {
  if (!groupByBox_ || level < 0 || level >= static_cast<int>(groupButtonRects_.size())) return {};
  return At(groupButtonRects_, level);
}

QRect TGridViewPrivate::BandHeaderRect(const TGridBand* band) const {
  if (!band || !band->visible_ || !bandHeaders_ || band->w_ <= 0) return {};
  return QRect(BandsLeft() + band->x_, headerTop_, band->w_, bandHeaderHeight_);
}

QRect TGridViewPrivate::BandRect(const TGridBand* band) const {
  if (!band || !band->visible_ || band->w_ <= 0) return {};
  return QRect(BandsLeft() + band->x_, headerTop_, band->w_, bandHeaderHeight_ + columnHeaderHeight_);
}

QRect TGridViewPrivate::ColumnHeaderRect(const TGridColumn* column) const {
  if (!column || column->w_ <= 0) return {};
  return QRect(BandsLeft() + column->band_->x_ + column->x_, headerTop_ + bandHeaderHeight_, column->w_, columnHeaderHeight_);
}

QRect TGridViewPrivate::FilterButtonRect(const TGridColumn* column) const {
  QRect r = ColumnHeaderRect(column);
  if (r.isEmpty()) return {};
  return QRect(r.right() - kFilterButtonWidth, r.top() + 2, kFilterButtonWidth, r.height() - 4);
}

QRect TGridViewPrivate::RowsRect() const { return QRect(0, rowsTop_, q->viewport()->width(), RowsBottom() - rowsTop_); }

QRect TGridViewPrivate::RecordRect(int record) const {
  // Records above top_, or starting at or below RowsBottom, have an empty rectangle. A record that
  // starts above the bottom keeps its full height and may extend past it.
  if (record < top_ || record >= records_.RecordCount()) return {};
  int y = rowsTop_;
  for (int r = top_; r < record; ++r) {
    y += RecordHeight(r) + RecordTrailerHeight(r);
    if (y >= RowsBottom()) return {};
  }
  if (y >= RowsBottom()) return {};
  // The row starts at the indicator's edge, moves with the horizontal scroll, and spans the
  // indents and all the bands.
  return QRect(IndicatorWidth() - hscroll_, y, DataWidth(), RecordHeight(record));
}

QRect TGridViewPrivate::CellRect(int record, const TGridColumn* column) const {
  QRect r = RecordRect(record);
  if (r.isEmpty() || records_.IsGroupRecord(record) || !column || column->w_ <= 0) return {};
  return QRect(BandsLeft() + column->band_->x_ + column->x_, r.top(), column->w_, r.height());
}

QRect TGridViewPrivate::ExpandButtonRect(int record) const {
  QRect r = RecordRect(record);
  if (r.isEmpty() || !records_.IsGroupRecord(record)) return {};
  // The button is centred in the indent slot of the record's own level.
  const int slot = r.left() + records_.RecordLevel(record) * kIndentWidth;
  return QRect(slot + (kIndentWidth - kExpandButtonSize) / 2, r.top() + (r.height() - kExpandButtonSize) / 2, kExpandButtonSize,
               kExpandButtonSize);
}

QRect TGridViewPrivate::FooterRect() const {
  return footer_ ? QRect(0, RowsBottom(), q->viewport()->width(), footerHeight_) : QRect();
}

QRect TGridViewPrivate::FooterCellRect(const TGridColumn* column) const {
  QRect f = FooterRect();
  if (f.isEmpty() || !column || column->w_ <= 0) return {};
  return QRect(BandsLeft() + column->band_->x_ + column->x_, f.top() + 3, column->w_, f.height() - 6);
}

QRect TGridViewPrivate::FilterPanelRect() const {
  return filterPanelHeight_ ? QRect(0, RowsBottom() + footerHeight_, q->viewport()->width(), filterPanelHeight_) : QRect();
}

QRect TGridViewPrivate::FilterPanelCloseRect() const {
  QRect p = FilterPanelRect();
  if (p.isEmpty()) return {};
  return QRect(p.left() + 6, p.top() + (p.height() - 13) / 2, 13, 13);
}

bool TGridViewPrivate::FilterButtonShown(const TGridColumn* column) const {
  // When filter buttons are off, the column is not filterable or there is no active data set, the
  // button shows only while a filter is active. Otherwise it also shows on hover, and while the
  // filter popup is open for the pressed column.
  if (!filterButtons_ || !column->filterable_ || !model_->ActiveDataSet()) return q->ColumnFilter(column).IsActive();
  return column == hoverColumn_ || q->ColumnFilter(column).IsActive() || (IsShown(filterPopup_.data()) && pressedColumn_ == column);
}

} // namespace controls
