#pragma once
// kestrel-run's debugging texts (English, like the rest of its messages):
// trace and history lines, registers, the code at the program counter, a
// stop's reason, memory dumps.

#include <cstdint>
#include <functional>
#include <string>

#include "debug/debugger.h"
#include "debug/disassembler.h"
#include "debug_options.h"

class TSymbolTable;

// "AF=0044 BC=0000 DE=0000 HL=8000 IX=0000 IY=0000 SP=FFFE".
std::string FormatRegisters(const TZ180Registers& r);

// One executed instruction: clock cycles before it, PC logical and physical,
// its bytes, the disassembly (its label first when it has one) and the
// registers after it. Decoded from the bytes it ran with, so code changed
// since then still shows what ran.
std::string FormatTraceLine(const THistoryEntry& entry, const TSymbolTable* symbols);

// `count` instructions from `pc`, one line each: PC logical and physical,
// bytes, disassembly with names.
std::string FormatCode(uint16_t pc, int count, const TByteReader& read,
                       const std::function<uint32_t(uint16_t)>& physical, const TSymbolTable* symbols);

// Why the run stopped, e.g. "breakpoint at 0123 (main)" or "watchpoint:
// write of 3F to 08000 (buffer) by the instruction at 0123 (main), next
// instruction at 0126 (main+3)";
// `kind` is that of the breakpoint that stopped it.
std::string StopText(const TDebugStop& stop, EBreakKind kind, const TSymbolTable* symbols);

// Rows of 16 bytes from range.First, in hexadecimal and ASCII.
std::string FormatDump(const TAddressRange& range, const TByteReader& read);
