#pragma once
// kestrel-run's debugging options made concrete once the symbol files are
// read: --break, --watch and --dump texts into addresses, ranges and the
// debugger's breakpoints.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "debug/debugger.h"
#include "debug/symbol_table.h"
#include "run_start.h"

// An inclusive range of addresses.
struct TAddressRange {
  uint32_t First = 0;
  uint32_t Last = 0;
};

// An option's text as messages quote it: a long one cut short.
std::string ShownText(const std::string& text);

// ADDR-ADDR, ADDR+LENGTH or a single ADDR (`singleLength` bytes from it);
// ADDR a number or a name of `symbols`. Every address of the range lies
// below `limit`.
bool ParseRange(const std::string& text, const TSymbolTable& symbols, uint32_t limit, uint32_t singleLength,
                TAddressRange& range, std::string& error);

// --break ADDR[@PHYS]: a logical address, optionally bound to the physical
// address it must map to.
bool ParseBreak(const std::string& text, const TSymbolTable& symbols, TBreakpoint& breakpoint,
                std::string& error);

// --watch [io:][r|w|rw:]RANGE: physical memory (20 bits) or I/O ports (16
// bits); a single address is one byte or port.
bool ParseWatch(const std::string& text, const TSymbolTable& symbols, TBreakpoint& watchpoint,
                std::string& error);

// --dump RANGE[:FILE]: logical addresses (a single one: 16 bytes), printed
// after the output or into FILE.
struct TDumpRequest {
  TAddressRange Range;
  std::optional<std::string> File;
};
bool ParseDump(const std::string& text, const TSymbolTable& symbols, TDumpRequest& dump, std::string& error);

// Reads the --symbols files into `symbols`. A line that cannot be read is a
// warning on `errors` with its file and line; a file that cannot be read
// stops the run (false).
bool LoadSymbolFiles(const std::vector<std::string>& files, TSymbolTable& symbols, std::ostream& errors,
                     TRunInputs& inputs);
