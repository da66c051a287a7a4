// The CB page: rotates and shifts, BIT, RES and SET on registers and (HL),
// the undefined CB 30-37 and the cycle count of every second byte.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "exec_test_support.h"

namespace {

// Walks all 256 second bytes through the table and compares the whole TCycles pair. For example,
// CB 46 falls in the BIT row, and 0x46 & 7 is 6, so it must give {3, 9}; CB 40 in the same row
// gives {2, 6}.
TEST(CbPage, EverySecondByteTakesItsTabulatedCycles) {
  struct TRow {
    const char* Name;
    // Both ends are inclusive. The rows abut (00-2F, 30-37, 38-3F, 40-7F, 80-FF), so each second
    // byte is checked exactly once.
    unsigned First, Last;  // range of second bytes
    TCycles Register, Memory;
  };
  // The undefined row uses {4, 12} for both forms, so the register/memory split below makes no
  // difference for CB 30-37.
  const TRow rows[] = {
      {"rotate/shift", 0x00, 0x2F, {3, 7}, {5, 13}}, {"undefined", 0x30, 0x37, {4, 12}, {4, 12}},
      {"SRL", 0x38, 0x3F, {3, 7}, {5, 13}},          {"BIT b", 0x40, 0x7F, {2, 6}, {3, 9}},
      {"RES b; SET b", 0x80, 0xFF, {3, 7}, {5, 13}},
  };
  for (const TRow& row : rows) {
    // op is unsigned rather than uint8_t so that op <= 0xFF can end when op reaches 0x100 instead
    // of wrapping forever.
    for (unsigned op = row.First; op <= row.Last; ++op) {
      SCOPED_TRACE(testing::Message() << row.Name << " CB 0x" << std::hex << op);
      // An operand field of 6 in the low three bits selects the (HL) form in every row, e.g. CB 3E
      // is SRL (HL) and CB 3F is SRL A.
      const bool memory = (op & 7) == 6;
      EXPECT_EQ(CyclesOf({0xCB, uint8_t(op)}), memory ? row.Memory : row.Register);
    }
  }
}

// One fixture serves both instantiations below; each parameter is a complete case that
// RunInstructionCase sets up, runs and checks.
class CbPageGroup : public testing::TestWithParam<TInstructionCase> {};
TEST_P(CbPageGroup, Executes) { RunInstructionCase(GetParam()); }

// Builds the per-case test name that googletest requires to be alphanumeric or underscore. For
// example, "RLC (HL)" at index 8 becomes "RLC__HL__8".
std::string CaseName(const testing::TestParamInfo<TInstructionCase>& info) {
  std::string name;
  // The cast to unsigned char keeps std::isalnum defined for characters with the high bit set.
  for (char ch : info.param.Name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  // The index is appended so that two names that clean up to the same text still give distinct
  // test names.
  return name + "_" + std::to_string(info.index);
}

// Fields as in the unprefixed tests. Defaults: AF 0028 BC 0102 DE 0304
// HL 0506 SP F000 PC 1000. Every CB instruction makes two opcode fetches.
INSTANTIATE_TEST_SUITE_P(
    RotateShift, CbPageGroup,
    testing::Values(
        TInstructionCase{"RLC B",
                         {0xCB, 0x00},
                         {.BC = 0x8102},
                         {},
                         {.AF = 0x002D, .BC = 0x0302, .PC = 0x1002},
                         {},
                         3,
                         7,
                         2,
                         2},
        TInstructionCase{"RRC C",
                         {0xCB, 0x09},
                         {.BC = 0x0101},
                         {},
                         {.AF = 0x00A9, .BC = 0x0180, .PC = 0x1002},
                         {},
                         3,
                         7,
                         2,
                         2},
        TInstructionCase{"RL D takes C",
                         {0xCB, 0x12},
                         {.AF = 0x0001, .DE = 0x8004},
                         {},
                         {.AF = 0x0001, .DE = 0x0104, .PC = 0x1002},
                         {},
                         3,
                         7,
                         2,
                         2},
        TInstructionCase{"RR E to zero",
                         {0xCB, 0x1B},
                         {.AF = 0x0000, .DE = 0x0301},
                         {},
                         {.AF = 0x0045, .DE = 0x0300, .PC = 0x1002},
                         {},
                         3,
                         7,
                         2,
                         2},
        TInstructionCase{"SLA H",
                         {0xCB, 0x24},
                         {.HL = 0xC006},
                         {},
                         {.AF = 0x00A9, .HL = 0x8006, .PC = 0x1002},
                         {},
                         3,
                         7,
                         2,
                         2},
        TInstructionCase{"SRA L keeps the sign",
                         {0xCB, 0x2D},
                         {.HL = 0x0580},
                         {},
                         {.AF = 0x00AC, .HL = 0x05C0, .PC = 0x1002},
                         {},
                         3,
                         7,
                         2,
                         2},
        TInstructionCase{
            "SRA A of 01", {0xCB, 0x2F}, {.AF = 0x0128}, {}, {.AF = 0x006D, .PC = 0x1002}, {}, 3, 7, 2, 2},
        TInstructionCase{
            "SRL A clears S", {0xCB, 0x3F}, {.AF = 0xFF80}, {}, {.AF = 0x7F01, .PC = 0x1002}, {}, 3, 7, 2, 2},
        TInstructionCase{
            "RLC (HL)", {0xCB, 0x06}, {}, {{0x0506, 0x01}}, {.PC = 0x1002}, {{0x0506, 0x02}}, 5, 13, 4, 2},
        TInstructionCase{"SRL (HL)",
                         {0xCB, 0x3E},
                         {},
                         {{0x0506, 0x01}},
                         {.AF = 0x006D, .PC = 0x1002},
                         {{0x0506, 0x00}},
                         5,
                         13,
                         4,
                         2}),
    CaseName);

// The expected AF values encode the flag rules in the comment below. For example, BIT 7 of A = 7F
// with F = 28 gives F = 78: bits 4 and 6 are added and bits 3 and 5 are kept.
INSTANTIATE_TEST_SUITE_P(
    BitResSet, CbPageGroup,
    testing::Values(
        // BIT sets H, clears N, sets Z from the bit, leaves S, P/V and C.
        TInstructionCase{"BIT 0,B of a set bit",
                         {0xCB, 0x40},
                         {.AF = 0x0087},
                         {},
                         {.AF = 0x0095, .PC = 0x1002},
                         {},
                         2,
                         6,
                         2,
                         2},
        TInstructionCase{"BIT 7,A of a clear bit",
                         {0xCB, 0x7F},
                         {.AF = 0x7F28},
                         {},
                         {.AF = 0x7F78, .PC = 0x1002},
                         {},
                         2,
                         6,
                         2,
                         2},
        TInstructionCase{"BIT 3,(HL) only reads",
                         {0xCB, 0x5E},
                         {},
                         {{0x0506, 0x08}},
                         {.AF = 0x0038, .PC = 0x1002},
                         {},
                         3,
                         9,
                         3,
                         2},
        TInstructionCase{
            "RES 7,(HL)", {0xCB, 0xBE}, {}, {{0x0506, 0xFF}}, {.PC = 0x1002}, {{0x0506, 0x7F}}, 5, 13, 4, 2},
        TInstructionCase{"RES 0,C leaves F",
                         {0xCB, 0x81},
                         {.AF = 0x00FF, .BC = 0x01FF},
                         {},
                         {.BC = 0x01FE, .PC = 0x1002},
                         {},
                         3,
                         7,
                         2,
                         2},
        TInstructionCase{"SET 4,D", {0xCB, 0xE2}, {}, {}, {.DE = 0x1304, .PC = 0x1002}, {}, 3, 7, 2, 2},
        TInstructionCase{"SET 7,L", {0xCB, 0xFD}, {}, {}, {.HL = 0x0586, .PC = 0x1002}, {}, 3, 7, 2, 2},
        TInstructionCase{"SET 0,(HL)", {0xCB, 0xC6}, {}, {}, {.PC = 0x1002}, {{0x0506, 0x01}}, 5, 13, 4, 2}),
    CaseName);

// CB 30-37 trap with UFO = 0: the address after the undefined byte is pushed
// and execution continues at 0; no register is shifted, IFF1 and IFF2 stay.
TEST(CbPage, UndefinedSecondBytesTrap) {
  // A fresh machine for each opcode keeps the stack writes, the ITC value and the interrupt flags
  // of one trap from reaching the next.
  for (unsigned op = 0x30; op <= 0x37; ++op) {
    TTestMachine m;
    m.Cpu.Io.ITC = 0x41;  // UFO left over from an earlier third-byte trap
    // Both flags start set so that the checks after the run can show the trap leaves them alone.
    m.Cpu.IFF1 = m.Cpu.IFF2 = true;
    // The name adds the decimal offset to 30, so 0x33 gives "CB 33", matching the hex opcode. The
    // expected stack holds 10 at EFFF and 02 at EFFE: the return address 0x1002, one past the
    // second byte, pushed below the default SP F000. The AF and (HL) inputs are nonzero so any
    // stray shift would change them.
    RunInstructionCase(m, TInstructionCase{"CB " + std::to_string(op - 0x30 + 30),
                                           {0xCB, uint8_t(op)},
                                           {.AF = 0x80FF},
                                           {{0x0506, 0x81}},
                                           {.SP = 0xEFFE, .PC = 0x0000},
                                           {{0xEFFF, 0x10}, {0xEFFE, 0x02}},
                                           4,
                                           12,
                                           4,
                                           2});
    // 0x41 to 0x81: bit 7 becomes set, bit 6 is cleared and bit 0 is carried over unchanged.
    EXPECT_EQ(m.Cpu.Io.ITC, 0x81) << "TRAP set, UFO clear, ITE bits kept";
    EXPECT_TRUE(m.Cpu.IFF1);
    EXPECT_TRUE(m.Cpu.IFF2);
  }
}

}  // namespace
