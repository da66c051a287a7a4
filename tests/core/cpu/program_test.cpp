// Z180 routines assembled by GNU as at build time and run with Step, so the
// encodings under test are a real assembler's, not hand-typed bytes.

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

uint16_t Word(const TSystemMemory& m, uint32_t address) {
  return uint16_t(m.ReadByte(address) | (m.ReadByte(address + 1) << 8));
}

TEST(AssembledProgram, MultiplyCopyAndCrcGiveTheKnownResults) {
  TTestMachine m;
  ASSERT_TRUE(m.Memory.LoadBinaryToRam(KESTREL_ASM_DIR "/routines.bin"));
  uint32_t steps = 0;
  while (!m.Cpu.Halted && steps < 100000) {
    m.Cpu.Step(1);
    ++steps;
  }
  ASSERT_TRUE(m.Cpu.Halted);
  EXPECT_FALSE(m.Cpu.IFF1);

  const uint32_t product = uint32_t(Word(m.Memory, 0x0200)) << 16 | Word(m.Memory, 0x0202);
  EXPECT_EQ(product, 0x1234u * 0x5678u);
  for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(m.Memory.ReadByte(0x8000 + i), '1' + i);
  EXPECT_EQ(m.Memory.ReadByte(0x8009), 0x00);  // LDIR stopped at the count
  EXPECT_EQ(Word(m.Memory, 0x0204), 0x29B1);   // CRC-16/CCITT of "123456789"
  EXPECT_EQ(m.Cpu.Regs.SP, 0xF000);
}

}  // namespace

namespace {

TEST(AssembledProgram, TimerInterruptWakesTheHaltedProcessorEveryTick) {
  TTestMachine m;
  ASSERT_TRUE(m.Memory.LoadBinaryToRam(KESTREL_ASM_DIR "/prt_tick.bin"));
  m.Cpu.Reset();
  uint64_t haltedSteps = 0;
  for (uint32_t steps = 0; steps < 200000 && !(m.Cpu.Halted && !m.Cpu.IFF1); ++steps) {
    m.Cpu.Step(1);
    if (m.Cpu.Halted) ++haltedSteps;
  }
  ASSERT_TRUE(m.Cpu.Halted);
  ASSERT_FALSE(m.Cpu.IFF1);
  EXPECT_EQ(m.Memory.ReadByte(0x0200), 5);
  // Five periods of 1000 ticks of 20 clocks, most of them spent halted (one
  // clock a step), plus the set-up and five short interrupt routines.
  const uint64_t fivePeriods = 5 * 1000 * 20;
  EXPECT_GE(m.Cpu.TotalClocks, fivePeriods);
  EXPECT_LT(m.Cpu.TotalClocks, fivePeriods + 1000);
  EXPECT_GT(haltedSteps, fivePeriods - 1000);
}

}  // namespace
