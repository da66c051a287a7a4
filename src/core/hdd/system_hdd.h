#pragma once
// The hard disk: a CompactFlash card in True IDE mode on an 8-bit bus, seen
// through the ATA task file at the external ports 0x60-0x67 (register 0-7 =
// port 0x60 + n):
//
//   0 data            1 error (read) / features (write)
//   2 sector count    3 LBA 0-7 (CHS: sector number)
//   4 LBA 8-15 (CHS: cylinder low)    5 LBA 16-23 (CHS: cylinder high)
//   6 drive/head: bit 6 LBA, bit 4 device 1, bits 3-0 LBA 24-27 (CHS: head)
//   7 status (read) / command (write)
//
// The medium is a raw image file of 512-byte sectors (TImageFile: written in
// place, never created, grown or shortened; a file that may only be read is a
// write-protected card). Its size must be a whole, non-zero number of sectors
// and at most 2^28 sectors; otherwise it is refused. Capacity = size / 512.
//
// The ports decode only while the drive is switched on (SetEnabled) and holds
// an image: off, or on without an image (no card in the socket), every
// register reads 0xFF as an undecoded port does and writes vanish.
//
// Like a real card it starts in 16-bit mode: until SET FEATURES 0x01 turns the
// 8-bit mode on, each data register access moves a whole word of which the
// bus sees the low byte only (the high byte of a written word reads as 0xFF).
// The task file follows a transfer sector by sector: after a successful one
// it holds the address of the last sector moved and a count of 0, after an
// error the failing sector and the sectors still to go (that one included).
//
// Commands (anything else, and NOP, ends with ERR + ABRT):
//   0x20/0x21 READ SECTOR(S)   0x30/0x31 WRITE SECTOR(S)   count 0 = 256
//   0x40/0x41 READ VERIFY SECTOR(S)   0x70 SEEK   0x1x RECALIBRATE
//   0xEC IDENTIFY DEVICE   0xEF SET FEATURES (0x01 8-bit on, 0x81 off;
//   0x02, 0x03, 0x05, 0x09, 0x0A, 0x55, 0x66, 0x69, 0x82, 0x85, 0x89, 0x8A,
//   0x96, 0x97, 0x9A, 0xAA, 0xBB, 0xCC accepted and ignored; others ABRT)
//   0x90 EXECUTE DEVICE DIAGNOSTIC (error register 0x01)
//   0x91 INITIALIZE DEVICE PARAMETERS (the CHS translation; 0 sectors ABRT)
//   0xE0/0x94 STANDBY IMMEDIATE, 0xE1/0x95 IDLE IMMEDIATE, 0xE2/0x96 STANDBY,
//   0xE3/0x97 IDLE, 0xE6/0x99 SLEEP (the next command wakes the card),
//   0xE5/0x98 CHECK POWER MODE (count 0x00 standby, 0xFF active or idle),
//   0xE7 FLUSH CACHE.
// Both LBA and CHS addresses work; CHS through the current translation (16
// heads, 32 sectors per track until INITIALIZE DEVICE PARAMETERS changes it).
// A sector past the end: ERR + IDNF. A write to a write-protected image: ERR +
// ABRT before any data is asked for, the file untouched. A sector the host
// cannot read or write: ERR + UNC (read) or ERR + ABRT (write).
// With device 1 selected (bit 4 of register 6) commands other than EXECUTE
// DEVICE DIAGNOSTIC are ignored and the status reads 0x00: there is none.
//
// Busy times run on the processor's clock (SetClockSource), so a run repeats
// exactly: a command holds BSY for a fixed number of clocks, and every read
// or written sector holds it again. Without a clock source the card is never
// busy. There is no interrupt line; programs poll the status.
//
// The working state is plain members (no pointers into itself), so a copy of
// the object's registers is a snapshot of them.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "fdc/image_file.h"
#include "host/drive_indicator.h"
#include "host/file_lock.h"
#include "host/host_timer.h"

