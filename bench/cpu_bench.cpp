// CPU-bound speed of the emulated processor: one loop of documented Z80
// instructions (loads, 8- and 16-bit arithmetic, INC/DEC, CB rotates and bit
// operations, calls and returns, JR and DJNZ), run by TZ180Cpu::Step on a
// 64 KB RAM machine and, as a peer, by the z80ex library on the very same
// bytes. Reports emulated instructions and clock cycles per second and, at
// the end, how Kestrel compares with the peer.
//
// This file also holds the benchmark program's main(); other benchmark
// files only register benchmarks.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bus/devices.h"
#include "bus/system_inout.h"
#include "bus/system_memory.h"
#include "cpu/z180_cpu.h"

#ifdef KESTREL_HAVE_Z80EX
#include <z80ex/z80ex.h>
#endif

namespace {

// --- The workload ---------------------------------------------------------------

// One self-contained piece of the loop body: it sets up the registers and
// addresses it uses and leaves the stack balanced, so pieces can be added,
// removed or reordered freely. Data lives at 0x8000-0x80FF.
struct TWorkloadPiece {
  const char* What;
  std::vector<uint8_t> Bytes;
};

const std::vector<TWorkloadPiece> kWorkload = {
    {"8-bit loads",
     {
         0x21, 0x00, 0x80,  // LD HL,8000
         0x7E,              // LD A,(HL)
         0x47,              // LD B,A
         0x48,              // LD C,B
         0x51,              // LD D,C
         0x5A,              // LD E,D
         0x73,              // LD (HL),E
         0x23,              // INC HL
         0x36, 0x5A,        // LD (HL),5A
         0x3E, 0x12,        // LD A,12
         0x32, 0x10, 0x80,  // LD (8010),A
         0x3A, 0x11, 0x80,  // LD A,(8011)
         0x01, 0x20, 0x80,  // LD BC,8020
         0x02,              // LD (BC),A
         0x11, 0x21, 0x80,  // LD DE,8021
         0x12,              // LD (DE),A
         0x1A,              // LD A,(DE)
         0x0A,              // LD A,(BC)
     }},
    {"16-bit loads, stack and exchanges",
     {
         0x01, 0x34, 0x12,  // LD BC,1234
         0x11, 0x78, 0x56,  // LD DE,5678
         0xC5,              // PUSH BC
         0xD5,              // PUSH DE
         0xE1,              // POP HL
         0xC1,              // POP BC
         0x22, 0x20, 0x80,  // LD (8020),HL
         0x2A, 0x20, 0x80,  // LD HL,(8020)
         0xEB,              // EX DE,HL
         0xE5,              // PUSH HL
         0xE3,              // EX (SP),HL
         0xE1,              // POP HL
         0xF5,              // PUSH AF
         0xF1,              // POP AF
         0xD9,              // EXX
         0xD9,              // EXX
         0x08,              // EX AF,AF'
         0x08,              // EX AF,AF'
     }},
    {"8-bit arithmetic and logic",
     {
         0x3E, 0x35,        // LD A,35
         0x80,              // ADD A,B
         0x89,              // ADC A,C
         0x92,              // SUB D
         0x9B,              // SBC A,E
         0xE6, 0xF0,        // AND F0
         0xB4,              // OR H
         0xAD,              // XOR L
         0xFE, 0x40,        // CP 40
         0x21, 0x00, 0x80,  // LD HL,8000
         0x86,              // ADD A,(HL)
         0x27,              // DAA
         0x2F,              // CPL
         0x37,              // SCF
         0x3F,              // CCF
         0x07,              // RLCA
         0x1F,              // RRA
         0xC6, 0x11,        // ADD A,11
         0xCE, 0x22,        // ADC A,22
         0xD6, 0x05,        // SUB 05
         0xEE, 0x5A,        // XOR 5A
     }},
    {"16-bit arithmetic",
     {
         0x21, 0x00, 0x10,  // LD HL,1000
         0x09,              // ADD HL,BC
         0x19,              // ADD HL,DE
         0x29,              // ADD HL,HL
         0x39,              // ADD HL,SP
         0x03,              // INC BC
         0x1B,              // DEC DE
         0x23,              // INC HL
         0x2B,              // DEC HL
     }},
    {"increment and decrement",
     {
         0x3C,              // INC A
         0x04,              // INC B
         0x0D,              // DEC C
         0x14,              // INC D
         0x1D,              // DEC E
         0x21, 0x30, 0x80,  // LD HL,8030
         0x34,              // INC (HL)
         0x35,              // DEC (HL)
     }},
    {"CB rotates, shifts and bit operations",
     {
         0x21, 0x40, 0x80,  // LD HL,8040
         0xCB, 0x00,        // RLC B
         0xCB, 0x09,        // RRC C
         0xCB, 0x12,        // RL D
         0xCB, 0x1B,        // RR E
         0xCB, 0x27,        // SLA A
         0xCB, 0x28,        // SRA B
         0xCB, 0x39,        // SRL C
         0xCB, 0x5F,        // BIT 3,A
         0xCB, 0x7E,        // BIT 7,(HL)
         0xCB, 0xD2,        // SET 2,D
         0xCB, 0x92,        // RES 2,D
         0xCB, 0xC6,        // SET 0,(HL)
         0xCB, 0x86,        // RES 0,(HL)
         0xCB, 0x06,        // RLC (HL)
     }},
    {"calls and returns",
     {
         0xCD, 0x40, 0x00,  // CALL 0040
         0xCD, 0x48, 0x00,  // CALL 0048
         0xAF,              // XOR A
         0xCC, 0x40, 0x00,  // CALL Z,0040 (taken)
         0xAF,              // XOR A
         0xC4, 0x40, 0x00,  // CALL NZ,0040 (not taken)
         0xFF,              // RST 38
     }},
    {"relative jumps and DJNZ",
     {
         0x06, 0x08,  // LD B,8
         0x10, 0xFE,  // DJNZ $ (eight times round)
         0x18, 0x00,  // JR +0
         0xAF,        // XOR A
         0x28, 0x00,  // JR Z,+0 (taken)
         0x20, 0x00,  // JR NZ,+0 (not taken)
         0x37,        // SCF
         0x38, 0x00,  // JR C,+0 (taken)
         0x30, 0x00,  // JR NC,+0 (not taken)
     }},
    {"block moves",
     {
         0x21, 0x00, 0x80,  // LD HL,8000
         0x11, 0x80, 0x80,  // LD DE,8080
         0x01, 0x10, 0x00,  // LD BC,0010
         0xED, 0xB0,        // LDIR (sixteen repetitions)
         0x21, 0x8F, 0x80,  // LD HL,808F
         0x11, 0xCF, 0x80,  // LD DE,80CF
         0x01, 0x08, 0x00,  // LD BC,0008
         0xED, 0xB8,        // LDDR (eight repetitions)
         0xED, 0xA0,        // LDI
     }},
};

constexpr uint16_t kLoopStart = 0x0103;

// The whole program: entry, the RST 38 handler, two subroutines, then at
// 0x0100 the stack set-up and the loop over every piece.
std::vector<uint8_t> BuildProgram() {
  std::vector<uint8_t> image(0x0100, 0x00);
  const auto place = [&image](uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) image[at++] = b;
  };
  const auto append = [&image](const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) image.push_back(b);
  };
  place(0x0000, {0xC3, 0x00, 0x01});  // JP 0100
  place(0x0038, {0xC9});              // RST 38: RET
  place(0x0040, {0x81, 0xC9});        // ADD A,C; RET
  place(0x0048, {
                    0xC5,        // PUSH BC
                    0x06, 0x03,  // LD B,3
                    0x10, 0xFE,  // DJNZ $
                    0xC1,        // POP BC
                    0xB7,        // OR A
                    0xC0,        // RET NZ
                    0xC9,        // RET
                });
  append({0x31, 0x00, 0xFF});  // 0100: LD SP,FF00
  for (const TWorkloadPiece& piece : kWorkload) append(piece.Bytes);
  append({0xC3, uint8_t(kLoopStart), uint8_t(kLoopStart >> 8)});  // JP loop
  return image;
}

