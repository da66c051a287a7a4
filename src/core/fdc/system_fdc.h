#pragma once
// The floppy disk controller board: a WD1770-style controller (status, track,
// sector, data and command registers) plus the board's auxiliary status and
// drive control registers, and two drives whose media are raw image files.
//
// There is no interrupt or DMA line: programs poll the auxiliary status for
// INTRQ (command done) and DRQ (data register wants a byte). Every delay is
// host time, counted by host timers in milliseconds, so a command completes
// between two of the processor's time slices.
//
// Drive settings (geometry, image, indicator) live in the drive's record. The
// controller works on the record of the drive the program selected last
// through the drive control register, not on a copy of it, so a disk swapped
// or ejected while that drive stays selected is the one the next command
// finds; a sector transfer running on it ends with Record Not Found. Only the
// motor and the disk-change report belong to the selection itself. Images are
// read and written byte by byte, unbuffered, while a sector transfer runs, and
// are never created, grown or shortened.
//
// An image that may be read but not written is a write-protected disk: the
// status shows Write Protect after Type I commands (and a Force Interrupt
// given while idle), and Write Sector and Write Track end with it at once,
// without opening the file for writing. So is an image whose size is not the
// drive's (its sectors would be written at the wrong places) and one another
// program holds for writing: a drive that may write its image keeps an
// advisory lock on it (TFileLock) as long as the image is in the drive.
//
// The program must take or give each data byte within one byte time of the
// disk (in processor clocks, see SetClockSource); a byte it leaves waiting
// longer is lost: Lost Data, and the command ends with INTRQ.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bus/devices.h"
#include "fdc/image_file.h"
#include "host/drive_indicator.h"
#include "host/file_lock.h"
#include "host/host_timer.h"

namespace fdcbits {
// Status register
constexpr uint8_t StatusMotorOn = 0x80;
constexpr uint8_t StatusWriteProtect = 0x40;  // Type I: the disk; Type II: the write refused
constexpr uint8_t StatusSpinUp = 0x20;
constexpr uint8_t StatusSeekError = 0x10;       // Type I
constexpr uint8_t StatusRecordNotFound = 0x10;  // Type II
constexpr uint8_t StatusCrcError = 0x08;
constexpr uint8_t StatusLostData = 0x04;
constexpr uint8_t StatusDrq = 0x02;
constexpr uint8_t StatusBusy = 0x01;
// Auxiliary status register
constexpr uint8_t AuxDiskChanged = 0x08;
constexpr uint8_t AuxDrq = 0x02;
constexpr uint8_t AuxIntrq = 0x01;
// Drive control register
constexpr uint8_t ControlSide1 = 0x10;
constexpr uint8_t ControlSelect0 = 0x08;
constexpr uint8_t ControlSelect1 = 0x04;
constexpr uint8_t ControlReset = 0x01;
}  // namespace fdcbits

struct TDriveGeometry {
  int32_t Sides = 2;
  int32_t Tracks = 80;  // cylinders per side
  int32_t Sectors = 9;  // per track, numbered from 1
  int32_t SectorBytes = 512;
  friend bool operator==(const TDriveGeometry&, const TDriveGeometry&) = default;
  // Bytes of a whole image of this geometry (737280 for the defaults).
  int64_t ImageBytes() const { return int64_t(Sides) * Tracks * Sectors * SectorBytes; }
};

// The one rule for a drive geometry, wherever it comes from (command line,
// stored settings, the floppy dialog, the controller's setters): 1 or 2
// sides, 1 to 255 tracks and sectors, 128/256/512/1024 bytes per sector, and
// at most 65535 bytes per track position (both sides), which the board counts
// in 16 bits; beyond that the tracks would overlap in the image.
enum class TGeometryFault { None, Sides, Tracks, Sectors, SectorBytes, TrackTooLong };
TGeometryFault CheckGeometry(const TDriveGeometry& geometry);
// The rule's verdict as text: empty for a usable geometry, else the reason,
// in English for the command line ("1 or 2 sides", ...) or in German for the
// user interface ("zulässig sind 1 oder 2 Seiten", ...).
std::string GeometryProblem(const TDriveGeometry& geometry);
std::string GeometryProblemGerman(const TDriveGeometry& geometry);

// Why a drive may not write its image.
enum class TWriteProtection {
  None,
  ReadOnlyFile,  // the file may only be read
  SizeMismatch,  // the file's size is not the drive's sides x tracks x sectors x bytes
  InUse,         // another program holds the image's lock
  InOtherDrive,  // the other drive holds it already
  NotLockable,   // the file system cannot lock it (LockError says why)
};

