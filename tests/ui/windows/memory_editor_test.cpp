// The memory editor: grid size, status texts, scrolling to the program
// counter, cell colours and the byte editor.
#include "windows/memory_editor.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QStatusBar>

#include "window_test_support.h"
#include "windows/inspection_format.h"
#include "windows/memory_grid.h"

namespace {

const QColor RomColour(255, 186, 186), PcColour(157, 255, 165);

class MemoryEditorWindow : public ::testing::Test {
 protected:
  void Open() {
    W.reset(new TOwnedWindow<TMemoryEditor>(new TMemoryEditor(M.Cpu, M.Memory, *M.Settings)));
    Editor().setErrorReporter([this](const QString& text) { Reports.push_back(text); });
    W->Show();
    Editor().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Editor()));
  }
  TMemoryEditor& Editor() { return **W; }
  TMemoryGrid& Grid() { return *Editor().findChild<TMemoryGrid*>("gridSystemMemory"); }
  QLineEdit& Edit() { return *Editor().findChild<QLineEdit*>("editMemoryCell"); }

  // Physical PC: logical F000-FFFF map through CBR to any 4 KB page.
  void SetPhysicalPc(uint32_t address) {
    M.Cpu.WriteIo(0, 0x38, uint8_t(((address & 0xFF000) - 0xF000) >> 12));  // CBR
    M.Cpu.Regs.PC = uint16_t(0xF000 | (address & 0xFFF));
    ASSERT_EQ(M.Cpu.GetCoreSnapshot().PhysicalPC, address);
  }

  QColor CellColour(uint32_t address) {
    const QRect cell = Grid().cellRect(int(address % 16) + 1, address / 16 + 1);
    return Grid().viewport()->grab().toImage().pixelColor(cell.topLeft() + QPoint(1, 1));
  }

  void DoubleClick(int column, uint32_t row) {
    QTest::mouseDClick(Grid().viewport(), Qt::LeftButton, {}, Grid().cellRect(column, row).center());
  }
  void OpenByteEditor(uint32_t address) { DoubleClick(int(address % 16) + 1, address / 16 + 1); }

  TWindowMachine M;
  std::unique_ptr<TOwnedWindow<TMemoryEditor>> W;
  std::vector<QString> Reports;
};

QString StatusText(const QWidget& window, int panel) {
  return LabelText(window, QString("statusBarPanel%1").arg(panel));
}

TEST_F(MemoryEditorWindow, GridCoversTheRamAndStatusShowsTheSizes) {
  Open();
  EXPECT_EQ(Editor().objectName(), "MemoryEditor");
  EXPECT_EQ(Editor().windowTitle(), "System-Memory Editor");
  EXPECT_FALSE(Editor().windowIcon().isNull());
  EXPECT_EQ(Grid().rowCount(), 4097u);
  EXPECT_EQ(MemoryAddressText(Grid().rowCount() - 1), "FFF0");
  EXPECT_EQ(StatusText(Editor(), 0), "  System-Memory Size : 64KB");
  EXPECT_EQ(StatusText(Editor(), 1), "  Boot-ROM Size : 8KB");
  // Sized for the header and exactly 16 data rows, and fixed.
  EXPECT_EQ(Grid().visibleDataRows(), 16u);
  EXPECT_EQ(Editor().minimumSize(), Editor().maximumSize());

  M.Memory.SetRamSize("1024KB");
  M.Memory.SetRomSize("32KB");
  Editor().updateMemoryInfo();
  EXPECT_EQ(Grid().rowCount(), 65537u);
  EXPECT_EQ(MemoryAddressText(Grid().rowCount() - 1), "FFFF0");
  EXPECT_EQ(StatusText(Editor(), 0), "  System-Memory Size : 1024KB");
  EXPECT_EQ(StatusText(Editor(), 1), "  Boot-ROM Size : 32KB");
}

TEST_F(MemoryEditorWindow, RefreshBringsTheProgramCounterIntoView) {
  M.Memory.SetRamSize("1024KB");
  M.Cpu.Regs.PC = 0x1234;
  Open();
  // Opened without a refresh: the mark stays at address 0, the view at the top.
  EXPECT_EQ(Editor().programCounterAddress(), 0u);
  EXPECT_EQ(Grid().topRow(), 1u);
  EXPECT_EQ(CellColour(0x0000), PcColour);

  Editor().updateView();
  EXPECT_EQ(Editor().programCounterAddress(), 0x1234u);
  EXPECT_EQ(Grid().topRow(), 0x124u - 8);
  EXPECT_EQ(CellColour(0x1234), PcColour);
  EXPECT_NE(CellColour(0x1233), PcColour);

  const uint32_t lastTop = 65536 - 16 + 1;
  SetPhysicalPc(0xFFFF5);  // one of the last 8 rows
  Editor().updateView();
  EXPECT_EQ(Grid().topRow(), lastTop);
  EXPECT_EQ(CellColour(0xFFFF5), PcColour);

  M.Memory.SetRamSize("512KB");  // the PC now lies beyond the RAM
  Editor().updateMemoryInfo();
  Editor().updateView();
  EXPECT_EQ(Grid().rowCount(), 32769u);
  EXPECT_EQ(Grid().topRow(), 32768u - 16 + 1);
  EXPECT_EQ(Grid().currentRow(), 32768u);

  SetPhysicalPc(0x00040);  // the first rows leave the view at the top
  Editor().updateView();
  EXPECT_EQ(Grid().topRow(), 1u);
}

