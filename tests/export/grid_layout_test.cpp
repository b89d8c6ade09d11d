// The grid layout on a made-up banded view: which cells, sizes, merges, values and styles a
// view's geometry and records turn into, what happens to the grid while and after it is
// exported, and the entry's file name and failure rules.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "export/grid_export.h"
#include "export/xls_provider.h"
#include "memdata/bcd.h"
#include "xls_test_reader.h"
#include "xls_test_util.h"

namespace {

using namespace controls;
using cx::TcxCacheCellStyle;
using cx::TColor;

// Packs red into the lowest byte, green into the next and blue into the third, so Rgb(244, 248,
// 253) gives 0xFDF8F4. This is the order the style fields are compared in.
constexpr TColor Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | (g << 8) | (b << 16); }

// ---------------------------------------------------------------------------------------
// What a provider received: the sheet as the layout built it.

struct SheetCell {
  // Put sets this. It stays empty when a cell exists only because a style was applied to it, as
  // with the null percentage cell.
  std::string kind;  // "Integer", "Float", "Currency", "DateTime", "Boolean", "Text", "WideText"; "" for none
  std::string text;
  // Booleans are stored as 1 or 0. Currency values are stored after division by 10000. Text kinds
  // leave this at 0.
  double number = 0;
  // Stays -1 until ApplyStyle or ApplyMergedStyle sets it. It indexes Sheet::styles, which Commit
  // fills.
  int style = -1;
  // Only ApplyMergedStyle sets this, and only for ranges larger than one cell. Once it is set,
  // ApplyStyle no longer changes the cell's style.
  bool merged = false;
};

// Shared between the recorder and the test through a shared_ptr, so the test can still read it
// after the layout has released the provider.
struct Sheet {
  // Both stay -1 until DefineSize runs. Check uses them as bounds, so any cell written before
  // DefineSize is reported as outside the sheet.
  int cols = -1, rows = -1;
  bool gridLines = true;
  std::map<int, int> widths, heights;
  // Every Put, ApplyStyle or ApplyMergedStyle creates an entry through operator[]. The entry count
  // is therefore the number of cells the layout touched, which is why a full 5×5 sheet counts 25.
  std::map<std::pair<int, int>, SheetCell> cells;  // (col, row)
  std::vector<std::array<int, 4>> merges;          // col, row, cols, rows
  // Filled only by Commit, in the style manager's index order, so a cell's style index selects its
  // style here.
  std::vector<TcxCacheCellStyle> styles;           // the style table, by index
  std::optional<TcxCacheCellStyle> defaultStyle;
  std::vector<std::string> separators;
  bool committed = false;

  // For a position nobody touched, this returns one shared empty cell, so tests can read kind and
  // text without first checking that the cell exists.
  const SheetCell& At(int col, int row) const {
    static const SheetCell none;
    auto it = cells.find({col, row});
    return it == cells.end() ? none : it->second;
  }
  // Uses at(). An unstyled cell's -1 converts to a huge size_t, and a sheet that was never
  // committed has an empty table; either way the lookup throws std::out_of_range instead of
  // reading garbage.
  const TcxCacheCellStyle& StyleAt(int col, int row) const { return styles.at(static_cast<std::size_t>(At(col, row).style)); }
};

