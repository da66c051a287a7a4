/*
 * Checks how TZ180Cpu accepts maskable interrupts and traps. Each test builds a TInterruptMachine,
 * sets IFF1, IFF2 and the pending bits (directly or through RequestInterrupt), and runs Step or
 * Trap. It then reads PC, the pushed return address, the flip-flops, the requests left or the
 * clock total. Requests are accepted at the end of a step, after its instruction, so the pushed
 * address lies past that instruction.
 */
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// A reset machine running NOPs from 0x0100 with the stack at 0x8000, and a
// distinct handler address in every vector slot of page I = 0x12, IL = 0x40.
struct TInterruptMachine : TTestMachine {
  // The loop stores handler 0x30xx at 0x1240 + xx for each even xx from 0x04 to 0x10. For example,
  // bytes {0x06, 0x30} at 0x1246 read back as 0x3006, so every slot names its own handler.
  TInterruptMachine() {
    Cpu.Reset();
    Cpu.Regs.PC = 0x0100;
    Cpu.Regs.SP = 0x8000;
    Cpu.Regs.I = 0x12;
    Cpu.WriteIo(0, 0x33, 0x40);  // IL
    for (uint8_t offset = 0x04; offset <= 0x10; offset += 2) Load(0x1240 + offset, {offset, 0x30});
  }
  // Little-endian word at SP, where acceptance and Trap push the return address.
  uint16_t StackedWord() const {
    return uint16_t(Memory.ReadByte(Cpu.Regs.SP) | (Memory.ReadByte(Cpu.Regs.SP + 1u) << 8));
  }
};

// When several requests are set, the one with the lowest vector offset wins and only its bit
// clears: DMA1, PRT1 and ASCI1 give 0x3006 and leave DMA1 and ASCI1 pending.
TEST(Interrupts, HighestPriorityRequestIsTakenThroughItsVector) {
  const struct {
    uint8_t Requests;  // bit n = TInterruptSource n
    uint16_t Handler;
    uint8_t Left;
  } cases[] = {
      {1 << IrqPrt0, 0x3004, 0},
      {1 << IrqPrt1, 0x3006, 0},  // vector read from 0x1246
      {1 << IrqDma0, 0x3008, 0},
      {1 << IrqDma1, 0x300A, 0},
      {1 << IrqCsio, 0x300C, 0},
      {1 << IrqAsci0, 0x300E, 0},
      {1 << IrqAsci1, 0x3010, 0},
      {(1 << IrqPrt0) | (1 << IrqAsci0), 0x3004, 1 << IrqAsci0},
      {(1 << IrqDma1) | (1 << IrqPrt1) | (1 << IrqAsci1), 0x3006, (1 << IrqDma1) | (1 << IrqAsci1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.Requests));
    TInterruptMachine m;
    m.Cpu.IFF1 = m.Cpu.IFF2 = true;
    m.Cpu.InterruptRequests = c.Requests;
    // Runs the NOP at 0x0100 and then accepts, so 0x0101 is pushed and SP drops from 0x8000 to
    // 0x7FFE.
    m.Cpu.Step(1);
    EXPECT_EQ(m.Cpu.Regs.PC, c.Handler);
    EXPECT_EQ(m.Cpu.Regs.SP, 0x7FFE);
    EXPECT_EQ(m.StackedWord(), 0x0101);  // after the NOP of this step
    EXPECT_FALSE(m.Cpu.IFF1);
    EXPECT_FALSE(m.Cpu.IFF2);
    EXPECT_EQ(m.Cpu.InterruptRequests, c.Left);
  }
}

// 0x5F is stored as 0x40, so PRT1 still reads its vector from 0x1246. IFF1 alone is enough for
// acceptance.
TEST(Interrupts, OnlyIlBitsSevenToFiveTakePartInTheVector) {
  TInterruptMachine m;
  m.Cpu.WriteIo(0, 0x33, 0x5F);
  EXPECT_EQ(m.Cpu.ReadIo(0, 0x33), 0x40);
  m.Cpu.IFF1 = true;
  m.Cpu.RequestInterrupt(IrqPrt1);
  m.Cpu.Step(1);
  EXPECT_EQ(m.Cpu.Regs.PC, 0x3006);
}

// Acceptance clears IFF1 again, so after PRT0 is taken, ASCI0 waits through three handler steps
// until IFF1 is set by hand.
TEST(Interrupts, PendingRequestWaitsForIff1AndIsTakenInTheStepThatSetsIt) {
  TInterruptMachine m;
  m.Cpu.RequestInterrupt(IrqPrt0);
  m.Cpu.RequestInterrupt(IrqAsci0);
  m.Cpu.Step(5);
  EXPECT_EQ(m.Cpu.Regs.PC, 0x0105);
  EXPECT_EQ(m.Cpu.InterruptRequests, (1 << IrqPrt0) | (1 << IrqAsci0));

  m.Cpu.IFF1 = m.Cpu.IFF2 = true;  // as EI would, in the step's instruction
  m.Cpu.Step(1);
  EXPECT_EQ(m.Cpu.Regs.PC, 0x3004);
  m.Cpu.Step(3);  // IFF1 now clear: ASCI0 waits
  EXPECT_EQ(m.Cpu.Regs.PC, 0x3007);
  m.Cpu.IFF1 = true;
  m.Cpu.Step(1);
  EXPECT_EQ(m.Cpu.Regs.PC, 0x300E);
  EXPECT_EQ(m.Cpu.InterruptRequests, 0);
}