constexpr uint32_t kStepsPerIteration = 35000;  // one run-timer slice of the front panel

// --- Kestrel -----------------------------------------------------------------------

class TIdleTerminal : public TTerminalPort {
 public:
  void WriteChar(uint8_t) override {}
  uint8_t KeyAvailable() override { return 0; }
  uint8_t ReadKey() override { return 0; }
};

struct TKestrelMachine {
  TSystemMemory Memory;
  TNoFdc Fdc;
  TIdleTerminal Terminal;
  TSystemInOut InOut{Memory, Fdc, Terminal};
  TZ180Cpu Cpu{Memory, InOut};

  TKestrelMachine() {
    Memory.SetRamSize("64KB");
    const std::vector<uint8_t> program = BuildProgram();
    for (uint32_t a = 0; a < program.size(); ++a) Memory.WriteByte(a, program[a]);
    Cpu.Reset();
  }
};

void SetRates(benchmark::State& state, double instructions, double clocks) {
  state.counters["instructions/s"] = benchmark::Counter(instructions, benchmark::Counter::kIsRate);
  state.counters["clocks/s"] = benchmark::Counter(clocks, benchmark::Counter::kIsRate);
}

// The full step: instruction, DMA check, peripheral clocks, interrupt check.
void BM_KestrelStep(benchmark::State& state) {
  TKestrelMachine m;
  const uint64_t instructions = m.Cpu.InstructionCount, clocks = m.Cpu.TotalClocks;
  for (auto _ : state) m.Cpu.Step(kStepsPerIteration);
  SetRates(state, double(m.Cpu.InstructionCount - instructions), double(m.Cpu.TotalClocks - clocks));
}

