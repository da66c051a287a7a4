// The disassembler window's lines, the search for the lines above an address
// and hit testing, without a window.
#include "windows/disassembly_format.h"

#include <gtest/gtest.h>

#include <array>

#include "debug/symbol_table.h"

namespace {

struct TCode {
  std::array<uint8_t, 0x10000> Bytes{};
  void Put(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) Bytes[at++] = b;
  }
  TByteReader Reader() const {
    return [this](uint16_t address) { return Bytes[address]; };
  }
};

TBreakpoint Execute(uint16_t address, bool enabled = true) {
  TBreakpoint b;
  b.First = b.Last = address;
  b.Enabled = enabled;
  return b;
}

TEST(DisassemblyLines, LabelsPcMarkBreakpointsAndColumns) {
  TCode code;
  code.Put(0x0100, {0x3E, 0x41,        // ld a,0x41
                    0xCD, 0x00, 0x02,  // call print
                    0x20, 0xFB,        // jr nz,0x0102
                    0xED, 0x77,        // undefined: traps
                    0x00});
  TSymbolTable symbols;
  symbols.Add("start", 0x0100);
  symbols.Add("print", 0x0200);
  symbols.Add("again", 0x0105);
  TBreakpoint memory = Execute(0x0102);
  memory.Kind = EBreakKind::Memory;  // not an execution breakpoint: no mark
  const std::vector<TBreakpoint> breakpoints = {Execute(0x0102, false), Execute(0x0105, false),
                                                Execute(0x0105), memory};

  const auto lines = DisassemblyLines(0x0100, 7, code.Reader(), &symbols, 0x0102, breakpoints);
  ASSERT_EQ(lines.size(), 7u);
  struct TExpected {
    bool Label;
    uint16_t Address;
    const char* Text;  // label or instruction
    const char* Bytes;
    const char* Cycles;
    bool Pc;
    EBreakMark Mark;
  };
  const TExpected expected[] = {
      {true, 0x0100, "start:", "", "", false, EBreakMark::None},
      {false, 0x0100, "ld a,0x41", "3E 41", "6", false, EBreakMark::None},
      {false, 0x0102, "call print", "CD 00 02", "16", true, EBreakMark::Disabled},
      {true, 0x0105, "again:", "", "", false, EBreakMark::None},
      {false, 0x0105, "jr nz,0x0102", "20 FB", "8/6", false, EBreakMark::Enabled},
      {false, 0x0107, "", "ED 77", "", false, EBreakMark::None},
      {false, 0x0109, "nop", "00", "3", false, EBreakMark::None},
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    const TDisassemblyLine& line = lines[i];
    EXPECT_EQ(line.IsLabel, expected[i].Label);
    EXPECT_EQ(line.Address, expected[i].Address);
    if (line.IsLabel) {
      EXPECT_EQ(line.Label, expected[i].Text);
      continue;
    }
    if (*expected[i].Text) {
      EXPECT_EQ(line.Instruction.Text, expected[i].Text);
    }
    EXPECT_EQ(line.AddressText.size(), 4u);
    EXPECT_EQ(line.BytesText, expected[i].Bytes);
    EXPECT_EQ(line.CyclesText, expected[i].Cycles);
    EXPECT_EQ(line.AtProgramCounter, expected[i].Pc);
    EXPECT_EQ(line.Breakpoint, expected[i].Mark);
  }
  EXPECT_FALSE(lines[5].Instruction.Defined);
  EXPECT_EQ(LineOfAddress(lines, 0x0105), 4);
  EXPECT_EQ(LineOfAddress(lines, 0x0106), -1);

  // Without symbols there are no label lines, and the count still holds
  // across the end of the address space.
  const auto wrapped = DisassemblyLines(0xFFFE, 4, code.Reader(), nullptr, 0, {});
  ASSERT_EQ(wrapped.size(), 4u);
  EXPECT_EQ(wrapped[2].Address, 0x0000);
  EXPECT_TRUE(wrapped[2].AtProgramCounter);
}

