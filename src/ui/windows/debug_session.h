#pragma once
// The desktop's debugger beside one machine: the debugger on its processor,
// the symbol table and the file it came from, and what "Kestrel.xml" keeps
// of them under "Debugger" (the breakpoints and the symbol file's path).
// Made when the machine is made, gone before it goes.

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
  const std::string& SymbolFile() const { return SymbolFile_; }

  // Takes the stored breakpoints and symbol file. What went wrong comes back
  // as short German notes for the status bar: a stored breakpoint that cannot
  // be read is skipped, a symbol file that is gone or unreadable is named
  // (its path stays stored, for when it is built again).
  std::vector<std::string> LoadStored();

  // Reads a symbol file in place of the current names and remembers it. The
  // lines that could not be read come back (each skipped); a file that
  // cannot be read at all throws std::system_error and changes nothing.
  std::vector<TSymbolFileProblem> LoadSymbolFile(const std::string& path);

  // Sets an execution breakpoint at a logical address, or removes the ones
  // there (whether enabled or not). True when one is set now.
  bool ToggleBreakpoint(uint16_t address);
  // Writes the breakpoints to the settings; call after every change.
  void StoreBreakpoints();

 private:
  TSystemSettings& Settings;
  TDebugger Debugger_;
  TSymbolTable Symbols_;
  std::string SymbolFile_;
};
