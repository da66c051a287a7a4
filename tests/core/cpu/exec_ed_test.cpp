// ED-prefixed instructions: one table per instruction group. Each case runs
// the instruction from 0x1000 and checks every register, every byte of RAM,
// the floppy register accesses it caused, PC, R, the cycle counts and the
// number of memory and I/O accesses (through their wait states).

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

// One-letter aliases for the flag masks, so each case table can spell F as an OR of names, for
// example S | V | C.
constexpr uint8_t S = FlagS, Z = FlagZ, H = FlagH, V = FlagPV, N = FlagN, C = FlagC;
// The baseline F carries these two bits, so every case that leaves F to the baseline or ORs XY
// into its expected F also checks that the instruction kept them.
constexpr uint8_t XY = FlagY | FlagX;  // never computed: must survive every instruction

// Packs A into the high byte and F into the low byte. For example AF(0x12, 0) gives 0x1200, which
// is compared whole against Regs.AF.
constexpr uint16_t AF(uint8_t a, uint8_t f) { return uint16_t((a << 8) | f); }

// A floppy controller that logs every register access. Ports 0x70-0x74 and
// 0x78 reach it only when the port's high byte is 0, which makes it the probe
// for the high byte each instruction puts on the bus.
class TRecordingFdc : public TFdcBus {
 public:
  // Each read logs its register and returns a fixed value, so the tables can predict what lands in
  // a register or in RAM. ReadStatus yields 0x81, so IN0 B,(70) turns BC 0x5566 into 0x8166, and
  // ReadData yields 0x5A, which INI stores at (HL).
  uint8_t ReadStatus() override { return Read(0x70, 0x81); }
  void WriteCommand(uint8_t v) override { Write(0x70, v); }
  uint8_t ReadTrackRegister() override { return Read(0x71, 0x00); }
  void WriteTrackRegister(uint8_t v) override { Write(0x71, v); }
  uint8_t ReadSectorRegister() override { return Read(0x72, 0x33); }
  void WriteSectorRegister(uint8_t v) override { Write(0x72, v); }
  uint8_t ReadData() override { return Read(0x73, 0x5A); }
  void WriteData(uint8_t v) override { Write(0x73, v); }
  uint8_t ReadAuxStatus() override { return Read(0x74, 0x07); }
  void WriteDriveControl(uint8_t v) override { Write(0x78, v); }

  // Accumulates one entry per access, each ending in a space: reads as "rd70 " and writes as
  // "wr73=99 ". RunCase compares the whole string with TEdCase::Bus, so an extra access, a missing
  // one or a different order all fail the case.
  std::string Log;

 private:
  // Logs first and then returns the fixed value that the override passed in. The value depends
  // only on the register, never on earlier writes.
  uint8_t Read(unsigned port, uint8_t value) {
    Log += Hex("rd", port) + " ";
    return value;
  }
  void Write(unsigned port, uint8_t value) { Log += Hex("wr", port) + "=" + Hex("", value) + " "; }
  // Formats the low byte of v as two uppercase hex digits after the prefix. Hex("wr", 0x7F) gives
  // "wr7F", and an empty prefix gives just the digits, as used for the written value.
  static std::string Hex(const char* prefix, unsigned v) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string(prefix) + digits[(v >> 4) & 15] + digits[v & 15];
  }
};

// InOut is built from Memory, Fdc and Terminal, and Cpu from Memory and InOut. Members are
// initialized in declaration order, so these declarations must stay in this order.
struct TEdMachine {
  TSystemMemory Memory;
  TRecordingFdc Fdc;
  TTestTerminal Terminal;
  TSystemInOut InOut{Memory, Fdc, Terminal};
  TZ180Cpu Cpu{Memory, InOut};

  // Cases poke and compare addresses up to FFFF by indexing a copy of Ram, so the RAM must cover
  // the whole 16-bit space.
  TEdMachine() { Memory.SetRamSize("64KB"); }
  // Writes the bytes at consecutive addresses. address is 16 bits, so a load that runs past FFFF
  // continues at 0000.
  void Load(uint16_t address, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) Memory.WriteByte(address++, b);
  }
};

// Processor state as far as the ED page touches it. In a case's input an
// empty field keeps the baseline; in its output an empty field means
// "unchanged" (R: advanced by the two opcode fetches of every execution).
struct TState {
  // Every field is optional so that one type can serve as a partial override (a case's In or Out)
  // and as a complete state (kBaseline after merging).
  std::optional<uint16_t> AF{}, BC{}, DE{}, HL{}, IX{}, IY{}, SP{};
  std::optional<uint8_t> I{}, R{}, IM{};
  std::optional<bool> IFF1{}, IFF2{}, Sleep{};
};

// Every field is set here, so Merge(kBaseline, c.In) is always complete and RunCase can
// dereference each optional without checking it. Each register gets a different value, so a write
// to the wrong register shows up as a mismatch.
const TState kBaseline{.AF = AF(0x11, XY),
                       .BC = 0x2233,
                       .DE = 0x4455,
                       .HL = 0x6677,
                       .IX = 0x8899,
                       .IY = 0xAABB,
                       .SP = 0xF000,
                       .I = 0x3C,
                       .R = 0xFF,
                       .IM = 0x00,
                       .IFF1 = false,
                       .IFF2 = false,
                       .Sleep = false};

// Replaces base only when the override holds a value, so an empty field keeps what base already
// had.
template <typename T>
void Over(std::optional<T>& base, const std::optional<T>& v) {
  if (v) base = v;
}
// Takes base by value and returns the patched copy. RunCase uses it twice: baseline plus In gives
// the starting state, and that starting state plus Out gives the expected state. That second use
// is why an empty Out field means the register must be unchanged.
TState Merge(TState base, const TState& over) {
  Over(base.AF, over.AF), Over(base.BC, over.BC), Over(base.DE, over.DE), Over(base.HL, over.HL);
  Over(base.IX, over.IX), Over(base.IY, over.IY), Over(base.SP, over.SP);
  Over(base.I, over.I), Over(base.R, over.R), Over(base.IM, over.IM);
  Over(base.IFF1, over.IFF1), Over(base.IFF2, over.IFF2), Over(base.Sleep, over.Sleep);
  return base;
}

using TPokes = std::vector<std::pair<uint16_t, uint8_t>>;

