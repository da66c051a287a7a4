#pragma once
// Table-driven instruction tests: a case gives the code, the registers and
// memory before, the registers that change and the memory bytes written, and
// the cycle counts. RunInstructionCase executes exactly one instruction and
// checks the whole register file, every RAM byte, R, the cycle counts and the
// number of memory accesses (through the wait states they charge).

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

// Register file before an instruction. The defaults are distinct non-zero
// values so that an unintended change shows; F = 0x28 has only the two
// never-computed bits set, which every instruction must leave alone.
struct TRegisterState {
  uint16_t AF = 0x0028, BC = 0x0102, DE = 0x0304, HL = 0x0506;
  uint16_t AF_ = 0x0A0B, BC_ = 0x0C0D, DE_ = 0x0E0F, HL_ = 0x1011;
  uint16_t IX = 0x2122, IY = 0x2324, SP = 0xF000, PC = 0x1000;
};

// The registers an instruction changes; everything not named must keep its
// value from TRegisterState.
struct TRegisterChange {
  std::optional<uint16_t> AF{}, BC{}, DE{}, HL{}, AF_{}, BC_{}, DE_{}, HL_{}, IX{}, IY{}, SP{}, PC{};
};

using TMemoryBytes = std::vector<std::pair<uint16_t, uint8_t>>;

struct TInstructionCase {
  std::string Name;
  std::vector<uint8_t> Code;  // placed at Before.PC, wrapping at 0xFFFF
  TRegisterState Before;
  TMemoryBytes MemoryBefore;
  TRegisterChange Changes;
  TMemoryBytes MemoryAfter;  // exactly the bytes the instruction writes
  unsigned MachineCycles;
  unsigned ClockCycles;
  unsigned MemoryAccesses;  // opcode, operand, data and stack bytes
  unsigned OpcodeFetches;   // what R counts
};

inline std::ostream& operator<<(std::ostream& os, const TInstructionCase& c) { return os << c.Name; }

inline TRegisterState Apply(TRegisterState s, const TRegisterChange& c) {
  const auto put = [](uint16_t& field, const std::optional<uint16_t>& v) {
    if (v) field = *v;
  };
  put(s.AF, c.AF), put(s.BC, c.BC), put(s.DE, c.DE), put(s.HL, c.HL);
  put(s.AF_, c.AF_), put(s.BC_, c.BC_), put(s.DE_, c.DE_), put(s.HL_, c.HL_);
  put(s.IX, c.IX), put(s.IY, c.IY), put(s.SP, c.SP), put(s.PC, c.PC);
  return s;
}

inline void LoadRegisters(TZ180Cpu& cpu, const TRegisterState& s) {
  TZ180Registers& r = cpu.Regs;
  r.AF = s.AF, r.BC = s.BC, r.DE = s.DE, r.HL = s.HL;
  r.AF_ = s.AF_, r.BC_ = s.BC_, r.DE_ = s.DE_, r.HL_ = s.HL_;
  r.IX = s.IX, r.IY = s.IY, r.SP = s.SP, r.PC = s.PC;
}

inline void ExpectRegisters(const TZ180Cpu& cpu, const TRegisterState& s) {
  const TZ180Registers& r = cpu.Regs;
  EXPECT_EQ(r.AF, s.AF) << "AF";
  EXPECT_EQ(r.BC, s.BC) << "BC";
  EXPECT_EQ(r.DE, s.DE) << "DE";
  EXPECT_EQ(r.HL, s.HL) << "HL";
  EXPECT_EQ(r.AF_, s.AF_) << "AF'";
  EXPECT_EQ(r.BC_, s.BC_) << "BC'";
  EXPECT_EQ(r.DE_, s.DE_) << "DE'";
  EXPECT_EQ(r.HL_, s.HL_) << "HL'";
  EXPECT_EQ(r.IX, s.IX) << "IX";
  EXPECT_EQ(r.IY, s.IY) << "IY";
  EXPECT_EQ(r.SP, s.SP) << "SP";
  EXPECT_EQ(r.PC, s.PC) << "PC";
}

// R before every case: bit 7 set and the counter one short of wrapping, so
// one fetch must give 0xFF and two must give 0x80.
constexpr uint8_t kRBefore = 0xFE;
constexpr uint8_t RAfter(unsigned fetches) { return uint8_t(0x80 | ((kRBefore + fetches) & 0x7F)); }

// Executes one instruction the way Step does before it hands the clocks on,
// with two wait states per memory access so the access count shows. The
// machine may carry further state the caller set up and checks afterwards.
inline void RunInstructionCase(TTestMachine& m, const TInstructionCase& c) {
  SCOPED_TRACE(c.Name);
  TZ180Cpu& cpu = m.Cpu;
  for (const auto& [address, value] : c.MemoryBefore) m.Memory.Ram[address] = value;
  uint16_t pc = c.Before.PC;
  for (uint8_t b : c.Code) m.Memory.Ram[pc++] = b;
  LoadRegisters(cpu, c.Before);
  cpu.Regs.R = kRBefore;
  cpu.MemoryWaits = 2;
  const std::vector<uint8_t> ramBefore = m.Memory.Ram;

  cpu.WaitCycles = 0;
  cpu.ExecuteInstruction();

  ExpectRegisters(cpu, Apply(c.Before, c.Changes));
  EXPECT_EQ(cpu.Regs.R, RAfter(c.OpcodeFetches)) << "R";
  EXPECT_EQ(cpu.MachineCycles, c.MachineCycles) << "machine cycles";
  EXPECT_EQ(cpu.ClockCycles, c.ClockCycles) << "clock cycles";
  EXPECT_EQ(cpu.WaitCycles, 2 * c.MemoryAccesses) << "memory accesses";

  std::vector<uint8_t> expected = ramBefore;
  for (const auto& [address, value] : c.MemoryAfter) expected[address] = value;
  for (size_t a = 0; a < expected.size(); ++a)
    if (m.Memory.Ram[a] != expected[a])
      ADD_FAILURE() << "memory at 0x" << std::hex << a << " is 0x" << unsigned(m.Memory.Ram[a])
                    << ", expected 0x" << unsigned(expected[a]);
}

inline void RunInstructionCase(const TInstructionCase& c) {
  TTestMachine m;
  RunInstructionCase(m, c);
}

// Machine and clock cycles of one instruction, for the sweeps over whole
// opcode pages.
struct TCycles {
  unsigned Machine, Clock;
  bool operator==(const TCycles&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const TCycles& c) {
  return os << c.Machine << "/" << c.Clock;
}

// Cycle counts of one instruction at 0x1000 with the given AF and BC (for
// conditions and DJNZ), HL and SP pointing into empty RAM.
inline TCycles CyclesOf(const std::vector<uint8_t>& code, uint16_t af = 0x0000, uint16_t bc = 0x0202) {
  TTestMachine m;
  uint16_t pc = 0x1000;
  for (uint8_t b : code) m.Memory.Ram[pc++] = b;
  TZ180Registers& r = m.Cpu.Regs;
  r.PC = 0x1000, r.SP = 0x8000, r.HL = 0x4000, r.AF = af, r.BC = bc;
  m.Cpu.WaitCycles = 0;
  m.Cpu.ExecuteInstruction();
  return {m.Cpu.MachineCycles, m.Cpu.ClockCycles};
}
