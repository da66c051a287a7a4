// Random Z180 programs that program the serial channels and timers, take
// their interrupts and poll their registers, run in slices of many steps on
// two machines: one advancing the peripherals clock by clock after every
// step, one paying their clocks in arrears and in batches. Both must agree
// after every slice, register by register and terminal call by terminal call.

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// On-chip register addresses.
enum : uint8_t {
  CNTLA0 = 0x00,
  CNTLA1 = 0x01,
  CNTLB0 = 0x02,
  CNTLB1 = 0x03,
  STAT0 = 0x04,
  STAT1 = 0x05,
  TDR0 = 0x06,
  TDR1 = 0x07,
  RDR0 = 0x08,
  TMDR0L = 0x0C,
  TMDR0H = 0x0D,
  RLDR0L = 0x0E,
  RLDR0H = 0x0F,
  TCR = 0x10,
  TMDR1L = 0x14,
  TMDR1H = 0x15,
  RLDR1L = 0x16,
  RLDR1H = 0x17,
  FRC = 0x18,
};

class TLogTerminal : public TTerminalPort {
 public:
  void WriteChar(uint8_t value) override {
    Log << 'W' << int(value) << '@' << Slice << ' ';
    ++Writes;
    if (value == 0x05) Keys.insert(Keys.end(), {'I', 'D'});  // answers within the slice
    if (StopCpu) StopCpu->RequestStop();
  }
  uint8_t KeyAvailable() override { return Keys.empty() ? 0x00 : 0xFF; }
  uint8_t ReadKey() override {
    if (Keys.empty()) return 0;
    const uint8_t k = Keys.front();
    Keys.pop_front();
    Log << 'R' << int(k) << '@' << Slice << ' ';
    return k;
  }
  std::deque<uint8_t> Keys;
  std::ostringstream Log;
  uint32_t Slice = 0;
  uint64_t Writes = 0;
  TZ180Cpu* StopCpu = nullptr;  // asked to stop at every character sent
};

struct TProgramMachine {
  TSystemMemory Memory;
  TNullFdc Fdc;
  TLogTerminal Terminal;
  TSystemInOut InOut{Memory, Fdc, Terminal};
  TZ180Cpu Cpu{Memory, InOut};

  TProgramMachine(const std::vector<uint8_t>& program, bool reference) {
    Memory.SetRamSize("64KB");
    for (uint32_t a = 0; a < program.size(); ++a) Memory.WriteByte(a, program[a]);
    Cpu.Reset();
    Cpu.PeripheralReference = reference;
  }

  std::string State() const {
    std::ostringstream s;
    const TZ180Registers& r = Cpu.Regs;
    const TOnChipRegisters& io = Cpu.Io;
    s << std::hex << "AF " << r.AF << " BC " << r.BC << " DE " << r.DE << " HL " << r.HL << " SP " << r.SP
      << " PC " << r.PC << " IFF1 " << Cpu.IFF1 << " halted " << Cpu.Halted << "\n";
    for (unsigned n = 0; n < 2; ++n) {
      const TAsciChannel& c = Cpu.Asci[n];
      s << "ch" << n << " CNTLA " << int(io.CNTLA[n]) << " CNTLB " << int(io.CNTLB[n]) << " STAT "
        << int(io.STAT[n]) << " TDR " << int(io.TDR[n]) << " RDR " << int(io.RDR[n]) << " count "
        << c.ClockCount << " tx " << int(c.TransmitBitCount) << " rx " << int(c.ReceiveBitCount) << " TSR "
        << int(c.TSR) << (c.TsrEmpty ? " empty" : " full") << " RSR " << int(c.RSR)
        << (c.RsrFull ? " full" : " empty") << " TMDR " << io.TMDR[n] << " RLDR " << io.RLDR[n] << " latch "
        << int(Cpu.TmdrLatch[n]) << Cpu.TmdrLatchPending[n] << "\n";
    }
    s << "TCR " << int(io.TCR) << " FRC " << int(io.FRC) << " prescaler " << int(Cpu.PrescalerCount)
      << " requests " << int(Cpu.InterruptRequests) << " clocks " << Cpu.TotalClocks << "\n";
    return s.str();
  }
};

class TProgramBuilder {
 public:
  explicit TProgramBuilder(uint32_t seed) : Rng(seed) {}

