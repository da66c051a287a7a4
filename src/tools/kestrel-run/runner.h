#pragma once
// The headless machine: built like the desktop program's, run flat out with
// serial channel 0 on standard input and output.

#include <array>
#include <iosfwd>
#include <memory>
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
  bool UseCrLf = false;  // the terminal's CR/LF option
  std::array<TDriveSettings, 2> Drives;  // "Fdd0", "Fdd1"
};

// Reads the machine settings from a configuration file, never writing it. A
// missing or unreadable file gives the defaults.
TMachineConfig ReadMachineConfig(const std::string& path);

struct TRunResult {
  int ExitCode = ExitStopped;
  uint64_t Instructions = 0;
  uint64_t Clocks = 0;
  double Seconds = 0;
};

// Builds the machine and runs it. Errors that stop the run before it starts
// (an unreadable file) are written to `errors` with exit code ExitUsage.
TRunResult RunMachine(const TRunOptions& options, const TMachineConfig& config, int outputFd, int inputFd,
                      std::ostream& errors);