// A terminal that always has a key waiting and swallows what it is sent.
class TBusyTerminal : public TTerminalPort {
 public:
  void WriteChar(uint8_t) override { ++Sent; }
  uint8_t KeyAvailable() override { return 0xFF; }
  uint8_t ReadKey() override {
    ++Received;
    return 'k';
  }
  uint64_t Sent = 0, Received = 0;
};

// The same workload with the on-chip peripherals idle (argument 0) or busy
// (argument 1): serial channel 0 sending and receiving without pause at 160
// clocks a bit, both timers counting with their interrupts requested (the
// workload runs with interrupts disabled, so none is taken). Between slices
// of 150 steps (about 1300 clocks, less than one character's 1600) the
// harness does what a polling program would: read RDR0 when it is full and
// write TDR0 when it is empty, so both directions never pause; the counters
// "line busy" show the share of the line's capacity used. Both variants run
// the same slices, so their ratio is the peripherals' cost alone.
void BM_KestrelStepPeripherals(benchmark::State& state) {
  TSystemMemory memory;
  TNoFdc fdc;
  TBusyTerminal terminal;
  TSystemInOut inOut(memory, fdc, terminal);
  TZ180Cpu cpu(memory, inOut);
  memory.SetRamSize("64KB");
  const std::vector<uint8_t> program = BuildProgram();
  for (uint32_t a = 0; a < program.size(); ++a) memory.WriteByte(a, program[a]);
  cpu.Reset();
  const bool busy = state.range(0) != 0;
  if (busy) {
    cpu.WriteIo(0, 0x00, 0x64);           // CNTLA0: receiver and transmitter on, 8N1
    cpu.WriteIo(0, 0x02, 0x00);           // CNTLB0: 160 clocks a bit
    for (uint8_t timer : {0x0C, 0x0E}) {  // TMDR0 = RLDR0 = 1000: a tick every 20000 clocks
      cpu.WriteIo(0, timer, 0xE8);
      cpu.WriteIo(0, uint8_t(timer + 1), 0x03);
    }
    for (uint8_t timer : {0x14, 0x16}) {  // TMDR1 = RLDR1 = 100: every 2000 clocks
      cpu.WriteIo(0, timer, 100);
      cpu.WriteIo(0, uint8_t(timer + 1), 0);
    }
    cpu.WriteIo(0, 0x10, 0x33);  // TCR: both timers on, interrupts enabled
  }
  constexpr uint32_t kSlice = 150;
  const uint64_t instructions = cpu.InstructionCount, clocks = cpu.TotalClocks;
  for (auto _ : state) {
    for (uint32_t slice = 0; slice < kStepsPerIteration / kSlice; ++slice) {
      if (busy) {
        if (cpu.Io.STAT[0] & 0x80) cpu.ReadIo(0, 0x08);        // RDR0
        if (cpu.Io.STAT[0] & 0x02) cpu.WriteIo(0, 0x06, 'x');  // TDR0
      }
      cpu.Step(kSlice);
    }
  }
  SetRates(state, double(cpu.InstructionCount - instructions), double(cpu.TotalClocks - clocks));
  if (busy) {
    const double characters = double(cpu.TotalClocks - clocks) / (160.0 * 10);  // the line's capacity
    state.counters["tx line busy"] = double(terminal.Sent) / characters;
    state.counters["rx line busy"] = double(terminal.Received) / characters;
  }
}

