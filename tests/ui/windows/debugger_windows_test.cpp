// The breakpoint list and the history as a user meets them: the input hint
// and columns whole, ranges typed by length, Entf on the list, the history's
// lines whole at the first opening and its heading scrolling with them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTest>

#include "window_test_support.h"
#include "windows/breakpoint_window.h"
#include "windows/debug_session.h"
#include "windows/history_window.h"

namespace {

// The leftmost column with dark pixels in the top `rows` rows; -1 for none.
int FirstInk(const QImage& image, int rows) {
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < rows && y < image.height(); ++y)
      if (qGray(image.pixel(x, y)) < 128) return x;
  return -1;
}

TEST(BreakpointWindow, HintColumnsRangesByLengthAndTheDeleteKey) {
  TWindowMachine m;
  TDebugSession session(m.Cpu, m.Memory, *m.Settings);
  TOwnedWindow<TBreakpointWindow> window(new TBreakpointWindow(session, *m.Settings));
  window.Show();
  auto* where = window->findChild<QLineEdit*>("editWhere");
  auto* table = window->findChild<QTableWidget*>("tableBreakpoints");
  ASSERT_TRUE(where && table);
  // The hint is not cut: its text, the frame and Qt's text margins fit.
  const int frame = where->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  EXPECT_GE(where->width(), where->fontMetrics().horizontalAdvance(where->placeholderText()) + 2 * frame + 4);
  EXPECT_NE(where->placeholderText().indexOf("C000+100"), -1);

  // A memory watch typed as start and length, reading and writing.
  auto* kind = window->findChild<QComboBox*>("comboKind");
  kind->setCurrentIndex(1);
  QTest::keyClicks(where, "C000+100");
  QTest::keyClick(where, Qt::Key_Return);
  ASSERT_EQ(session.Debugger().Breakpoints().size(), 1u);
  EXPECT_EQ(session.Debugger().Breakpoints()[0].First, 0xC000u);
  EXPECT_EQ(session.Debugger().Breakpoints()[0].Last, 0xC0FFu);
  window->updateView();
  QCoreApplication::processEvents();
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, TBreakpointWindow::ColumnAccess)->text(), "Lesen/Schreiben");
  // Each column at least as wide as its entries need.
  const QAbstractItemView& view = *table;
  for (int column : {TBreakpointWindow::ColumnKind, TBreakpointWindow::ColumnAccess})
    EXPECT_GE(table->columnWidth(column), view.sizeHintForColumn(column)) << column;

  // Entf on the list removes the chosen entry.
  session.ToggleBreakpoint(0x0100);
  window->updateView();
  ASSERT_EQ(table->rowCount(), 2);
  table->setFocus();
  table->selectRow(0);
  QTest::keyClick(table, Qt::Key_Delete);
  ASSERT_EQ(session.Debugger().Breakpoints().size(), 1u);
  EXPECT_EQ(session.Debugger().Breakpoints()[0].Kind, EBreakKind::Execute);
}

TEST(HistoryWindow, WholeLinesAtFirstAndTheHeadingScrollsWithThem) {
  TWindowMachine m;  // RAM of zeros: nop after nop
  TDebugSession session(m.Cpu, m.Memory, *m.Settings);
  session.Debugger().SetHistoryDepth(16);
  m.Cpu.Step(8);
  TOwnedWindow<THistoryWindow> window(new THistoryWindow(session, *m.Settings));
  window.Show();
  auto* text = window->findChild<QPlainTextEdit*>("textHistory");
  auto* heading = window->findChild<QWidget*>("labelHeading");
  ASSERT_TRUE(text && heading);
  ASSERT_TRUE(text->toPlainText().contains("SP="));
  // Nothing to scroll to: the register column is whole.
  EXPECT_EQ(text->horizontalScrollBar()->maximum(), 0);

  window->resize(400, window->height());
  QCoreApplication::processEvents();
  ASSERT_GT(text->horizontalScrollBar()->maximum(), 40);
  const int line = text->fontMetrics().height();
  const int headingBefore = FirstInk(heading->grab().toImage(), heading->height());
  const int rowsBefore = FirstInk(text->viewport()->grab().toImage(), line);
  text->horizontalScrollBar()->setValue(40);
  QCoreApplication::processEvents();
  const int headingAfter = FirstInk(heading->grab().toImage(), heading->height());
  const int rowsAfter = FirstInk(text->viewport()->grab().toImage(), line);
  ASSERT_GE(headingBefore, 40);
  ASSERT_GE(rowsBefore, 40);
  EXPECT_EQ(rowsBefore - rowsAfter, 40);
  EXPECT_EQ(headingBefore - headingAfter, 40);
}

}  // namespace