struct TDriveRecord {
  int32_t Sides = 0;
  int32_t Tracks = 0;
  int32_t Sectors = 0;
  int32_t SectorBytes = 0;
  std::string ImageName;                                 // empty: no image
  int32_t ImageSize = 0;                                 // bytes when the image was set; 0 with none
  bool DiskChanged = false;                              // an image was set into the drive
  bool WriteProtected = false;                           // the image may only be read
  TWriteProtection Protection = TWriteProtection::None;  // why, when it is
  std::string LockError;                                 // with NotLockable
  TDriveIndicator* ActivityPanel = nullptr;
  TDriveGeometry Geometry() const { return {Sides, Tracks, Sectors, SectorBytes}; }
};

// Why the drive's image is write-protected, for a drive protected by its size
// or a lock (empty otherwise: a read-only file is the user's own choice and
// needs no word): in English for the command line ("it has 1474560 bytes,
// ..."), and as a whole German sentence for the desktop naming the drive and
// the image.
std::string WriteProtectionReason(const TDriveRecord& drive);
std::string WriteProtectionNoticeGerman(int drive, const TDriveRecord& record);

class TSystemFdc : public TFdcBus {
 public:
  enum class TImageResult {
    Attached,  // the image is in the drive (also when it was already),
               // write-protected when it may only be read
    NoImage,   // empty path or no such file: the drive is now empty
    Refused,   // exists but cannot be read as an image: the drive keeps
               // its previous image, and its indicator shows that one
               // again; ImageErrorText says why
  };

  explicit TSystemFdc(THostTimerFactory& timers);
  ~TSystemFdc() override;
  TSystemFdc(const TSystemFdc&) = delete;
  TSystemFdc& operator=(const TSystemFdc&) = delete;

  // Registers, reached through the external I/O bus.
  uint8_t ReadStatus() override;
  void WriteCommand(uint8_t value) override;
  uint8_t ReadTrackRegister() override {
    Accessed = true;
    return Track;
  }
  void WriteTrackRegister(uint8_t value) override {
    Accessed = true;
    Track = value;
  }
  uint8_t ReadSectorRegister() override {
    Accessed = true;
    return Sector;
  }
  void WriteSectorRegister(uint8_t value) override {
    Accessed = true;
    Sector = value;
  }
  uint8_t ReadData() override;
  void WriteData(uint8_t value) override;
  uint8_t ReadAuxStatus() override;
  void WriteDriveControl(uint8_t value) override;

  // Drive settings, for drive 0 or 1 (other numbers are ignored). Called at
  // start-up with the stored settings and by the floppy settings dialog. A
  // drive starts with the default geometry (2, 80, 9, 512). A geometry that
  // breaks the rule above (CheckGeometry) is refused, the drive keeps its
  // old one and the setter returns false. The one-value setters check the
  // geometry they would make, so change several values at once with
  // SetGeometry: one at a time may pass through a geometry that is refused.
  bool SetSides(int drive, int32_t value);
  bool SetTracks(int drive, int32_t value);
  bool SetSectors(int drive, int32_t value);
  bool SetSectorBytes(int drive, int32_t value);
  bool SetGeometry(int drive, const TDriveGeometry& geometry);
  // Puts the image at `path` into the drive and updates its indicator. A new
  // path, size or write protection counts as a disk change. An image whose
  // size is not the drive's, or that another program or the other drive
  // holds for writing, is attached write-protected (Drive().Protection says
  // why); a geometry set later may make it writable, or protect it.
  TImageResult SetImageFile(int drive, const std::string& path);
  const std::string& ImageErrorText() const { return ImageError; }
  // The indicator that shows the drive; nullptr for none. Not owned.
  void SetActivityPanel(int drive, TDriveIndicator* panel);

  const TDriveRecord& Drive(int drive) const { return Drives[drive & 1]; }

  // The processor's clock count, which times the bytes of a transfer; the
  // machine hands it in. Without one a byte may wait for ever.
  void SetClockSource(std::function<uint64_t()> clocks) { Clocks = std::move(clocks); }
  // The drive the program selected last; -1 before it selected one.
  int SelectedDrive() const { return SelectedIndex; }
  uint8_t DriveControlValue() const { return DriveControl; }
  // A command is waiting for its delay (spin-up, stepping, sector search).
  bool CommandPending() const { return CommandTimer->isActive(); }
  // The program is busy with the controller: a sector transfer is running,
  // DRQ is pending, or a register was accessed since the last call (which
  // forgets the accesses). For a host that stops an idle machine.
  bool TakeActivity();

  // Byte offset in the image of `sector` on `track`, side 1 when `side1` and
  // the drive has two sides. May be negative (sector 0 on track 0, side 0).
  static int64_t SectorOffset(const TDriveRecord& drive, uint8_t track, uint8_t sector, bool side1);

