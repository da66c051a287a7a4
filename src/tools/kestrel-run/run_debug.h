#pragma once
// kestrel-run's debugging during the run: breakpoints and watchpoints that
// end it, the trace file, the history shown on a stop. Nothing is attached
// to the processor unless an option asks for it, so a plain run keeps its
// full rate.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debug/debugger.h"
#include "debug/symbol_table.h"
#include "run_log.h"
#include "run_options.h"

class TZ180Cpu;
class TSystemMemory;

class TRunDebug {
 public:
  TRunDebug(const TRunOptions& options, const TSymbolTable& symbols);
  ~TRunDebug();
  TRunDebug(const TRunDebug&) = delete;
  TRunDebug& operator=(const TRunDebug&) = delete;

  // Reads --break and --watch; false, with the message on `errors`, when
  // one is bad (nothing runs then).
  bool Prepare(std::ostream& errors);
  // Opens the trace file; false, with the message on `errors`, when it
  // cannot be opened or `outputs` refuses it.
  bool Open(TRunOutputs& outputs, std::ostream& errors);
  // Empties the trace file as the run starts.
  bool Start(std::ostream& errors);
  // The trace waits for a stalled reader no later than this.
  void SetDeadline(TOutputWriter::TClock::time_point deadline);
  // Attaches to the processor when anything was asked for.
  void Attach(TZ180Cpu& cpu, TSystemMemory& memory);

  // After each Step call: the exit code when the run must end here (a
  // breakpoint, a watchpoint, a trace that cannot be written or whose
  // reader held it past the deadline), with the report on `errors`. A TRAP
  // is reported (the first one, with the history) and the run goes on.
  std::optional<int> AfterStep(std::ostream& errors);
  // At the end of the run with its exit code: the history on --timeout or
  // --max-cycles, the kept trace lines written. Returns the run's exit code
  // with the trace's trouble joined to it (WithOutputTrouble), the message
  // on `errors`.
  int Finish(int exitCode, std::ostream& errors);

 private:
  void ReportStop(const TDebugStop& stop, std::ostream& errors) const;
  void PrintHistory(std::ostream& errors) const;
  void Trace(const THistoryEntry& entry);
  bool Flush();

  const TRunOptions& Options;
  const TSymbolTable& Symbols;
  std::vector<TBreakpoint> Wanted;
  TRunLog TraceFile{"trace file"};
  TZ180Cpu* Cpu = nullptr;
  TSystemMemory* Memory = nullptr;
  std::unique_ptr<TDebugger> Debugger;
  // The trace: lines waiting to be written, or with --trace-limit the last
  // instructions in a ring.
  std::string Pending;
  std::vector<THistoryEntry> Ring;
  size_t RingNext = 0;
  uint64_t Traced = 0;
  bool TraceStopped = false;  // failed or timed out: the rest is dropped
  bool TrapReported = false;
};
