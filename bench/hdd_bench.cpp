// Sustained sector reads from the hard disk through its ports: a program
// polls the status and reads 256 sectors a command, 512 IN0 each, for ever,
// on a 128 KB image. Reports MB of emulated transfer per host second, and
// per emulated second (what the program would see on the board).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bus/system_inout.h"
#include "bus/system_memory.h"
#include "cpu/z180_cpu.h"
#include "hdd/system_hdd.h"
#include "host/virtual_clock.h"

namespace {

class TQuietTerminal : public TTerminalPort {
 public:
  void WriteChar(uint8_t) override {}
  uint8_t KeyAvailable() override { return 0x00; }
  uint8_t ReadKey() override { return 0; }
};

// 8-bit mode on, then READ SECTORS of 256 from LBA 0 again and again; the
// word at 0x0200 counts the sectors read.
constexpr uint8_t kProgram[] = {
    0x3E, 0xE0, 0xED, 0x39, 0x66,  // ld a,0xE0 ; out0 (0x66),a   LBA, device 0
    0x3E, 0x01, 0xED, 0x39, 0x61,  // ld a,1 ; out0 (0x61),a      features: 8-bit
    0x3E, 0xEF, 0xED, 0x39, 0x67,  // ld a,0xEF ; out0 (0x67),a   SET FEATURES
    0xED, 0x38, 0x67,              // 0x0F: in0 a,(0x67)
    0x07, 0x38, 0xFA,              // rlca ; jr c,0x0F            busy
    0xAF,                          // 0x15: xor a
    0xED, 0x39, 0x62,              // out0 (0x62),a               count 0 = 256
    0xED, 0x39, 0x63, 0xED, 0x39, 0x64, 0xED, 0x39, 0x65,  // LBA 0
    0x3E, 0x20, 0xED, 0x39, 0x67,  // ld a,0x20 ; out0 (0x67),a   READ SECTORS
    0xED, 0x38, 0x67,              // 0x27: in0 a,(0x67)
    0x07, 0x38, 0xFA,              // rlca ; jr c,0x27            busy
    0xE6, 0x10, 0x28, 0xE4,        // and 0x10 (DRQ) ; jr z,0x15  command done
    0x06, 0x00,                    // ld b,0
    0xED, 0x38, 0x60,              // 0x33: in0 a,(0x60)
    0xED, 0x38, 0x60,              // in0 a,(0x60)
    0x10, 0xF8,                    // djnz 0x33
    0x2A, 0x00, 0x02, 0x23, 0x22, 0x00, 0x02,  // count the sector at 0x0200
    0x18, 0xE3,                                // jr 0x27
};

void BM_HddSectorReads(benchmark::State& state) {
  const std::string image =
      (std::filesystem::temp_directory_path() / ("kestrel-hdd-bench-" + std::to_string(getpid()) + ".img"))
          .string();
  std::ofstream(image, std::ios::binary) << std::string(256 * 512, '\x5A');

  TSystemMemory memory;
  TNoFdc fdc;
  TQuietTerminal terminal;
  TVirtualClock timers;
  TSystemHdd hdd(timers);
  TSystemInOut inOut(memory, fdc, terminal);
  inOut.AttachHdd(&hdd);
  TZ180Cpu cpu(memory, inOut);
  hdd.SetClockSource([&cpu] { return cpu.ClockNow(); });
  hdd.SetEnabled(true);
  if (hdd.SetImageFile(image) != TSystemHdd::TImageResult::Attached) {
    state.SkipWithError("image not attached");
    return;
  }
  memory.SetRamSize("64KB");
  for (size_t i = 0; i < sizeof kProgram; ++i) memory.WriteByte(uint32_t(i), kProgram[i]);
  cpu.Reset();

  auto sectors = [&] { return uint16_t(memory.ReadByte(0x200) | memory.ReadByte(0x201) << 8); };
  uint64_t total = 0;
  const uint64_t clocksBefore = cpu.TotalClocks;
  for (auto _ : state) {
    const uint16_t before = sectors();
    cpu.Step(100000);
    total += uint16_t(sectors() - before);
  }
  const double bytes = double(total) * 512;
  state.SetBytesProcessed(int64_t(bytes));
  state.counters["MB/s emulated"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
  const double emulatedSeconds = double(cpu.TotalClocks - clocksBefore) / 18'432'000.0;
  state.counters["MB per emulated s"] = emulatedSeconds > 0 ? bytes / 1e6 / emulatedSeconds : 0;
  hdd.SetImageFile("");
  std::filesystem::remove(image);
}
BENCHMARK(BM_HddSectorReads)->Unit(benchmark::kMillisecond);

}  // namespace
