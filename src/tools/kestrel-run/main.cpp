// kestrel-run: the Kestrel machine on the command line.

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "run_options.h"
#include "runner.h"

int main(int argc, char* argv[]) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const TParseResult parsed = ParseRunOptions(args);
  if (!parsed.Error.empty()) {
    std::cerr << "kestrel-run: " << parsed.Error << "\nTry 'kestrel-run --help'.\n";
    return ExitUsage;
  }
  const TRunOptions& options = parsed.Options;
  // A closed output is reported as an error, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  if (options.Help) {
    // Help that never arrived is an unwritable output like any other.
    std::cout << RunUsageText() << std::flush;
    if (!std::cout) {
      std::cerr << "kestrel-run: standard output cannot be written\n";
      return ExitOutputError;
    }
    return ExitStopped;
  }
  // A closed standard input is no input at all (and no descriptor to read).
  const int input = fcntl(STDIN_FILENO, F_GETFD) < 0 ? -1 : STDIN_FILENO;
  const TRunResult result = RunMachine(options, "Kestrel.xml", STDOUT_FILENO, input, std::cerr);
  if (options.Stats && result.ExitCode != ExitUsage) {
    const double seconds = result.Seconds > 0 ? result.Seconds : 1e-9;
    std::fprintf(stderr,
                 "instructions: %llu\nclock cycles: %llu\nhost time: %.3f s\nrate: %.2f M instructions/s, "
                 "%.2f M clock cycles/s\n",
                 static_cast<unsigned long long>(result.Instructions),
                 static_cast<unsigned long long>(result.Clocks), result.Seconds,
                 result.Instructions / seconds / 1e6, result.Clocks / seconds / 1e6);
  }
  return result.ExitCode;
}
