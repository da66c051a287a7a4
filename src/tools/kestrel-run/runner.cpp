#include "runner.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>

#include "debug/symbol_table.h"
#include "debug_options.h"
#include "key_queue.h"
#include "machine/machine.h"
#include "output_writer.h"
#include "run_clock.h"
#include "run_debug.h"
#include "run_dumps.h"
#include "run_log.h"
#include "run_start.h"
#include "runner_port.h"
#include "state/machine_state.h"
#include "terminal_tee.h"

namespace {

using TClock = std::chrono::steady_clock;

// Host-side checks (the clock, idleness) after at least this many steps.
constexpr uint64_t kCheckSteps = 4096;

bool TransmitterDrained(const TZ180Cpu& cpu) {
  const bool enabled = cpu.Io.CNTLA[0] & 0x20;
  return !enabled || ((cpu.Io.STAT[0] & 0x02) && cpu.Asci[0].TsrEmpty);
}

// The machine as the run left it, with the keys it has not taken yet, into
// the --save-state file; the exit code for trouble, nullopt when written.
std::optional<int> SaveRunState(TMachine& machine, const TKeyQueue& keys, TRunLog& file,
                                std::ostream& errors) {
  TMachineState state = CaptureMachineState(machine);
  state.Terminal.KeyboardQueue = keys.WaitingKeys() + state.Terminal.KeyboardQueue;
  if (const TStateResult digests = DigestImages(state); !digests.Ok()) {
    errors << "kestrel-run: " << file.Name() << " was not written: the machine state "
           << StateProblemText(digests) << "\n";
    return ExitOutputError;
  }
  const std::vector<uint8_t> bytes = EncodeMachineState(state);
  file.Writer().Write(std::string(bytes.begin(), bytes.end()));
  return file.ReportWriter(errors);
}

}  // namespace