  std::vector<uint8_t> Build() {
    Code.assign(0x1000, 0x00);
    At = 0;
    Emit({0xC3, 0x00, 0x01});  // JP 0100
    // Vector table at 0200 (I = 02, IL = 00): PRT0, PRT1, ASCI0, ASCI1.
    const uint16_t handlers[4] = {0x0300, 0x0320, 0x0340, 0x0360};
    const uint8_t offsets[4] = {0x04, 0x06, 0x0E, 0x10};
    for (int i = 0; i < 4; ++i) {
      Code[0x200 + offsets[i]] = uint8_t(handlers[i]);
      Code[0x201 + offsets[i]] = uint8_t(handlers[i] >> 8);
    }
    // Handlers clear their source by reading it, sometimes answer, and return.
    At = 0x0300;  // PRT0: IN0 A,(TCR); IN0 A,(TMDR0L); EI; RETI
    Emit({0xED, 0x38, TCR, 0xED, 0x38, TMDR0L, 0xFB, 0xED, 0x4D});
    At = 0x0320;  // PRT1: IN0 A,(TMDR1L); IN0 A,(TMDR1H); EI; RETI
    Emit({0xED, 0x38, TMDR1L, 0xED, 0x38, TMDR1H, 0xFB, 0xED, 0x4D});
    At = 0x0340;  // ASCI0: IN0 A,(RDR0); OUT0 (TDR0),A; IN0 A,(STAT0); EI; RETI
    Emit({0xED, 0x38, RDR0, 0xED, 0x39, TDR0, 0xED, 0x38, STAT0, 0xFB, 0xED, 0x4D});
    At = 0x0360;  // ASCI1: LD A,0; OUT0 (STAT1),A (interrupts off); EI; RETI
    Emit({0x3E, 0x00, 0xED, 0x39, STAT1, 0xFB, 0xED, 0x4D});

    At = 0x0100;  // LD SP,F000; LD A,02; LD I,A
    Emit({0x31, 0x00, 0xF0, 0x3E, 0x02, 0xED, 0x47});
    const uint16_t loop = At;
    const int ops = int(Pick(20, 60));
    for (int i = 0; i < ops; ++i) RandomOperation();
    Emit({0xC3, uint8_t(loop), uint8_t(loop >> 8)});
    return Code;
  }

 private:
  uint32_t Pick(uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(Rng); }
  void Emit(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) Code[At++] = b;
  }
  void Out0(uint8_t port, uint8_t value) { Emit({0x3E, value, 0xED, 0x39, port}); }

  void RandomOperation() {
    switch (Pick(0, 14)) {
      case 0: Out0(Pick(0, 1) ? CNTLA0 : CNTLA1, uint8_t(Pick(0, 255))); break;
      case 1: {  // fast bit clocks mostly, so characters complete within a run
        const uint8_t ss = uint8_t(Pick(0, 3) == 0 ? 7 : Pick(0, 2));
        Out0(Pick(0, 1) ? CNTLB0 : CNTLB1, uint8_t((Pick(0, 255) & 0x28) | ss));
        break;
      }
      case 2: Out0(Pick(0, 1) ? STAT0 : STAT1, uint8_t(Pick(0, 255))); break;
      case 3: Out0(Pick(0, 3) ? TDR0 : TDR1, Pick(0, 9) ? uint8_t(Pick(0x20, 0x7E)) : 0x05); break;
      case 4: Out0(TCR, uint8_t(Pick(0, 255))); break;
      case 5: {
        const uint16_t v = uint16_t(Pick(0, 3) ? Pick(1, 400) : Pick(0, 0xFFFF));
        const bool reload = Pick(0, 1);
        const uint8_t base = Pick(0, 1) ? (reload ? RLDR1L : TMDR1L) : (reload ? RLDR0L : TMDR0L);
        Out0(base, uint8_t(v));
        Out0(uint8_t(base + 1), uint8_t(v >> 8));
        break;
      }
      case 6: {  // IN0 r,(port) of a register the peripherals change
        static const uint8_t ports[] = {STAT0, STAT1, RDR0, TCR, TMDR0L, TMDR0H, TMDR1L, TMDR1H, FRC};
        Emit({0xED, uint8_t(0x00 | (Pick(0, 5) << 3)), ports[Pick(0, 8)]});  // IN0 B..L,(n)
        break;
      }
      case 7: Emit({0x06, uint8_t(Pick(1, 255)), 0x10, 0xFE}); break;  // LD B,n; DJNZ $
      case 8: Emit({0xFB}); break;                                     // EI
      case 9: Emit({0xF3}); break;                                     // DI
      case 10: Emit({0xFB, 0x76}); break;                              // EI; HALT
      case 11: {  // poll STAT0 until TDRE, then send (bounded by B)
        Emit({0x06, 0x40, 0xED, 0x38, STAT0, 0xE6, 0x02, 0x20, 0x02, 0x10, 0xF7});
        Out0(TDR0, uint8_t(Pick(0x41, 0x5A)));
        break;
      }
      case 12: Emit({0xED, 0x76}); break;  // SLP
      case 13: {                           // LD HL,nn; LD DE,nn; LD BC,nn; LD A,n; LDIR, LDDR, CPIR or CPDR
        static const uint8_t blocks[] = {0xB0, 0xB8, 0xB1, 0xB9};
        const uint16_t from = uint16_t(Pick(0, 0x0FFF)), to = uint16_t(0x8000 + Pick(0, 0x3FFF));
        const uint16_t count = uint16_t(Pick(1, 100));
        Emit({0x21, uint8_t(from), uint8_t(from >> 8), 0x11, uint8_t(to), uint8_t(to >> 8), 0x01,
              uint8_t(count), uint8_t(count >> 8), 0x3E, uint8_t(Pick(0, 255)), 0xED, blocks[Pick(0, 3)]});
        break;
      }
      default: Emit({0x00}); break;  // NOP
    }
  }

  std::mt19937 Rng;
  std::vector<uint8_t> Code;
  uint16_t At = 0;
};

