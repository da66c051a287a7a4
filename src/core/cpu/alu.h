#pragma once
// The shared arithmetic, logic, rotate, shift and bit operations of the Z180
// and the flag rules of every flag-setting instruction. Each operation writes
// only the flags it defines; bits 5 and 3 of F are never computed and keep
// whatever F last received as a whole byte.

#include <cstdint>

#include "cpu/registers.h"

namespace alu {

// Even number of one bits.
constexpr bool Parity(uint8_t v) {
  v ^= v >> 4;
  v ^= v >> 2;
  v ^= v >> 1;
  return (v & 1) == 0;
}

// S, Z and P/V of every byte, looked up: one load instead of the parity's
// shift-and-fold chain on the logic, shift and I/O paths.
struct TFlagTables {
  uint8_t Sz[256];
  uint8_t Szp[256];
};
constexpr TFlagTables MakeFlagTables() {
  TFlagTables t{};
  for (unsigned v = 0; v < 256; ++v) {
    t.Sz[v] = uint8_t((v & FlagS) | (v == 0 ? FlagZ : 0));
    t.Szp[v] = uint8_t(t.Sz[v] | (Parity(uint8_t(v)) ? FlagPV : 0));
  }
  return t;
}
inline constexpr TFlagTables kFlagTables = MakeFlagTables();

inline uint8_t SZ(uint8_t r) { return kFlagTables.Sz[r]; }
inline uint8_t SZP(uint8_t r) { return kFlagTables.Szp[r]; }

// Replaces the flags named in `mask` by `value` (which holds no other bits),
// keeping every other bit of F.
inline void PutFlags(TZ180Registers& r, uint8_t mask, uint8_t value) {
  r.AF = uint16_t((r.AF & ~unsigned(mask)) | value);
}

constexpr uint8_t kAllFlags = FlagS | FlagZ | FlagH | FlagPV | FlagN | FlagC;

// A and all six flags in one store; bits 5 and 3 of F stay. `a` may carry
// bits above 7 (a sum's carry), which fall off.
inline void SetAWithFlags(TZ180Registers& r, unsigned a, unsigned f) {
  r.AF = uint16_t((a << 8) | (r.AF & (FlagY | FlagX)) | f);
}

// The half carry is bit 4 of a ^ v ^ result (the carry or borrow into that
// bit), the overflow the sign bit of (a ^ result) & (v' ^ result), where v'
// is v for an addition and ~v for a subtraction; the carry or borrow out is
// bit 8 of the unsigned result.
inline void Add8(TZ180Registers& r, uint8_t v, unsigned carry = 0) {
  const unsigned a = r.A();
  const unsigned sum = a + v + carry;
  const unsigned f =
      SZ(uint8_t(sum)) | ((a ^ v ^ sum) & FlagH) | (((a ^ sum) & (v ^ sum) & 0x80) >> 5) | (sum >> 8);
  SetAWithFlags(r, sum, f);
}

inline void Adc8(TZ180Registers& r, uint8_t v) { Add8(r, v, r.AF & FlagC); }

// A - v - carry with the subtract flags; returns the flags and the result
// (bits 0-7) without storing either.
inline unsigned SubFlags(unsigned a, uint8_t v, unsigned carry) {
  const unsigned diff = a - v - carry;
  return SZ(uint8_t(diff)) | FlagN | ((a ^ v ^ diff) & FlagH) | (((a ^ v) & (a ^ diff) & 0x80) >> 5) |
         ((diff >> 8) & FlagC);
}

inline void Sub8(TZ180Registers& r, uint8_t v) {
  const unsigned a = r.A();
  SetAWithFlags(r, a - v, SubFlags(a, v, 0));
}
inline void Sbc8(TZ180Registers& r, uint8_t v) {
  const unsigned a = r.A(), c = r.AF & FlagC;
  SetAWithFlags(r, a - v - c, SubFlags(a, v, c));
}
inline void Cp8(TZ180Registers& r, uint8_t v) { PutFlags(r, kAllFlags, uint8_t(SubFlags(r.A(), v, 0))); }

inline void And8(TZ180Registers& r, uint8_t v) {
  const uint8_t res = r.A() & v;
  SetAWithFlags(r, res, SZP(res) | FlagH);
}
inline void Or8(TZ180Registers& r, uint8_t v) {
  const uint8_t res = r.A() | v;
  SetAWithFlags(r, res, SZP(res));
}
inline void Xor8(TZ180Registers& r, uint8_t v) {
  const uint8_t res = r.A() ^ v;
  SetAWithFlags(r, res, SZP(res));
}
inline void Tst8(TZ180Registers& r, uint8_t v) { PutFlags(r, kAllFlags, uint8_t(SZP(r.A() & v) | FlagH)); }

// The ALU operation field of 80-BF and the immediate forms C6-FE:
// ADD, ADC, SUB, SBC, AND, XOR, OR, CP.
inline void Alu8(TZ180Registers& r, unsigned op, uint8_t v) {
  switch (op & 7) {
    case 0: Add8(r, v); break;
    case 1: Adc8(r, v); break;
    case 2: Sub8(r, v); break;
    case 3: Sbc8(r, v); break;
    case 4: And8(r, v); break;
    case 5: Xor8(r, v); break;
    case 6: Or8(r, v); break;
    default: Cp8(r, v); break;
  }
}

inline void Inc8(TZ180Registers& r, uint8_t& v) {
  const uint8_t res = uint8_t(v + 1);
  const unsigned f = SZ(res) | ((v ^ res) & FlagH) | (res == 0x80 ? FlagPV : 0);
  v = res;
  PutFlags(r, FlagS | FlagZ | FlagH | FlagPV | FlagN, uint8_t(f));
}

inline void Dec8(TZ180Registers& r, uint8_t& v) {
  const uint8_t res = uint8_t(v - 1);
  const unsigned f = SZ(res) | FlagN | ((v ^ res) & FlagH) | (res == 0x7F ? FlagPV : 0);
  v = res;
  PutFlags(r, FlagS | FlagZ | FlagH | FlagPV | FlagN, uint8_t(f));
}

// Rotates and shifts of the CB page: S, Z, P/V from the result, H = N = 0.
inline void ShiftResult(TZ180Registers& r, uint8_t& v, uint8_t res, bool carry) {
  v = res;
  PutFlags(r, kAllFlags, uint8_t(SZP(res) | (carry ? FlagC : 0)));
}
inline void Rlc8(TZ180Registers& r, uint8_t& v) { ShiftResult(r, v, uint8_t((v << 1) | (v >> 7)), v & 0x80); }
inline void Rrc8(TZ180Registers& r, uint8_t& v) { ShiftResult(r, v, uint8_t((v >> 1) | (v << 7)), v & 0x01); }
inline void Rl8(TZ180Registers& r, uint8_t& v) {
  ShiftResult(r, v, uint8_t((v << 1) | (r.Flag(FlagC) ? 1 : 0)), v & 0x80);
}
inline void Rr8(TZ180Registers& r, uint8_t& v) {
  ShiftResult(r, v, uint8_t((v >> 1) | (r.Flag(FlagC) ? 0x80 : 0)), v & 0x01);
}
inline void Sla8(TZ180Registers& r, uint8_t& v) { ShiftResult(r, v, uint8_t(v << 1), v & 0x80); }
inline void Sra8(TZ180Registers& r, uint8_t& v) {
  ShiftResult(r, v, uint8_t((v >> 1) | (v & 0x80)), v & 0x01);
}
inline void Srl8(TZ180Registers& r, uint8_t& v) { ShiftResult(r, v, uint8_t(v >> 1), v & 0x01); }

// The rotate/shift field of CB 00-3F. Field 6 has no operation (it traps);
// returns false for it and leaves everything unchanged.
inline bool Shift8(TZ180Registers& r, unsigned op, uint8_t& v) {
  switch (op & 7) {
    case 0: Rlc8(r, v); return true;
    case 1: Rrc8(r, v); return true;
    case 2: Rl8(r, v); return true;
    case 3: Rr8(r, v); return true;
    case 4: Sla8(r, v); return true;
    case 5: Sra8(r, v); return true;
    case 7: Srl8(r, v); return true;
    default: return false;
  }
}

inline void TestBit(TZ180Registers& r, unsigned bit, uint8_t v) {
  PutFlags(r, FlagZ | FlagH | FlagN, uint8_t(FlagH | ((v >> (bit & 7)) & 1 ? 0 : FlagZ)));
}
inline void ResetBit(TZ180Registers&, unsigned bit, uint8_t& v) { v = uint8_t(v & ~(1u << (bit & 7))); }
inline void SetBit(TZ180Registers&, unsigned bit, uint8_t& v) { v = uint8_t(v | (1u << (bit & 7))); }

// ADD HL/IX/IY,rr: H from bit 11, C from bit 15, N = 0; S, Z, P/V unchanged.
inline void Add16(TZ180Registers& r, uint16_t& target, uint16_t v) {
  const uint32_t sum = uint32_t(target) + v;
  uint8_t f = 0;
  if ((target & 0x0FFF) + (v & 0x0FFF) > 0x0FFF) f |= FlagH;
  if (sum > 0xFFFF) f |= FlagC;
  target = uint16_t(sum);
  PutFlags(r, FlagH | FlagN | FlagC, f);
}
inline void AddHL(TZ180Registers& r, uint16_t v) { Add16(r, r.HL, v); }
inline void AddIX(TZ180Registers& r, uint16_t v) { Add16(r, r.IX, v); }
inline void AddIY(TZ180Registers& r, uint16_t v) { Add16(r, r.IY, v); }

inline void AdcHL(TZ180Registers& r, uint16_t v) {
  const unsigned c = r.Flag(FlagC) ? 1 : 0;
  const unsigned hl = r.HL;
  const uint32_t sum = hl + v + c;
  const uint16_t res = uint16_t(sum);
  uint8_t f = 0;
  if (res & 0x8000) f |= FlagS;
  if (res == 0) f |= FlagZ;
  if ((hl & 0x0FFF) + (v & 0x0FFF) + c > 0x0FFF) f |= FlagH;
  if (~(hl ^ v) & (hl ^ res) & 0x8000) f |= FlagPV;
  if (sum > 0xFFFF) f |= FlagC;
  r.HL = res;
  PutFlags(r, kAllFlags, f);
}

inline void SbcHL(TZ180Registers& r, uint16_t v) {
  const int c = r.Flag(FlagC) ? 1 : 0;
  const int hl = r.HL;
  const int diff = hl - v - c;
  const uint16_t res = uint16_t(diff);
  uint8_t f = FlagN;
  if (res & 0x8000) f |= FlagS;
  if (res == 0) f |= FlagZ;
  if ((hl & 0x0FFF) - (v & 0x0FFF) - c < 0) f |= FlagH;
  if ((hl ^ v) & (hl ^ res) & 0x8000) f |= FlagPV;
  if (diff < 0) f |= FlagC;
  r.HL = res;
  PutFlags(r, kAllFlags, f);
}

// Accumulator rotates 07, 0F, 17, 1F: C from the bit shifted out, H = N = 0.
inline void RotateA(TZ180Registers& r, uint8_t res, bool carry) {
  r.SetA(res);
  PutFlags(r, FlagH | FlagN | FlagC, carry ? FlagC : 0);
}
inline void Rlca(TZ180Registers& r) {
  const uint8_t a = r.A();
  RotateA(r, uint8_t((a << 1) | (a >> 7)), a & 0x80);
}
inline void Rrca(TZ180Registers& r) {
  const uint8_t a = r.A();
  RotateA(r, uint8_t((a >> 1) | (a << 7)), a & 0x01);
}
inline void Rla(TZ180Registers& r) {
  const uint8_t a = r.A();
  RotateA(r, uint8_t((a << 1) | (r.Flag(FlagC) ? 1 : 0)), a & 0x80);
}
inline void Rra(TZ180Registers& r) {
  const uint8_t a = r.A();
  RotateA(r, uint8_t((a >> 1) | (r.Flag(FlagC) ? 0x80 : 0)), a & 0x01);
}

inline void Cpl(TZ180Registers& r) {
  r.SetA(uint8_t(~r.A()));
  PutFlags(r, FlagH | FlagN, FlagH | FlagN);
}
inline void Neg(TZ180Registers& r) {
  const uint8_t a = r.A();
  const uint8_t res = uint8_t(0 - a);
  uint8_t f = uint8_t(SZ(res) | FlagN);
  if (a != 0) f |= FlagC;
  if (a == 0x80) f |= FlagPV;
  if (a & 0x0F) f |= FlagH;
  r.SetA(res);
  PutFlags(r, kAllFlags, f);
}
inline void Scf(TZ180Registers& r) { PutFlags(r, FlagH | FlagN | FlagC, FlagC); }
inline void Ccf(TZ180Registers& r) {
  const bool c = r.Flag(FlagC);
  PutFlags(r, FlagH | FlagN | FlagC, uint8_t((c ? FlagH : 0) | (c ? 0 : FlagC)));
}

// DAA reads N and never writes it; C is set above 0x99 and never cleared.
inline void Daa(TZ180Registers& r) {
  const uint8_t a = r.A();
  uint8_t corr = 0;
  if (r.Flag(FlagH) || (a & 0x0F) > 9) corr |= 0x06;
  if (r.Flag(FlagC) || a > 0x99) corr |= 0x60;
  uint8_t f = r.F() & (FlagC | FlagN);
  if (a > 0x99) f |= FlagC;
  uint8_t res;
  if (r.Flag(FlagN)) {
    if ((a & 0x0F) < (corr & 0x0F)) f |= FlagH;
    res = uint8_t(a - corr);
  } else {
    if ((a & 0x0F) + (corr & 0x0F) > 0x0F) f |= FlagH;
    res = uint8_t(a + corr);
  }
  f |= SZP(res);
  r.SetA(res);
  PutFlags(r, kAllFlags, f);
}

// RLD / RRD, LD A,I / LD A,R, IN r,(C) and IN0: S, Z, P/V from a value, H = N = 0,
// C unchanged. (LD A,I and LD A,R put IFF2 into P/V instead of the parity.)
inline void InFlags(TZ180Registers& r, uint8_t v) {
  PutFlags(r, FlagS | FlagZ | FlagH | FlagPV | FlagN, SZP(v));
}

}  // namespace alu
