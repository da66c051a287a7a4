#pragma once
// The Z180 core register file. Pairs are stored as 16-bit words; the 8-bit
// registers are views onto them, so both views can never disagree.

#include <cstdint>

enum : uint8_t {
  FlagS = 0x80,
  FlagZ = 0x40,
  FlagY = 0x20,  // bit 5: never computed, kept from the last whole-byte load of F
  FlagH = 0x10,
  FlagX = 0x08,  // bit 3: likewise
  FlagPV = 0x04,
  FlagN = 0x02,
  FlagC = 0x01,
};

struct TZ180Registers {
  uint16_t AF = 0, BC = 0, DE = 0, HL = 0;
  uint16_t AF_ = 0, BC_ = 0, DE_ = 0, HL_ = 0;  // alternate set, swapped as words
  uint16_t IX = 0, IY = 0, SP = 0, PC = 0;
  uint8_t I = 0, R = 0;

  uint8_t A() const { return uint8_t(AF >> 8); }
  uint8_t F() const { return uint8_t(AF); }
  uint8_t B() const { return uint8_t(BC >> 8); }
  uint8_t C() const { return uint8_t(BC); }
  uint8_t D() const { return uint8_t(DE >> 8); }
  uint8_t E() const { return uint8_t(DE); }
  uint8_t H() const { return uint8_t(HL >> 8); }
  uint8_t L() const { return uint8_t(HL); }

  void SetA(uint8_t v) { AF = uint16_t((AF & 0x00FF) | (v << 8)); }
  void SetF(uint8_t v) { AF = uint16_t((AF & 0xFF00) | v); }
  void SetB(uint8_t v) { BC = uint16_t((BC & 0x00FF) | (v << 8)); }
  void SetC(uint8_t v) { BC = uint16_t((BC & 0xFF00) | v); }
  void SetD(uint8_t v) { DE = uint16_t((DE & 0x00FF) | (v << 8)); }
  void SetE(uint8_t v) { DE = uint16_t((DE & 0xFF00) | v); }
  void SetH(uint8_t v) { HL = uint16_t((HL & 0x00FF) | (v << 8)); }
  void SetL(uint8_t v) { HL = uint16_t((HL & 0xFF00) | v); }

  // The r field of an opcode: 0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A. Index 6 is
  // the memory operand (HL) and is the caller's business.
  uint8_t Get8(unsigned r) const {
    switch (r & 7) {
      case 0: return B();
      case 1: return C();
      case 2: return D();
      case 3: return E();
      case 4: return H();
      case 5: return L();
      case 7: return A();
      default: return 0xFF;
    }
  }
  void Set8(unsigned r, uint8_t v) {
    switch (r & 7) {
      case 0: SetB(v); break;
      case 1: SetC(v); break;
      case 2: SetD(v); break;
      case 3: SetE(v); break;
      case 4: SetH(v); break;
      case 5: SetL(v); break;
      case 7: SetA(v); break;
      default: break;
    }
  }

  bool Flag(uint8_t mask) const { return (AF & mask) != 0; }
};
