/*
 * Implements the processor's debug hooks behind TDebugger: breakpoints, memory and port
 * watchpoints, interrupt and TRAP stops, the instruction history, and Step Over, Step Out and Run
 * to. Every change to the list or the modes goes through Changed to Apply, which rebuilds the
 * index lists, the watched page bits, the history ring and the per-address break map that the
 * processor reads. During a Step call the processor calls StepBegins, then BeforeInstruction at
 * marked addresses, then the access and event hooks, then StepEnds. The first stop reached is kept
 * in Stop until TakeStop hands it out.
 */
#include "debug/debugger.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

#include "bus/system_memory.h"
#include "cpu/z180_cpu.h"
#include "debug/disassembler.h"
#include "debug/symbol_table.h"

namespace {

// One byte per logical address, so the processor's test is a single load.
constexpr size_t kMapBytes = 0x10000;

// A StopAtHit of 0 or 1 stops at every hit. With 3, hits one and two pass, and the third and each
// later hit stop, since Hits is counted before this test.
bool Reached(const TBreakpoint& bp) { return bp.StopAtHit <= 1 || bp.Hits >= bp.StopAtHit; }

// Stack levels compare modulo 64 K: a stack near FFFF that wraps is still
// "above" its old level.
int16_t StackDistance(uint16_t sp, uint16_t from) { return int16_t(uint16_t(sp - from)); }

}  // namespace

struct TDebugger::TImpl final : TCpuDebugHooks {
  enum class ERunControl : uint8_t {
    None,
    Single,  // the next instruction that starts
    Over,    // Target with the stack back at Sp0 or above
    Out,     // after a return that takes the stack above Sp0
    To,      // Target
  };

  TDebugger& Owner;
  TZ180Cpu& Cpu;
  TSystemMemory& Memory;
  uint32_t NextId = 1;

  std::array<uint8_t, kMapBytes> Map{};
  // Indices into Owner.List of the enabled entries of each kind.
  std::vector<size_t> Execute, Watch, Io, Events;

  size_t Depth = DefaultHistoryDepth;
  std::vector<TStepRecord> Ring;
  std::function<void(const THistoryEntry&)> Sink;

  // The first stop of the running Step call. StepBegins clears it, so a stop not taken before the
  // next Step call is lost.
  std::optional<TDebugStop> Stop;
  bool InStep = false;
  bool ApplyAfterStep = false;

  // The history's count when a watchpoint hit: a record completed after it
  // is the instruction that made the access.
  uint64_t RecordedAtHit = 0;

  // Set by Resume: the first instruction started at SkipPc passes breakpoints and run control
  // once, so that continuing from a stop does not stop again at the same place.
  bool SkipArmed = false;
  uint16_t SkipPc = 0;
  uint64_t SkipInstructions = 0;

  ERunControl Mode = ERunControl::None;
  uint16_t Target = 0;
  uint16_t Sp0 = 0;
  bool AfterReturn = false;  // Step Out: the instruction that last began is a return

  TImpl(TDebugger& owner, TZ180Cpu& cpu, TSystemMemory& memory) : Owner(owner), Cpu(cpu), Memory(memory) {}

  uint8_t Peek(uint16_t logical) const { return Memory.ReadByte(Cpu.TranslateAddress(logical)); }

  bool IsReturn(uint16_t pc) const {
    const uint8_t op = Peek(pc);
    // RET cc has the form 11ccc000, so masking with 0xC7 leaves 0xC0; for example RET C is 0xD8,
    // and 0xD8 & 0xC7 gives 0xC0.
    if (op == 0xC9 || (op & 0xC7) == 0xC0) return true;  // RET, RET cc
    if (op != 0xED) return false;
    const uint8_t ed = Peek(uint16_t(pc + 1));
    return ed == 0x45 || ed == 0x4D;  // RETN, RETI
  }

