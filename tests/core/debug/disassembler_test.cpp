#include "debug/disassembler.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

#include "debug/symbol_table.h"
#include "scratch_folder.h"
#include "test_support.h"
#include "toolchain.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Every opcode of every page once, with operand bytes that vary with the
// opcode so displacements and relative jumps go both ways; 16-bit operands
// point far above the code.
std::vector<TBytes> EverySequence() {
  std::vector<TBytes> all;
  const auto operand = [](unsigned op) { return uint8_t(op ^ 0xA5); };
  for (unsigned op = 0; op < 256; ++op)
    if (op != 0xCB && op != 0xDD && op != 0xED && op != 0xFD) all.push_back({uint8_t(op), operand(op), 0xF2});
  for (unsigned op = 0; op < 256; ++op) all.push_back({0xCB, uint8_t(op)});
  for (unsigned op = 0; op < 256; ++op) all.push_back({0xED, uint8_t(op), operand(op), 0xF2});
  for (uint8_t prefix : {0xDD, 0xFD}) {
    for (unsigned op = 0; op < 256; ++op)
      if (op != 0xCB) all.push_back({prefix, uint8_t(op), operand(op), 0xF2});
    for (unsigned op = 0; op < 256; ++op) all.push_back({prefix, 0xCB, operand(op), uint8_t(op)});
  }
  return all;
}

// The sequences laid out from kBase, kStride bytes apart, padded with NOPs
// so a disassembler that reads a different length falls back in step.
constexpr uint16_t kBase = 0x0100;
constexpr unsigned kStride = 8;

TBytes LayOut(const std::vector<TBytes>& sequences) {
  TBytes image;
  for (const TBytes& s : sequences) {
    image.insert(image.end(), s.begin(), s.end());
    image.resize(image.size() + kStride - s.size(), 0x00);
  }
  return image;
}

TByteReader ReaderOver(const TBytes& image, uint16_t base) {
  return [&image, base](uint16_t address) -> uint8_t {
    const uint16_t offset = uint16_t(address - base);
    return offset < image.size() ? image[offset] : 0x00;
  };
}

std::string Hex(const TBytes& bytes) {
  std::string s;
  char t[4];
  for (uint8_t b : bytes) std::snprintf(t, sizeof t, "%02x ", b), s += t;
  return s;
}

// Where objdump -m z180 is wrong for the Z180: it decodes Z80 forms that the
// Z180 does not have (the processor traps on them), and it takes a DD or FD
// before a byte that uses no index register for a prefix of its own.
//
//   bytes                        objdump shows                 the Z180
//   CB 30..37                    sli r                         traps
//   ED 82 8A 92 9A               inim, indm, inimr, indmr      traps
//   DD/FD with IXH/IXL/IYH/IYL   ld b,ixh, add a,iyl, ...      traps
//   DD/FD before a plain opcode  defb 0xdd, then the opcode    traps after the second byte
//   DD/FD CB d op, op & 7 != 6   rlc (ix+d),b, res 0,(ix+d),a  traps
//   DD/FD CB d 36                sli (ix+d)                    traps
const char* ObjdumpWrongFor(const TBytes& s) {
  if (s[0] == 0xCB && s[1] >= 0x30 && s[1] <= 0x37) return "CB sli";
  if (s[0] == 0xED && (s[1] == 0x82 || s[1] == 0x8A || s[1] == 0x92 || s[1] == 0x9A)) return "ED inim group";
  if (s[0] != 0xDD && s[0] != 0xFD) return nullptr;
  if (s[1] == 0xCB) return (s[3] & 7) != 6 ? "index bit copy" : s[3] == 0x36 ? "index sli" : nullptr;
  return "index undocumented";
}

struct TObjdumpLine {
  std::string Bytes, Text;
};

// objdump's lines by address: "     100:\t3e 12       \tld a,0x12".
std::map<unsigned, TObjdumpLine> ParseObjdump(const std::string& output) {
  std::map<unsigned, TObjdumpLine> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(":\t");
    if (colon == std::string::npos) continue;
    const size_t tab = line.find('\t', colon + 2);
    if (tab == std::string::npos) continue;
    std::string bytes = line.substr(colon + 2, tab - colon - 2);
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    lines[unsigned(std::stoul(line.substr(0, colon), nullptr, 16))] = {bytes + " ", line.substr(tab + 1)};
  }
  return lines;
}

