/*
 * Emulates an ATA CompactFlash controller behind eight byte registers. WriteRegister hands
 * commands to Execute, which abandons any running command and either starts a transfer or prepares
 * a result. Every command then passes through StartBusy, which records a pending step and a
 * deadline on the processor clock. Settle runs on the next register access and calls Complete once
 * the deadline has passed; Complete then ends the command, reads a sector into Buffer, asks for
 * one, or builds IDENTIFY data. DataRead and DataWrite walk Buffer and, at its end, move the task
 * file on through SectorDone. SetImageFile checks and locks the image, and File is open only while
 * a read or write command runs.
 */
#include "hdd/system_hdd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace hddbits;

namespace {

// This is the status after every command ends, with DRQ or ERR added where the case needs it.
constexpr uint8_t ReadyStatus = StatusReady | StatusSeekComplete;

// ATA strings: two characters a word, the first in the high byte, padded
// with spaces.
void PutString(std::array<uint16_t, 256>& words, int first, int count, const std::string& text) {
  // Bytes past the text's end read as spaces: "KCF 1.0" has 7 characters, so the low byte of its
  // fourth word is a space.
  const auto at = [&](size_t i) { return i < text.size() ? uint8_t(text[i]) : uint8_t(' '); };
  for (int i = 0; i < count; ++i)
    words[size_t(first + i)] = uint16_t(at(2 * size_t(i)) << 8 | at(2 * size_t(i) + 1));
}

// SET FEATURES sub-commands a card takes without complaint; only the 8-bit
// mode changes anything here.
bool AcceptedFeature(uint8_t feature) {
  switch (feature) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x05:
    case 0x09:
    case 0x0A:
    case 0x55:
    case 0x66:
    case 0x69:
    case 0x81:
    case 0x82:
    case 0x85:
    case 0x89:
    case 0x8A:
    case 0x96:
    case 0x97:
    case 0x9A:
    case 0xAA:
    case 0xBB:
    case 0xCC: return true;
    default: return false;
  }
}

}  // namespace

TSystemHdd::TSystemHdd(THostTimerFactory& timers)
    : LightTimer(timers.createTimer(THostTimer::TMode::SingleShot)) {
  // The timer is single-shot, and each firing only turns the light off; Finish restarts it after
  // every command that lit the light.
  LightTimer->setHandler([this] { ShowLight(DriveLightOff); });
}

// The handler captures this, so it is cleared before the object goes.
TSystemHdd::~TSystemHdd() { LightTimer->setHandler(nullptr); }

std::array<uint16_t, 256> TSystemHdd::IdentifyWords(int64_t sectors, int heads, int sectorsPerTrack) {
  std::array<uint16_t, 256> w{};
  // Words 1, 3, 4 and 6 always report the power-on geometry, while words 54-58 carry the current
  // translation.
  const int64_t perCylinder = int64_t(DefaultHeads) * DefaultSectorsPerTrack;
  w[0] = 0x848A;  // removable CompactFlash, as cards say
  // For example, 1,048,576 sectors at 16 * 32 = 512 sectors per cylinder give 2048 cylinders;
  // larger cards stop at 16383.
  w[1] = uint16_t(std::min<int64_t>(sectors / perCylinder, 16383));
  w[3] = DefaultHeads;
  w[4] = uint16_t(SectorBytes * DefaultSectorsPerTrack);
  w[5] = SectorBytes;
  w[6] = DefaultSectorsPerTrack;
  w[7] = uint16_t(sectors >> 16);  // sectors per card, high word first
  w[8] = uint16_t(sectors);
  char serial[24];
  // The serial number is a fixed prefix followed by the sector count in eight hex digits, so cards
  // of equal size share one.
  std::snprintf(serial, sizeof serial, "KESTREL%08llX", static_cast<unsigned long long>(sectors));
  PutString(w, 10, 10, serial);
  w[20] = 0x0002;  // dual-ported buffer
  w[21] = 0x0002;  // of 2 x 512 bytes
  w[22] = 0x0004;  // ECC bytes on READ/WRITE LONG
  PutString(w, 23, 4, "KCF 1.0");
  // The capacity is in MiB, rounded down: 1,048,576 * 512 >> 20 = 512.
  PutString(w, 27, 20, "Kestrel CompactFlash " + std::to_string(sectors * SectorBytes >> 20) + " MB");
  w[49] = 0x0200;  // LBA
  w[51] = 0x0200;  // PIO mode 2
  w[53] = 0x0001;  // words 54-58 valid
  // Under 16 heads and 32 sectors, 1,048,576 sectors give 2048 cylinders and 1,048,576 current
  // sectors, stored as low word 0 and high word 16.
  const int64_t currentCylinders = std::min<int64_t>(sectors / (int64_t(heads) * sectorsPerTrack), 65535);
  const int64_t currentSectors = currentCylinders * heads * sectorsPerTrack;
  w[54] = uint16_t(currentCylinders);
  w[55] = uint16_t(heads);
  w[56] = uint16_t(sectorsPerTrack);
  w[57] = uint16_t(currentSectors);
  w[58] = uint16_t(currentSectors >> 16);
  w[60] = uint16_t(sectors);  // LBA sectors, low word first
  w[61] = uint16_t(sectors >> 16);
  return w;
}