namespace hddbits {
// Status register
constexpr uint8_t StatusBusy = 0x80;
constexpr uint8_t StatusReady = 0x40;  // DRDY
constexpr uint8_t StatusWriteFault = 0x20;
constexpr uint8_t StatusSeekComplete = 0x10;  // DSC
constexpr uint8_t StatusDrq = 0x08;
constexpr uint8_t StatusCorrected = 0x04;
constexpr uint8_t StatusError = 0x01;
// Error register
constexpr uint8_t ErrorBadBlock = 0x80;
constexpr uint8_t ErrorUncorrectable = 0x40;  // UNC
constexpr uint8_t ErrorIdNotFound = 0x10;     // IDNF
constexpr uint8_t ErrorAbort = 0x04;          // ABRT
constexpr uint8_t ErrorAddressMark = 0x01;    // also: diagnostic passed
// Drive/head register
constexpr uint8_t HeadLba = 0x40;
constexpr uint8_t HeadDevice1 = 0x10;
}  // namespace hddbits

// Why the card may not write its image.
enum class THddProtection {
  None,
  ReadOnlyFile,  // the file may only be read
  InUse,         // another program (or a floppy drive) holds its lock
  NotLockable,   // the file system cannot lock it (LockError says why)
};

class TSystemHdd {
 public:
  static constexpr int SectorBytes = 512;
  static constexpr int64_t MaxSectors = int64_t(1) << 28;
  // Busy times in processor clocks (18.432 MHz): a command's own work, and
  // each sector read from or written to the card.
  static constexpr uint64_t CommandClocks = 184;  // 10 us
  static constexpr uint64_t SectorClocks = 1843;  // 100 us
  static constexpr int LightOffMs = 50;
  // The power-on CHS translation.
  static constexpr int DefaultHeads = 16;
  static constexpr int DefaultSectorsPerTrack = 32;

  enum class TImageResult {
    Attached,  // the image is in the drive (also when it was already),
               // write-protected when it may only be read
    NoImage,   // empty path or no such file: the drive is now empty
    Refused,   // exists but cannot serve as a card (not a regular file, a
               // size that is no whole number of sectors, ...): the drive
               // keeps its previous image; ImageErrorText says why
  };

  // The light goes off LightOffMs after the last transfer, on a timer from
  // `timers`, which must outlive the object.
  explicit TSystemHdd(THostTimerFactory& timers);
  ~TSystemHdd();
  TSystemHdd(const TSystemHdd&) = delete;
  TSystemHdd& operator=(const TSystemHdd&) = delete;

  // Registers 0-7 (ports 0x60-0x67); only the low three bits of `reg` count.
  // While the ports do not decode (Decodes() false) reads give 0xFF.
  uint8_t ReadRegister(uint8_t reg);
  void WriteRegister(uint8_t reg, uint8_t value);
  // Switched on and holding an image: the ports are the card's.
  bool Decodes() const { return Enabled && Image.Sectors > 0; }