TEST(Disassembler, AgreesWithObjdumpOnEveryOpcodeExceptItsZ80Forms) {
  const std::string objdump = ToolPath(KESTREL_Z80_OBJDUMP);
  if (objdump.empty()) GTEST_SKIP() << "z80-unknown-coff-objdump not installed";
  const std::vector<TBytes> sequences = EverySequence();
  const TBytes image = LayOut(sequences);
  TScratchFolder folder;
  const std::string bin = folder.Write("all.bin", image);
  char vma[16];
  std::snprintf(vma, sizeof vma, "0x%x", kBase);
  const TToolRun run =
      RunTool(Quote(objdump) + " -D -b binary -m z180 --adjust-vma=" + vma + " " + Quote(bin));
  ASSERT_EQ(run.Status, 0) << run.Output;
  const auto theirs = ParseObjdump(run.Output);

  const TByteReader read = ReaderOver(image, kBase);
  std::map<std::string, unsigned> excused;
  unsigned compared = 0;
  for (size_t i = 0; i < sequences.size(); ++i) {
    const TBytes& s = sequences[i];
    const uint16_t address = uint16_t(kBase + i * kStride);
    const TInstruction ours = Disassemble(address, read);
    const TBytes ourBytes(ours.Bytes.begin(), ours.Bytes.begin() + ours.Length);
    const auto it = theirs.find(address);
    const bool same = it != theirs.end() && it->second.Text == ours.Text && it->second.Bytes == Hex(ourBytes);
    if (same) {
      ++compared;
      continue;
    }
    const char* excuse = ObjdumpWrongFor(s);
    if (excuse && !ours.Defined) {
      ++excused[excuse];
      continue;
    }
    ADD_FAILURE() << Hex(s) << ": ours \"" << ours.Text << "\" (" << Hex(ourBytes) << "), objdump \""
                  << (it == theirs.end() ? std::string("no line")
                                         : it->second.Text + "\" (" + it->second.Bytes)
                  << ")";
  }
  // Every sequence is either the same or in the table above; the table's
  // rows all happen, so a row that stops being needed shows here.
  EXPECT_EQ(excused["CB sli"], 8u);
  EXPECT_EQ(excused["ED inim group"], 4u);
  EXPECT_EQ(excused["index bit copy"], 2u * 224);
  EXPECT_EQ(excused["index sli"], 2u);
  EXPECT_GT(excused["index undocumented"], 2u * 150);
  EXPECT_GT(compared, 850u);
}

// The processor is the judge of what is defined: a sequence traps exactly
// when the disassembler shows it as data, a defined one leaves PC after its
// length (or at its target), and it takes the cycles the disassembler reads
// from the shared tables.
TEST(Disassembler, DefinedLengthTargetAndCyclesAsTheProcessorRunsThem) {
  for (const TBytes& s : EverySequence()) {
    for (const uint8_t flags : {0x00, 0xFF}) {
      TTestMachine m;
      const uint16_t at = 0x1000;
      for (size_t i = 0; i < s.size(); ++i) m.Memory.Ram[at + i] = s[i];
      const TInstruction in = Disassemble(at, [&m](uint16_t a) { return m.Memory.Ram[a]; });
      TZ180Registers& r = m.Cpu.Regs;
      r.PC = at, r.SP = 0x8000, r.HL = 0x4000, r.DE = 0x5000, r.BC = flags ? 0x0102 : 0x0201;
      r.IX = 0x6000, r.IY = 0x7000, r.AF = flags;
      m.Cpu.WaitCycles = 0;
      m.Cpu.ExecuteInstruction();
      SCOPED_TRACE(Hex(s) + "\"" + in.Text + "\"");
      const bool trapped = (m.Cpu.Io.ITC & 0x80) != 0;
      ASSERT_EQ(trapped, !in.Defined);
      if (trapped) {
        // The processor pushes the address after the bytes it read.
        EXPECT_EQ(m.Memory.Ram[0x7FFE] | m.Memory.Ram[0x7FFF] << 8, at + in.Length);
        EXPECT_EQ(in.Flow, EFlow::Trap);
        continue;
      }
      const uint16_t pc = r.PC;
      const bool fellThrough = pc == in.NextAddress();
      EXPECT_TRUE(m.Cpu.ClockCycles == (fellThrough ? in.ClockCyclesNotTaken : in.ClockCycles) ||
                  (!in.Conditional && m.Cpu.ClockCycles == in.ClockCycles))
          << "clocks " << m.Cpu.ClockCycles;
      EXPECT_TRUE(m.Cpu.MachineCycles == (fellThrough ? in.MachineCyclesNotTaken : in.MachineCycles) ||
                  (!in.Conditional && m.Cpu.MachineCycles == in.MachineCycles));
      switch (in.Flow) {
        case EFlow::Next:
        case EFlow::Halt: EXPECT_EQ(pc, in.NextAddress()); break;
        case EFlow::Return: break;  // wherever the stack says
        default:
          if (!fellThrough) {
            if (in.HasTarget) {
              EXPECT_EQ(pc, in.Target);
            }
          } else {
            EXPECT_TRUE(in.Conditional);
          }
      }
    }
  }
}

