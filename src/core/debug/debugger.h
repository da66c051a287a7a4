#pragma once
// The debugger: breakpoints, watchpoints, the instruction history and the
// run-control helpers (Step Over, Step Out, Run to address) on one processor.
// The headless runner and the desktop program drive the machine as before
// (Step in slices); attached, the debugger ends a Step call at the exact step
// where something of interest happened and says why in TakeStop().
//
// With nothing set (no enabled breakpoint or watchpoint, no temporary stop,
// history off) the processor runs its plain fast loop: attaching costs
// nothing until something is asked for.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cpu/registers.h"

class TZ180Cpu;
class TSystemMemory;

enum class EBreakKind : uint8_t {
  Execute,  // before the instruction at a logical address runs
  // A memory read and/or write inside a physical range (DMA too). Data
  // accesses only: fetching opcodes and operand bytes is no read.
  Memory,
  Io,         // an I/O read and/or write inside a port range (16-bit ports)
  Interrupt,  // an interrupt is accepted (after the jump to its handler)
  Trap,       // an undefined opcode traps (after the jump to 0000)
};

// Which accesses a watchpoint takes.
enum EAccess : uint8_t { AccessRead = 1, AccessWrite = 2, AccessReadWrite = 3 };

struct TBreakpoint {
  uint32_t Id = 0;  // given by TDebugger::Add, never reused while it lives
  EBreakKind Kind = EBreakKind::Execute;
  // Execute: First is the logical address (Last unused). Memory: physical
  // range First..Last (20 bits). Io: port range First..Last (16 bits).
  uint32_t First = 0, Last = 0;
  // Execute only: stop only when the address maps to this physical address
  // (banked code).
  std::optional<uint32_t> Physical;
  uint8_t Access = AccessReadWrite;  // Memory and Io
  bool Enabled = true;
  // Stops from the StopAtHit-th hit on (0 and 1: every hit). Hits counts
  // every hit while enabled, also those that did not stop; a watchpoint
  // counts each byte accessed (a PUSH into its range is two hits).
  uint32_t StopAtHit = 0;
  uint32_t Hits = 0;
};

// Why the last Step call ended early.
enum class EStopReason : uint8_t {
  Breakpoint,  // an execution breakpoint: the instruction at Pc has not run
  Watchpoint,  // a memory or I/O watchpoint: the touching instruction (or DMA byte) has run
  Interrupt,   // an interrupt breakpoint
  Trap,        // a trap breakpoint
  StepDone,    // Step Over, Step Out or Run to address reached its end
};

struct TDebugStop {
  EStopReason Reason = EStopReason::Breakpoint;
  uint32_t BreakpointId = 0;  // 0 for StepDone
  uint16_t Pc = 0;            // logical PC after the stop (the next instruction)
  uint32_t PhysicalPc = 0;
  // Watchpoints: the access that hit.
  uint8_t Access = 0;    // AccessRead or AccessWrite
  uint32_t Address = 0;  // physical memory address or 16-bit port
  uint8_t Value = 0;
  bool ByDma = false;
  bool Io = false;  // Address is a port (an I/O watchpoint), not memory
  // Watchpoints and TRAP: the logical address of the instruction that made
  // the access or whose opcode is undefined. Empty for DMA and for the
  // accepting of an interrupt (its push and vector read).
  std::optional<uint16_t> InstructionPc;
};

// One executed instruction as the history keeps it.
struct THistoryEntry {
  uint64_t Clocks = 0;  // emulated clock when the instruction began
  uint16_t Pc = 0;      // logical
  uint32_t PhysicalPc = 0;
  uint8_t Length = 0;  // instruction bytes kept (1 to 4)
  uint8_t Bytes[4] = {0, 0, 0, 0};
  TZ180Registers After;  // the registers once it had run
};

