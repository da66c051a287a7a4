#pragma once
// What the processor tells an attached debugger (src/core/debug). The
// processor calls these only while the matching switch in TZ180Cpu's
// debugger block is on, so nothing is paid while nobody asks.

#include <cstdint>

#include "cpu/registers.h"

// One executed instruction as the processor records it for the history.
struct TStepRecord {
  uint64_t Clocks = 0;  // emulated clock when the instruction began
  uint16_t Pc = 0;
  uint32_t PhysicalPc = 0;
  uint8_t Bytes[4] = {0, 0, 0, 0};  // the four bytes from PC as the instruction began
  TZ180Registers After;
};

class TCpuDebugHooks {
 public:
  // A Step call begins or ends.
  virtual void StepBegins() = 0;
  virtual void StepEnds() = 0;
  // An instruction is about to start at a PC marked in the break map; true
  // ends the Step call before it, nothing of it done.
  virtual bool BeforeInstruction() = 0;
  // Data accesses (never instruction fetches); true when the access stops
  // the machine (the processor has been asked to stop already).
  virtual bool MemoryAccess(uint32_t physical, uint8_t value, bool write, bool byDma) = 0;
  virtual bool IoAccess(uint16_t port, uint8_t value, bool write, bool byDma) = 0;
  // After the jump to the handler or to 0000.
  virtual void InterruptAccepted() = 0;
  virtual void Trapped() = 0;
  // A record of the history is complete.
  virtual void Traced(const TStepRecord& record) = 0;

 protected:
  ~TCpuDebugHooks() = default;
};