BENCHMARK(BM_KestrelStepPeripherals)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The instruction part of the step alone, to show what the peripherals cost.
void BM_KestrelExecuteOnly(benchmark::State& state) {
  TKestrelMachine m;
  uint64_t instructions = 0, clocks = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kStepsPerIteration; ++i) {
      m.Cpu.WaitCycles = 0;
      m.Cpu.ExecuteInstruction();
      clocks += m.Cpu.ClockCycles + m.Cpu.WaitCycles;
    }
    instructions += kStepsPerIteration;
  }
  benchmark::DoNotOptimize(m.Cpu.Regs.AF);
  SetRates(state, double(instructions), double(clocks));
}

BENCHMARK(BM_KestrelStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KestrelExecuteOnly)->Unit(benchmark::kMillisecond);

// --- The z80ex peer ------------------------------------------------------------

#ifdef KESTREL_HAVE_Z80EX
struct TZ80exMachine {
  std::vector<uint8_t> Ram = std::vector<uint8_t>(65536, 0);
  Z80EX_CONTEXT* Cpu = nullptr;

  static Z80EX_BYTE Read(Z80EX_CONTEXT*, Z80EX_WORD address, int, void* self) {
    return static_cast<TZ80exMachine*>(self)->Ram[address];
  }
  static void Write(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* self) {
    static_cast<TZ80exMachine*>(self)->Ram[address] = value;
  }
  static Z80EX_BYTE PortRead(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
  static void PortWrite(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
  static Z80EX_BYTE InterruptRead(Z80EX_CONTEXT*, void*) { return 0xFF; }

  TZ80exMachine() {
    const std::vector<uint8_t> program = BuildProgram();
    std::copy(program.begin(), program.end(), Ram.begin());
    Cpu = z80ex_create(Read, this, Write, this, PortRead, this, PortWrite, this, InterruptRead, this);
    z80ex_reset(Cpu);
  }
  ~TZ80exMachine() { z80ex_destroy(Cpu); }
  TZ80exMachine(const TZ80exMachine&) = delete;
  TZ80exMachine& operator=(const TZ80exMachine&) = delete;
};

void BM_Z80exStep(benchmark::State& state) {
  TZ80exMachine m;
  uint64_t instructions = 0, clocks = 0;
  for (auto _ : state) {
    // z80ex may return after a prefix byte; only whole instructions count.
    uint32_t done = 0;
    while (done < kStepsPerIteration) {
      clocks += unsigned(z80ex_step(m.Cpu));
      if (z80ex_last_op_type(m.Cpu) == 0) ++done;
    }
    instructions += done;
  }
  SetRates(state, double(instructions), double(clocks));
}

BENCHMARK(BM_Z80exStep)->Unit(benchmark::kMillisecond);
#endif

// Keeps the instruction rate of every benchmark for the closing summary: the
// median when the runs are repeated, else the single run.
class TSummaryReporter : public benchmark::ConsoleReporter {
 public:
  TSummaryReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("instructions/s");
      if (it == run.counters.end()) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      if (median || (run.run_type == Run::RT_Iteration && !Medians.count(name)))
        Rates[name] = it->second.value;
      if (median) Medians.insert(name);
    }
  }
  double Rate(const std::string& name) const {
    const auto it = Rates.find(name);
    return it == Rates.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> Rates;
  std::set<std::string> Medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double step = reporter.Rate("BM_KestrelStep");
  const double executeOnly = reporter.Rate("BM_KestrelExecuteOnly");
  const double peer = reporter.Rate("BM_Z80exStep");
  if (step > 0 && executeOnly > 0)
    std::printf("Peripheral clocks take %.0f%% of Step's time\n", 100.0 * (1.0 - step / executeOnly));
  if (peer > 0 && step > 0) std::printf("Kestrel Step / z80ex instructions per second: %.2fx\n", step / peer);
  if (peer > 0 && executeOnly > 0)
    std::printf("Kestrel instructions alone / z80ex instructions per second: %.2fx\n", executeOnly / peer);
  const double idle = reporter.Rate("BM_KestrelStepPeripherals/0");
  const double busy = reporter.Rate("BM_KestrelStepPeripherals/1");
  if (idle > 0 && busy > 0)
    std::printf("Step with busy peripherals keeps %.0f%% of its idle rate\n", 100.0 * busy / idle);
  if (peer > 0 && busy > 0)
    std::printf("Kestrel Step (busy peripherals) / z80ex instructions per second: %.2fx\n", busy / peer);
  return 0;
}