// An export provider that writes no file. It records each size, value, style and merge call into a
// Sheet, so the tests can inspect the layout the grid export built.
class SheetRecorder final : public cx::TcxCustomExportProvider,
                            public cx::IcxExportProvider,
                            public cx::IcxExportWithSeparators {
 public:
  // The type number registered with the export and passed to ExportGridByType to select this
  // provider.
  static constexpr int kType = 91;
  // Counts recorders that have been built but not yet destroyed. Export expects 0 afterwards, so
  // the layout must drop its last reference to the provider.
  static inline int alive = 0;
  // Holds the most recent recorder's Sheet, so it survives the recorder's destruction.
  static inline std::shared_ptr<Sheet> last;

  // The constructor is private, so this is the only way to build a recorder. It is handed out only
  // through its IcxExportProvider interface.
  static cx::TcxIntf<cx::IcxExportProvider> Create(const std::string& name) {
    return cx::TcxIntf<cx::IcxExportProvider>(static_cast<cx::IcxExportProvider*>(new SheetRecorder(name)));
  }
  static int ExportType() { return kType; }
  static std::string ExportName() { return "Sheet recorder"; }
  static void Register() {
    // Static, so the pointer passed to RegisterProviderClass stays valid after Register returns.
    static const cx::TcxExportProviderClass info{&ExportType, &ExportName, &Create};
    cx::TcxExport::RegisterProviderClass(&info);
  }

  // Answers the provider and separator interfaces itself and takes a reference for each, as an
  // interface query must. The separator interface is how the export finds AddSeparator. Any other
  // id goes to the base class.
  bool QueryInterface(const cx::TcxGUID& iid, void** obj) override {
    if (iid == cx::IcxExportProvider::IID) {
      *obj = static_cast<cx::IcxExportProvider*>(this);
      AddRef();
      return true;
    }
    if (iid == cx::IcxExportWithSeparators::IID) {
      *obj = static_cast<cx::IcxExportWithSeparators*>(this);
      AddRef();
      return true;
    }
    return TcxCustomExportProvider::QueryInterface(iid, obj);
  }
  int AddRef() override { return TcxCustomExportProvider::AddRef(); }
  int Release() override { return TcxCustomExportProvider::Release(); }

  // Separators are kept in the order they arrive.
  void AddSeparator(std::string_view separator) override { sheet_->separators.emplace_back(separator); }

  // Copies the manager's styles in index order, so a cell's stored index selects the same style
  // here. The committed flag shows that the export reached its end.
  void Commit() override {
    for (int i = 0; i < styles_->Count(); ++i) sheet_->styles.push_back(styles_->GetItem(i));
    sheet_->committed = true;
  }
  // Always reports that no cell has a style of its own.
  const TcxCacheCellStyle* StyleOfCell(int, int) override { return nullptr; }
  const TcxCacheCellStyle* StyleAt(int index) override { return styles_->GetStyle(index); }
  // The manager returns the index that ApplyStyle later receives for this style.
  int AddStyle(TcxCacheCellStyle& style) override { return styles_->RegisterStyle(style); }
  void PutBoolean(int c, int r, bool v) override { Put(c, r, "Boolean", v ? 1 : 0); }
  // The incoming integer is scaled by 10000. The currency-editor value 2.5 must therefore arrive
  // as 25000 to be recorded as 2.5.
  void PutCurrency(int c, int r, std::int64_t v) override { Put(c, r, "Currency", static_cast<double>(v) / 10000); }
  void PutFloat(int c, int r, double v) override { Put(c, r, "Float", v); }
  void PutDateTime(int c, int r, double v) override { Put(c, r, "DateTime", v); }
  void PutInteger(int c, int r, std::int32_t v) override { Put(c, r, "Integer", v); }
  void PutText(int c, int r, std::string_view v) override { Put(c, r, "Text", 0, std::string(v)); }
  // Converts each UTF-16 unit on its own into one to three UTF-8 bytes.
  void PutWideText(int c, int r, std::u16string_view v) override {
    std::string utf8;
    for (char16_t ch : v) {  // the tests' texts are within the basic plane
      if (ch < 0x80) {
        utf8 += static_cast<char>(ch);
      } else if (ch < 0x800) {
        utf8 += static_cast<char>(0xC0 | (ch >> 6));
        utf8 += static_cast<char>(0x80 | (ch & 0x3F));
      } else {
        utf8 += static_cast<char>(0xE0 | (ch >> 12));
        utf8 += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (ch & 0x3F));
      }
    }
    Put(c, r, "WideText", 0, utf8);
  }
  // Creates the cell if it is absent, so a cell that is styled but has no value still appears in
  // cells.
  void ApplyStyle(int c, int r, int index) override {
    Check(c, r);
    SheetCell& cell = sheet_->cells[{c, r}];
    if (!cell.merged) cell.style = index;  // as the .xls writer: a merged cell keeps its style
  }
  // The layout is expected to style only by index through ApplyStyle and ApplyMergedStyle. Any use
  // of this, ApplyStyleRecord or MergeRange fails the test.
  void CopyStyle(int, int, int, int) override { ADD_FAILURE() << "CopyStyle"; }
  void ApplyStyleRecord(int, int, const TcxCacheCellStyle&) override { ADD_FAILURE() << "ApplyStyleRecord"; }
  // Takes rowCount before colCount, but the merge is stored as col, row, cols, rows. Both corners
  // are checked against the sheet size.
  void ApplyMergedStyle(int c, int r, int rowCount, int colCount, int index) override {
    Check(c, r);
    Check(c + colCount - 1, r + rowCount - 1);
    // A 1×1 range is styled as a plain cell and not recorded as a merge. This is why "Всього",
    // over a single column, is not merged.
    if (rowCount == 1 && colCount == 1) return ApplyStyle(c, r, index);
    sheet_->merges.push_back({c, r, colCount, rowCount});
    // Every cell the range covers gets the same style and is marked merged, so a later ApplyStyle
    // on one of them leaves its style alone.
    for (int i = c; i < c + colCount; ++i)
      for (int j = r; j < r + rowCount; ++j) {
        sheet_->cells[{i, j}].style = index;
        sheet_->cells[{i, j}].merged = true;
      }
  }
  void MergeRange(int, int, int, int) override { ADD_FAILURE() << "MergeRange"; }
  // Passes the value to cxExportValue with this recorder as the target.
  void PutValue(int c, int r, const cx::ExportValue& v) override { cx::cxExportValue(*this, c, r, v); }
  void DefineColumnWidth(int c, int w) override { sheet_->widths[c] = w; }
  void DefineDefaultStyle(const TcxCacheCellStyle& s) override { sheet_->defaultStyle = s; }
  // These bounds are what Check tests every later cell position against. The grid-lines flag is
  // kept for the tests.
  void DefineSize(int cols, int rows, bool gridLines) override {
    sheet_->cols = cols;
    sheet_->rows = rows;
    sheet_->gridLines = gridLines;
  }
  void DefineRowHeight(int r, int h) override { sheet_->heights[r] = h; }
  // Pictures are ignored, and AcceptsImages tells the layout that none are taken.
  void PutGraphic(int, int, std::span<const std::uint8_t>) override {}
  void PutImage(int, int, std::span<const std::uint8_t>) override {}
  bool AcceptsImages() override { return false; }

 private:
  // Registers its Sheet as last and counts itself alive. The style manager is looked up by the
  // provider's name.
  explicit SheetRecorder(const std::string& name)
      : TcxCustomExportProvider(name), sheet_(std::make_shared<Sheet>()),
        styles_(cx::TcxExportStyleManager::GetInstance(name)) {
    last = sheet_;
    ++alive;
  }
  // Clearing the named manager's styles means the next recorder with the same name starts from an
  // empty style table.
  ~SheetRecorder() override {
    styles_->Clear();
    --alive;
  }
  // Uses EXPECT, not ASSERT, so a position outside the sheet is reported but the write still goes
  // ahead.
  void Check(int c, int r) const {
    EXPECT_TRUE(c >= 0 && c < sheet_->cols && r >= 0 && r < sheet_->rows) << c << "," << r << " outside the sheet";
  }
  // Overwrites the kind, number and text, but keeps any style or merged flag already on the cell.
  void Put(int c, int r, const char* kind, double number, std::string text = {}) {
    Check(c, r);
    SheetCell& cell = sheet_->cells[{c, r}];
    cell.kind = kind;
    cell.number = number;
    cell.text = std::move(text);
  }

  std::shared_ptr<Sheet> sheet_;
  cx::TcxExportStyleManager* styles_;
};

// ---------------------------------------------------------------------------------------
// A banded view like a subject page, small enough to follow by hand:
//
//   | Навчальний заклад (180) | Всього (40) | % (100)          |   band headers, 20 px
//   | Назва (100) | Тип (80)  | взяли (40)  | P1 (50) | P2 (50) |   column headers, 30 px
//
// Column 0 (the record key) is hidden. Everything lies below a group-by box of 25 px, right
// of the indicator and the group indents, moved left by the horizontal scroll position.

constexpr int kName = 1, kType = 2, kCount = 3, kP1 = 4, kP2 = 5;
// Per-level indent width, group row height, the top of the header area (below the 25 px group-by
// box), and the band-header and column-header row heights.
constexpr int kIndent = 20, kGroupRowHeight = 22, kHeaderTop = 25, kBandHeader = 20, kColumnHeader = 30;

// Fields are ordered as background colour, font colour, then font. The group font's third value is
// what the group test reads back as bold.
const TExViewParams kBackground{{244, 248, 253}, {0, 0, 0}, {"Tahoma", 8}};
const TExViewParams kHeaderParams{{239, 239, 239}, {0, 0, 204}, {"MS Sans Serif", 6}};
const TExViewParams kGroupParams{{200, 210, 220}, {0, 0, 0}, {"Tahoma", 8, true}};
// The grid-line colour. Tests compare borders against its ColorRef.
const TExColor kGridLine{0, 128, 128};