TEST(PeripheralsDiff, RandomProgramsAgreeAfterEverySliceOfSteps) {
  uint64_t characters = 0, interrupts = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const std::vector<uint8_t> program = TProgramBuilder(seed).Build();
    TProgramMachine ref(program, true), fast(program, false);
    std::mt19937 rng(seed * 7919u);
    for (uint32_t slice = 0; slice < 60; ++slice) {
      ref.Terminal.Slice = fast.Terminal.Slice = slice;
      if (rng() % 4 == 0) {  // a key typed between slices
        const uint8_t key = uint8_t('a' + rng() % 26);
        ref.Terminal.Keys.push_back(key);
        fast.Terminal.Keys.push_back(key);
      }
      const uint32_t r = rng() % 100;
      const uint32_t steps = r < 20   ? 1
                             : r < 60 ? 1 + rng() % 50
                             : r < 90 ? 50 + rng() % 2000
                                      : 2000 + rng() % 20000;
      const uint8_t requestsBefore = ref.Cpu.InterruptRequests;
      ref.Cpu.Step(steps);
      fast.Cpu.Step(steps);
      const std::string a = ref.State(), b = fast.State();
      ASSERT_EQ(a, b) << "seed " << seed << ", slice " << slice << " of " << steps << " steps";
      ASSERT_EQ(ref.Terminal.Log.str(), fast.Terminal.Log.str()) << "seed " << seed << ", slice " << slice;
      if (ref.Cpu.InterruptRequests != requestsBefore || ref.Cpu.IFF1 == false) ++interrupts;
    }
    const std::string log = ref.Terminal.Log.str();
    characters += uint64_t(std::count(log.begin(), log.end(), 'W'));
  }
  // The programs must really talk to the terminal and take interrupts.
  EXPECT_GT(characters, 300u);
  EXPECT_GT(interrupts, 300u);
}

// The stop requests end a long Step call exactly where a caller stepping one
// step at a time would notice the event: the step that sent a character, the
// step that executed HALT, the step that reached the clock limit.
TEST(PeripheralsDiff, StopsEndLongCallsAtTheStepOfOneStepSlices) {
  uint64_t stops = 0, writeStops = 0, haltStops = 0, clockStops = 0;
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    const std::vector<uint8_t> program = TProgramBuilder(seed).Build();
    TProgramMachine single(program, false), sliced(program, false);
    sliced.Terminal.StopCpu = &sliced.Cpu;
    sliced.Cpu.TransmitOnTime = true;
    sliced.Cpu.StopOnHalt = true;
    std::mt19937 rng(seed * 104729u);
    sliced.Cpu.StopAtClock = 1 + rng() % 150000;
    for (uint32_t call = 0; call < 80; ++call) {
      single.Terminal.Slice = sliced.Terminal.Slice = call;
      if (rng() % 4 == 0) {
        const uint8_t key = uint8_t('a' + rng() % 26);
        single.Terminal.Keys.push_back(key);
        sliced.Terminal.Keys.push_back(key);
      }
      const uint32_t steps = 1 + rng() % 30000;
      sliced.Cpu.Step(steps);

      // The same steps one at a time, up to the first event.
      const uint64_t limit = sliced.Cpu.StopAtClock;
      bool event = false;
      for (uint32_t n = 0; n < steps && !event; ++n) {
        const bool halting = !single.Cpu.Halted && single.Memory.ReadByte(single.Cpu.Regs.PC) == 0x76;
        const uint64_t writes = single.Terminal.Writes, clocks = single.Cpu.TotalClocks;
        single.Cpu.Step(1);
        const bool wrote = single.Terminal.Writes != writes;
        const bool reached = clocks < limit && single.Cpu.TotalClocks >= limit;
        event = wrote || halting || reached;
        writeStops += wrote;
        haltStops += halting;
        clockStops += reached;
      }
      stops += event;
      ASSERT_EQ(single.State(), sliced.State()) << "seed " << seed << ", call " << call << " of " << steps;
      ASSERT_EQ(single.Terminal.Log.str(), sliced.Terminal.Log.str()) << "seed " << seed << ", call " << call;
      if (sliced.Cpu.TotalClocks >= limit)
        sliced.Cpu.StopAtClock = sliced.Cpu.TotalClocks + 1 + rng() % 150000;
    }
  }
  // Every kind of stop must really have happened.
  EXPECT_GT(writeStops, 100u);
  EXPECT_GT(haltStops, 100u);
  EXPECT_GT(clockStops, 100u);
  EXPECT_GT(stops, 500u);
}

}  // namespace
