// The grid view as the spreadsheet export reads it.
#include <QPalette>

#include "controls/grid_export_view.h"
#include "controls/grid_view_p.h"
#include "memdata/field.h"

namespace controls {

namespace {

// The alpha channel is dropped; the export colour is plain RGB.
TExColor Color(const QColor& c) {
  return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()), static_cast<std::uint8_t>(c.blue())};
}

// Flattens a resolved style into the export's Qt-free look: fill and text colours, plus the font's
// face, point size, flags and character set.
TExViewParams Params(const TResolvedStyle& s) {
  TExViewParams p;
  p.color = Color(s.color);
  p.textColor = Color(s.textColor);
  p.font.name = s.font.family().toStdString();
  p.font.size = FontPointSize(s.font);
  p.font.bold = s.font.bold();
  p.font.italic = s.font.italic();
  p.font.underline = s.font.underline();
  p.font.strikeOut = s.font.strikeOut();
  p.font.charset = s.charset;
  return p;
}

TExAlignment Align(TAlignment a) {
  switch (a) {
    case TAlignment::Left: return TExAlignment::Left;
    case TAlignment::Center: return TExAlignment::Center;
    case TAlignment::Right: return TExAlignment::Right;
  }
  // Reached only for a value outside the three enumerators.
  return TExAlignment::Left;
}

// QRect's right() is inclusive, so left plus width gives the half-open edge the export expects; a
// rect 10 pixels wide at x 5 maps to left 5, right 15.
TExRect Rect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

} // namespace

// Answers the export's queries by forwarding them to the view and its private data. It keeps no
// state beyond the two pointers, so each answer reflects the view at the moment of the call.
class TGridExportAdapter : public IGridExportView {
public:
  TGridExportAdapter(TBandedGridView* view, const TGridViewPrivate* d) : v_(view), d_(d) {}

  TExViewKind Kind() const override { return TExViewKind::BandedTable; }
  void BeginExport() override { v_->BeginExportMode(); }
  void EndExport() override { v_->EndExportMode(); }
  void BeginUpdate() override { v_->BeginUpdate(); }
  void EndUpdate() override { v_->EndUpdate(); }

  int RecordCount() const override { return v_->RecordCount(); }
  TExRecordKind RecordKind(int r) const override { return v_->IsGroupRecord(r) ? TExRecordKind::Group : TExRecordKind::Data; }
  int RecordLevel(int r) const override { return v_->RecordLevel(r); }
  bool RecordExpandable(int r) const override { return v_->IsGroupRecord(r); }
  bool RecordExpanded(int r) const override { return v_->RecordExpanded(r); }
  void SetRecordExpanded(int r, bool on) override { v_->SetRecordExpanded(r, on); }
  // Only the focused record counts as selected, so the selected count is either 0 or 1.
  bool RecordSelected(int r) const override { return r >= 0 && r == v_->FocusedRecord(); }
  int SelectedRecordCount() const override { return v_->FocusedRecord() >= 0 ? 1 : 0; }
  bool RecordIsLast(int r) const override { return v_->RecordIsLast(r); }
  int ParentRecord(int r) const override { return v_->RecordParent(r); }
  // Column indexes outside the view's range give a null value and empty text instead of reaching
  // Column.
  memdata::Variant Value(int r, int c) const override { return ValidColumn(c) ? v_->Value(r, v_->Column(c)) : memdata::Variant(); }
  std::string DisplayText(int r, int c) const override {
    return ValidColumn(c) ? v_->DisplayText(r, v_->Column(c)).toStdString() : std::string();
  }
  std::string GroupRowText(int r) const override { return v_->GroupRecordText(r).toStdString(); }
  int GroupedColumn(int r) const override {
    TGridColumn* c = v_->GroupRecordColumn(r);
    // -1 when the record has no grouped column.
    return c ? c->Index() : -1;
  }
  std::vector<int> GroupedColumns() const override {
    std::vector<int> out;
    for (TGridColumn* c : v_->GroupedColumns()) out.push_back(c->Index());
    return out;
  }

  int ColumnCount() const override { return v_->ColumnCount(); }
  TExColumn Column(int i) const override {
    TExColumn out;
    if (!ValidColumn(i)) return out;
    const TGridColumn* c = v_->Column(i);
    out.index = i;
    // Visibility comes from whether the view currently displays the column, not from the column's
    // own flag.
    const auto shown = v_->DisplayedColumns();
    out.visible = std::find(shown.begin(), shown.end(), c) != shown.end();
    out.fieldName = c->FieldName();
    out.caption = c->Caption().toStdString();
    switch (c->Kind()) {
      case TColumnKind::Text: out.editorKind = TExEditorKind::Text; break;
      case TColumnKind::Lookup:
        out.editorKind = TExEditorKind::LookupComboBox;
        out.editValueSource = TExEditValueSource::Key;
        break;
      case TColumnKind::Integer:
      // Integer and decimal columns export as spin editors, and lookup columns as lookup combos
      // that edit by key.
      case TColumnKind::Decimal: out.editorKind = TExEditorKind::SpinEdit; break;
    }
    out.alignment = Align(c->Alignment());
    if (const memdata::TField* f = c->Field()) {
      const auto t = f->DataType();
      // The currency mark counts only for float, currency, BCD and extended fields; other marked
      // fields stay unflagged.
      out.fieldIsCurrency = f->Currency() && (t == memdata::ftFloat || t == memdata::ftCurrency || t == memdata::ftBCD ||
                                              t == memdata::ftFMTBcd || t == memdata::ftExtended);
    }
    out.displayFormat = c->DisplayFormat().toStdString();
    return out;
  }