  // Switched on or off (off at creation). Switching does not touch the image.
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return Enabled; }
  // Puts the image at `path` into the drive (a different one, or a change of
  // its write protection, is a card change: the controller returns to its
  // power-on state) and updates the indicator.
  TImageResult SetImageFile(const std::string& path);
  const std::string& ImageErrorText() const { return ImageError; }
  const std::string& ImageName() const { return Image.Name; }
  int64_t SectorCount() const { return Image.Sectors; }  // 0: no image
  bool WriteProtected() const { return Image.Protection != THddProtection::None; }
  THddProtection Protection() const { return Image.Protection; }
  // Why the image is write-protected when it is not the file's own choice
  // (empty otherwise): English for the command line, and a German sentence
  // naming the image for the desktop.
  std::string ProtectionReason() const;
  std::string ProtectionNoticeGerman() const;

  // The status-bar panel of the drive; nullptr for none. Not owned. It is
  // enabled while the drive is on and holds an image, with the image as hint.
  void SetActivityPanel(TDriveIndicator* panel);
  // The processor's clock count; the machine hands it in.
  void SetClockSource(std::function<uint64_t()> clocks) { Clocks = std::move(clocks); }

  // Power-on state of the card (task file, 16-bit mode, CHS translation);
  // the image stays.
  void Reset();
  // The program touched a register since the last call, or a command is
  // still running. For a host that stops an idle machine.
  bool TakeActivity();

  // The 256 IDENTIFY DEVICE words for a card of `sectors` sectors, with the
  // given current CHS translation.
  static std::array<uint16_t, 256> IdentifyWords(int64_t sectors, int heads, int sectorsPerTrack);

  // The task file and transfer state, plain values.
  struct TRegisters {
    uint8_t Error = hddbits::ErrorAddressMark;
    uint8_t Features = 0;
    uint8_t Count = 1;
    uint8_t Lba0 = 1, Lba1 = 0, Lba2 = 0;
    uint8_t Head = 0;
    uint8_t Status = hddbits::StatusReady | hddbits::StatusSeekComplete;
  };
  const TRegisters& Registers() const { return Regs; }
  bool EightBitMode() const { return EightBit; }

 private:
  friend struct THddStateAccess;  // hdd_state.cpp: a saved machine's hard disk
  enum class TPhase : uint8_t {
    Idle,
    Busy,     // BSY until BusyUntil, then Pending runs
    DataIn,   // DRQ: the program reads Buffer
    DataOut,  // DRQ: the program fills Buffer
  };
  enum class TPending : uint8_t { None, Done, ReadSector, WriteAsk, SectorWritten, VerifyDone, Identify };
  enum class TCommand : uint8_t { None, Read, Write, Verify, Identify };

  struct TImage {
    std::string Name;
    int64_t Sectors = 0;
    THddProtection Protection = THddProtection::None;
    std::string LockError;
  };

  void Execute(uint8_t command);
  void StartTransfer(TCommand command);
  // Opens the image for a read or write command; false (the protection
  // updated where that is why) when it cannot be.
  bool OpenForCommand(bool write);
  // The task file's address as an LBA; -1 for a CHS address outside the
  // translation.
  int64_t CurrentSector() const;
  void StoreSector(int64_t sector);
  void StartBusy(uint64_t clocks, TPending then);
  // Ends the busy time once the clock has passed it.
  void Settle();
  void Complete();
  void ReadNextSector();
  void AskForSector();
  // One sector moved: the count goes down, the address on, or the command ends.
  void SectorDone();
  void Finish(uint8_t error);
  uint8_t DataRead();
  void DataWrite(uint8_t value);
  void ShowPanel();
  void ShowLight(const TDriveLight& light);
  uint64_t Now() const { return Clocks ? Clocks() : 0; }

  TRegisters Regs;
  bool Enabled = false;
  bool EightBit = false;
  bool Standby = false;
  int Heads = DefaultHeads;
  int SectorsPerTrack = DefaultSectorsPerTrack;
  TPhase Phase = TPhase::Idle;
  TPending Pending = TPending::None;
  TCommand Command = TCommand::None;
  uint64_t BusyUntil = 0;
  uint32_t Remaining = 0;    // sectors still to go in the running command
  int64_t Sector = 0;        // the running command's sector (-1: no such address)
  uint8_t PendingError = 0;  // error to report when the busy time ends
  uint16_t BufferPos = 0;
  std::array<uint8_t, SectorBytes> Buffer{};
  bool Accessed = false;

  TImage Image;
  TImageFile File;  // open while a read or write command runs
  TFileLock Lock;   // held while the image may be written
  std::string ImageError;
  std::function<uint64_t()> Clocks;
  TDriveIndicator* Panel = nullptr;
  TDriveLight Light = DriveLightOff;
  std::unique_ptr<THostTimer> LightTimer;
};
