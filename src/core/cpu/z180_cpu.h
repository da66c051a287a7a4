#pragma once
// The emulated Z180: core registers, on-chip I/O registers, interrupt and
// power state, the peripherals' working state and the cycle counters that tie
// them together. Everything happens in Step.

#include <array>
#include <cstdint>
#include <optional>

#include "bus/system_inout.h"
#include "bus/system_memory.h"
#include "cpu/debug_hooks.h"
#include "cpu/registers.h"

// Core registers with the bytes they address, for the register window and the
// memory editor. Taking it has no side effects.
struct TCoreSnapshot {
  uint8_t A, F, B, C;
  uint16_t BC;
  uint8_t AtBC;
  uint8_t D, E;
  uint16_t DE;
  uint8_t AtDE;
  uint8_t H, L;
  uint16_t HL;
  uint8_t AtHL;
  uint8_t A_, F_, B_, C_;
  uint16_t BC_;
  uint8_t AtBC_;
  uint8_t D_, E_;
  uint16_t DE_;
  uint8_t AtDE_;
  uint8_t H_, L_;
  uint16_t HL_;
  uint8_t AtHL_;
  uint8_t I, R;
  uint16_t IX, IY;
  uint16_t SP;
  uint8_t AtSP;
  uint16_t PC;
  uint8_t AtPC;
  uint32_t PhysicalPC;
  bool IFF1, IFF2;
  uint8_t InterruptMode;
};

// The 48 stored on-chip register bytes in block order, no read mask applied.
using TIoSnapshot = std::array<uint8_t, 48>;

// The on-chip I/O block as held. Multi-byte registers are whole values so the
// timers and the DMA engine use them directly.
struct TOnChipRegisters {
  uint8_t CNTLA[2] = {0, 0};
  uint8_t CNTLB[2] = {0, 0};
  uint8_t STAT[2] = {0, 0};
  uint8_t TDR[2] = {0, 0};
  uint8_t RDR[2] = {0, 0};
  uint8_t CNTR = 0;
  uint8_t TRD = 0;
  uint16_t TMDR[2] = {0, 0};
  uint16_t RLDR[2] = {0, 0};
  uint8_t TCR = 0;
  uint8_t FRC = 0;
  uint32_t SAR0 = 0, DAR0 = 0;  // 20 bits
  uint32_t BCR0 = 0;            // up to 65536
  uint32_t MAR1 = 0;            // 20 bits
  uint16_t IAR1 = 0;
  uint32_t BCR1 = 0;  // up to 65536
  uint8_t DSTAT = 0, DMODE = 0, DCNTL = 0;
  uint8_t IL = 0, ITC = 0, RCR = 0;
  uint8_t CBR = 0, BBR = 0, CBAR = 0;
  uint8_t OMCR = 0, ICR = 0;
};

// Working state of one asynchronous serial channel.
struct TAsciChannel {
  uint32_t BitClocks = 0;   // clocks per bit, from CNTLB; 0 = a bit time every clock
  uint32_t ClockCount = 0;  // clocks since the last bit time
  uint8_t FrameBits = 0;    // bits per frame, from CNTLA
  uint8_t TransmitBitCount = 0;
  uint8_t ReceiveBitCount = 0;
  uint8_t TSR = 0;
  bool TsrEmpty = true;
  uint8_t RSR = 0;
  bool RsrFull = false;
};

// The one-shot interrupt requests of the on-chip sources, in priority order.
enum TInterruptSource : uint8_t {
  IrqPrt0 = 0,
  IrqPrt1 = 1,
  IrqDma0 = 2,
  IrqDma1 = 3,
  IrqCsio = 4,
  IrqAsci0 = 5,
  IrqAsci1 = 6,
};

// Bits of the debugger's break map (TZ180Cpu::DebugBreakMap).
inline constexpr uint8_t kBreakMapAsk = 1, kBreakMapRecord = 2;

class TZ180Cpu {
 public:
  TZ180Cpu(TSystemMemory& memory, TSystemInOut& inOut);

  void Reset();
  void Step(uint32_t count);

  TCoreSnapshot GetCoreSnapshot() const;
  TIoSnapshot GetIoSnapshot() const;

