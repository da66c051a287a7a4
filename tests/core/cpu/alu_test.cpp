// The shared ALU operations and their flag rules. Hand-worked cases pin the
// boundary examples; the exhaustive checks compare against models written
// another way (signed ranges for overflow, popcount for parity, decimal
// arithmetic for DAA).

#include "cpu/alu.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

namespace {

// The ALU leaves these bits as they came in, so the models below copy them from the input F.
constexpr uint8_t kNeverComputed = FlagY | FlagX;  // bits 5 and 3

// Builds F from the six computed flags. Bits 5 and 3 stay clear, and callers add them.
uint8_t Flags(bool s, bool z, bool h, bool pv, bool n, bool c) {
  return uint8_t((s ? FlagS : 0) | (z ? FlagZ : 0) | (h ? FlagH : 0) | (pv ? FlagPV : 0) | (n ? FlagN : 0) |
                 (c ? FlagC : 0));
}

// A goes in the high byte of AF and F in the low byte.
TZ180Registers WithAF(uint8_t a, uint8_t f) {
  TZ180Registers r;
  r.AF = uint16_t(a << 8 | f);
  return r;
}

// Parity is true for an even count of one bits: 0x96 has four, and 0x7F has seven.
TEST(Alu, ParityCountsOneBits) {
  EXPECT_TRUE(alu::Parity(0x00));
  EXPECT_FALSE(alu::Parity(0x01));
  EXPECT_TRUE(alu::Parity(0x96));
  EXPECT_FALSE(alu::Parity(0x7F));
  for (unsigned v = 0; v < 256; ++v) EXPECT_EQ(alu::Parity(uint8_t(v)), std::popcount(v) % 2 == 0) << v;
}

// --- 8-bit arithmetic and logic ---------------------------------------------------

enum class TOp { Add, Adc, Sub, Sbc, Cp, And, Or, Xor, Tst };
// Indexed by the TOp value, for failure messages.
const char* const kOpNames[] = {"ADD", "ADC", "SUB", "SBC", "CP", "AND", "OR", "XOR", "TST"};

void Apply(TOp op, TZ180Registers& r, uint8_t v) {
  switch (op) {
    case TOp::Add: alu::Add8(r, v); break;
    case TOp::Adc: alu::Adc8(r, v); break;
    case TOp::Sub: alu::Sub8(r, v); break;
    case TOp::Sbc: alu::Sbc8(r, v); break;
    case TOp::Cp: alu::Cp8(r, v); break;
    case TOp::And: alu::And8(r, v); break;
    case TOp::Or: alu::Or8(r, v); break;
    case TOp::Xor: alu::Xor8(r, v); break;
    case TOp::Tst: alu::Tst8(r, v); break;
  }
}

// The flag rules as stated, with overflow as leaving the signed range.
TZ180Registers Model(TOp op, uint8_t a, uint8_t v, uint8_t f) {
  // Only ADC and SBC take the carry in from F.
  const int c = (op == TOp::Adc || op == TOp::Sbc) ? (f & FlagC) : 0;
  const int sa = int8_t(a), sv = int8_t(v);
  uint8_t res = a, flags = 0;
  switch (op) {
    case TOp::Add:
    case TOp::Adc: {
      res = uint8_t(a + v + c);
      // Overflow is taken as leaving -128..127: 0x7F + 0x01 is 127 + 1 = 128, so P/V is set.
      const int signedSum = sa + sv + c;
      flags = Flags(res & 0x80, res == 0, (a & 15) + (v & 15) + c > 15, signedSum < -128 || signedSum > 127,
                    false, a + v + c > 255);
      break;
    }
    case TOp::Sub:
    case TOp::Sbc:
    case TOp::Cp: {
      const uint8_t diff = uint8_t(a - v - c);
      const int signedDiff = sa - sv - c;
      // H is a borrow out of the low nibble, and C a borrow out of the byte, both counting the
      // carry in.
      flags = Flags(diff & 0x80, diff == 0, (a & 15) - (v & 15) - c < 0,
                    signedDiff < -128 || signedDiff > 127, true, a - v - c < 0);
      // CP sets the flags of the subtraction but keeps A.
      if (op != TOp::Cp) res = diff;
      break;
    }
    case TOp::And:
    case TOp::Or:
    case TOp::Xor:
    case TOp::Tst: {
      // TST computes AND but, like CP, keeps A.
      const uint8_t r = op == TOp::Or ? (a | v) : op == TOp::Xor ? (a ^ v) : (a & v);
      // H is set for AND and TST and clear for OR and XOR. P/V holds the parity of the result.
      const bool h = op == TOp::And || op == TOp::Tst;
      flags = Flags(r & 0x80, r == 0, h, std::popcount(unsigned(r)) % 2 == 0, false, false);
      if (op != TOp::Tst) res = r;
      break;
    }
  }
  return WithAF(res, uint8_t(flags | (f & kNeverComputed)));
}

TEST(Alu, ArithmeticAndLogicMatchTheFlagRulesForEveryOperandPair) {
  // The F inputs cover carry clear and set, and bits 5 and 3 clear and set, so carry-in and
  // pass-through are both checked.
  const uint8_t flagInputs[] = {0x00, 0x01, 0x28, 0x29, 0xFF, 0xD6};
  for (int o = 0; o <= int(TOp::Tst); ++o) {
    const TOp op = TOp(o);
    for (uint8_t f : flagInputs) {
      for (unsigned a = 0; a < 256; ++a) {
        for (unsigned v = 0; v < 256; ++v) {
          TZ180Registers r = WithAF(uint8_t(a), f);
          Apply(op, r, uint8_t(v));
          const TZ180Registers expected = Model(op, uint8_t(a), uint8_t(v), f);
          if (r.AF != expected.AF) {
            ADD_FAILURE() << kOpNames[o] << " A=" << a << " v=" << v << " F=" << unsigned(f) << ": AF "
                          << std::hex << r.AF << ", expected " << expected.AF;
            // Stops at the first mismatch, so a wrong rule gives one failure instead of hundreds
            // of thousands.
            return;
          }
        }
      }
    }
  }
}

TEST(Alu, ArithmeticWorkedExamples) {
  struct TRow {
    TOp Op;
    uint8_t A, V, F, AOut, FOut;
  };
  // Worked case: 0x80 + 0x80 is 0x100, so A = 0 with Z and C. As signed values, -128 + -128 = -256
  // overflows, so P/V is set, and the 0x28 in F is kept.
  const TRow rows[] = {
      {TOp::Add, 0x0F, 0x01, 0x00, 0x10, FlagH},
      {TOp::Add, 0x7F, 0x01, 0x00, 0x80, FlagS | FlagH | FlagPV},
      {TOp::Add, 0x80, 0x80, 0x28, 0x00, 0x28 | FlagZ | FlagPV | FlagC},
      {TOp::Adc, 0xFF, 0x00, FlagC, 0x00, FlagZ | FlagH | FlagC},
      {TOp::Sub, 0x00, 0x01, 0x00, 0xFF, FlagS | FlagH | FlagN | FlagC},
      {TOp::Sub, 0x80, 0x01, 0x00, 0x7F, FlagH | FlagPV | FlagN},
      {TOp::Sbc, 0x10, 0x0F, FlagC, 0x00, FlagZ | FlagH | FlagN},
      {TOp::Cp, 0x42, 0x42, FlagC | 0x28, 0x42, 0x28 | FlagZ | FlagN},
      {TOp::Cp, 0x01, 0x02, 0x00, 0x01, FlagS | FlagH | FlagN | FlagC},
      {TOp::And, 0xF0, 0x0F, FlagC, 0x00, FlagZ | FlagH | FlagPV},
      {TOp::Or, 0x80, 0x01, 0xFF, 0x81, 0x28 | FlagS | FlagPV},
      {TOp::Xor, 0xFF, 0xFF, 0xFF, 0x00, 0x28 | FlagZ | FlagPV},  // POP AF of FF, XOR A: F = 6C
      {TOp::Tst, 0x81, 0x80, 0x00, 0x81, FlagS | FlagH},
  };
  for (const TRow& row : rows) {
    TZ180Registers r = WithAF(row.A, row.F);
    Apply(row.Op, r, row.V);
    EXPECT_EQ(r.A(), row.AOut) << kOpNames[int(row.Op)] << " " << unsigned(row.A) << "," << unsigned(row.V);
    EXPECT_EQ(r.F(), row.FOut) << kOpNames[int(row.Op)] << " " << unsigned(row.A) << "," << unsigned(row.V);
  }
}

TEST(Alu, Alu8FieldSelectsTheOperation) {
  // 80-BF and C6-FE order: ADD ADC SUB SBC AND XOR OR CP.
  const TOp byField[8] = {TOp::Add, TOp::Adc, TOp::Sub, TOp::Sbc, TOp::And, TOp::Xor, TOp::Or, TOp::Cp};
  for (unsigned field = 0; field < 8; ++field) {
    // F = 0x01 sets carry in, so a wrong choice between ADD and ADC, or SUB and SBC, shows.
    TZ180Registers viaField = WithAF(0x9C, 0x01), direct = viaField;
    alu::Alu8(viaField, field, 0x6B);
    Apply(byField[field], direct, 0x6B);
    EXPECT_EQ(viaField.AF, direct.AF) << field;
  }
}

TEST(Alu, IncrementAndDecrementKeepCarry) {
  struct TRow {
    bool Dec;
    uint8_t V, F, VOut, FOut;
  };
  // Worked case: INC 0xFF gives 0 with Z and H, and keeps the incoming C. DEC 0x80 gives 0x7F with
  // P/V, since -128 - 1 leaves the signed range, and H from the low-nibble borrow.
  const TRow rows[] = {
      {false, 0xFF, FlagC, 0x00, FlagZ | FlagH | FlagC},
      {false, 0x7F, 0x28, 0x80, 0x28 | FlagS | FlagH | FlagPV},
      {false, 0x0E, FlagN, 0x0F, 0x00},
      {true, 0x80, 0x00, 0x7F, FlagH | FlagPV | FlagN},
      {true, 0x00, FlagC | 0x28, 0xFF, 0x28 | FlagS | FlagH | FlagN | FlagC},
      {true, 0x01, 0x00, 0x00, FlagZ | FlagN},
      {true, 0x10, FlagZ, 0x0F, FlagH | FlagN},
  };
  for (const TRow& row : rows) {
    TZ180Registers r = WithAF(0x5A, row.F);
    uint8_t v = row.V;
    row.Dec ? alu::Dec8(r, v) : alu::Inc8(r, v);
    EXPECT_EQ(v, row.VOut) << (row.Dec ? "DEC " : "INC ") << unsigned(row.V);
    EXPECT_EQ(r.F(), row.FOut) << (row.Dec ? "DEC " : "INC ") << unsigned(row.V);
    // INC and DEC act on the passed byte and leave A alone.
    EXPECT_EQ(r.A(), 0x5A);
  }
}

// --- Rotates, shifts and bits ------------------------------------------------------

using TShift = void (*)(TZ180Registers&, uint8_t&);

TEST(Alu, RotatesAndShifts) {
  struct TRow {
    const char* Name;
    TShift Op;
    uint8_t V, F, VOut, FOut;
  };
  // Worked cases: RLC 0x81 moves bit 7 into C and bit 0, giving 0x03, whose even parity sets P/V.
  // SRA keeps bit 7, so 0x80 becomes 0xC0. SRL 0xFF gives 0x7F, whose odd parity leaves P/V clear.
  const TRow rows[] = {
      {"RLC", alu::Rlc8, 0x81, 0x00, 0x03, FlagPV | FlagC},
      {"RLC", alu::Rlc8, 0x00, 0xFF, 0x00, 0x28 | FlagZ | FlagPV},
      {"RRC", alu::Rrc8, 0x01, 0x28, 0x80, 0x28 | FlagS | FlagC},
      {"RL", alu::Rl8, 0x80, FlagC, 0x01, FlagC},
      {"RL", alu::Rl8, 0x40, 0x00, 0x80, FlagS},
      {"RR", alu::Rr8, 0x01, 0x00, 0x00, FlagZ | FlagPV | FlagC},
      {"RR", alu::Rr8, 0x02, FlagC | FlagH | FlagN, 0x81, FlagS | FlagPV},
      {"SLA", alu::Sla8, 0xC1, 0x00, 0x82, FlagS | FlagPV | FlagC},
      {"SRA", alu::Sra8, 0x01, 0x00, 0x00, FlagZ | FlagPV | FlagC},
      {"SRA", alu::Sra8, 0x80, 0x00, 0xC0, FlagS | FlagPV},
      {"SRL", alu::Srl8, 0xFF, FlagS, 0x7F, FlagC},
      {"SRL", alu::Srl8, 0x80, 0x28, 0x40, 0x28},
  };
  for (const TRow& row : rows) {
    TZ180Registers r = WithAF(0x5A, row.F);
    uint8_t v = row.V;
    row.Op(r, v);
    EXPECT_EQ(v, row.VOut) << row.Name << " " << unsigned(row.V);
    EXPECT_EQ(r.F(), row.FOut) << row.Name << " " << unsigned(row.V);
    EXPECT_EQ(r.A(), 0x5A);
  }
}

TEST(Alu, ShiftFieldSelectsTheOperationAndRefusesField6) {
  // CB 00-3F order: RLC RRC RL RR SLA SRA (none) SRL.
  const TShift byField[8] = {alu::Rlc8, alu::Rrc8, alu::Rl8, alu::Rr8,
                             alu::Sla8, alu::Sra8, nullptr,  alu::Srl8};
  for (unsigned field = 0; field < 8; ++field) {
    // Steps of 37 give seven values, 0 to 222. F = 0x29 sets carry, so RL and RR shift a 1 in.
    for (unsigned value = 0; value < 256; value += 37) {
      TZ180Registers viaField = WithAF(0, 0x29), direct = viaField;
      uint8_t v1 = uint8_t(value), v2 = uint8_t(value);
      const bool done = alu::Shift8(viaField, field, v1);
      // Field 6 returns false and leaves both the value and AF untouched.
      if (byField[field] == nullptr) {
        EXPECT_FALSE(done);
        EXPECT_EQ(v1, value);
        EXPECT_EQ(viaField.AF, 0x0029);
        continue;
      }
      byField[field](direct, v2);
      EXPECT_TRUE(done);
      EXPECT_EQ(v1, v2) << field;
      EXPECT_EQ(viaField.AF, direct.AF) << field;
    }
  }
}

TEST(Alu, BitTestResetAndSet) {
  const uint8_t values[] = {0x00, 0xFF, 0xA5, 0x5A};
  const uint8_t flagInputs[] = {0x00, 0xFF, 0xA9};
  for (unsigned bit = 0; bit < 8; ++bit) {
    for (uint8_t v : values) {
      for (uint8_t f : flagInputs) {
        const bool set = (v >> bit) & 1;
        TZ180Registers r = WithAF(0x33, f);
        alu::TestBit(r, bit, v);
        // Z from the bit, H set, N clear; S, P/V, C and bits 5, 3 kept.
        const uint8_t kept = f & (FlagS | FlagPV | FlagC | kNeverComputed);
        EXPECT_EQ(r.F(), uint8_t(kept | FlagH | (set ? 0 : FlagZ))) << bit << " " << unsigned(v);

        uint8_t x = v;
        alu::ResetBit(r, bit, x);
        EXPECT_EQ(x, uint8_t(v & ~(1u << bit)));
        x = v;
        alu::SetBit(r, bit, x);
        EXPECT_EQ(x, uint8_t(v | (1u << bit)));
        // F still holds the result of the BIT test, which shows RES and SET leave it unchanged.
        EXPECT_EQ(r.F(), uint8_t(kept | FlagH | (set ? 0 : FlagZ))) << "RES and SET leave F";
      }
    }
  }
}

// --- 16-bit arithmetic -----------------------------------------------------------

TEST(Alu, Add16FamilyTouchesOnlyHNAndC) {
  struct TRow {
    uint16_t Target, V;
    uint8_t F;
    uint16_t Out;
    uint8_t FOut;
  };
  // Worked case: 0x0FFF + 1 carries out of bit 11, which sets H. F = 0xC6 loses only N (0x02),
  // giving 0xC4 | H. S, Z and P/V are kept.
  const TRow rows[] = {
      {0x0FFF, 0x0001, 0xC6, 0x1000, 0xC4 | FlagH},
      {0x8000, 0x8000, 0x2A, 0x0000, 0x28 | FlagC},
      {0xFFFF, 0x0001, 0x00, 0x0000, FlagH | FlagC},
      {0x1234, 0x1111, 0xFF, 0x2345, 0xFF & ~(FlagH | FlagN | FlagC)},
  };
  for (const TRow& row : rows) {
    TZ180Registers hl = WithAF(0, row.F), ix = hl, iy = hl;
    hl.HL = ix.IX = iy.IY = row.Target;
    alu::AddHL(hl, row.V);
    alu::AddIX(ix, row.V);
    alu::AddIY(iy, row.V);
    EXPECT_EQ(hl.HL, row.Out);
    EXPECT_EQ(ix.IX, row.Out);
    EXPECT_EQ(iy.IY, row.Out);
    EXPECT_EQ(hl.F(), row.FOut);
    EXPECT_EQ(ix.F(), row.FOut);
    EXPECT_EQ(iy.F(), row.FOut);
    // The IX and IY forms leave HL at its initial 0.
    EXPECT_EQ(ix.HL, 0);
    EXPECT_EQ(iy.HL, 0);
  }
}

TEST(Alu, AdcAndSbcHLWorkedExamples) {
  struct TRow {
    bool Sbc;
    uint16_t HL, V;
    uint8_t F;
    uint16_t Out;
    uint8_t FOut;
  };
  // Worked case: ADC 0xFFFF + 0 with carry wraps to 0 with Z, H and C. SBC 0x8000 - 1 overflows
  // from -32768 to 0x7FFF, which sets P/V.
  const TRow rows[] = {
      {false, 0xFFFF, 0x0000, FlagC, 0x0000, FlagZ | FlagH | FlagC},
      {false, 0x7FFF, 0x0001, 0x00, 0x8000, FlagS | FlagH | FlagPV},
      {false, 0x1234, 0x4321, 0x28 | FlagN, 0x5555, 0x28},
      {true, 0x0000, 0xFFFF, FlagC, 0x0000, FlagZ | FlagH | FlagN | FlagC},
      {true, 0x8000, 0x0001, 0x00, 0x7FFF, FlagH | FlagPV | FlagN},
      {true, 0x5555, 0x1111, 0x28, 0x4444, 0x28 | FlagN},
  };
  for (const TRow& row : rows) {
    TZ180Registers r = WithAF(0x77, row.F);
    r.HL = row.HL;
    row.Sbc ? alu::SbcHL(r, row.V) : alu::AdcHL(r, row.V);
    EXPECT_EQ(r.HL, row.Out) << (row.Sbc ? "SBC " : "ADC ") << row.HL << "," << row.V;
    EXPECT_EQ(r.F(), row.FOut) << (row.Sbc ? "SBC " : "ADC ") << row.HL << "," << row.V;
    EXPECT_EQ(r.A(), 0x77);
  }
}

TEST(Alu, AdcAndSbcHLMatchTheFlagRules) {
  // The fixed seed makes every run check the same 200000 triples.
  std::mt19937 random(180);
  for (int i = 0; i < 200000; ++i) {
    const uint16_t hl = uint16_t(random()), v = uint16_t(random());
    const uint8_t f = uint8_t(random());
    const int c = f & FlagC;
    const int shl = int16_t(hl), sv = int16_t(v);
    for (bool sbc : {false, true}) {
      TZ180Registers r = WithAF(0, f);
      r.HL = hl;
      sbc ? alu::SbcHL(r, v) : alu::AdcHL(r, v);
      const uint16_t res = uint16_t(sbc ? hl - v - c : hl + v + c);
      const int signedRes = sbc ? shl - sv - c : shl + sv + c;
      // For 16-bit operations, H is the carry or borrow out of bit 11, so only the low 12 bits are
      // compared.
      const bool h = sbc ? (hl & 0xFFF) - (v & 0xFFF) - c < 0 : (hl & 0xFFF) + (v & 0xFFF) + c > 0xFFF;
      const bool carry = sbc ? int(hl) - int(v) - c < 0 : int(hl) + int(v) + c > 0xFFFF;
      const uint8_t expected =
          uint8_t(Flags(res & 0x8000, res == 0, h, signedRes < -32768 || signedRes > 32767, sbc, carry) |
                  (f & kNeverComputed));
      ASSERT_EQ(r.HL, res) << (sbc ? "SBC " : "ADC ") << hl << "," << v << " c=" << c;
      ASSERT_EQ(r.F(), expected) << (sbc ? "SBC " : "ADC ") << hl << "," << v << " c=" << c;
    }
  }
}

// --- Accumulator operations --------------------------------------------------------

TEST(Alu, AccumulatorRotatesAndAdjustments) {
  using TAccOp = void (*)(TZ180Registers&);
  struct TRow {
    const char* Name;
    TAccOp Op;
    uint8_t A, F, AOut, FOut;
  };
  const TRow rows[] = {
      // Rotates: C from the bit shifted out, H = N = 0, S Z P/V kept.
      {"RLCA", alu::Rlca, 0x81, FlagS | FlagZ | FlagPV | FlagH, 0x03, FlagS | FlagZ | FlagPV | FlagC},
      {"RRCA", alu::Rrca, 0x01, FlagN, 0x80, FlagC},
      {"RLA", alu::Rla, 0x80, 0x28, 0x00, 0x28 | FlagC},
      {"RLA", alu::Rla, 0x00, FlagC, 0x01, 0x00},
      {"RRA", alu::Rra, 0x01, FlagC, 0x80, FlagC},
      {"RRA", alu::Rra, 0x02, FlagZ, 0x01, FlagZ},
      {"CPL", alu::Cpl, 0x5A, 0x29, 0xA5, 0x29 | FlagH | FlagN},
      // NEG: C = A != 0, P/V = A was 80, H from the low nibble.
      {"NEG", alu::Neg, 0x00, FlagC, 0x00, FlagZ | FlagN},
      {"NEG", alu::Neg, 0x80, 0x00, 0x80, FlagS | FlagPV | FlagN | FlagC},
      {"NEG", alu::Neg, 0x01, 0x28, 0xFF, 0x28 | FlagS | FlagH | FlagN | FlagC},
      {"NEG", alu::Neg, 0x10, 0x00, 0xF0, FlagS | FlagN | FlagC},
      {"SCF", alu::Scf, 0x12, FlagH | FlagN | FlagZ | 0x08, 0x12, FlagZ | FlagC | 0x08},
      {"CCF", alu::Ccf, 0x12, FlagC | FlagN, 0x12, FlagH},
      {"CCF", alu::Ccf, 0x12, FlagH | FlagS, 0x12, FlagS | FlagC},
      // DAA: N is read, never written; C set above 99 and never cleared.
      {"DAA", alu::Daa, 0x3C, 0x00, 0x42, FlagH | FlagPV},
      {"DAA", alu::Daa, 0x9A, 0x00, 0x00, FlagZ | FlagH | FlagPV | FlagC},
      {"DAA", alu::Daa, 0x12, FlagC | 0x28, 0x72, 0x28 | FlagPV | FlagC},
      {"DAA", alu::Daa, 0x0F, FlagH | FlagN, 0x09, FlagPV | FlagN},
      {"DAA", alu::Daa, 0xF0, FlagN | FlagC, 0x90, FlagS | FlagPV | FlagN | FlagC},
  };
  for (const TRow& row : rows) {
    TZ180Registers r = WithAF(row.A, row.F);
    r.HL = 0x1234;
    row.Op(r);
    EXPECT_EQ(r.A(), row.AOut) << row.Name << " " << unsigned(row.A);
    EXPECT_EQ(r.F(), row.FOut) << row.Name << " " << unsigned(row.A);
    // Accumulator operations must leave other registers alone.
    EXPECT_EQ(r.HL, 0x1234);
  }
}

// Packs 0 to 99 as two decimal digits, so 42 becomes 0x42.
uint8_t Bcd(int n) { return uint8_t((n / 10) << 4 | (n % 10)); }

// ADD/ADC or SUB/SBC of two packed decimal bytes followed by DAA gives the
// decimal result modulo 100 with C as the decimal carry or borrow.
TEST(Alu, DaaCorrectsEveryDecimalSumAndDifference) {
  // All 100 × 100 × 2 combinations, 20000 cases for each of addition and subtraction.
  for (int a = 0; a < 100; ++a) {
    for (int b = 0; b < 100; ++b) {
      for (int c = 0; c <= 1; ++c) {
        TZ180Registers add = WithAF(Bcd(a), uint8_t(c ? FlagC : 0));
        alu::Adc8(add, Bcd(b));
        alu::Daa(add);
        ASSERT_EQ(add.A(), Bcd((a + b + c) % 100)) << a << "+" << b << "+" << c;
        ASSERT_EQ(add.Flag(FlagC), a + b + c > 99) << a << "+" << b << "+" << c;
        ASSERT_FALSE(add.Flag(FlagN));
        ASSERT_EQ(add.Flag(FlagZ), (a + b + c) % 100 == 0);

        TZ180Registers sub = WithAF(Bcd(a), uint8_t(c ? FlagC : 0));
        alu::Sbc8(sub, Bcd(b));
        alu::Daa(sub);
        // Adding 200 keeps the remainder non-negative, since a - b - c reaches -100 at least.
        ASSERT_EQ(sub.A(), Bcd((a - b - c + 200) % 100)) << a << "-" << b << "-" << c;
        ASSERT_EQ(sub.Flag(FlagC), a - b - c < 0) << a << "-" << b << "-" << c;
        ASSERT_TRUE(sub.Flag(FlagN));
      }
    }
  }
}

TEST(Alu, InputFlagsComeFromTheValue) {
  struct TRow {
    uint8_t V, F, FOut;
  };
  // S, Z and P/V come from the value, with P/V as its parity. H and N are cleared, and C is kept.
  // For 0x03, the parity is even, so P/V is set, while the incoming S and Z are cleared.
  const TRow rows[] = {
      {0x00, FlagC | FlagH | FlagN, FlagZ | FlagPV | FlagC},
      {0x80, 0x28, 0x28 | FlagS},
      {0x03, FlagS | FlagZ, FlagPV},
  };
  for (const TRow& row : rows) {
    TZ180Registers r = WithAF(0x11, row.F);
    alu::InFlags(r, row.V);
    EXPECT_EQ(r.F(), row.FOut) << unsigned(row.V);
    EXPECT_EQ(r.A(), 0x11);
  }
}

}  // namespace
