#pragma once
// The Z180 disassembler: one instruction at a logical address, read through a
// callback so callers can read through the MMU without side effects. Text is
// GNU as syntax for -march=z180; sequences the processor does not define (it
// traps on them) come out as data bytes, never as a guessed instruction.
// Cycle counts come from the processor's own tables.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class TSymbolTable;

// Reads one byte at a logical address; must not change the machine.
using TByteReader = std::function<uint8_t(uint16_t address)>;

// What an instruction does to the flow of the program.
enum class EFlow : uint8_t {
  Next,    // goes on with the next instruction
  Jump,    // JP, JR, DJNZ, JP (HL)/(IX)/(IY)
  Call,    // CALL and RST: a return comes back after it
  Return,  // RET, RETI, RETN
  Repeat,  // a block instruction that may go round again (LDIR, OTIMR, ...)
  Halt,    // HALT and SLP: nothing more until an interrupt
  Trap,    // undefined: the processor traps to 0x0000
};

struct TInstruction {
  uint16_t Address = 0;
  uint8_t Length = 1;  // 1 to 4 bytes
  std::array<uint8_t, 4> Bytes{};
  bool Defined = true;  // false: shown as data, the processor traps on it
  std::string Text;     // e.g. "ld a,(ix+5)", "defb 0xed, 0x70"
  EFlow Flow = EFlow::Next;
  // The flow change depends on a condition (JP cc, JR cc, CALL cc, RET cc,
  // DJNZ, a repeating block instruction): it may also fall through.
  bool Conditional = false;
  // Where the instruction may go besides the next one, when that is known
  // from the bytes alone (jump, call and RST targets, relative targets
  // resolved, a block instruction's own address, 0x0000 for a trap). A
  // return or JP (HL) has none.
  bool HasTarget = false;
  uint16_t Target = 0;
  // Base cycles from the processor's tables, wait states not included:
  // Taken when the condition holds (jump, call or return made, block
  // instruction repeats), NotTaken otherwise; equal for unconditional
  // instructions. 0 for an undefined sequence (the trap counts its own).
  uint8_t MachineCycles = 0, ClockCycles = 0;
  uint8_t MachineCyclesNotTaken = 0, ClockCyclesNotTaken = 0;

  uint16_t NextAddress() const { return uint16_t(Address + Length); }
};

// Decodes the instruction at `address`. With a symbol table, jump targets and
// memory operand addresses that have a name show the name.
TInstruction Disassemble(uint16_t address, const TByteReader& read, const TSymbolTable* symbols = nullptr);
// The same for a listing of the 64 KB, which ends at FFFF and begins again at
// 0000: an instruction that would run across FFFF comes out as its bytes up
// to FFFF, as data (not Defined, flow Next), so a line starts at 0000.
TInstruction DisassembleNoWrap(uint16_t address, const TByteReader& read,
                               const TSymbolTable* symbols = nullptr);

// A listing of [first, first + size) that GNU as (-march=z180) assembles back
// into the same bytes when linked at `first`: names of the table become
// labels (or equates when they do not fall on an instruction), relative
// targets without a label are written relative to the instruction (".+5"),
// and each line carries its address and bytes in a comment. An instruction
// that would run past the end is shown as data bytes.
std::string FormatListing(uint16_t first, uint32_t size, const TByteReader& read,
                          const TSymbolTable* symbols = nullptr);
