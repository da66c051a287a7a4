#pragma once
// Command line of kestrel-run: what machine to build and when to stop.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "floppy.h"

struct TRunOptions {
  std::optional<std::string> RomFile;
  std::optional<std::string> RamFile;
  std::optional<std::string> RomSize;
  std::optional<std::string> RamSize;
  std::optional<std::string> TypeText;  // escapes already resolved
  std::optional<uint64_t> MaxCycles;
  std::optional<std::string> UntilOutput;
  bool UntilHalt = false;
  std::optional<double> TimeoutSeconds;
  bool Stats = false;
  bool Screen = false;                 // print the terminal's screen after the run
  std::optional<std::string> LogFile;  // log the terminal's input here
  std::optional<std::string> LoadState;  // start from this saved machine
  std::optional<std::string> SaveState;  // save the machine here at the end of the run
  bool Help = false;
  TFloppyOptions Floppy;

  // Loading and debugging. Addresses and ranges stay text here: they may
  // name symbols, known only once the symbol files are read.
  std::vector<std::string> HexFiles;     // --hex, in order
  std::vector<std::string> SymbolFiles;  // --symbols
  std::vector<std::string> Dumps;        // --dump RANGE[:FILE]
  std::vector<std::string> Breaks;       // --break ADDR[@PHYS]
  std::vector<std::string> Watches;      // --watch [io:][r|w|rw:]RANGE
  std::optional<std::string> TraceFile;
  std::optional<uint64_t> TraceLimit;    // lines kept at most
  std::optional<uint64_t> HistoryDepth;  // instructions shown on a stop
};

// Bounds of the counts above: each kept instruction costs memory.
constexpr uint64_t kMaxTraceLimit = 1'000'000;
constexpr uint64_t kMaxHistoryDepth = 1'000'000;

// Exit codes, documented in --help and the README.
enum TRunExit : int {
  ExitStopped = 0,      // the stop condition asked for was met, or the input ended
  ExitOutputError = 1,  // standard output or an output file could not be written, standard input not read
  ExitUsage = 2,        // bad command line, unusable file or log file: nothing ran
  ExitMaxCycles = 3,    // --max-cycles reached first
  ExitTimeout = 4,      // --timeout reached first
  ExitBreakpoint = 5,   // a --break address was reached (the instruction there has not run)
  ExitWatchpoint = 6,   // a --watch range was touched (the touching instruction has run)
};

struct TParseResult {
  TRunOptions Options;
  std::string Error;  // empty when the command line is valid
};

TParseResult ParseRunOptions(const std::vector<std::string>& args);

// Resolves \r, \n, \e, \t, \\ and \xHH; an unknown escape is an error,
// whose message starts with the option the text was given to.
bool UnescapeText(const std::string& option, const std::string& text, std::string& out, std::string& error);

const char* RunUsageText();
