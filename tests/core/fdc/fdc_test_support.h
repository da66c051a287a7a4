#pragma once
// A floppy controller on a virtual clock, with recording drive indicators and
// image files in a scratch folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fdc/system_fdc.h"
#include "host/virtual_clock.h"
#include "scratch_folder.h"

class TRecordingIndicator : public TDriveIndicator {
 public:
  void setEnabled(bool enabled) override { Enabled = enabled; }
  void setHint(const std::string& hint) override { Hint = hint; }
  void showLight(const TDriveLight& light) override { Lights.push_back(light); }
  void setWriteProtected(bool writeProtected) override { WriteProtected = writeProtected; }
  void setWriteProtectNotice(const std::string& notice) override { Notice = notice; }

  bool Enabled = false;
  bool WriteProtected = false;
  std::string Notice;
  std::string Hint = "<never set>";
  std::vector<TDriveLight> Lights;
  TDriveLight Light() const { return Lights.empty() ? DriveLightOff : Lights.back(); }
};

// Every aligned 32-bit word of a test image holds its own offset (little
// endian), so the first bytes of a sector tell where in the file it lies.
inline uint8_t ImageByte(int64_t offset) {
  return uint8_t(uint64_t(offset & ~int64_t(3)) >> (8 * (offset & 3)));
}
inline uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t i) {
  return bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | uint32_t(bytes[i + 3]) << 24;
}

class FdcTest : public ::testing::Test {
 protected:
  FdcTest() {
    Fdc.SetActivityPanel(0, &Panel0);
    Fdc.SetActivityPanel(1, &Panel1);
  }

  std::string MakeImage(const std::string& name, int64_t size) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (int64_t i = 0; i < size; ++i) bytes[size_t(i)] = ImageByte(i);
    return Scratch.Write(name, bytes);
  }
  std::string FileBytes(const std::string& path) {
    return Scratch.Read(std::filesystem::path(path).filename());
  }
  int64_t FileSize(const std::string& path) { return int64_t(std::filesystem::file_size(path)); }

  // Drive 0 with the default geometry and a full image, selected.
  std::string InsertDefaultDisk(int drive = 0, TDriveGeometry geometry = {}) {
    const std::string path = MakeImage("disk" + std::to_string(drive) + ".img", geometry.ImageBytes());
    Fdc.SetGeometry(drive, geometry);
    EXPECT_EQ(Fdc.SetImageFile(drive, path), TSystemFdc::TImageResult::Attached);
    Select(drive);
    return path;
  }

  void Select(int drive) {
    Fdc.WriteDriveControl(Fdc.DriveControlValue() & ~(fdcbits::ControlSelect0 | fdcbits::ControlSelect1));
    Fdc.WriteDriveControl(Fdc.DriveControlValue() |
                          (drive == 0 ? fdcbits::ControlSelect0 : fdcbits::ControlSelect1));
  }
  void SetSide(bool side1) {
    const uint8_t v = Fdc.DriveControlValue();
    Fdc.WriteDriveControl(side1 ? (v | fdcbits::ControlSide1) : (v & ~fdcbits::ControlSide1));
  }

  bool Busy() { return Fdc.ReadStatus() & fdcbits::StatusBusy; }
  bool Intrq() { return Fdc.ReadAuxStatus() & fdcbits::AuxIntrq; }
  bool Drq() { return Fdc.ReadAuxStatus() & fdcbits::AuxDrq; }

  // Advances the clock 1 ms at a time until `done` holds; the milliseconds it
  // took, or -1 after `limit`.
  int MsUntil(const std::function<bool()>& done, int limit = 20000) {
    for (int ms = 0; ms <= limit; ++ms) {
      if (done()) return ms;
      Clock.Advance(1);
    }
    return -1;
  }
  int MsUntilIdle() {
    return MsUntil([&] { return !Busy(); });
  }
  // Advances until the sector start has set DRQ or the command ended.
  int MsUntilDrqOrDone() {
    return MsUntil([&] { return Drq() || !Busy(); });
  }

  // Gives a Type II read command and reads while DRQ comes up, as a polling
  // program does. The motor is switched on first unless h is set.
  std::vector<uint8_t> ReadSectors(uint8_t track, uint8_t sector, uint8_t command = 0x80) {
    Fdc.WriteTrackRegister(track);
    Fdc.WriteSectorRegister(sector);
    Fdc.WriteCommand(command);
    std::vector<uint8_t> bytes;
    while (MsUntilDrqOrDone() >= 0 && Drq()) bytes.push_back(Fdc.ReadData());
    return bytes;
  }
  // Writes `count` bytes of `fill` while DRQ asks; the bytes written.
  int WriteSectors(uint8_t track, uint8_t sector, uint8_t command, uint8_t fill) {
    Fdc.WriteTrackRegister(track);
    Fdc.WriteSectorRegister(sector);
    Fdc.WriteCommand(command);
    int written = 0;
    while (MsUntilDrqOrDone() >= 0 && Drq()) {
      Fdc.WriteData(fill);
      ++written;
    }
    return written;
  }

  // Open descriptors of this process on `path`; `locks` counts those that
  // hold a lock on it (a drive's lock on its image), else the others.
  static int OpenHandles(const std::string& path, bool locks = false) {
    int n = 0;
    std::error_code ec;
    const auto target = std::filesystem::canonical(path, ec);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
      std::error_code e2;
      if (std::filesystem::read_symlink(entry.path(), e2) != target) continue;
      std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
      const std::string text{std::istreambuf_iterator<char>(info), {}};
      if ((text.find("\nlock:") != std::string::npos) == locks) ++n;
    }
    return n;
  }

  TScratchFolder Scratch;
  TVirtualClock Clock;
  TSystemFdc Fdc{Clock};
  TRecordingIndicator Panel0, Panel1;
};
