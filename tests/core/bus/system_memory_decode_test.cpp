// Address decoding of ReadByte and WriteByte: the ROM overlay, full and
// partial decoding, and addresses beyond the RAM.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bus/system_memory.h"

namespace {

struct TDecodeRow {
  const char* Name;
  bool RomEnabled, FullDecode;
  uint32_t Address;
  int Read;               // expected byte
  uint32_t WriteLandsAt;  // RAM index a write reaches, or kLost
};

constexpr uint32_t kLost = 0xFFFFFFFF;

// 8 KB ROM filled with 0xA0 + page, 64 KB RAM holding the low byte of (index >> 8) ^ 0x55.
uint8_t RamByte(uint32_t index) { return uint8_t((index >> 8) ^ 0x55); }

TEST(SystemMemory, DecodesRomRamAndOpenBus) {
  const TDecodeRow rows[] = {
      {"ROM on, inside ROM", true, true, 0x1FFF, 0xA0, 0x1FFF},
      {"ROM on, above ROM", true, true, 0x2000, RamByte(0x2000), 0x2000},
      {"ROM off, low address", false, true, 0x0100, RamByte(0x0100), 0x0100},
      {"top of RAM", false, true, 0xFFFF, RamByte(0xFFFF), 0xFFFF},
      {"beyond RAM, full decode", false, true, 0x10000, 0xFF, kLost},
      {"beyond RAM, full decode, ROM on", true, true, 0xFFFFF, 0xFF, kLost},
      {"beyond RAM, partial decode", false, false, 0x12345, RamByte(0x2345), 0x2345},
      {"partial decode, ROM on: the ROM does not repeat", true, false, 0x11000, RamByte(0x1000), 0x1000},
      {"partial decode, ROM on, inside ROM", true, false, 0x0800, 0xA0, 0x0800},
  };
  for (const TDecodeRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TSystemMemory memory;
    memory.SetRamSize("64KB");
    memory.SetRomSize("8KB");
    for (uint32_t i = 0; i < memory.RamSize(); ++i) memory.Ram[i] = RamByte(i);
    std::fill(memory.Rom.begin(), memory.Rom.end(), 0xA0);
    memory.SetRomEnabled(row.RomEnabled);
    memory.SetFullAdressDecode(row.FullDecode);

    EXPECT_EQ(memory.ReadByte(row.Address), row.Read);
    const std::vector<uint8_t> before = memory.Ram;
    memory.WriteByte(row.Address, 0x3C);
    std::vector<uint8_t> expected = before;
    if (row.WriteLandsAt != kLost) expected[row.WriteLandsAt] = 0x3C;
    EXPECT_TRUE(memory.Ram == expected) << "the write reached the wrong place";
    EXPECT_TRUE(std::all_of(memory.Rom.begin(), memory.Rom.end(), [](uint8_t b) { return b == 0xA0; }))
        << "the ROM is never written";
  }
}

TEST(SystemMemory, NoRamAnswersNothing) {
  TSystemMemory memory;
  memory.SetFullAdressDecode(false);
  EXPECT_EQ(memory.ReadByte(0x1234), 0xFF);
  memory.WriteByte(0x1234, 0x00);  // must not touch anything
  EXPECT_EQ(memory.ReadByte(0x1234), 0xFF);
}

}  // namespace