TEST_F(MemoryEditorWindow, RomCellsShowTheRomInLightRed) {
  M.Memory.SetRomEnabled(true);  // 8 KB: 0000-1FFF
  M.Cpu.Regs.PC = 0x2008;
  Open();
  Editor().updateView();  // shows 1F80-207F
  EXPECT_EQ(CellColour(0x1FFF), RomColour);
  EXPECT_EQ(CellColour(0x2008), PcColour);
  const QColor plain = CellColour(0x2000);
  EXPECT_NE(plain, RomColour);
  EXPECT_NE(plain, PcColour);

  M.Cpu.Regs.PC = 0x0040;
  Editor().updateView();                    // back at the top
  EXPECT_EQ(CellColour(0x0040), PcColour);  // the PC mark wins over the ROM
  EXPECT_EQ(CellColour(0x0010), RomColour);

  M.Memory.SetRomEnabled(false);
  Grid().viewport()->repaint();
  EXPECT_EQ(CellColour(0x0010), plain);
}

TEST_F(MemoryEditorWindow, ByteEditorFiltersKeysAndWritesOnEnter) {
  M.Load(0x12, {0x3C});
  Open();
  OpenByteEditor(0x12);
  ASSERT_TRUE(Edit().isVisible());
  EXPECT_EQ(Edit().text(), "3C");
  EXPECT_EQ(Edit().selectedText(), "3C");
  const QRect cell = Grid().cellRect(3, 2);
  EXPECT_EQ(Edit().geometry(), QRect(cell.left() + 1, cell.top() + 1, cell.width() - 1, cell.height() - 1));

  QTest::keyClicks(&Edit(), "g .a");  // only the a passes, shown upper case
  EXPECT_EQ(Edit().text(), "A");
  QTest::keyClick(&Edit(), Qt::Key_Return);  // one digit is a whole value
  EXPECT_EQ(M.Memory.ReadByte(0x12), 0x0A);
  EXPECT_FALSE(Edit().isVisible());
  EXPECT_TRUE(Reports.empty());
}

TEST_F(MemoryEditorWindow, ByteEditorUnderTheRomWritesTheRam) {
  M.Memory.Rom[0x20] = 0x77;
  M.Memory.SetRomEnabled(true);
  Open();
  OpenByteEditor(0x20);
  EXPECT_EQ(Edit().text(), "77");
  QTest::keyClicks(&Edit(), "5e");
  QTest::keyClick(&Edit(), Qt::Key_Enter);
  EXPECT_EQ(M.Memory.Ram[0x20], 0x5E);
  EXPECT_EQ(M.Memory.ReadByte(0x20), 0x77);  // the cell still shows the ROM
  M.Memory.SetRomEnabled(false);
  EXPECT_EQ(M.Memory.ReadByte(0x20), 0x5E);
}

TEST_F(MemoryEditorWindow, InvalidTextIsReportedAndNothingWritten) {
  M.Load(0x05, {0x11});
  Open();
  OpenByteEditor(0x05);
  QTest::keyClick(&Edit(), Qt::Key_Backspace);
  EXPECT_EQ(Edit().text(), "");
  QTest::keyClick(&Edit(), Qt::Key_Return);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_TRUE(Reports[0].contains("kein gültiger")) << Reports[0].toStdString();
  EXPECT_EQ(M.Memory.ReadByte(0x05), 0x11);
  EXPECT_TRUE(Edit().isVisible());  // the editor stays open

  // Pasted text that is no hex number is refused the same way.
  Edit().setText("XY");
  QTest::keyClick(&Edit(), Qt::Key_Return);
  EXPECT_EQ(Reports.size(), 2u);
  EXPECT_EQ(M.Memory.ReadByte(0x05), 0x11);

  QTest::keyClick(&Edit(), Qt::Key_Escape);  // gives up without writing
  EXPECT_FALSE(Edit().isVisible());
  EXPECT_EQ(M.Memory.ReadByte(0x05), 0x11);
}

