// The CPU core register window against a machine in a known state.
#include "windows/cpu_register.h"

#include <QLabel>

#include "window_test_support.h"
#include "windows/inspection_widgets.h"

namespace {

class CpuRegisterWindow : public ::testing::Test {
 protected:
  // The RAM size is set first, so that physical 0x32100, used by a later test, lies inside memory.
  // Each register gets a distinct value. A marker byte is loaded at every address held by BC, DE,
  // HL, BC', DE', HL', SP and PC, so each "(rr)" cell can be matched to its pair.
  void SetUp() override {
    M.Memory.SetRamSize("256KB");
    TZ180Registers& r = M.Cpu.Regs;
    r.AF = 0x12D7;
    r.BC = 0x00FF;
    r.DE = 0x4000;
    r.HL = 0x8001;
    r.AF_ = 0x3428;
    r.BC_ = 0xBEEF;
    r.DE_ = 0x0001;
    r.HL_ = 0xFFFF;
    r.I = 0x01;
    r.R = 0x7E;
    r.IX = 0x1234;
    r.IY = 0xFEDC;
    r.SP = 0xF000;
    r.PC = 0x2100;
    M.Cpu.IFF1 = true;
    M.Cpu.IFF2 = false;
    // The window has to turn the stored 0x20 into the "2" expected in labelValueIntMode.
    M.Cpu.InterruptMode = 0x20;  // as IM 2 stores it
    M.Load(0x00FF, {0xA1});
    M.Load(0x4000, {0xA2});
    M.Load(0x8001, {0xA3});
    M.Load(0xBEEF, {0xB1});
    M.Load(0x0001, {0xB2});
    M.Load(0xFFFF, {0xB3});
    M.Load(0xF000, {0xC1});
    M.Load(0x2100, {0xC3});
  }

  // This returns an invalid QColor when no lamp has that name, so a missing lamp fails the
  // comparison instead of dereferencing null.
  QColor Lamp(const QString& name) const {
    const auto* shape = W->findChild<TLampShape*>(name);
    return shape ? shape->fillColour() : QColor();
  }