  // Hands the current lists and modes to the processor.
  void Apply() {
    Execute.clear();
    std::vector<uint16_t> marked;  // addresses to ask at
    Watch.clear();
    Io.clear();
    Events.clear();
    // Cleared first, so a removed or disabled watchpoint no longer sends its pages to the slow
    // path.
    Cpu.DebugReadPages = {};
    Cpu.DebugWritePages = {};
    const auto markPages = [](std::array<uint64_t, 4>& pages, uint32_t first, uint32_t last) {
      // Frames cover the 20-bit space, 256 of them in four 64-bit words. A range from 0x0FFF0 to
      // 0x10010 marks frames 0x0F and 0x10, and frame 0x15 is bit 21 of word 0.
      for (uint32_t frame = (first & 0xFFFFF) >> 12; frame <= (last & 0xFFFFF) >> 12; ++frame)
        pages[frame >> 6] |= uint64_t{1} << (frame & 63);
    };
    for (size_t n = 0; n < Owner.List.size(); ++n) {
      const TBreakpoint& bp = Owner.List[n];
      if (!bp.Enabled) continue;
      switch (bp.Kind) {
        case EBreakKind::Execute:
          Execute.push_back(n);
          marked.push_back(uint16_t(bp.First));
          break;
        case EBreakKind::Memory:
          Watch.push_back(n);
          if (bp.Access & AccessRead) markPages(Cpu.DebugReadPages, bp.First, bp.Last);
          if (bp.Access & AccessWrite) markPages(Cpu.DebugWritePages, bp.First, bp.Last);
          break;
        case EBreakKind::Io: Io.push_back(n); break;
        case EBreakKind::Interrupt:
        case EBreakKind::Trap: Events.push_back(n); break;
      }
    }
    // Step Over and Run to need BeforeInstruction called at their target even when no breakpoint
    // sits there.
    if (Mode == ERunControl::Over || Mode == ERunControl::To) marked.push_back(Target);

    // A watchpoint's stop names the instruction that made the access, which
    // only a record of it knows: at least one is kept while any is set.
    const bool recording = Depth != 0 || Sink || !Watch.empty() || !Io.empty();
    const size_t ringSize = recording ? std::max<size_t>(Depth, 1) : 0;
    // The ring is replaced only when its size changes, which also restarts the processor's count;
    // an unchanged size keeps the history. SetHistoryDepth empties the ring beforehand, so even
    // the same depth starts afresh.
    if (Ring.size() != ringSize) {
      Ring.assign(ringSize, TStepRecord{});
      Cpu.DebugRingNext = 0;
      Cpu.DebugRecorded = 0;
    }
    Cpu.DebugRing = Ring.data();
    Cpu.DebugRingSize = uint32_t(Ring.size());
    Cpu.DebugRecording = recording;
    Cpu.DebugTracing = bool(Sink);

    // Single steps and Step Out ask before every instruction.
    const bool everyStep = Mode == ERunControl::Single || Mode == ERunControl::Out;
    // The record bit goes on every byte or on none. Ask bits go everywhere for Single and Out, and
    // otherwise only on breakpoint and target addresses.
    Map.fill(uint8_t((everyStep ? kBreakMapAsk : 0) | (recording ? kBreakMapRecord : 0)));
    for (uint16_t pc : marked) Map[pc] |= kBreakMapAsk;
    Cpu.DebugBreakMap = everyStep || !marked.empty() || recording ? Map.data() : nullptr;
    Cpu.DebugWatchIo = !Io.empty();
    Cpu.DebugWatchEvents = !Events.empty();
    Cpu.DebugWatchMemory = !Watch.empty();
    // The page pointers depend on DebugWatchMemory and on the page bits just set, so they must be
    // rebuilt here.
    Cpu.UpdateMmu();  // watched pages lose (or get back) their host pointers
  }

  // Called between Step calls only: the loop reads the map while it runs.
  void Changed() {
    // Inside a Step call the rebuild is left for StepEnds.
    if (InStep)
      ApplyAfterStep = true;
    else
      Apply();
  }

  void Record(EStopReason reason, const TBreakpoint* bp) {
    TDebugStop s;
    s.Reason = reason;
    s.BreakpointId = bp ? bp->Id : 0;
    Stop = s;
  }

  // --- TCpuDebugHooks ---------------------------------------------------------------
  void StepBegins() override {
    InStep = true;
    Stop.reset();
  }