// Losing the focus ends the edit, whether the user clicks into the grid or
// into another window: a usable text is written at once (a later refresh
// must not lose it); an unusable one writes nothing and is noted in the
// status bar, never in a message box in the middle of the focus change.
TEST_F(MemoryEditorWindow, LosingTheFocusEndsTheEdit) {
  struct TCase {
    const char* Typed;  // after the text was cleared
    bool ToOtherWindow;
    uint8_t Expected;
  };
  const TCase cases[] = {{"5A", true, 0x5A}, {"7", false, 0x07}, {"", true, 0x11}, {"", false, 0x11}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Typed) + (c.ToOtherWindow ? " other window" : " grid"));
    M.Load(0x05, {0x11});
    Open();
    OpenByteEditor(0x05);
    ASSERT_TRUE(Edit().hasFocus());
    QTest::keyClick(&Edit(), Qt::Key_Backspace);
    QTest::keyClicks(&Edit(), c.Typed);
    QWidget other;
    if (c.ToOtherWindow) {
      other.show();
      other.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    } else {
      QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, Grid().cellRect(3, 4).center());
    }
    EXPECT_FALSE(Edit().isVisible());
    EXPECT_EQ(M.Memory.ReadByte(0x05), c.Expected);
    EXPECT_TRUE(Reports.empty());
    const QString note = Editor().findChild<QStatusBar*>("statusBar")->currentMessage();
    EXPECT_EQ(note.contains("kein gültiger"), c.Expected == 0x11) << note.toStdString();
    // A refresh afterwards changes nothing.
    Editor().updateView();
    EXPECT_EQ(M.Memory.ReadByte(0x05), c.Expected);
    W->Close();
  }
}

TEST_F(MemoryEditorWindow, ByteEditorWritesWhereItWasOpenedAfterARefreshScrolls) {
  M.Memory.SetRamSize("1024KB");
  Open();
  OpenByteEditor(0x0031);
  QTest::keyClicks(&Edit(), "42");
  // Slow Run moves on meanwhile and the refresh scrolls the grid far away.
  SetPhysicalPc(0x80000);
  Editor().updateView();
  ASSERT_NE(Grid().topRow(), 1u);
  QTest::keyClick(&Edit(), Qt::Key_Return);
  EXPECT_EQ(M.Memory.ReadByte(0x0031), 0x42);
  const uint32_t current = MemoryCellAddress(Grid().currentColumn(), Grid().currentRow());
  EXPECT_EQ(M.Memory.ReadByte(current), 0x00);
}

TEST_F(MemoryEditorWindow, KeyboardMovesTheCurrentCellAndOpensTheEditor) {
  M.Load(0x0123, {0x99});
  Open();
  Grid().setCurrentCell(4, 0x13);              // address 0123
  Grid().verticalScrollBar()->setValue(2000);  // the wheel scrolled it away
  QTest::keyClick(&Grid(), Qt::Key_Down);
  QTest::keyClick(&Grid(), Qt::Key_Up);
  QTest::keyClick(&Grid(), Qt::Key_F2);
  ASSERT_TRUE(Edit().isVisible());
  EXPECT_EQ(Edit().text(), "99");
  EXPECT_LE(Grid().topRow(), 0x13u);
  EXPECT_TRUE(Grid().viewport()->rect().contains(Edit().geometry()));
}

TEST_F(MemoryEditorWindow, ShrunkenRamClosesTheEditorOnAByteBeyondIt) {
  M.Memory.SetRamSize("128KB");
  M.Memory.SetFullAdressDecode(false);  // a write beyond the RAM would wrap around
  Open();
  Grid().setCurrentCell(1, 0x1F01);  // address 1F000
  OpenByteEditor(0x1F000);
  ASSERT_TRUE(Edit().isVisible());
  QTest::keyClicks(&Edit(), "AB");
  M.Memory.SetRamSize("64KB");
  Editor().updateMemoryInfo();
  EXPECT_FALSE(Edit().isVisible());
  QTest::keyClick(&Edit(), Qt::Key_Return);
  EXPECT_EQ(M.Memory.Ram[0xF000], 0x00);
}

TEST_F(MemoryEditorWindow, FixedCellsOpenNoEditor) {
  Open();
  Grid().setCurrentCell(5, 3);  // wherever the current cell is
  DoubleClick(0, 2);            // an address cell
  EXPECT_FALSE(Edit().isVisible());
  DoubleClick(4, 0);  // a header cell
  EXPECT_FALSE(Edit().isVisible());
  DoubleClick(0, 0);
  EXPECT_FALSE(Edit().isVisible());
}

TEST_F(MemoryEditorWindow, ClosingKeepsThePositionAndAPendingByte) {
  Open();
  Editor().move(90, 70);
  const QPoint closedAt = Editor().pos();
  OpenByteEditor(0x40);
  QTest::keyClicks(&Edit(), "7");
  W->Close();
  EXPECT_EQ(W->get(), nullptr);
  EXPECT_EQ(M.Memory.ReadByte(0x40), 0x07);
  EXPECT_TRUE(Reports.empty());
  Open();
  EXPECT_EQ(Editor().pos(), closedAt);
}

}  // namespace