  TWindowMachine M;
  TOwnedWindow<TCpuRegister> W{new TCpuRegister(M.Cpu, *M.Settings)};
};

TEST_F(CpuRegisterWindow, ShowsEveryRegisterWhenOpened) {
  EXPECT_EQ(W->objectName(), "CpuRegister");
  EXPECT_EQ(W->windowTitle(), "CPU-Register");
  W.Show();
  // Pairs appear split into bytes and whole. The "i" cells show the byte at the pair's address: BC
  // = 00FF gives BCi1 "A1", and SP = F000 gives SPi "C1".
  const std::pair<const char*, const char*> expected[] = {
      {"labelValueA1", "12"},    {"labelValueF1", "D7"},    {"labelValueB1", "00"},
      {"labelValueC1", "FF"},    {"labelValueBC1", "00FF"}, {"labelValueBCi1", "A1"},
      {"labelValueDE1", "4000"}, {"labelValueDEi1", "A2"},  {"labelValueH1", "80"},
      {"labelValueL1", "01"},    {"labelValueHLi1", "A3"},  {"labelValueA2", "34"},
      {"labelValueF2", "28"},    {"labelValueBC2", "BEEF"}, {"labelValueBCi2", "B1"},
      {"labelValueDEi2", "B2"},  {"labelValueHL2", "FFFF"}, {"labelValueHLi2", "B3"},
      {"labelValueI", "01"},     {"labelValueR", "7E"},     {"labelValueIX", "1234"},
      {"labelValueIY", "FEDC"},  {"labelValueSP", "F000"},  {"labelValueSPi", "C1"},
      {"labelValuePC", "2100"},  {"labelValuePCi", "C3"},   {"labelValueIntMode", "2"},
  };
  for (const auto& [label, text] : expected) EXPECT_EQ(LabelText(*W, label), text) << label;

  // F = D7 lights all six lamps of set 1, F' = 28 none of set 2.
  for (const char* flag : {"S", "Z", "H", "P", "N", "C"}) {
    EXPECT_EQ(Lamp(QString("shapeFlag") + flag + "1"), QColor(0, 0, 255)) << flag;
    EXPECT_EQ(Lamp(QString("shapeFlag") + flag + "2"), QColor(255, 255, 255)) << flag;
  }
  // IFF1 was set true and IFF2 false in SetUp.
  EXPECT_EQ(Lamp("shapeIFF1"), QColor(0, 0, 255));
  EXPECT_EQ(Lamp("shapeIFF2"), QColor(255, 255, 255));
  // The cells and titles are where the layout says.
  EXPECT_EQ(LabelText(*W, "labelRegisterSet2"), "Register Set 2");
  EXPECT_EQ(LabelText(*W, "labelRegBCi1"), "(BC)");
  EXPECT_EQ(LabelText(*W, "labelRegI"), " I ");
  EXPECT_EQ(LabelText(*W, "labelIntMode"), "Int Mode");
  EXPECT_NE(W->findChild<QWidget*>("panelSpaceHolder1"), nullptr);
  EXPECT_EQ(W->minimumSize(), W->maximumSize());  // fixed size
}

TEST_F(CpuRegisterWindow, RefreshFollowsTheMachineAndNeverChangesIt) {
  W.Show();
  // Swapping the flag bytes makes the lamps of the two sets change places.
  M.Cpu.Regs.AF = 0x0028;
  M.Cpu.Regs.AF_ = 0x00D7;
  M.Cpu.IFF1 = false;
  // Map logical page 2 elsewhere: (PC) shows the byte at the new physical
  // address, PC itself is unchanged.
  M.Load(0x32100, {0x99});
  M.Cpu.WriteIo(0, 0x3A, 0xF2);  // CBAR: common area 1 from F000, bank area from 2000
  // The logical 0x2100 in PC now maps to physical 0x32100, where 0x99 was loaded. So labelValuePCi
  // must follow the mapping while labelValuePC stays "2100".
  M.Cpu.WriteIo(0, 0x39, 0x30);  // BBR: logical 2000 -> physical 32000

  // These copies, taken just before the refresh, let the test prove that updateView changes no
  // register, wait count, RAM byte or I/O register.
  const TZ180Registers before = M.Cpu.Regs;
  const uint32_t waits = M.Cpu.WaitCycles;
  const std::vector<uint8_t> ram = M.Memory.Ram;
  const TIoSnapshot io = M.Cpu.GetIoSnapshot();
  W->updateView();

  EXPECT_EQ(LabelText(*W, "labelValuePC"), "2100");
  EXPECT_EQ(LabelText(*W, "labelValuePCi"), "99");
  for (const char* flag : {"S", "Z", "H", "P", "N", "C"}) {
    EXPECT_EQ(Lamp(QString("shapeFlag") + flag + "1"), QColor(255, 255, 255)) << flag;
    EXPECT_EQ(Lamp(QString("shapeFlag") + flag + "2"), QColor(0, 0, 255)) << flag;
  }
  EXPECT_EQ(Lamp("shapeIFF1"), QColor(255, 255, 255));
  EXPECT_EQ(M.Cpu.Regs.R, before.R);
  EXPECT_EQ(M.Cpu.Regs.PC, before.PC);
  EXPECT_EQ(M.Cpu.WaitCycles, waits);
  EXPECT_EQ(M.Memory.Ram, ram);
  EXPECT_EQ(M.Cpu.GetIoSnapshot(), io);
}

TEST_F(CpuRegisterWindow, LayoutIsFrozenOnceShown) {
  W.Show();
  auto* label = W->findChild<QLabel*>("labelValueA1");
  const QRect before = label->geometry();
  const QSize size = W->size();
  // Text far longer than two digits must not grow the label or the window, even after pending
  // layout events are processed.
  label->setText("FFFFFFFF");
  QCoreApplication::processEvents();
  EXPECT_EQ(label->geometry(), before);
  EXPECT_EQ(W->size(), size);
}

TEST_F(CpuRegisterWindow, ReopensWhereItWasClosed) {
  W.Show();
  W->move(120, 80);
  const QPoint closedAt = W->pos();
  W.Close();
  // Close releases the window, and the left edge is already stored under the key "CpuRegister".
  EXPECT_EQ(W.get(), nullptr);  // closing frees the window
  EXPECT_EQ(M.Settings->RestoreFormState("CpuRegister").Bounds.Left, closedAt.x());

  TOwnedWindow<TCpuRegister> again(new TCpuRegister(M.Cpu, *M.Settings));
  again.Show();
  EXPECT_EQ(again->pos(), closedAt);
}

}  // namespace
