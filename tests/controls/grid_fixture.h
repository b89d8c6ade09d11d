#pragma once
// A grid set up like a subject page over a few hundred made-up rows, and the mouse moves
// the tests drive it with.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <memory>

#include "controls/data_model.h"
#include "controls/demo/result_grid.h"
#include "controls/demo/sample_data.h"
#include "controls/grid_view.h"
#include "memdata/dataset.h"

namespace controls::test {

// Types text into a widget one key event per character, as a keyboard layout would; QTest's
// own keyClicks knows only ASCII.
inline void Type(QWidget* w, const QString& text) {
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &release);
  }
}

class GridFixture : public ::testing::Test {
protected:
  static constexpr int kRows = 300;

  void SetUp() override {
    types = sample::MakeTypes();
    results = sample::MakeResults(kRows, 4, 12, 7);
    dsTypes = std::make_unique<memdata::TDataSource>("dsSCType", types.get());
    dsResults = std::make_unique<memdata::TDataSource>("dsResults", results.get());
    grid = std::make_unique<TBandedGridView>();
    sample::SetUpResultGrid(*grid, dsTypes.get(), sample::MakeStyles());
    grid->resize(1100, 600);
    grid->show();
    QApplication::processEvents();
    name = grid->ColumnByFieldName("SCName");
    type = grid->ColumnByFieldName("ScTypeID");
    count = grid->ColumnByFieldName("C");
    c1 = grid->ColumnByFieldName("C1Per");
  }
  void TearDown() override {
    grid.reset();
    dsResults.reset();
    dsTypes.reset();
  }

  // Attaches the grid and lets it settle (scroll bars appear on the next turn of the loop).
  void Bind() {
    grid->SetDataSource(dsResults.get());
    QApplication::processEvents();
  }
  QWidget* Port() const { return grid->viewport(); }

  // A press, a few moves and a release with the left button, as a drag by hand.
  void DragOnViewport(QPoint from, QPoint to) {
    QTest::mousePress(Port(), Qt::LeftButton, {}, from);
    QTest::mouseMove(Port(), from + QPoint(6, 0));
    QTest::mouseMove(Port(), (from + to) / 2);
    QTest::mouseMove(Port(), to);
    QTest::mouseRelease(Port(), Qt::LeftButton, {}, to);
  }
  void Click(QPoint at, Qt::KeyboardModifiers mods = {}) { QTest::mouseClick(Port(), Qt::LeftButton, mods, at); }
  void RightClick(QPoint at) { QTest::mouseClick(Port(), Qt::RightButton, {}, at); }
  // A move of the pointer with no button down (QTest only moves the cursor then).
  void Hover(QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, Port()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Port(), &move);
  }

  // Display texts of a column over the data records, in display order.
  QStringList Column(const TGridColumn* c) const {
    QStringList out;
    for (int r = 0; r < grid->RecordCount(); ++r)
      if (!grid->IsGroupRecord(r)) out << grid->DisplayText(r, c);
    return out;
  }

  std::unique_ptr<memdata::TdxMemData> types, results;
  std::unique_ptr<memdata::TDataSource> dsTypes, dsResults;
  std::unique_ptr<TBandedGridView> grid;
  TGridColumn* name = nullptr;
  TGridColumn* type = nullptr;
  TGridColumn* count = nullptr;
  TGridColumn* c1 = nullptr;
};

} // namespace controls::test