// Produces count pokes of the same value at consecutive addresses, wrapping at FFFF. Fill(0x3001,
// 255, 0xFF) covers 3001 through 30FF, which is what INIR is expected to store after its first
// read.
TPokes Fill(uint16_t address, unsigned count, uint8_t value) {
  TPokes p;
  for (unsigned i = 0; i < count; ++i) p.emplace_back(uint16_t(address + i), value);
  return p;
}
// Appends b after a. RunCase applies pokes in order, so if an address appears in both, the entry
// from b wins.
TPokes Join(TPokes a, const TPokes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr uint16_t kOrg = 0x1000;
// Within one execution memory accesses stay well below 100, so the total separates cleanly. For
// example, 3 memory accesses and 1 I/O access give 103 waits.
constexpr uint32_t kIoWaits = 100;  // with one wait per memory access: waits = memory + 100 * I/O

// One table row. It describes a starting state, memory pokes, the code, and the expected
// registers, RAM, bus log, PC, cycle counts and access counts after Steps executions.
struct TEdCase {
  const char* Name = "";
  std::vector<uint8_t> Code{};  // at kOrg, starting with the ED byte
  TState In{};
  TPokes MemIn{};
  TState Out{};
  TPokes MemOut{};    // every byte not listed must be unchanged
  std::string Bus{};  // floppy register accesses in order
  uint16_t Pc = 0;
  // MachineCycles and ClockCycles are read only after the last ExecuteInstruction. RunCase checks
  // them against RM and RT after every earlier execution, which shows they hold the latest
  // execution's counts rather than a running sum.
  unsigned M = 0, T = 0;     // cycles of the final (or only) execution
  unsigned Mem = 0, Io = 0;  // accesses over all executions
  // A repeating block instruction that has not finished sets PC back to the ED byte. Each such
  // execution counts as one step, so LDIR with BC = 3 takes 3 steps.
  unsigned Steps = 1;        // executions until the instruction is done
  unsigned RM = 0, RT = 0;   // cycles of every execution that repeats
};

// Builds a fresh machine, so no state carries over from one case to the next. It loads the state
// and memory, runs the instruction Steps times, then compares every register, the bus log, the
// counters and all of RAM.
void RunCase(const TEdCase& c) {
  SCOPED_TRACE(c.Name);
  TEdMachine m;
  TZ180Cpu& cpu = m.Cpu;
  const TState in = Merge(kBaseline, c.In);
  cpu.Regs.AF = *in.AF, cpu.Regs.BC = *in.BC, cpu.Regs.DE = *in.DE, cpu.Regs.HL = *in.HL;
  cpu.Regs.IX = *in.IX, cpu.Regs.IY = *in.IY, cpu.Regs.SP = *in.SP;
  cpu.Regs.I = *in.I, cpu.Regs.R = *in.R, cpu.InterruptMode = *in.IM;
  cpu.IFF1 = *in.IFF1, cpu.IFF2 = *in.IFF2, cpu.SleepPending = *in.Sleep;
  // The pokes go in before the code, so code bytes at kOrg take precedence over any poke that
  // overlaps them.
  for (const auto& [address, value] : c.MemIn) m.Memory.WriteByte(address, value);
  m.Load(kOrg, c.Code);
  // Snapshot taken after loading, so every byte that MemOut does not list, the code included, must
  // come through the run unchanged.
  std::vector<uint8_t> expectedRam = m.Memory.Ram;
  for (const auto& [address, value] : c.MemOut) expectedRam[address] = value;

  cpu.Regs.PC = kOrg;
  // With one wait state per memory access and kIoWaits per I/O access, WaitCycles becomes a count
  // of bus accesses that the Mem and Io fields can be checked against.
  cpu.MemoryWaits = 1;
  cpu.IoWaits = kIoWaits;
  uint32_t waits = 0;
  // WaitCycles is reset before each execution and summed into waits, so Mem and Io cover all
  // executions, while the cycle checks see only the latest one.
  for (unsigned i = 1; i <= c.Steps; ++i) {
    cpu.WaitCycles = 0;
    cpu.ExecuteInstruction();
    waits += cpu.WaitCycles;
    // The final execution skips the repeat check; its PC and cycles are checked against Pc, M and
    // T below.
    if (i == c.Steps) break;
    // Every execution before the last must be a repeat: PC back at kOrg, with cycles RM/RT.
    // Otherwise the case stops here, because the checks that follow would compare against a
    // different instruction path.
    if (cpu.Regs.PC != kOrg || cpu.MachineCycles != c.RM || cpu.ClockCycles != c.RT) {
      ADD_FAILURE() << "execution " << i << ": PC " << std::hex << cpu.Regs.PC << std::dec << ", cycles "
                    << cpu.MachineCycles << "/" << cpu.ClockCycles << ", expected a repeat with " << c.RM
                    << "/" << c.RT;
      return;
    }
  }

  EXPECT_EQ(cpu.Regs.PC, c.Pc);
  EXPECT_EQ(cpu.MachineCycles, c.M);
  EXPECT_EQ(cpu.ClockCycles, c.T);
  EXPECT_EQ(waits, c.Mem + kIoWaits * c.Io) << "memory and I/O accesses";

  TState out = Merge(in, c.Out);
  // Unless Out sets R, bit 7 of R is kept and the low seven bits advance by two per execution. The
  // baseline R of FF after one step gives (7F + 2) & 7F = 01, ORed with 80, which is 81. LDIR with
  // 65536 steps adds 131072, a multiple of 128, so R ends back at FF.
  if (!c.Out.R) out.R = uint8_t((*in.R & 0x80) | ((*in.R + 2 * c.Steps) & 0x7F));
  EXPECT_EQ(cpu.Regs.AF, *out.AF) << std::hex << "AF " << cpu.Regs.AF << " expected " << *out.AF;
  EXPECT_EQ(cpu.Regs.BC, *out.BC);
  EXPECT_EQ(cpu.Regs.DE, *out.DE);
  EXPECT_EQ(cpu.Regs.HL, *out.HL);
  EXPECT_EQ(cpu.Regs.IX, *out.IX);
  EXPECT_EQ(cpu.Regs.IY, *out.IY);
  EXPECT_EQ(cpu.Regs.SP, *out.SP);
  EXPECT_EQ(cpu.Regs.I, *out.I);
  EXPECT_EQ(cpu.Regs.R, *out.R);
  EXPECT_EQ(cpu.InterruptMode, *out.IM);
  EXPECT_EQ(cpu.IFF1, *out.IFF1);
  EXPECT_EQ(cpu.IFF2, *out.IFF2);
  EXPECT_EQ(cpu.SleepPending, *out.Sleep);
  EXPECT_EQ(cpu.Io.ITC, 0x00) << "a defined instruction must not trap";
  // An empty Bus means the instruction must not reach any floppy register. This is how the cases
  // show that a port whose high byte is not 0 missed.
  EXPECT_EQ(m.Fdc.Log, c.Bus);

  // Counts every differing byte but prints only the first eight, so a runaway block copy yields a
  // short message rather than thousands of lines.
  std::ostringstream diff;
  unsigned differences = 0;
  for (size_t a = 0; a < expectedRam.size(); ++a) {
    if (m.Memory.Ram[a] == expectedRam[a]) continue;
    if (++differences <= 8)
      diff << std::hex << " [" << a << "]=" << int(m.Memory.Ram[a]) << " expected " << int(expectedRam[a]);
  }
  EXPECT_EQ(differences, 0u) << "RAM differs:" << diff.str();
}

// Each case runs on its own machine inside RunCase, so the order of rows in a table does not
// matter.
void RunCases(const std::vector<TEdCase>& cases) {
  for (const TEdCase& c : cases) RunCase(c);
}

}  // namespace

