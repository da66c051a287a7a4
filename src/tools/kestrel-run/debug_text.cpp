/*
 * Builds kestrel-run's debugging text from disassembled instructions, registers, stop reasons and
 * memory bytes. Trace and code lines share InstructionColumns, which lays out logical PC, physical
 * PC, bytes and disassembly in padded columns. Addresses get a symbol name through Named whenever
 * a symbol table is given, and a null table leaves plain hexadecimal.
 */
#include "debug_text.h"

#include <cstdio>

#include "debug/symbol_table.h"

namespace {

// Zero-padded to at least `digits` digits, while a wider value keeps every digit: Hex(0x12345, 4)
// gives "12345".
std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, unsigned(value));
  return text;
}

// An address with its name, when it has one: "0123 (main)" or "0125 (main+2)".
std::string Named(uint32_t address, int digits, const TSymbolTable* symbols) {
  std::string text = Hex(address, digits);
  if (!symbols) return text;
  // Nearest is asked with 0xFF as its second argument; the offset from the name is appended in hex
  // without padding.
  if (const auto near = symbols->Nearest(address, 0xFF)) {
    // Appended piece by piece: GCC 12 warns wrongly about "literal" + string.
    text.append(" (").append(*near->Name);
    if (near->Offset) text.append("+").append(Hex(near->Offset, 1));
    text.append(")");
  }
  return text;
}

// Always adds one trailing space, even when the text already reaches or passes `width`, so columns
// never run together; long text is not cut.
std::string Pad(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text + " ";
}

// PC, physical PC, bytes and disassembly, the shared start of trace and code lines.
std::string InstructionColumns(uint16_t pc, uint32_t physical, const TInstruction& in,
                               const TSymbolTable* symbols) {
  std::string bytes;
  for (int i = 0; i < in.Length; ++i) bytes.append(i ? " " : "").append(Hex(in.Bytes[size_t(i)], 2));
  std::string text = in.Text;
  if (symbols)
    if (const std::string* label = symbols->NameAt(pc))
      text = std::string(*label).append(": ").append(in.Text);
  return Hex(pc, 4) + " " + Hex(physical, 5) + "  " + Pad(bytes, 11) + Pad(text, 30);
}

}  // namespace

std::string FormatRegisters(const TZ180Registers& r) {
  return "AF=" + Hex(r.AF, 4) + " BC=" + Hex(r.BC, 4) + " DE=" + Hex(r.DE, 4) + " HL=" + Hex(r.HL, 4) +
         " IX=" + Hex(r.IX, 4) + " IY=" + Hex(r.IY, 4) + " SP=" + Hex(r.SP, 4);
}

std::string FormatTraceLine(const THistoryEntry& entry, const TSymbolTable* symbols) {
  const TInstruction in = Disassemble(
      entry.Pc,
      [&](uint16_t address) {
        // The offset is taken in 16 bits, so an instruction that runs past FFFF to 0000 still
        // reads its own recorded bytes; bytes past the recorded length read as 0.
        const uint16_t offset = uint16_t(address - entry.Pc);
        return offset < entry.Length ? entry.Bytes[offset] : uint8_t(0);
      },
      symbols);
  char clocks[24];
  std::snprintf(clocks, sizeof clocks, "%12llu  ", static_cast<unsigned long long>(entry.Clocks));
  return clocks + InstructionColumns(entry.Pc, entry.PhysicalPc, in, symbols) + FormatRegisters(entry.After);
}

std::string FormatCode(uint16_t pc, int count, const TByteReader& read,
                       const std::function<uint32_t(uint16_t)>& physical, const TSymbolTable* symbols) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const TInstruction in = Disassemble(pc, read, symbols);
    std::string line = InstructionColumns(pc, physical(pc), in, symbols);
    // Pad leaves trailing spaces that a code listing does not need; trace lines keep them because
    // the registers follow.
    line.erase(line.find_last_not_of(' ') + 1);
    text += "  " + line + "\n";
    pc = in.NextAddress();
  }
  return text;
}

std::string StopText(const TDebugStop& stop, EBreakKind kind, const TSymbolTable* symbols) {
  switch (stop.Reason) {
    case EStopReason::Breakpoint: return "breakpoint at " + Named(stop.Pc, 4, symbols);
    case EStopReason::Watchpoint: {
      // Any access other than a write is reported as a read.
      const bool write = stop.Access == AccessWrite;
      // Ports print in 4 digits without a name, memory addresses in 5 digits with one.
      const bool io = kind == EBreakKind::Io;
      std::string text = std::string("watchpoint: ") + (write ? "write of " : "read of ") +
                         Hex(stop.Value, 2) + (write ? " to " : " from ") +
                         (io ? "port " + Hex(stop.Address, 4) : Named(stop.Address, 5, symbols));
      if (stop.ByDma)
        text += " by DMA";
      else if (stop.InstructionPc)
        text += " by the instruction at " + Named(*stop.InstructionPc, 4, symbols);
      else
        text += " while accepting an interrupt";
      return text + ", next instruction at " + Named(stop.Pc, 4, symbols);
    }
    case EStopReason::Interrupt: return "interrupt accepted, handler at " + Named(stop.Pc, 4, symbols);
    case EStopReason::Trap:
      return std::string("TRAP (undefined instruction") +
             (stop.InstructionPc ? " at " + Named(*stop.InstructionPc, 4, symbols) : "") + "), now at " +
             Named(stop.Pc, 4, symbols);
    case EStopReason::StepDone: return "stopped at " + Named(stop.Pc, 4, symbols);
  }
  return {};
}

std::string FormatDump(const TAddressRange& range, const TByteReader& read) {
  std::string text;
  // Each row starts 16 past the previous one and the last row stops at range.Last, so 100-117
  // gives a full row at 100 and an 8-byte row at 110.
  for (uint32_t row = range.First; row <= range.Last; row += 16) {
    std::string hex, ascii;
    for (uint32_t a = row; a < row + 16 && a <= range.Last; ++a) {
      const uint8_t b = read(uint16_t(a));
      hex.append(a == row + 8 ? "  " : " ").append(Hex(b, 2));
      ascii.push_back(b >= 0x20 && b < 0x7F ? char(b) : '.');
    }
    // 49 is 16 bytes at three characters each plus the extra space before the ninth byte, so the
    // ASCII column of a short last row lines up with full rows.
    text += Hex(row, 4) + Pad(hex, 49) + " |" + ascii + "|\n";
  }
  return text;
}
