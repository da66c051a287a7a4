#pragma once
// The floppy controller board and both drives as a plain value: registers,
// the command under way with its timers' remaining time, the transfer's
// place in the image, and each drive's geometry and image. The images'
// bytes are not in it: a saved machine names them and keeps a digest
// (machine_state.h).

#include <array>
#include <cstdint>
#include <string>

#include "fdc/system_fdc.h"

struct TFdcDriveState {
  TDriveGeometry Geometry;
  std::string ImageName;  // empty: no image
  int32_t ImageSize = 0;
  bool DiskChanged = false;
  uint64_t ImageDigest = 0;  // filled in only when the state is written to a file
};

struct TFdcState {
  uint8_t Status = 0, Track = 0, TargetTrack = 0, Sector = 1, Data = 0;
  uint32_t ByteCount = 0;
  uint8_t AuxStatus = 0, DriveControl = 0;
  bool StepIn = true, MultiSector = false, ReadActive = false, WriteActive = false;
  bool IntrqClearOnCommand = true, TypeIStatus = true, WriteCommandGiven = false, Accessed = false;
  std::array<TFdcDriveState, 2> Drives;
  int32_t SelectedIndex = -1;
  bool MotorOn = false, DiskChanged = false;
  // A sector transfer under way: its image is open at Position.
  bool TransferOpen = false;
  int64_t Position = 0, TransferLimit = 0;
  uint64_t ByteDeadline = UINT64_MAX;
  uint8_t Pending = 0;  // the step the command timer leads to
  // Milliseconds left on each timer, -1 when it is not running.
  int32_t CommandTimerMs = -1, MotorTimerMs = -1, LedTimerMs = -1;
  static constexpr uint8_t kLastPending = 4;
};

TFdcState CaptureFdcState(const TSystemFdc& fdc);
// Sets the drives' geometries and images (from the paths as they are now:
// the caller has checked them) and then every register, the transfer and
// the timers. The drives' indicators and locks follow.
void ApplyFdcState(TSystemFdc& fdc, const TFdcState& state);