// IN0 and OUT0 take the port from the third byte with high byte 0. The (C) forms put B on the high
// byte, so B not 0 gives an empty log, and the case expects FF to be read. TSTIO ANDs the input
// with its operand and leaves A unchanged: 80 AND the status 81 is 80, which sets S and H.
TEST(EdInstructions, PortInputAndOutput) {
  // clang-format off
  RunCases({
      {.Name = "IN0 B,(70) reads 0:70 whatever A and B hold",
       .Code = {0xED, 0x00, 0x70},
       .In = {.AF = AF(0x12, XY | H | N | C), .BC = 0x5566},
       .Out = {.AF = AF(0x12, XY | S | V | C), .BC = 0x8166},
       .Bus = "rd70 ",
       .Pc = 0x1003, .M = 4, .T = 12, .Mem = 3, .Io = 1},
      {.Name = "IN0 A,(71) of 0 sets Z and P/V",
       .Code = {0xED, 0x38, 0x71},
       .In = {.AF = AF(0xFF, S)},
       .Out = {.AF = AF(0x00, Z | V)},
       .Bus = "rd71 ",
       .Pc = 0x1003, .M = 4, .T = 12, .Mem = 3, .Io = 1},
      {.Name = "IN0 L,(74) with odd parity",
       .Code = {0xED, 0x28, 0x74},
       .In = {.AF = AF(0x99, XY | Z), .HL = 0x1234},
       .Out = {.AF = AF(0x99, XY), .HL = 0x1207},
       .Bus = "rd74 ",
       .Pc = 0x1003, .M = 4, .T = 12, .Mem = 3, .Io = 1},
      {.Name = "OUT0 (73),D",
       .Code = {0xED, 0x11, 0x73},
       .In = {.DE = 0x9900},
       .Bus = "wr73=99 ",
       .Pc = 0x1003, .M = 5, .T = 13, .Mem = 3, .Io = 1},
      {.Name = "OUT0 (78),A with A not 0 still uses high byte 0",
       .Code = {0xED, 0x39, 0x78},
       .In = {.AF = AF(0x42, 0xFF)},
       .Bus = "wr78=42 ",
       .Pc = 0x1003, .M = 5, .T = 13, .Mem = 3, .Io = 1},
      {.Name = "IN C,(C) with B = 0 reads 0:C",
       .Code = {0xED, 0x48},
       .In = {.AF = AF(0x00, S | Z | H | N), .BC = 0x0073},
       .Out = {.AF = AF(0x00, V), .BC = 0x005A},
       .Bus = "rd73 ",
       .Pc = 0x1002, .M = 3, .T = 9, .Mem = 2, .Io = 1},
      {.Name = "IN A,(C) with B not 0 misses the floppy port",
       .Code = {0xED, 0x78},
       .In = {.AF = AF(0x00, C), .BC = 0x0170},
       .Out = {.AF = AF(0xFF, S | V | C)},
       .Pc = 0x1002, .M = 3, .T = 9, .Mem = 2, .Io = 1},
      {.Name = "IN D,(C)",
       .Code = {0xED, 0x50},
       .In = {.AF = AF(0x00, XY), .BC = 0x0072},
       .Out = {.AF = AF(0x00, XY | V), .DE = 0x3355},
       .Bus = "rd72 ",
       .Pc = 0x1002, .M = 3, .T = 9, .Mem = 2, .Io = 1},
      {.Name = "OUT (C),E with B = 0",
       .Code = {0xED, 0x59},
       .In = {.BC = 0x0078, .DE = 0x0033},
       .Bus = "wr78=33 ",
       .Pc = 0x1002, .M = 4, .T = 10, .Mem = 2, .Io = 1},
      {.Name = "OUT (C),B writes B itself",
       .Code = {0xED, 0x41},
       .In = {.BC = 0x0072},
       .Bus = "wr72=00 ",
       .Pc = 0x1002, .M = 4, .T = 10, .Mem = 2, .Io = 1},
      {.Name = "OUT (C),A with B not 0 misses the floppy port",
       .Code = {0xED, 0x79},
       .In = {.AF = AF(0x55, 0), .BC = 0x1070},
       .Pc = 0x1002, .M = 4, .T = 10, .Mem = 2, .Io = 1},
      {.Name = "TSTIO reads 0:C whatever B holds, A unchanged",
       .Code = {0xED, 0x74, 0x80},
       .In = {.AF = AF(0x00, XY | N | C), .BC = 0xFF70},
       .Out = {.AF = AF(0x00, XY | S | H)},
       .Bus = "rd70 ",
       .Pc = 0x1003, .M = 4, .T = 12, .Mem = 3, .Io = 1},
      {.Name = "TSTIO with a zero result",
       .Code = {0xED, 0x74, 0x0F},
       .In = {.AF = AF(0x77, S | C), .BC = 0x0071},
       .Out = {.AF = AF(0x77, Z | H | V)},
       .Bus = "rd71 ",
       .Pc = 0x1003, .M = 4, .T = 12, .Mem = 3, .Io = 1},
  });
  // clang-format on
}

// TST ANDs A with the operand without storing the result. H is set, N and C are cleared, and P/V
// shows parity. For example 0F AND F0 of B = 00 gives Z, H and V with A still 0F. The (HL) form
// adds one memory read: 4/10 cycles and Mem 3.
TEST(EdInstructions, Test) {
  // clang-format off
  RunCases({
      {.Name = "TST B to zero",
       .Code = {0xED, 0x04},
       .In = {.AF = AF(0x0F, XY | N | C), .BC = 0xF011},
       .Out = {.AF = AF(0x0F, XY | Z | H | V)},
       .Pc = 0x1002, .M = 3, .T = 7, .Mem = 2},
      {.Name = "TST A",
       .Code = {0xED, 0x3C},
       .In = {.AF = AF(0x81, 0)},
       .Out = {.AF = AF(0x81, S | H | V)},
       .Pc = 0x1002, .M = 3, .T = 7, .Mem = 2},
      {.Name = "TST L with odd parity",
       .Code = {0xED, 0x2C},
       .In = {.AF = AF(0x13, S | Z | V | N | C), .HL = 0x12F3},
       .Out = {.AF = AF(0x13, H)},
       .Pc = 0x1002, .M = 3, .T = 7, .Mem = 2},
      {.Name = "TST (HL)",
       .Code = {0xED, 0x34},
       .In = {.AF = AF(0x80, XY), .HL = 0x3000},
       .MemIn = {{0x3000, 0xC0}},
       .Out = {.AF = AF(0x80, XY | S | H)},
       .Pc = 0x1002, .M = 4, .T = 10, .Mem = 3},
      {.Name = "TST n",
       .Code = {0xED, 0x64, 0x01},
       .In = {.AF = AF(0xFE, C)},
       .Out = {.AF = AF(0xFE, Z | H | V)},
       .Pc = 0x1003, .M = 3, .T = 9, .Mem = 3},
  });
  // clang-format on
}

// 16-bit add and subtract with carry. H comes from bit 11 into bit 12, so 1000 - 0001 - 1 = 0FFE
// sets H. In the last case F = FF includes C, so 1234 + 1111 + 1 = 2346, and every flag except the
// preserved XY clears.
TEST(EdInstructions, SixteenBitArithmetic) {
  // clang-format off
  RunCases({
      {.Name = "SBC HL,BC with borrow from bit 12",
       .Code = {0xED, 0x42},
       .In = {.AF = AF(0x00, XY | C), .BC = 0x0001, .HL = 0x1000},
       .Out = {.AF = AF(0x00, XY | H | N), .HL = 0x0FFE},
       .Pc = 0x1002, .M = 6, .T = 10, .Mem = 2},
      {.Name = "SBC HL,DE: 0 - FFFF - 1 = 0",
       .Code = {0xED, 0x52},
       .In = {.AF = AF(0x00, C), .DE = 0xFFFF, .HL = 0x0000},
       .Out = {.AF = AF(0x00, Z | H | N | C)},
       .Pc = 0x1002, .M = 6, .T = 10, .Mem = 2},
      {.Name = "SBC HL,HL with carry",
       .Code = {0xED, 0x62},
       .In = {.AF = AF(0x00, C), .HL = 0x1234},
       .Out = {.AF = AF(0x00, S | H | N | C), .HL = 0xFFFF},
       .Pc = 0x1002, .M = 6, .T = 10, .Mem = 2},
      {.Name = "SBC HL,SP overflows",
       .Code = {0xED, 0x72},
       .In = {.AF = AF(0x00, 0), .HL = 0x8000, .SP = 0x0001},
       .Out = {.AF = AF(0x00, H | V | N), .HL = 0x7FFF},
       .Pc = 0x1002, .M = 6, .T = 10, .Mem = 2},
      {.Name = "ADC HL,BC: FFFF + 0 + 1 = 0",
       .Code = {0xED, 0x4A},
       .In = {.AF = AF(0x00, C), .BC = 0x0000, .HL = 0xFFFF},
       .Out = {.AF = AF(0x00, Z | H | C), .HL = 0x0000},
       .Pc = 0x1002, .M = 6, .T = 10, .Mem = 2},
      {.Name = "ADC HL,DE with carry out of bit 11",
       .Code = {0xED, 0x5A},
       .In = {.AF = AF(0x00, XY | S | Z | N), .DE = 0x0001, .HL = 0x0FFF},
       .Out = {.AF = AF(0x00, XY | H), .HL = 0x1000},
       .Pc = 0x1002, .M = 6, .T = 10, .Mem = 2},
      {.Name = "ADC HL,HL overflows",
       .Code = {0xED, 0x6A},
       .In = {.AF = AF(0x00, 0), .HL = 0x4000},
       .Out = {.AF = AF(0x00, S | V), .HL = 0x8000},
       .Pc = 0x1002, .M = 6, .T = 10, .Mem = 2},
      {.Name = "ADC HL,SP clears the flags",
       .Code = {0xED, 0x7A},
       .In = {.AF = AF(0x00, 0xFF), .HL = 0x1234, .SP = 0x1111},
       .Out = {.AF = AF(0x00, XY), .HL = 0x2346},
       .Pc = 0x1002, .M = 6, .T = 10, .Mem = 2},
  });
  // clang-format on
}