  // --- MMU and access primitives (inline: the executors' hot path) ---------
  uint32_t TranslateAddress(uint16_t logical) const {
    return (logical + PageOffset[logical >> 12]) & 0xFFFFF;
  }
  // Waits = false leaves the wait states to the caller, which charges a
  // handler's fixed number of accesses at once (Step's threaded loop).
  template <bool Waits = true>
  uint8_t FetchOpcode() {
    const uint16_t pc = Regs.PC;
    if constexpr (Waits) WaitCycles += MemoryWaits;
    const uint8_t op = ReadLogical(pc);
    Regs.PC = uint16_t(pc + 1);
    ++RFetches;
    return op;
  }
  // R counts opcode fetches in its low seven bits; bit 7 keeps its value.
  // The fetches are counted apart and folded into Regs.R when something may
  // look at it: the end of Step or ExecuteInstruction, LD A,R, the history.
  uint8_t RNow() const { return uint8_t((Regs.R & 0x80) | ((Regs.R + RFetches) & 0x7F)); }
  void SyncR() {
    Regs.R = RNow();
    RFetches = 0;
  }
  // Data accesses; a watched page has no host pointer, so the debugger's
  // test sits on the slow path only.
  // The address is widened to the pointer's width once: GCC then indexes
  // the table and the page without re-extending it at every access.
  template <bool Waits = true>
  uint8_t ReadMemory(uint16_t address) {
    if constexpr (Waits) WaitCycles += MemoryWaits;
    const uintptr_t a = address;
    if (const uintptr_t base = ReadBase[a >> 12]) [[likely]]
      return *reinterpret_cast<const uint8_t*>(base + a);
    return ReadMemorySlow(address);
  }
  template <bool Waits = true>
  void WriteMemory(uint16_t address, uint8_t value) {
    if constexpr (Waits) WaitCycles += MemoryWaits;
    const uintptr_t a = address;
    if (const uintptr_t base = WriteBase[a >> 12]) [[likely]]
      *reinterpret_cast<uint8_t*>(base + a) = value;
    else
      WriteMemorySlow(address, value);
  }
  // Pages without host pointers: the ROM overlay, unmapped or partially
  // decoded addresses, and pages a watchpoint covers (z180_cpu.cpp).
  uint8_t ReadMemorySlow(uint16_t address);
  void WriteMemorySlow(uint16_t address, uint8_t value);
  // Words whose two bytes lie in one page of plain RAM take one page test;
  // the rest go byte by byte, high byte first for PUSH as on the bus.
  template <bool Waits = true>
  void PushWord(uint16_t value) {
    const uintptr_t low = uint16_t(Regs.SP - 2);
    if (const uintptr_t base = WriteBase[low >> 12]; base && (low & 0xFFF) != 0xFFF) [[likely]] {
      if constexpr (Waits) WaitCycles += 2 * MemoryWaits;
      Regs.SP = uint16_t(low);
      reinterpret_cast<uint8_t*>(base + low)[1] = uint8_t(value >> 8);
      reinterpret_cast<uint8_t*>(base + low)[0] = uint8_t(value);
      return;
    }
    Regs.SP = uint16_t(Regs.SP - 1);
    WriteMemory<Waits>(Regs.SP, uint8_t(value >> 8));
    Regs.SP = uint16_t(Regs.SP - 1);
    WriteMemory<Waits>(Regs.SP, uint8_t(value));
  }
  template <bool Waits = true>
  uint16_t PopWord() {
    const uintptr_t sp = Regs.SP;
    if (const uintptr_t base = ReadBase[sp >> 12]; base && (sp & 0xFFF) != 0xFFF) [[likely]] {
      if constexpr (Waits) WaitCycles += 2 * MemoryWaits;
      Regs.SP = uint16_t(sp + 2);
      const uint8_t* const p = reinterpret_cast<const uint8_t*>(base + sp);
      return uint16_t(p[0] | (p[1] << 8));
    }
    const uint8_t lo = ReadMemory<Waits>(Regs.SP);
    Regs.SP = uint16_t(Regs.SP + 1);
    const uint8_t hi = ReadMemory<Waits>(Regs.SP);
    Regs.SP = uint16_t(Regs.SP + 1);
    return uint16_t(lo | (hi << 8));
  }
  // Operand bytes (immediates, displacements, addresses) are not opcode
  // fetches: R does not count them. Neither counts as a data read.
  template <bool Waits = true>
  uint8_t FetchByte() {
    if constexpr (Waits) WaitCycles += MemoryWaits;
    const uint8_t v = ReadLogical(Regs.PC);
    Regs.PC = uint16_t(Regs.PC + 1);
    return v;
  }
  template <bool Waits = true>
  uint16_t FetchWord() {
    const uintptr_t pc = Regs.PC;
    if (const uintptr_t base = ReadBase[pc >> 12]; base && (pc & 0xFFF) != 0xFFF) [[likely]] {
      if constexpr (Waits) WaitCycles += 2 * MemoryWaits;
      Regs.PC = uint16_t(pc + 2);
      const uint8_t* const p = reinterpret_cast<const uint8_t*>(base + pc);
      return uint16_t(p[0] | (p[1] << 8));
    }
    const uint8_t lo = FetchByte<Waits>();
    return uint16_t(lo | (FetchByte<Waits>() << 8));
  }