// ---------------------------------------------------------------- registers

uint8_t TSystemHdd::ReadRegister(uint8_t reg) {
  // An undecoded port neither answers nor counts as activity for TakeActivity.
  if (!Decodes()) return 0xFF;
  Accessed = true;
  if (Phase == TPhase::Busy) {
    // If the deadline has passed, the command's result is applied here, so this very access
    // already sees it.
    Settle();
    // While busy every register reads as the status.
    if (Phase == TPhase::Busy) return StatusBusy;
  }
  // Only the low three bits choose the register: port 0x67 gives 7, the status.
  switch (reg & 7) {
    case 0: return DataRead();
    case 1: return Regs.Error;
    case 2: return Regs.Count;
    case 3: return Regs.Lba0;
    case 4: return Regs.Lba1;
    case 5: return Regs.Lba2;
    case 6: return Regs.Head;
    // With device 1 selected the status reads 0x00 because no device answers there.
    default: return (Regs.Head & HeadDevice1) ? 0x00 : Regs.Status;
  }
}

void TSystemHdd::WriteRegister(uint8_t reg, uint8_t value) {
  if (!Decodes()) return;
  Accessed = true;
  if (Phase == TPhase::Busy) {
    Settle();
    if (Phase == TPhase::Busy) return;  // a busy card takes no writes
  }
  switch (reg & 7) {
    case 0: DataWrite(value); break;
    case 1: Regs.Features = value; break;
    case 2: Regs.Count = value; break;
    case 3: Regs.Lba0 = value; break;
    case 4: Regs.Lba1 = value; break;
    case 5: Regs.Lba2 = value; break;
    case 6: Regs.Head = value; break;
    // Writing register 7 starts a command, even while a data phase is under way.
    default: Execute(value); break;
  }
}

uint8_t TSystemHdd::DataRead() {
  // Outside a data-in phase the data register reads 0xFF and the position stays put.
  if (Phase != TPhase::DataIn) return 0xFF;
  const uint8_t value = Buffer[BufferPos];
  // In 16-bit mode the word's high byte goes to data lines the board lacks.
  BufferPos = uint16_t(BufferPos + (EightBit ? 1 : 2));
  // A sector takes 256 reads in 16-bit mode (step 2) or 512 in 8-bit mode (step 1).
  if (BufferPos < SectorBytes) return value;
  // IDENTIFY fills a single sector and ends without touching the count or address.
  if (Command == TCommand::Identify) {
    Finish(0);
    return value;
  }
  // SectorDone lowers the count and either moves the address on or finishes; only when sectors
  // remain does the next read start, SectorClocks later.
  SectorDone();
  if (Remaining > 0) StartBusy(SectorClocks, TPending::ReadSector);
  return value;
}

