#pragma once
// The system memory as a plain value: sizes, the ROM's switch and options,
// and the bytes of the RAM and the ROM image as they are.

#include <cstdint>
#include <string>
#include <vector>

#include "bus/system_memory.h"

struct TMemoryState {
  uint32_t RamSize = 0;
  uint32_t RomSize = 0;
  bool RomEnabled = false;
  bool ReloadOnEnable = false;
  bool FullAdressDecode = true;
  bool LastLoadSucceeded = false;
  std::string RomImageFile;
  std::vector<uint8_t> Ram;  // RamSize bytes
  std::vector<uint8_t> Rom;  // RomSize bytes
};

TMemoryState CaptureMemoryState(const TSystemMemory& memory);
// The ROM comes from the state, not from its file, which may have changed.
void ApplyMemoryState(TSystemMemory& memory, const TMemoryState& state);