TRunResult RunMachine(const TRunOptions& options, const std::string& settingsFile, int outputFd, int inputFd,
                      std::ostream& errors, const TRunTuning& tuning) {
  TRunResult result;
  // Declared in this order so that each outlives what holds on to it.
  TRunClock clock(options.Floppy.DeterministicHz);
  TOutputWriter output(outputFd);
  TKeyQueue keys(options.TypeText ? -1 : inputFd);
  TRunnerPort port(output, keys);
  TRunLog log;
  TMachine machine(clock, &port);
  // Before a saved machine's floppy timers start again: they count from its
  // clock.
  clock.Follow(machine.Cpu());

  TRunInputs inputs;
  // A saved machine is read and checked whole before anything is built.
  std::optional<TMachineState> saved;
  if (options.LoadState) {
    saved.emplace();
    const TStateResult read = ReadMachineState(*options.LoadState, *saved);
    if (!read.Ok()) {
      errors << "kestrel-run: machine state \"" << *options.LoadState << "\" " << StateProblemText(read)
             << "\n";
      result.ExitCode = ExitUsage;
      return result;
    }
    inputs.AddFile("the machine state \"" + *options.LoadState + "\"", *options.LoadState);
  }
  if (!StartMachine(machine, options, settingsFile, errors, inputs, saved ? &*saved : nullptr)) {
    result.ExitCode = ExitUsage;
    return result;
  }
  // Keys read ahead before anything runs, so that an input that cannot be
  // read at all stops the run here.
  keys.Refill();
  if (keys.Failed()) {
    errors << "kestrel-run: standard input cannot be read: " << keys.ErrorText() << "\n";
    result.ExitCode = ExitUsage;
    return result;
  }
  if (!options.TypeText) inputs.AddDescriptor("standard input", inputFd);
  TSymbolTable symbols;
  if (!LoadSymbolFiles(options.SymbolFiles, symbols, errors, inputs)) {
    result.ExitCode = ExitUsage;
    return result;
  }
  TRunDebug debug(options, symbols);
  TRunDumps dumps;
  if (!debug.Prepare(errors) || !dumps.Prepare(options.Dumps, symbols, errors)) {
    result.ExitCode = ExitUsage;
    return result;
  }
  // Every option is good: only now are files opened (and any this makes
  // removed again should one of them be refused).
  TRunOutputs outputs(inputs);
  outputs.AddDescriptor("standard output", outputFd);
  TRunLog stateFile("machine state file");
  if ((options.LogFile && !log.Open(*options.LogFile, outputs, errors)) || !debug.Open(outputs, errors) ||
      !dumps.Open(outputs, errors) ||
      (options.SaveState && !stateFile.Open(*options.SaveState, outputs, errors))) {
    result.ExitCode = ExitUsage;
    return result;
  }
  if (options.LogFile) port.SetLog(&log.Writer());

  // The terminal sees every byte sent: its screen can be printed after the
  // run, and its answers (the ESC Z identify reply) reach the program as
  // typed keys.
  TSystemTerminal& screen = machine.Terminal();
  bool outputEndsMidLine = false;  // text printed after the run starts a new line
  port.AddOutputTap([&](uint8_t value) {
    outputEndsMidLine = value != '\n';
    screen.WriteChar(value);
    while (screen.KeyAvailable()) keys.Type(std::string(1, char(screen.ReadKey())));
  });

  // A power-on reset, as on a real board. The creation state would leave
  // STAT0's TDRE clear, so the first program to switch the transmitter on
  // would send a stray NUL down the pipe.
  TZ180Cpu& cpu = machine.Cpu();
  if (!saved) cpu.Reset();
  // The saved machine's keys not yet taken come before any typed now.
  while (screen.KeyAvailable()) keys.Type(std::string(1, char(screen.ReadKey())));
  const uint64_t startClocks = cpu.TotalClocks;
  const uint64_t startInstructions = cpu.InstructionCount;
  const uint64_t maxClocks =
      options.MaxCycles ? std::min(*options.MaxCycles, UINT64_MAX - startClocks) + startClocks : UINT64_MAX;
  // Every stop condition ends a Step call at its own step, so the run goes in
  // long slices and still stops where one step at a time would.
  port.StopsCpu(cpu);
  cpu.TransmitOnTime = true;
  cpu.StopOnHalt = options.UntilHalt;
  if (options.TypeText) keys.Type(*options.TypeText);
  if (options.UntilOutput) port.WatchFor(*options.UntilOutput);
  debug.Attach(cpu, machine.Memory());

  if (!log.Start(errors) || !debug.Start(errors) || !dumps.Start(errors) ||
      (options.SaveState && !stateFile.Start(errors))) {
    result.ExitCode = ExitUsage;
    return result;
  }
  const bool anyCondition =
      options.MaxCycles || options.UntilOutput || options.UntilHalt || options.TimeoutSeconds;
  const auto start = TClock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(TClock::now() - start).count(); };
  // (A timeout of more than thirty years waits as long as the reader needs.)
  if (options.TimeoutSeconds && *options.TimeoutSeconds < 1e9) {
    const auto deadline = start + std::chrono::duration_cast<TClock::duration>(
                                      std::chrono::duration<double>(*options.TimeoutSeconds));
    output.SetDeadline(deadline);
    if (options.LogFile) log.Writer().SetDeadline(deadline);
    debug.SetDeadline(deadline);
    dumps.SetDeadline(deadline);
  }
  // Reports a writer's failure; true when the run must end for it.
  auto writeFailed = [&](const TOutputWriter& writer, const std::string& what) {
    if (!writer.Failed()) return false;
    errors << "kestrel-run: " << what << " cannot be written: " << writer.ErrorText() << "\n";
    result.ExitCode = ExitOutputError;
    return true;
  };

  TSystemFdc& fdc = machine.Fdc();
  uint64_t lastActivity = port.Activity();
  uint64_t idleSinceClocks = startClocks;
  double idleSinceSeconds = 0;
  uint64_t stepsSinceCheck = 0;

  for (;;) {
    // A slice ends where the floppy controller's next timer falls due (also
    // one the slice itself starts), so a deterministic run sees its delays
    // end at the exact clock.
    cpu.StopAtClock = std::min(maxClocks, clock.NextDeadlineClock());
    cpu.Step(tuning.SliceSteps);
    clock.Advance();  // the controller's timers fire between slices
    if (const auto stopped = debug.AfterStep(errors)) {
      result.ExitCode = *stopped;
      break;
    }

    if (output.TimedOut() || (options.LogFile && log.Writer().TimedOut())) {
      result.ExitCode = ExitTimeout;
      break;
    }
    if (writeFailed(output, "standard output")) break;
    if (options.LogFile && log.Writer().Failed()) {
      result.ExitCode = *log.ReportWriter(errors);
      break;
    }
    if (options.UntilOutput && port.WatchedTextSeen()) break;
    if (options.UntilHalt && cpu.Halted && !cpu.IFF1) {
      if (TransmitterDrained(cpu)) break;
      // Halted for good: only the transmitter moves on, and it drains at the
      // step that sends its last byte.
      port.StopOnEveryByte(true);
    }
    if (options.MaxCycles && cpu.TotalClocks >= maxClocks) {
      result.ExitCode = ExitMaxCycles;
      break;
    }
    if (keys.WantsRefill()) keys.Refill();
    if (keys.Failed()) {
      errors << "kestrel-run: standard input cannot be read: " << keys.ErrorText() << "\n";
      result.ExitCode = ExitOutputError;
      break;
    }

    stepsSinceCheck += tuning.SliceSteps;
    if (stepsSinceCheck < kCheckSteps) continue;
    stepsSinceCheck = 0;
    const double now = elapsed();
    if (options.TimeoutSeconds && now >= *options.TimeoutSeconds) {
      result.ExitCode = ExitTimeout;
      break;
    }
    // A program busy with the floppy controller or the hard disk, or waiting
    // for one of their commands, is not idle even when it says nothing.
    const bool floppyBusy = fdc.TakeActivity() || fdc.CommandPending();
    const bool hddBusy = machine.Hdd().TakeActivity();
    if (port.Activity() != lastActivity || floppyBusy || hddBusy) {
      lastActivity = port.Activity();
      idleSinceClocks = cpu.TotalClocks;
      idleSinceSeconds = now;
    }
    if (!anyCondition && keys.Exhausted() && cpu.TotalClocks - idleSinceClocks >= tuning.IdleClocks &&
        now - idleSinceSeconds >= tuning.IdleSeconds && TransmitterDrained(cpu))
      break;
  }

  result.ExitCode = debug.Finish(result.ExitCode, errors);
  // What follows the output starts on a line of its own.
  std::string after;
  if (options.Screen) after += ScreenDump(screen);
  // Logical addresses, through the MMU as the program left it.
  const TByteReader readLogical = [&](uint16_t address) {
    return machine.Memory().ReadByte(cpu.TranslateAddress(address));
  };
  after += dumps.ForOutput(readLogical);
  if (!after.empty() && !output.Failed() && !output.TimedOut()) {
    if (outputEndsMidLine) after.insert(after.begin(), '\n');
    output.Write(after);
    if (output.TimedOut()) {
      errors << "kestrel-run: standard output was not written to the end: its reader took nothing before "
                "--timeout\n";
      result.ExitCode = WithOutputTrouble(result.ExitCode, ExitTimeout);
    }
    if (writeFailed(output, "standard output")) result.ExitCode = ExitOutputError;
  }
  if (const auto trouble = dumps.WriteFiles(readLogical, errors))
    result.ExitCode = WithOutputTrouble(result.ExitCode, *trouble);
  if (options.SaveState) {
    if (const auto trouble = SaveRunState(machine, keys, stateFile, errors))
      result.ExitCode = WithOutputTrouble(result.ExitCode, *trouble);
  }

  result.Instructions = cpu.InstructionCount - startInstructions;
  result.Clocks = cpu.TotalClocks - startClocks;
  result.Seconds = elapsed();
  return result;
}