  void StepEnds() override {
    InStep = false;
    // BeforeInstruction runs only at marked addresses, so a skip whose instruction ran unasked
    // would stay armed and pass a later visit to SkipPc. Once the instruction count has moved, the
    // skip is dropped.
    if (SkipArmed && Cpu.InstructionCount != SkipInstructions) SkipArmed = false;
    if (Stop) {
      // A record completed after the hit belongs to the accessing instruction, and the newest
      // record sits just before DebugRingNext; with a ring of 8 and DebugRingNext 0, that is index
      // 7. Without such a record, InstructionPc stays empty.
      if (Stop->Reason == EStopReason::Watchpoint && !Stop->ByDma && Cpu.DebugRecorded > RecordedAtHit &&
          !Ring.empty())
        Stop->InstructionPc = Ring[(Cpu.DebugRingNext + Ring.size() - 1) % Ring.size()].Pc;
      Stop->Pc = Cpu.Regs.PC;
      Stop->PhysicalPc = Cpu.TranslateAddress(Cpu.Regs.PC);
      // Whatever stopped, an armed Step Over, Step Out or Run to is over.
      if (Mode != ERunControl::None) {
        Mode = ERunControl::None;
        // The rebuild removes the target or every-step ask bits from the map.
        ApplyAfterStep = true;
      }
    }
    if (ApplyAfterStep) {
      ApplyAfterStep = false;
      Apply();
    }
  }

  bool BeforeInstruction() override {
    const uint16_t pc = Cpu.Regs.PC;
    const bool skip = SkipArmed && pc == SkipPc;
    SkipArmed = false;
    bool stop = false;
    if (!skip) {
      const uint32_t physical = Cpu.TranslateAddress(pc);
      // Every matching breakpoint counts the hit, even after one has already stopped; only the
      // first one reached is recorded. A breakpoint with a physical address matches only while the
      // current mapping puts PC there.
      for (size_t n : Execute) {
        TBreakpoint& bp = Owner.List[n];
        if (bp.First != pc || (bp.Physical && *bp.Physical != physical)) continue;
        ++bp.Hits;
        if (!stop && Reached(bp)) {
          stop = true;
          Record(EStopReason::Breakpoint, &bp);
        }
      }
      if (!stop) {
        switch (Mode) {
          case ERunControl::None: break;
          case ERunControl::Single: stop = true; break;
          // Requiring SP at or above Sp0 keeps a deeper, recursive visit to the target from
          // stopping.
          case ERunControl::Over: stop = pc == Target && StackDistance(Cpu.Regs.SP, Sp0) >= 0; break;
          // Out stops at the first instruction after a return that left SP above Sp0.
          case ERunControl::Out: stop = AfterReturn && StackDistance(Cpu.Regs.SP, Sp0) > 0; break;
          case ERunControl::To: stop = pc == Target; break;
        }
        if (stop) Record(EStopReason::StepDone, nullptr);
      }
    }
    // This is judged on the instruction about to start, so at the next call AfterReturn tells
    // whether the previous instruction was a return. Out asks at every address, so no instruction
    // is missed.
    if (Mode == ERunControl::Out) AfterReturn = IsReturn(pc);
    return stop;
  }

  bool MemoryAccess(uint32_t physical, uint8_t value, bool write, bool byDma) override {
    // Outside a Step call, no access is counted.
    if (!InStep) return false;
    bool stopHere = false;
    const uint8_t access = write ? AccessWrite : AccessRead;
    for (size_t n : Watch) {
      TBreakpoint& bp = Owner.List[n];
      // Ranges are physical and inclusive. The first watchpoint reached records the access and its
      // value, then RequestStop ends the Step call at the end of the current step.
      if (!(bp.Access & access) || physical < bp.First || physical > bp.Last) continue;
      ++bp.Hits;
      if (!Stop && Reached(bp)) {
        Record(EStopReason::Watchpoint, &bp);
        Stop->Access = access;
        Stop->Address = physical;
        Stop->Value = value;
        Stop->ByDma = byDma;
        RecordedAtHit = Cpu.DebugRecorded;
        Cpu.RequestStop();
        stopHere = true;
      }
    }
    return stopHere;
  }

