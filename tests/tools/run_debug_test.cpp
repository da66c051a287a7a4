// kestrel-run's breakpoints, watchpoints, trace and history: stops land on the
// exact instruction whatever the slice, the reports name it.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kestrel_process.h"
#include "run_in_process.h"
#include "scratch_folder.h"

namespace {

// The debugging program's build products: "bin" is the raw RAM image, "map" its symbols and "hex"
// its Intel HEX form.
std::string Target(const char* extension) {
  return std::string(KESTREL_DEBUG_TARGET_DIR) + "/debug_target." + extension;
}

// Splits at newlines; a last line without a newline still counts, and an empty text gives no
// lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The debugging program: three set-up instructions, then eight rounds of
// CALL store (LD A,B; LD (HL),A; INC HL; RET) and DJNZ, six instructions
// each; the store of round k writes 8-k to buffer+k.
TEST(RunDebugStops, LandOnTheInstructionOfOneStepSlices) {
  struct TCase {
    const char* What;
    std::vector<std::string> Breaks, Watches;
    int ExitCode;
    uint64_t Instructions;  // run before the stop (0: not checked)
    const char* Report;
  };
  // Worked example for the fourth store: 3 set-up instructions, 3 full rounds of 6, then CALL, LD
  // A,B and LD (HL),A make 3 + 18 + 3 = 24. The store of round 3 writes 8-3 = 05 to buffer+3 =
  // 0026+3 = 0029. A read watch over 0026-002D never fires because the program only writes there.
  // A break bound to 10021 never fires because the program's 0021 lies at physical 00021.
  const TCase cases[] = {
      {"break at a name", {"store"}, {}, ExitBreakpoint, 4, "breakpoint at 0021 (store)"},
      {"break bound to its physical address", {"store@00021"}, {}, ExitBreakpoint, 4, "(store)"},
      {"break where the address maps elsewhere", {"store@10021"}, {}, ExitStopped, 0, ""},
      {"break after a TRAP restarted the program", {"finish"}, {}, ExitBreakpoint, 0, "(finish)"},
      {"write watch on the fourth store",
       {},
       {"w:29"},
       ExitWatchpoint,
       3 + 3 * 6 + 3,
       "watchpoint: write of 05 to 00029 (buffer+3)"},
      {"read watch skips the writes", {}, {"r:26-2D"}, ExitStopped, 0, ""},
      {"read watch on the flag", {}, {"r:25"}, ExitWatchpoint, 3 + 8 * 6 + 3, "read of 00 from 00025"},
      {"I/O write watch", {}, {"io:w:0180"}, ExitWatchpoint, 3 + 8 * 6 + 2, "write of 01 to port 0180"},
      {"first of two", {"finish"}, {"w:2D"}, ExitWatchpoint, 3 + 7 * 6 + 3, "(buffer+7)"},
  };
  // Each case runs first with one-step slices, and that run is the reference. Runs with longer
  // slices must match it in exit code, instruction and clock counts and every message, so a stop
  // found in the middle of a slice has to land on the same instruction.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TRunOptions o;
    o.RamFile = Target("bin");
    o.SymbolFiles = {Target("map")};
    o.UntilHalt = true;
    o.TimeoutSeconds = 60;
    o.Breaks = c.Breaks;
    o.Watches = c.Watches;
    const TOutcome single = RunInProcess(o, {1}, "");
    EXPECT_EQ(single.Result.ExitCode, c.ExitCode) << single.Errors;
    if (c.Instructions) {
      EXPECT_EQ(single.Result.Instructions, c.Instructions);
    }
    EXPECT_NE(single.Errors.find(c.Report), std::string::npos) << single.Errors;
    // Slices of 7 do not line up with the six-instruction rounds, so the stops fall at different
    // places inside a slice.
    for (uint32_t slice : {7u, kRunSliceSteps}) {
      const TOutcome sliced = RunInProcess(o, {slice}, "");
      EXPECT_EQ(sliced.Result.ExitCode, single.Result.ExitCode) << slice;
      EXPECT_EQ(sliced.Result.Instructions, single.Result.Instructions) << slice;
      EXPECT_EQ(sliced.Result.Clocks, single.Result.Clocks) << slice;
      EXPECT_EQ(sliced.Errors, single.Errors) << slice;
    }
  }
}

