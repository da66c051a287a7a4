// "Run ohne Bremse" in the desktop program against kestrel-run, on the same
// workload (bench/workload's endless loop of documented instructions): the
// main window runs it flat out under the offscreen platform, with the
// terminal's refresh and blink timers running, for a second of wall time;
// kestrel-run runs it in long slices to a clock limit. Each repetition runs
// both, one after the other, so a loaded machine weighs on both alike.
//
// Argument 0: the screen stays still (each refresh only compares). 1: a line
// is printed every refresh period, so every refresh redraws the whole,
// scrolled screen: the terminal's redraw cost while the processor runs.
//
// Counters: the desktop's instructions/s, kestrel-run's, the desktop's share
// of kestrel-run's rate in percent, the share of wall time the rest of the
// program (event loop, terminal, timers) took, and the rows redrawn a second.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "front_panel/main_window.h"
#include "machine/machine.h"
#include "run_options.h"
#include "runner.h"
#include "settings/system_settings.h"
#include "terminal/system_terminal.h"
#include "terminal/terminal_view.h"
#include "workload.h"

namespace {

constexpr int kDesktopMs = 1000;
constexpr uint64_t kRunnerClocks = 600'000'000;  // a few seconds' worth of kestrel-run at most

// The workload as a RAM image file, removed when the benchmarks end.
struct TWorkloadFile {
  std::string Path = "/tmp/kestrel-flat-out-bench-XXXXXX";
  TWorkloadFile() {
    const int fd = mkstemp(Path.data());
    const std::vector<uint8_t> program = BuildProgram();
    if (fd < 0 || write(fd, program.data(), program.size()) != ssize_t(program.size())) std::abort();
    close(fd);
  }
  ~TWorkloadFile() { unlink(Path.c_str()); }
};

const std::string& WorkloadFile() {
  static TWorkloadFile file;
  return file.Path;
}

double RunnerRate() {
  TRunOptions options;
  options.RamFile = WorkloadFile();
  options.MaxCycles = kRunnerClocks;
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  std::ostringstream errors;
  const TRunResult result = RunMachine(options, "/nonexistent/Kestrel.xml", devNull, devNull, errors);
  close(devNull);
  // 0: the run did not end at its clock limit.
  if (result.ExitCode != ExitMaxCycles || result.Seconds <= 0) return 0;
  return double(result.Instructions) / result.Seconds;
}

void RunEventLoop(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

void BM_FlatOutRunAgainstRunner(benchmark::State& state) {
  const bool printing = state.range(0) != 0;
  const std::string settingsFile = WorkloadFile() + ".xml";
  TSystemSettings settings(settingsFile);
  settings.SetReadOnly();
  settings.WriteBoolean("Emulation", RunFlatOutKey, true);
  TMainWindow window(settings);
  window.setErrorReporter(
      [&](const QString& message) { state.SkipWithError(message.toStdString().c_str()); });
  window.show();
  RunEventLoop(50);
  if (!window.machine() || !window.runFlatOut()) {
    state.SkipWithError("main window not started flat out");
    return;
  }
  TMachine& machine = *window.machine();
  auto* view = window.findChild<TTerminalView*>("SystemTerminal");
  QTimer printer;
  int line = 0;
  QObject::connect(&printer, &QTimer::timeout, [&] {
    machine.Terminal().Write("\x1b[3" + std::to_string(line % 8) + "mZeile " + std::to_string(line) +
                             ": der Prozessor laeuft ohne Bremse, das Terminal rollt.\r\n");
    ++line;
  });

  double desktop = 0, runner = 0, othersShare = 0, rows = 0;
  int repetitions = 0;
  for (auto _ : state) {
    const double runnerRate = RunnerRate();
    if (runnerRate <= 0) {
      state.SkipWithError("kestrel-run did not reach its clock limit");
      break;
    }
    runner += runnerRate;

    machine.Memory().LoadBinaryToRam(WorkloadFile());
    machine.Cpu().Reset();
    window.findChild<QAction*>("actionRun")->trigger();
    if (printing) printer.start(TTerminalView::RefreshInterval);
    // A few ticks first: the Step calls' size settles.
    RunEventLoop(100);
    // Sampled between ticks: a timer runs only when the event loop has the thread.
    const uint64_t before = machine.Cpu().InstructionCount;
    const int64_t insideBefore = window.runSliceNanoseconds();
    const uint64_t rowsBefore = view ? view->DrawnRows() : 0;
    QElapsedTimer clock;
    clock.start();
    RunEventLoop(kDesktopMs);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const uint64_t executed = machine.Cpu().InstructionCount - before;
    const double inside = double(window.runSliceNanoseconds() - insideBefore) / 1e9;
    const uint64_t drawn = (view ? view->DrawnRows() : 0) - rowsBefore;
    printer.stop();
    window.findChild<QAction*>("actionStop")->trigger();

    desktop += double(executed) / seconds;
    othersShare += 1.0 - inside / seconds;
    rows += double(drawn) / seconds;
    ++repetitions;
  }
  window.close();
  if (repetitions == 0) return;
  state.counters["desktop_instr/s"] = desktop / repetitions;
  state.counters["runner_instr/s"] = runner / repetitions;
  state.counters["of_runner_%"] = 100.0 * desktop / runner;
  state.counters["others_%"] = 100.0 * othersShare / repetitions;
  state.counters["rows_drawn/s"] = rows / repetitions;
}

BENCHMARK(BM_FlatOutRunAgainstRunner)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