struct TDecodeCase {
  TBytes Bytes;
  uint16_t Address;
  std::string Text;
  EFlow Flow;
  bool Conditional;
  std::optional<uint16_t> Target;
  unsigned Clocks, ClocksNotTaken;
};

TEST(Disassembler, FlowTargetsAndCycles) {
  const std::vector<TDecodeCase> cases = {
      {{0x18, 0xFE}, 0x2000, "jr 0x2000", EFlow::Jump, false, 0x2000, 8, 8},
      {{0x10, 0x80}, 0x2000, "djnz 0x1f82", EFlow::Jump, true, 0x1F82, 9, 7},
      {{0x38, 0x7F}, 0xFFF0, "jr c,0x0071", EFlow::Jump, true, 0x0071, 8, 6},  // wraps
      {{0xCC, 0x00, 0x90}, 0x2000, "call z,0x9000", EFlow::Call, true, 0x9000, 16, 6},
      {{0xFF}, 0x2000, "rst 0x38", EFlow::Call, false, 0x0038, 11, 11},
      {{0xC0}, 0x2000, "ret nz", EFlow::Return, true, std::nullopt, 10, 5},
      {{0xED, 0x4D}, 0x2000, "reti", EFlow::Return, false, std::nullopt, 12, 12},
      {{0xFD, 0xE9}, 0x2000, "jp (iy)", EFlow::Jump, false, std::nullopt, 6, 6},
      {{0xED, 0xB0}, 0x2000, "ldir", EFlow::Repeat, true, 0x2000, 14, 12},
      {{0xED, 0x93}, 0x2000, "otimr", EFlow::Repeat, true, 0x2000, 16, 14},
      {{0x76}, 0x2000, "halt", EFlow::Halt, false, std::nullopt, 3, 3},
      {{0xED, 0x76}, 0x2000, "slp", EFlow::Halt, false, std::nullopt, 8, 8},
      {{0xED, 0x4C}, 0x2000, "mlt bc", EFlow::Next, false, std::nullopt, 17, 17},
      {{0xDD, 0xCB, 0x80, 0x7E}, 0x2000, "bit 7,(ix-128)", EFlow::Next, false, std::nullopt, 15, 15},
      {{0xDD, 0xCB, 0x05, 0x07}, 0x2000, "defb 0xdd, 0xcb, 0x05, 0x07", EFlow::Trap, false, 0x0000, 0, 0},
      {{0xDD, 0xDD, 0x21}, 0x2000, "defb 0xdd, 0xdd", EFlow::Trap, false, 0x0000, 0, 0},
      {{0x3A, 0x34, 0x12}, 0xFFFF, "ld a,(0x1234)", EFlow::Next, false, std::nullopt, 12, 12},  // reads on at
                                                                                                // 0
  };
  for (const TDecodeCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const TInstruction in = Disassemble(c.Address, [&c](uint16_t a) {
      const uint16_t offset = uint16_t(a - c.Address);
      return offset < c.Bytes.size() ? c.Bytes[offset] : uint8_t(0xAA);
    });
    EXPECT_EQ(in.Text, c.Text);
    EXPECT_EQ(in.Length, c.Flow == EFlow::Trap ? (c.Bytes.size() == 4 ? 4u : 2u) : c.Bytes.size());
    EXPECT_EQ(in.Flow, c.Flow);
    EXPECT_EQ(in.Conditional, c.Conditional);
    EXPECT_EQ(in.HasTarget, c.Target.has_value());
    if (c.Target) {
      EXPECT_EQ(in.Target, *c.Target);
    }
    EXPECT_EQ(in.ClockCycles, c.Clocks);
    EXPECT_EQ(in.ClockCyclesNotTaken, c.ClocksNotTaken);
  }
}