class TDebugger {
 public:
  static constexpr size_t DefaultHistoryDepth = 4096;
  // About 50 MB of records; SetHistoryDepth refuses more
  // (std::invalid_argument).
  static constexpr size_t MaxHistoryDepth = size_t{1} << 20;

  // Attaches to the processor (one debugger per processor); detaches when
  // destroyed. The memory is read without side effects for the history's
  // bytes and for Step Over's look at the next instruction.
  TDebugger(TZ180Cpu& cpu, TSystemMemory& memory);
  ~TDebugger();
  TDebugger(const TDebugger&) = delete;
  TDebugger& operator=(const TDebugger&) = delete;

  // --- Breakpoints and watchpoints ---------------------------------------
  uint32_t Add(TBreakpoint breakpoint);  // returns the new Id
  bool Remove(uint32_t id);
  bool SetEnabled(uint32_t id, bool enabled);
  bool SetStopAtHit(uint32_t id, uint32_t stopAtHit);
  void ResetHits();
  void RemoveAll();
  const std::vector<TBreakpoint>& Breakpoints() const { return List; }
  // The enabled execution breakpoint at a logical address, if any.
  const TBreakpoint* ExecuteBreakpointAt(uint16_t address) const;

  // --- History --------------------------------------------------------------
  // 0 switches it off. Changing the depth empties it.
  void SetHistoryDepth(size_t depth);
  size_t HistoryDepth() const;
  // Oldest first, at most HistoryDepth() entries.
  std::vector<THistoryEntry> History() const;
  void ClearHistory();
  // Hands every executed instruction to `sink` as it completes (the
  // runner's --trace); an empty function switches it off. Slow: for tracing
  // only.
  void SetTraceSink(std::function<void(const THistoryEntry&)> sink);

  // --- Run control ------------------------------------------------------------
  // Each arms a temporary stop for the following Step calls and returns; the
  // caller then runs the machine as for Run until TakeStop() says StepDone
  // (or something else stopped first). Arming again, or CancelRunControl(),
  // replaces the armed stop.
  //
  // Step Over: over CALL, RST, DJNZ, a repeating block instruction and HALT
  // the stop comes at the next instruction in the same routine (stack
  // pointer back where it was); any other instruction is one step.
  void StepOver();
  // Step Out asks before every instruction, so it runs slower than Run.
  // Step Out: runs until the current routine returns (a return that takes
  // the stack pointer above its value now).
  void StepOut();
  // Run to address: stops before the instruction at this logical address.
  void RunTo(uint16_t address);
  void CancelRunControl();
  bool RunControlArmed() const;

  // After a stop, the next Step call starts with the instruction at PC even
  // if an execution breakpoint sits there (so Run and Single Step go on from
  // a breakpoint). Called by the owner whenever it resumes; cheap. Without
  // it a Step call stops at the same breakpoint again (another hit). Halted,
  // nothing is passed over: the instruction at PC comes after an interrupt.
  // Any stop also ends an armed Step Over, Step Out or Run to.
  void Resume();

  // Why the last Step call ended early; empty when it ran its count (or was
  // stopped by something else). Taking it clears it.
  std::optional<TDebugStop> TakeStop();

 private:
  struct TImpl;
  TImpl* Impl;
  std::vector<TBreakpoint> List;
};

// Moves execution to a logical address from outside a Step call (the
// desktop's "PC hierher setzen", a program's start address): a HALT or SLP
// in progress ends as an interrupt would end it, so the next step runs the
// instruction there.
class TZ180Cpu;
void SetProgramCounter(TZ180Cpu& cpu, uint16_t address);

// German texts for the desktop's status bar, e.g. "Haltepunkt bei 8123",
// "Überwachung: Schreiben auf 0C000 (Wert 3F) durch Befehl bei 0120, weiter
// bei 0123"; with a symbol table names replace addresses where known. Runner
// texts are English and live with the runner.
class TSymbolTable;
std::string StopTextGerman(const TDebugStop& stop, const TSymbolTable* symbols = nullptr);
