#pragma once
// Bands and columns of the banded grid view, and the small types they use. The view owns
// them; every setter tells the view, which re-lays out, re-sorts or repaints as needed. A
// column's data side (field, kind, format, lookup, order) lives in the view's records.

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/style.h"

namespace memdata {
class TDataSource;
class TField;
} // namespace memdata

namespace controls {

class TBandedGridView;
class TGridViewPrivate;

enum class TAlignment { Left, Center, Right };
// How a column shows its field: plain text; the text of a record of another table found by
// this field's value (lookup); a whole number; a decimal under a display format.
enum class TColumnKind { Text, Lookup, Integer, Decimal };
enum class TSortOrder { None, Ascending, Descending };
enum class TSummaryKind { None, Sum, Min, Max, Count, Average };
enum class TGridLines { Both, None, Horizontal, Vertical };

// The view's styles, one per kind of element.
enum class TGridStyleKind {
  Background,     // the empty area and the base of everything else
  Content,        // every data cell
  ContentEven,    // cells of records with an even display index (0, 2, ...)
  ContentOdd,
  Selection,      // the focused record while the view has the focus
  Inactive,       // the focused record while it does not
  IncSearch,      // the matched text of an incremental search
  Header,         // column headers
  BandHeader,
  Group,          // group rows
  Footer,
  GroupByBox,
  Count_
};

class TGridBand {
public:
  int Index() const;
  const QString& Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  // The width the band's columns are fitted into; 0 makes the band as wide as its columns.
  int Width() const { return width_; }
  void SetWidth(int width);
  bool Movable() const { return movable_; }
  void SetMovable(bool on) { movable_ = on; }
  bool Resizable() const { return resizable_; }
  void SetResizable(bool on) { resizable_ = on; }
  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  TAlignment HeaderAlignment() const { return headerAlignment_; }
  void SetHeaderAlignment(TAlignment a);
  const TStyle& HeaderStyle() const { return headerStyle_; }
  void SetHeaderStyle(const TStyle& s);
  // The style of the band's area in each record, under its cells.
  const TStyle& ContentStyle() const { return contentStyle_; }
  void SetContentStyle(const TStyle& s);
  TBandedGridView* View() const { return view_; }

private:
  friend class TBandedGridView;
  friend class TGridViewPrivate;
  TGridBand(TBandedGridView* view, TGridViewPrivate* d) : view_(view), d_(d) {}

  TBandedGridView* view_;
  TGridViewPrivate* d_;
  QString caption_;
  int width_ = 0;
  bool movable_ = true;
  bool resizable_ = true;
  bool visible_ = true;
  TAlignment headerAlignment_ = TAlignment::Center;
  TStyle headerStyle_, contentStyle_;
  // Laid out: left edge relative to the bands' start, and width.
  int x_ = 0, w_ = 0;
};

class TGridColumn {
public:
  // The position in the view's list of columns (creation order); it does not change when
  // the column is moved.
  int Index() const { return index_; }
  TGridBand* Band() const { return band_; }
  const std::string& FieldName() const;
  void SetFieldName(std::string name);
  const QString& Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  TColumnKind Kind() const;
  void SetKind(TColumnKind kind);
  // A number format such as ",0.00"; used by Integer and Decimal columns.
  const QString& DisplayFormat() const;
  void SetDisplayFormat(const QString& format);
  // Lookup columns show ListField of the record of the list source's table whose KeyField
  // equals this column's value.
  void SetLookup(memdata::TDataSource* listSource, std::string keyField, std::string listField);
  memdata::TDataSource* LookupSource() const;
  const std::string& LookupKeyField() const;
  const std::string& LookupListField() const;

  TAlignment HeaderAlignment() const { return headerAlignment_; }
  void SetHeaderAlignment(TAlignment a);
  // Cell alignment; unset, text is left-aligned and numbers right-aligned.
  TAlignment Alignment() const;
  void SetAlignment(TAlignment a);

  int Width() const { return width_; }
  void SetWidth(int width);
  int MinWidth() const { return minWidth_; }
  void SetMinWidth(int width);
  // The width on screen after fitting, as last laid out.
  int ActualWidth() const { return w_; }
  // Whether the user may resize it; a column that may not keeps its width under auto width.
  bool HorzSizing() const { return horzSizing_; }
  void SetHorzSizing(bool on);
  // Whether the row height may grow for this column's wrapped text.
  bool VertSizing() const { return vertSizing_; }
  void SetVertSizing(bool on);

  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  // Whether the column chooser offers it (hidden key columns are not offered).
  bool VisibleForCustomization() const { return visibleForCustomization_; }
  void SetVisibleForCustomization(bool on) { visibleForCustomization_ = on; }
  bool Groupable() const { return groupable_; }
  void SetGroupable(bool on) { groupable_ = on; }
  bool Sortable() const { return sortable_; }
  void SetSortable(bool on) { sortable_ = on; }
  bool Filterable() const { return filterable_; }
  void SetFilterable(bool on);
  bool Moveable() const { return moveable_; }
  void SetMoveable(bool on) { moveable_ = on; }

  TSortOrder SortOrder() const;
  // Sets this column's order, keeping the other sorted columns (as a design-time sort).
  void SetSortOrder(TSortOrder order);
  // Compare display texts in the national alphabet order (text and lookup columns) or the
  // values (numbers); unset follows the kind.
  bool SortByDisplayText() const;
  void SetSortByDisplayText(bool on);

  TSummaryKind Summary() const { return summary_; }
  void SetSummary(TSummaryKind kind);

  const TStyle& ContentStyle() const { return contentStyle_; }
  void SetContentStyle(const TStyle& s);
  const TStyle& HeaderStyle() const { return headerStyle_; }
  void SetHeaderStyle(const TStyle& s);

  bool IsNumeric() const;
  TBandedGridView* View() const { return view_; }
  // The bound field of the attached table, or nullptr.
  memdata::TField* Field() const;

private:
  friend class TBandedGridView;
  friend class TGridViewPrivate;
  TGridColumn(TBandedGridView* view, TGridViewPrivate* d, int index) : view_(view), d_(d), index_(index) {}

  TBandedGridView* view_;
  TGridViewPrivate* d_;
  int index_;
  TGridBand* band_ = nullptr;
  QString caption_;
  TAlignment headerAlignment_ = TAlignment::Left;
  std::optional<TAlignment> alignment_;
  int width_ = 64;
  int minWidth_ = 20;
  bool horzSizing_ = true;
  bool vertSizing_ = true;
  bool visible_ = true;
  bool visibleForCustomization_ = true;
  bool groupable_ = true;
  bool sortable_ = true;
  bool filterable_ = true;
  bool moveable_ = true;
  TSummaryKind summary_ = TSummaryKind::None;
  TStyle contentStyle_, headerStyle_;

  // Laid-out geometry.
  int x_ = 0, w_ = 0;
};

} // namespace controls
