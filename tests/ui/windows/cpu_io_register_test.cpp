// The on-chip I/O register window against a machine in a known state.
#include "windows/cpu_io_register.h"

#include "window_test_support.h"
#include "windows/inspection_format.h"

namespace {

// Members are initialised in declaration order, and W's initialiser reads M.Cpu and *M.Settings,
// so M must stay above W. Each test gets a fresh machine and a fresh window.
class CpuIoRegisterWindow : public ::testing::Test {
 protected:
  TWindowMachine M;
  TOwnedWindow<TCpuIoRegister> W{new TCpuIoRegister(M.Cpu, *M.Settings)};
};

TEST_F(CpuIoRegisterWindow, ShowsMultiByteRegistersByteByByte) {
  EXPECT_EQ(W->objectName(), "CpuIoRegister");
  EXPECT_EQ(W->windowTitle(), "CPU I/O-Register");
  // The values are set before Show so the first paint already holds them. Each multi-byte register
  // is split into two-digit hex cells, high byte first: SAR0 = 0x4ABCD gives SAR0B "04", SAR0H
  // "AB" and SAR0L "CD".
  M.Cpu.Io.TMDR[0] = 0x1234;
  M.Cpu.Io.SAR0 = 0x4ABCD;
  M.Cpu.Io.IAR1 = 0xBEEF;
  M.Cpu.Io.CBAR = 0xF2;
  M.Cpu.Io.TRD = 0x0A;
  W.Show();
  const std::pair<const char*, const char*> expected[] = {
      {"labelValueTMDR0H", "12"}, {"labelValueTMDR0L", "34"}, {"labelValueSAR0B", "04"},
      {"labelValueSAR0H", "AB"},  {"labelValueSAR0L", "CD"},  {"labelValueIAR1H", "BE"},
      {"labelValueIAR1L", "EF"},  {"labelValueCBAR", "F2"},   {"labelValueTRD", "0A"},
  };
  for (const auto& [label, text] : expected) EXPECT_EQ(LabelText(*W, label), text) << label;
  // Every register has its cell, captioned with its name.
  for (const char* name : IoRegisterNames) {
    // Every name gives two labels: the caption "label"+name, showing the name itself, and the
    // value cell "labelValue"+name, always exactly two hex digits.
    EXPECT_EQ(LabelText(*W, QString("label") + name), name);
    EXPECT_EQ(LabelText(*W, QString("labelValue") + name).size(), 2) << name;
  }
  for (const auto& [title, text] : {std::pair{"labelAsciTitle", "ASCI"},
                                    {"labelPrtTitle", "PRT"},
                                    {"labelDmaTitle", "DMA"},
                                    {"labelCsioTitle", "CSI/O"}})
    EXPECT_EQ(LabelText(*W, title), text);
  EXPECT_NE(W->findChild<QWidget*>("panelDmaSpacer6"), nullptr);
  EXPECT_NE(W->findChild<QWidget*>("panelPRT"), nullptr);
  // Equal minimum and maximum sizes mean the window cannot be resized.
  EXPECT_EQ(W->minimumSize(), W->maximumSize());
}

TEST_F(CpuIoRegisterWindow, RefreshDoesNotDisturbTheTimerReadLatch) {
  W.Show();
  M.Cpu.Io.TMDR[0] = 0x1234;
  // Reading port 0x0C returns the low byte 0x34 and holds the high byte 0x12 for the next read of
  // port 0x0D.
  EXPECT_EQ(M.Cpu.ReadIo(0, 0x0C), 0x34);  // TMDR0L latches the high byte
  M.Cpu.Io.TMDR[0] = 0x5678;               // the timer counts on meanwhile
  M.Cpu.Io.STAT[0] = 0x80;                 // RDRF: cleared only by reading RDR0
  // After the refresh, port 0x0D must still give the old 0x12 and STAT0 must keep RDRF. This shows
  // updateView reads the registers without the side effects of a real port read.
  W->updateView();
  EXPECT_EQ(LabelText(*W, "labelValueTMDR0H"), "56");
  EXPECT_EQ(LabelText(*W, "labelValueTMDR0L"), "78");
  EXPECT_EQ(LabelText(*W, "labelValueSTAT0"), "80");
  EXPECT_EQ(M.Cpu.ReadIo(0, 0x0D), 0x12);  // still the latched byte
  EXPECT_EQ(M.Cpu.Io.STAT[0], 0x80);
}

TEST_F(CpuIoRegisterWindow, ReopensWhereItWasClosed) {
  W.Show();
  // The position is stored when the window closes, and a new window over the same settings opens
  // there.
  W->move(200, 150);
  const QPoint closedAt = W->pos();
  W.Close();
  TOwnedWindow<TCpuIoRegister> again(new TCpuIoRegister(M.Cpu, *M.Settings));
  again.Show();
  EXPECT_EQ(again->pos(), closedAt);
}

}  // namespace
