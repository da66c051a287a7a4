// Copying the terminal's text and pasting into it: the cell under the mouse,
// the selection and its text, the view driven by keys and mouse events, and
// the main window's keys.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <memory>

#include "front_panel/main_window.h"
#include "scratch_folder.h"
#include "settings/system_settings.h"
#include "terminal/system_terminal.h"
#include "terminal/terminal_selection.h"
#include "terminal/terminal_view.h"

namespace {

std::string Drain(TSystemTerminal& terminal) {
  std::string bytes;
  while (terminal.KeyAvailable()) bytes += char(terminal.ReadKey());
  return bytes;
}

bool Press(TTerminalView& view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QKeyEvent event(QEvent::KeyPress, key, modifiers);
  return view.ClipboardKeyPress(event);
}

QPoint CellCentre(int row, int column) { return TerminalCellOrigin(row, column) + QPoint(5, 11); }

QString ClipboardText() { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }
void SetClipboardText(const QString& text) {
  QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

}  // namespace

TEST(TerminalSelection, CellUnderEveryPixelOfTheGrid) {
  for (int row = 1; row <= TSystemTerminal::Rows; ++row)
    for (int column = 1; column <= TSystemTerminal::Columns; ++column) {
      const QPoint o = TerminalCellOrigin(row, column);
      const TTerminalCell cell{row, column};
      // From the left outline to the last pixel before the next cell's outline.
      ASSERT_EQ(TerminalCellAt(o.x() - 1, o.y()), cell);
      ASSERT_EQ(TerminalCellAt(o.x() + 9, o.y() + 21), cell);
      if (column < TSystemTerminal::Columns) {
        ASSERT_EQ(TerminalCellAt(o.x() + 10, o.y()), (TTerminalCell{row, column + 1}));
      }
      if (row < TSystemTerminal::Rows) {
        ASSERT_EQ(TerminalCellAt(o.x(), o.y() + 22), (TTerminalCell{row + 1, column}));
      }
    }
  // Off the cells: the nearest one.
  EXPECT_EQ(TerminalCellAt(-40, -40), (TTerminalCell{1, 1}));
  EXPECT_EQ(TerminalCellAt(0, 0), (TTerminalCell{1, 1}));
  EXPECT_EQ(TerminalCellAt(890, 549), (TTerminalCell{24, 80}));
  EXPECT_EQ(TerminalCellAt(5000, 100), (TTerminalCell{5, 80}));
}

TEST(TerminalSelection, DragSelectsInReadingOrder) {
  const TSystemTerminal terminal;
  TTerminalSelection selection;
  EXPECT_TRUE(selection.Empty());
  // A click on a cell selects nothing.
  selection.Start({5, 10}, terminal);
  selection.Extend({5, 10}, terminal);
  EXPECT_TRUE(selection.Empty());
  // Dragged upwards: the rows between are whole.
  selection.Extend({3, 70}, terminal);
  ASSERT_FALSE(selection.Empty());
  EXPECT_EQ(selection.First(), (TTerminalCell{3, 70}));
  EXPECT_EQ(selection.Last(), (TTerminalCell{5, 10}));
  EXPECT_EQ(selection.Columns(2), std::make_pair(1, 0));
  EXPECT_EQ(selection.Columns(3), std::make_pair(70, 80));
  EXPECT_EQ(selection.Columns(4), std::make_pair(1, 80));
  EXPECT_EQ(selection.Columns(5), std::make_pair(1, 10));
  EXPECT_EQ(selection.Columns(6), std::make_pair(1, 0));
  // Back onto the anchor: that one cell; right to left on one row.
  selection.Extend({5, 10}, terminal);
  EXPECT_EQ(selection.Columns(5), std::make_pair(10, 10));
  selection.Extend({5, 4}, terminal);
  EXPECT_EQ(selection.Columns(5), std::make_pair(4, 10));
  // After the release the pointer no longer moves it; a new press drops it.
  selection.Finish();
  selection.Extend({20, 1}, terminal);
  EXPECT_EQ(selection.Last(), (TTerminalCell{5, 10}));
  selection.Start({1, 1}, terminal);
  EXPECT_TRUE(selection.Empty());
}

TEST(TerminalSelection, TextOfTheScreenAndOfASelection) {
  TSystemTerminal terminal;
  EXPECT_EQ(ScreenText(terminal), "");
  terminal.Write("A>dir   \r\n  HELLO   COM\r\n\r\n:00000001FF\r\n");
  // Each row's trailing blanks go, the empty rows at the bottom too; an
  // empty row between stays.
  EXPECT_EQ(ScreenText(terminal), "A>dir\n  HELLO   COM\n\n:00000001FF");

  TTerminalSelection selection;
  EXPECT_EQ(SelectedText(terminal, selection), "");
  selection.Start({1, 3}, terminal);
  selection.Extend({2, 8}, terminal);
  EXPECT_EQ(SelectedText(terminal, selection), "dir\n  HELLO");
  selection.Start({2, 8}, terminal);
  selection.Extend({3, 40}, terminal);  // the blanks after HELLO and the empty row
  EXPECT_EQ(SelectedText(terminal, selection), "   COM\n");
  selection.Start({2, 9}, terminal);
  selection.Extend({2, 10}, terminal);
  EXPECT_EQ(SelectedText(terminal, selection), "");
}

// The selection stays on its text as rows move, and is dropped once its text
// is gone or others moved in between.
TEST(TerminalSelection, FollowsItsTextOrIsDropped) {
  auto at = [](int row) { return std::string("\x1BY") + char(32 + row) + char(32 + 1); };
  struct TCase {
    const char* What;
    std::string Bytes;
    int FirstRow;  // 0: dropped
  } cases[] = {
      {"nothing", "", 10},
      {"one line scrolled", "\n", 9},
      {"nine lines scrolled", std::string(9, '\n'), 1},
      {"its first line scrolled off", std::string(10, '\n'), 0},
      {"a line inserted above", at(5) + "\x1BL", 11},
      {"a line inserted below", at(20) + "\x1B[L", 10},
      {"a line inserted between", at(11) + "\x1BL", 0},
      {"reverse line feed at the top", "\x1BH\x1BI", 11},
      {"a line deleted above", at(2) + "\x1B[2M", 8},
      {"one of its lines deleted", at(12) + "\x1BM", 0},
      {"one of its lines erased", at(11) + "\x1B[2K", 0},
      {"the screen cleared", "\x0C", 0},
      {"the screen erased", "\x1B[2J", 0},
      {"reset", "", -1},
      {"written over in place", at(10) + "xy", 10},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TSystemTerminal terminal;
    for (int row = 1; row <= TSystemTerminal::Rows; ++row)
      terminal.Write((row > 1 ? "\r\nL" : "L") + std::to_string(row + 100).substr(1));
    TTerminalSelection selection;
    selection.Start({10, 3}, terminal);
    selection.Extend({12, 2}, terminal);
    selection.Finish();
    ASSERT_EQ(SelectedText(terminal, selection), "0\nL11\nL1");
    if (c.FirstRow < 0)
      terminal.ResetTerminal();
    else
      terminal.Write(c.Bytes);
    selection.Follow(terminal);
    if (c.FirstRow <= 0) {
      EXPECT_TRUE(selection.Empty());
      continue;
    }
    ASSERT_FALSE(selection.Empty());
    EXPECT_EQ(selection.First(), (TTerminalCell{c.FirstRow, 3}));
    EXPECT_EQ(selection.Last(), (TTerminalCell{c.FirstRow + 2, 2}));
    if (c.FirstRow != 10) {
      EXPECT_EQ(SelectedText(terminal, selection), "0\nL11\nL1");
    }
  }

  // While the button is held the anchor stays on its text; the pointer's
  // cell is where the pointer is now.
  TSystemTerminal terminal;
  terminal.Write("one\r\ntwo\r\nthree");
  TTerminalSelection selection;
  selection.Start({3, 1}, terminal);
  terminal.Write("\x1BH\x1BL\x1BL");
  selection.Extend({5, 3}, terminal);
  EXPECT_EQ(SelectedText(terminal, selection), "thr");
  // The anchor's text left the screen: the drag ends with nothing selected.
  selection.Start({24, 1}, terminal);
  terminal.Write("\x1BH\x1BL");
  selection.Extend({24, 5}, terminal);
  EXPECT_TRUE(selection.Empty());
}

TEST(TerminalClipboard, MouseSelectsCopiesAndShowsInvertedCells) {
  TSystemTerminal terminal;
  terminal.Write("Kestrel Monitor\r\n> help\r\n");
  TTerminalView view(terminal, nullptr);
  view.show();

  QTest::mousePress(&view, Qt::LeftButton, {}, CellCentre(1, 9));
  QTest::mouseMove(&view, CellCentre(2, 3));
  QTest::mouseMove(&view, CellCentre(2, 4));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, CellCentre(2, 4));
  ASSERT_FALSE(view.Selection().Empty());
  EXPECT_EQ(view.Selection().First(), (TTerminalCell{1, 9}));
  EXPECT_EQ(view.Selection().Last(), (TTerminalCell{2, 4}));
  if (QGuiApplication::clipboard()->supportsSelection()) {
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), "Monitor\n> he");
  }

  EXPECT_TRUE(Press(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(ClipboardText(), "Monitor\n> he");

  // Selected cells are drawn inverted: white grounds black, black ink white.
  terminal.ToggleCursorPhase();
  view.RefreshTimerTimer();
  const QImage image = view.grab().toImage();
  auto ground = [&](int row, int column) {
    return image.pixel(TerminalCellOrigin(row, column) + QPoint(1, 1));
  };
  EXPECT_EQ(ground(1, 8), 0xFFFFFFFFu);
  EXPECT_EQ(ground(1, 9), 0xFF000000u);
  EXPECT_EQ(ground(1, 80), 0xFF000000u);
  EXPECT_EQ(ground(2, 1), 0xFF000000u);
  EXPECT_EQ(ground(2, 4), 0xFF000000u);
  EXPECT_EQ(ground(2, 5), 0xFFFFFFFFu);
  EXPECT_EQ(ground(3, 1), 0xFFFFFFFFu);
  const QPoint edge = TerminalCellOrigin(1, 80);
  EXPECT_EQ(image.pixel(edge.x() + 10, edge.y() + 10), 0xFF000000u);

  // Moved down by two inserted lines, it copies and shows the same text.
  terminal.Write("\x1BH\x1BL\x1BL");
  EXPECT_TRUE(Press(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(ClipboardText(), "Monitor\n> he");
  view.RefreshTimerTimer();
  const QImage moved = view.grab().toImage();
  EXPECT_EQ(moved.pixel(TerminalCellOrigin(1, 9) + QPoint(1, 1)), 0xFFFFFFFFu);
  EXPECT_EQ(moved.pixel(TerminalCellOrigin(3, 9) + QPoint(1, 1)), 0xFF000000u);
  // Scrolled off the top: gone, and copying takes the screen.
  terminal.Write("\x1BY8!\n\n\n");
  EXPECT_TRUE(Press(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_TRUE(view.Selection().Empty());
  EXPECT_EQ(ClipboardText(), "> help");
  terminal.Write("\x0CKestrel Monitor\r\n> help\r\n");

  // A click drops the selection; copying then takes the whole screen.
  QTest::mouseClick(&view, Qt::LeftButton, {}, CellCentre(5, 5));
  EXPECT_TRUE(view.Selection().Empty());
  EXPECT_TRUE(Press(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(ClipboardText(), "Kestrel Monitor\n> help");
}

TEST(TerminalClipboard, PasteFollowsTheProgramAndATypedKeyEndsIt) {
  TSystemTerminal terminal;
  TTerminalView view(terminal, nullptr);
  SetClipboardText("dump 0\r\nfill 100 1ff e5\r\ngo 100\r\n");

  EXPECT_TRUE(Press(view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_TRUE(view.PasteTimer().isActive());
  EXPECT_EQ(Drain(terminal), "dump 0\r");
  // The next line goes in once the program has taken the last.
  ASSERT_TRUE(QTest::qWaitFor([&] { return terminal.QueuedKeyCount() != 0; }));
  EXPECT_EQ(Drain(terminal), "fill 100 1ff e5\r");

  // Modifiers and keys without a byte leave it running; a typed key ends it
  // and goes to the computer after what was queued.
  EXPECT_FALSE(Press(view, Qt::Key_Shift, Qt::ShiftModifier));
  EXPECT_FALSE(Press(view, Qt::Key_F1));
  EXPECT_TRUE(view.PasteState().Pending());
  EXPECT_FALSE(Press(view, Qt::Key_X));
  EXPECT_FALSE(view.PasteState().Pending());
  EXPECT_FALSE(view.PasteTimer().isActive());
  QTest::qWait(3 * TTerminalView::PasteInterval);
  EXPECT_EQ(terminal.QueuedKeyCount(), 0u);

  // Shift+Insert and the middle button paste too (the X selection where the
  // platform has one). A paste runs to its end and the timer stops.
  EXPECT_TRUE(Press(view, Qt::Key_Insert, Qt::ShiftModifier));
  EXPECT_EQ(Drain(terminal), "dump 0\r");
  view.CancelPaste();
  const QClipboard::Mode mode =
      QGuiApplication::clipboard()->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard;
  QGuiApplication::clipboard()->setText("a\nb", mode);
  QTest::mouseClick(&view, Qt::MiddleButton, {}, CellCentre(3, 3));
  EXPECT_EQ(Drain(terminal), "a\r");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.PasteTimer().isActive(); }));
  EXPECT_EQ(Drain(terminal), "b");
  EXPECT_FALSE(view.PasteState().Pending());
}

TEST(TerminalClipboard, LargePasteIsConfirmedFirst) {
  TSystemTerminal terminal;
  TTerminalView view(terminal, nullptr);
  const QString limit(qsizetype(kPasteConfirmCharacters), 'x');
  const QString large = limit + "\n";

  // The message box, answered No.
  QString question;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    question = box->text();
    box->button(QMessageBox::No)->click();
  });
  view.PasteText(large);
  EXPECT_TRUE(question.startsWith("Der einzufügende Text hat")) << question.toStdString();
  EXPECT_EQ(terminal.QueuedKeyCount(), 0u);

  std::vector<qsizetype> asked;
  bool answer = false;
  view.setPasteConfirmation([&](qsizetype characters) {
    asked.push_back(characters);
    return answer;
  });

  view.PasteText(limit);
  EXPECT_TRUE(asked.empty());
  view.CancelPaste();
  Drain(terminal);

  view.PasteText(large);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], large.size());
  EXPECT_FALSE(view.PasteState().Pending());
  EXPECT_EQ(terminal.QueuedKeyCount(), 0u);

  answer = true;
  view.PasteText(large);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(terminal.QueuedKeyCount(), TTerminalPaste::ChunkBytes);
  EXPECT_EQ(view.PasteState().RemainingBytes(), kPasteConfirmCharacters + 1 - TTerminalPaste::ChunkBytes);
}

// The main window hands the clipboard keys to the view and every other key
// to the terminal, as before.
TEST(TerminalClipboard, MainWindowKeys) {
  TScratchFolder folder;
  TSystemSettings settings(folder.File("Kestrel.xml"));
  auto window = std::make_unique<TMainWindow>(settings);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  TSystemTerminal& terminal = window->machine()->Terminal();

  SetClipboardText("ls\nx\n");
  QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Drain(terminal), "ls\r");
  QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(window.get(), Qt::Key_Insert);
  EXPECT_EQ(Drain(terminal), "\x16\x03\x16");  // Ctrl+V ended the paste
  QTest::keyClick(window.get(), Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(Drain(terminal), "ls\r");
  // Reset empties the keyboard and ends the paste with it.
  QTest::keyClick(window.get(), Qt::Key_F5, Qt::ControlModifier);
  QTest::qWait(3 * TTerminalView::PasteInterval);
  EXPECT_EQ(terminal.QueuedKeyCount(), 0u);

  terminal.Write("A>");
  QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(ClipboardText(), "A>");
  EXPECT_EQ(terminal.QueuedKeyCount(), 0u);
  window.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