// Register pairs are stored and loaded low byte first at nn and nn + 1. At nn = FFFF the second
// byte goes to 0000. Mem 6 is four fetches (ED, opcode and two address bytes) plus two data
// accesses.
TEST(EdInstructions, SixteenBitLoads) {
  // clang-format off
  RunCases({
      {.Name = "LD (nn),BC",
       .Code = {0xED, 0x43, 0x00, 0x30},
       .In = {.BC = 0xBEEF},
       .MemOut = {{0x3000, 0xEF}, {0x3001, 0xBE}},
       .Pc = 0x1004, .M = 7, .T = 19, .Mem = 6},
      {.Name = "LD (nn),DE",
       .Code = {0xED, 0x53, 0x10, 0x20},
       .MemOut = {{0x2010, 0x55}, {0x2011, 0x44}},
       .Pc = 0x1004, .M = 7, .T = 19, .Mem = 6},
      {.Name = "LD (nn),HL",
       .Code = {0xED, 0x63, 0x10, 0x20},
       .MemOut = {{0x2010, 0x77}, {0x2011, 0x66}},
       .Pc = 0x1004, .M = 7, .T = 19, .Mem = 6},
      {.Name = "LD (nn),SP wraps from FFFF to 0000",
       .Code = {0xED, 0x73, 0xFF, 0xFF},
       .In = {.SP = 0x1234},
       .MemOut = {{0xFFFF, 0x34}, {0x0000, 0x12}},
       .Pc = 0x1004, .M = 7, .T = 19, .Mem = 6},
      {.Name = "LD BC,(nn) wraps from FFFF to 0000",
       .Code = {0xED, 0x4B, 0xFF, 0xFF},
       .MemIn = {{0xFFFF, 0xCD}, {0x0000, 0xAB}},
       .Out = {.BC = 0xABCD},
       .Pc = 0x1004, .M = 6, .T = 18, .Mem = 6},
      {.Name = "LD DE,(nn)",
       .Code = {0xED, 0x5B, 0x00, 0x30},
       .MemIn = {{0x3000, 0x34}, {0x3001, 0x12}},
       .Out = {.DE = 0x1234},
       .Pc = 0x1004, .M = 6, .T = 18, .Mem = 6},
      {.Name = "LD HL,(nn)",
       .Code = {0xED, 0x6B, 0x00, 0x30},
       .MemIn = {{0x3000, 0x01}, {0x3001, 0x80}},
       .Out = {.HL = 0x8001},
       .Pc = 0x1004, .M = 6, .T = 18, .Mem = 6},
      {.Name = "LD SP,(nn)",
       .Code = {0xED, 0x7B, 0x00, 0x30},
       .MemIn = {{0x3000, 0xFE}, {0x3001, 0xFF}},
       .Out = {.SP = 0xFFFE},
       .Pc = 0x1004, .M = 6, .T = 18, .Mem = 6},
  });
  // clang-format on
}

// NEG computes 0 - A: 01 gives FF with borrow, and 80 stays 80 with overflow. MLT multiplies the
// two 8-bit halves of a pair into the whole pair: 0C x 0A = 0078 and FF x FF = FE01. No MLT case
// sets Out.AF, so each one checks that F is unchanged.
TEST(EdInstructions, NegateAndMultiply) {
  // clang-format off
  RunCases({
      {.Name = "NEG 01",
       .Code = {0xED, 0x44},
       .In = {.AF = AF(0x01, XY)},
       .Out = {.AF = AF(0xFF, XY | S | H | N | C)},
       .Pc = 0x1002, .M = 2, .T = 6, .Mem = 2},
      {.Name = "NEG 00",
       .Code = {0xED, 0x44},
       .In = {.AF = AF(0x00, S | H | V | C)},
       .Out = {.AF = AF(0x00, Z | N)},
       .Pc = 0x1002, .M = 2, .T = 6, .Mem = 2},
      {.Name = "NEG 80",
       .Code = {0xED, 0x44},
       .In = {.AF = AF(0x80, 0)},
       .Out = {.AF = AF(0x80, S | V | N | C)},
       .Pc = 0x1002, .M = 2, .T = 6, .Mem = 2},
      {.Name = "NEG 10 (no half borrow)",
       .Code = {0xED, 0x44},
       .In = {.AF = AF(0x10, H)},
       .Out = {.AF = AF(0xF0, S | N | C)},
       .Pc = 0x1002, .M = 2, .T = 6, .Mem = 2},
      {.Name = "MLT BC",
       .Code = {0xED, 0x4C},
       .In = {.AF = AF(0x00, 0xFF), .BC = 0x0C0A},
       .Out = {.BC = 0x0078},
       .Pc = 0x1002, .M = 13, .T = 17, .Mem = 2},
      {.Name = "MLT DE with a zero factor",
       .Code = {0xED, 0x5C},
       .In = {.AF = AF(0x00, 0x00), .DE = 0x0010},
       .Out = {.DE = 0x0000},
       .Pc = 0x1002, .M = 13, .T = 17, .Mem = 2},
      {.Name = "MLT HL: FF x FF, flags untouched",
       .Code = {0xED, 0x6C},
       .In = {.AF = AF(0x00, 0xFF), .HL = 0xFFFF},
       .Out = {.HL = 0xFE01},
       .Pc = 0x1002, .M = 13, .T = 17, .Mem = 2},
      {.Name = "MLT SP multiplies the two halves of SP",
       .Code = {0xED, 0x7C},
       .In = {.SP = 0x1020},
       .Out = {.SP = 0x0200},
       .Pc = 0x1002, .M = 13, .T = 17, .Mem = 2},
  });
  // clang-format on
}

TEST(EdInstructions, InterruptControlAndSpecialRegisters) {
  // Return address 1234, stored low byte first at the SP used by the RETN cases.
  const TPokes stack = {{0x8000, 0x34}, {0x8001, 0x12}};
  // clang-format off
  RunCases({
      {.Name = "RETN copies IFF2 into IFF1",
       .Code = {0xED, 0x45},
       .In = {.SP = 0x8000, .IFF1 = false, .IFF2 = true},
       .MemIn = stack,
       .Out = {.SP = 0x8002, .IFF1 = true},
       .Pc = 0x1234, .M = 4, .T = 12, .Mem = 4},
      {.Name = "RETN with IFF2 clear clears IFF1",
       .Code = {0xED, 0x45},
       .In = {.SP = 0x8000, .IFF1 = true, .IFF2 = false},
       .MemIn = stack,
       .Out = {.SP = 0x8002, .IFF1 = false},
       .Pc = 0x1234, .M = 4, .T = 12, .Mem = 4},
      {.Name = "RETI leaves IFF1 and IFF2 alone; SP wraps",
       .Code = {0xED, 0x4D},
       .In = {.SP = 0xFFFF, .IFF1 = false, .IFF2 = true},
       .MemIn = {{0xFFFF, 0x78}, {0x0000, 0x56}},
       .Out = {.SP = 0x0001},
       .Pc = 0x5678, .M = 4, .T = 12, .Mem = 4},
      {.Name = "IM 0",
       .Code = {0xED, 0x46},
       .In = {.IM = 0x55},
       .Out = {.IM = 0x00},
       .Pc = 0x1002, .M = 2, .T = 6, .Mem = 2},
      {.Name = "IM 1", .Code = {0xED, 0x56}, .Out = {.IM = 0x10}, .Pc = 0x1002, .M = 2, .T = 6, .Mem = 2},
      {.Name = "IM 2", .Code = {0xED, 0x5E}, .Out = {.IM = 0x20}, .Pc = 0x1002, .M = 2, .T = 6, .Mem = 2},
      {.Name = "LD I,A",
       .Code = {0xED, 0x47},
       .In = {.AF = AF(0x9A, 0xFF)},
       .Out = {.I = 0x9A},
       .Pc = 0x1002, .M = 2, .T = 6, .Mem = 2},
      {.Name = "LD R,A loads all eight bits",
       .Code = {0xED, 0x4F},
       .In = {.AF = AF(0x05, 0x00), .R = 0x7F},
       .Out = {.R = 0x05},
       .Pc = 0x1002, .M = 2, .T = 6, .Mem = 2},
      {.Name = "LD A,I puts IFF2 into P/V",
       .Code = {0xED, 0x57},
       .In = {.AF = AF(0x00, XY | H | N | C), .I = 0x80, .IFF2 = true},
       .Out = {.AF = AF(0x80, XY | S | V | C)},
       .Pc = 0x1002, .M = 2, .T = 6, .Mem = 2},
      {.Name = "LD A,I of 0 with IFF2 clear",
       .Code = {0xED, 0x57},
       .In = {.AF = AF(0x55, S | V), .I = 0x00},
       .Out = {.AF = AF(0x00, Z)},
       .Pc = 0x1002, .M = 2, .T = 6, .Mem = 2},
      {.Name = "LD A,R reads R after both fetches of the instruction",
       .Code = {0xED, 0x5F},
       .In = {.AF = AF(0x00, XY | Z | V), .R = 0xFF},
       .Out = {.AF = AF(0x81, XY | S)},
       .Pc = 0x1002, .M = 2, .T = 6, .Mem = 2},
      {.Name = "SLP requests the sleep state",
       .Code = {0xED, 0x76},
       .Out = {.Sleep = true},
       .Pc = 0x1002, .M = 2, .T = 8, .Mem = 2},
  });
  // clang-format on
}

