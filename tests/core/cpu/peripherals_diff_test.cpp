// The batched peripheral advance against the clock-by-clock reference: random
// register traffic, keys and step lengths on two machines, compared after every
// step, register by register and terminal call by terminal call.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/peripheral_test_support.h"

using namespace periph;

namespace {

// Equality is defaulted so that Compare can test whole event lists with != and then look for the
// first entry that differs; step holds the terminal's Step value at the moment of the call.
struct TTerminalEvent {
  uint32_t step;
  char kind;  // 'W' WriteChar, 'R' ReadKey
  uint8_t value;
  bool operator==(const TTerminalEvent&) const = default;
};

// Records every character written and key taken with the step it happened in.
// ENQ (0x05) is answered with two keys at once, the way a terminal answers an
// identify request, so the receive side can change in the middle of a step.
class TRecordingTerminal : public TTerminalPort {
 public:
  // Each character is logged with the current step. An ENQ adds 'I' and 'D' to the key queue at
  // once, so KeyAvailable can turn true part-way through the same step.
  void WriteChar(uint8_t value) override {
    Events.push_back({Step, 'W', value});
    if (value == 0x05) Keys.insert(Keys.end(), {'I', 'D'});
  }
  uint8_t KeyAvailable() override { return Keys.empty() ? 0x00 : 0xFF; }
  // A read from an empty queue logs no event and returns 0, but it counts in EmptyReads, which
  // Compare reports as a difference on either machine.
  uint8_t ReadKey() override {
    if (Keys.empty()) {
      ++EmptyReads;
      return 0;
    }
    const uint8_t k = Keys.front();
    Keys.pop_front();
    Events.push_back({Step, 'R', k});
    return k;
  }
  std::deque<uint8_t> Keys;
  std::vector<TTerminalEvent> Events;
  // Run sets this before every step, so events from both machines carry the same step number.
  uint32_t Step = 0;
  uint32_t EmptyReads = 0;
};

// Members are built in declaration order, so InOut and Cpu are constructed after the memory,
// controller and terminal whose references they take.
struct TDiffMachine {
  TSystemMemory Memory;
  TNullFdc Fdc;
  TRecordingTerminal Terminal;
  TSystemInOut InOut{Memory, Fdc, Terminal};
  TZ180Cpu Cpu{Memory, InOut};

