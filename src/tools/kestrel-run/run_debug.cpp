/*
 * Turns the --break, --watch, --trace and history options into a debugger on the processor, and
 * reports what it stops for. Prepare parses the requests before any file is opened. Open and Start
 * ready the trace file. Attach builds the debugger only when some option asks for one. After each
 * step, AfterStep turns a pending stop into an exit code or resumes past a TRAP. Finish writes the
 * trace lines kept in the ring, flushes what is pending and joins any trace trouble to the exit
 * code. A write that fails or times out stops the trace for the rest of the run.
 */
#include "run_debug.h"

#include <algorithm>
#include <ostream>

#include "cpu/interrupt_mode.h"
#include "cpu/z180_cpu.h"
#include "debug_options.h"
#include "debug_text.h"

namespace {

// Trace lines are written in blocks of about this size.
constexpr size_t kTraceBlock = 1 << 16;
// Instructions shown after a stop.
constexpr int kNextInstructions = 5;

// Fills the digits from the right, four bits at a time, padding with zeros and dropping higher
// bits: Hex(0x1A, 4) gives "001A", and Hex(0x12345, 4) gives "2345".
std::string Hex(uint32_t value, int digits) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string s(size_t(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) s[size_t(i)] = kDigits[value & 15];
  return s;
}

// One character per bit of F, from bit 7 down: the letter from "SZ-H-PNC" when the bit is set, '-'
// when it is clear. So F=0x41 gives "-Z-----C", and bits 5 and 3 always show '-'.
std::string Flags(uint8_t f) {
  const char* names = "SZ-H-PNC";
  std::string text;
  for (int bit = 7; bit >= 0; --bit) text.push_back(f & (1 << bit) ? names[7 - bit] : '-');
  return text;
}

}  // namespace

TRunDebug::TRunDebug(const TRunOptions& options, const TSymbolTable& symbols)
    : Options(options), Symbols(symbols) {}

TRunDebug::~TRunDebug() = default;

// Breakpoints enter Wanted before watchpoints, each in the order given; the first request that
// does not parse ends Prepare with its message.
bool TRunDebug::Prepare(std::ostream& errors) {
  for (const std::string& text : Options.Breaks) {
    TBreakpoint b;
    std::string error;
    if (!ParseBreak(text, Symbols, b, error)) {
      errors << "kestrel-run: --break " << ShownText(text) << ": " << error << "\n";
      return false;
    }
    Wanted.push_back(b);
  }
  for (const std::string& text : Options.Watches) {
    TBreakpoint w;
    std::string error;
    if (!ParseWatch(text, Symbols, w, error)) {
      errors << "kestrel-run: " << error << "\n";
      return false;
    }
    Wanted.push_back(w);
  }
  return true;
}

bool TRunDebug::Open(TRunOutputs& outputs, std::ostream& errors) {
  return !Options.TraceFile || TraceFile.Open(*Options.TraceFile, outputs, errors);
}

bool TRunDebug::Start(std::ostream& errors) { return !Options.TraceFile || TraceFile.Start(errors); }

void TRunDebug::SetDeadline(TOutputWriter::TClock::time_point deadline) {
  if (Options.TraceFile) TraceFile.Writer().SetDeadline(deadline);
}

void TRunDebug::Attach(TZ180Cpu& cpu, TSystemMemory& memory) {
  Cpu = &cpu;
  Memory = &memory;
  // Without breakpoints, watches, a trace or a history, no debugger is made, and AfterStep returns
  // at once on every step.
  if (Wanted.empty() && !Options.TraceFile && !Options.HistoryDepth) return;
  Debugger = std::make_unique<TDebugger>(cpu, memory);
  for (const TBreakpoint& b : Wanted) Debugger->Add(b);
  // A watchpoint's report names the instruction that touched the range,
  // which only the history knows.
  bool watching = false;
  for (const TBreakpoint& b : Wanted) watching |= b.Kind != EBreakKind::Execute;
  // An explicit history depth wins; otherwise one entry is kept when some watchpoint needs to name
  // the touching instruction, and none when no watchpoint does.
  Debugger->SetHistoryDepth(Options.HistoryDepth ? *Options.HistoryDepth : watching ? 1 : 0);
  // With a history, a TRAP stop is added so that AfterStep can report the first TRAP along with
  // the history.
  if (Options.HistoryDepth) {
    TBreakpoint trap;
    trap.Kind = EBreakKind::Trap;
    Debugger->Add(trap);
  }
  if (Options.TraceFile) {
    // With --trace-limit, only the last N entries are kept, in a ring written out at Finish;
    // otherwise each line is formatted as it comes.
    if (Options.TraceLimit) Ring.resize(*Options.TraceLimit);
    Debugger->SetTraceSink([this](const THistoryEntry& entry) { Trace(entry); });
  }
}

void TRunDebug::Trace(const THistoryEntry& entry) {
  ++Traced;
  // Overwrites the oldest slot once the ring is full; Traced counts every entry, so Finish can
  // tell whether the ring has wrapped.
  if (!Ring.empty()) {
    Ring[RingNext] = entry;
    RingNext = (RingNext + 1) % Ring.size();
    return;
  }
  if (TraceStopped) return;
  Pending += FormatTraceLine(entry, &Symbols);
  Pending += '\n';
  if (Pending.size() >= kTraceBlock) Flush();
}

