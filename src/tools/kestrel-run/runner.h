#pragma once
// The headless machine: the desktop program's machine, built from the same
// settings, run flat out with serial channel 0 on standard input and output.

#include <cstdint>
#include <iosfwd>
#include <string>

#include "run_options.h"

struct TRunResult {
  int ExitCode = ExitStopped;
  uint64_t Instructions = 0;
  uint64_t Clocks = 0;
  double Seconds = 0;
};

// Steps per Step call: a few milliseconds of host time at full speed, so the
// timeout and the idle check are looked at often enough.
constexpr uint32_t kRunSliceSteps = 1u << 18;

// How the run goes in slices and when it counts as idle; changed by tests
// only. Every stop condition ends the run at the same step whatever the slice.
struct TRunTuning {
  uint32_t SliceSteps = kRunSliceSteps;
  // With no stop condition the run ends once the input has ended and the
  // machine has been idle (no output, no key taken, the floppy controller
  // untouched) for this long, in host time and in emulated clocks alike.
  double IdleSeconds = 0.3;
  uint64_t IdleClocks = 10'000'000;
};

// Builds the machine from the settings file (read only) and the options, and
// runs it. Errors that stop the run before it starts (an unusable file) are
// written to `errors` with exit code ExitUsage; trouble with the stored
// settings is only a warning there.
TRunResult RunMachine(const TRunOptions& options, const std::string& settingsFile, int outputFd, int inputFd,
                      std::ostream& errors, const TRunTuning& tuning = {});