  explicit TDiffMachine(bool reference) {
    Memory.SetRamSize("64KB");
    Cpu.Reset();
    // The mode flag is set after Reset, the same order PeripheralTest::SetUp uses.
    Cpu.PeripheralReference = reference;
  }
};

// Everything the peripherals keep, as numbers, and their names for messages.
std::vector<uint32_t> PeripheralState(const TZ180Cpu& cpu) {
  // There are 18 values per channel and 11 others, 47 in all, so reserving 48 avoids any
  // reallocation.
  std::vector<uint32_t> s;
  s.reserve(48);
  const TOnChipRegisters& io = cpu.Io;
  for (unsigned n = 0; n < 2; ++n) {
    const TAsciChannel& c = cpu.Asci[n];
    // This order must match StateName's channel table exactly, because values are named only by
    // their position.
    s.insert(s.end(), {io.CNTLA[n], io.CNTLB[n], io.STAT[n], io.TDR[n], io.RDR[n], io.TMDR[n], io.RLDR[n],
                       c.BitClocks, c.ClockCount, c.FrameBits, c.TransmitBitCount, c.ReceiveBitCount, c.TSR,
                       c.TsrEmpty, c.RSR, c.RsrFull, cpu.TmdrLatch[n], cpu.TmdrLatchPending[n]});
  }
  s.insert(s.end(), {io.TCR, io.FRC, io.CNTR, io.TRD, io.DSTAT, io.DMODE, io.DCNTL, io.ITC,
                     cpu.PrescalerCount, cpu.InterruptRequests, cpu.Regs.PC});
  return s;
}

std::string StateName(size_t index) {
  static const char* const channel[] = {"CNTLA",
                                        "CNTLB",
                                        "STAT",
                                        "TDR",
                                        "RDR",
                                        "TMDR",
                                        "RLDR",
                                        "BitClocks",
                                        "ClockCount",
                                        "FrameBits",
                                        "TransmitBitCount",
                                        "ReceiveBitCount",
                                        "TSR",
                                        "TsrEmpty",
                                        "RSR",
                                        "RsrFull",
                                        "TmdrLatch",
                                        "TmdrLatchPending"};
  static const char* const rest[] = {
      "TCR", "FRC", "CNTR", "TRD", "DSTAT", "DMODE", "DCNTL", "ITC", "PrescalerCount", "InterruptRequests",
      "PC"};
  constexpr size_t perChannel = std::size(channel);
  // Example: index 20 is below 36, 20 % 18 is 2 and 20 / 18 is 1, which gives "STAT1"; index 36
  // gives rest[0], "TCR".
  if (index < 2 * perChannel) return channel[index % perChannel] + std::to_string(index / perChannel);
  return rest[index - 2 * perChannel];
}

// Differences between the two machines, empty when they agree.
std::string Compare(const TDiffMachine& ref, const TDiffMachine& fast) {
  std::ostringstream out;
  const auto a = PeripheralState(ref.Cpu);
  const auto b = PeripheralState(fast.Cpu);
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) out << StateName(i) << ": reference " << a[i] << ", batched " << b[i] << "\n";
  const auto& ea = ref.Terminal.Events;
  const auto& eb = fast.Terminal.Events;
  if (ea != eb) {
    out << "terminal calls differ: reference " << ea.size() << ", batched " << eb.size() << "\n";
    // Only the first pair of events that disagree is printed before the break; when one list is
    // shorter, its side prints nothing for that index.
    for (size_t i = 0; i < std::max(ea.size(), eb.size()); ++i) {
      if (i < ea.size() && i < eb.size() && ea[i] == eb[i]) continue;
      if (i < ea.size())
        out << "  reference #" << i << " step " << ea[i].step << " " << ea[i].kind << " " << int(ea[i].value)
            << "\n";
      if (i < eb.size())
        out << "  batched   #" << i << " step " << eb[i].step << " " << eb[i].kind << " " << int(eb[i].value)
            << "\n";
      break;
    }
  }
  if (ref.Terminal.Keys != fast.Terminal.Keys) out << "terminal key queues differ\n";
  if (ref.Terminal.EmptyReads || fast.Terminal.EmptyReads) out << "ReadKey on an empty queue\n";
  return out.str();
}

// Statistics over all seeds, to show the scenarios reach what they should.
struct TCoverage {
  // Every counter is taken from the reference machine alone, summed over all seeds.
  uint64_t charsSent = 0, keysTaken = 0, overruns = 0, asciRequests = 0, prtRequests = 0;
};

class TScenario {
 public:
  explicit TScenario(uint32_t seed) : Rng(seed) {}

  // Runs one scenario; returns the first difference found, or "".
  std::string Run(int steps, TCoverage& coverage) {
    TDiffMachine ref(true), fast(false);
    // Both machines start from the same prescaler value, between 0 and 19.
    const uint8_t prescaler = uint8_t(Pick(0, 19));
    ref.Cpu.PrescalerCount = fast.Cpu.PrescalerCount = prescaler;

    for (int step = 0; step < steps; ++step) {
      ref.Terminal.Step = fast.Terminal.Step = uint32_t(step);
      RegisterTraffic(ref, fast);
      // The traffic has already been applied to both machines identically, and now both run the
      // same clock count before being compared.
      const uint32_t clocks = PickClocks();
      // StepOf needs at least 3 clocks for its NOP. PickClocks returns either 1 or a value of 3 or
      // more, so only single clocks take the halted path.
      const bool halted = clocks < 3;
      for (TDiffMachine* m : {&ref, &fast}) {
        if (halted)
          RunClocks(m->Cpu, clocks);
        else
          StepOf(m->Cpu, clocks);
      }
      std::string diff = Compare(ref, fast);
      if (!diff.empty()) {
        std::ostringstream out;
        out << "after step " << step << " of " << clocks << " clocks:\n" << diff;
        return out.str();
      }
      for (unsigned n = 0; n < 2; ++n) {
        // The count is per channel, so a step in which both channels show an overrun adds 2.
        if (ref.Cpu.Io.STAT[n] & StatOvrn) ++coverage.overruns;
      }
      if (ref.Cpu.InterruptRequests & ((1 << IrqAsci0) | (1 << IrqAsci1))) ++coverage.asciRequests;
      if (ref.Cpu.InterruptRequests & ((1 << IrqPrt0) | (1 << IrqPrt1))) ++coverage.prtRequests;
    }
    for (const auto& e : ref.Terminal.Events) (e.kind == 'W' ? coverage.charsSent : coverage.keysTaken)++;
    return "";
  }