// RLD moves the low nibble of (HL) up, the high nibble of (HL) into the low nibble of A, and the
// low nibble of A into the low nibble of (HL). A 00 with 12 gives A 01 and (HL) 20. RRD goes the
// other way: A 84 with 20 gives A 80 and (HL) 42. C is kept and P/V shows the parity of A.
TEST(EdInstructions, DigitRotates) {
  // clang-format off
  RunCases({
      {.Name = "RLD 00 / 12",
       .Code = {0xED, 0x6F},
       .In = {.AF = AF(0x00, XY | Z | H | N | C), .HL = 0x3000},
       .MemIn = {{0x3000, 0x12}},
       .Out = {.AF = AF(0x01, XY | C)},
       .MemOut = {{0x3000, 0x20}},
       .Pc = 0x1002, .M = 8, .T = 16, .Mem = 4},
      {.Name = "RLD 7A / 31",
       .Code = {0xED, 0x6F},
       .In = {.AF = AF(0x7A, S), .HL = 0x3000},
       .MemIn = {{0x3000, 0x31}},
       .Out = {.AF = AF(0x73, 0)},
       .MemOut = {{0x3000, 0x1A}},
       .Pc = 0x1002, .M = 8, .T = 16, .Mem = 4},
      {.Name = "RLD F0 / 0F",
       .Code = {0xED, 0x6F},
       .In = {.AF = AF(0xF0, 0), .HL = 0x3000},
       .MemIn = {{0x3000, 0x0F}},
       .Out = {.AF = AF(0xF0, S | V)},
       .MemOut = {{0x3000, 0xF0}},
       .Pc = 0x1002, .M = 8, .T = 16, .Mem = 4},
      {.Name = "RRD 84 / 20",
       .Code = {0xED, 0x67},
       .In = {.AF = AF(0x84, Z), .HL = 0x3000},
       .MemIn = {{0x3000, 0x20}},
       .Out = {.AF = AF(0x80, S)},
       .MemOut = {{0x3000, 0x42}},
       .Pc = 0x1002, .M = 8, .T = 16, .Mem = 4},
      {.Name = "RRD 00 / 00",
       .Code = {0xED, 0x67},
       .In = {.AF = AF(0x00, S | C), .HL = 0x3000},
       .Out = {.AF = AF(0x00, Z | V | C)},
       .Pc = 0x1002, .M = 8, .T = 16, .Mem = 4},
  });
  // clang-format on
}