  // The I/O cycle: the external bus first, then the on-chip block may answer.
  uint8_t ReadIo(uint8_t high, uint8_t low);
  void WriteIo(uint8_t high, uint8_t low, uint8_t value);

  // --- Instruction executors (one file each) ---------------------------------
  void ExecuteInstruction();
  void ExecuteCbInstruction();
  void ExecuteEdInstruction();
  void ExecuteIndexInstruction(uint16_t& index);
  void ExecuteIndexBitInstruction(uint16_t& index);

  // Undefined opcode: `thirdByte` is false after CB/DD/ED/FD, true for the
  // operation byte of DD CB d op / FD CB d op.
  void Trap(bool thirdByte);

  // --- State ------------------------------------------------------------------
  // Cycle accounting.
  uint32_t MachineCycles = 0;
  uint32_t ClockCycles = 0;
  uint32_t WaitCycles = 0;
  uint32_t IoWaits = 0;
  uint32_t MemoryWaits = 0;
  // Opcode fetches not yet in Regs.R (see SyncR). A whole word: a byte
  // counter beside other fields made every step wait on its own store.
  uint32_t RFetches = 0;

  TZ180Registers Regs;
  TOnChipRegisters Io;

  // Interrupt and power state.
  bool IFF1 = false, IFF2 = false;
  bool Sleeping = false, SleepPending = false;
  bool Halted = false, HaltPending = false;
  uint8_t InterruptMode = 0;
  uint8_t InterruptRequests = 0;  // bit n = TInterruptSource n pending

  // Peripherals' working state.
  TAsciChannel Asci[2];
  uint8_t PrescalerCount = 0;
  uint8_t TmdrLatch[2] = {0, 0};
  bool TmdrLatchPending[2] = {false, false};
  bool Dma0Burst = false;

  // Advance the peripherals clock by clock (the plain reference) instead of in
  // batches; both must give the same results, this one is only slower.
  bool PeripheralReference = false;

  // Instructions and emulated clock cycles since creation (statistics only;
  // exact between Step calls).
  uint64_t InstructionCount = 0;
  uint64_t TotalClocks = 0;
  // The emulated clock as far as the running step has come, for a device
  // that asks from inside a Step call (the instruction being executed not
  // yet counted); TotalClocks lags behind by the clocks the peripherals are
  // still owed.
  uint64_t ClockNow() const { return TotalClocks + PendingClocks; }

  // --- Ending a Step call early ------------------------------------------------
  // A caller that runs in large slices but must stop at one exact step (the
  // headless runner's stop conditions) sets these; all of them are checked
  // only where the step loop already looks at the peripherals' horizon, so
  // they cost the loop nothing while nobody asks.
  //
  // Ends the running Step call at the end of the current step. Anything the
  // step reaches may ask: a terminal port, an executor. A request made while
  // no Step runs is dropped.
  void RequestStop() {
    StopRequested = true;
    RequestHorizon = 0;
    StepHorizon = 0;
  }
  // Step also ends at the end of the step whose clocks bring TotalClocks to
  // this count or beyond.
  uint64_t StopAtClock = UINT64_MAX;
  // Step also ends at the end of every step that executes HALT.
  bool StopOnHalt = false;
  // Serial channel 0 hands each character to the terminal within the step
  // whose clocks complete it, rather than at the next catch-up of the
  // peripherals, so a port that stops on output stops at that very step.
  bool TransmitOnTime = false;