 private:
  // Both bounds are inclusive.
  uint32_t Pick(uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(Rng); }
  // Example: Chance(60) is true for 60 of the 100 values 0..99.
  bool Chance(unsigned percent) { return Pick(0, 99) < percent; }

  // Mostly short steps as instructions make them, some single clocks, now and
  // then a long one that spans many bit times and timer periods.
  uint32_t PickClocks() {
    // r covers 0..999: 25% are single clocks, 50% are 3..30, 18% are 31..600, 5.7% are 601..3000,
    // 1% are 3001..20000 and 0.3% go up to 130000.
    const uint32_t r = Pick(0, 999);
    if (r < 250) return 1;
    if (r < 750) return Pick(3, 30);
    if (r < 930) return Pick(31, 600);
    if (r < 987) return Pick(601, 3000);
    if (r < 997) return Pick(3001, 20000);
    return Pick(20001, 130000);
  }

  // Every value is drawn before Both is called and captured by the lambda, so both machines get
  // the same value and the random sequence does not depend on there being two machines.
  template <typename F>
  void Both(TDiffMachine& a, TDiffMachine& b, F f) {
    f(a.Cpu);
    f(b.Cpu);
  }

  uint8_t PickCntla() {
    uint8_t v = uint8_t(Pick(0, 255));
    // Pick(1,3) << 5 gives 0x20, 0x40 or 0x60, so bit 5, bit 6 or both are set.
    if (Chance(80)) v |= uint8_t(Pick(1, 3) << 5);  // mostly with TE and/or RE
    return v;
  }

  // Mostly fast bit clocks so that a scenario sees many characters.
  uint8_t PickCntlb() {
    const uint32_t r = Pick(0, 99);
    // 35% of values have the low three bits set, 40% are masked with D0h, 15% are masked with D0h
    // and have low bits 1 or 2, and 10% are any byte.
    if (r < 35) return uint8_t(Pick(0, 255) | 0x07);
    if (r < 75) return uint8_t(Pick(0, 255) & 0xD0);
    if (r < 90) return uint8_t((Pick(0, 255) & 0xD0) | Pick(1, 2));
    return uint8_t(Pick(0, 255));
  }

  uint16_t PickTimerValue() {
    const uint32_t r = Pick(0, 99);
    // Shares: 10% zero, 65% 1..40, 20% 41..3000, and 5% any 16-bit value.
    if (r < 10) return 0;
    if (r < 75) return uint16_t(Pick(1, 40));
    if (r < 95) return uint16_t(Pick(41, 3000));
    return uint16_t(Pick(0, 0xFFFF));
  }

