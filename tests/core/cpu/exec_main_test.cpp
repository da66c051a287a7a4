// The unprefixed instruction page: one table per instruction group, checking
// registers, flags, memory, PC, SP, R, cycle counts and memory accesses.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "cpu/cycle_tables.h"
#include "exec_test_support.h"

namespace {

// Every cycle count of the unprefixed page, as the instruction table gives
// them. Conditional rows give the taken count first.
struct TCycleRow {
  // Label shown in the failure trace for every opcode of the row, so a failing opcode can be
  // traced back to its group.
  const char* Name;
  // Opcodes that share the row's counts. Each non-prefix opcode must appear in exactly one row
  // across the table, or the coverage loop after it fails.
  std::vector<uint8_t> Opcodes;
  // Counts for an unconditional instruction, or for the taken path of a conditional one. The pair
  // is machine cycles then clock cycles: the NOP row {1, 3} matches the 1 and 3 that
  // InterruptEnableAndHalt reads from MachineCycles and ClockCycles.
  TCycles Cycles;
  // The default of zero machine cycles marks a row as unconditional. The loop tests
  // NotTaken.Machine to decide whether to run the instruction once or both ways.
  TCycles NotTaken = {0, 0};
};

// Builds the opcodes of a block whose low three bits pick a register, keeping either the (HL)
// forms or the register-only forms. HALT is dropped from both. For 0x40..0x7F with memoryForms
// false this gives 49 opcodes: 64, less the 8 with source (HL) and the 7 further LD (HL),r forms.
// For 0x80..0xBF it gives 56.
std::vector<uint8_t> RegisterForms(uint8_t first, uint8_t last, bool memoryForms) {
  std::vector<uint8_t> ops;
  // op is unsigned, not uint8_t, so a call with last = 0xFF still ends. A uint8_t counter would
  // wrap to 0 and keep op <= last true.
  for (unsigned op = first; op <= last; ++op) {
    // (op & 7) == 6 marks (HL) as the source operand. 0x70..0x77 are the LD (HL),r stores, whose
    // destination rather than source is memory.
    const bool memory = (op & 7) == 6 || (op >= 0x70 && op <= 0x77);
    if (op != 0x76 && memory == memoryForms) ops.push_back(uint8_t(op));
  }
  return ops;
}

// Runs every non-prefix opcode once, or twice when it is conditional, and compares its machine and
// clock cycles with the row's pair. It then checks that the rows cover each such opcode exactly
// once.
TEST(MainPage, EveryOpcodeTakesItsTabulatedCycles) {
  // Rows whose opcodes come from RegisterForms are disjoint from the hand-listed (HL) rows and
  // from the HALT row. Without that, the coverage count would reach 2 for those opcodes.
  const std::vector<TCycleRow> rows = {
      {"NOP", {0x00}, {1, 3}},
      {"LD rr,nn", {0x01, 0x11, 0x21, 0x31}, {3, 9}},
      {"LD (BC),A; LD (DE),A", {0x02, 0x12}, {3, 7}},
      {"INC rr; DEC rr", {0x03, 0x13, 0x23, 0x33, 0x0B, 0x1B, 0x2B, 0x3B}, {2, 4}},
      {"INC r; DEC r",
       {0x04, 0x0C, 0x14, 0x1C, 0x24, 0x2C, 0x3C, 0x05, 0x0D, 0x15, 0x1D, 0x25, 0x2D, 0x3D},
       {2, 4}},
      {"LD r,n", {0x06, 0x0E, 0x16, 0x1E, 0x26, 0x2E, 0x3E}, {2, 6}},
      {"RLCA, RRCA, RLA, RRA", {0x07, 0x0F, 0x17, 0x1F}, {1, 3}},
      {"EX AF,AF'", {0x08}, {2, 4}},
      {"ADD HL,rr", {0x09, 0x19, 0x29, 0x39}, {5, 7}},
      {"LD A,(BC); LD A,(DE)", {0x0A, 0x1A}, {2, 6}},
      {"DJNZ e", {0x10}, {5, 9}, {3, 7}},
      {"JR e", {0x18}, {4, 8}},
      {"JR cc,e", {0x20, 0x28, 0x30, 0x38}, {4, 8}, {2, 6}},
      {"LD (nn),HL", {0x22}, {6, 16}},
      {"DAA", {0x27}, {2, 4}},
      {"LD HL,(nn)", {0x2A}, {5, 15}},
      {"CPL", {0x2F}, {1, 3}},
      {"LD (nn),A", {0x32}, {5, 13}},
      {"INC (HL); DEC (HL)", {0x34, 0x35}, {4, 10}},
      {"LD (HL),n", {0x36}, {3, 9}},
      {"SCF; CCF", {0x37, 0x3F}, {1, 3}},
      {"LD A,(nn)", {0x3A}, {4, 12}},
      {"LD r,r'", RegisterForms(0x40, 0x7F, false), {2, 4}},
      {"LD r,(HL)", {0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x7E}, {2, 6}},
      {"LD (HL),r", {0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77}, {3, 7}},
      {"HALT", {0x76}, {1, 3}},
      {"ALU A,r", RegisterForms(0x80, 0xBF, false), {2, 4}},
      {"ALU A,(HL)", {0x86, 0x8E, 0x96, 0x9E, 0xA6, 0xAE, 0xB6, 0xBE}, {2, 6}},
      {"RET cc", {0xC0, 0xC8, 0xD0, 0xD8, 0xE0, 0xE8, 0xF0, 0xF8}, {4, 10}, {3, 5}},
      {"POP qq", {0xC1, 0xD1, 0xE1, 0xF1}, {3, 9}},
      {"JP cc,nn", {0xC2, 0xCA, 0xD2, 0xDA, 0xE2, 0xEA, 0xF2, 0xFA}, {3, 9}, {2, 6}},
      {"JP nn", {0xC3}, {3, 9}},
      {"CALL cc,nn", {0xC4, 0xCC, 0xD4, 0xDC, 0xE4, 0xEC, 0xF4, 0xFC}, {6, 16}, {2, 6}},
      {"PUSH qq", {0xC5, 0xD5, 0xE5, 0xF5}, {5, 11}},
      {"ALU A,n", {0xC6, 0xCE, 0xD6, 0xDE, 0xE6, 0xEE, 0xF6, 0xFE}, {2, 6}},
      {"RST p", {0xC7, 0xCF, 0xD7, 0xDF, 0xE7, 0xEF, 0xF7, 0xFF}, {5, 11}},
      {"RET", {0xC9}, {3, 9}},
      {"CALL nn", {0xCD}, {6, 16}},
      {"OUT (n),A", {0xD3}, {4, 10}},
      {"EXX", {0xD9}, {1, 3}},
      {"IN A,(n)", {0xDB}, {3, 9}},
      {"EX (SP),HL", {0xE3}, {6, 16}},
      {"JP (HL)", {0xE9}, {1, 3}},
      {"EX DE,HL", {0xEB}, {1, 3}},
      {"DI; EI", {0xF3, 0xFB}, {1, 3}},
      {"LD SP,HL", {0xF9}, {2, 4}},
  };

  // How many rows list each opcode, indexed by the opcode byte; the loop at the end needs this to
  // be 1 everywhere except the four prefixes.
  std::array<int, 256> seen{};
  for (const TCycleRow& row : rows) {
    for (uint8_t op : row.Opcodes) {
      // Names the row and the opcode in hex on any failure inside this iteration, because one row
      // covers up to 49 opcodes.
      SCOPED_TRACE(testing::Message() << row.Name << " opcode 0x" << std::hex << unsigned(op));
      ++seen[op];
      // Every opcode gets the same two operand bytes. They give JR and DJNZ a displacement of 0x10
      // and the 16-bit forms the word 0x2010. The operands only steer the path taken; the expected
      // cycles do not depend on them.
      const std::vector<uint8_t> code = {op, 0x10, 0x20};
      if (row.NotTaken.Machine == 0) {
        EXPECT_EQ(CyclesOf(code), row.Cycles);
      } else if (op == 0x10) {
        EXPECT_EQ(CyclesOf(code, 0x0000, 0x0202), row.Cycles);    // B 2 -> 1: jumps
        EXPECT_EQ(CyclesOf(code, 0x0000, 0x0102), row.NotTaken);  // B 1 -> 0: falls through
      } else {
        // Even condition fields (NZ NC PO P) hold with every flag clear, odd
        // ones (Z C PE M) with every flag set.
        const bool evenField = ((op >> 3) & 1) == 0;
        // The low byte of the second argument is F. 0x0000 makes each even-field condition true
        // and each odd-field condition false; 0x00FF reverses that.
        EXPECT_EQ(CyclesOf(code, 0x0000), evenField ? row.Cycles : row.NotTaken);
        EXPECT_EQ(CyclesOf(code, 0x00FF), evenField ? row.NotTaken : row.Cycles);
      }
    }
  }
  // Coverage: each of the 252 non-prefix opcodes must be listed exactly once. The four prefix
  // bytes must be listed nowhere, since this page does not run them.
  for (unsigned op = 0; op < 256; ++op) {
    const bool prefix = op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD;
    EXPECT_EQ(seen[op], prefix ? 0 : 1) << "opcode 0x" << std::hex << op;
  }
}

// Step's loop charges an instruction's wait states by its table of memory
// accesses where they never vary, ExecuteInstruction access by access. Both
// must agree for every opcode, either way a condition goes, in the clocks,
// the cycle counts and the wait states left behind; the table must hold the
// accesses the instruction makes.
TEST(MainPage, StepChargesTheWaitStatesThatEveryAccessCharges) {
  // op is unsigned so that the loop can stop at 256; a uint8_t counter could never reach it.
  for (unsigned op = 0; op < 256; ++op) {
    if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD) continue;
    // Both flag settings are used, so each conditional instruction is compared once taken and once
    // not taken.
    for (const uint16_t af : {0x0000, 0x00FF}) {
      SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << op << " AF " << af);
      // Two machines with identical state: single runs one instruction directly, stepped runs it
      // through Step. Their counters are then compared with each other.
      TTestMachine single, stepped;
      for (TTestMachine* m : {&single, &stepped}) {
        const uint8_t code[] = {uint8_t(op), 0x10, 0x20};
        // The code sits at 0x1000, apart from the stack at 0x8000 and the data at 0x4000 that HL
        // points to. Stores and pushes therefore do not overwrite the bytes being run.
        for (unsigned i = 0; i < 3; ++i) m->Memory.Ram[0x1000 + i] = code[i];
        TZ180Registers& r = m->Cpu.Regs;
        // BC 0x0202 makes DJNZ take its branch, since B goes from 2 to 1. SP and HL point into
        // RAM, so pushes, pops and (HL) accesses all hit memory.
        r.PC = 0x1000, r.SP = 0x8000, r.HL = 0x4000, r.AF = af, r.BC = 0x0202;
        // Memory and I/O waits differ, 2 against 3, so a wait state charged to the wrong kind of
        // access changes the totals.
        m->Cpu.MemoryWaits = 2;
        m->Cpu.IoWaits = 3;
      }
      // Starts single's count at zero, so that WaitCycles afterwards can be compared with
      // stepped's and with 2 per access.
      single.Cpu.WaitCycles = 0;
      single.Cpu.ExecuteInstruction();
      // TotalClocks is only read as a difference, so the machine's starting value does not matter.
      const uint64_t before = stepped.Cpu.TotalClocks;
      stepped.Cpu.Step(1);
      // Step must advance the clock by the instruction's clock cycles plus every wait state that
      // direct execution charged.
      EXPECT_EQ(stepped.Cpu.TotalClocks - before, single.Cpu.ClockCycles + single.Cpu.WaitCycles);
      EXPECT_EQ(stepped.Cpu.MachineCycles, single.Cpu.MachineCycles);
      EXPECT_EQ(stepped.Cpu.WaitCycles, single.Cpu.WaitCycles);
      EXPECT_EQ(stepped.Cpu.Regs.PC, single.Cpu.Regs.PC);
      // A zero entry in kMemoryAccesses skips the check. For a nonzero entry every wait state must
      // come from memory accesses at 2 each: for example, 3 accesses must leave exactly 6.
      if (const unsigned accesses = cycles::unprefixed::kMemoryAccesses[op]) {
        EXPECT_EQ(single.Cpu.WaitCycles, 2 * accesses);
      }
    }
  }
}

