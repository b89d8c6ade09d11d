#pragma once
// A read-only tree of a table's records (key field and parent field), one node focused at
// a time. The table's current record follows the focused node and the focused node follows
// the table's current record; every change of the focused node is announced with the new
// node. Names that do not fit wrap onto a limited number of lines and show whole as a
// hint. Typing searches incrementally on a chosen field.

#include <QTreeView>

#include <set>
#include <string>
#include <vector>

#include "controls/style.h"

namespace memdata {
class TDataSource;
} // namespace memdata

namespace controls {

class TDataTreeModel;
class TTreeListDelegate;

struct TTreeListColumn {
  std::string fieldName;
  bool visible = true;
};

class TDBTreeList : public QTreeView {
  Q_OBJECT
public:
  explicit TDBTreeList(QWidget* parent = nullptr);
  ~TDBTreeList() override;

  void SetDataSource(memdata::TDataSource* source);
  void SetKeyFieldName(std::string name);
  void SetParentFieldName(std::string name);
  // The columns bound to fields; only the visible ones are shown, and they share the width.
  void SetColumns(std::vector<TTreeListColumn> columns);
  const std::vector<TTreeListColumn>& Columns() const { return columns_; }
  TDataTreeModel* TreeModel() const { return model_; }

  // Lines a name may wrap onto before it is cut (with the full text as a hint).
  void SetMaxLines(int lines);
  int MaxLines() const { return maxLines_; }

  void SetIncSearchField(std::string name);
  QString IncSearchText() const { return incText_; }
  void CancelIncSearch();

  // Background and cells; selection (active and inactive); the matched search text.
  void SetContentStyle(const TStyle& style);
  void SetSelectionStyle(const TStyle& style);
  void SetInactiveSelectionStyle(const TStyle& style);
  void SetIncSearchStyle(const TStyle& style);

  // The focused node's table row, or -1.
  int FocusedRow() const;
  void SetFocusedRow(int row);
  QModelIndex FocusedNode() const { return currentIndex(); }
  // The text shown for a node (its first visible column).
  QString NodeText(const QModelIndex& node) const;

signals:
  // The focused node changed; `current` is the new node (invalid when none).
  void FocusedNodeChanged(const QModelIndex& previous, const QModelIndex& current);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  friend class TTreeListDelegate;

  void ApplyColumns();
  void ApplyPalette();
  void OnModelReset();
  void OnTableMoved(int row);
  QString SearchText(int row) const;
  bool IncSearch(const QString& text, bool includeCurrent);
  void FocusRow(int row);

  TDataTreeModel* model_;
  TTreeListDelegate* delegate_;
  std::vector<TTreeListColumn> columns_;
  int maxLines_ = 2;
  std::string incField_;
  QString incText_;
  int incRow_ = -1;
  bool syncing_ = false;
  TStyle content_, selection_, inactive_, incSearch_;
  // Keys of the expanded nodes, so a re-read of the table keeps them open.
  std::set<std::string> expandedKeys_;
  bool filledOnce_ = false;
};

} // namespace controls