  void RegisterTraffic(TDiffMachine& a, TDiffMachine& b) {
    // 60% of steps have no traffic; the rest get 1 to 3 actions, and each action is on channel 0
    // 75% of the time.
    const unsigned actions = Chance(60) ? 0 : Pick(1, 3);
    for (unsigned i = 0; i < actions; ++i) {
      const unsigned n = Chance(75) ? 0 : 1;
      switch (Pick(0, 12)) {
        case 0: {
          const uint8_t v = PickCntla();
          Both(a, b, [&](TZ180Cpu& c) { WriteCntla(c, n, v); });
          break;
        }
        case 1: {
          const uint8_t v = PickCntlb();
          Both(a, b, [&](TZ180Cpu& c) { WriteCntlb(c, n, v); });
          break;
        }
        case 2: {
          const uint8_t v = uint8_t(Pick(0, 255));
          Both(a, b, [&](TZ180Cpu& c) { WriteStat(c, n, v); });
          break;
        }
        case 3:
        case 4: {
          // One TDR write in ten sends ENQ, which triggers the terminal's two-key reply.
          const uint8_t v = Chance(10) ? 0x05 : uint8_t(Pick(0, 255));
          Both(a, b, [&](TZ180Cpu& c) { WriteTdr(c, n, v); });
          break;
        }
        case 5:
        // The value is discarded; the call is made for its clearing of RDRF.
        case 6: Both(a, b, [&](TZ180Cpu& c) { ReadRdr(c, n); }); break;
        case 7: {
          const unsigned count = Pick(1, 4);
          for (unsigned k = 0; k < count; ++k) {
            // Each key is drawn once and pushed to both queues, so the queues stay identical.
            const uint8_t key = uint8_t(Pick(0, 255));
            a.Terminal.Keys.push_back(key);
            b.Terminal.Keys.push_back(key);
          }
          break;
        }
        case 8: {
          uint8_t v = uint8_t(Pick(0, 255));
          // OR with 1..3 sets bit 0, bit 1 or both.
          if (Chance(70)) v |= uint8_t(Pick(1, 3));  // mostly with a timer running
          Both(a, b, [&](TZ180Cpu& c) { WriteTcr(c, v); });
          break;
        }
        case 9: {
          const uint16_t v = PickTimerValue();
          Both(a, b, [&](TZ180Cpu& c) { c.Io.TMDR[n] = v; });
          break;
        }
        case 10: {
          const uint16_t v = PickTimerValue();
          Both(a, b, [&](TZ180Cpu& c) { c.Io.RLDR[n] = v; });
          break;
        }
        case 11: Both(a, b, [&](TZ180Cpu& c) { ReadTcr(c); }); break;
        case 12: Both(a, b, [&](TZ180Cpu& c) { c.InterruptRequests = 0; }); break;
      }
    }
  }

  std::mt19937 Rng;
};

uint32_t SeedCount() {
  const char* text = std::getenv("KESTREL_DIFF_SEEDS");
  // A value that is not a number parses as 0 seeds; then minimum is 0 and every EXPECT_GT below
  // fails.
  return text ? uint32_t(std::strtoul(text, nullptr, 10)) : 2000;
}

}  // namespace

TEST(PeripheralsDiff, BatchedAdvanceMatchesTheReferenceClockByClock) {
  TCoverage coverage;
  const uint32_t seeds = SeedCount();
  for (uint32_t seed = 1; seed <= seeds; ++seed) {
    const std::string diff = TScenario(seed).Run(200, coverage);
    // The run stops at the first seed that differs, and the message names that seed and step so
    // the failure can be reproduced.
    ASSERT_TRUE(diff.empty()) << "seed " << seed << ", " << diff;
  }
  // The scenarios must actually reach the interesting paths.
  const uint64_t minimum = seeds / 4;
  EXPECT_GT(coverage.charsSent, minimum * 10);
  EXPECT_GT(coverage.keysTaken, minimum * 10);
  EXPECT_GT(coverage.overruns, minimum);
  EXPECT_GT(coverage.asciRequests, minimum);
  EXPECT_GT(coverage.prtRequests, minimum);
  // The totals are printed on passing runs as well, which shows how much margin the thresholds
  // have.
  std::cout << "chars " << coverage.charsSent << ", keys " << coverage.keysTaken << ", overrun steps "
            << coverage.overruns << ", ASCI request steps " << coverage.asciRequests << ", PRT request steps "
            << coverage.prtRequests << "\n";
}
