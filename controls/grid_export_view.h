#pragma once
// What a spreadsheet export reads from a banded table view, without Qt types: the records
// as the view shows them (sorted, filtered, grouped), their values and display texts, the
// view's styles and options, and the on-screen geometry of its headers, bands and rows.
//
// Coordinates are pixels in the view's own coordinate space (its top left is 0, 0), as the
// view draws them at the moment of the call; rectangles are half-open (right and bottom
// lie outside). Record indexes count the view's records in display order: group rows and
// the data rows of expanded groups; expanding a group row inserts its children right
// after it, so the count grows.

#include <cstdint>
#include <string>
#include <vector>

#include "memdata/variant.h"

namespace controls {

struct TExRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  friend bool operator==(const TExRect&, const TExRect&) = default;
};

// An RGB colour; ColorRef gives the 0x00BBGGRR layout (red in the low byte).
struct TExColor {
  std::uint8_t r = 0, g = 0, b = 0;
  std::uint32_t ColorRef() const { return r | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(b) << 16); }
  friend bool operator==(const TExColor&, const TExColor&) = default;
};

enum class TExSystemColor { ButtonFace, ButtonShadow, ButtonText, Window, WindowText };

struct TExFont {
  std::string name;     // face name, UTF-8
  int size = 8;         // points
  bool bold = false, italic = false, underline = false, strikeOut = false;
  int charset = 1;      // character set number; 1 is the default set
};

// The look of one element: fill colour, text colour and font.
struct TExViewParams {
  TExColor color;
  TExColor textColor;
  TExFont font;
};

enum class TExAlignment { Left, Center, Right };
enum class TExGridLines { Both, None, Horizontal, Vertical };
enum class TExGroupFooters { Hidden, VisibleWhenExpanded, VisibleAlways };
enum class TExGroupSummaryLayout { Standard, AlignWithColumns, AlignWithColumnsAndDistribute };
enum class TExRecordKind { Data, Group, MasterData };
enum class TExViewKind { BandedTable, Table, Other };
enum class TExFixedKind { None, Left, Right };
// The editor a column shows its cells with.
enum class TExEditorKind { Text, LookupComboBox, SpinEdit, CurrencyEdit, CalcEdit, DateEdit, TimeEdit, MaskEdit, CheckBox, Image };
enum class TExEditValueSource { Value, Text, Key };

struct TExViewOptions {
  bool headers = true;
  bool bandHeaders = true;
  TExGridLines gridLines = TExGridLines::Both;
  TExColor gridLineColor;       // already resolved to RGB
  bool gridLineColorIsDefault = false;  // the view uses the default (button shadow) colour
  TExGroupSummaryLayout groupSummaryLayout = TExGroupSummaryLayout::Standard;
  bool footer = false;
  TExGroupFooters groupFooters = TExGroupFooters::Hidden;
  int indicatorWidth = 0;       // 0 when the indicator is not shown
  int fixedBandSeparatorWidth = 0;
  bool preview = false;         // the view has no preview rows
};

struct TExColumnHeader {
  int column = -1;              // the column's index (as ColumnIndex of the records' values)
  TExRect bounds;               // the header's rectangle as drawn
  std::string text;
  TExAlignment alignment = TExAlignment::Center;
  TExViewParams params;
  int band = -1;                // index of the band that holds it
};

struct TExBand {
  int index = -1;
  bool visible = true;
  TExRect bounds;               // from the band header's top to the column headers' bottom
  TExRect headerBounds;         // the band's caption
  std::string text;
  TExAlignment alignment = TExAlignment::Center;
  TExViewParams headerParams;
  bool isRoot = true;
  int parentBand = -1;
  TExFixedKind fixedKind = TExFixedKind::None;
};

struct TExColumn {
  int index = -1;
  bool visible = false;
  std::string fieldName;
  std::string caption;
  TExEditorKind editorKind = TExEditorKind::Text;
  TExEditValueSource editValueSource = TExEditValueSource::Value;
  TExAlignment alignment = TExAlignment::Left;  // of the cells
  bool fieldIsCurrency = false;  // a float or BCD field marked as a currency amount
  std::string displayFormat;     // for spin and currency editors, "" when none
};

class IGridExportView {
public:
  virtual ~IGridExportView() = default;

  virtual TExViewKind Kind() const = 0;

  // Export mode and the update lock; both nest. While locked the view does not repaint.
  virtual void BeginExport() = 0;
  virtual void EndExport() = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;

  // Records in display order.
  virtual int RecordCount() const = 0;
  virtual TExRecordKind RecordKind(int record) const = 0;
  virtual int RecordLevel(int record) const = 0;
  virtual bool RecordExpandable(int record) const = 0;
  virtual bool RecordExpanded(int record) const = 0;
  virtual void SetRecordExpanded(int record, bool expanded) = 0;
  virtual bool RecordSelected(int record) const = 0;
  virtual int SelectedRecordCount() const = 0;
  // The last record among its parent's children (or among the top-level records).
  virtual bool RecordIsLast(int record) const = 0;
  // The group row a record lies in, or -1.
  virtual int ParentRecord(int record) const = 0;
  // A data row's value and display text under a column (null and "" for a group row).
  virtual memdata::Variant Value(int record, int column) const = 0;
  virtual std::string DisplayText(int record, int column) const = 0;
  // A group row's text as drawn (column caption, value, count) and its grouped column.
  virtual std::string GroupRowText(int record) const = 0;
  virtual int GroupedColumn(int record) const = 0;
  virtual std::vector<int> GroupedColumns() const = 0;

  // Columns: every column, visible or not, by index.
  virtual int ColumnCount() const = 0;
  virtual TExColumn Column(int column) const = 0;

  // Styles.
  virtual TExViewParams BackgroundParams() const = 0;
  virtual TExViewParams ContentParams(int record, int column) const = 0;
  virtual TExViewParams GroupParams(int record, int level) const = 0;
  virtual TExViewParams BandContentParams(int band, int record) const = 0;
  virtual TExViewParams FooterParams() const = 0;
  virtual TExColor SystemColor(TExSystemColor which) const = 0;

  virtual TExViewOptions Options() const = 0;

  // Geometry as drawn.
  virtual int HeaderAreaTop() const = 0;
  virtual bool HeaderAreaVisible() const = 0;
  // Visible column headers, in display order (band by band, left to right).
  virtual std::vector<TExColumnHeader> ColumnHeaders() const = 0;
  // Visible bands, in display order.
  virtual std::vector<TExBand> Bands() const = 0;
  virtual int BandLineCount() const = 0;
  // The width a record spans: the level indents of the grouping plus the bands.
  virtual int DataWidth() const = 0;
  virtual int LevelIndentWidth() const = 0;
  virtual int GroupRowHeight() const = 0;
  // The height a data record takes as drawn at the current column widths (whether or not it
  // is on screen), and the part of it a preview takes (none here).
  virtual int RecordDataHeight(int record) const = 0;
  virtual int RecordPreviewHeight(int record) const = 0;
};

} // namespace controls
