#pragma once
// What the disassembler window shows, as plain values: the lines from an
// address on (labels on lines of their own, then address, bytes,
// instruction and clock cycles), where to start so that a given address
// shows with some lines above it, hit testing of the painted lines and the
// colours. Nothing here needs Qt.
//
// Code cannot be decoded backwards with certainty: the lines above an
// address are found by decoding forwards from a place known to start an
// instruction (the top of the view, a symbol) or, failing that, from a few
// bytes further back, where Z180 code falls into step within a few
// instructions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "debug/debugger.h"
#include "debug/disassembler.h"
#include "windows/inspection_format.h"

class TSymbolTable;

namespace DisassemblyColour {
inline constexpr TRgb ProgramCounterLine = InspectionColour::ProgramCounterCell;  // as in the memory editor
inline constexpr TRgb CursorLine{186, 230, 255};
inline constexpr TRgb Margin{236, 236, 236};
inline constexpr TRgb Breakpoint{211, 47, 47};
inline constexpr TRgb ProgramCounterArrow{46, 125, 50};
inline constexpr TRgb LabelText{21, 67, 160};
inline constexpr TRgb CyclesText{117, 117, 117};
inline constexpr TRgb UndefinedText{176, 0, 32};
}  // namespace DisassemblyColour

enum class EBreakMark : uint8_t { None, Enabled, Disabled };

struct TDisassemblyLine {
  bool IsLabel = false;  // a symbol's own line, above its instruction
  uint16_t Address = 0;
  std::string Label;         // label lines: "name:"
  TInstruction Instruction;  // instruction lines
  std::string AddressText, BytesText, CyclesText;
  bool AtProgramCounter = false;
  EBreakMark Breakpoint = EBreakMark::None;
};

// "6", or "9/6" when a condition decides (taken/not taken); empty for bytes
// the processor does not define.
std::string CyclesText(const TInstruction& instruction);
// "CD 45 01".
std::string BytesText(const TInstruction& instruction);

// The execution breakpoint mark at a logical address: an enabled one wins
// over a disabled one.
EBreakMark BreakMarkAt(uint16_t address, const std::vector<TBreakpoint>& breakpoints);

// `count` lines from the instruction at `top` on; a symbol's label line
// comes before its instruction (at the top too). Addresses wrap at FFFF, but
// no instruction runs across it: a line always starts at 0000.
std::vector<TDisassemblyLine> DisassemblyLines(uint16_t top, size_t count, const TByteReader& read,
                                               const TSymbolTable* symbols, uint16_t programCounter,
                                               const std::vector<TBreakpoint>& breakpoints);

// Up to `count` instruction addresses right before `target`, oldest first,
// decoded forwards from `known` (an address known to start an instruction,
// such as the view's top), else from the nearest symbol, else from a few
// bytes back. Empty when nothing decodes into `target`.
std::vector<uint16_t> InstructionsBefore(uint16_t target, size_t count, const TByteReader& read,
                                         const TSymbolTable* symbols,
                                         std::optional<uint16_t> known = std::nullopt);

// The top address that shows `target` with up to `before` instructions above.
uint16_t TopAround(uint16_t target, size_t before, const TByteReader& read, const TSymbolTable* symbols,
                   std::optional<uint16_t> known = std::nullopt);

// The line index that holds the instruction at `address`, or -1.
int LineOfAddress(const std::vector<TDisassemblyLine>& lines, uint16_t address);

// Where a point of the view lies: which line, and whether in the margin
// where the breakpoint marks are.
struct TDisassemblyGeometry {
  int LineHeight = 16;
  int MarginWidth = 18;
};
struct TDisassemblyHit {
  int Line = -1;  // -1: below the last line
  bool InMargin = false;
};
TDisassemblyHit HitTest(const TDisassemblyGeometry& geometry, int x, int y, size_t lineCount);
// The instruction a click on a line means: the line's own, or for a label
// line the instruction under it.
std::optional<uint16_t> InstructionAddressOfLine(const std::vector<TDisassemblyLine>& lines, int line);
