#pragma once
// Opcode field decoding shared by the instruction executors.
//
// An opcode byte splits into x = bits 7-6, y = bits 5-3, z = bits 2-0, and
// p = bits 5-4 (y / 2). The handlers are templates on the opcode byte, so the
// fields are compile-time constants: each case of a dispatch switch becomes
// straight-line code for that one opcode, while the source decodes the
// regular blocks by their fields once.

#include <cstdint>

#include "cpu/registers.h"

namespace decode {

constexpr unsigned X(uint8_t op) { return op >> 6; }
constexpr unsigned Y(uint8_t op) { return (op >> 3) & 7; }
constexpr unsigned Z(uint8_t op) { return op & 7; }
constexpr unsigned P(uint8_t op) { return (op >> 4) & 3; }

// The r field value that names the memory operand (HL) instead of a register.
constexpr unsigned kMemoryOperand = 6;

// rr field: BC, DE, HL, SP.
inline uint16_t& RegisterPair(TZ180Registers& r, unsigned p) {
  switch (p & 3) {
    case 0: return r.BC;
    case 1: return r.DE;
    case 2: return r.HL;
    default: return r.SP;
  }
}

// qq field of PUSH and POP: BC, DE, HL, AF.
inline uint16_t& StackPair(TZ180Registers& r, unsigned p) {
  switch (p & 3) {
    case 0: return r.BC;
    case 1: return r.DE;
    case 2: return r.HL;
    default: return r.AF;
  }
}

// cc field: NZ, Z, NC, C, PO, PE, P, M. Even fields test for a clear flag,
// odd fields for a set one.
inline bool Condition(const TZ180Registers& r, unsigned cc) {
  constexpr uint8_t kFlag[4] = {FlagZ, FlagC, FlagPV, FlagS};
  return r.Flag(kFlag[(cc >> 1) & 3]) == ((cc & 1) != 0);
}

}  // namespace decode

// Dispatch helpers: one switch case per opcode, calling the handler template
// instantiated for that opcode byte. `Handler` takes the processor by
// reference and is expanded inside a member function of TZ180Cpu.
#define KESTREL_OP(op, Handler) \
  case (op): Handler<(op)>(*this); break;

// Eight consecutive opcodes sharing one handler (one z-field row).
// clang-format off
#define KESTREL_OPS8(base, Handler)                                 \
  KESTREL_OP((base) + 0, Handler) KESTREL_OP((base) + 1, Handler)   \
  KESTREL_OP((base) + 2, Handler) KESTREL_OP((base) + 3, Handler)   \
  KESTREL_OP((base) + 4, Handler) KESTREL_OP((base) + 5, Handler)   \
  KESTREL_OP((base) + 6, Handler) KESTREL_OP((base) + 7, Handler)
// clang-format on

// Sixteen consecutive opcodes sharing one handler (one row of the tables).
#define KESTREL_OPS16(base, Handler) KESTREL_OPS8((base), Handler) KESTREL_OPS8((base) + 8, Handler)