void TSystemHdd::DataWrite(uint8_t value) {
  // Bytes written outside a data-out phase are dropped.
  if (Phase != TPhase::DataOut) return;
  Buffer[BufferPos] = value;
  // In 16-bit mode the word's high byte, which the bus cannot carry, is stored as 0xFF.
  if (!EightBit) Buffer[BufferPos + 1] = 0xFF;
  BufferPos = uint16_t(BufferPos + (EightBit ? 1 : 2));
  if (BufferPos < SectorBytes) return;
  // Written at once, so a program that never polls again still leaves its
  // data in the image; the busy time only delays the status.
  const int64_t offset = Sector * SectorBytes;
  PendingError = 0;
  if (!File.WriteBlock(offset, Buffer.data(), Buffer.size()))
    PendingError = offset + SectorBytes > File.Size() ? ErrorIdNotFound : ErrorAbort;
  // The error waits in PendingError until the busy time ends, when Complete either finishes with
  // it or asks for the next sector.
  StartBusy(SectorClocks, TPending::SectorWritten);
}

// ----------------------------------------------------------------- commands

void TSystemHdd::Execute(uint8_t command) {
  // There is no device 1; only the diagnostic speaks for both.
  if ((Regs.Head & HeadDevice1) && command != 0x90) return;
  // Any new command abandons the one under way: the file closes and the data phase ends, so a
  // half-moved sector is lost.
  File.Close();
  Command = TCommand::None;
  Remaining = 0;
  Phase = TPhase::Idle;
  // Only CHECK POWER MODE leaves the standby flag as it was, because reporting that flag is its
  // whole work.
  const bool wakes = command != 0xE5 && command != 0x98;
  if (wakes) Standby = false;
  uint8_t error = 0;
  switch (command) {
    case 0x20:
    case 0x21: StartTransfer(TCommand::Read); return;
    case 0x30:
    case 0x31: StartTransfer(TCommand::Write); return;
    case 0x40:
    case 0x41: StartTransfer(TCommand::Verify); return;
    case 0xEC: StartBusy(CommandClocks, TPending::Identify); return;
    case 0xEF:
      // 0x01 and 0x81 switch the data width; the accepted others have no effect.
      if (Regs.Features == 0x01)
        EightBit = true;
      else if (Regs.Features == 0x81)
        EightBit = false;
      else if (!AcceptedFeature(Regs.Features))
        error = ErrorAbort;
      break;
    case 0x90:
      // The signature of a device without packet commands, and "passed".
      Regs.Count = 1;
      Regs.Lba0 = 1;
      Regs.Lba1 = 0;
      Regs.Lba2 = 0;
      Regs.Head = 0;
      error = ErrorAddressMark;
      break;
    case 0x91:
      if (Regs.Count == 0) {
        error = ErrorAbort;
      } else {
        // The head count comes from the low four bits plus one, and sectors per track from the
        // count: head 0x0F and count 63 give 16 x 63.
        Heads = (Regs.Head & 0x0F) + 1;
        SectorsPerTrack = Regs.Count;
      }
      break;
    case 0x70: {
      // SEEK only checks the address: a bad CHS address (-1) or a sector past the end gives IDNF.
      const int64_t sector = CurrentSector();
      if (sector < 0 || sector >= Image.Sectors) error = ErrorIdNotFound;
      break;
    }
    case 0xE0:
    case 0x94:
    case 0xE2:
    case 0x96:
    case 0xE6:
    // Standby and sleep only set the flag; the next command other than CHECK POWER MODE clears it.
    case 0x99: Standby = true; break;
    case 0xE1:
    case 0x95:
    case 0xE3:
    case 0x97:
    case 0xE7: break;
    case 0xE5:
    case 0x98: Regs.Count = Standby ? 0x00 : 0xFF; break;
    default:
      // Codes 0x10-0x1F succeed as RECALIBRATE; every other unlisted code, 0x00 included, aborts.
      if ((command & 0xF0) != 0x10) error = ErrorAbort;  // 0x1x: recalibrate
      break;
  }
  PendingError = error;
  // Every command other than a transfer or IDENTIFY ends through this busy time, so its status and
  // error appear CommandClocks later.
  StartBusy(CommandClocks, TPending::Done);
}