bool TRunDebug::Flush() {
  // After a failed or timed-out write, later text is dropped. Pending is cleared either way, so it
  // never grows without bound; the result says whether the trace can still be written.
  if (!TraceStopped && !TraceFile.Writer().Write(Pending)) {
    TraceStopped = true;
    // The run ends at once, not at the end of the slice.
    if (Cpu) Cpu->RequestStop();
  }
  Pending.clear();
  return !TraceStopped;
}

std::optional<int> TRunDebug::AfterStep(std::ostream& errors) {
  if (!Debugger) return std::nullopt;
  // A stopped trace ends the run on the next step: ExitTimeout when the reader held it past the
  // deadline, else ExitOutputError.
  if (TraceStopped) return TraceFile.Writer().TimedOut() ? ExitTimeout : ExitOutputError;
  const std::optional<TDebugStop> stop = Debugger->TakeStop();
  if (!stop) return std::nullopt;
  if (stop->Reason == EStopReason::Breakpoint || stop->Reason == EStopReason::Watchpoint) {
    ReportStop(*stop, errors);
    return stop->Reason == EStopReason::Breakpoint ? ExitBreakpoint : ExitWatchpoint;
  }
  // Neither a TRAP nor any other stop reason ends the run here; the debugger resumes.
  if (stop->Reason == EStopReason::Trap && !TrapReported) {
    // Later TRAPs (a program that traps again from 0000) would bury the first.
    TrapReported = true;
    errors << "kestrel-run: " << StopText(*stop, EBreakKind::Trap, &Symbols) << "\n";
    PrintHistory(errors);
  }
  Debugger->Resume();
  return std::nullopt;
}

void TRunDebug::ReportStop(const TDebugStop& stop, std::ostream& errors) const {
  EBreakKind kind = EBreakKind::Execute;
  // The stop's kind is taken from the breakpoint with its id, and stays Execute when none matches.
  for (const TBreakpoint& b : Debugger->Breakpoints())
    if (b.Id == stop.BreakpointId) kind = b.Kind;
  errors << "kestrel-run: " << StopText(stop, kind, &Symbols) << "\n";
  if (stop.Reason == EStopReason::Watchpoint) {
    const std::vector<THistoryEntry> last = Debugger->History();
    // A range touched by DMA shows no instruction.
    if (!last.empty() && !stop.ByDma)
      errors << "touched by:\n" << FormatTraceLine(last.back(), &Symbols) << "\n";
  }
  const TZ180Registers& r = Cpu->Regs;
  errors << "registers: " << FormatRegisters(r) << " PC=" << Hex(r.PC, 4) << " flags " << Flags(r.F())
         << "\n           AF'=" << Hex(r.AF_, 4) << " BC'=" << Hex(r.BC_, 4) << " DE'=" << Hex(r.DE_, 4)
         << " HL'=" << Hex(r.HL_, 4) << " I=" << Hex(r.I, 2) << " R=" << Hex(r.R, 2)
         << " IFF1=" << int(Cpu->IFF1) << " IFF2=" << int(Cpu->IFF2) << " IM " << InterruptModeNumber(Cpu->InterruptMode) << "\n";
  const TZ180Cpu& cpu = *Cpu;
  const TSystemMemory& memory = *Memory;
  // The next instructions are read at logical addresses, translated through the MMU as it stands
  // at the stop.
  errors << "next instructions:\n"
         << FormatCode(
                r.PC, kNextInstructions, [&](uint16_t a) { return memory.ReadByte(cpu.TranslateAddress(a)); },
                [&](uint16_t a) { return cpu.TranslateAddress(a); }, &Symbols);
  if (Options.HistoryDepth) PrintHistory(errors);
}

void TRunDebug::PrintHistory(std::ostream& errors) const {
  const std::vector<THistoryEntry> entries = Debugger->History();
  errors << "last " << entries.size() << " instructions run (oldest first; clock cycles, PC, physical PC, "
         << "bytes, instruction, registers after):\n";
  for (const THistoryEntry& entry : entries) errors << FormatTraceLine(entry, &Symbols) << "\n";
}

int TRunDebug::Finish(int exitCode, std::ostream& errors) {
  if (Debugger && Options.HistoryDepth && (exitCode == ExitTimeout || exitCode == ExitMaxCycles)) {
    errors << "kestrel-run: " << (exitCode == ExitTimeout ? "--timeout" : "--max-cycles") << " reached at "
           << Hex(Cpu->Regs.PC, 4) << "\n";
    PrintHistory(errors);
  }
  if (!Options.TraceFile) return exitCode;
  if (!Ring.empty()) {
    // Oldest first: the ring's next slot holds the oldest once it is full.
    const size_t kept = size_t(std::min<uint64_t>(Traced, Ring.size()));
    // When the ring has wrapped, the oldest entry is in slot RingNext. With a ring of 4 and 6
    // entries traced, RingNext is 2, and the lines come from slots 2, 3, 0, 1. With 3 traced, they
    // come from slots 0, 1, 2.
    const size_t first = Traced > Ring.size() ? RingNext : 0;
    for (size_t i = 0; i < kept && !TraceStopped; ++i) {
      Pending += FormatTraceLine(Ring[(first + i) % Ring.size()], &Symbols);
      Pending += '\n';
      if (Pending.size() >= kTraceBlock) Flush();
    }
  }
  // Writes what is left, whether or not a ring was used.
  Flush();
  const auto trouble = TraceFile.ReportWriter(errors);
  return trouble ? WithOutputTrouble(exitCode, *trouble) : exitCode;
}