  TExViewParams BackgroundParams() const override { return Params(d_->BaseStyle()); }
  TExViewParams ContentParams(int r, int c) const override {
    // An invalid column index resolves the cell style with no column.
    return Params(d_->CellStyle(r, ValidColumn(c) ? v_->Column(c) : nullptr, false));
  }
  TExViewParams GroupParams(int, int level) const override { return Params(d_->GroupStyleOf(level)); }
  TExViewParams BandContentParams(int band, int r) const override {
    TResolvedStyle s = d_->CellStyle(r, nullptr, false);
    // The band's own content style is resolved over the record's column-less cell style; an
    // out-of-range band keeps the plain cell style.
    if (band >= 0 && band < v_->BandCount()) s = Resolve(s, v_->Band(band)->ContentStyle());
    return Params(s);
  }
  TExViewParams FooterParams() const override { return Params(d_->ResolvedStyle(TGridStyleKind::Footer)); }
  TExColor SystemColor(TExSystemColor which) const override {
    const QPalette& p = v_->palette();
    switch (which) {
      // System colours map to palette roles: button face to Button, shadow to Dark, window to Base
      // and window text to Text.
      case TExSystemColor::ButtonFace: return Color(p.color(QPalette::Button));
      case TExSystemColor::ButtonShadow: return Color(p.color(QPalette::Dark));
      case TExSystemColor::ButtonText: return Color(p.color(QPalette::ButtonText));
      case TExSystemColor::Window: return Color(p.color(QPalette::Base));
      case TExSystemColor::WindowText: return Color(p.color(QPalette::Text));
    }
    return {};
  }

  TExViewOptions Options() const override {
    TExViewOptions o;
    o.headers = v_->HeadersVisible();
    o.bandHeaders = v_->BandHeadersVisible();
    switch (v_->GridLines()) {
      case TGridLines::Both: o.gridLines = TExGridLines::Both; break;
      case TGridLines::None: o.gridLines = TExGridLines::None; break;
      case TGridLines::Horizontal: o.gridLines = TExGridLines::Horizontal; break;
      case TGridLines::Vertical: o.gridLines = TExGridLines::Vertical; break;
    }
    o.gridLineColor = Color(v_->GridLineColor());
    o.gridLineColorIsDefault = v_->GridLineColorIsDefault();
    o.footer = v_->FooterVisible();
    // Group footers are either hidden or shown when expanded; VisibleAlways is never reported. The
    // group summary layout, fixed band separator and preview stay at their defaults.
    o.groupFooters = v_->GroupFootersVisible() ? TExGroupFooters::VisibleWhenExpanded : TExGroupFooters::Hidden;
    o.indicatorWidth = v_->IndicatorWidth();
    return o;
  }

  int HeaderAreaTop() const override { return v_->HeaderAreaTop(); }
  bool HeaderAreaVisible() const override { return v_->HeadersVisible() || v_->BandHeadersVisible(); }
  std::vector<TExColumnHeader> ColumnHeaders() const override {
    std::vector<TExColumnHeader> out;
    for (TGridColumn* c : v_->DisplayedColumns()) {
      TExColumnHeader h;
      h.column = c->Index();
      h.bounds = Rect(v_->ColumnHeaderRect(c));
      h.text = c->Caption().toStdString();
      h.alignment = Align(c->HeaderAlignment());
      h.params = Params(d_->HeaderStyleOf(c));
      h.band = c->Band()->Index();
      out.push_back(std::move(h));
    }
    return out;
  }
  std::vector<TExBand> Bands() const override {
    std::vector<TExBand> out;
    for (int i = 0; i < v_->BandCount(); ++i) {
      const TGridBand* b = v_->Band(i);
      // Bands with an empty area are left out, so the list holds only bands that are drawn, and
      // each keeps its index in the view's numbering.
      const QRect area = v_->BandRect(b);
      if (area.isEmpty()) continue;
      TExBand e;
      e.index = i;
      e.bounds = Rect(area);
      QRect header = v_->BandHeaderRect(b);
      // A band without a drawn caption gets a zero-height caption at its top, so headerBounds
      // still lies on the band.
      if (header.isEmpty()) header = QRect(area.left(), area.top(), area.width(), 0);
      e.headerBounds = Rect(header);
      e.text = b->Caption().toStdString();
      e.alignment = Align(b->HeaderAlignment());
      e.headerParams = Params(d_->BandHeaderStyleOf(b));
      out.push_back(std::move(e));
    }
    return out;
  }
  // The layout reports a single band line and no preview height.
  int BandLineCount() const override { return 1; }
  int DataWidth() const override { return v_->DataWidth(); }
  int LevelIndentWidth() const override { return v_->LevelIndentWidth(); }
  int GroupRowHeight() const override { return v_->GroupRowHeight(); }
  int RecordDataHeight(int r) const override { return v_->RecordHeight(r); }
  int RecordPreviewHeight(int) const override { return 0; }

private:
  bool ValidColumn(int c) const { return c >= 0 && c < v_->ColumnCount(); }
  TBandedGridView* v_;
  const TGridViewPrivate* d_;
};

IGridExportView& TBandedGridView::ExportView() {
  // The adapter is made on first request and kept in the private data, so each call returns the
  // same object for as long as that data lives.
  if (!d_->export_) d_->export_ = std::make_unique<TGridExportAdapter>(this, d_.get());
  return *d_->export_;
}

} // namespace controls
