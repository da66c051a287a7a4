// The processor on arbitrary memory: RAM and ROM sizes, the ROM overlay and
// address decoding, the memory contents, the core registers and a sequence of
// on-chip register writes (MMU, ICR relocation, timers, serial channels, DMA,
// interrupts) mixed with runs of Step. Every Step returns; the sanitizers and
// the library's bounds checks catch any access outside the memory arrays.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <string>

#include "bus/system_inout.h"
#include "bus/system_memory.h"
#include "cpu/z180_cpu.h"
#include "fuzz_check.h"

namespace {

class TQuietTerminal : public TTerminalPort {
 public:
  void WriteChar(uint8_t) override { ++Written; }
  uint8_t KeyAvailable() override { return Keys.empty() ? 0x00 : 0xFF; }
  uint8_t ReadKey() override {
    if (Keys.empty()) return 0;
    const uint8_t k = Keys.front();
    Keys.pop_front();
    return k;
  }
  std::deque<uint8_t> Keys;
  uint64_t Written = 0;
};

constexpr std::array<const char*, 6> kRamSizes{"64KB", "128KB", "256KB", "512KB", "1024KB", "0KB"};
constexpr std::array<const char*, 4> kRomSizes{"4KB", "8KB", "16KB", "32KB"};

// Copies the bytes over the array again and again, so a short input still
// gives every page something to run.
void Fill(std::vector<uint8_t>& target, const std::string& bytes) {
  if (bytes.empty() || target.empty()) return;
  size_t filled = std::min(bytes.size(), target.size());
  std::memcpy(target.data(), bytes.data(), filled);
  while (filled < target.size()) {
    const size_t n = std::min(filled, target.size() - filled);
    std::memcpy(target.data() + filled, target.data(), n);
    filled += n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  TSystemMemory memory;
  TNoFdc fdc;
  TQuietTerminal terminal;
  TSystemInOut inOut(memory, fdc, terminal);

  memory.SetRamSize(input.PickValueInArray(kRamSizes));
  memory.SetRomSize(input.PickValueInArray(kRomSizes));
  memory.SetFullAdressDecode(input.ConsumeBool());
  memory.SetRomEnabled(input.ConsumeBool());
  Fill(memory.Rom, input.ConsumeRandomLengthString(512));
  Fill(memory.Ram, input.ConsumeRandomLengthString(4096));
  const size_t ramSize = memory.Ram.size(), romSize = memory.Rom.size();

  TZ180Cpu cpu(memory, inOut);
  cpu.Reset();
  cpu.PeripheralReference = input.ConsumeBool();
  TZ180Registers& r = cpu.Regs;
  for (uint16_t* reg :
       {&r.AF, &r.BC, &r.DE, &r.HL, &r.AF_, &r.BC_, &r.DE_, &r.HL_, &r.IX, &r.IY, &r.SP, &r.PC})
    *reg = input.ConsumeIntegral<uint16_t>();
  r.I = input.ConsumeIntegral<uint8_t>();
  cpu.InterruptMode = input.ConsumeIntegralInRange<uint8_t>(0, 2);
  cpu.IFF1 = cpu.IFF2 = input.ConsumeBool();

  // Each step runs at most a few thousand instructions so one input stays fast.
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:
      case 1: {
        // An I/O write as a program would give it (OUT0 reaches the on-chip
        // block wherever ICR put it; the high byte selects external ports).
        const uint8_t high = input.ConsumeBool() ? 0 : input.ConsumeIntegral<uint8_t>();
        const uint8_t low = input.ConsumeIntegral<uint8_t>();
        cpu.WriteIo(high, low, input.ConsumeIntegral<uint8_t>());
        break;
      }
      case 2: {
        const uint8_t low = input.ConsumeIntegral<uint8_t>();
        (void)cpu.ReadIo(0, low);
        break;
      }
      case 3: cpu.Step(input.ConsumeIntegralInRange<uint32_t>(1, 1000)); break;
      case 4: terminal.Keys.push_back(input.ConsumeIntegral<uint8_t>()); break;
      case 5: cpu.RequestInterrupt(TInterruptSource(input.ConsumeIntegralInRange<int>(0, 6))); break;
    }
  }
  cpu.Step(1000);
  (void)cpu.GetCoreSnapshot();
  (void)cpu.GetIoSnapshot();
  FUZZ_CHECK(memory.Ram.size() == ramSize && memory.Rom.size() == romSize);
  return 0;
}