// An in-memory view that answers the export's questions from a tree of Nodes. Records are not
// stored; every record call flattens the expanded tree again, so expanding a group changes the
// record count at once.
class FakeGrid : public IGridExportView {
 public:
  struct Node {
    bool group = false;
    std::string text;  // a group row's text
    // Keyed by column index. values feeds Value, and texts feeds DisplayText.
    std::map<int, memdata::Variant> values;
    std::map<int, std::string> texts;
    int height = 18;
    // Meaningful only for group nodes. The children of a collapsed group are not records at all.
    bool expanded = false;
    std::vector<Node> children;
  };

  // Each column's index equals its position, so columns[kType] and the like address the right
  // column. Column 0 is built hidden.
  FakeGrid() {
    columns = {Col(0, "RecId", TExEditorKind::SpinEdit, false), Col(kName, "SCName", TExEditorKind::Text),
               Col(kType, "ScTypeID", TExEditorKind::LookupComboBox), Col(kCount, "C", TExEditorKind::SpinEdit),
               Col(kP1, "C1Per", TExEditorKind::SpinEdit), Col(kP2, "C2Per", TExEditorKind::SpinEdit)};
    // The type column edits its key, so the export has to choose between key 3 and the shown text
    // "ліцей".
    columns[kType].editValueSource = TExEditValueSource::Key;
    columns[kType].alignment = TExAlignment::Right;
    columns[kCount].alignment = TExAlignment::Right;
    columns[kP1].alignment = TExAlignment::Right;
    columns[kP2].alignment = TExAlignment::Right;
    options.gridLineColor = kGridLine;
  }

  // Data rows: a name, a type key shown by name, a count and two percentages.
  static Node Row(const std::string& name, int height, int count, const char* p1, const char* p2) {
    // Column 0 holds count * 7 as the hidden record key. A null percentage gives an empty Variant
    // and an empty text. Every row has type key 3, shown as "ліцей".
    Node n;
    n.height = height;
    n.values = {{0, memdata::Variant(count * 7)}, {kName, memdata::Variant(name)}, {kType, memdata::Variant(3)},
                {kCount, memdata::Variant(count)},
                {kP1, p1 ? memdata::Variant::Decimal(p1) : memdata::Variant()},
                {kP2, p2 ? memdata::Variant::Decimal(p2) : memdata::Variant()}};
    n.texts = {{kName, name}, {kType, "ліцей"}, {kCount, std::to_string(count)}, {kP1, p1 ? p1 : ""},
               {kP2, p2 ? p2 : ""}};
    return n;
  }
  static Node Group(const std::string& text, std::vector<Node> rows) {
    Node n;
    n.group = true;
    n.text = text;
    n.children = std::move(rows);
    return n;
  }

  std::vector<Node> roots;
  std::vector<TExColumn> columns;
  TExViewOptions options;
  TExViewKind kind = TExViewKind::BandedTable;
  // Passed to the export as the indicator width through Options.
  int indicator = 0;
  // Moves every header left by this many pixels through Left.
  int hscroll = 0;
  // Adds one indent level, which widens DataWidth and Left by kIndent. It also makes
  // GroupedColumns report the type column.
  bool grouped = false;
  // -1 means no record is chosen, so SelectedRecordCount returns 0.
  int selected = 0;  // the focused record
  // Called before each DisplayText lookup. A test uses it to throw in the middle of an export.
  std::function<void(int record, int column)> onDisplayText;

  // The depths must be back at 0 after every export, failing or not. exportCalls counts
  // BeginExport calls and never goes down.
  int exportDepth = 0, updateDepth = 0, exportCalls = 0;

  // IGridExportView
  TExViewKind Kind() const override { return kind; }
  void BeginExport() override {
    ++exportDepth;
    ++exportCalls;
  }
  void EndExport() override { --exportDepth; }
  void BeginUpdate() override { ++updateDepth; }
  void EndUpdate() override { --updateDepth; }

  // Rebuilt from the tree on each call, so the count grows as the export expands groups.
  int RecordCount() const override { return static_cast<int>(Flat().size()); }
  TExRecordKind RecordKind(int r) const override { return N(r).group ? TExRecordKind::Group : TExRecordKind::Data; }
  int RecordLevel(int r) const override { return Flat().at(static_cast<std::size_t>(r)).level; }
  bool RecordExpandable(int r) const override { return N(r).group; }
  bool RecordExpanded(int r) const override { return N(r).expanded; }
  // Expanding outside BeginUpdate/EndUpdate is reported. The const_cast is allowed because N
  // points into roots, which is a non-const member.
  void SetRecordExpanded(int r, bool on) override {
    EXPECT_GT(updateDepth, 0) << "expanding outside an update lock";
    const_cast<Node&>(N(r)).expanded = on;
  }
  bool RecordSelected(int r) const override { return r == selected; }
  int SelectedRecordCount() const override { return selected >= 0 ? 1 : 0; }
  // True for the last of its siblings, not for the last record overall.
  bool RecordIsLast(int r) const override { return Flat().at(static_cast<std::size_t>(r)).last; }
  // The index of the enclosing group in the flat list, or -1 at the top level.
  int ParentRecord(int r) const override { return Flat().at(static_cast<std::size_t>(r)).parent; }
  memdata::Variant Value(int r, int c) const override {
    auto it = N(r).values.find(c);
    return it == N(r).values.end() ? memdata::Variant() : it->second;
  }
  std::string DisplayText(int r, int c) const override {
    if (onDisplayText) onDisplayText(r, c);
    auto it = N(r).texts.find(c);
    return it == N(r).texts.end() ? std::string() : it->second;
  }
  std::string GroupRowText(int r) const override { return N(r).text; }
  // Group rows report the type column as their grouping column, and data rows report -1.
  int GroupedColumn(int r) const override { return N(r).group ? kType : -1; }
  std::vector<int> GroupedColumns() const override { return grouped ? std::vector<int>{kType} : std::vector<int>{}; }

  int ColumnCount() const override { return static_cast<int>(columns.size()); }
  TExColumn Column(int c) const override { return columns.at(static_cast<std::size_t>(c)); }

  TExViewParams BackgroundParams() const override { return kBackground; }
  // Odd record indexes get a lighter background, and the count column is bold. The sheet's style
  // checks test exactly these two variations.
  TExViewParams ContentParams(int r, int c) const override {
    TExViewParams p = kBackground;
    if (r % 2) p.color = {249, 251, 251};
    if (c == kCount) p.font.bold = true;
    return p;
  }
  TExViewParams GroupParams(int, int) const override { return kGroupParams; }
  // These values match no other params of this view.
  TExViewParams BandContentParams(int, int) const override { return {{1, 2, 3}, {4, 5, 6}, {"Arial", 9}}; }
  TExViewParams FooterParams() const override { return kBackground; }
  // Every system colour comes back default-constructed.
  TExColor SystemColor(TExSystemColor) const override { return {}; }
  // The stored options are copied with indicatorWidth replaced, so the indicator field alone sets
  // the indicator width.
  TExViewOptions Options() const override {
    TExViewOptions o = options;
    o.indicatorWidth = indicator;
    return o;
  }