  // --- Debugger (src/core/debug) ---------------------------------------------------
  // Set by the attached debugger only; all off means the plain fast loop and
  // untouched page pointers.
  TCpuDebugHooks* DebugHooks = nullptr;
  // One byte per logical address: Step runs its checked loop while this is
  // set, asks BeforeInstruction where the byte has kBreakMapAsk and records
  // the history where it has kBreakMapRecord (every address or none).
  const uint8_t* DebugBreakMap = nullptr;
  // Memory watchpoints: accesses to these physical 4 KB pages take the slow
  // path (UpdateMmu leaves them without host pointers) and are reported.
  bool DebugWatchMemory = false;
  std::array<uint64_t, 4> DebugReadPages{}, DebugWritePages{};
  bool DebugWatchIo = false;
  bool DebugWatchEvents = false;  // interrupt acceptance and TRAP
  // The history ring, written by the checked loop while DebugRecording.
  bool DebugRecording = false;
  bool DebugTracing = false;  // also hand each record to Traced
  TStepRecord* DebugRing = nullptr;
  uint32_t DebugRingSize = 0, DebugRingNext = 0;
  uint64_t DebugRecorded = 0;
  // Between steps: the next step runs no instruction (halted, or a channel-0
  // burst holds the bus).
  bool NextStepIdle() const { return Halted || Dma0Held || (Dma0Burst && Dma0BurstActive()); }

  void RequestInterrupt(TInterruptSource source) { InterruptRequests |= uint8_t(1u << source); }
  bool InterruptPending(TInterruptSource source) const { return (InterruptRequests >> source) & 1; }

  // Recomputes the MMU page table; called whenever CBAR, BBR or CBR change,
  // and whenever the memory's layout has changed.
  void UpdateMmu();
  // Rebuilds the page table if the memory's layout changed since it was built
  // (between steps from outside, or by an I/O write such as the ROM switch).
  void SyncMemoryLayout() {
    if (Memory.Generation() != MemoryGeneration) UpdateMmu();
  }

  // Derived serial values, recomputed only when the program writes the
  // register (asci.cpp): frame bits from CNTLA, clocks per bit from CNTLB.
  void RecomputeAsciFrame(unsigned channel);
  void RecomputeAsciBitClocks(unsigned channel);

 private:
  friend class TZ180CpuTestAccess;
  friend struct TCpuStateAccess;  // cpu_state.cpp: a saved machine's processor

  // The unprefixed executor itself, compiled into Step (exec_main.cpp).
  void ExecuteInstructionInline();
  // Step's loop, plain or checked for the debugger (exec_main.cpp).
  template <bool Checked>
  [[gnu::flatten, gnu::noinline]] void StepLoop(uint32_t count);
  bool DebugStopBefore();  // exec_main.cpp
  void DebugRecordBegin() {
    TStepRecord& rec = DebugRing[DebugRingNext];
    rec.Clocks = TotalClocks + PendingClocks;
    rec.Pc = Regs.PC;
    rec.PhysicalPc = TranslateAddress(Regs.PC);
    for (unsigned n = 0; n < 4; ++n) rec.Bytes[n] = ReadLogical(uint16_t(Regs.PC + n));
  }
  void DebugRecordEnd() {
    TStepRecord& rec = DebugRing[DebugRingNext];
    SyncR();
    rec.After = Regs;
    if (++DebugRingNext == DebugRingSize) DebugRingNext = 0;
    ++DebugRecorded;
    if (DebugTracing) DebugHooks->Traced(rec);
  }
  uint8_t DmaReadMemory(uint32_t physical);               // dma.cpp
  void DmaWriteMemory(uint32_t physical, uint8_t value);  // dma.cpp

  // The ED page, one handler per second byte (exec_ed.cpp).
  template <uint8_t Op>
  static void EdOperation(TZ180Cpu& cpu);
  static const std::array<void (*)(TZ180Cpu&), 256> kEdPage;
  // How a run of block rounds inside Step's loop ended: the next
  // instruction is to be dispatched, the last round reached the step horizon
  // (its clocks still in ClockCycles and WaitCycles), or the call's steps ran
  // out (exec_ed.cpp).
  enum class TRoundsEnd : uint8_t { Dispatch, Finish, Last };
  TRoundsEnd RunBlockRounds(uint8_t op, uint32_t& left);
  template <uint8_t Op>
  TRoundsEnd RunBlockRoundsOf(uint32_t& left);
  template <uint8_t Op>
  uint32_t QuietBlockRounds(uint32_t roundClocks, uint32_t left);
  // The DD and FD pages, one handler per second byte (exec_index.cpp).
  template <uint8_t Op>
  static void IndexOperation(TZ180Cpu& cpu, uint16_t& index);
  static const std::array<void (*)(TZ180Cpu&, uint16_t&), 256> kIndexPage;
  // DD CB d op and FD CB d op, one handler per operation byte, given (X+d).
  template <uint8_t Op>
  static void IndexBitOperation(TZ180Cpu& cpu, uint16_t address);
  static const std::array<void (*)(TZ180Cpu&, uint16_t), 256> kIndexBitPage;

