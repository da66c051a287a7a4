#include "runner.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ostream>
#include <system_error>

#include "bus/system_inout.h"
#include "bus/system_memory.h"
#include "cpu/z180_cpu.h"
#include "floppy.h"
#include "stdio_terminal.h"
#include "terminal/system_terminal.h"
#include "terminal_tee.h"

namespace {

// The run ends on idleness only after this long without output or a key
// taken, in host time and in emulated clocks alike.
constexpr double kIdleSeconds = 0.3;
constexpr uint64_t kIdleClocks = 10'000'000;
// Host-side checks (input, clock) every this many steps.
constexpr uint32_t kPollSteps = 4096;

bool TransmitterDrained(const TZ180Cpu& cpu) {
  const bool enabled = cpu.Io.CNTLA[0] & 0x20;
  return !enabled || ((cpu.Io.STAT[0] & 0x02) && cpu.Asci[0].TsrEmpty);
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

TRunResult RunMachine(const TRunOptions& options, const TMachineConfig& config, int outputFd, int inputFd,
                      std::ostream& errors) {
  TRunResult result;
  TSystemMemory memory;
  TFloppyRig floppy(options.Floppy);
  TStdioTerminal terminal(outputFd, options.TypeText ? -1 : inputFd);
  TSystemTerminal screen;
  screen.SetUseCrLf(config.UseCrLf);
  TTerminalTee tee(terminal, screen);
  TSystemInOut inOut(memory, floppy.Fdc(), tee);
  if (!floppy.Setup(config.Drives, errors)) {
    result.ExitCode = ExitUsage;
    return result;
  }

  try {
    memory.SetRomSize(options.RomSize.value_or(config.RomSize));
    memory.SetRamSize(options.RamSize.value_or(config.RamSize));
    memory.SetReloadOnEnable(config.ReloadOnEnable);
    memory.SetFullAdressDecode(config.FullAdressDecode);
    if (options.RomFile)
      memory.SetRomImageFile(*options.RomFile);
    else if (!config.RomImageFile.empty())
      memory.SetRomImageFile(config.RomImageFile);
    if (options.RamFile) memory.LoadBinaryToRam(*options.RamFile);
  } catch (const std::system_error& e) {
    errors << "kestrel-run: " << e.what() << "\n";
    result.ExitCode = ExitUsage;
    return result;
  }
  if (options.LogFile) {
    screen.SetLogFileName(*options.LogFile);
    screen.SetLogging(true);
    if (!screen.Logging()) {
      errors << "kestrel-run: cannot create the log file \"" << *options.LogFile << "\"\n";
      result.ExitCode = ExitUsage;
      return result;
    }
  }

  // A power-on reset, as on a real board. The creation state would leave
  // STAT0's TDRE clear, so the first program to switch the transmitter on
  // would send a stray NUL down the pipe.
  TZ180Cpu cpu(memory, inOut);
  cpu.Reset();
  if (options.TypeText) terminal.Type(*options.TypeText);
  if (options.UntilOutput) terminal.WatchFor(*options.UntilOutput);

  const bool anyCondition =
      options.MaxCycles || options.UntilOutput || options.UntilHalt || options.TimeoutSeconds;
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };

  uint64_t lastActivity = terminal.Activity();
  uint64_t idleSinceClocks = 0;
  double idleSinceSeconds = 0;
  uint32_t untilPoll = 0;
  terminal.Pump();

  for (;;) {
    cpu.Step(1);

    if (terminal.OutputFailed()) {
      errors << "kestrel-run: standard output cannot be written\n";
      result.ExitCode = ExitOutputError;
      break;
    }
    if (options.UntilOutput && terminal.WatchedTextSeen()) break;
    if (options.UntilHalt && cpu.Halted && !cpu.IFF1 && TransmitterDrained(cpu)) break;
    if (options.MaxCycles && cpu.TotalClocks >= *options.MaxCycles) {
      result.ExitCode = ExitMaxCycles;
      break;
    }
    if (++untilPoll < kPollSteps) continue;
    untilPoll = 0;

    terminal.Pump();
    floppy.Advance(cpu.TotalClocks);  // the controller's timers fire between slices
    const double now = elapsed();
    if (options.TimeoutSeconds && now >= *options.TimeoutSeconds) {
      result.ExitCode = ExitTimeout;
      break;
    }
    // A floppy command still timing counts as activity: the program is waiting for it.
    if (terminal.Activity() != lastActivity || floppy.Fdc().CommandPending()) {
      lastActivity = terminal.Activity();
      idleSinceClocks = cpu.TotalClocks;
      idleSinceSeconds = now;
    }
    if (!anyCondition && terminal.InputExhausted() && cpu.TotalClocks - idleSinceClocks >= kIdleClocks &&
        now - idleSinceSeconds >= kIdleSeconds && TransmitterDrained(cpu))
      break;
  }

  if (options.Screen && result.ExitCode != ExitOutputError) {
    std::string dump = tee.OutputEndsMidLine() ? "\n" : "";
    dump += ScreenDump(screen);
    if (!WriteAll(outputFd, dump)) {
      errors << "kestrel-run: standard output cannot be written\n";
      result.ExitCode = ExitOutputError;
    }
  }

  result.Instructions = cpu.InstructionCount;
  result.Clocks = cpu.TotalClocks;
  result.Seconds = elapsed();
  return result;
}