  int HeaderAreaTop() const override { return kHeaderTop; }
  // The header area shows if either the band header row or the column header row is shown.
  bool HeaderAreaVisible() const override { return options.headers || options.bandHeaders; }
  std::vector<TExColumnHeader> ColumnHeaders() const override {
    std::vector<TExColumnHeader> out;
    // Headers for kName to kP2 are laid side by side from Left(). With no indicator, grouping or
    // scroll, SCName spans x 0–100 and y 45–75. The last field gives the band of each header: band
    // 0 for name and type, band 1 for count, band 2 for the percentages.
    int x = Left();
    for (int c = kName; c <= kP2; ++c) {
      const int w = Width(c);
      // Column headers start below the band header only when band headers show. Their height is 0
      // when column headers are hidden.
      const int top = kHeaderTop + (options.bandHeaders ? kBandHeader : 0);
      out.push_back({c, {x, top, x + w, top + (options.headers ? kColumnHeader : 0)}, columns[static_cast<std::size_t>(c)].caption,
                     TExAlignment::Center, kHeaderParams, c <= kType ? 0 : c == kCount ? 1 : 2});
      x += w;
    }
    return out;
  }
  std::vector<TExBand> Bands() const override {
    const char* captions[] = {"Навчальний заклад", "Всього", "%"};
    // Each band is as wide as its columns: 100+80, 40 and 50+50.
    const int widths[] = {180, 40, 100};
    std::vector<TExBand> out;
    int x = Left();
    // A band reaches down over the column headers, so with both header rows it spans y 25–75.
    // headerBounds covers only the band header's 20 px.
    const int bottom = kHeaderTop + (options.bandHeaders ? kBandHeader : 0) + (options.headers ? kColumnHeader : 0);
    for (int b = 0; b < 3; ++b) {
      TExBand band;
      band.index = b;
      band.bounds = {x, kHeaderTop, x + widths[b], bottom};
      band.headerBounds = {x, kHeaderTop, x + widths[b], kHeaderTop + (options.bandHeaders ? kBandHeader : 0)};
      band.text = captions[b];
      band.headerParams = kHeaderParams;
      out.push_back(band);
      x += widths[b];
    }
    return out;
  }
  int BandLineCount() const override { return 1; }
  // 320 px of columns plus one indent per level, so 340 when grouped.
  int DataWidth() const override { return Levels() * kIndent + 320; }
  int LevelIndentWidth() const override { return kIndent; }
  int GroupRowHeight() const override { return kGroupRowHeight; }
  int RecordDataHeight(int r) const override { return N(r).height; }
  int RecordPreviewHeight(int) const override { return 0; }

 private:
  struct Flattened {
    const Node* node;
    int level;
    int parent;
    bool last;
  };
  static TExColumn Col(int index, const char* field, TExEditorKind editor, bool visible = true) {
    TExColumn c;
    c.index = index;
    c.visible = visible;
    c.fieldName = field;
    // The caption is the field name, which is why the header cells read "SCName", "C1Per" and so
    // on.
    c.caption = field;
    c.editorKind = editor;
    return c;
  }
  static int Width(int c) { return c == kName ? 100 : c == kType ? 80 : c == kCount ? 40 : 50; }
  int Levels() const { return grouped ? 1 : 0; }
  // For example, indicator 12, ungrouped, scrolled by 37 gives a left edge of -25.
  int Left() const { return indicator + Levels() * kIndent - hscroll; }
  // A pre-order walk. A group's index is taken before its children are added, so each child's
  // parent is that index. Two expanded groups of two and one rows give the order group 0, rows 1
  // and 2, group 3, row 4.
  void Walk(const std::vector<Node>& nodes, int level, int parent, std::vector<Flattened>& out) const {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const int index = static_cast<int>(out.size());
      out.push_back({&nodes[i], level, parent, i + 1 == nodes.size()});
      if (nodes[i].group && nodes[i].expanded) Walk(nodes[i].children, level + 1, index, out);
    }
  }
  // Pointers into roots stay valid only while roots is not reassigned. Each call builds a fresh
  // list.
  std::vector<Flattened> Flat() const {
    std::vector<Flattened> out;
    Walk(roots, 0, -1, out);
    return out;
  }
  // at() throws for an index outside the current flat list.
  const Node& N(int r) const { return *Flat().at(static_cast<std::size_t>(r)).node; }
};

class GridLayoutTest : public ::testing::Test {
 protected:
  // Registers the recorder once for the whole suite. The registration record is static, so it
  // outlives this call.
  static void SetUpTestSuite() { SheetRecorder::Register(); }

  // Exports through the recorder with the program's flags and returns what it received.
  std::shared_ptr<Sheet> Export(bool native = true) {
    // Reset so that an export that never built a recorder returns null instead of an earlier
    // sheet.
    SheetRecorder::last.reset();
    cx::ExportGridByType(dir.File("page"), SheetRecorder::kType, &grid, true, true, native, "", "", "", "xls");
    // By the time ExportGridByType returns, the recorder has been destroyed and the grid's export
    // and update locks are balanced.
    EXPECT_EQ(SheetRecorder::alive, 0);
    EXPECT_EQ(grid.exportDepth, 0);
    EXPECT_EQ(grid.updateDepth, 0);
    return SheetRecorder::last;
  }

  // The second row is as high as a column header (30 px) and has no second percentage. The third
  // row is 44 px high.
  void ThreeRows() {
    grid.roots = {FakeGrid::Row("Ліцей № 1", 18, 11, "18.181818181818", "25"),
                  FakeGrid::Row("Гімназія", kColumnHeader, 29, "10.344827586207", nullptr),
                  FakeGrid::Row("Школа з довгою назвою", 44, 7, "0", "100")};
  }

  // The temporary directory the file tests write into and list.
  xlstest::TempDir dir;
  FakeGrid grid;
};