void TSystemHdd::StartTransfer(TCommand command) {
  Command = command;
  // A count of 0 means 256 sectors.
  Remaining = Regs.Count ? Regs.Count : 256;
  // Sector may be -1 for a CHS address outside the translation; the transfer then ends with IDNF
  // at its first sector step.
  Sector = CurrentSector();
  const bool write = command == TCommand::Write;
  PendingError = 0;
  // A write-protected image aborts before any data is asked for. Verify opens no file and works
  // from Image.Sectors alone.
  if (write && WriteProtected()) {
    PendingError = ErrorAbort;
  } else if (command != TCommand::Verify && !OpenForCommand(write)) {
    // Gone or unreadable since it was set, or it became read-only.
    PendingError = ErrorAbort;
  }
  if (PendingError != 0) {
    Command = TCommand::None;
    StartBusy(CommandClocks, TPending::Done);
    return;
  }
  // A pending light-off is cancelled so the light stays on through the transfer.
  LightTimer->stop();
  ShowLight(write ? DriveLightWrite : DriveLightRead);
  if (command == TCommand::Verify) {
    // Every sector up to the end is there; the first one past it fails.
    const int64_t good = Sector < 0 ? 0 : std::clamp<int64_t>(Image.Sectors - Sector, 0, Remaining);
    StartBusy(CommandClocks + uint64_t(good) * SectorClocks, TPending::VerifyDone);
    return;
  }
  // A write waits CommandClocks before asking for its first sector; a read spends SectorClocks
  // fetching it.
  StartBusy(write ? CommandClocks : SectorClocks, write ? TPending::WriteAsk : TPending::ReadSector);
}

bool TSystemHdd::OpenForCommand(bool write) {
  if (!File.Open(Image.Name, write ? TImageFile::TAccess::ReadWrite : TImageFile::TAccess::Read)) {
    // If writing was refused, the image becomes a read-only card: the lock goes and the panel
    // shows the protection. Other failures leave the protection as it was.
    if (write && File.WriteRefused()) {
      Image.Protection = THddProtection::ReadOnlyFile;
      Lock.Release();
      ShowPanel();
    }
    return false;
  }
  // A file put in the image's place since it was set is written only under
  // this drive's lock.
  if (write && !File.IsLockedBy(Lock)) {
    THddProtection why = THddProtection::None;
    // Busy means another holder has the lock. Failed means the file system cannot lock, and its
    // text is kept for ProtectionReason.
    switch (File.TakeLock(Lock)) {
      case TFileLock::TResult::Locked: break;
      case TFileLock::TResult::Busy: why = THddProtection::InUse; break;
      case TFileLock::TResult::Failed:
        why = THddProtection::NotLockable;
        Image.LockError = Lock.ErrorText();
        break;
    }
    if (why != THddProtection::None) {
      File.Close();
      Lock.Release();
      Image.Protection = why;
      ShowPanel();
      return false;
    }
  }
  return true;
}

int64_t TSystemHdd::CurrentSector() const {
  if (Regs.Head & HeadLba)
    return int64_t(Regs.Head & 0x0F) << 24 | int64_t(Regs.Lba2) << 16 | int64_t(Regs.Lba1) << 8 | Regs.Lba0;
  const int head = Regs.Head & 0x0F;
  const int sector = Regs.Lba0;
  // CHS sector numbers start at 1, so sector 0, a sector beyond the track or a head beyond the
  // translation gives -1.
  if (sector < 1 || sector > SectorsPerTrack || head >= Heads) return -1;
  const int64_t cylinder = int64_t(Regs.Lba2) << 8 | Regs.Lba1;
  // Under 16 x 32, cylinder 2, head 3, sector 5 gives (2 * 16 + 3) * 32 + 4 = 1124.
  return (cylinder * Heads + head) * SectorsPerTrack + (sector - 1);
}