// After LDI, LDD, CPI and CPD, P/V shows whether BC is not 0 once decremented, so BC = 0 wraps to
// FFFF and sets V. INI puts B on the high byte before decrementing it and OUTI after, so each case
// reaches the floppy only when that B is 0. OTIM and OTDM write with high byte 0 whatever B holds,
// and step C with HL.
TEST(EdInstructions, BlockSingleExecutions) {
  // clang-format off
  RunCases({
      {.Name = "LDI",
       .Code = {0xED, 0xA0},
       .In = {.AF = AF(0x00, XY | S | Z | H | N | C), .BC = 0x0002, .DE = 0x4000, .HL = 0x3000},
       .MemIn = {{0x3000, 0xAB}},
       .Out = {.AF = AF(0x00, XY | S | Z | V | C), .BC = 0x0001, .DE = 0x4001, .HL = 0x3001},
       .MemOut = {{0x4000, 0xAB}},
       .Pc = 0x1002, .M = 4, .T = 12, .Mem = 4},
      {.Name = "LDI with BC = 1 clears P/V",
       .Code = {0xED, 0xA0},
       .In = {.AF = AF(0x00, V), .BC = 0x0001, .DE = 0x4000, .HL = 0x3000},
       .MemIn = {{0x3000, 0xAB}},
       .Out = {.AF = AF(0x00, 0), .BC = 0x0000, .DE = 0x4001, .HL = 0x3001},
       .MemOut = {{0x4000, 0xAB}},
       .Pc = 0x1002, .M = 4, .T = 12, .Mem = 4},
      {.Name = "LDD with BC = 0 and DE wrapping",
       .Code = {0xED, 0xA8},
       .In = {.AF = AF(0x00, 0), .BC = 0x0000, .DE = 0x0000, .HL = 0x3000},
       .MemIn = {{0x3000, 0xCD}},
       .Out = {.AF = AF(0x00, V), .BC = 0xFFFF, .DE = 0xFFFF, .HL = 0x2FFF},
       .MemOut = {{0x0000, 0xCD}},
       .Pc = 0x1002, .M = 4, .T = 12, .Mem = 4},
      {.Name = "CPI without a match",
       .Code = {0xED, 0xA1},
       .In = {.AF = AF(0x10, XY | C), .BC = 0x0005, .HL = 0x3000},
       .MemIn = {{0x3000, 0x01}},
       .Out = {.AF = AF(0x10, XY | H | V | N | C), .BC = 0x0004, .HL = 0x3001},
       .Pc = 0x1002, .M = 6, .T = 12, .Mem = 3},
      {.Name = "CPI match on the last byte",
       .Code = {0xED, 0xA1},
       .In = {.AF = AF(0x42, S | H), .BC = 0x0001, .HL = 0x3000},
       .MemIn = {{0x3000, 0x42}},
       .Out = {.AF = AF(0x42, Z | N), .BC = 0x0000, .HL = 0x3001},
       .Pc = 0x1002, .M = 6, .T = 12, .Mem = 3},
      {.Name = "CPD with HL wrapping",
       .Code = {0xED, 0xA9},
       .In = {.AF = AF(0x00, 0), .BC = 0x0002, .HL = 0x0000},
       .MemIn = {{0x0000, 0x80}},
       .Out = {.AF = AF(0x00, S | V | N), .BC = 0x0001, .HL = 0xFFFF},
       .Pc = 0x1002, .M = 6, .T = 12, .Mem = 3},
      {.Name = "INI with B = 0 reads 0:C, B wraps to FF",
       .Code = {0xED, 0xA2},
       .In = {.AF = AF(0x00, XY | S | Z | C), .BC = 0x0073, .HL = 0x3000},
       .Out = {.AF = AF(0x00, XY | S | N | C), .BC = 0xFF73, .HL = 0x3001},
       .MemOut = {{0x3000, 0x5A}},
       .Bus = "rd73 ",
       .Pc = 0x1002, .M = 4, .T = 12, .Mem = 3, .Io = 1},
      {.Name = "INI with B = 1 reads 1:C (B before the decrement)",
       .Code = {0xED, 0xA2},
       .In = {.AF = AF(0x00, H), .BC = 0x0173, .HL = 0x3000},
       .Out = {.AF = AF(0x00, Z | H | N), .BC = 0x0073, .HL = 0x3001},
       .MemOut = {{0x3000, 0xFF}},
       .Pc = 0x1002, .M = 4, .T = 12, .Mem = 3, .Io = 1},
      {.Name = "IND",
       .Code = {0xED, 0xAA},
       .In = {.AF = AF(0x00, 0), .BC = 0x0070, .HL = 0x3000},
       .Out = {.AF = AF(0x00, N), .BC = 0xFF70, .HL = 0x2FFF},
       .MemOut = {{0x3000, 0x81}},
       .Bus = "rd70 ",
       .Pc = 0x1002, .M = 4, .T = 12, .Mem = 3, .Io = 1},
      {.Name = "OUTI with B = 1 writes to 0:C (B after the decrement)",
       .Code = {0xED, 0xA3},
       .In = {.AF = AF(0x00, XY | C), .BC = 0x0173, .HL = 0x3000},
       .MemIn = {{0x3000, 0x99}},
       .Out = {.AF = AF(0x00, XY | Z | N | C), .BC = 0x0073, .HL = 0x3001},
       .Bus = "wr73=99 ",
       .Pc = 0x1002, .M = 4, .T = 12, .Mem = 3, .Io = 1},
      {.Name = "OUTI with B = 0 writes to FF:C",
       .Code = {0xED, 0xA3},
       .In = {.AF = AF(0x00, Z), .BC = 0x0073, .HL = 0x3000},
       .MemIn = {{0x3000, 0x99}},
       .Out = {.AF = AF(0x00, N), .BC = 0xFF73, .HL = 0x3001},
       .Pc = 0x1002, .M = 4, .T = 12, .Mem = 3, .Io = 1},
      {.Name = "OUTD",
       .Code = {0xED, 0xAB},
       .In = {.AF = AF(0x00, 0), .BC = 0x0172, .HL = 0x3000},
       .MemIn = {{0x3000, 0x44}},
       .Out = {.AF = AF(0x00, Z | N), .BC = 0x0072, .HL = 0x2FFF},
       .Bus = "wr72=44 ",
       .Pc = 0x1002, .M = 4, .T = 12, .Mem = 3, .Io = 1},
      {.Name = "OTIM with B = 1: to 0:C, C follows HL",
       .Code = {0xED, 0x83},
       .In = {.AF = AF(0x00, XY | S | H | C), .BC = 0x0172, .HL = 0x3000},
       .MemIn = {{0x3000, 0x80}},
       .Out = {.AF = AF(0x00, XY | Z | V | N), .BC = 0x0073, .HL = 0x3001},
       .Bus = "wr72=80 ",
       .Pc = 0x1002, .M = 6, .T = 14, .Mem = 3, .Io = 1},
      {.Name = "OTIM with B = 0 leaves B = FF and sets C",
       .Code = {0xED, 0x83},
       .In = {.AF = AF(0x00, Z | N), .BC = 0x0071, .HL = 0x3000},
       .MemIn = {{0x3000, 0x7F}},
       .Out = {.AF = AF(0x00, S | H | V | C), .BC = 0xFF72, .HL = 0x3001},
       .Bus = "wr71=7F ",
       .Pc = 0x1002, .M = 6, .T = 14, .Mem = 3, .Io = 1},
      {.Name = "OTDM",
       .Code = {0xED, 0x8B},
       .In = {.AF = AF(0x00, 0xFF), .BC = 0x1173, .HL = 0x3000},
       .MemIn = {{0x3000, 0x01}},
       .Out = {.AF = AF(0x00, XY), .BC = 0x1072, .HL = 0x2FFF},
       .Bus = "wr73=01 ",
       .Pc = 0x1002, .M = 6, .T = 14, .Mem = 3, .Io = 1},
  });
  // clang-format on
}