  static constexpr int MotorOffMs = 1800;
  static constexpr int LightOffMs = 50;
  static constexpr int SpinUpMs = 1000;
  static constexpr int VerifyMs = 30;
  static constexpr int SectorNotFoundMs = 600;
  // One byte of a double-density disk (250 kbit/s, 32 us) in clocks of the
  // board's 18.432 MHz processor, rounded up.
  static constexpr uint64_t ByteClocks = (18'432'000 + 31'249) / 31'250;
  // The first byte of a Write Sector may come until the gap before the
  // sector's data has passed.
  static constexpr uint64_t FirstWriteByteClocks = 20 * ByteClocks;

 private:
  friend struct TFdcStateAccess;  // fdc_state.cpp: a saved machine's controller and drives
  enum class TPending { None, TypeIComplete, SectorStart, WriteTrackStart, RecordNotFound };

  void ResetController();
  void SelectDrive(int drive);
  // The record of the selected drive; one without geometry or image before
  // the program selected a drive.
  const TDriveRecord& Selected() const;
  // What a transfer on drive `drive` started on is gone (another image or
  // geometry, another drive selected): a transfer under way on it ends.
  void MediumChanged(int drive);
  // One value of the drive's geometry, the others kept.
  bool SetGeometryValue(int drive, int32_t TDriveGeometry::*field, int32_t value);
  void TypeICommand(uint8_t command);
  void TypeIICommand(uint8_t command);
  void WriteTrackCommand(uint8_t command);
  void ForceInterrupt(uint8_t command, bool wasBusy);
  void StartCommandTimer(int ms, TPending step);
  void CommandTimerFired();
  void TypeIComplete();
  void SectorStart();
  void RecordNotFound();
  void WriteProtectedEnd();
  void MarkWriteProtected(int drive, TWriteProtection why);
  // Works out anew, after a geometry change, whether the drive may write its
  // image, and takes or lets go of its lock; tells the indicator.
  void UpdateProtection(int drive);
  // Takes the drive's lock on the image open as `file` (kept when it holds
  // it already); None, or why it may not write.
  TWriteProtection LockImage(int drive, const TImageFile& file, std::string& error);
  void ShowProtection(int drive);
  // A byte waiting longer than its byte time is lost: the transfer ends.
  void CheckByteTime();
  void ArmByteTime(uint64_t clocks);
  void SwitchMotorOn();
  void RestartRunningMotorTimer();
  void ByteTransferred();
  void ByteFailed();
  void EndTransfer(uint8_t extraStatus);
  void AbandonTransfer();
  void ShowSelectedLight(const TDriveLight& light);
  bool ValidDrive(int drive) const { return drive == 0 || drive == 1; }

  uint8_t Status = 0;
  uint8_t Track = 0;
  uint8_t TargetTrack = 0;
  uint8_t Sector = 1;
  uint8_t Data = 0;
  uint32_t ByteCount = 0;
  uint8_t AuxStatus = 0;
  uint8_t DriveControl = 0;
  bool StepIn = true;
  bool MultiSector = false;
  bool ReadActive = false;
  bool WriteActive = false;
  bool IntrqClearOnCommand = true;
  // The status holds a Type I command's bits: bit 6 then shows the selected
  // drive's write protection, refreshed at every read.
  bool TypeIStatus = true;
  // The last Type II command was a Write Sector (a read that found no sector
  // leaves ReadActive set, so the flags alone cannot tell the light's colour).
  bool WriteCommandGiven = false;
  bool Accessed = false;  // a register access since TakeActivity

  std::array<TDriveRecord, 2> Drives;
  int SelectedIndex = -1;
  // The selected drive's motor (a newly selected drive's counts as off) and
  // its disk-change report, which the next command clears.
  bool MotorOn = false;
  bool DiskChanged = false;

  // The running transfer: the open image, the next byte's position, and the
  // end of the bytes it may touch (the smaller of the size recorded when the
  // image was set and the file's length at the sector start).
  TImageFile OpenImage;
  int64_t Position = 0;
  int64_t TransferLimit = 0;
  // The clock count by which the program must move the waiting byte.
  uint64_t ByteDeadline = UINT64_MAX;
  std::function<uint64_t()> Clocks;

  // Each drive's lock on its image while it may write it.
  std::array<TFileLock, 2> Locks;

  std::string ImageError;

  TPending Pending = TPending::None;
  std::unique_ptr<THostTimer> CommandTimer;
  std::unique_ptr<THostTimer> MotorTimer;
  std::unique_ptr<THostTimer> LedTimer;
};