void TSystemHdd::StoreSector(int64_t sector) {
  // The address is written back in the form the program chose, and the upper nibble of the head
  // register (the LBA and device bits) is kept.
  if (Regs.Head & HeadLba) {
    Regs.Lba0 = uint8_t(sector);
    Regs.Lba1 = uint8_t(sector >> 8);
    Regs.Lba2 = uint8_t(sector >> 16);
    Regs.Head = uint8_t((Regs.Head & 0xF0) | ((sector >> 24) & 0x0F));
    return;
  }
  const int64_t perCylinder = int64_t(Heads) * SectorsPerTrack;
  const int64_t cylinder = sector / perCylinder;
  const int64_t rest = sector % perCylinder;
  // This inverts CurrentSector: 1124 gives cylinder 2 and rest 100, so sector 100 % 32 + 1 = 5 and
  // head 100 / 32 = 3.
  Regs.Lba0 = uint8_t(rest % SectorsPerTrack + 1);
  Regs.Lba1 = uint8_t(cylinder);
  Regs.Lba2 = uint8_t(cylinder >> 8);
  Regs.Head = uint8_t((Regs.Head & 0xF0) | (rest / SectorsPerTrack));
}

// ------------------------------------------------------------ busy and done

void TSystemHdd::StartBusy(uint64_t clocks, TPending then) {
  Phase = TPhase::Busy;
  Pending = then;
  Regs.Status = StatusBusy;
  // Without a clock source the pending step runs at once, so the card is never seen busy.
  if (!Clocks) {
    Complete();
    return;
  }
  // BusyUntil is an absolute clock count, which Settle compares with Now().
  BusyUntil = Now() + clocks;
}

void TSystemHdd::Settle() {
  if (Phase == TPhase::Busy && Now() >= BusyUntil) Complete();
}

void TSystemHdd::Complete() {
  // The step runs with Pending already cleared and the phase idle, and each case sets the phase it
  // leaves behind.
  const TPending pending = Pending;
  Pending = TPending::None;
  Phase = TPhase::Idle;
  switch (pending) {
    case TPending::None: break;
    case TPending::Done: Finish(PendingError); break;
    case TPending::ReadSector: ReadNextSector(); break;
    case TPending::WriteAsk: AskForSector(); break;
    case TPending::SectorWritten:
      if (PendingError != 0) {
        Finish(PendingError);
        break;
      }
      SectorDone();
      if (Remaining > 0) AskForSector();
      break;
    case TPending::VerifyDone: {
      // This is the same count StartTransfer used for the busy time.
      const int64_t good = Sector < 0 ? 0 : std::clamp<int64_t>(Image.Sectors - Sector, 0, Remaining);
      if (good == Remaining) {
        // On success the address names the last sector checked: Sector 10 and good 5 give 14. For
        // one sector it already does.
        if (good > 1) StoreSector(Sector + good - 1);
        Remaining = 0;
        Regs.Count = 0;
        Finish(0);
      } else {
        // On failure the address names the first missing sector and the count includes it: Sector
        // 990, Remaining 20 and good 10 give address 1000 and count 10.
        if (Sector >= 0) StoreSector(Sector + good);
        Remaining -= uint32_t(good);
        Regs.Count = uint8_t(Remaining);
        Finish(ErrorIdNotFound);
      }
      break;
    }
    case TPending::Identify: {
      const std::array<uint16_t, 256> words = IdentifyWords(Image.Sectors, Heads, SectorsPerTrack);
      for (size_t i = 0; i < words.size(); ++i) {
        // Each word is stored low byte first, so 16-bit reads, which step by two, see only the low
        // bytes.
        Buffer[2 * i] = uint8_t(words[i]);
        Buffer[2 * i + 1] = uint8_t(words[i] >> 8);
      }
      Command = TCommand::Identify;
      BufferPos = 0;
      Phase = TPhase::DataIn;
      Regs.Status = ReadyStatus | StatusDrq;
      break;
    }
  }
}