// Parameterized fixture: each TInstructionCase from the suites below becomes its own test, run by
// RunInstructionCase.
class MainPageGroup : public testing::TestWithParam<TInstructionCase> {};
TEST_P(MainPageGroup, Executes) { RunInstructionCase(GetParam()); }

// Googletest accepts only letters, digits and underscores in parameter names, so every other
// character becomes '_'. Appending the index keeps names unique when two cases sanitize alike. For
// example, "LD B,C" at index 0 becomes "LD_B_C_0".
std::string CaseName(const testing::TestParamInfo<TInstructionCase>& info) {
  std::string name;
  // The cast to unsigned char keeps isalnum defined for characters with the high bit set.
  for (char ch : info.param.Name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name + "_" + std::to_string(info.index);
}

// Fields: name, code, registers before, memory before, registers changed,
// memory written, machine cycles, clock cycles, memory accesses, opcode
// fetches. Default registers: AF 0028 BC 0102 DE 0304 HL 0506 SP F000 PC 1000.
INSTANTIATE_TEST_SUITE_P(
    Loads8, MainPageGroup,
    testing::Values(
        TInstructionCase{"LD B,C", {0x41}, {}, {}, {.BC = 0x0202, .PC = 0x1001}, {}, 2, 4, 1, 1},
        TInstructionCase{"LD A,L", {0x7D}, {}, {}, {.AF = 0x0628, .PC = 0x1001}, {}, 2, 4, 1, 1},
        TInstructionCase{
            "LD H,(HL)", {0x66}, {}, {{0x0506, 0x9A}}, {.HL = 0x9A06, .PC = 0x1001}, {}, 2, 6, 2, 1},
        TInstructionCase{"LD (HL),E", {0x73}, {}, {}, {.PC = 0x1001}, {{0x0506, 0x04}}, 3, 7, 2, 1},
        TInstructionCase{"LD (HL),H", {0x74}, {}, {}, {.PC = 0x1001}, {{0x0506, 0x05}}, 3, 7, 2, 1},
        TInstructionCase{"LD D,n", {0x16, 0xA5}, {}, {}, {.DE = 0xA504, .PC = 0x1002}, {}, 2, 6, 2, 1},
        TInstructionCase{"LD (HL),n", {0x36, 0x77}, {}, {}, {.PC = 0x1002}, {{0x0506, 0x77}}, 3, 9, 3, 1},
        TInstructionCase{
            "LD A,(BC)", {0x0A}, {}, {{0x0102, 0x3C}}, {.AF = 0x3C28, .PC = 0x1001}, {}, 2, 6, 2, 1},
        TInstructionCase{
            "LD A,(DE)", {0x1A}, {}, {{0x0304, 0xC3}}, {.AF = 0xC328, .PC = 0x1001}, {}, 2, 6, 2, 1},
        TInstructionCase{
            "LD (BC),A", {0x02}, {.AF = 0x5528}, {}, {.PC = 0x1001}, {{0x0102, 0x55}}, 3, 7, 2, 1},
        TInstructionCase{
            "LD (DE),A", {0x12}, {.AF = 0x6628}, {}, {.PC = 0x1001}, {{0x0304, 0x66}}, 3, 7, 2, 1},
        TInstructionCase{"LD A,(nn)",
                         {0x3A, 0x34, 0x12},
                         {},
                         {{0x1234, 0x8E}},
                         {.AF = 0x8E28, .PC = 0x1003},
                         {},
                         4,
                         12,
                         4,
                         1},
        TInstructionCase{"LD (nn),A",
                         {0x32, 0xFF, 0x7F},
                         {.AF = 0x4128},
                         {},
                         {.PC = 0x1003},
                         {{0x7FFF, 0x41}},
                         5,
                         13,
                         4,
                         1},
        // The operand after an opcode at 0xFFFF comes from 0x0000.
        TInstructionCase{
            "LD A,n wraps", {0x3E, 0x99}, {.PC = 0xFFFF}, {}, {.AF = 0x9928, .PC = 0x0001}, {}, 2, 6, 2, 1}),
    CaseName);

// 16-bit values are stored low byte first. LD HL,(nn) at 0x2000 reads 0xCD then 0xAB to give
// 0xABCD; at 0xFFFF its high byte comes from 0x0000. PUSH BC with SP 0xF000 puts B (0x01) at
// 0xEFFF and C (0x02) at 0xEFFE, leaving SP 0xEFFE. The five accesses of LD HL,(nn) are one opcode
// fetch, two operand reads and two data reads.
INSTANTIATE_TEST_SUITE_P(
    Loads16AndStack, MainPageGroup,
    testing::Values(
        TInstructionCase{
            "LD BC,nn", {0x01, 0x34, 0x12}, {}, {}, {.BC = 0x1234, .PC = 0x1003}, {}, 3, 9, 3, 1},
        TInstructionCase{
            "LD SP,nn", {0x31, 0x00, 0x80}, {}, {}, {.SP = 0x8000, .PC = 0x1003}, {}, 3, 9, 3, 1},
        TInstructionCase{"LD HL,(nn)",
                         {0x2A, 0x00, 0x20},
                         {},
                         {{0x2000, 0xCD}, {0x2001, 0xAB}},
                         {.HL = 0xABCD, .PC = 0x1003},
                         {},
                         5,
                         15,
                         5,
                         1},
        TInstructionCase{"LD HL,(nn) wraps",
                         {0x2A, 0xFF, 0xFF},
                         {},
                         {{0xFFFF, 0x11}, {0x0000, 0x22}},
                         {.HL = 0x2211, .PC = 0x1003},
                         {},
                         5,
                         15,
                         5,
                         1},
        TInstructionCase{"LD (nn),HL",
                         {0x22, 0x00, 0x20},
                         {},
                         {},
                         {.PC = 0x1003},
                         {{0x2000, 0x06}, {0x2001, 0x05}},
                         6,
                         16,
                         5,
                         1},
        TInstructionCase{"LD (nn),HL wraps",
                         {0x22, 0xFF, 0xFF},
                         {},
                         {},
                         {.PC = 0x1003},
                         {{0xFFFF, 0x06}, {0x0000, 0x05}},
                         6,
                         16,
                         5,
                         1},
        TInstructionCase{"LD SP,HL", {0xF9}, {}, {}, {.SP = 0x0506, .PC = 0x1001}, {}, 2, 4, 1, 1},
        TInstructionCase{"PUSH BC",
                         {0xC5},
                         {},
                         {},
                         {.SP = 0xEFFE, .PC = 0x1001},
                         {{0xEFFF, 0x01}, {0xEFFE, 0x02}},
                         5,
                         11,
                         3,
                         1},
        TInstructionCase{"PUSH AF",
                         {0xF5},
                         {.AF = 0x12FF},
                         {},
                         {.SP = 0xEFFE, .PC = 0x1001},
                         {{0xEFFF, 0x12}, {0xEFFE, 0xFF}},
                         5,
                         11,
                         3,
                         1},
        TInstructionCase{"PUSH DE wraps below 0",
                         {0xD5},
                         {.SP = 0x0001},
                         {},
                         {.SP = 0xFFFF, .PC = 0x1001},
                         {{0x0000, 0x03}, {0xFFFF, 0x04}},
                         5,
                         11,
                         3,
                         1},
        TInstructionCase{"POP DE",
                         {0xD1},
                         {},
                         {{0xF000, 0x78}, {0xF001, 0x56}},
                         {.DE = 0x5678, .SP = 0xF002, .PC = 0x1001},
                         {},
                         3,
                         9,
                         3,
                         1},
        // POP AF is the one way bits 5 and 3 of F change.
        TInstructionCase{"POP AF loads all of F",
                         {0xF1},
                         {},
                         {{0xF000, 0xFF}, {0xF001, 0x00}},
                         {.AF = 0x00FF, .SP = 0xF002, .PC = 0x1001},
                         {},
                         3,
                         9,
                         3,
                         1},
        TInstructionCase{"POP HL wraps above FFFF",
                         {0xE1},
                         {.SP = 0xFFFF},
                         {{0xFFFF, 0x34}, {0x0000, 0x12}},
                         {.HL = 0x1234, .SP = 0x0001, .PC = 0x1001},
                         {},
                         3,
                         9,
                         3,
                         1},
        TInstructionCase{"EX (SP),HL",
                         {0xE3},
                         {},
                         {{0xF000, 0xBB}, {0xF001, 0xAA}},
                         {.HL = 0xAABB, .PC = 0x1001},
                         {{0xF000, 0x06}, {0xF001, 0x05}},
                         6,
                         16,
                         5,
                         1},
        TInstructionCase{"EX (SP),HL wraps",
                         {0xE3},
                         {.SP = 0xFFFF},
                         {{0xFFFF, 0x22}, {0x0000, 0x11}},
                         {.HL = 0x1122, .PC = 0x1001},
                         {{0xFFFF, 0x06}, {0x0000, 0x05}},
                         6,
                         16,
                         5,
                         1},
        TInstructionCase{
            "EX DE,HL", {0xEB}, {}, {}, {.DE = 0x0506, .HL = 0x0304, .PC = 0x1001}, {}, 1, 3, 1, 1},
        TInstructionCase{
            "EX AF,AF'", {0x08}, {}, {}, {.AF = 0x0A0B, .AF_ = 0x0028, .PC = 0x1001}, {}, 2, 4, 1, 1},
        TInstructionCase{"EXX",
                         {0xD9},
                         {},
                         {},
                         {.BC = 0x0C0D,
                          .DE = 0x0E0F,
                          .HL = 0x1011,
                          .BC_ = 0x0102,
                          .DE_ = 0x0304,
                          .HL_ = 0x0506,
                          .PC = 0x1001},
                         {},
                         1,
                         3,
                         1,
                         1}),
    CaseName);

// F before is 0x28 unless given: only the never-computed bits 5 and 3 set.
INSTANTIATE_TEST_SUITE_P(
    Alu8, MainPageGroup,
    testing::Values(
        TInstructionCase{
            "ADD A,B half carry", {0x80}, {.AF = 0x0F28}, {}, {.AF = 0x1038, .PC = 0x1001}, {}, 2, 4, 1, 1},
        TInstructionCase{"ADD A,n overflow",
                         {0xC6, 0x01},
                         {.AF = 0x7F28},
                         {},
                         {.AF = 0x80BC, .PC = 0x1002},
                         {},
                         2,
                         6,
                         2,
                         1},
        TInstructionCase{"ADC A,(HL) with carry",
                         {0x8E},
                         {.AF = 0xFF29},
                         {{0x0506, 0x00}},
                         {.AF = 0x0079, .PC = 0x1001},
                         {},
                         2,
                         6,
                         2,
                         1},
        TInstructionCase{"SUB n borrow", {0xD6, 0x01}, {}, {}, {.AF = 0xFFBB, .PC = 0x1002}, {}, 2, 6, 2, 1},
        TInstructionCase{
            "SBC A,C overflow", {0x99}, {.AF = 0x8001}, {}, {.AF = 0x7D16, .PC = 0x1001}, {}, 2, 4, 1, 1},
        TInstructionCase{"CP n equal keeps A",
                         {0xFE, 0x42},
                         {.AF = 0x4228},
                         {},
                         {.AF = 0x426A, .PC = 0x1002},
                         {},
                         2,
                         6,
                         2,
                         1},
        TInstructionCase{
            "AND n", {0xE6, 0x0F}, {.AF = 0x3C29}, {}, {.AF = 0x0C3C, .PC = 0x1002}, {}, 2, 6, 2, 1},
        TInstructionCase{
            "XOR A after F=FF", {0xAF}, {.AF = 0x55FF}, {}, {.AF = 0x006C, .PC = 0x1001}, {}, 2, 4, 1, 1},
        TInstructionCase{"OR (HL)",
                         {0xB6},
                         {.AF = 0x8000},
                         {{0x0506, 0x01}},
                         {.AF = 0x8184, .PC = 0x1001},
                         {},
                         2,
                         6,
                         2,
                         1},
        TInstructionCase{"INC B keeps C",
                         {0x04},
                         {.AF = 0x0001, .BC = 0x7F02},
                         {},
                         {.AF = 0x0095, .BC = 0x8002, .PC = 0x1001},
                         {},
                         2,
                         4,
                         1,
                         1},
        TInstructionCase{"DEC C to zero",
                         {0x0D},
                         {.BC = 0x0101},
                         {},
                         {.AF = 0x006A, .BC = 0x0100, .PC = 0x1001},
                         {},
                         2,
                         4,
                         1,
                         1},
        TInstructionCase{
            "DEC A from 80", {0x3D}, {.AF = 0x8028}, {}, {.AF = 0x7F3E, .PC = 0x1001}, {}, 2, 4, 1, 1},
        TInstructionCase{"INC (HL)",
                         {0x34},
                         {},
                         {{0x0506, 0xFF}},
                         {.AF = 0x0078, .PC = 0x1001},
                         {{0x0506, 0x00}},
                         4,
                         10,
                         3,
                         1},
        TInstructionCase{"DEC (HL)",
                         {0x35},
                         {},
                         {{0x0506, 0x10}},
                         {.AF = 0x003A, .PC = 0x1001},
                         {{0x0506, 0x0F}},
                         4,
                         10,
                         3,
                         1}),
    CaseName);

// Worked flags: RLCA with A 0x81 and F 0xC4 gives A 0x03 with carry set, keeping S, Z and P/V. DAA
// on 0x3C with F 0 adds 6 to get 0x42, setting H (0x10) and even parity P (0x04), so F is 0x14.
// DAA on 0x9A adds 0x66 to get 0x00 with Z, H, P and C, so F is 0x55. CPL sets H and N only, so F
// is 0x12, and the result's bit 5 does not reach F.
INSTANTIATE_TEST_SUITE_P(
    Accumulator, MainPageGroup,
    testing::Values(
        TInstructionCase{"RLCA", {0x07}, {.AF = 0x81C4}, {}, {.AF = 0x03C5, .PC = 0x1001}, {}, 1, 3, 1, 1},
        TInstructionCase{"RRCA", {0x0F}, {.AF = 0x0112}, {}, {.AF = 0x8001, .PC = 0x1001}, {}, 1, 3, 1, 1},
        TInstructionCase{"RLA", {0x17}, {.AF = 0x4001}, {}, {.AF = 0x8100, .PC = 0x1001}, {}, 1, 3, 1, 1},
        TInstructionCase{
            "RRA keeps Z", {0x1F}, {.AF = 0x0128}, {}, {.AF = 0x0029, .PC = 0x1001}, {}, 1, 3, 1, 1},
        TInstructionCase{"CPL", {0x2F}, {.AF = 0x5A00}, {}, {.AF = 0xA512, .PC = 0x1001}, {}, 1, 3, 1, 1},
        TInstructionCase{"SCF", {0x37}, {.AF = 0x00D2}, {}, {.AF = 0x00C1, .PC = 0x1001}, {}, 1, 3, 1, 1},
        TInstructionCase{
            "CCF with C", {0x3F}, {.AF = 0x0001}, {}, {.AF = 0x0010, .PC = 0x1001}, {}, 1, 3, 1, 1},
        TInstructionCase{
            "CCF without C", {0x3F}, {.AF = 0x0012}, {}, {.AF = 0x0001, .PC = 0x1001}, {}, 1, 3, 1, 1},
        TInstructionCase{
            "DAA after add", {0x27}, {.AF = 0x3C00}, {}, {.AF = 0x4214, .PC = 0x1001}, {}, 2, 4, 1, 1},
        TInstructionCase{
            "DAA of 9A", {0x27}, {.AF = 0x9A00}, {}, {.AF = 0x0055, .PC = 0x1001}, {}, 2, 4, 1, 1},
        TInstructionCase{
            "DAA after sub", {0x27}, {.AF = 0x0F12}, {}, {.AF = 0x0906, .PC = 0x1001}, {}, 2, 4, 1, 1}),
    CaseName);

// ADD HL,BC with 0x0FFF + 1 carries out of bit 11 and sets H, taking F from 0xEC to 0xFC. ADD
// HL,SP with 0x1234 + 0xF000 overflows to 0x0234 and sets only C, taking F from 0x28 to 0x29. The
// INC and DEC cases wrap at 16 bits and change no flags.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic16, MainPageGroup,
    testing::Values(
        // ADD HL leaves S, Z and P/V alone.
        TInstructionCase{"ADD HL,BC half carry",
                         {0x09},
                         {.AF = 0x00EC, .BC = 0x0001, .HL = 0x0FFF},
                         {},
                         {.AF = 0x00FC, .HL = 0x1000, .PC = 0x1001},
                         {},
                         5,
                         7,
                         1,
                         1},
        TInstructionCase{"ADD HL,HL carry",
                         {0x29},
                         {.AF = 0x0002, .HL = 0x8000},
                         {},
                         {.AF = 0x0001, .HL = 0x0000, .PC = 0x1001},
                         {},
                         5,
                         7,
                         1,
                         1},
        TInstructionCase{"ADD HL,SP",
                         {0x39},
                         {.HL = 0x1234},
                         {},
                         {.AF = 0x0029, .HL = 0x0234, .PC = 0x1001},
                         {},
                         5,
                         7,
                         1,
                         1},
        TInstructionCase{
            "INC BC wraps", {0x03}, {.BC = 0xFFFF}, {}, {.BC = 0x0000, .PC = 0x1001}, {}, 2, 4, 1, 1},
        TInstructionCase{
            "DEC DE wraps", {0x1B}, {.DE = 0x0000}, {}, {.DE = 0xFFFF, .PC = 0x1001}, {}, 2, 4, 1, 1},
        TInstructionCase{
            "INC SP wraps", {0x33}, {.SP = 0xFFFF}, {}, {.SP = 0x0000, .PC = 0x1001}, {}, 2, 4, 1, 1},
        TInstructionCase{"DEC HL", {0x2B}, {}, {}, {.HL = 0x0505, .PC = 0x1001}, {}, 2, 4, 1, 1},
        TInstructionCase{"DEC SP", {0x3B}, {}, {}, {.SP = 0xEFFF, .PC = 0x1001}, {}, 2, 4, 1, 1}),
    CaseName);

