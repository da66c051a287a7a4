#pragma once
// "Emulierte Hardware": what the machine is made of right now, as rows of
// German label and value texts. Qt-free, so the rows can be checked without
// a window; the window only shows them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fdc/system_fdc.h"

class TMachine;

// Everything the rows are made from, taken from the machine in one go.
struct THardwareFacts {
  uint32_t ClockHz = 18'432'000;
  uint32_t RomBytes = 8192;
  uint32_t RamBytes = 65536;
  bool RomEnabled = false;
  bool FullAddressDecode = true;
  std::string RomImageFile;
  uint8_t Cbar = 0xF0, Bbr = 0, Cbr = 0, Icr = 0;
  std::array<TDriveRecord, 2> Floppies{};
  // The hard disk when the machine has one switched on.
  struct THardDisk {
    std::string ImageFile;  // empty: none
    std::string Geometry;   // as the disk describes itself
    bool ReadOnly = false;
  };
  std::optional<THardDisk> HardDisk;
  bool UseCrLf = false;
  bool LocalEcho = false;
  bool Logging = false;
  std::string LogFile;
};

struct THardwareRow {
  std::string Section;  // the group it belongs to ("Prozessor", "MMU", ...)
  std::string Label;
  std::string Value;
  friend bool operator==(const THardwareRow&, const THardwareRow&) = default;
};

THardwareFacts HardwareFactsOf(TMachine& machine);
std::vector<THardwareRow> HardwareRows(const THardwareFacts& facts);

// The MMU's logical ranges and where they land: "0000–EFFF → 00000–0EFFF".
// An area the registers leave empty has no row.
struct TMmuArea {
  std::string Name;
  uint16_t LogicalFirst = 0, LogicalLast = 0;
  uint32_t PhysicalFirst = 0;  // the sum wraps at 20 bits
};
std::vector<TMmuArea> MmuAreas(uint8_t cbar, uint8_t bbr, uint8_t cbr);
