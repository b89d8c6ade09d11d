#pragma once
// The grid view's small windows: the header filter list, the custom filter dialog and the
// column chooser.

#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include "controls/grid_filter.h"

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace controls {

class TBandedGridView;
class TGridColumn;

// Whether a window that may be gone is on screen (or active); through a plain pointer, so the
// compiler's null analysis sees one check.
inline bool IsShown(const QWidget* w) { return w != nullptr && w->isVisible(); }
inline bool IsActive(const QWidget* w) { return w != nullptr && w->isActiveWindow(); }

// The list under a header's filter button: "(All)", "(Custom...)", "(Blanks)",
// "(NonBlanks)" and the column's distinct values. Picking an entry filters and closes.
class TFilterPopup : public QFrame {
  Q_OBJECT
public:
  enum Entry { All = 0, Custom = 1, Blanks = 2, NonBlanks = 3, Value = 4 };

  TFilterPopup(TBandedGridView* grid, TGridColumn* column);
  QListWidget* List() const { return list_; }
  TGridColumn* Column() const { return column_; }
  // Picks the entry in a row of the list, as a click on it does.
  void Pick(int row);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void Picked(QListWidgetItem* item);

  TBandedGridView* grid_;
  TGridColumn* column_;
  QListWidget* list_;
};

// One or two conditions on a column, joined by "and" or "or".
class TCustomFilterDialog : public QDialog {
  Q_OBJECT
public:
  TCustomFilterDialog(TBandedGridView* grid, TGridColumn* column);
  QComboBox* OperatorBox(int i) const { return i == 0 ? op1_ : op2_; }
  QComboBox* ValueBox(int i) const { return i == 0 ? value1_ : value2_; }
  QRadioButton* AndButton() const { return and_; }
  QRadioButton* OrButton() const { return or_; }
  QPushButton* OkButton() const { return ok_; }
  // The filter the dialog describes now.
  TColumnFilter Filter() const;

private:
  void Apply();

  TBandedGridView* grid_;
  TGridColumn* column_;
  QComboBox *op1_, *op2_, *value1_, *value2_;
  QRadioButton *and_, *or_;
  QPushButton* ok_;
};

// What the column chooser asks of its grid while a hidden column is dragged out of it.
class TColumnDragTarget {
public:
  virtual ~TColumnDragTarget() = default;
  virtual void DragMove(TGridColumn* column, const QPoint& globalPos) = 0;
  virtual void DragDrop(TGridColumn* column, const QPoint& globalPos) = 0;
};

// The hidden columns that the user may bring back: drag one onto the header to show it
// there, or double-click it; drag a header into this window to hide that column.
class TColumnChooser : public QWidget {
  Q_OBJECT
public:
  TColumnChooser(TBandedGridView* grid, TColumnDragTarget* dragTarget);
  QListWidget* List() const { return list_; }
  void Refresh();
  void RefreshTexts();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TGridColumn* ColumnOf(QListWidgetItem* item) const;

  TBandedGridView* grid_;
  TColumnDragTarget* dragTarget_;
  QTabWidget* tabs_;
  QListWidget* list_;
  QLabel* hint_;
  QListWidgetItem* pressed_ = nullptr;
  QPoint pressPos_;
  bool dragging_ = false;
};

} // namespace controls
