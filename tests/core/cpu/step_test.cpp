#include <gtest/gtest.h>

#include "test_support.h"

TEST(Step, HaltStopsAtTheEndOfItsStep) {
  TTestMachine m;
  m.Load(0, {0x00, 0x76, 0x00});
  m.Cpu.Step(1);
  EXPECT_EQ(m.Cpu.Regs.PC, 1);
  m.Cpu.Step(1);
  EXPECT_TRUE(m.Cpu.Halted);
  EXPECT_EQ(m.Cpu.Regs.PC, 2);
  m.Cpu.Step(5);
  EXPECT_EQ(m.Cpu.Regs.PC, 2);
}