// Each execution before the last returns PC to 1000 with RM/RT cycles. The last one uses the
// single-execution counts. In INIR, B = 0 lets only the first read reach the floppy; reads with B
// = FF down to 01 miss and store FF. In OTIR, only the write whose B becomes 0 reaches it.
TEST(EdInstructions, BlockRepeats) {
  // clang-format off
  RunCases({
      {.Name = "LDIR copies three bytes",
       .Code = {0xED, 0xB0},
       .In = {.AF = AF(0x00, XY | S | H | V | N), .BC = 0x0003, .DE = 0x4000, .HL = 0x3000},
       .MemIn = {{0x3000, 0x01}, {0x3001, 0x02}, {0x3002, 0x03}},
       .Out = {.AF = AF(0x00, XY | S), .BC = 0x0000, .DE = 0x4003, .HL = 0x3003},
       .MemOut = {{0x4000, 0x01}, {0x4001, 0x02}, {0x4002, 0x03}},
       .Pc = 0x1002, .M = 4, .T = 12, .Mem = 12, .Steps = 3, .RM = 6, .RT = 14},
      {.Name = "LDIR with BC = 1 ends at once",
       .Code = {0xED, 0xB0},
       .In = {.AF = AF(0x00, V), .BC = 0x0001, .DE = 0x4000, .HL = 0x3000},
       .MemIn = {{0x3000, 0x77}},
       .Out = {.AF = AF(0x00, 0), .BC = 0x0000, .DE = 0x4001, .HL = 0x3001},
       .MemOut = {{0x4000, 0x77}},
       .Pc = 0x1002, .M = 4, .T = 12, .Mem = 4},
      {.Name = "LDIR with BC = 0 runs 65536 times",
       .Code = {0xED, 0xB0},
       .In = {.AF = AF(0x00, V), .BC = 0x0000, .DE = 0x8000, .HL = 0x8000},
       .Out = {.AF = AF(0x00, 0)},
       .Pc = 0x1002, .M = 4, .T = 12, .Mem = 4 * 65536, .Steps = 65536, .RM = 6, .RT = 14},
      {.Name = "LDDR with DE wrapping",
       .Code = {0xED, 0xB8},
       .In = {.AF = AF(0x00, 0), .BC = 0x0002, .DE = 0x0000, .HL = 0x3001},
       .MemIn = {{0x3000, 0xA0}, {0x3001, 0xA1}},
       .Out = {.BC = 0x0000, .DE = 0xFFFE, .HL = 0x2FFF},
       .MemOut = {{0x0000, 0xA1}, {0xFFFF, 0xA0}},
       .Pc = 0x1002, .M = 4, .T = 12, .Mem = 8, .Steps = 2, .RM = 6, .RT = 14},
      {.Name = "CPIR stops on a first-byte match with BC not 0",
       .Code = {0xED, 0xB1},
       .In = {.AF = AF(0x42, C), .BC = 0x0005, .HL = 0x3000},
       .MemIn = {{0x3000, 0x42}},
       .Out = {.AF = AF(0x42, Z | V | N | C), .BC = 0x0004, .HL = 0x3001},
       .Pc = 0x1002, .M = 6, .T = 12, .Mem = 3},
      {.Name = "CPIR finds the third byte",
       .Code = {0xED, 0xB1},
       .In = {.AF = AF(0x42, XY), .BC = 0x000A, .HL = 0x3000},
       .MemIn = {{0x3000, 0x01}, {0x3001, 0x02}, {0x3002, 0x42}},
       .Out = {.AF = AF(0x42, XY | Z | V | N), .BC = 0x0007, .HL = 0x3003},
       .Pc = 0x1002, .M = 6, .T = 12, .Mem = 9, .Steps = 3, .RM = 8, .RT = 14},
      {.Name = "CPIR runs out of BC without a match",
       .Code = {0xED, 0xB1},
       .In = {.AF = AF(0xFF, C), .BC = 0x0002, .HL = 0x3000},
       .MemIn = {{0x3001, 0x10}},
       .Out = {.AF = AF(0xFF, S | N | C), .BC = 0x0000, .HL = 0x3002},
       .Pc = 0x1002, .M = 6, .T = 12, .Mem = 6, .Steps = 2, .RM = 8, .RT = 14},
      {.Name = "CPDR",
       .Code = {0xED, 0xB9},
       .In = {.AF = AF(0x42, 0), .BC = 0x0003, .HL = 0x3002},
       .MemIn = {{0x3001, 0x42}},
       .Out = {.AF = AF(0x42, Z | V | N), .BC = 0x0001, .HL = 0x3000},
       .Pc = 0x1002, .M = 6, .T = 12, .Mem = 6, .Steps = 2, .RM = 8, .RT = 14},
      {.Name = "INIR with B = 0 runs 256 times; only the first read has high byte 0",
       .Code = {0xED, 0xB2},
       .In = {.AF = AF(0x00, XY | C), .BC = 0x0073, .HL = 0x3000},
       .Out = {.AF = AF(0x00, XY | Z | N | C), .BC = 0x0073, .HL = 0x3100},
       .MemOut = Join({{0x3000, 0x5A}}, Fill(0x3001, 255, 0xFF)),
       .Bus = "rd73 ",
       .Pc = 0x1002, .M = 4, .T = 12, .Mem = 3 * 256, .Io = 256, .Steps = 256, .RM = 6, .RT = 14},
      {.Name = "INDR",
       .Code = {0xED, 0xBA},
       .In = {.AF = AF(0x00, 0), .BC = 0x0270, .HL = 0x3000},
       .Out = {.AF = AF(0x00, Z | N), .BC = 0x0070, .HL = 0x2FFE},
       .MemOut = {{0x3000, 0xFF}, {0x2FFF, 0xFF}},
       .Pc = 0x1002, .M = 4, .T = 12, .Mem = 6, .Io = 2, .Steps = 2, .RM = 6, .RT = 14},
      {.Name = "OTIR: only the last byte leaves with high byte 0",
       .Code = {0xED, 0xB3},
       .In = {.AF = AF(0x00, 0), .BC = 0x0373, .HL = 0x3000},
       .MemIn = {{0x3000, 0x11}, {0x3001, 0x22}, {0x3002, 0x33}},
       .Out = {.AF = AF(0x00, Z | N), .BC = 0x0073, .HL = 0x3003},
       .Bus = "wr73=33 ",
       .Pc = 0x1002, .M = 4, .T = 12, .Mem = 9, .Io = 3, .Steps = 3, .RM = 6, .RT = 14},
      {.Name = "OTDR",
       .Code = {0xED, 0xBB},
       .In = {.AF = AF(0x00, 0), .BC = 0x0278, .HL = 0x3000},
       .MemIn = {{0x2FFF, 0x5C}, {0x3000, 0xC5}},
       .Out = {.AF = AF(0x00, Z | N), .BC = 0x0078, .HL = 0x2FFE},
       .Bus = "wr78=5C ",
       .Pc = 0x1002, .M = 4, .T = 12, .Mem = 6, .Io = 2, .Steps = 2, .RM = 6, .RT = 14},
      {.Name = "OTIMR walks C up through the floppy registers",
       .Code = {0xED, 0x93},
       .In = {.AF = AF(0x00, XY | C), .BC = 0x0371, .HL = 0x3000},
       .MemIn = {{0x3000, 0x01}, {0x3001, 0x02}, {0x3002, 0x83}},
       .Out = {.AF = AF(0x00, XY | Z | V | N), .BC = 0x0074, .HL = 0x3003},
       .Bus = "wr71=01 wr72=02 wr73=83 ",
       .Pc = 0x1002, .M = 6, .T = 14, .Mem = 9, .Io = 3, .Steps = 3, .RM = 8, .RT = 16},
      {.Name = "OTDMR walks C down",
       .Code = {0xED, 0x9B},
       .In = {.AF = AF(0x00, S | H | C), .BC = 0x0273, .HL = 0x3001},
       .MemIn = {{0x3000, 0x20}, {0x3001, 0x10}},
       .Out = {.AF = AF(0x00, Z | V), .BC = 0x0071, .HL = 0x2FFF},
       .Bus = "wr73=10 wr72=20 ",
       .Pc = 0x1002, .M = 6, .T = 14, .Mem = 6, .Io = 2, .Steps = 2, .RM = 8, .RT = 16},
  });
  // clang-format on
}

// Through the full step: the interrupt is taken between two repetitions and
// returns to the ED byte, after which the copy completes.
TEST(EdInstructions, InterruptBetweenRepetitionsResumesTheBlock) {
  // This test drives Step rather than ExecuteInstruction, so the check for interrupts between
  // repetitions of the LDIR is exercised.
  TEdMachine m;
  TZ180Cpu& cpu = m.Cpu;
  m.Load(0x1000, {0xED, 0xB0});        // LDIR
  m.Load(0x2000, {0xED, 0x4D});        // handler: RETI
  m.Load(0x1244, {0x00, 0x20});        // PRT0 vector: I = 12, IL = 40, offset 04
  m.Load(0x3000, {0x01, 0x02, 0x03});  // source
  cpu.Regs.PC = 0x1000;
  cpu.Regs.BC = 0x0003;
  cpu.Regs.DE = 0x4000;
  cpu.Regs.HL = 0x3000;
  cpu.Regs.SP = 0x8000;
  cpu.Regs.I = 0x12;
  cpu.Io.IL = 0x40;
  cpu.IFF1 = cpu.IFF2 = true;
  // Only PRT0 is pending, and IFF1 is set above, so the first Step can accept it.
  cpu.InterruptRequests = 1u << IrqPrt0;

  // The expectations show one LDIR repetition done (BC 3 to 2) and the interrupt accepted. PC is
  // at the handler, 1000 was pushed so the block restarts from its ED byte, and IFF1 is cleared.
  cpu.Step(1);
  EXPECT_EQ(cpu.Regs.PC, 0x2000);
  EXPECT_EQ(cpu.Regs.SP, 0x7FFE);
  EXPECT_EQ(m.Memory.Ram[0x7FFE], 0x00);  // pushed: the ED byte's address
  EXPECT_EQ(m.Memory.Ram[0x7FFF], 0x10);
  EXPECT_EQ(cpu.Regs.BC, 0x0002);
  EXPECT_FALSE(cpu.IFF1);

  // RETI pops 1000 and restores SP. It does not set IFF1 again, so the remaining steps run with
  // IFF1 still clear.
  cpu.Step(1);  // RETI
  EXPECT_EQ(cpu.Regs.PC, 0x1000);
  EXPECT_EQ(cpu.Regs.SP, 0x8000);

  // The first of the two remaining repetitions leaves PC at 1000 for a repeat. The second finishes
  // the block and moves on to 1002, with all three bytes copied.
  cpu.Step(1);
  EXPECT_EQ(cpu.Regs.PC, 0x1000);
  cpu.Step(1);
  EXPECT_EQ(cpu.Regs.PC, 0x1002);
  EXPECT_EQ(cpu.Regs.BC, 0x0000);
  EXPECT_EQ(cpu.Regs.HL, 0x3003);
  EXPECT_EQ(cpu.Regs.DE, 0x4003);
  EXPECT_EQ(m.Memory.Ram[0x4000], 0x01);
  EXPECT_EQ(m.Memory.Ram[0x4001], 0x02);
  EXPECT_EQ(m.Memory.Ram[0x4002], 0x03);
}