  // Step stages, each in the file of its concern.
  void RunDma();                                        // dma.cpp
  void RunDma0();                                       // dma.cpp: channel 0 service
  void RunDma1();                                       // dma.cpp: channel 1 service
  bool Dma0BurstActive() const;                         // dma.cpp: a channel-0 burst holds the bus
  bool FullStep();                                      // exec_main.cpp: a step in any state
  bool FinishStep();                                    // exec_main.cpp: DMA, clocks, interrupt, power
  void UpdateHorizon();                                 // peripherals.cpp: both horizons anew
  void AdvancePeripherals(uint32_t clocks);             // peripherals.cpp
  void FlushPeripherals();                              // peripherals.cpp: pay, then a new horizon
  void PayPendingClocks();                              // peripherals.cpp: pay the clocks owed
  uint32_t ClocksToFirstRequest() const;                // peripherals.cpp
  void AdvancePeripheralEvents(uint32_t clocks);        // peripherals.cpp: a batch with work in it
  void ClockPeripheralsOnce();                          // peripherals.cpp: one clock, the reference
  void ClockAsci(unsigned channel);                     // asci.cpp
  void AsciHandOver(unsigned channel);                  // asci.cpp
  void AdvanceAsci(unsigned channel, uint32_t clocks);  // asci.cpp: a batch of clocks
  void ClockPrescaler();                                // prt.cpp
  void AdvancePrescaler(uint32_t clocks);               // prt.cpp: a batch of clocks
  uint32_t TransmitHorizon(unsigned channel) const;     // asci.cpp: clocks until a character is sent
  void AcceptInterrupt();                               // interrupts.cpp
  void ResetOnChipRegisters();                          // io_registers.cpp
  // A serial bit time (asci.cpp); `receiving` is what AsciReceiving said just
  // before, where the caller asked.
  void AsciBitTime(unsigned channel, std::optional<bool> receiving = std::nullopt);
  bool AsciReceiving(unsigned channel);  // asci.cpp: the receiver counts at this bit time

  TSystemMemory& Memory;
  TSystemInOut& InOut;

  // The peripherals' clocks are paid in arrears: steps only add to
  // PendingClocks until a peripheral could raise an interrupt request that
  // IFF1 lets in (PendingClocks reaching RequestHorizon), the program touches an on-chip
  // register, or Step returns. Nothing sees the peripherals in between, and a
  // batch of clocks gives exactly what the same clocks one by one give. The
  // horizon also comes early for the stop requests above.
  uint32_t PendingClocks = 0;
  uint32_t RequestHorizon = 0;
  // A step whose clocks bring PendingClocks to this count finishes the full
  // way (DMA, peripherals, interrupt, HALT and SLEEP); before it, a step is
  // an instruction and its clocks only. 0 while the state needs every step
  // whole; anything that may change that state (EI, RETN, HALT, SLP, an
  // on-chip register access, a stop request) brings it down.
  uint32_t StepHorizon = 0;
  // Inside a Step call. Only Step uses the horizons, and it works them out
  // anew when it begins, so an on-chip register access from outside leaves
  // them alone.
  bool Stepping = false;
  bool StopRequested = false;
  // A debugger stop came in the middle of a channel-0 burst: the burst goes
  // on with the next step, which finishes the step it began in.
  bool Dma0Held = false;
  bool InDma = false;
  bool DmaStopHit = false;

  // Logical-to-physical offset per 4 KB page, always that of CBAR/BBR/CBR.
  std::array<uint32_t, 16> PageOffset{};
  // Host addresses for logical pages that map onto plain RAM, so the common
  // access skips translation and the ROM overlay; 0 takes the full path. Each
  // is the page's host address less the page's logical start, so a logical
  // address indexes it whole, without masking.
  std::array<uintptr_t, 16> ReadBase{};
  std::array<uintptr_t, 16> WriteBase{};
  uint32_t MemoryGeneration = 0;

  // A state in which a step is more than its instruction and its clocks.
  bool NeedsFullStep() const {
    return Halted || HaltPending || Sleeping != SleepPending || (!Sleeping && (Io.DSTAT & 0x01)) ||
           (IFF1 && InterruptRequests);
  }

  uint8_t ReadLogical(uint16_t address) const {
    const uintptr_t a = address;  // widened once, as in ReadMemory
    if (const uintptr_t base = ReadBase[a >> 12]) [[likely]]
      return *reinterpret_cast<const uint8_t*>(base + a);
    return Memory.ReadByte(TranslateAddress(address));
  }
};
