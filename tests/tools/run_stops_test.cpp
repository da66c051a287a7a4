// The runner goes in long Step calls, yet every stop condition must end the
// run at the very step where a run of one-step calls ends it: same exit code,
// same instruction and clock counts, same output.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_in_process.h"
#include "runner.h"
#include "scratch_folder.h"

namespace {

struct TCase {
  const char* What;
  TRunOptions Options;
  std::string Input;
  int ExitCode;
  std::string Out;  // the whole output expected, when not empty
  const char* OutputPath = nullptr;
};

TRunOptions Options(const char* program) {
  TRunOptions o;
  o.RamFile = Program(program);
  o.TimeoutSeconds = 60;  // a guard only: no case comes near it
  return o;
}

std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  auto add = [&](const char* what, TRunOptions options, int exitCode, std::string out = "",
                 std::string input = "") {
    cases.push_back({what, std::move(options), std::move(input), exitCode, std::move(out)});
  };
  const std::string hello = "Hello from the Z180!\r\n";
  const std::string sent = "Sent by interrupts, a bit time every clock.\r\n";

  // Halted with interrupts off while two characters are still on their way.
  TRunOptions o = Options("hello");
  o.UntilHalt = true;
  add("hello until halt", o, ExitStopped, hello);
  // Halting between interrupts does not count; only the final DI; HALT.
  o = Options("prt_tick");
  o.UntilHalt = true;
  add("timer ticks until halt", o, ExitStopped);
  o = Options("tx_irq");
  o.UntilHalt = true;
  add("interrupt-driven output until halt", o, ExitStopped, sent);

  o = Options("hello");
  o.UntilOutput = "from";
  add("hello until output", o, ExitStopped, "Hello from");
  o = Options("tx_irq");
  o.UntilOutput = "bit";
  add("interrupt-driven output until output", o, ExitStopped, "Sent by interrupts, a bit");
  o = Options("echo");
  o.UntilOutput = "k\n";
  add("echo of typed text until output", o, ExitStopped, "", "");
  cases.back().Options.TypeText = "one\ntwo\nk\nthree\n";
  cases.back().Out = "one\ntwo\nk\n";
  // More input than the queue reads ahead: it is refilled along the way.
  std::string lines;
  for (int i = 0; i < 900; ++i) lines += "line " + std::to_string(i) + "\n";
  o = Options("echo");
  o.UntilOutput = "line 899\n";
  add("echo of standard input until output", o, ExitStopped, lines, lines);

  for (uint64_t cycles : {1, 2, 3, 4, 9, 100, 1601, 17777, 34567, 40000}) {
    for (const char* program : {"hello", "tx_irq", "prt_tick"}) {
      o = Options(program);
      o.MaxCycles = cycles;
      o.UntilHalt = true;
      add("max cycles", o, -1);  // whichever comes first
    }
  }
  o = Options("echo");
  o.MaxCycles = 23456;
  add("echo max cycles", o, ExitMaxCycles, "", lines);

  // The output fails with the first character.
  o = Options("hello");
  o.UntilHalt = true;
  add("output fails", o, ExitOutputError);
  cases.back().OutputPath = "/dev/full";
  o = Options("tx_irq");
  o.UntilOutput = "Sent";
  add("output fails before the text", o, ExitOutputError);
  cases.back().OutputPath = "/dev/full";
  return cases;
}

TEST(RunStops, LongSlicesStopAtTheStepOfOneStepSlices) {
  for (const TCase& c : Cases()) {
    std::ostringstream trace;
    trace << c.What;
    if (c.Options.MaxCycles) trace << ' ' << *c.Options.MaxCycles;
    trace << " in " << *c.Options.RamFile;
    SCOPED_TRACE(trace.str());
    const TOutcome single = RunInProcess(c.Options, {1}, c.Input, c.OutputPath);
    if (c.ExitCode >= 0) {
      EXPECT_EQ(single.Result.ExitCode, c.ExitCode) << single.Errors;
    }
    if (!c.Out.empty()) {
      EXPECT_EQ(single.Out, c.Out);
    }
    for (uint32_t slice : {7u, 35000u, kRunSliceSteps}) {
      const TOutcome sliced = RunInProcess(c.Options, {slice}, c.Input, c.OutputPath);
      EXPECT_EQ(sliced.Result.ExitCode, single.Result.ExitCode) << slice;
      EXPECT_EQ(sliced.Result.Instructions, single.Result.Instructions) << slice;
      EXPECT_EQ(sliced.Result.Clocks, single.Result.Clocks) << slice;
      EXPECT_EQ(sliced.Out, single.Out) << slice;
      EXPECT_EQ(sliced.Errors, single.Errors) << slice;
    }
  }
}

// On emulated time the floppy controller's timers, also those a slice starts
// itself, fall due at the same step whatever the slice.
TEST(RunStops, FloppyTimersFallDueAtTheStepOfOneStepSlices) {
  TScratchFolder folder;
  TRunOptions o = Options("fdc_motor");
  o.UntilHalt = true;
  o.Floppy.Image[0] = folder.Write("disk.img", std::string(737280, '\0'));
  o.Floppy.DeterministicHz = 1'000'000;
  const TOutcome single = RunInProcess(o, {1}, "");
  ASSERT_EQ(single.Result.ExitCode, ExitStopped) << single.Errors;
  ASSERT_EQ(single.Out.size(), 15u) << single.Out;
  EXPECT_EQ(single.Out.substr(2, 4), single.Out.substr(9, 4));
  for (uint32_t slice : {7u, 35000u, kRunSliceSteps}) {
    const TOutcome sliced = RunInProcess(o, {slice}, "");
    EXPECT_EQ(sliced.Result.Instructions, single.Result.Instructions) << slice;
    EXPECT_EQ(sliced.Result.Clocks, single.Result.Clocks) << slice;
    EXPECT_EQ(sliced.Out, single.Out) << slice;
  }
}

// With no stop condition the run ends once all is idle; a program that works
// the floppy controller without a word on the line is not idle.
TEST(RunStops, IdleStopWaitsForAProgramBusyWithTheFloppy) {
  TScratchFolder folder;
  TRunOptions o;
  o.RamFile = Program("fdc_busy");
  o.Floppy.Image[0] = folder.Write("disk.img", std::string(737280, '\0'));
  o.Floppy.DeterministicHz = DefaultDeterministicHz;
  // Idle after a few milliseconds of emulated time: far less than the
  // program's 200 rounds of reading and writing a sector.
  TRunTuning tuning;
  tuning.IdleSeconds = 0;
  tuning.IdleClocks = 100'000;
  const TOutcome run = RunInProcess(o, tuning, "");
  EXPECT_EQ(run.Result.ExitCode, ExitStopped) << run.Errors;
  EXPECT_EQ(run.Out, "BUSY DONE\r\n");
}

}  // namespace
