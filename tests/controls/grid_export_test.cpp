// What the spreadsheet export reads from the grid: geometry that matches the picture on
// screen, records in display order with their groups, values and texts, styles, options,
// and the update lock and export mode.
#include "controls/grid_export_view.h"
#include "grid_fixture.h"
#include "memdata/field.h"

namespace controls::test {
namespace {

// The fixture adds three helpers: X reaches the grid's export view, Q turns an export rectangle
// into a QRect so it can be compared with the grid's own rectangles, and IsTeal checks a pixel
// against the 0,128,128 colour that the options test expects for the grid lines.
class GridExportTest : public GridFixture {
protected:
  IGridExportView& X() { return grid->ExportView(); }
  // The QRect is built from the width and height, not from right and bottom, because
  // QRect::right() is left + width - 1 while export rectangles end one past their last pixel. A
  // header that spans 40 up to 100 becomes QRect(40, top, 60, h).
  static QRect Q(const TExRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
  static bool IsTeal(const QColor& c) { return c.red() == 0 && c.green() == 128 && c.blue() == 128; }
};

// Each exported header must agree with the column the grid shows at the same place, both in order
// and in geometry. The bands must cover their columns and sit in the header area below the
// group-by box.
TEST_F(GridExportTest, HeaderGeometryIsWhatIsDrawn) {
  Bind();
  const std::vector<TExColumnHeader> headers = X().ColumnHeaders();
  const std::vector<TGridColumn*> shown = grid->DisplayedColumns();
  ASSERT_EQ(headers.size(), shown.size());
  ASSERT_EQ(headers.size(), 13u) << "the three key columns are hidden";
  for (std::size_t i = 0; i < headers.size(); ++i) {
    EXPECT_EQ(headers[i].column, shown[i]->Index());
    // The export bounds must give exactly the rectangle the grid paints, so that cells in the file
    // line up with the picture on screen.
    EXPECT_EQ(Q(headers[i].bounds), grid->ColumnHeaderRect(shown[i]));
    EXPECT_EQ(headers[i].text, shown[i]->Caption().toStdString());
    EXPECT_EQ(headers[i].alignment, TExAlignment::Center);
    if (i > 0) {
      EXPECT_EQ(headers[i].bounds.left, headers[i - 1].bounds.right) << "headers abut";
    }
  }
  // The header area begins where the group-by box ends. It is pushed down by the box's full
  // height.
  EXPECT_EQ(X().HeaderAreaTop(), grid->GroupByBoxRect().height());
  const std::vector<TExBand> bands = X().Bands();
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(bands[0].text, "Навчальний заклад");
  EXPECT_EQ(bands[0].bounds.top, X().HeaderAreaTop());
  EXPECT_EQ(bands[0].bounds.bottom, headers[0].bounds.bottom);
  // The caption of band 0 ends where its column headers start. The band's own bounds run from the
  // top of the header area down to the bottom of the column headers.
  EXPECT_EQ(bands[0].headerBounds.bottom, headers[0].bounds.top);
  EXPECT_EQ(bands[0].bounds.left, headers[0].bounds.left);
  EXPECT_EQ(bands[0].bounds.right, headers[1].bounds.right) << "band 0 spans name and type";
  EXPECT_EQ(bands[1].bounds.Width(), 60);
  EXPECT_EQ(bands[2].bounds.right, headers.back().bounds.right);
  // While nothing is grouped there is no level indent, so the data width is just the span of the
  // bands. After grouping, the later test adds the indent.
  EXPECT_EQ(X().DataWidth(), bands[2].bounds.right - bands[0].bounds.left);
  EXPECT_EQ(X().BandLineCount(), 1);

  // The grid lines lie on the reported edges: teal on a header's right edge in a data row.
  const QImage img = Port()->grab().toImage();
  // Sample at the vertical middle of the first record, away from the horizontal lines at the row
  // edges.
  const int y = grid->RecordRect(0).center().y();
  for (const TExColumnHeader& h : headers) {
    // bounds.right is one past the header, so right - 1 is its last pixel column, where the
    // vertical line is drawn. Two pixels further in and one row up, the cell's inside must not be
    // teal. A line drawn one pixel off therefore fails one check or the other.
    EXPECT_TRUE(IsTeal(img.pixelColor(h.bounds.right - 1, y))) << h.text;
    EXPECT_FALSE(IsTeal(img.pixelColor(h.bounds.right - 3, y - 1))) << h.text;
  }
}

// The export's record heights are checked against the horizontal lines painted down one column. A
// record with a name long enough to wrap must then report the taller height that the grid draws.
TEST_F(GridExportTest, RecordHeightsAreTheDrawnRowsAndGrowWithWrappedNames) {
  Bind();
  const QImage img = Port()->grab().toImage();
  // Horizontal grid lines down the participants column mark where each row ends.
  const QRect c = grid->ColumnHeaderRect(count);
  // Three pixels in from the column's left edge, clear of the vertical grid line.
  const int x = c.left() + 3;
  int y = grid->RowsRect().top();
  // Walk eight rows from the top of the rows area. Each row's bottom line is at y + h - 1, and the
  // next row starts at y + h. With rows 18 high starting at 40, the line is at 57 and the next row
  // starts at 58.
  for (int r = 0; r < 8; ++r) {
    const int h = X().RecordDataHeight(r);
    EXPECT_TRUE(IsTeal(img.pixelColor(x, y + h - 1))) << "record " << r;
    EXPECT_FALSE(IsTeal(img.pixelColor(x, y + h - 2))) << "record " << r;
    y += h;
  }

  // Give the focused record a long name: its row becomes taller, as drawn.
  const int rec = 3;
  // The record index of the view is turned into the data row of the table before the table is
  // moved onto that row.
  const int row = grid->RecordDataRow(rec);
  // SetRecNo is given row + 1, so record numbers here count from 1 while data rows count from 0.
  results->SetRecNo(row + 1);
  results->Edit();
  results->FieldByName("SCName").SetValue("Aaa");
  results->Post();
  // The record is looked up again from its data row after each post, since the edited row need not
  // keep its old record index.
  const int shortRec = grid->RecordOfDataRow(row);
  const int single = X().RecordDataHeight(shortRec);
  EXPECT_EQ(single, grid->DefaultRowHeight());
  results->Edit();
  results->FieldByName("SCName").SetValue(
      "Aaa комунальний заклад середня загальноосвітня школа І-ІІІ ступенів з поглибленим вивченням іноземних мов");
  results->Post();
  const int longRec = grid->RecordOfDataRow(row);
  EXPECT_GT(X().RecordDataHeight(longRec), single);
  // The export height was read before the record was scrolled into view, so it cannot depend on
  // the record being on screen. RecordRect is compared only after the scroll.
  grid->MakeRecordVisible(longRec);
  EXPECT_EQ(X().RecordDataHeight(longRec), grid->RecordRect(longRec).height());
}

// With automatic column width, all 240 extra pixels must go to the columns that take horizontal
// sizing, and none to the fixed ones. The exact total means no pixel is lost to rounding when the
// extra is shared out.
TEST_F(GridExportTest, AWiderViewGivesWiderAutoWidthColumns) {
  Bind();
  const auto before = X().ColumnHeaders();
  const int dataBefore = X().DataWidth();
  grid->resize(grid->width() + 240, grid->height());
  // The resize is applied by the layout only when the event loop runs.
  QApplication::processEvents();
  const auto after = X().ColumnHeaders();
  ASSERT_EQ(before.size(), after.size());
  int grown = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    const TGridColumn* c = grid->Column(after[i].column);
    if (c->HorzSizing()) {
      EXPECT_GT(after[i].bounds.Width(), before[i].bounds.Width()) << c->FieldName();
      grown += after[i].bounds.Width() - before[i].bounds.Width();
    } else {
      EXPECT_EQ(after[i].bounds.Width(), before[i].bounds.Width()) << c->FieldName();
    }
  }
  EXPECT_EQ(grown, 240);
  EXPECT_EQ(X().DataWidth(), dataBefore + 240);
}

// The export walks records in display order. It must report the same texts, kinds, levels, parents
// and selection as the grid, first flat and then grouped by type.
TEST_F(GridExportTest, RecordsInDisplayOrderWithGroups) {
  Bind();
  ASSERT_EQ(X().RecordCount(), kRows);
  const int nameIndex = name->Index();
  // Texts are fetched by column index through the export, and by column object through the grid.
  for (int r = 1; r < X().RecordCount(); ++r)
    ASSERT_EQ(X().DisplayText(r, nameIndex), grid->DisplayText(r, name).toStdString());
  EXPECT_EQ(X().RecordKind(0), TExRecordKind::Data);
  EXPECT_EQ(X().RecordLevel(0), 0);
  EXPECT_FALSE(X().RecordExpandable(0));
  EXPECT_TRUE(X().RecordIsLast(kRows - 1));
  EXPECT_EQ(X().SelectedRecordCount(), 1);
  EXPECT_TRUE(X().RecordSelected(grid->FocusedRecord()));

  // Grouping leaves every group closed, so the record count drops to the number of groups.
  grid->GroupBy(type);
  EXPECT_EQ(X().GroupedColumns(), std::vector<int>{type->Index()});
  const int groups = X().RecordCount();
  ASSERT_GT(groups, 1);
  EXPECT_EQ(X().RecordKind(0), TExRecordKind::Group);
  EXPECT_TRUE(X().RecordExpandable(0));
  EXPECT_EQ(X().GroupedColumn(0), type->Index());
  EXPECT_EQ(X().GroupRowText(0), grid->GroupRecordText(0).toStdString());
  // A top-level group has no parent, which is reported as -1.
  EXPECT_EQ(X().ParentRecord(0), -1);
  EXPECT_TRUE(X().RecordIsLast(groups - 1));
  // Opening every group in a walk, as the export does, inserts each group's rows after it.
  X().BeginUpdate();
  // The count is read again on each pass because opening group r inserts its data rows right after
  // r. Those rows are not expandable, so the walk passes over them to the next group.
  for (int r = 0; r < X().RecordCount(); ++r)
    if (X().RecordExpandable(r)) X().SetRecordExpanded(r, true);
  X().EndUpdate();
  // Every data row shows up exactly once under some group.
  EXPECT_EQ(X().RecordCount(), groups + kRows);
  int currentGroup = -1;
  for (int r = 0; r < X().RecordCount(); ++r) {
    if (X().RecordKind(r) == TExRecordKind::Group) {
      EXPECT_TRUE(X().RecordExpanded(r));
      currentGroup = r;
    } else {
      EXPECT_EQ(X().ParentRecord(r), currentGroup);
      EXPECT_EQ(X().RecordLevel(r), 1);
      // rfind(prefix, 0) == 0 tests whether the text starts with the prefix. The group caption has
      // to begin with the type column's caption, " : ", the row's type text and " (".
      EXPECT_EQ(X().GroupRowText(currentGroup).rfind("Тип : " + X().DisplayText(r, type->Index()) + " (", 0), 0u);
    }
  }
  EXPECT_EQ(X().LevelIndentWidth(), grid->LevelIndentWidth());
  // Record 0 is a group row here, so its rectangle gives the height of a group row.
  EXPECT_EQ(X().GroupRowHeight(), grid->RecordRect(0).height());
  // Grouped, the data width grows by one level indent in front of the bands.
  EXPECT_EQ(X().DataWidth(), X().LevelIndentWidth() + grid->BandsWidth());
}

TEST_F(GridExportTest, ValuesTextsAndColumnKinds) {
  Bind();
  const int r = 0;
  const int row = grid->RecordDataRow(r);
  // Value gives the raw field value of the record's table row, not the formatted text.
  const memdata::Variant pct = X().Value(r, c1->Index());
  EXPECT_EQ(pct.Type(), memdata::VarType::Decimal);
  EXPECT_EQ(pct, results->GetValueAt(row, results->FieldByName("C1Per")));
  const std::string text = X().DisplayText(r, c1->Index());
  // Everything from the decimal point on is three characters long, so the text has two decimals.
  // "45.50" gives ".50".
  EXPECT_EQ(text.substr(text.find('.')).size(), 3u) << text;
  // A lookup column exports its integer key as the value and the looked-up type name as the text.
  const memdata::Variant key = X().Value(r, type->Index());
  EXPECT_EQ(key.Type(), memdata::VarType::Integer);
  EXPECT_EQ(X().DisplayText(r, type->Index()), types->Lookup("TypeID", key, "TypeName").AsString());

  // The expected export metadata for each visible column. For the lookup column, the key is the
  // edit value and the alignment is right. Only the percentage column has a display format.
  struct Kind {
    TGridColumn* column;
    TExEditorKind editor;
    TExEditValueSource source;
    TExAlignment alignment;
    const char* format;
  };
  for (const Kind& k : {Kind{name, TExEditorKind::Text, TExEditValueSource::Value, TExAlignment::Left, ""},
                        Kind{type, TExEditorKind::LookupComboBox, TExEditValueSource::Key, TExAlignment::Right, ""},
                        Kind{count, TExEditorKind::SpinEdit, TExEditValueSource::Value, TExAlignment::Right, ""},
                        Kind{c1, TExEditorKind::SpinEdit, TExEditValueSource::Value, TExAlignment::Right, ",0.00"}}) {
    const TExColumn c = X().Column(k.column->Index());
    EXPECT_EQ(c.editorKind, k.editor) << c.fieldName;
    EXPECT_EQ(c.editValueSource, k.source) << c.fieldName;
    EXPECT_EQ(c.alignment, k.alignment) << c.fieldName;
    EXPECT_EQ(c.displayFormat, k.format) << c.fieldName;
    EXPECT_TRUE(c.visible);
    EXPECT_FALSE(c.fieldIsCurrency);
  }
  // Hidden key columns still have an export entry, marked as not visible.
  EXPECT_FALSE(X().Column(grid->ColumnByFieldName("RecId")->Index()).visible);
  // The currency flag is read from the field every time Column is called. Setting it on the
  // decimal field shows at once, but on the integer field it stays false.
  results->FieldByName("C1Per").SetCurrency(true);
  EXPECT_TRUE(X().Column(c1->Index()).fieldIsCurrency);
  results->FieldByName("C").SetCurrency(true);
  EXPECT_FALSE(X().Column(count->Index()).fieldIsCurrency) << "an integer is never a currency amount";
}

TEST_F(GridExportTest, StylesAndOptions) {
  Bind();
  const TExViewParams bg = X().BackgroundParams();
  // The background colour equals the colour of the even rows. Odd rows get their own colour.
  EXPECT_EQ(bg.color, (TExColor{244, 248, 253}));
  EXPECT_EQ(X().ContentParams(0, name->Index()).color, (TExColor{244, 248, 253})) << "even";
  EXPECT_EQ(X().ContentParams(1, name->Index()).color, (TExColor{249, 251, 251})) << "odd";
  const TExViewParams plain = X().ContentParams(2, name->Index());
  EXPECT_EQ(plain.font.name, "Tahoma");
  EXPECT_EQ(plain.font.size, 8);
  EXPECT_FALSE(plain.font.bold);
  EXPECT_EQ(plain.font.charset, 1);
  EXPECT_TRUE(X().ContentParams(2, count->Index()).font.bold) << "the participants column";
  // The focused record's selection colours are the screen's business, not the file's.
  grid->SetFocusedRecord(2);
  EXPECT_EQ(X().ContentParams(2, name->Index()).color, (TExColor{244, 248, 253}));
  const TExColumnHeader h = X().ColumnHeaders().front();
  EXPECT_EQ(h.params.textColor, (TExColor{0, 0, 204}));
  EXPECT_EQ(h.params.font.name, "MS Sans Serif");
  EXPECT_EQ(h.params.font.size, 6);
  EXPECT_EQ(X().Bands().front().headerParams.textColor, (TExColor{0, 0, 204}));
  // ColorRef packs red into the lowest byte and blue into the highest, so 0,128,128 becomes
  // 0x808000.
  EXPECT_EQ((TExColor{0, 128, 128}).ColorRef(), 0x808000u);

  // The options as the export reads them: headers and band headers shown, lines both ways in an
  // explicit colour, no footers and no indicator.
  TExViewOptions o = X().Options();
  EXPECT_TRUE(o.headers);
  EXPECT_TRUE(o.bandHeaders);
  EXPECT_EQ(o.gridLines, TExGridLines::Both);
  EXPECT_EQ(o.gridLineColor, (TExColor{0, 128, 128}));
  EXPECT_FALSE(o.gridLineColorIsDefault);
  EXPECT_FALSE(o.footer);
  EXPECT_EQ(o.groupFooters, TExGroupFooters::Hidden);
  EXPECT_EQ(o.indicatorWidth, 0);
  // Turning the indicator on and clearing the line colour should change the next Options call. The
  // default colour is the system button-shadow colour.
  grid->SetIndicatorVisible(true);
  grid->SetGridLineColor(QColor());
  o = X().Options();
  EXPECT_EQ(o.indicatorWidth, 12);
  EXPECT_TRUE(o.gridLineColorIsDefault);
  EXPECT_EQ(o.gridLineColor, X().SystemColor(TExSystemColor::ButtonShadow));
  // Header bounds move right by the indicator's 12 pixels.
  EXPECT_EQ(X().ColumnHeaders().front().bounds.left, 12) << "the indicator comes first";
}

// BeginUpdate and BeginExport both count nested calls. Painting resumes and export mode ends only
// when the outermost end call balances them. An unmatched EndUpdate leaves painting on.
TEST_F(GridExportTest, UpdateLockAndExportModeNest) {
  Bind();
  X().BeginUpdate();
  X().BeginUpdate();
  EXPECT_FALSE(Port()->updatesEnabled());
  X().EndUpdate();
  EXPECT_FALSE(Port()->updatesEnabled());
  X().EndUpdate();
  EXPECT_TRUE(Port()->updatesEnabled());
  X().EndUpdate();  // one too many changes nothing
  EXPECT_TRUE(Port()->updatesEnabled());
  X().BeginExport();
  X().BeginExport();
  EXPECT_TRUE(grid->InExportMode());
  X().EndExport();
  EXPECT_TRUE(grid->InExportMode());
  X().EndExport();
  EXPECT_FALSE(grid->InExportMode());
  EXPECT_EQ(X().Kind(), TExViewKind::BandedTable);
}

} // namespace
} // namespace controls::test