// An instruction whose bytes would run on from FFFF into 0000 is shown as
// data up to FFFF, so the lines wrap cleanly and 0000 always has its own line;
// the lines above 0000 end on FFFF.
TEST(DisassemblyLines, NoInstructionRunsAcrossFFFF) {
  const struct {
    const char* What;
    uint16_t At;
    std::vector<uint8_t> Bytes;  // from At on, across 0000
    const char* LastText;        // the line that ends on FFFF
    const char* LastBytes;
    bool LastDefined;
    const char* Zero;  // the line at 0000
  } cases[] = {
      {"call cut after its first operand byte",
       0xFFFE,
       {0xCD, 0x34, 0x12},
       "defb 0xcd, 0x34",
       "CD 34",
       false,
       "ld (de),a"},
      {"opcode alone on FFFF", 0xFFFF, {0xC3, 0x00, 0x01}, "defb 0xc3", "C3", false, "nop"},
      {"indexed bit operation cut",
       0xFFFD,
       {0xDD, 0xCB, 0x05, 0x06},
       "defb 0xdd, 0xcb, 0x05",
       "DD CB 05",
       false,
       "ld b,0x00"},
      {"jump ending on FFFF exactly",
       0xFFFD,
       {0xC3, 0x00, 0x01, 0x3E, 0x07},
       "jp 0x0100",
       "C3 00 01",
       true,
       "ld a,0x07"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TCode code;
    for (uint16_t a = 0xFFF0; a != c.At; ++a) code.Bytes[a] = 0x00;
    uint16_t at = c.At;
    for (uint8_t b : c.Bytes) code.Bytes[at++] = b;
    const TByteReader read = code.Reader();

    const auto lines = DisassemblyLines(0xFFF0, 0x20, read, nullptr, 0, {});
    const int zero = LineOfAddress(lines, 0x0000);
    ASSERT_GT(zero, 0);
    const TDisassemblyLine& last = lines[size_t(zero - 1)];
    EXPECT_EQ(last.Address, c.At);
    EXPECT_EQ(last.Instruction.Text, c.LastText);
    EXPECT_EQ(last.BytesText, c.LastBytes);
    EXPECT_EQ(last.Instruction.Defined, c.LastDefined);
    if (!c.LastDefined) {
      EXPECT_EQ(last.Instruction.Flow, EFlow::Next);
    }
    EXPECT_EQ(lines[size_t(zero)].Instruction.Text, c.Zero);

    // Upwards from 0000 the same lines, from a known start or from nothing.
    EXPECT_EQ(InstructionsBefore(0x0000, 1, read, nullptr, 0xFFF0), std::vector<uint16_t>{c.At});
    EXPECT_EQ(InstructionsBefore(0x0000, 1, read, nullptr), std::vector<uint16_t>{c.At});
    const uint16_t top = TopAround(0x0000, 3, read, nullptr);
    EXPECT_GE(top, 0xFFF0);
    EXPECT_EQ(LineOfAddress(DisassemblyLines(top, 8, read, nullptr, 0, {}), 0x0000), 3);
  }
}

// The bytes before "start" are 3E 3E ... (ld a,0x3e over and over): decoding
// from a few bytes back falls into step at 0101, one byte into "ld bc".
TEST(InstructionsBefore, AKnownStartOrASymbolWinsOverDecodingFromFurtherBack) {
  TCode code;
  for (uint16_t a = 0x00C0; a < 0x0100; ++a) code.Bytes[a] = 0x3E;
  code.Put(0x0100, {0x01, 0x3E, 0x00,  // 0100 ld bc,0x003e
                    0x00,              // 0103 nop
                    0x18, 0xFE});      // 0104 jr 0x0104
  const TByteReader read = code.Reader();

  const auto blind = InstructionsBefore(0x0103, 1, read, nullptr);
  ASSERT_EQ(blind.size(), 1u);
  EXPECT_EQ(blind[0], 0x0101);  // plausible, but not the program

  TSymbolTable symbols;
  symbols.Add("start", 0x0100);
  EXPECT_EQ(InstructionsBefore(0x0103, 1, read, &symbols), std::vector<uint16_t>{0x0100});
  EXPECT_EQ(InstructionsBefore(0x0103, 1, read, nullptr, 0x0100), std::vector<uint16_t>{0x0100});
  // Asked for more than the anchor gives: the rest comes from further back.
  EXPECT_EQ(InstructionsBefore(0x0104, 2, read, &symbols), (std::vector<uint16_t>{0x0100, 0x0103}));
  const auto more = InstructionsBefore(0x0104, 4, read, &symbols);
  ASSERT_EQ(more.size(), 4u);
  EXPECT_EQ(more.back(), 0x0103);
  // A known start that does not lead to the target is not taken.
  EXPECT_EQ(InstructionsBefore(0x0104, 1, read, nullptr, 0x0102), std::vector<uint16_t>{0x0103});

  EXPECT_EQ(TopAround(0x0104, 2, read, &symbols), 0x0100);
  EXPECT_EQ(TopAround(0x0104, 0, read, &symbols), 0x0104);
}

TEST(DisassemblyHitTest, LinesAndMargin) {
  const TDisassemblyGeometry geometry{16, 18};
  struct TCase {
    int X, Y;
    int Line;
    bool InMargin;
  } cases[] = {
      {0, 0, 0, true},          {17, 15, 0, true},       {18, 15, 0, false}, {300, 16, 1, false},
      {5, 16 * 9 + 3, 9, true}, {5, 16 * 10, -1, false}, {5, -1, -1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.X << "," << c.Y);
    const TDisassemblyHit hit = HitTest(geometry, c.X, c.Y, 10);
    EXPECT_EQ(hit.Line, c.Line);
    EXPECT_EQ(hit.InMargin, c.InMargin);
  }
  TCode code;
  TSymbolTable symbols;
  symbols.Add("here", 0x0000);
  const auto lines = DisassemblyLines(0, 3, code.Reader(), &symbols, 0, {});
  // A click on a label means the instruction it names.
  EXPECT_EQ(InstructionAddressOfLine(lines, 0), 0x0000);
  EXPECT_EQ(InstructionAddressOfLine(lines, 2), 0x0001);
  EXPECT_EQ(InstructionAddressOfLine(lines, 3), std::nullopt);
  EXPECT_EQ(InstructionAddressOfLine(lines, -1), std::nullopt);
}

}  // namespace