// DCNTL 0xC0 gives three memory wait states. The step then costs only the NOP's 3 clocks plus 3
// for its one fetch, so pushing and the vector read add nothing.
TEST(Interrupts, AcceptanceAddsNoClocksToTheStep) {
  TInterruptMachine m;
  m.Cpu.WriteIo(0, 0x32, 0xC0);  // 3 memory wait states
  m.Cpu.IFF1 = true;
  m.Cpu.RequestInterrupt(IrqPrt0);
  const uint64_t before = m.Cpu.TotalClocks;
  m.Cpu.Step(1);
  EXPECT_EQ(m.Cpu.Regs.PC, 0x3004);
  EXPECT_EQ(m.Cpu.TotalClocks - before, 3u + 3u);  // NOP plus its one fetch's waits
}

// With IFF1 clear, the pending request never ends HALT. Each halted step charges one clock and PC
// stays just past the HALT byte.
TEST(Interrupts, HaltWithIff1ClearStaysHaltedWithRequestsPending) {
  TInterruptMachine m;
  m.Load(0x0100, {0x76});
  m.Cpu.RequestInterrupt(IrqPrt0);
  m.Cpu.Step(1);
  ASSERT_TRUE(m.Cpu.Halted);
  const uint64_t clocks = m.Cpu.TotalClocks;
  m.Cpu.Step(1000);
  EXPECT_TRUE(m.Cpu.Halted);
  EXPECT_EQ(m.Cpu.Regs.PC, 0x0101);
  EXPECT_EQ(m.Cpu.TotalClocks - clocks, 1000u);  // one clock per step
  EXPECT_TRUE(m.Cpu.InterruptPending(IrqPrt0));
}

// Setting SleepPending before the HALT step makes that step enter sleep as well as halt.
TEST(Interrupts, InterruptEndsHaltAndSleepAtTheEndOfItsStep) {
  TInterruptMachine m;
  m.Load(0x0100, {0x76});
  m.Cpu.SleepPending = true;  // as SLP would
  m.Cpu.Step(1);
  ASSERT_TRUE(m.Cpu.Halted);
  ASSERT_TRUE(m.Cpu.Sleeping);
  m.Cpu.Step(10);
  m.Cpu.IFF1 = true;
  m.Cpu.RequestInterrupt(IrqPrt1);
  m.Cpu.Step(1);
  EXPECT_FALSE(m.Cpu.Halted);
  EXPECT_FALSE(m.Cpu.Sleeping);
  EXPECT_EQ(m.Cpu.Regs.PC, 0x3006);
  EXPECT_EQ(m.StackedWord(), 0x0101);  // returns behind the HALT
}

// ITC reads 0x81 after a trap, and 0xC1 when the third byte was bad. Writing 0x01 then clears bit
// 7 and keeps bit 6. The trap leaves IFF1 and IFF2 as they were set.
TEST(Interrupts, TrapStacksTheAddressAfterTheBadByteAndJumpsToZero) {
  const struct {
    bool ThirdByte;
    uint8_t Itc;
    uint32_t Machine, Clock;
  } cases[] = {{false, 0x81, 4, 12}, {true, 0xC1, 6, 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ThirdByte);
    TInterruptMachine m;
    m.Cpu.Regs.PC = 0x1235;
    m.Cpu.IFF1 = false;
    m.Cpu.IFF2 = true;
    m.Cpu.Trap(c.ThirdByte);
    EXPECT_EQ(m.Cpu.Regs.PC, 0);
    EXPECT_EQ(m.StackedWord(), 0x1235);
    EXPECT_EQ(m.Cpu.ReadIo(0, 0x34), c.Itc);
    EXPECT_EQ(m.Cpu.MachineCycles, c.Machine);
    EXPECT_EQ(m.Cpu.ClockCycles, c.Clock);
    EXPECT_FALSE(m.Cpu.IFF1);
    EXPECT_TRUE(m.Cpu.IFF2);
    // The program clears TRAP; UFO cannot be written.
    m.Cpu.WriteIo(0, 0x34, 0x01);
    EXPECT_EQ(m.Cpu.ReadIo(0, 0x34), c.Itc & 0x41);
  }
}

// The second trap rewrites bit 6, so the UFO flag from the third-byte trap is dropped.
TEST(Interrupts, SecondTrapClearsUfoLeftByAThirdByteTrap) {
  TInterruptMachine m;
  m.Cpu.Trap(true);
  m.Cpu.Trap(false);
  EXPECT_EQ(m.Cpu.ReadIo(0, 0x34), 0x81);
}

}  // namespace

// The request is accepted at the end of the very step that runs EI, so 0x0106, the address after
// EI, is pushed.
TEST(Interrupts, RequestIsTakenAtTheEndOfTheEiStepItself) {
  TInterruptMachine m;
  m.Cpu.RequestInterrupt(IrqPrt0);
  m.Cpu.Step(5);
  ASSERT_EQ(m.Cpu.Regs.PC, 0x0105);
  m.Load(0x0105, {0xFB});  // EI: no one-instruction delay on this processor
  m.Cpu.Step(1);
  EXPECT_EQ(m.Cpu.Regs.PC, 0x3004);
  EXPECT_FALSE(m.Cpu.IFF1);
  EXPECT_EQ(m.StackedWord(), 0x0106);
}
