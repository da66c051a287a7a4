/*
 * Step ends a call only where an instruction ends: a HALT, a clock limit and StopOnHalt each leave
 * PC after the instruction that ended the call, and a halted processor keeps its PC through
 * further calls.
 */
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

TEST(Step, StopsEndTheCallAtTheEndOfTheirStep) {
  TTestMachine m;
  m.Load(0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x76});  // NOP (3 clocks) x 5, HALT
  m.Cpu.StopAtClock = 7;
  m.Cpu.Step(100);  // the third NOP reaches 7 clocks
  EXPECT_EQ(m.Cpu.Regs.PC, 3);
  // Three NOPs of 3 clocks: the limit is checked after the step that passes 7.
  EXPECT_EQ(m.Cpu.TotalClocks, 9u);
  m.Cpu.StopAtClock = UINT64_MAX;

  m.Cpu.RequestStop();  // nobody is stepping: dropped
  m.Cpu.StopOnHalt = true;
  m.Cpu.Step(100);
  EXPECT_TRUE(m.Cpu.Halted);
  EXPECT_EQ(m.Cpu.Regs.PC, 6);
  EXPECT_EQ(m.Cpu.InstructionCount, 6u);
}