// LD R,A with A = 80 sets R to 80, including bit 7. The two fetches of LD A,R then advance only
// the low seven bits, 00 to 02, so A and R both read 82.
TEST(EdInstructions, LdAROfLdRAKeepsBit7AndCountsFetches) {
  TEdMachine m;
  m.Load(0x1000, {0xED, 0x4F, 0xED, 0x5F});  // LD R,A; LD A,R
  m.Cpu.Regs.PC = 0x1000;
  m.Cpu.Regs.SetA(0x80);
  m.Cpu.Step(2);
  EXPECT_EQ(m.Cpu.Regs.A(), 0x82);
  EXPECT_EQ(m.Cpu.Regs.R, 0x82);
}

// Every second byte: the defined ones (the rows of the instruction set's
// cycle table, final counts) run with their cycle counts; all others trap
// with the address after the undefined byte on the stack.
TEST(EdInstructions, EverySecondByteRunsOrTraps) {
  // One row of the cycle table: the second bytes that share it and the M/T counts of their final
  // execution.
  struct TRow {
    std::vector<uint8_t> Ops;
    unsigned M, T;
  };
  // The rows list 91 opcodes in all, the number checked at the end. Every byte not listed here is
  // expected to trap.
  const std::vector<TRow> rows = {
      {{0x00, 0x08, 0x10, 0x18, 0x20, 0x28, 0x38}, 4, 12},        // IN0 r,(n)
      {{0x01, 0x09, 0x11, 0x19, 0x21, 0x29, 0x39}, 5, 13},        // OUT0 (n),r
      {{0x04, 0x0C, 0x14, 0x1C, 0x24, 0x2C, 0x3C}, 3, 7},         // TST r
      {{0x34}, 4, 10},                                            // TST (HL)
      {{0x40, 0x48, 0x50, 0x58, 0x60, 0x68, 0x78}, 3, 9},         // IN r,(C)
      {{0x41, 0x49, 0x51, 0x59, 0x61, 0x69, 0x79}, 4, 10},        // OUT (C),r
      {{0x42, 0x52, 0x62, 0x72, 0x4A, 0x5A, 0x6A, 0x7A}, 6, 10},  // SBC HL,rr; ADC HL,rr
      {{0x43, 0x53, 0x63, 0x73}, 7, 19},                          // LD (nn),rr
      {{0x4B, 0x5B, 0x6B, 0x7B}, 6, 18},                          // LD rr,(nn)
      {{0x44}, 2, 6},                                             // NEG
      {{0x45, 0x4D}, 4, 12},                                      // RETN; RETI
      {{0x46, 0x56, 0x5E}, 2, 6},                                 // IM 0, 1, 2
      {{0x47, 0x4F, 0x57, 0x5F}, 2, 6},                           // LD I,A; LD R,A; LD A,I; LD A,R
      {{0x4C, 0x5C, 0x6C, 0x7C}, 13, 17},                         // MLT rr
      {{0x64}, 3, 9},                                             // TST n
      {{0x67, 0x6F}, 8, 16},                                      // RRD; RLD
      {{0x74}, 4, 12},                                            // TSTIO n
      {{0x76}, 2, 8},                                             // SLP
      {{0x83, 0x8B}, 6, 14},                                      // OTIM; OTDM
      {{0x93, 0x9B}, 6, 14},                                      // OTIMR; OTDMR
      {{0xA0, 0xA8}, 4, 12},                                      // LDI; LDD
      {{0xA1, 0xA9}, 6, 12},                                      // CPI; CPD
      {{0xA2, 0xAA, 0xA3, 0xAB}, 4, 12},                          // INI; IND; OUTI; OUTD
      {{0xB0, 0xB8}, 4, 12},                                      // LDIR; LDDR
      {{0xB1, 0xB9}, 6, 12},                                      // CPIR; CPDR
      {{0xB2, 0xBA, 0xB3, 0xBB}, 4, 12},                          // INIR; INDR; OTIR; OTDR
  };
  // A linear search that returns the row containing op, or nullptr for a byte that must trap.
  const auto find = [&rows](unsigned op) -> const TRow* {
    for (const TRow& row : rows)
      if (std::find(row.Ops.begin(), row.Ops.end(), op) != row.Ops.end()) return &row;
    return nullptr;
  };
  unsigned defined = 0, traps = 0;
  // Each of the 256 second bytes runs on a new machine, so a trap or a write by one opcode cannot
  // affect the next.
  for (unsigned op = 0; op < 256; ++op) {
    SCOPED_TRACE(testing::Message() << "ED " << std::hex << op);
    const TRow* row = find(op);
    TEdMachine m;
    TZ180Cpu& cpu = m.Cpu;
    // The two trailing zero bytes supply operands for the three- and four-byte forms. For example
    // LD (nn),rr gets nn = 0000 and IN0 gets port 00.
    m.Load(0x1000, {0xED, uint8_t(op), 0x00, 0x00});
    m.Load(0x8000, {0x34, 0x12});  // a return address for RETN / RETI
    // B = 1 ends the block I/O forms, BC = 1 the block loads and compares.
    const uint16_t bc = (op & 0xF6) == 0xB0 ? 0x0001 : 0x0172;
    cpu.Regs.AF = 0x1234, cpu.Regs.BC = bc, cpu.Regs.DE = 0x5678, cpu.Regs.HL = 0x9ABC;
    cpu.Regs.IX = 0xDEF0, cpu.Regs.IY = 0x1357, cpu.Regs.I = 0x24, cpu.Regs.R = 0x80;
    cpu.Regs.SP = 0x8000;
    cpu.Regs.PC = 0x1000;
    cpu.IFF1 = cpu.IFF2 = true;
    // Defined opcodes must leave this value alone. A trap is expected to turn it into 81, which
    // requires bit 6 to clear as well as bit 7 to set.
    cpu.Io.ITC = 0x41;  // UFO left over from an earlier third-byte trap
    cpu.MemoryWaits = 1;
    cpu.WaitCycles = 0;
    cpu.ExecuteInstruction();

    if (row) {
      EXPECT_EQ(cpu.Io.ITC, 0x41);
      // A trap vectors to 0000, so a PC other than 0000 shows that the opcode ran instead of
      // trapping.
      EXPECT_NE(cpu.Regs.PC, 0x0000);
      EXPECT_EQ(cpu.MachineCycles, row->M);
      EXPECT_EQ(cpu.ClockCycles, row->T);
      ++defined;
      continue;
    }
    ++traps;
    // The trap expectations below: PC 0000; the address after the undefined byte, 1002, pushed low
    // byte first at 7FFE; R advanced by the two fetches; and no register or floppy access
    // otherwise.
    EXPECT_EQ(cpu.Io.ITC, 0x81);
    EXPECT_EQ(cpu.Regs.PC, 0x0000);
    EXPECT_EQ(cpu.Regs.SP, 0x7FFE);
    EXPECT_EQ(m.Memory.Ram[0x7FFE], 0x02);
    EXPECT_EQ(m.Memory.Ram[0x7FFF], 0x10);
    EXPECT_EQ(cpu.MachineCycles, 4u);
    EXPECT_EQ(cpu.ClockCycles, 12u);
    EXPECT_EQ(cpu.WaitCycles, 4u);  // two fetches, two stack writes
    EXPECT_EQ(cpu.Regs.R, 0x82);
    EXPECT_EQ(cpu.Regs.AF, 0x1234);
    EXPECT_EQ(cpu.Regs.BC, bc);
    EXPECT_EQ(cpu.Regs.DE, 0x5678);
    EXPECT_EQ(cpu.Regs.HL, 0x9ABC);
    EXPECT_EQ(cpu.Regs.IX, 0xDEF0);
    EXPECT_EQ(cpu.Regs.IY, 0x1357);
    EXPECT_EQ(cpu.Regs.I, 0x24);
    EXPECT_TRUE(cpu.IFF1 && cpu.IFF2);
    EXPECT_EQ(m.Fdc.Log, "");
  }
  // find returns one row per opcode, so an opcode listed twice would leave this count below the 91
  // entries in the table, and one left out would raise the trap count.
  EXPECT_EQ(defined, 91u);
  EXPECT_EQ(traps, 256u - 91u);
}
