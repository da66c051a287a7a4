#include <gtest/gtest.h>

#include "test_support.h"

namespace {

constexpr uint8_t kSAR0 = 0x20, kDAR0 = 0x23, kBCR0 = 0x26, kMAR1 = 0x28, kIAR1 = 0x2B, kBCR1 = 0x2E;
constexpr uint8_t kDSTAT = 0x30, kDMODE = 0x31, kDCNTL = 0x32;

// A reset machine with 1 MB of RAM running NOPs; channel 0 is programmed
// through its registers as a program would.
struct TDmaMachine : TTestMachine {
  TDmaMachine() {
    Memory.SetRamSize("1024KB");
    Cpu.Reset();
  }
  void Out(uint8_t port, uint8_t value) { Cpu.WriteIo(0, port, value); }
  void Out20(uint8_t port, uint32_t value) {
    Out(port, uint8_t(value));
    Out(port + 1, uint8_t(value >> 8));
    Out(port + 2, uint8_t(value >> 16));
  }
  void Out16(uint8_t port, uint32_t value) {
    Out(port, uint8_t(value));
    Out(port + 1, uint8_t(value >> 8));
  }
  void Channel0(uint32_t source, uint32_t destination, uint32_t count, uint8_t dmode) {
    Out20(kSAR0, source);
    Out20(kDAR0, destination);
    Out16(kBCR0, count);
    Out(kDMODE, dmode);
  }
  uint8_t In(uint8_t port) { return Cpu.ReadIo(0, port); }
};

TEST(Dma, DstatWriteSetsDmeOnlyWhenItEnablesAChannel) {
  const struct {
    uint8_t Written;
    uint8_t Read;
  } cases[] = {
      {0xFF, 0xCC},  // write-enable bits written 1: DE bits stored, DME stays clear
      {0x50, 0x40},  // DE0 with DWE0 = 1
      {0x40, 0x41},  // DE0 with DWE0 = 0
      {0x80, 0x81},  // DE1 with DWE1 = 0
      {0x9F, 0x8D},  // DE1 with DWE1 = 0 (DWE0 = 1 does not matter)
      {0x0C, 0x0C},  // interrupt enables alone
  };
  for (const auto& c : cases) {
    TDmaMachine m;
    m.Out(kDSTAT, c.Written);
    EXPECT_EQ(m.In(kDSTAT), c.Read) << std::hex << int(c.Written);
  }
}

TEST(Dma, DmeStaysSetUntilReset) {
  TDmaMachine m;
  m.Out(kDSTAT, 0x40);
  m.Out(kDSTAT, 0x00);
  EXPECT_EQ(m.In(kDSTAT), 0x01);
  m.Cpu.Reset();
  EXPECT_EQ(m.In(kDSTAT), 0x00);
}

TEST(Dma, DstatWrittenFFMovesNothing) {
  TDmaMachine m;
  m.Load(0x1000, {0x11});
  m.Channel0(0x1000, 0x2000, 1, 0x00);
  m.Out(kDSTAT, 0xFF);
  m.Cpu.Step(10);
  EXPECT_EQ(m.Memory.ReadByte(0x2000), 0x00);
  EXPECT_EQ(m.In(kBCR0), 1);
}

TEST(Dma, CycleStealMovesOneBytePerStepOnPhysicalAddresses) {
  TDmaMachine m;
  m.Out(0x3A, 0x00);  // CBAR: every page through CBR
  m.Out(0x38, 0x40);  // CBR: the NOPs run from physical 0x40000
  m.Load(0x1000, {0x11, 0x22, 0x33, 0x44});
  m.Channel0(0x1000, 0x2000, 4, 0x00);
  m.Out(kDSTAT, 0x40);
  m.Cpu.Step(1);
  EXPECT_EQ(m.Memory.ReadByte(0x2000), 0x11);
  EXPECT_EQ(m.Memory.ReadByte(0x2001), 0x00);
  EXPECT_EQ(m.In(kBCR0), 3);
  m.Cpu.Step(3);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(m.Memory.ReadByte(0x2000 + i), m.Memory.ReadByte(0x1000 + i));
  EXPECT_EQ(m.Cpu.Regs.PC, 4);    // the processor ran alongside
  EXPECT_EQ(m.In(kDSTAT), 0x01);  // DE0 cleared at the end, DME stays
  EXPECT_EQ(m.Cpu.Io.SAR0, 0x1004u);
  EXPECT_EQ(m.Cpu.Io.DAR0, 0x2004u);
  EXPECT_EQ(m.Cpu.InterruptRequests, 0);  // DIE0 clear
}

TEST(Dma, AddressModesCountUpDownOrStayFixed) {
  const struct {
    uint8_t Dmode;
    uint32_t SarAfter, DarAfter;
    uint8_t Destination[3];  // at 0x2000..0x2002 after three bytes from 0x1000 = 1 2 3
  } cases[] = {
      {0x00, 0x1003, 0x2003, {1, 2, 3}},
      {0x04, 0x0FFD, 0x2003, {1, 0, 0}},  // source down: 1, then 0x0FFF, 0x0FFE
      {0x10, 0x1003, 0x1FFD, {1, 0, 0}},  // destination down
      {0x20, 0x1003, 0x2000, {3, 0, 0}},  // destination fixed: the last byte stays
      {0x08, 0x1000, 0x2003, {1, 1, 1}},  // source fixed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.Dmode));
    TDmaMachine m;
    m.Load(0x1000, {1, 2, 3});
    m.Channel0(0x1000, 0x2000, 3, c.Dmode);
    m.Out(kDSTAT, 0x40);
    m.Cpu.Step(3);
    EXPECT_EQ(m.Cpu.Io.SAR0, c.SarAfter);
    EXPECT_EQ(m.Cpu.Io.DAR0, c.DarAfter);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(m.Memory.ReadByte(0x2000 + i), c.Destination[i]) << i;
    EXPECT_EQ(m.In(kDSTAT) & 0x40, 0);
  }
}

TEST(Dma, BurstMovesTheBlockWhileTheProcessorWaitsThenLetsItRun) {
  TDmaMachine m;
  m.Out(kDCNTL, 0x40);  // one memory wait state
  for (uint32_t i = 0; i < 16; ++i) m.Memory.WriteByte(0x1000 + i, uint8_t(0xA0 + i));
  m.Channel0(0x1000, 0x2000, 16, 0x02);
  ASSERT_TRUE(m.Cpu.Dma0Burst);
  m.Out(kDSTAT, 0x40);
  const uint64_t clocks = m.Cpu.TotalClocks;
  m.Cpu.Step(1);
  EXPECT_EQ(m.Cpu.Regs.PC, 0);                         // stalled for the transfer
  EXPECT_EQ(m.Cpu.TotalClocks - clocks, 1u + 16 * 2);  // idle clock plus two waits a byte
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(m.Memory.ReadByte(0x2000 + i), 0xA0 + i);
  EXPECT_EQ(m.In(kDSTAT), 0x01);
  // Burst mode stays selected, but with nothing to move the processor runs.
  m.Cpu.Step(10);
  EXPECT_EQ(m.Cpu.Regs.PC, 10);
}

TEST(Dma, ZeroCountMoves65536BytesAndAddressesWrapAt20Bits) {
  TDmaMachine m;
  m.Memory.WriteByte(0xFFFFF, 0x5A);
  m.Memory.WriteByte(0x0FFFE, 0xA5);
  m.Channel0(0xFFFFF, 0x20000, 0, 0x02);
  m.Out(kDSTAT, 0x40);
  m.Cpu.Step(1);
  EXPECT_EQ(m.In(kDSTAT) & 0x40, 0);
  EXPECT_EQ(m.Cpu.Io.BCR0, 0u);
  EXPECT_EQ(m.Cpu.Io.SAR0, 0x0FFFFu);  // 0xFFFFF + 65536 wrapped
  EXPECT_EQ(m.Cpu.Io.DAR0, 0x30000u);
  EXPECT_EQ(m.Memory.ReadByte(0x20000), 0x5A);
  EXPECT_EQ(m.Memory.ReadByte(0x2FFFF), 0xA5);

  TDmaMachine down;  // counting down from 0 wraps to 0xFFFFF
  down.Memory.WriteByte(0x00000, 0x77);
  down.Channel0(0x00000, 0x30000, 2, 0x04);
  down.Out(kDSTAT, 0x40);
  down.Cpu.Regs.PC = 0x1000;  // run NOPs, away from the source byte at 0
  down.Cpu.Step(2);
  EXPECT_EQ(down.Cpu.Io.SAR0, 0xFFFFEu);
  EXPECT_EQ(down.Memory.ReadByte(0x30000), 0x77);
}

TEST(Dma, EndOfBlockWithDie0RaisesOneRequest) {
  TDmaMachine m;
  m.Channel0(0x1000, 0x2000, 2, 0x00);
  m.Out(kDSTAT, 0x44);  // DE0, DIE0
  m.Cpu.Step(1);
  EXPECT_FALSE(m.Cpu.InterruptPending(IrqDma0));
  m.Cpu.Step(1);
  EXPECT_EQ(m.Cpu.InterruptRequests, 1 << IrqDma0);
  m.Cpu.Regs.SP = 0x8000;
  m.Cpu.IFF1 = true;
  m.Cpu.Step(1);
  EXPECT_EQ(m.Cpu.InterruptRequests, 0);
  m.Cpu.IFF1 = true;
  m.Cpu.Step(20);
  EXPECT_EQ(m.Cpu.InterruptRequests, 0);
}

TEST(Dma, IoSidesWaitForTheirRequestLineAndNeverStallTheProcessor) {
  const uint8_t modes[] = {0x0C, 0x0E, 0x30, 0x32, 0x3C, 0x3E};  // I/O source, destination or both
  for (uint8_t dmode : modes) {
    SCOPED_TRACE(testing::Message() << std::hex << int(dmode));
    TDmaMachine m;
    m.Channel0(0x0070, 0x2000, 5, dmode);
    m.Out(kDSTAT, 0x44);
    m.Cpu.Step(50);
    EXPECT_EQ(m.Cpu.Regs.PC, 50);
    EXPECT_EQ(m.In(kBCR0), 5);
    EXPECT_EQ(m.In(kDSTAT), 0x45);
    EXPECT_EQ(m.Cpu.InterruptRequests, 0);
  }
}

TEST(Dma, ChannelOneWaitsForItsRequestLine) {
  TDmaMachine m;
  m.Out20(kMAR1, 0x1000);
  m.Out16(kIAR1, 0x0073);
  m.Out16(kBCR1, 3);
  m.Out(kDSTAT, 0x88);
  m.Cpu.Step(20);
  EXPECT_EQ(m.Cpu.Regs.PC, 20);
  EXPECT_EQ(m.In(kBCR1), 3);
  EXPECT_EQ(m.In(kDSTAT), 0x89);
}

TEST(Dma, ModesWithoutATransferLeaveEverythingAndStepEnds) {
  const uint8_t modes[] = {0x28, 0x2A, 0x2C, 0x38};  // fixed to fixed, I/O to fixed, fixed to I/O
  for (uint8_t dmode : modes) {
    SCOPED_TRACE(testing::Message() << std::hex << int(dmode));
    TDmaMachine m;
    m.Channel0(0x1000, 0x2000, 0, dmode);
    m.Out(kDSTAT, 0x40);
    const TIoSnapshot before = m.Cpu.GetIoSnapshot();
    m.Cpu.Step(100);
    EXPECT_EQ(m.Cpu.Regs.PC, 100);
    EXPECT_EQ(m.Cpu.Io.BCR0, 0u);
    EXPECT_EQ(m.Cpu.GetIoSnapshot()[37], before[37]);  // DSTAT
  }
}

TEST(Dma, SleepSuspendsTransfersUntilAnInterruptIsAccepted) {
  TDmaMachine m;
  m.Cpu.Regs.SP = 0x8000;
  m.Cpu.SleepPending = true;  // as SLP would
  m.Cpu.Step(1);
  ASSERT_TRUE(m.Cpu.Sleeping);
  m.Load(0x1000, {0x11, 0x22});
  m.Channel0(0x1000, 0x2000, 2, 0x02);  // burst: must not stall a sleeping machine
  m.Out(kDSTAT, 0x40);
  m.Cpu.Step(10);
  EXPECT_EQ(m.Cpu.Regs.PC, 11);
  EXPECT_EQ(m.In(kBCR0), 2);
  m.Cpu.IFF1 = true;
  m.Cpu.RequestInterrupt(IrqPrt0);
  m.Cpu.Step(1);  // accepted at the end of this step: still asleep for its DMA stage
  EXPECT_FALSE(m.Cpu.Sleeping);
  EXPECT_EQ(m.In(kBCR0), 2);
  m.Cpu.Step(1);
  EXPECT_EQ(m.In(kBCR0), 0);
  EXPECT_EQ(m.Memory.ReadByte(0x2001), 0x22);
}

TEST(Dma, BurstSelectedAfterCycleStealStartedFinishesTheBlock) {
  TDmaMachine m;
  m.Channel0(0x1000, 0x2000, 100, 0x00);
  m.Out(kDSTAT, 0x40);
  m.Cpu.Step(10);
  EXPECT_EQ(m.In(kBCR0), 90);
  m.Out(kDMODE, 0x02);
  m.Cpu.Step(1);
  EXPECT_EQ(m.In(kBCR0), 0);
  EXPECT_EQ(m.Cpu.Regs.PC, 10);  // that step was the stall
  EXPECT_EQ(m.Cpu.Io.DAR0, 0x2064u);
}

TEST(Dma, DmaRunsWhileHalted) {
  TDmaMachine m;
  m.Load(0, {0x76});
  m.Channel0(0x1000, 0x2000, 3, 0x00);
  m.Out(kDSTAT, 0x40);
  m.Cpu.Step(3);
  EXPECT_TRUE(m.Cpu.Halted);
  EXPECT_EQ(m.In(kBCR0), 0);
}

}  // namespace
