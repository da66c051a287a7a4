#pragma once
// The hard disk controller as a plain value: the task file, the command
// under way with its sector buffer, and the card's image by name and size.
// The image's bytes are not in it: a saved machine keeps a digest
// (machine_state.h).

#include <array>
#include <cstdint>
#include <string>

#include "hdd/system_hdd.h"

struct THddState {
  TSystemHdd::TRegisters Regs;
  bool Enabled = false, EightBit = false, Standby = false;
  int32_t Heads = TSystemHdd::DefaultHeads;
  int32_t SectorsPerTrack = TSystemHdd::DefaultSectorsPerTrack;
  uint8_t Phase = 0, Pending = 0, Command = 0;
  uint64_t BusyUntil = 0;
  uint32_t Remaining = 0;
  int64_t Sector = 0;
  uint8_t PendingError = 0;
  uint16_t BufferPos = 0;
  std::array<uint8_t, TSystemHdd::SectorBytes> Buffer{};
  bool Accessed = false;
  std::string ImageName;  // empty: no card
  int64_t ImageSectors = 0;
  uint64_t ImageDigest = 0;  // filled in only when the state is written to a file
  bool FileOpen = false;     // a read or write command holds the image open
  bool FileForWriting = false;
  int32_t LightTimerMs = -1;
  static constexpr uint8_t kLastPhase = 3, kLastPending = 6, kLastCommand = 4;
};

THddState CaptureHddState(const TSystemHdd& hdd);
// Puts the card (from its path as it is now: the caller has checked it) and
// then every register and the command under way back.
void ApplyHddState(TSystemHdd& hdd, const THddState& state);