// Relative jumps count from the address after the two-byte instruction. 0x1002 + 5 = 0x1007; 0xFE
// (-2) returns to 0x1000; 0x0002 - 128 = 0xFF82. DJNZ with B = 0 decrements to 0xFF, which is
// nonzero, so it jumps. A JP not taken makes 2 accesses in 2 machine cycles, against 3 for a taken
// one.
INSTANTIATE_TEST_SUITE_P(
    Jumps, MainPageGroup,
    testing::Values(
        TInstructionCase{"JP nn", {0xC3, 0x34, 0x12}, {}, {}, {.PC = 0x1234}, {}, 3, 9, 3, 1},
        TInstructionCase{
            "JP nn across FFFF", {0xC3, 0x00, 0x20}, {.PC = 0xFFFE}, {}, {.PC = 0x2000}, {}, 3, 9, 3, 1},
        TInstructionCase{"JP NZ taken", {0xC2, 0x34, 0x12}, {}, {}, {.PC = 0x1234}, {}, 3, 9, 3, 1},
        // Not taken: the high address byte is skipped without a read.
        TInstructionCase{"JP Z not taken", {0xCA, 0x34, 0x12}, {}, {}, {.PC = 0x1003}, {}, 2, 6, 2, 1},
        TInstructionCase{
            "JP PE taken", {0xEA, 0x34, 0x12}, {.AF = 0x0004}, {}, {.PC = 0x1234}, {}, 3, 9, 3, 1},
        TInstructionCase{
            "JP M not taken", {0xFA, 0x34, 0x12}, {.AF = 0x007F}, {}, {.PC = 0x1003}, {}, 2, 6, 2, 1},
        TInstructionCase{
            "JP P not taken", {0xF2, 0x34, 0x12}, {.AF = 0x0080}, {}, {.PC = 0x1003}, {}, 2, 6, 2, 1},
        TInstructionCase{
            "JP NC taken", {0xD2, 0x34, 0x12}, {.AF = 0x00FE}, {}, {.PC = 0x1234}, {}, 3, 9, 3, 1},
        TInstructionCase{"JR e forward", {0x18, 0x05}, {}, {}, {.PC = 0x1007}, {}, 4, 8, 2, 1},
        TInstructionCase{"JR e to itself", {0x18, 0xFE}, {}, {}, {.PC = 0x1000}, {}, 4, 8, 2, 1},
        TInstructionCase{
            "JR e back across 0", {0x18, 0x80}, {.PC = 0x0000}, {}, {.PC = 0xFF82}, {}, 4, 8, 2, 1},
        TInstructionCase{"JR NC taken", {0x30, 0x10}, {}, {}, {.PC = 0x1012}, {}, 4, 8, 2, 1},
        TInstructionCase{"JR C not taken", {0x38, 0x10}, {}, {}, {.PC = 0x1002}, {}, 2, 6, 2, 1},
        TInstructionCase{"JR Z taken back", {0x28, 0xF0}, {.AF = 0x0040}, {}, {.PC = 0x0FF2}, {}, 4, 8, 2, 1},
        TInstructionCase{"JR NZ not taken", {0x20, 0x10}, {.AF = 0x0040}, {}, {.PC = 0x1002}, {}, 2, 6, 2, 1},
        TInstructionCase{
            "DJNZ taken", {0x10, 0x10}, {.BC = 0x0202}, {}, {.BC = 0x0102, .PC = 0x1012}, {}, 5, 9, 2, 1},
        TInstructionCase{"DJNZ B=1 falls through",
                         {0x10, 0x10},
                         {.BC = 0x0102},
                         {},
                         {.BC = 0x0002, .PC = 0x1002},
                         {},
                         3,
                         7,
                         2,
                         1},
        TInstructionCase{"DJNZ B=0 jumps with FF",
                         {0x10, 0x10},
                         {.BC = 0x0002},
                         {},
                         {.BC = 0xFF02, .PC = 0x1012},
                         {},
                         5,
                         9,
                         2,
                         1},
        TInstructionCase{"JP (HL)", {0xE9}, {}, {}, {.PC = 0x0506}, {}, 1, 3, 1, 1}),
    CaseName);