TEST(Disassembler, SymbolsNameTargetsAndMemoryOperands) {
  TSymbolTable symbols;
  symbols.Add("print", 0x9000);
  symbols.Add("s__CODE", 0x9000);  // an area marker loses to the label
  symbols.Add("loop", 0x2000);
  symbols.Add("count", 0x8000);
  const TBytes code = {0xCD, 0x00, 0x90, 0x10, 0xFB, 0x32, 0x00, 0x80, 0x21, 0x00, 0x80};
  const TByteReader read = ReaderOver(code, 0x2000);
  EXPECT_EQ(Disassemble(0x2000, read, &symbols).Text, "call print");
  EXPECT_EQ(Disassemble(0x2003, read, &symbols).Text, "djnz loop");
  EXPECT_EQ(Disassemble(0x2005, read, &symbols).Text, "ld (count),a");
  // An immediate may be a number that merely equals an address: left alone.
  EXPECT_EQ(Disassemble(0x2008, read, &symbols).Text, "ld hl,0x8000");
}

// A listing of every sequence, with names on some instructions, in the
// middle of one and outside the range, assembles back byte for byte.
TEST(Disassembler, ListingReassemblesToTheSameBytes) {
  const std::string as = ToolPath(KESTREL_Z80_AS), ld = ToolPath(KESTREL_Z80_LD),
                    objcopy = ToolPath(KESTREL_Z80_OBJCOPY);
  if (as.empty() || ld.empty() || objcopy.empty()) GTEST_SKIP() << "GNU as for the Z80 not installed";
  TBytes image = LayOut(EverySequence());
  image.push_back(0xC3);  // a JP cut off by the end of the range
  image.push_back(0x00);
  TSymbolTable symbols;
  symbols.Add("first", kBase);
  symbols.Add("djnz_target", uint16_t(kBase + 0x10 * kStride + 2 + int8_t(0x10 ^ 0xA5)));
  symbols.Add("middle", kBase + 0x01 * kStride + 1);  // inside LD BC,nn: no label
  symbols.Add("far_away", 0xF266);                    // the JP target, outside: an equate
  symbols.Add("hl", 0x0101);                          // would read as a register: not used
  const TByteReader read = ReaderOver(image, kBase);
  const std::string listing = FormatListing(kBase, uint32_t(image.size()), read, &symbols);
  EXPECT_NE(listing.find("first:\n"), std::string::npos);
  EXPECT_NE(listing.find("far_away = 0xf266\n"), std::string::npos);
  EXPECT_NE(listing.find("\tdjnz djnz_target"), std::string::npos);
  EXPECT_NE(listing.find("\tjp far_away"), std::string::npos);
  EXPECT_EQ(listing.find("middle"), std::string::npos);

  TScratchFolder folder;
  folder.Write("listing.s", listing);
  const std::string object = folder.File("listing.o"), linked = folder.File("listing.out"),
                    bin = folder.File("listing.bin");
  char text[32];
  std::snprintf(text, sizeof text, "-Ttext=0x%x", kBase);
  TToolRun run =
      RunTool(Quote(as) + " -march=z180 -o " + Quote(object) + " " + Quote(folder.File("listing.s")));
  ASSERT_EQ(run.Status, 0) << run.Output;
  run = RunTool(Quote(ld) + " " + text + " -o " + Quote(linked) + " " + Quote(object));
  ASSERT_EQ(run.Status, 0) << run.Output;
  run = RunTool(Quote(objcopy) + " -O binary " + Quote(linked) + " " + Quote(bin));
  ASSERT_EQ(run.Status, 0) << run.Output;
  const std::string back = folder.Read("listing.bin");
  for (size_t i = 0; i < std::min(image.size(), back.size()); ++i)
    ASSERT_EQ(uint8_t(back[i]), image[i]) << "at 0x" << std::hex << kBase + i;
  EXPECT_EQ(back.size(), image.size());
}

}  // namespace