  bool IoAccess(uint16_t port, uint8_t value, bool write, bool byDma) override {
    if (!InStep) return false;
    bool stopHere = false;
    const uint8_t access = write ? AccessWrite : AccessRead;
    for (size_t n : Io) {
      TBreakpoint& bp = Owner.List[n];
      // Works as in MemoryAccess, but for 16-bit port numbers, and the stop is marked with Io.
      if (!(bp.Access & access) || port < bp.First || port > bp.Last) continue;
      ++bp.Hits;
      if (!Stop && Reached(bp)) {
        Record(EStopReason::Watchpoint, &bp);
        Stop->Access = access;
        Stop->Address = port;
        Stop->Io = true;
        Stop->Value = value;
        Stop->ByDma = byDma;
        RecordedAtHit = Cpu.DebugRecorded;
        Cpu.RequestStop();
        stopHere = true;
      }
    }
    return stopHere;
  }

  void Event(EBreakKind kind, EStopReason reason) {
    if (!InStep) return;
    for (size_t n : Events) {
      TBreakpoint& bp = Owner.List[n];
      // Events holds interrupt and trap breakpoints together, hence the kind test.
      if (bp.Kind != kind) continue;
      ++bp.Hits;
      if (!Stop && Reached(bp)) {
        Record(reason, &bp);
        Cpu.RequestStop();
      }
    }
  }
  void InterruptAccepted() override { Event(EBreakKind::Interrupt, EStopReason::Interrupt); }
  void Trapped() override {
    Event(EBreakKind::Trap, EStopReason::Trap);
    if (!Stop || Stop->Reason != EStopReason::Trap) return;
    // The return address just pushed lies after the undefined byte: the
    // second opcode byte, or with UFO set the fourth byte of DD/FD CB d op.
    const uint16_t pushed = uint16_t(Peek(Cpu.Regs.SP) | Peek(uint16_t(Cpu.Regs.SP + 1)) << 8);
    // For example, a pushed 0x1236 with the bit clear gives 0x1234.
    Stop->InstructionPc = uint16_t(pushed - ((Cpu.Io.ITC & 0x40) ? 4 : 2));
  }

  void Traced(const TStepRecord& record) override {
    if (Sink) Sink(Entry(record));
  }

  THistoryEntry Entry(const TStepRecord& record) const {
    THistoryEntry e;
    e.Clocks = record.Clocks;
    e.Pc = record.Pc;
    e.PhysicalPc = record.PhysicalPc;
    std::copy(std::begin(record.Bytes), std::end(record.Bytes), std::begin(e.Bytes));
    const TInstruction instruction = Disassemble(
        record.Pc, [&](uint16_t address) { return record.Bytes[uint16_t(address - record.Pc) & 3]; });
    e.Length = instruction.Length;
    e.After = record.After;
    return e;
  }

  void Arm(ERunControl mode, uint16_t target) {
    Mode = mode;
    Target = target;
    // Sp0 is taken at arming. Resume then lets the instruction at PC start without stopping, and
    // Changed puts the target or every-step ask bits into the map.
    Sp0 = Cpu.Regs.SP;
    AfterReturn = false;
    Owner.Resume();
    Changed();
  }
};

TDebugger::TDebugger(TZ180Cpu& cpu, TSystemMemory& memory) {
  // A processor has one hook pointer, so a second debugger is refused.
  if (cpu.DebugHooks) throw std::logic_error("the processor has a debugger already");
  Impl = new TImpl(*this, cpu, memory);
  cpu.DebugHooks = Impl;
  Impl->Apply();
}

TDebugger::~TDebugger() {
  TZ180Cpu& cpu = Impl->Cpu;
  // Every debug field is switched off, and UpdateMmu restores the host pointers, before the TImpl
  // whose map and ring the processor points into is freed.
  cpu.DebugBreakMap = nullptr;
  cpu.DebugWatchMemory = cpu.DebugWatchIo = cpu.DebugWatchEvents = false;
  cpu.DebugRecording = cpu.DebugTracing = false;
  cpu.DebugRing = nullptr;
  cpu.DebugRingSize = 0;
  cpu.DebugHooks = nullptr;
  cpu.UpdateMmu();
  delete Impl;
}