// CALL pushes the address after its three bytes, 0x1003: 0x10 at SP-1 and 0x03 at SP-2. With SP
// 0x0001 these land at 0x0000 and 0xFFFF. A RET not taken costs 3 machine cycles and 5 clocks with
// only the opcode fetch. RST 38 pushes 0x1001 because it is one byte long.
INSTANTIATE_TEST_SUITE_P(
    CallsAndReturns, MainPageGroup,
    testing::Values(
        TInstructionCase{"CALL nn",
                         {0xCD, 0x34, 0x12},
                         {},
                         {},
                         {.SP = 0xEFFE, .PC = 0x1234},
                         {{0xEFFF, 0x10}, {0xEFFE, 0x03}},
                         6,
                         16,
                         5,
                         1},
        TInstructionCase{"CALL Z taken",
                         {0xCC, 0x34, 0x12},
                         {.AF = 0x0040},
                         {},
                         {.SP = 0xEFFE, .PC = 0x1234},
                         {{0xEFFF, 0x10}, {0xEFFE, 0x03}},
                         6,
                         16,
                         5,
                         1},
        // Not taken: no high byte read, no push, SP unchanged.
        TInstructionCase{
            "CALL NZ not taken", {0xC4, 0x34, 0x12}, {.AF = 0x0040}, {}, {.PC = 0x1003}, {}, 2, 6, 2, 1},
        TInstructionCase{
            "CALL PO not taken", {0xE4, 0x34, 0x12}, {.AF = 0x0004}, {}, {.PC = 0x1003}, {}, 2, 6, 2, 1},
        TInstructionCase{"CALL C pushes across 0",
                         {0xDC, 0x00, 0x30},
                         {.AF = 0x0001, .SP = 0x0001},
                         {},
                         {.SP = 0xFFFF, .PC = 0x3000},
                         {{0x0000, 0x10}, {0xFFFF, 0x03}},
                         6,
                         16,
                         5,
                         1},
        TInstructionCase{"RET",
                         {0xC9},
                         {},
                         {{0xF000, 0x78}, {0xF001, 0x56}},
                         {.SP = 0xF002, .PC = 0x5678},
                         {},
                         3,
                         9,
                         3,
                         1},
        TInstructionCase{"RET NC taken",
                         {0xD0},
                         {},
                         {{0xF000, 0x78}, {0xF001, 0x56}},
                         {.SP = 0xF002, .PC = 0x5678},
                         {},
                         4,
                         10,
                         3,
                         1},
        TInstructionCase{"RET M taken",
                         {0xF8},
                         {.AF = 0x0080},
                         {{0xF000, 0x78}, {0xF001, 0x56}},
                         {.SP = 0xF002, .PC = 0x5678},
                         {},
                         4,
                         10,
                         3,
                         1},
        // Not taken: no stack access at all.
        TInstructionCase{"RET C not taken", {0xD8}, {}, {}, {.PC = 0x1001}, {}, 3, 5, 1, 1},
        TInstructionCase{"RET PE not taken", {0xE8}, {.AF = 0x00FB}, {}, {.PC = 0x1001}, {}, 3, 5, 1, 1},
        TInstructionCase{"RST 38",
                         {0xFF},
                         {},
                         {},
                         {.SP = 0xEFFE, .PC = 0x0038},
                         {{0xEFFF, 0x10}, {0xEFFE, 0x01}},
                         5,
                         11,
                         3,
                         1}),
    CaseName);