void TSystemHdd::ReadNextSector() {
  // A sector past the end, or -1, ends with IDNF before the file is touched.
  if (Sector < 0 || Sector >= Image.Sectors) {
    Finish(ErrorIdNotFound);
    return;
  }
  const int64_t offset = Sector * SectorBytes;
  if (!File.ReadBlock(offset, Buffer.data(), Buffer.size())) {
    // A file shortened since it was set lacks the sector; anything else is
    // a sector that cannot be read.
    Finish(offset + SectorBytes > File.Size() ? ErrorIdNotFound : ErrorUncorrectable);
    return;
  }
  BufferPos = 0;
  Phase = TPhase::DataIn;
  Regs.Status = ReadyStatus | StatusDrq;
}

void TSystemHdd::AskForSector() {
  if (Sector < 0 || Sector >= Image.Sectors) {
    Finish(ErrorIdNotFound);
    return;
  }
  BufferPos = 0;
  Phase = TPhase::DataOut;
  Regs.Status = ReadyStatus | StatusDrq;
}

void TSystemHdd::SectorDone() {
  // The count register follows Remaining. When it reaches 0 the address stays on the last sector
  // moved.
  --Remaining;
  Regs.Count = uint8_t(Remaining);
  if (Remaining == 0) {
    Finish(0);
    return;
  }
  ++Sector;
  StoreSector(Sector);
}

void TSystemHdd::Finish(uint8_t error) {
  Phase = TPhase::Idle;
  Pending = TPending::None;
  Command = TCommand::None;
  File.Close();
  Regs.Error = error;
  Regs.Status = ReadyStatus | (error ? StatusError : 0);
  // The light goes off LightOffMs later, and only if a transfer turned it on.
  if (Light.On) LightTimer->start(LightOffMs);
}

// ------------------------------------------------------------- drive, image

void TSystemHdd::Reset() {
  // The image, its lock and the on/off switch stay; only the controller returns to power-on.
  File.Close();
  Regs = TRegisters{};
  EightBit = false;
  Standby = false;
  Heads = DefaultHeads;
  SectorsPerTrack = DefaultSectorsPerTrack;
  Phase = TPhase::Idle;
  Pending = TPending::None;
  Command = TCommand::None;
  BusyUntil = 0;
  Remaining = 0;
  PendingError = 0;
  Sector = 0;
  BufferPos = 0;
  LightTimer->stop();
  ShowLight(DriveLightOff);
}

void TSystemHdd::SetEnabled(bool enabled) {
  // Repeating the current setting does nothing, so it causes no reset.
  if (enabled == Enabled) return;
  Enabled = enabled;
  Reset();  // switched on: powered up; off: whatever ran is gone
  ShowPanel();
}

