#pragma once
// The programs the CPU and runner benchmarks run, and the z80ex peer that
// runs the same bytes.

#include <algorithm>
#include <cstdint>
#include <vector>

#ifdef KESTREL_HAVE_Z80EX
#include <z80ex/z80ex.h>
#endif

// The workload loop, endlessly, from address 0 of a 64 KB RAM.
std::vector<uint8_t> BuildProgram();

// The workload loop `loops` times, with serial channel 0's receiver and
// transmitter on at CNTLB0 = `cntlb0` (no interrupts), then one character
// sent and DI; HALT: a whole program as kestrel-run would be given.
std::vector<uint8_t> BuildRunProgram(uint16_t loops, uint8_t cntlb0);

class TSystemMemory;
class TZ180Cpu;

// 64 KB of RAM holding BuildProgram's loop, and the processor reset.
void LoadWorkload(TSystemMemory& memory, TZ180Cpu& cpu);

// The busy variant's peripherals: serial channel 0 sending and receiving
// without pause at 160 clocks a bit, both timers counting with their
// interrupts requested (the workload runs with interrupts disabled, so none
// is taken): timer 0 ticks every 20000 clocks, timer 1 every 2000.
void StartBusyPeripherals(TZ180Cpu& cpu);
// What a polling program does between slices of kBusySlice steps (about 1300
// clocks, less than one character's 1600): read RDR0 when it is full, write
// TDR0 when it is empty, so both directions never pause.
constexpr uint32_t kBusySlice = 150;
void ServeSerial(TZ180Cpu& cpu);

#ifdef KESTREL_HAVE_Z80EX
// The z80ex library on a flat 64 KB RAM; ports read 0xFF, writes vanish.
struct TZ80exMachine {
  std::vector<uint8_t> Ram = std::vector<uint8_t>(65536, 0);
  Z80EX_CONTEXT* Cpu = nullptr;

  static Z80EX_BYTE Read(Z80EX_CONTEXT*, Z80EX_WORD address, int, void* self) {
    return static_cast<TZ80exMachine*>(self)->Ram[address];
  }
  static void Write(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* self) {
    static_cast<TZ80exMachine*>(self)->Ram[address] = value;
  }
  static Z80EX_BYTE PortRead(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
  static void PortWrite(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
  static Z80EX_BYTE InterruptRead(Z80EX_CONTEXT*, void*) { return 0xFF; }

  explicit TZ80exMachine(const std::vector<uint8_t>& program) {
    std::copy(program.begin(), program.end(), Ram.begin());
    Cpu = z80ex_create(Read, this, Write, this, PortRead, this, PortWrite, this, InterruptRead, this);
    z80ex_reset(Cpu);
  }
  ~TZ80exMachine() { z80ex_destroy(Cpu); }
  TZ80exMachine(const TZ80exMachine&) = delete;
  TZ80exMachine& operator=(const TZ80exMachine&) = delete;
};
#endif