TEST(MainPage, RestartTargets) {
  // Each target is the opcode's bits 5..3, as in op & 0x38. For example, 0xD7 & 0x38 = 0x10.
  const std::array<std::pair<uint8_t, uint16_t>, 8> targets = {{{0xC7, 0x00},
                                                                {0xCF, 0x08},
                                                                {0xD7, 0x10},
                                                                {0xDF, 0x18},
                                                                {0xE7, 0x20},
                                                                {0xEF, 0x28},
                                                                {0xF7, 0x30},
                                                                {0xFF, 0x38}}};
  // A new machine per opcode, so stack bytes left by one row cannot satisfy the checks of the
  // next.
  for (const auto& [op, target] : targets) {
    TTestMachine m;
    m.Load(0x2000, {op});
    m.Cpu.Regs.PC = 0x2000;
    m.Cpu.Regs.SP = 0x8000;
    m.Cpu.ExecuteInstruction();
    EXPECT_EQ(m.Cpu.Regs.PC, target) << std::hex << unsigned(op);
    // The return address 0x2001 is pushed high byte first below SP 0x8000: 0x20 at 0x7FFF and 0x01
    // at 0x7FFE.
    EXPECT_EQ(m.Memory.Ram[0x7FFE], 0x01);
    EXPECT_EQ(m.Memory.Ram[0x7FFF], 0x20);
  }
}