// A drawn border of a colour, or no line.
std::string Borders(const TcxCacheCellStyle& s) {
  // Each side is written as "-" when there is no line, or as width:colour in six hex digits, with
  // sides separated by spaces. As the group tests read them, the sides are left, top, right,
  // bottom.
  std::string out;
  for (int side = 0; side < 4; ++side) {
    const cx::TcxCellBorders b = s.Borders[side];
    char buffer[32];
    if (b.NoLine)
      std::snprintf(buffer, sizeof(buffer), "%s-", out.empty() ? "" : " ");
    else
      std::snprintf(buffer, sizeof(buffer), "%s%d:%06X", out.empty() ? "" : " ", b.LineWidth, b.LineColor);
    out += buffer;
  }
  return out;
}
std::string FourBorders(TColor c) {
  char buffer[64];
  // Builds the same format as Borders for four 1 px sides of one colour, so the two strings can be
  // compared directly.
  std::snprintf(buffer, sizeof(buffer), "1:%06X 1:%06X 1:%06X 1:%06X", c, c, c, c);
  return buffer;
}

// ---------------------------------------------------------------------------------------

TEST(GridExportFileName, EveryCharacterOfTheChosenNameStays) {
  struct Case {
    const char* name;
    const char* ext;
    const char* written;
  };
  // The extension is appended unless the name already ends in "." plus the extension, in any
  // letter case. A dot elsewhere in the name or path does not count. "report." therefore becomes
  // "report..xls", and an empty extension leaves the name as it is.
  for (const Case& c : {
           Case{"Математика Вінницька область, м.Жмеринка", "xls", "Математика Вінницька область, м.Жмеринка.xls"},
           Case{"/home/u/Математика Вінницька область", "xls", "/home/u/Математика Вінницька область.xls"},
           Case{"/home/u/report.xls", "xls", "/home/u/report.xls"},
           Case{"/home/u/REPORT.XLS", "xls", "/home/u/REPORT.XLS"},
           Case{"/home/u/report.Xls", "xls", "/home/u/report.Xls"},
           Case{"/home/u/report.xlsx", "xls", "/home/u/report.xlsx.xls"},
           Case{"/home/u/report.txt", "xls", "/home/u/report.txt.xls"},
           Case{"/home/v1.2/report", "xls", "/home/v1.2/report.xls"},
           Case{"/home/u/xls", "xls", "/home/u/xls.xls"},
           Case{"/home/u/report.", "xls", "/home/u/report..xls"},
           Case{"/home/u/report.dat", "", "/home/u/report.dat"},
       }) {
    EXPECT_EQ(cx::cxApplyFileExtension(c.name, c.ext), c.written) << c.name;
  }
}

TEST_F(GridLayoutTest, ASubjectPageBecomesASheetOfItsHeadersAndRows) {
  ThreeRows();
  const auto sheet = Export();
  // committed shows that the layout reached Commit, which also filled the style table the later
  // checks need.
  ASSERT_TRUE(sheet && sheet->committed);
  // Columns: 100, 80, 40, 50, 50; rows: band headers, column headers, three records.
  EXPECT_EQ(sheet->cols, 5);
  EXPECT_EQ(sheet->rows, 5);
  // The recorder was told not to draw grid lines; data cells get drawn borders instead.
  EXPECT_FALSE(sheet->gridLines);
  EXPECT_EQ(sheet->widths, (std::map<int, int>{{0, 100}, {1, 80}, {2, 40}, {3, 50}, {4, 50}}));
  // Every row carries its height, those as high as the header (the default row height) too.
  EXPECT_EQ(sheet->heights,
            (std::map<int, int>{{0, kBandHeader}, {1, kColumnHeader}, {2, 18}, {3, kColumnHeader}, {4, 44}}));
  // Band headers over their columns; "Всього" over its single column is one plain cell.
  EXPECT_EQ(sheet->merges, (std::vector<std::array<int, 4>>{{0, 0, 2, 1}, {3, 0, 2, 1}}));
  EXPECT_EQ(sheet->At(0, 0).text, "Навчальний заклад");
  EXPECT_EQ(sheet->At(2, 0).text, "Всього");
  EXPECT_FALSE(sheet->At(2, 0).merged);
  EXPECT_EQ(sheet->At(3, 0).text, "%");
  const char* captions[] = {"SCName", "ScTypeID", "C", "C1Per", "C2Per"};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(sheet->At(c, 1).text, captions[c]);

  // Names and type names as texts, the count as an integer, percentages as plain numbers
  // with every digit, an exact one included; a null writes nothing.
  struct Expect {
    int col, row;
    const char* kind;
    std::string text;
    double number;
  };
  // The type cell holds the shown "ліцей", not key 3. Cell (4,3) is the second row's null
  // percentage, which gets no value.
  for (const Expect& e : {Expect{0, 2, "WideText", "Ліцей № 1", 0}, Expect{1, 2, "WideText", "ліцей", 0},
                          Expect{2, 2, "Integer", "", 11}, Expect{3, 2, "Float", "", 18.181818181818},
                          Expect{4, 2, "Float", "", 25}, Expect{0, 3, "WideText", "Гімназія", 0},
                          Expect{4, 3, "", "", 0}, Expect{3, 4, "Float", "", 0}, Expect{4, 4, "Float", "", 100},
                          Expect{0, 4, "WideText", "Школа з довгою назвою", 0}}) {
    const SheetCell& cell = sheet->At(e.col, e.row);
    EXPECT_EQ(cell.kind, e.kind) << e.col << "," << e.row;
    EXPECT_EQ(cell.text, e.text) << e.col << "," << e.row;
    EXPECT_EQ(cell.number, e.number) << e.col << "," << e.row;
  }
  // 5 columns × 5 rows, so every position was styled and none outside the sheet was.
  EXPECT_EQ(sheet->cells.size(), 25u) << "every cell of the sheet has a style, and nothing lies outside it";
}