uint32_t TDebugger::Add(TBreakpoint breakpoint) {
  // Ids count from 1, so a stop's BreakpointId of 0 means that no breakpoint caused it.
  breakpoint.Id = Impl->NextId++;
  switch (breakpoint.Kind) {
    case EBreakKind::Execute:
      breakpoint.First &= 0xFFFF;
      breakpoint.Last = breakpoint.First;
      if (breakpoint.Physical) *breakpoint.Physical &= 0xFFFFF;
      break;
    case EBreakKind::Memory:
    case EBreakKind::Io: {
      const uint32_t mask = breakpoint.Kind == EBreakKind::Memory ? 0xFFFFF : 0xFFFF;
      breakpoint.First &= mask;
      breakpoint.Last &= mask;
      // A reversed range is swapped, so 0x2000 to 0x1000 becomes 0x1000 to 0x2000. An empty access
      // mask means both reads and writes.
      if (breakpoint.Last < breakpoint.First) std::swap(breakpoint.First, breakpoint.Last);
      breakpoint.Access &= AccessReadWrite;
      if (breakpoint.Access == 0) breakpoint.Access = AccessReadWrite;
      break;
    }
    case EBreakKind::Interrupt:
    case EBreakKind::Trap: break;
  }
  List.push_back(breakpoint);
  Impl->Changed();
  return breakpoint.Id;
}

bool TDebugger::Remove(uint32_t id) {
  const auto it = std::find_if(List.begin(), List.end(), [id](const TBreakpoint& bp) { return bp.Id == id; });
  if (it == List.end()) return false;
  // Erasing shifts the indices that the hook lists hold, and Changed rebuilds those lists.
  List.erase(it);
  Impl->Changed();
  return true;
}

bool TDebugger::SetEnabled(uint32_t id, bool enabled) {
  for (TBreakpoint& bp : List)
    if (bp.Id == id) {
      bp.Enabled = enabled;
      Impl->Changed();
      return true;
    }
  return false;
}

bool TDebugger::SetStopAtHit(uint32_t id, uint32_t stopAtHit) {
  for (TBreakpoint& bp : List)
    if (bp.Id == id) {
      // No rebuild is needed, because Reached reads StopAtHit at each hit.
      bp.StopAtHit = stopAtHit;
      return true;
    }
  return false;
}

void TDebugger::ResetHits() {
  for (TBreakpoint& bp : List) bp.Hits = 0;
}

void TDebugger::RemoveAll() {
  List.clear();
  Impl->Changed();
}

const TBreakpoint* TDebugger::ExecuteBreakpointAt(uint16_t address) const {
  // Matches the logical address only, whatever Physical holds.
  for (const TBreakpoint& bp : List)
    if (bp.Kind == EBreakKind::Execute && bp.Enabled && bp.First == address) return &bp;
  return nullptr;
}

void TDebugger::SetHistoryDepth(size_t depth) {
  if (depth > MaxHistoryDepth) throw std::invalid_argument("history depth too large");
  Impl->Depth = depth;
  Impl->Ring.clear();  // emptied even at the same depth
  Impl->Changed();
}

size_t TDebugger::HistoryDepth() const { return Impl->Depth; }

std::vector<THistoryEntry> TDebugger::History() const {
  const TZ180Cpu& cpu = Impl->Cpu;
  const size_t size = Impl->Ring.size();
  // Entries come oldest first. With a ring of 8, DebugRingNext 3 and 20 records, count is 8 and
  // the indices run 3 to 7, then 0 to 2.
  const size_t count = size_t(std::min<uint64_t>(cpu.DebugRecorded, Impl->Depth));
  std::vector<THistoryEntry> entries;
  entries.reserve(count);
  for (size_t n = 0; n < count; ++n)
    entries.push_back(Impl->Entry(Impl->Ring[(cpu.DebugRingNext + size - count + n) % size]));
  return entries;
}

void TDebugger::ClearHistory() {
  // The records stay in the ring, but History no longer reports them.
  Impl->Cpu.DebugRingNext = 0;
  Impl->Cpu.DebugRecorded = 0;
}

void TDebugger::SetTraceSink(std::function<void(const THistoryEntry&)> sink) {
  Impl->Sink = std::move(sink);
  // A sink turns recording on, so the ring and the map must be rebuilt.
  Impl->Changed();
}