TEST(MainPage, InterruptEnableAndHalt) {
  // IffBefore seeds both IFF1 and IFF2. IffAfter is expected in both, and HaltPendingAfter is
  // expected only for HALT.
  struct TRow {
    const char* Name;
    uint8_t Op;
    bool IffBefore, IffAfter, HaltPendingAfter;
  };
  const TRow rows[] = {
      {"NOP", 0x00, true, true, false},
      {"DI", 0xF3, true, false, false},
      {"EI", 0xFB, false, true, false},
      {"HALT", 0x76, false, false, true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TTestMachine m;
    m.Load(0x1000, {row.Op});
    m.Cpu.Regs.PC = 0x1000;
    // DI starts with interrupts enabled and EI with them disabled, so each row shows its
    // instruction changing the flip-flops. NOP starts enabled and must leave them so.
    m.Cpu.IFF1 = m.Cpu.IFF2 = row.IffBefore;
    m.Cpu.ExecuteInstruction();
    EXPECT_EQ(m.Cpu.IFF1, row.IffAfter);
    EXPECT_EQ(m.Cpu.IFF2, row.IffAfter);
    EXPECT_EQ(m.Cpu.HaltPending, row.HaltPendingAfter);
    // HALT still advances PC past itself to 0x1001; halting is recorded in HaltPending rather than
    // by holding PC on the opcode.
    EXPECT_EQ(m.Cpu.Regs.PC, 0x1001);
    EXPECT_EQ(m.Cpu.MachineCycles, 1u);
    EXPECT_EQ(m.Cpu.ClockCycles, 3u);
  }
}

TEST(MainPage, StepChargesTheWaitStatesOfEveryAccess) {
  // CALL nn: five memory accesses; with three wait states each the step hands
  // 16 + 15 clocks to the peripherals.
  TTestMachine m;
  // PC is not set, so the program runs from address 0 where it is loaded. The final PC of 0x2000
  // shows the call was made.
  m.Load(0x0000, {0xCD, 0x00, 0x20});
  m.Cpu.Regs.SP = 0x8000;
  m.Cpu.MemoryWaits = 3;
  m.Cpu.Step(1);
  // 16 clocks plus 5 accesses × 3 waits = 31. The check expects a new machine's TotalClocks to
  // start at zero.
  EXPECT_EQ(m.Cpu.TotalClocks, 31u);
  EXPECT_EQ(m.Cpu.Regs.PC, 0x2000);
}

// A floppy controller stand-in that records what reaches it.
class TRecordingFdc : public TNullFdc {
 public:
  // A fixed status that the read rows tell apart from 0xFF, so an IN that reaches the controller
  // can be recognised.
  uint8_t ReadStatus() override { return 0x5A; }
  void WriteData(uint8_t value) override { Written.push_back(value); }
  // Every byte passed to WriteData, in order. The OUT rows compare it with their expected list,
  // which is empty when the port misses the controller.
  std::vector<uint8_t> Written;
};

// Members are built in declaration order. Memory, Fdc and Terminal must come before InOut, and
// InOut before Cpu, because each later member is constructed from references to earlier ones.
struct TIoMachine {
  TSystemMemory Memory;
  TRecordingFdc Fdc;
  TTestTerminal Terminal;
  TSystemInOut InOut{Memory, Fdc, Terminal};
  TZ180Cpu Cpu{Memory, InOut};
  // The RAM size is set in the constructor body, after every member is built. The test then writes
  // the code bytes straight into Ram at 0x1000.
  TIoMachine() { Memory.SetRamSize("64KB"); }
};

// IN A,(n) and OUT (n),A put A on the port's high byte: the floppy
// controller decodes all 16 bits and answers only while A = 0.
TEST(MainPage, InAndOutAddressThePortWithA) {
  struct TRow {
    const char* Name;
    uint8_t Op, Port, A;
    uint8_t AAfter;
    std::vector<uint8_t> Written;
    // Expected counts per row: IN takes 3 machine cycles and 9 clocks, OUT takes 4 and 10.
    unsigned MachineCycles, ClockCycles;
  };
  const TRow rows[] = {
      {"IN A,(70) with A=0 reads 0070", 0xDB, 0x70, 0x00, 0x5A, {}, 3, 9},
      {"IN A,(70) with A=12 reads 1270", 0xDB, 0x70, 0x12, 0xFF, {}, 3, 9},
      {"OUT (73),A with A=0 writes 0073", 0xD3, 0x73, 0x00, 0x00, {0x00}, 4, 10},
      {"OUT (73),A with A=12 writes 1273", 0xD3, 0x73, 0x12, 0x12, {}, 4, 10},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TIoMachine m;
    m.Memory.Ram[0x1000] = row.Op;
    m.Memory.Ram[0x1001] = row.Port;
    m.Cpu.Regs.PC = 0x1000;
    // F is 0xD7, with most flags set, so any flag change by IN or OUT shows in the check below.
    m.Cpu.Regs.AF = uint16_t(row.A << 8 | 0xD7);
    m.Cpu.MemoryWaits = 2;
    m.Cpu.IoWaits = 3;
    // Zeroed so the wait total read below holds only this instruction's wait states.
    m.Cpu.WaitCycles = 0;
    m.Cpu.ExecuteInstruction();
    EXPECT_EQ(m.Cpu.Regs.A(), row.AAfter);
    EXPECT_EQ(m.Cpu.Regs.F(), 0xD7) << "no flag changes";
    EXPECT_EQ(m.Fdc.Written, row.Written);
    EXPECT_EQ(m.Cpu.Regs.PC, 0x1002);
    EXPECT_EQ(m.Cpu.MachineCycles, row.MachineCycles);
    EXPECT_EQ(m.Cpu.ClockCycles, row.ClockCycles);
    // The opcode fetch and the port byte are 2 memory accesses at 2 waits each. The port access
    // adds 3 I/O waits, for a total of 7.
    EXPECT_EQ(m.Cpu.WaitCycles, 2u * 2 + 3) << "two memory accesses and one I/O access";
  }
}

}  // namespace
