#include "runner.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <system_error>

#include "bus/system_inout.h"
#include "bus/system_memory.h"
#include "cpu/z180_cpu.h"
#include "floppy.h"
#include "key_queue.h"
#include "output_writer.h"
#include "runner_port.h"
#include "terminal/system_terminal.h"
#include "terminal_tee.h"

namespace {

using TClock = std::chrono::steady_clock;

// The run ends on idleness only after this long without output or a key
// taken, in host time and in emulated clocks alike.
constexpr double kIdleSeconds = 0.3;
constexpr uint64_t kIdleClocks = 10'000'000;
// Host-side checks (the clock, idleness) after at least this many steps.
constexpr uint64_t kCheckSteps = 4096;

bool TransmitterDrained(const TZ180Cpu& cpu) {
  const bool enabled = cpu.Io.CNTLA[0] & 0x20;
  return !enabled || ((cpu.Io.STAT[0] & 0x02) && cpu.Asci[0].TsrEmpty);
}

// Loads the images into memory; false (with the message written) when an
// image named on the command line cannot be loaded.
bool LoadImages(TSystemMemory& memory, const TRunOptions& options, const TMachineConfig& config,
                std::ostream& errors) {
  if (options.RomFile) {
    try {
      memory.SetRomImageFile(*options.RomFile);
    } catch (const std::system_error& e) {
      errors << "kestrel-run: " << e.what() << "\n";
      return false;
    }
  } else if (!config.RomImageFile.empty()) {
    try {
      memory.SetRomImageFile(config.RomImageFile);
    } catch (const std::system_error& e) {
      // The stored image is the configuration's, not the command line's: run
      // on without a ROM, but never silently.
      errors << "kestrel-run: warning: the ROM image stored in Kestrel.xml cannot be used (" << e.what()
             << "); running without a ROM image\n";
      memory.SetRomImageFile("");
    }
  }
  if (options.RamFile) {
    try {
      memory.LoadBinaryToRam(*options.RamFile);
    } catch (const std::system_error& e) {
      errors << "kestrel-run: " << e.what() << "\n";
      return false;
    }
  }
  return true;
}

}  // namespace