TSystemHdd::TImageResult TSystemHdd::SetImageFile(const std::string& path) {
  ImageError.clear();
  // An empty path or a missing file empties the drive, with a reset only if it held an image.
  if (path.empty() || PathIsMissing(path)) {
    if (!Image.Name.empty()) Reset();
    Image = TImage{};
    Lock.Release();
    ShowPanel();
    return TImageResult::NoImage;
  }
  // A refused image changes nothing: the drive keeps what it holds.
  const auto refuse = [&](std::string reason) {
    ImageError = std::move(reason);
    ShowPanel();
    return TImageResult::Refused;
  };
  TImageFile file;
  bool readOnly = false;
  // Read-write is tried first; only a refusal to write falls back to read-only, and any other
  // failure refuses the image.
  if (!file.Open(path, TImageFile::TAccess::ReadWrite)) {
    if (!file.WriteRefused()) return refuse(file.ErrorText());
    if (!file.Open(path, TImageFile::TAccess::Read)) return refuse(file.ErrorText());
    readOnly = true;
  }
  const int64_t size = file.Size();
  if (size < 0) return refuse(std::strerror(errno));
  if (size == 0) return refuse("it is empty");
  // For example, 1,000,000 bytes leave 64 over 512 and are refused; 2^28 sectors of 512 bytes is
  // the largest size accepted.
  if (size % SectorBytes != 0)
    return refuse("its size, " + std::to_string(size) + " bytes, is not a whole number of 512-byte sectors");
  if (size / SectorBytes > MaxSectors) return refuse("it is larger than 128 GiB, more than a card addresses");

  THddProtection why = readOnly ? THddProtection::ReadOnlyFile : THddProtection::None;
  std::string lockError;
  // A lock this drive already holds, as when the same image is set again, is not taken twice.
  if (!readOnly && !file.IsLockedBy(Lock)) {
    switch (file.TakeLock(Lock)) {
      case TFileLock::TResult::Locked: break;
      case TFileLock::TResult::Busy: why = THddProtection::InUse; break;
      case TFileLock::TResult::Failed:
        why = THddProtection::NotLockable;
        lockError = Lock.ErrorText();
        break;
    }
  }
  // A drive that may not write keeps no lock.
  if (why != THddProtection::None) Lock.Release();
  // Another card, or the same one now protected or writable: the program
  // finds it as after power-on.
  if (path != Image.Name || size / SectorBytes != Image.Sectors || why != Image.Protection) Reset();
  Image = TImage{path, size / SectorBytes, why, lockError};
  ShowPanel();
  return TImageResult::Attached;
}

// A file that may only be read needs no reason, so both None and ReadOnlyFile give an empty
// string.
std::string TSystemHdd::ProtectionReason() const {
  switch (Image.Protection) {
    case THddProtection::None:
    case THddProtection::ReadOnlyFile: return {};
    case THddProtection::InUse: return "another program holds it for writing";
    case THddProtection::NotLockable:
      return "it cannot be locked against other programs (" + Image.LockError + ")";
  }
  return {};
}

std::string TSystemHdd::ProtectionNoticeGerman() const {
  std::string why;
  switch (Image.Protection) {
    case THddProtection::None:
    case THddProtection::ReadOnlyFile: return {};
    case THddProtection::InUse: why = "ein anderes Programm hält es zum Schreiben offen"; break;
    case THddProtection::NotLockable:
      why = "es lässt sich nicht gegen andere Programme sperren (" + Image.LockError + ")";
      break;
  }
  return "Festplatten Laufwerk: „" + Image.Name + "“ ist schreibgeschützt, " + why + ".";
}

void TSystemHdd::SetActivityPanel(TDriveIndicator* panel) {
  Panel = panel;
  // The new panel starts with the light off, whatever the previous panel showed.
  Light = DriveLightOff;
  if (Panel) Panel->showLight(DriveLightOff);
  ShowPanel();
}

void TSystemHdd::ShowPanel() {
  if (!Panel) return;
  Panel->setEnabled(Decodes());
  Panel->setHint(Image.Name);
  Panel->setWriteProtected(WriteProtected());
  Panel->setWriteProtectNotice(ProtectionNoticeGerman());
}

void TSystemHdd::ShowLight(const TDriveLight& light) {
  // Only a change of light reaches the panel.
  if (Light == light) return;
  Light = light;
  if (Panel) Panel->showLight(light);
}

bool TSystemHdd::TakeActivity() {
  // Accessed is cleared on each call, so an access is reported once. A command still running, or
  // waiting for data, keeps reporting until idle.
  const bool active = Accessed || Phase != TPhase::Idle;
  Accessed = false;
  return active;
}