void TDebugger::StepOver() {
  TZ180Cpu& cpu = Impl->Cpu;
  const uint16_t pc = cpu.Regs.PC;
  if (cpu.Halted) {
    // Already halted: on once the interrupt that wakes it has returned here.
    Impl->Arm(TImpl::ERunControl::Over, pc);
    return;
  }
  const TInstruction next = Disassemble(pc, [this](uint16_t a) { return Impl->Peek(a); });
  // Calls, repeating block instructions, HALT and DJNZ run on to the address after them; a
  // three-byte CALL at 0x0100 runs to 0x0103. Anything else is a single step.
  const bool over = next.Flow == EFlow::Call || next.Flow == EFlow::Repeat || next.Flow == EFlow::Halt ||
                    next.Bytes[0] == 0x10;  // DJNZ
  Impl->Arm(over ? TImpl::ERunControl::Over : TImpl::ERunControl::Single, next.NextAddress());
}

void TDebugger::StepOut() { Impl->Arm(TImpl::ERunControl::Out, 0); }

void TDebugger::RunTo(uint16_t address) { Impl->Arm(TImpl::ERunControl::To, address); }

void TDebugger::CancelRunControl() {
  Impl->Mode = TImpl::ERunControl::None;
  Impl->Changed();
}

bool TDebugger::RunControlArmed() const { return Impl->Mode != TImpl::ERunControl::None; }

void TDebugger::Resume() {
  const TZ180Cpu& cpu = Impl->Cpu;
  // Halted, the instruction at PC is not the next to start.
  Impl->SkipArmed = !cpu.Halted;
  Impl->SkipPc = cpu.Regs.PC;
  // StepEnds drops the skip once this count has moved.
  Impl->SkipInstructions = cpu.InstructionCount;
}

std::optional<TDebugStop> TDebugger::TakeStop() {
  std::optional<TDebugStop> stop;
  // Leaves Stop empty, so each stop is handed out only once.
  stop.swap(Impl->Stop);
  return stop;
}

// --- Texts ------------------------------------------------------------------------------

namespace {

std::string Hex(uint32_t value, int digits) {
  char text[16];
  // Gives zero-padded, upper-case hex; Hex(0xAB, 4) gives 00AB.
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string Where(uint32_t address, int digits, const TSymbolTable* symbols) {
  // A symbol name replaces the hex address when the table has one.
  if (symbols)
    if (const std::string* name = symbols->NameAt(address)) return *name;
  return Hex(address, digits);
}

}  // namespace

void SetProgramCounter(TZ180Cpu& cpu, uint16_t address) {
  cpu.Regs.PC = address;
  // Clearing the halt and sleep flags makes the next step execute at the new PC instead of staying
  // halted or asleep.
  cpu.Halted = cpu.HaltPending = false;
  cpu.Sleeping = cpu.SleepPending = false;
}

std::string StopTextGerman(const TDebugStop& stop, const TSymbolTable* symbols) {
  const std::string pc = Where(stop.Pc, 4, symbols);
  switch (stop.Reason) {
    case EStopReason::Breakpoint: return "Haltepunkt bei " + pc;
    case EStopReason::StepDone: return "Angehalten bei " + pc;
    case EStopReason::Interrupt: return "Interrupt angenommen, weiter bei " + pc;
    case EStopReason::Trap:
      if (stop.InstructionPc)
        return "TRAP: undefinierter Befehl bei " + Where(*stop.InstructionPc, 4, symbols) + ", weiter bei " +
               pc;
      return "TRAP: undefinierter Befehl, weiter bei " + pc;
    case EStopReason::Watchpoint: break;
  }
  // The hooks store exactly AccessRead or AccessWrite.
  const bool write = stop.Access == AccessWrite;
  std::string text = "Überwachung: ";
  // Memory addresses are 20 bits wide and get five digits; port numbers get four.
  if (stop.Io)
    text += (write ? "Ausgabe an Port " : "Eingabe von Port ") + Hex(stop.Address, 4);
  else
    text += (write ? "Schreiben auf " : "Lesen von ") + Where(stop.Address, 5, symbols);
  text += " (Wert " + Hex(stop.Value, 2) + ")";
  if (stop.ByDma)
    text += " durch DMA";
  else if (stop.InstructionPc)
    text += " durch Befehl bei " + Where(*stop.InstructionPc, 4, symbols);
  else
    text += " beim Annehmen eines Interrupts";
  return text + ", weiter bei " + pc;
}