TEST_F(GridLayoutTest, StylesComeFromTheViewParams) {
  ThreeRows();
  const auto sheet = Export();
  ASSERT_TRUE(sheet && sheet->defaultStyle);

  // The default style: the view's background, left aligned, without borders; registered first.
  const TcxCacheCellStyle& d = *sheet->defaultStyle;
  EXPECT_EQ(+d.BrushBkColor, Rgb(244, 248, 253));
  EXPECT_EQ(cx::cxGetFontName(d), u"Tahoma");
  EXPECT_EQ(d.AlignText, cx::catLeft);
  EXPECT_EQ(Borders(d), "- - - -");
  // Only the hashed part of the style is compared, to show that the default was registered as
  // index 0.
  EXPECT_EQ(std::memcmp(&sheet->styles.at(0), &d, cx::cxStyleHashedSize), 0);

  // Headers: the header params, centred, framed in the button-shadow colour.
  for (int c : {0, 2, 3}) {
    // Columns 0 and 3 are merge starts and column 2 is the single "Всього" cell; all of them must
    // carry the header style.
    const TcxCacheCellStyle& h = sheet->StyleAt(c, 0);
    EXPECT_EQ(+h.BrushBkColor, Rgb(239, 239, 239));
    EXPECT_EQ(+h.FontColor, Rgb(0, 0, 204));
    EXPECT_EQ(cx::cxGetFontName(h), u"MS Sans Serif");
    EXPECT_EQ(+h.FontSize, 6);
    EXPECT_EQ(h.AlignText, cx::catCenter);
    EXPECT_EQ(Borders(h), FourBorders(cx::cxSystemColors().BtnShadow));
    EXPECT_FALSE(h.SingleLine) << "header texts wrap";
  }
  // A column header cell carries the same frame as the band headers.
  EXPECT_EQ(Borders(sheet->StyleAt(1, 1)), FourBorders(cx::cxSystemColors().BtnShadow));

  // Data cells: the record's content params under the column, grid lines in the grid's colour,
  // the column's alignment; the null cell is styled too.
  const TColor teal = kGridLine.ColorRef();
  EXPECT_EQ(+sheet->StyleAt(0, 2).BrushBkColor, Rgb(244, 248, 253));
  // Row 3 is record 1, which is odd, so it gets the lighter content colour.
  EXPECT_EQ(+sheet->StyleAt(0, 3).BrushBkColor, Rgb(249, 251, 251)) << "odd record";
  EXPECT_EQ(sheet->StyleAt(0, 2).AlignText, cx::catLeft);
  EXPECT_EQ(sheet->StyleAt(1, 2).AlignText, cx::catRight);
  // Bold comes from ContentParams for the count column.
  EXPECT_EQ(sheet->StyleAt(2, 2).FontStyle, cx::cfsBold);
  EXPECT_EQ(sheet->StyleAt(3, 2).FontStyle, 0);
  for (int c = 0; c < 5; ++c)
    for (int r = 2; r < 5; ++r) {
      EXPECT_EQ(Borders(sheet->StyleAt(c, r)), FourBorders(teal)) << c << "," << r;
      EXPECT_EQ(+sheet->StyleAt(c, r).FontSize, 8);
    }
  // The null cell at (4,3) still gets the odd record's background.
  EXPECT_EQ(+sheet->StyleAt(4, 3).BrushBkColor, Rgb(249, 251, 251));
}

TEST_F(GridLayoutTest, TheIndicatorAndTheScrollPositionDoNotMoveTheSheet) {
  ThreeRows();
  const auto plain = Export();
  // Together these move every header 25 px left, yet the sheet must come out identical.
  grid.indicator = 12;
  grid.hscroll = 37;
  const auto moved = Export();
  ASSERT_TRUE(plain && moved);
  EXPECT_EQ(moved->widths, plain->widths);
  EXPECT_EQ(moved->heights, plain->heights);
  EXPECT_EQ(moved->merges, plain->merges);
  ASSERT_EQ(moved->cells.size(), plain->cells.size());
  for (const auto& [at, cell] : plain->cells) {
    EXPECT_EQ(moved->At(at.first, at.second).text, cell.text);
    EXPECT_EQ(moved->At(at.first, at.second).number, cell.number);
  }
}

TEST_F(GridLayoutTest, GroupsAreOpenedIndentedAndLeftOpen) {
  grid.grouped = true;
  // Both groups start collapsed. The export must open them to reach their rows.
  grid.roots = {FakeGrid::Group("Тип : гімназія (Записів: 2)", {FakeGrid::Row("Гімназія № 2", 18, 20, "50", "50"),
                                                                 FakeGrid::Row("Гімназія № 5", 18, 30, "40", "60")}),
                FakeGrid::Group("Тип : ліцей (Записів: 1)", {FakeGrid::Row("Ліцей № 1", 31, 11, "25", "75")})};
  ASSERT_EQ(grid.RecordCount(), 2) << "collapsed";
  const auto sheet = Export();
  ASSERT_TRUE(sheet);
  // The export opened both groups and left them open: two groups plus three rows.
  ASSERT_EQ(grid.RecordCount(), 5);
  EXPECT_TRUE(grid.RecordExpanded(0));
  EXPECT_TRUE(grid.RecordExpanded(3)) << "the grid keeps its groups open";

  // The indent is a column of its own left of the bands; the headers start after it as on screen.
  EXPECT_EQ(sheet->cols, 6);
  EXPECT_EQ(sheet->widths, (std::map<int, int>{{0, kIndent}, {1, 100}, {2, 80}, {3, 40}, {4, 50}, {5, 50}}));
  EXPECT_EQ(sheet->rows, 2 + 5);
  EXPECT_EQ(sheet->heights, (std::map<int, int>{{0, kBandHeader}, {1, kColumnHeader}, {2, kGroupRowHeight}, {3, 18},
                                                {4, 18}, {5, kGroupRowHeight}, {6, 31}}));
  EXPECT_EQ(sheet->At(0, 0).kind, "");
  // Style 0 is the default style registered first. The corner cell over the indent has no header,
  // so it keeps that style.
  EXPECT_EQ(sheet->At(0, 0).style, 0) << "the corner over the indent keeps the default style";
  EXPECT_EQ(sheet->At(1, 0).text, "Навчальний заклад");
  EXPECT_EQ(sheet->At(1, 1).text, "SCName");

  // Group rows: the sign "-" (every group was opened) in a framed button-face cell, then the
  // group's text over the rest of the row.
  const TColor teal = kGridLine.ColorRef();
  // Sheet rows 2 and 5 are flat records 0 and 3, shifted down by the two header rows.
  for (int row : {2, 5}) {
    EXPECT_EQ(sheet->At(0, row).text, "-");
    EXPECT_EQ(+sheet->StyleAt(0, row).BrushBkColor, cx::cxSystemColors().BtnFace);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "1:%06X 1:%06X 1:%06X -", teal, teal, teal);
    EXPECT_EQ(Borders(sheet->StyleAt(0, row)), expected) << "an open group's sign has no bottom line";
    // The group's text is merged over columns 1–5 of its row.
    const auto merge = std::find(sheet->merges.begin(), sheet->merges.end(), std::array<int, 4>{1, row, 5, 1});
    EXPECT_NE(merge, sheet->merges.end()) << row;
    EXPECT_EQ(+sheet->StyleAt(1, row).BrushBkColor, Rgb(200, 210, 220));
    EXPECT_EQ(sheet->StyleAt(1, row).FontStyle, cx::cfsBold);
    EXPECT_EQ(Borders(sheet->StyleAt(1, row)), FourBorders(teal));
  }
  EXPECT_EQ(sheet->At(1, 2).text, "Тип : гімназія (Записів: 2)");
  EXPECT_EQ(sheet->At(1, 5).text, "Тип : ліцей (Записів: 1)");

  // Data rows: an empty indent cell in the group's colours, open towards the rows around it
  // (no top line; a bottom line only under the last group), then the cells.
  for (int row : {3, 4, 6}) {
    EXPECT_EQ(sheet->At(0, row).text, "") << row;
    EXPECT_EQ(+sheet->StyleAt(0, row).BrushBkColor, Rgb(200, 210, 220));
    char expected[64];
    if (row == 6)
      std::snprintf(expected, sizeof(expected), "1:%06X - 1:%06X 1:%06X", teal, teal, teal);
    else
      std::snprintf(expected, sizeof(expected), "1:%06X - 1:%06X -", teal, teal);
    EXPECT_EQ(Borders(sheet->StyleAt(0, row)), expected) << row;
  }
  EXPECT_EQ(sheet->At(1, 3).text, "Гімназія № 2");
  // Column 3 is now the count because of the indent column: the second gymnasium's count is 30.
  EXPECT_EQ(sheet->At(3, 4).number, 30);
  EXPECT_EQ(sheet->At(5, 6).number, 75);
}