TEST(RunDebugStops, ReportShowsRegistersAndTheNextInstructions) {
  TScratchFolder folder;
  const TRun r =
      RunKestrel({"--ram", Target("bin"), "--symbols", Target("map"), "--break", "store", "--timeout", "20"},
                 folder.Path());
  // The stack was set to FF00 by the first instruction; the two-byte return address pushed by CALL
  // leaves SP at FF00 - 2 = FEFE, and HL still points at buffer for round 0.
  EXPECT_EQ(r.ExitCode, ExitBreakpoint) << r.Err;
  // CALL store has pushed the return address 000E below FF00.
  EXPECT_NE(r.Err.find("HL=0026"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("SP=FEFE PC=0021"), std::string::npos) << r.Err;
  // Each listed instruction shows its logical address, its five-digit physical address, its bytes
  // and, where one applies, its label.
  EXPECT_NE(r.Err.find("next instructions:\n  0021 00021  78          store: ld a,b\n  0022 00022  77"),
            std::string::npos)
      << r.Err;
  EXPECT_NE(r.Err.find("inc hl"), std::string::npos) << r.Err;

  // The first write into buffer stops the run, and the report names the instruction that made it,
  // the ld (hl),a of store.
  const TRun watched = RunKestrel(
      {"--ram", Target("bin"), "--symbols", Target("map"), "--watch", "w:buffer", "--timeout", "20"},
      folder.Path());
  EXPECT_EQ(watched.ExitCode, ExitWatchpoint) << watched.Err;
  EXPECT_NE(watched.Err.find("touched by:\n"), std::string::npos) << watched.Err;
  EXPECT_NE(watched.Err.find("ld (hl),a"), std::string::npos) << watched.Err;

  // Without --symbols, "store" is neither a known name nor a number, so the command line is
  // refused.
  const TRun bad = RunKestrel({"--ram", Target("bin"), "--break", "store"}, folder.Path());
  EXPECT_EQ(bad.ExitCode, ExitUsage);
  EXPECT_NE(bad.Err.find("bad breakpoint address \"store\""), std::string::npos) << bad.Err;
}

TEST(RunDebugTrace, OneLinePerInstructionAndTheLimitKeepsTheLast) {
  TScratchFolder folder;
  const TRun full = RunKestrel({"--ram", Target("bin"), "--symbols", Target("map"), "--until-halt", "--stats",
                                "--trace", folder.File("full.txt"), "--timeout", "20"},
                               folder.Path());
  ASSERT_EQ(full.ExitCode, ExitStopped) << full.Err;
  const std::vector<std::string> lines = Lines(folder.Read("full.txt"));
  // Both passes of the program and the TRAP between them.
  ASSERT_NE(full.Err.find("instructions: " + std::to_string(lines.size()) + "\n"), std::string::npos)
      << full.Err << lines.size();
  // Each line begins with the instruction's running number, right-aligned in twelve columns,
  // starting from 0.
  EXPECT_EQ(lines[0].substr(0, 12), std::string(11, ' ') + "0");
  EXPECT_NE(lines[0].find("0000 00000  31 00 FF    start: ld sp,0xff00"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("SP=FF00"), std::string::npos) << lines[0];
  // After the three set-up instructions, the fourth is the call; its bytes CD 21 00 hold the
  // target 0021 low byte first.
  EXPECT_NE(lines[3].find("CD 21 00    call store"), std::string::npos) << lines[3];
  EXPECT_NE(lines.back().find("halt"), std::string::npos) << lines.back();

  const TRun limited =
      RunKestrel({"--ram", Target("bin"), "--symbols", Target("map"), "--until-halt", "--trace",
                  folder.File("last.txt"), "--trace-limit", "5", "--timeout", "20"},
                 folder.Path());
  ASSERT_EQ(limited.ExitCode, ExitStopped) << limited.Err;
  // With --trace-limit 5, the file holds exactly the last five lines of the full trace, in the
  // same order.
  EXPECT_EQ(Lines(folder.Read("last.txt")), std::vector<std::string>(lines.end() - 5, lines.end()));

  // A program that never ends leaves a trace of the limit's length.
  const TRun endless = RunKestrel({"--ram", Program("spin"), "--max-cycles", "2000000", "--trace",
                                   folder.File("spin.txt"), "--trace-limit", "100"},
                                  folder.Path());
  EXPECT_EQ(endless.ExitCode, ExitMaxCycles) << endless.Err;
  EXPECT_EQ(Lines(folder.Read("spin.txt")).size(), 100u);

  // A trace that cannot be written ends the run (long before its cycles).
  const TRun unwritable = RunKestrel(
      {"--ram", Program("spin"), "--max-cycles", "50000000000", "--trace", "/dev/full"}, folder.Path());
  EXPECT_EQ(unwritable.ExitCode, ExitOutputError);
  EXPECT_NE(unwritable.Err.find("the trace file \"/dev/full\" cannot be written"), std::string::npos)
      << unwritable.Err;

  // The trace path is the RAM image itself, so the run is refused as a usage error.
  const TRun refused = RunKestrel({"--ram", Target("bin"), "--trace", Target("bin")}, folder.Path());
  EXPECT_EQ(refused.ExitCode, ExitUsage);
  EXPECT_NE(refused.Err.find("the trace file \"" + Target("bin") + "\" is the RAM image"), std::string::npos)
      << refused.Err;
}

TEST(RunDebugHistory, PrintedOnTrapAndOnTheLimits) {
  TScratchFolder folder;
  const TRun trap = RunKestrel({"--ram", Target("bin"), "--symbols", Target("map"), "--history", "3",
                                "--until-halt", "--timeout", "20"},
                               folder.Path());
  EXPECT_EQ(trap.ExitCode, ExitStopped) << trap.Err;
  EXPECT_NE(trap.Err.find("TRAP"), std::string::npos) << trap.Err;
  EXPECT_NE(trap.Err.find("last 3 instructions"), std::string::npos) << trap.Err;
  // ld (0x0025),a, the store to the flag, is among the last three instructions before the TRAP.
  EXPECT_NE(trap.Err.find("ld (0x0025),a"), std::string::npos) << trap.Err;

  const TRun cycles =
      RunKestrel({"--ram", Program("spin"), "--history", "2", "--max-cycles", "1000"}, folder.Path());
  EXPECT_EQ(cycles.ExitCode, ExitMaxCycles) << cycles.Err;
  EXPECT_NE(cycles.Err.find("--max-cycles reached"), std::string::npos) << cycles.Err;
  // From the "last 2" header on there are exactly three lines, the header and two instructions, so
  // nothing is printed after the history.
  EXPECT_EQ(Lines(cycles.Err.substr(cycles.Err.find("last 2"))).size(), 3u) << cycles.Err;
}

// A C program as sdcc leaves it: Intel HEX and the linker's .noi names.
TEST(RunDebugSdcc, StopsAtAFunctionOfTheHexFile) {
  TScratchFolder folder;
  const std::string dir = KESTREL_BARE_C_DIR;
  const TRun r = RunKestrel(
      {"--hex", dir + "/hello.ihx", "--symbols", dir + "/hello.noi", "--break", "_main", "--timeout", "20"},
      folder.Path());
  EXPECT_EQ(r.ExitCode, ExitBreakpoint) << r.Err;
  EXPECT_EQ(r.Out, "");  // the start-up has run, main() not yet
  // _main's address 0154 comes from the linker's .noi file.
  EXPECT_NE(r.Err.find("breakpoint at 0154 (_main)"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("_main: "), std::string::npos) << r.Err;
}

}  // namespace
