#pragma once
// The desktop's debugger beside one machine: the debugger on its processor,
// the symbol table and the files it came from, and what "Kestrel.xml" keeps
// of them under "Debugger" (the breakpoints; the symbol files' paths as
// "SymbolFile", "SymbolFile2", "SymbolFile3", ..., the list ending at the
// first empty one). Made when the machine is made, gone before it goes.

#include <optional>
#include <string>
#include <vector>

#include "debug/debugger.h"
#include "debug/symbol_table.h"

class TSystemMemory;
class TSystemSettings;
class TZ180Cpu;

class TDebugSession {
 public:
  static constexpr const char* Section = "Debugger";

  TDebugSession(TZ180Cpu& cpu, TSystemMemory& memory, TSystemSettings& settings);

  TDebugger& Debugger() { return Debugger_; }
  const TSymbolTable& Symbols() const { return Symbols_; }
  // The symbol files in the order they were loaded, each once.
  const std::vector<std::string>& SymbolFiles() const { return SymbolFiles_; }

  // Takes the stored breakpoints and symbol files. What went wrong comes back
  // as short German notes for the status bar: a stored breakpoint that cannot
  // be read is skipped, a symbol file that is gone or unreadable is named
  // (its path stays stored, for when it is built again).
  std::vector<std::string> LoadStored();

  // Adds the names of a symbol file to those there are (a name it gives
  // again moves to its new address) and remembers the file. The lines that
  // could not be read come back (each skipped); a file that cannot be read
  // at all throws std::system_error and changes nothing.
  std::vector<TSymbolFileProblem> LoadSymbolFile(const std::string& path);
  // Forgets every name and symbol file ("Symbole entfernen").
  void ClearSymbols();

  // Sets an execution breakpoint at a logical address, or removes the ones
  // there (whether enabled or not). True when one is set now.
  bool ToggleBreakpoint(uint16_t address);
  // Writes the breakpoints to the settings; call after every change.
  void StoreBreakpoints();

 private:
  TSystemSettings& Settings;
  TDebugger Debugger_;
  // Reads a file's names into the table; the path is remembered by the caller.
  std::vector<TSymbolFileProblem> ReadNames(const std::string& path);
  void RememberSymbolFile(const std::string& path);
  void StoreSymbolFiles();

  TSymbolTable Symbols_;
  std::vector<std::string> SymbolFiles_;
  // How many "SymbolFile" keys hold a path in the settings now.
  size_t StoredSymbolFiles = 0;
};

// The settings key of the n-th symbol file (from 0): "SymbolFile",
// "SymbolFile2", ...
std::string SymbolFileKey(size_t n);

// The PC an Intel HEX file's start address record gives: a 32-bit linear
// start (05) as it is, a CS:IP start (03) as CS × 16 + IP, taken as the
// logical address it names when it lies within 0000 to FFFF (the processor
// starts with logical equal to physical there); a start beyond can be no PC
// and gives none.
std::optional<uint16_t> ProgramCounterOfStart(std::optional<uint32_t> start);
// The status bar after a HEX file was loaded: the ROM is off, and where PC
// is and why.
std::string HexLoadedText(const std::string& path, std::optional<uint32_t> start, uint16_t pc,
                          const TSymbolTable* symbols);
// The status bar after "PC hierher setzen".
std::string ProgramCounterSetText(uint16_t pc, const TSymbolTable* symbols);