TEST_F(GridLayoutTest, SelectionLimitsTheRecordsOnlyWithoutSaveAll) {
  ThreeRows();
  grid.selected = 1;
  SheetRecorder::last.reset();
  // The second flag is false, so only the selected record, record 1, is exported: 2 header rows +
  // 1 record.
  cx::ExportGridByType(dir.File("page"), SheetRecorder::kType, &grid, true, false, true, "", "", "", "xls");
  ASSERT_TRUE(SheetRecorder::last);
  EXPECT_EQ(SheetRecorder::last->rows, 3);
  EXPECT_EQ(SheetRecorder::last->At(0, 2).text, "Гімназія");

  grid.selected = -1;  // nothing chosen: everything goes
  SheetRecorder::last.reset();
  cx::ExportGridByType(dir.File("page"), SheetRecorder::kType, &grid, true, false, true, "", "", "", "xls");
  EXPECT_EQ(SheetRecorder::last->rows, 5);
}

// The three separators and an empty extension reach the provider through its separator interface,
// in call order.
TEST_F(GridLayoutTest, SeparatorsGoToAProviderThatTakesThem) {
  ThreeRows();
  SheetRecorder::last.reset();
  cx::ExportGridByType(dir.File("page"), SheetRecorder::kType, &grid, true, true, true, ";", "\t", "\"", "");
  ASSERT_TRUE(SheetRecorder::last);
  EXPECT_EQ(SheetRecorder::last->separators, (std::vector<std::string>{";", "\t", "\""}));
  EXPECT_TRUE(SheetRecorder::last->committed);
}

TEST_F(GridLayoutTest, AViewWithoutRecordsGivesItsHeaderRows) {
  const auto sheet = Export();
  ASSERT_TRUE(sheet);
  // With no roots only the band header and column header rows remain.
  EXPECT_EQ(sheet->rows, 2);
  EXPECT_EQ(sheet->cols, 5);
  EXPECT_EQ(sheet->At(0, 0).text, "Навчальний заклад");
  EXPECT_EQ(sheet->At(4, 1).text, "C2Per");
}

TEST_F(GridLayoutTest, HiddenHeadersPlaceNoRows) {
  ThreeRows();
  grid.options.bandHeaders = false;
  const auto sheet = Export();
  ASSERT_TRUE(sheet);
  // Without band headers, the column headers move up to row 0 and no band merges are made.
  EXPECT_EQ(sheet->rows, 4) << "column headers and three records";
  EXPECT_EQ(sheet->At(0, 0).text, "SCName");
  EXPECT_EQ(sheet->At(0, 1).text, "Ліцей № 1");
  EXPECT_TRUE(sheet->merges.empty());
}

// A value of each kind a column can hold, through each editor, with and without native values.
TEST_F(GridLayoutTest, CellValuesByEditorAndField) {
  struct Case {
    const char* name;
    TExEditorKind editor;
    bool currencyField;
    memdata::Variant value;
    std::string text;
    bool native;
    const char* kind;
    double number;
  };
  // A decimal with more digits than its shown text "18.18". The sheet must carry all of them.
  const memdata::Variant inexact = memdata::Variant::Decimal("18.181818181818");
  const std::vector<Case> cases = {
      {"text editor", TExEditorKind::Text, false, memdata::Variant("x"), "shown", true, "WideText", 0},
      {"spin integer", TExEditorKind::SpinEdit, false, memdata::Variant(42), "42", true, "Integer", 42},
      {"spin decimal", TExEditorKind::SpinEdit, false, inexact, "18.18", true, "Float", 18.181818181818},
      {"spin exact decimal", TExEditorKind::SpinEdit, false, memdata::Variant::Decimal("25"), "25.00", true, "Float", 25},
      {"spin currency amount", TExEditorKind::SpinEdit, false, memdata::Variant(memdata::Currency{123456}), "12.35",
       true, "Float", 12.3456},
      {"spin decimal of a currency field", TExEditorKind::SpinEdit, true, memdata::Variant::Decimal("25.5"), "",
       true, "Currency", 25.5},
      {"currency editor", TExEditorKind::CurrencyEdit, false, memdata::Variant(2.5), "", true, "Currency", 2.5},
      {"calc editor of a currency field", TExEditorKind::CalcEdit, true, memdata::Variant(7), "", true, "Currency", 7},
      {"calc editor of a plain field", TExEditorKind::CalcEdit, false, memdata::Variant(7), "", true, "Integer", 7},
      {"currency editor, text it cannot convert", TExEditorKind::CurrencyEdit, false, memdata::Variant("n/a"), "",
       true, "Text", 0},
      {"date editor", TExEditorKind::DateEdit, false, memdata::Variant(memdata::DateTime{41791.5}), "", true,
       "DateTime", 41791.5},
      {"null", TExEditorKind::SpinEdit, false, memdata::Variant(), "", true, "", 0},
      {"lookup", TExEditorKind::LookupComboBox, false, memdata::Variant(3), "ліцей", true, "WideText", 0},
      {"spin without native values", TExEditorKind::SpinEdit, false, inexact, "18.18", false, "WideText", 0},
  };
  // Each case rewrites the P1 column's editor and field flags and puts a single row whose P1 holds
  // the case's value and text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grid.columns[kP1].editorKind = c.editor;
    grid.columns[kP1].fieldIsCurrency = c.currencyField;
    // Only the lookup case edits by key; all others edit the value.
    grid.columns[kP1].editValueSource = c.editor == TExEditorKind::LookupComboBox ? TExEditValueSource::Key
                                                                                   : TExEditValueSource::Value;
    FakeGrid::Node row = FakeGrid::Row("a", 18, 1, nullptr, nullptr);
    row.values[kP1] = c.value;
    row.texts[kP1] = c.text;
    grid.roots = {row};
    const auto sheet = Export(c.native);
    ASSERT_TRUE(sheet);
    // P1 is sheet column 3 in an ungrouped sheet, and the single record is on row 2.
    const SheetCell& cell = sheet->At(3, 2);
    EXPECT_EQ(cell.kind, c.kind);
    EXPECT_EQ(cell.number, c.number);
    // Only wide text is compared, because the other kinds the recorder stores leave the text
    // empty.
    if (cell.kind == "WideText") {
      EXPECT_EQ(cell.text, c.text);
    }
    EXPECT_GE(cell.style, 0) << "styled whatever its value";
  }
}