TRunResult RunMachine(const TRunOptions& options, const TMachineConfig& config, int outputFd, int inputFd,
                      std::ostream& errors, uint32_t sliceSteps) {
  TRunResult result;
  TSystemMemory memory;
  TFloppyRig floppy(options.Floppy);
  TOutputWriter output(outputFd);
  TKeyQueue keys(options.TypeText ? -1 : inputFd);
  TRunnerPort port(output, keys);
  TSystemInOut inOut(memory, floppy.Fdc(), port);
  if (!floppy.Setup(config.Drives, errors)) {
    result.ExitCode = ExitUsage;
    return result;
  }

  // The real terminal sees every byte sent: its screen can be printed after
  // the run, it writes the log, and its answers (the ESC Z identify reply)
  // reach the program as typed keys.
  TSystemTerminal screen;
  screen.SetUseCrLf(config.UseCrLf);
  bool outputEndsMidLine = false;  // text printed after the run starts a new line
  port.AddOutputTap([&](uint8_t value) {
    outputEndsMidLine = value != '\n';
    screen.WriteChar(value);
    while (screen.KeyAvailable()) keys.Type(std::string(1, char(screen.ReadKey())));
  });
  if (options.LogFile) {
    screen.SetLogFileName(*options.LogFile);
    screen.SetLogging(true);
    if (!screen.Logging()) {
      errors << "kestrel-run: cannot create the log file \"" << *options.LogFile << "\"\n";
      result.ExitCode = ExitUsage;
      return result;
    }
  }

  memory.SetRomSize(options.RomSize.value_or(config.RomSize));
  memory.SetRamSize(options.RamSize.value_or(config.RamSize));
  memory.SetReloadOnEnable(config.ReloadOnEnable);
  memory.SetFullAdressDecode(config.FullAdressDecode);
  if (!LoadImages(memory, options, config, errors)) {
    result.ExitCode = ExitUsage;
    return result;
  }

  // A power-on reset, as on a real board. The creation state would leave
  // STAT0's TDRE clear, so the first program to switch the transmitter on
  // would send a stray NUL down the pipe.
  TZ180Cpu cpu(memory, inOut);
  cpu.Reset();
  // Every stop condition ends a Step call at its own step, so the run goes in
  // long slices and still stops where one step at a time would.
  port.StopsCpu(cpu);
  cpu.TransmitOnTime = true;
  cpu.StopOnHalt = options.UntilHalt;
  if (options.TypeText) keys.Type(*options.TypeText);
  if (options.UntilOutput) port.WatchFor(*options.UntilOutput);

  const bool anyCondition =
      options.MaxCycles || options.UntilOutput || options.UntilHalt || options.TimeoutSeconds;
  const auto start = TClock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(TClock::now() - start).count(); };
  // (A timeout of more than thirty years waits as long as the reader needs.)
  if (options.TimeoutSeconds && *options.TimeoutSeconds < 1e9)
    output.SetDeadline(start + std::chrono::duration_cast<TClock::duration>(
                                   std::chrono::duration<double>(*options.TimeoutSeconds)));

  uint64_t lastActivity = port.Activity();
  uint64_t idleSinceClocks = 0;
  double idleSinceSeconds = 0;
  uint64_t stepsSinceCheck = 0;
  keys.Refill();

  for (;;) {
    // A slice ends where the floppy controller's next timer falls due, so a
    // deterministic run sees its delays end at the exact clock.
    const uint64_t timerClock = floppy.NextDeadlineClock();
    cpu.StopAtClock = std::min(options.MaxCycles.value_or(UINT64_MAX), timerClock);
    cpu.Step(sliceSteps);
    floppy.Advance(cpu.TotalClocks);  // the controller's timers fire between slices

    if (output.TimedOut()) {
      result.ExitCode = ExitTimeout;
      break;
    }
    if (output.Failed()) {
      errors << "kestrel-run: standard output cannot be written\n";
      result.ExitCode = ExitOutputError;
      break;
    }
    if (options.UntilOutput && port.WatchedTextSeen()) break;
    if (options.UntilHalt && cpu.Halted && !cpu.IFF1) {
      if (TransmitterDrained(cpu)) break;
      // Halted for good: only the transmitter moves on, and it drains at the
      // step that sends its last byte.
      port.StopOnEveryByte(true);
    }
    if (options.MaxCycles && cpu.TotalClocks >= *options.MaxCycles) {
      result.ExitCode = ExitMaxCycles;
      break;
    }
    if (keys.WantsRefill()) keys.Refill();

    stepsSinceCheck += sliceSteps;
    if (stepsSinceCheck < kCheckSteps) continue;
    stepsSinceCheck = 0;
    const double now = elapsed();
    if (options.TimeoutSeconds && now >= *options.TimeoutSeconds) {
      result.ExitCode = ExitTimeout;
      break;
    }
    // A floppy command still timing counts as activity: the program is waiting for it.
    if (port.Activity() != lastActivity || floppy.Fdc().CommandPending()) {
      lastActivity = port.Activity();
      idleSinceClocks = cpu.TotalClocks;
      idleSinceSeconds = now;
    }
    if (!anyCondition && keys.Exhausted() && cpu.TotalClocks - idleSinceClocks >= kIdleClocks &&
        now - idleSinceSeconds >= kIdleSeconds && TransmitterDrained(cpu))
      break;
  }

  if (options.Screen && result.ExitCode != ExitOutputError) {
    std::string dump = outputEndsMidLine ? "\n" : "";
    dump += ScreenDump(screen);
    for (const char c : dump)
      if (!output.Write(uint8_t(c))) break;
    if (output.Failed()) {
      errors << "kestrel-run: standard output cannot be written\n";
      result.ExitCode = ExitOutputError;
    }
  }

  result.Instructions = cpu.InstructionCount;
  result.Clocks = cpu.TotalClocks;
  result.Seconds = elapsed();
  return result;
}
