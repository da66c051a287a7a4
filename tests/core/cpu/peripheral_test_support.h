#pragma once
// Register accesses for the serial channel and timer tests, with the side
// effects the on-chip register block gives them, and a way to run an exact
// number of clocks.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cpu/z180_cpu.h"
#include "test_support.h"

namespace periph {

constexpr uint8_t StatRdrf = 0x80;
constexpr uint8_t StatOvrn = 0x40;
constexpr uint8_t StatRie = 0x08;
constexpr uint8_t StatTdre = 0x02;
constexpr uint8_t StatTie = 0x01;

inline void WriteCntla(TZ180Cpu& cpu, unsigned n, uint8_t value) {
  cpu.Io.CNTLA[n] = value;
  cpu.RecomputeAsciFrame(n);
  if (!(value & 0x08)) {  // EFR written 0: error flags reset, EFR reads 1 again
    cpu.Io.STAT[n] &= 0x8F;
    cpu.Io.CNTLA[n] |= 0x08;
  }
}

inline void WriteCntlb(TZ180Cpu& cpu, unsigned n, uint8_t value) {
  cpu.Io.CNTLB[n] = value;
  cpu.RecomputeAsciBitClocks(n);
}

inline void WriteStat(TZ180Cpu& cpu, unsigned n, uint8_t value) {
  const uint8_t mask = n == 0 ? 0x09 : 0x0D;
  cpu.Io.STAT[n] = uint8_t((cpu.Io.STAT[n] & ~mask) | (value & mask));
}

inline void WriteTdr(TZ180Cpu& cpu, unsigned n, uint8_t value) {
  cpu.Io.TDR[n] = value;
  cpu.Io.STAT[n] &= uint8_t(~StatTdre);
}

inline uint8_t ReadRdr(TZ180Cpu& cpu, unsigned n) {
  cpu.Io.STAT[n] &= uint8_t(~StatRdrf);
  return cpu.Io.RDR[n];
}

inline void WriteTcr(TZ180Cpu& cpu, uint8_t value) {
  cpu.Io.TCR = uint8_t((cpu.Io.TCR & 0xC0) | (value & 0x3F));
}

inline uint8_t ReadTcr(TZ180Cpu& cpu) {
  const uint8_t value = cpu.Io.TCR;
  cpu.Io.TCR &= 0x3F;
  return value;
}

// Exactly `clocks` peripheral clocks: a halted processor runs one clock per
// step and stays where it is.
inline void RunClocks(TZ180Cpu& cpu, uint32_t clocks) {
  cpu.Halted = cpu.HaltPending = true;
  cpu.Step(clocks);
}

// One step of exactly `clocks` clocks (at least 3): a NOP at address 0 with the
// rest made up of memory wait states.
inline void StepOf(TZ180Cpu& cpu, uint32_t clocks) {
  const uint32_t waits = cpu.MemoryWaits;
  cpu.Halted = cpu.HaltPending = false;
  cpu.Regs.PC = 0;
  cpu.MemoryWaits = clocks - 3;
  cpu.Step(1);
  cpu.MemoryWaits = waits;
}

// How a test's clocks reach the peripherals: clock by clock through the
// reference, or batched, one clock per step or as few steps as possible.
enum class TAdvanceMode { Reference, BatchedByClock, BatchedWhole };

inline std::string AdvanceModeName(const ::testing::TestParamInfo<TAdvanceMode>& info) {
  switch (info.param) {
    case TAdvanceMode::Reference: return "Reference";
    case TAdvanceMode::BatchedByClock: return "BatchedByClock";
    default: return "BatchedWhole";
  }
}

class PeripheralTest : public ::testing::TestWithParam<TAdvanceMode> {
 protected:
  void SetUp() override {
    Cpu.Reset();
    Cpu.PeripheralReference = GetParam() == TAdvanceMode::Reference;
  }

  // Runs exactly `clocks` clocks in the mode under test.
  void Run(uint32_t clocks) {
    if (GetParam() == TAdvanceMode::BatchedWhole && clocks >= 3)
      StepOf(Cpu, clocks);
    else
      RunClocks(Cpu, clocks);
  }

  TTestMachine M;
  TZ180Cpu& Cpu = M.Cpu;
};

#define KESTREL_ALL_ADVANCE_MODES(Suite)                                                       \
  INSTANTIATE_TEST_SUITE_P(                                                                    \
      , Suite,                                                                                 \
      ::testing::Values(periph::TAdvanceMode::Reference, periph::TAdvanceMode::BatchedByClock, \
                        periph::TAdvanceMode::BatchedWhole),                                   \
      periph::AdvanceModeName)

}  // namespace periph