TEST_F(GridLayoutTest, OnlyTableViewsCanBeExported) {
  // Banded and plain table views each map to their own export class, and a missing view throws.
  EXPECT_EQ(cx::ExportClassForView(&grid), &cx::TcxGridBandedTableViewExport::Create);
  grid.kind = TExViewKind::Table;
  EXPECT_EQ(cx::ExportClassForView(&grid), &cx::TcxGridTableViewExport::Create);
  EXPECT_THROW(cx::ExportClassForView(nullptr), cx::EcxGridExport);

  // For a view of another kind the export throws before BeginExport and writes no file.
  grid.kind = TExViewKind::Other;
  try {
    cx::ExportGridAsWorkbook(dir.File("page"), &grid, true, true, true, "xls");
    ADD_FAILURE() << "exported a view of another kind";
  } catch (const cx::EcxGridExport& e) {
    EXPECT_STREQ(e.what(), "Grid view does not exist");
  }
  EXPECT_EQ(grid.exportCalls, 0);
  EXPECT_TRUE(dir.Listing().empty());

  // Without a grid there is nothing to do and nothing fails.
  EXPECT_NO_THROW(cx::ExportGridAsWorkbook(dir.File("page"), nullptr, true, true, true, "xls"));
  EXPECT_TRUE(dir.Listing().empty());
}

TEST_F(GridLayoutTest, APlainTableViewLaysOutItsColumnHeaders) {
  ThreeRows();
  grid.kind = TExViewKind::Table;
  // An indicator and no band headers. The widths must still be the five columns, and the headers
  // take one row.
  grid.indicator = 12;
  grid.options.bandHeaders = false;
  const auto sheet = Export();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->widths, (std::map<int, int>{{0, 100}, {1, 80}, {2, 40}, {3, 50}, {4, 50}}));
  EXPECT_EQ(sheet->rows, 4);
  EXPECT_EQ(sheet->At(1, 0).text, "ScTypeID");
  // Row 3 is the third record, whose count is 7, in sheet column 2.
  EXPECT_EQ(sheet->At(2, 3).number, 7);
}

TEST_F(GridLayoutTest, AnUnsupportedTypeFailsBeforeTheGridIsTouched) {
  ThreeRows();
  // Type 4 is refused with EcxExportData, and BeginExport is never reached.
  EXPECT_THROW(cx::ExportGridByType(dir.File("page"), 4, &grid, true, true, true, "", "", "", "xls"),
               cx::EcxExportData);
  EXPECT_EQ(grid.exportCalls, 0);
}

TEST_F(GridLayoutTest, AFailureWhileWritingReleasesTheGridAndKeepsTheOldFile) {
  ThreeRows();
  const std::string target = dir.File("page.xls");
  {
    std::ofstream old(target);
    old << "old";
  }
  int calls = 0;
  // Throws on the fourth DisplayText call, so the export fails after it has begun writing cells.
  grid.onDisplayText = [&calls](int, int) {
    if (++calls == 4) throw std::runtime_error("the grid failed");
  };
  // Even though the export fails, the export and update locks must be released and the existing
  // file left untouched.
  EXPECT_THROW(cx::ExportGridAsWorkbook(dir.File("page"), &grid, true, true, true, "xls"), std::runtime_error);
  EXPECT_EQ(grid.exportCalls, 1);
  EXPECT_EQ(grid.exportDepth, 0);
  EXPECT_EQ(grid.updateDepth, 0);
  EXPECT_EQ(dir.Listing(), std::vector<std::string>{"page.xls"}) << "no temporary file is left";
  const xlstest::Bytes kept = xlstest::ReadFile(target);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old");

  // A spreadsheet program holding the file: nothing is touched at all.
  grid.onDisplayText = nullptr;
  {
    // A lock file of this name beside the target makes the export fail with EStreamError.
    // BeginExport is not called again, and the old file stays.
    std::ofstream lock(dir.File(".~lock.page.xls#"));
    lock << "lock";
  }
  EXPECT_THROW(cx::ExportGridAsWorkbook(dir.File("page"), &grid, true, true, true, "xls"), cx::EStreamError);
  EXPECT_EQ(grid.exportCalls, 1);
  const xlstest::Bytes still = xlstest::ReadFile(target);
  EXPECT_EQ(std::string(still.begin(), still.end()), "old");
}

TEST_F(GridLayoutTest, TheWorkbookKeepsTheChosenNameWithItsDot) {
  ThreeRows();
  // The comma and the dot inside the name survive, and ".xls" is appended.
  cx::ExportGridAsWorkbook(dir.File("Математика Вінницька область, м.Жмеринка"), &grid, true, true, true, "xls");
  ASSERT_EQ(dir.Listing(), std::vector<std::string>{"Математика Вінницька область, м.Жмеринка.xls"});
  const xlstest::Bytes file = xlstest::ReadFile(dir.File("Математика Вінницька область, м.Жмеринка.xls"));
  const xlstest::Workbook wb = xlstest::Workbook::Parse(xlstest::Cfb::Parse(file).workbook);
  // The sheet takes the chosen name without its extension.
  EXPECT_EQ(wb.sheetName, u"Математика Вінницька область, м.Жмеринка");
  EXPECT_EQ(wb.At(0, 2).text, u"Ліцей № 1");
  EXPECT_EQ(wb.At(2, 2).num, 11);
  // Format 0 means that the exact percentage 25 is written as a plain number.
  EXPECT_EQ(wb.FormatOf(wb.At(4, 2)), 0) << "an exact percentage is a plain number";
  EXPECT_EQ(wb.merges.size(), 2u);
  EXPECT_EQ(wb.window2Options, 0x06B4) << "the sheet hides the spreadsheet's own grid lines";
}

}  // namespace
