#include "windows/disassembly_format.h"

#include <algorithm>

#include "debug/symbol_table.h"

namespace {

// How far back a symbol or the view's top may lie and still be decoded from.
constexpr uint32_t AnchorReach = 0x400;

uint16_t Distance(uint16_t from, uint16_t to) { return uint16_t(to - from); }

// The instruction starts from `from` up to `target`; complete only when the
// last instruction ends exactly on `target`.
bool DecodeUpTo(uint16_t from, uint16_t target, const TByteReader& read, std::vector<uint16_t>& starts) {
  starts.clear();
  const uint16_t span = Distance(from, target);
  uint16_t address = from;
  while (Distance(from, address) < span) {
    starts.push_back(address);
    const uint8_t length = DisassembleNoWrap(address, read).Length;
    // An instruction that runs across the end of the span missed the target.
    if (Distance(from, uint16_t(address + length)) > span || uint16_t(address + length) == from) return false;
    address = uint16_t(address + length);
  }
  return address == target;
}

std::vector<uint16_t> LastOf(std::vector<uint16_t> starts, size_t count) {
  if (starts.size() > count) starts.erase(starts.begin(), starts.end() - std::ptrdiff_t(count));
  return starts;
}

}  // namespace

std::string CyclesText(const TInstruction& instruction) {
  if (!instruction.Defined) return {};
  std::string text = std::to_string(instruction.ClockCycles);
  if (instruction.ClockCyclesNotTaken != instruction.ClockCycles)
    text.append("/").append(std::to_string(instruction.ClockCyclesNotTaken));
  return text;
}

std::string BytesText(const TInstruction& instruction) {
  std::string text;
  for (uint8_t i = 0; i < instruction.Length; ++i) {
    if (i) text += ' ';
    text += HexByte(instruction.Bytes[i]);
  }
  return text;
}

EBreakMark BreakMarkAt(uint16_t address, const std::vector<TBreakpoint>& breakpoints) {
  EBreakMark mark = EBreakMark::None;
  for (const TBreakpoint& b : breakpoints) {
    if (b.Kind != EBreakKind::Execute || b.First != address) continue;
    if (b.Enabled) return EBreakMark::Enabled;
    mark = EBreakMark::Disabled;
  }
  return mark;
}

std::vector<TDisassemblyLine> DisassemblyLines(uint16_t top, size_t count, const TByteReader& read,
                                               const TSymbolTable* symbols, uint16_t programCounter,
                                               const std::vector<TBreakpoint>& breakpoints) {
  std::vector<TDisassemblyLine> lines;
  lines.reserve(count);
  uint16_t address = top;
  while (lines.size() < count) {
    if (symbols)
      if (const std::string* name = symbols->NameAt(address)) {
        TDisassemblyLine label;
        label.IsLabel = true;
        label.Address = address;
        label.Label = *name + ":";
        lines.push_back(std::move(label));
        if (lines.size() == count) break;
      }
    TDisassemblyLine line;
    line.Address = address;
    line.Instruction = DisassembleNoWrap(address, read, symbols);
    line.AddressText = HexWord(address);
    line.BytesText = BytesText(line.Instruction);
    line.CyclesText = CyclesText(line.Instruction);
    line.AtProgramCounter = address == programCounter;
    line.Breakpoint = BreakMarkAt(address, breakpoints);
    address = line.Instruction.NextAddress();
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<uint16_t> InstructionsBefore(uint16_t target, size_t count, const TByteReader& read,
                                         const TSymbolTable* symbols, std::optional<uint16_t> known) {
  if (count == 0) return {};
  std::vector<uint16_t> starts, best;
  std::vector<uint16_t> anchors;
  if (known && *known != target && Distance(*known, target) <= AnchorReach) anchors.push_back(*known);
  if (symbols)
    if (const auto nearest = symbols->Nearest(target, AnchorReach); nearest && nearest->Offset > 0)
      anchors.push_back(uint16_t(target - nearest->Offset));
  for (uint16_t anchor : anchors) {
    if (!DecodeUpTo(anchor, target, read, starts) || starts.size() <= best.size()) continue;
    best = starts;
    // Too few lines from here: a place further back may still give more.
    if (best.size() >= count) return LastOf(best, count);
  }
  // From further back the decoding falls into step with the code: the
  // earliest start that lands on the target gives the most lines.
  const uint16_t reach = uint16_t(std::min<size_t>(4 * count + 8, 0x100));
  for (uint16_t back = reach; back > 0; --back) {
    if (!DecodeUpTo(uint16_t(target - back), target, read, starts)) continue;
    if (starts.size() > best.size()) best = starts;
    if (best.size() >= count) break;
  }
  return LastOf(best, count);
}

uint16_t TopAround(uint16_t target, size_t before, const TByteReader& read, const TSymbolTable* symbols,
                   std::optional<uint16_t> known) {
  const std::vector<uint16_t> above = InstructionsBefore(target, before, read, symbols, known);
  return above.empty() ? target : above.front();
}

int LineOfAddress(const std::vector<TDisassemblyLine>& lines, uint16_t address) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].IsLabel && lines[i].Address == address) return int(i);
  return -1;
}

TDisassemblyHit HitTest(const TDisassemblyGeometry& geometry, int x, int y, size_t lineCount) {
  TDisassemblyHit hit;
  if (y < 0 || geometry.LineHeight <= 0) return hit;
  const int line = y / geometry.LineHeight;
  if (size_t(line) >= lineCount) return hit;
  hit.Line = line;
  hit.InMargin = x >= 0 && x < geometry.MarginWidth;
  return hit;
}

std::optional<uint16_t> InstructionAddressOfLine(const std::vector<TDisassemblyLine>& lines, int line) {
  if (line < 0 || size_t(line) >= lines.size()) return std::nullopt;
  // A label names the instruction at its own address, shown on the next line
  // or (at the bottom edge) not at all.
  return lines[size_t(line)].Address;
}
