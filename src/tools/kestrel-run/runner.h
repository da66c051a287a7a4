#pragma once
// The headless machine: built like the desktop program's, run flat out with
// serial channel 0 on standard input and output.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "fdc/drive_settings.h"
#include "run_options.h"

// The memory settings the desktop program applies at start-up.
struct TMachineConfig {
  std::string RomSize = "8KB";
  std::string RamSize = "64KB";
  bool ReloadOnEnable = false;
  bool FullAdressDecode = true;
  std::string RomImageFile;
  bool UseCrLf = false;                  // the terminal's CR/LF option
  std::array<TDriveSettings, 2> Drives;  // "Fdd0", "Fdd1"
};

// Reads the machine settings from a configuration file, never writing it. A
// missing file gives the defaults; a file that exists but cannot be used
// gives them too, and `warnings` says why.
TMachineConfig ReadMachineConfig(const std::string& path, std::ostream& warnings);

struct TRunResult {
  int ExitCode = ExitStopped;
  uint64_t Instructions = 0;
  uint64_t Clocks = 0;
  double Seconds = 0;
};

// Steps per Step call: a few milliseconds of host time at full speed, so the
// timeout and the idle check are looked at often enough.
constexpr uint32_t kRunSliceSteps = 1u << 18;

// Builds the machine and runs it. Errors that stop the run before it starts
// (an unreadable file) are written to `errors` with exit code ExitUsage;
// a stored ROM image that cannot be loaded is only a warning there.
// `sliceSteps` is for tests: every stop condition ends the run at the same
// step whatever the slice.
TRunResult RunMachine(const TRunOptions& options, const TMachineConfig& config, int outputFd, int inputFd,
                      std::ostream& errors, uint32_t sliceSteps = kRunSliceSteps);
