#pragma once
// The debugger windows' texts and rules without Qt: the breakpoint list's
// columns, a breakpoint made from what the user typed, the breakpoints as
// "Kestrel.xml" keeps them, history lines and the German wording of symbol
// file problems.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "debug/debugger.h"

class TSymbolTable;
struct TSymbolFileProblem;

// --- Breakpoint list ----------------------------------------------------------

// The kinds in the order the list's chooser offers them.
inline constexpr EBreakKind BreakKinds[] = {EBreakKind::Execute, EBreakKind::Memory, EBreakKind::Io,
                                            EBreakKind::Interrupt, EBreakKind::Trap};
std::string BreakKindText(EBreakKind kind);  // "Ausführung", "Speicher", "E/A", ...
// The accesses in the order the chooser offers them.
inline constexpr EAccess Accesses[] = {AccessRead, AccessWrite, AccessReadWrite};
std::string AccessText(uint8_t access);  // "Lesen", "Schreiben", "Lesen/Schreiben"
// Where it stops: "8123 main+3", "8123 @ 18123", "0C000-0C0FF", "0070-0074";
// empty for interrupts and traps.
std::string BreakWhereText(const TBreakpoint& breakpoint, const TSymbolTable* symbols);
// The access column: empty for kinds that have none.
std::string BreakAccessText(const TBreakpoint& breakpoint);

// What the user typed to add a breakpoint or watchpoint. `Where` is an
// address or symbol ("main", "8123"), for banked code with the physical
// address after "@" ("8123@18123"), or a range "FIRST-LAST" or
// "FIRST+LENGTH" (each an address or a symbol) for memory and I/O.
struct TBreakpointInput {
  EBreakKind Kind = EBreakKind::Execute;
  std::string Where;
  uint8_t Access = AccessReadWrite;
  uint32_t StopAtHit = 0;
};
// The breakpoint, or a German text saying what is wrong.
std::variant<TBreakpoint, std::string> BreakpointFromInput(const TBreakpointInput& input,
                                                           const TSymbolTable* symbols);

// --- Settings -------------------------------------------------------------------

// The breakpoints as one setting text, e.g.
// "exec:8123;exec:4000@14000,off;mem:C000-C0FF:w,after=3;io:70-74:rw;int;trap".
// Ids and hit counts are not kept.
std::string BreakpointsSettingText(const std::vector<TBreakpoint>& breakpoints);
struct TStoredBreakpoints {
  std::vector<TBreakpoint> Breakpoints;
  unsigned Skipped = 0;  // entries that could not be read
};
TStoredBreakpoints BreakpointsFromSettingText(std::string_view text);

// --- History ----------------------------------------------------------------------

// The history view's heading and one executed instruction: clock, address
// (logical and physical), bytes, the instruction and the registers after it.
std::string HistoryHeading();
std::string HistoryLineText(const THistoryEntry& entry, const TSymbolTable* symbols);

// --- Symbol files -------------------------------------------------------------------

// "Zeile 12: Adresse „xyz“ nicht lesbar".
std::string SymbolProblemText(const TSymbolFileProblem& problem);
// The message after a symbol file was read with problems: how many lines were
// skipped and the first `shown` of them.
std::string SymbolProblemsMessage(const std::string& file, const std::vector<TSymbolFileProblem>& problems,
                                  size_t shown = 12);
