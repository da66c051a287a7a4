#include "fdc/system_fdc.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace fdcbits;

namespace {
// Step rate by bits 1-0 of a Type I command, in milliseconds per step.
constexpr int StepRateMs[4] = {6, 12, 20, 30};

// 1474560 as "1.474.560", whatever the host's locale.
std::string GermanNumber(int64_t n) {
  std::string digits = std::to_string(n);
  for (int i = int(digits.size()) - 3; i > (n < 0 ? 1 : 0); i -= 3) digits.insert(size_t(i), ".");
  return digits;
}
}  // namespace

std::string WriteProtectionReason(const TDriveRecord& d) {
  switch (d.Protection) {
    case TWriteProtection::None:
    case TWriteProtection::ReadOnlyFile: return {};
    case TWriteProtection::SizeMismatch:
      return "it has " + std::to_string(d.ImageSize) + " bytes, the drive takes " +
             std::to_string(d.Geometry().ImageBytes()) + " (" + std::to_string(d.Sides) + " sides x " +
             std::to_string(d.Tracks) + " tracks x " + std::to_string(d.Sectors) + " sectors x " +
             std::to_string(d.SectorBytes) + " bytes)";
    case TWriteProtection::InUse: return "another program holds it for writing";
    case TWriteProtection::InOtherDrive: return "the other drive holds it for writing";
    case TWriteProtection::NotLockable:
      return "it cannot be locked against other programs (" + d.LockError + ")";
  }
  return {};
}

std::string WriteProtectionNoticeGerman(int drive, const TDriveRecord& d) {
  std::string why;
  switch (d.Protection) {
    case TWriteProtection::None:
    case TWriteProtection::ReadOnlyFile: return {};
    case TWriteProtection::SizeMismatch:
      why = "das Image hat " + GermanNumber(d.ImageSize) + " Bytes, das Laufwerk fasst " +
            GermanNumber(d.Geometry().ImageBytes()) + " Bytes (" + std::to_string(d.Sides) +
            (d.Sides == 1 ? " Seite × " : " Seiten × ") + std::to_string(d.Tracks) + " Spuren × " +
            std::to_string(d.Sectors) + " Sektoren × " + GermanNumber(d.SectorBytes) + " Bytes)";
      break;
    case TWriteProtection::InUse: why = "ein anderes Programm hält es zum Schreiben offen"; break;
    case TWriteProtection::InOtherDrive:
      why = "Laufwerk " + std::to_string(1 - (drive & 1)) + " hält es schon zum Schreiben";
      break;
    case TWriteProtection::NotLockable:
      why = "es lässt sich nicht gegen andere Programme sperren (" + d.LockError + ")";
      break;
  }
  return "Disketten Laufwerk " + std::to_string(drive & 1) + ": „" + d.ImageName +
         "“ ist schreibgeschützt, " + why + ".";
}

TGeometryFault CheckGeometry(const TDriveGeometry& g) {
  if (g.Sides < 1 || g.Sides > 2) return TGeometryFault::Sides;
  if (g.Tracks < 1 || g.Tracks > 255) return TGeometryFault::Tracks;
  if (g.Sectors < 1 || g.Sectors > 255) return TGeometryFault::Sectors;
  if (g.SectorBytes != 128 && g.SectorBytes != 256 && g.SectorBytes != 512 && g.SectorBytes != 1024)
    return TGeometryFault::SectorBytes;
  if (int64_t(g.Sides) * g.Sectors * g.SectorBytes > 0xFFFF) return TGeometryFault::TrackTooLong;
  return TGeometryFault::None;
}

std::string GeometryProblem(const TDriveGeometry& g) {
  switch (CheckGeometry(g)) {
    case TGeometryFault::None: return {};
    case TGeometryFault::Sides: return "1 or 2 sides";
    case TGeometryFault::Tracks: return "1 to 255 tracks";
    case TGeometryFault::Sectors: return "1 to 255 sectors per track";
    case TGeometryFault::SectorBytes: return "128, 256, 512 or 1024 bytes per sector";
    case TGeometryFault::TrackTooLong: return "more than 65535 bytes per track";
  }
  return {};
}

std::string GeometryProblemGerman(const TDriveGeometry& g) {
  switch (CheckGeometry(g)) {
    case TGeometryFault::None: return {};
    case TGeometryFault::Sides: return "zulässig sind 1 oder 2 Seiten";
    case TGeometryFault::Tracks: return "zulässig sind 1 bis 255 Spuren";
    case TGeometryFault::Sectors: return "zulässig sind 1 bis 255 Sektoren je Spur";
    case TGeometryFault::SectorBytes: return "zulässig sind 128, 256, 512 oder 1024 Bytes je Sektor";
    case TGeometryFault::TrackTooLong:
      return "mehr als 65535 Bytes je Spur, die Spuren würden sich im Abbild überlappen";
  }
  return {};
}

TSystemFdc::TSystemFdc(THostTimerFactory& timers)
    : CommandTimer(timers.createTimer(THostTimer::TMode::SingleShot)),
      MotorTimer(timers.createTimer(THostTimer::TMode::SingleShot)),
      LedTimer(timers.createTimer(THostTimer::TMode::SingleShot)) {
  for (TDriveRecord& record : Drives) {
    const TDriveGeometry defaults;
    record.Sides = defaults.Sides;
    record.Tracks = defaults.Tracks;
    record.Sectors = defaults.Sectors;
    record.SectorBytes = defaults.SectorBytes;
  }
  CommandTimer->setHandler([this] { CommandTimerFired(); });
  MotorTimer->setHandler([this] {
    MotorTimer->stop();
    MotorOn = false;
  });
  LedTimer->setHandler([this] {
    LedTimer->stop();
    ShowSelectedLight(DriveLightOff);
  });
  ResetController();
}

TSystemFdc::~TSystemFdc() {
  for (auto* timer : {CommandTimer.get(), MotorTimer.get(), LedTimer.get()}) {
    timer->stop();
    timer->setHandler(nullptr);
  }
}

// ---------------------------------------------------------------- registers

uint8_t TSystemFdc::ReadStatus() {
  Accessed = true;
  CheckByteTime();
  Status = MotorOn ? (Status | StatusMotorOn) : (Status & ~StatusMotorOn);
  if (TypeIStatus)
    Status = Selected().WriteProtected ? (Status | StatusWriteProtect) : (Status & ~StatusWriteProtect);
  return Status;
}

uint8_t TSystemFdc::ReadAuxStatus() {
  Accessed = true;
  CheckByteTime();
  AuxStatus = DiskChanged ? (AuxStatus | AuxDiskChanged) : (AuxStatus & ~AuxDiskChanged);
  return AuxStatus;
}

void TSystemFdc::WriteDriveControl(uint8_t value) {
  Accessed = true;
  CheckByteTime();
  const uint8_t old = DriveControl;
  DriveControl = value;
  if (value & ControlReset) ResetController();
  const uint8_t rising = value & ~old;
  if (rising & ControlSelect0) SelectDrive(0);
  if (rising & ControlSelect1) SelectDrive(1);
}

void TSystemFdc::ResetController() {
  Status = 0;
  Track = 0;
  TargetTrack = 0;
  Sector = 1;
  Data = 0;
  AuxStatus = 0;
  StepIn = true;
  MultiSector = false;
  ReadActive = false;
  WriteActive = false;
  IntrqClearOnCommand = true;
  TypeIStatus = true;
  // A transfer cut off here would otherwise keep its image open and its
  // light on for good.
  AbandonTransfer();
}

void TSystemFdc::WriteCommand(uint8_t command) {
  Accessed = true;
  CheckByteTime();
  const bool wasBusy = Status & StatusBusy;
  Status |= StatusBusy;
  DiskChanged = false;
  RestartRunningMotorTimer();

  if (command < 0x80)
    TypeICommand(command);
  else if (command < 0xC0)
    TypeIICommand(command);
  else if ((command & 0xF0) == 0xD0)
    ForceInterrupt(command, wasBusy);
  else if (command >= 0xF0 && Selected().WriteProtected)
    WriteTrackCommand(command);
  // Read Address and Read Track are not implemented, nor is Write Track on a
  // writable disk: the controller stays busy until a Force Interrupt or a
  // reset.
}

void TSystemFdc::TypeICommand(uint8_t command) {
  const int rate = StepRateMs[command & 0x03];
  const bool update = command & 0x10;  // u of Step, Step In, Step Out
  Status &= ~(StatusDrq | StatusCrcError | StatusSeekError | StatusSpinUp);
  AuxStatus &= ~AuxDrq;
  if (IntrqClearOnCommand) AuxStatus &= ~AuxIntrq;
  TypeIStatus = true;

  int delay;
  if (command < 0x10) {  // Restore
    if (Track > 0) StepIn = false;
    delay = 1 + rate * Track;
    TargetTrack = 0;
  } else if (command < 0x20) {  // Seek
    StepIn = Track <= Data;
    TargetTrack = Data;
    if (Data >= Selected().Tracks) {
      // Beyond the last track of the drive: the head runs against the stop.
      Status |= StatusSeekError;
      delay = 1 + rate * 255;
    } else {
      delay = 1 + rate * std::abs(int(Track) - int(Data));
    }
  } else if (command < 0x40) {  // Step
    delay = 1 + rate;
    TargetTrack = update ? uint8_t(StepIn ? Track + 1 : Track - 1) : Track;
  } else if (command < 0x60) {  // Step In
    StepIn = true;
    delay = 1 + rate;
    TargetTrack = update ? uint8_t(Track + 1) : Track;
  } else {  // Step Out
    StepIn = false;
    delay = 1 + rate;
    TargetTrack = update ? uint8_t(Track - 1) : Track;
  }

  if (!(command & 0x08) && !MotorOn) {
    SwitchMotorOn();
    delay += SpinUpMs;
    Status |= StatusSpinUp;
  }
  if (command & 0x04) delay += VerifyMs;  // nothing is verified
  StartCommandTimer(delay, TPending::TypeIComplete);
}

void TSystemFdc::TypeIICommand(uint8_t command) {
  const bool read = command < 0xA0;
  // Every error bit of an earlier command goes, CRC Error too: a sector that
  // could not be opened then says nothing about this one.
  Status &= ~(StatusDrq | StatusCrcError | StatusLostData | StatusRecordNotFound | StatusSpinUp |
              StatusWriteProtect);
  AuxStatus &= ~AuxDrq;
  if (IntrqClearOnCommand) AuxStatus &= ~AuxIntrq;
  MultiSector = false;
  TypeIStatus = false;
  // Read Sector with bits 1-0 set is not a command this controller knows: it
  // stays busy.
  if (read && (command & 0x03)) return;

  int delay = 1;
  if (!(command & 0x08) && !MotorOn) {
    SwitchMotorOn();
    delay += SpinUpMs;  // no Spin-up bit for Type II
  }
  if (command & 0x04) delay += VerifyMs;
  MultiSector = command & 0x10;
  (read ? ReadActive : WriteActive) = true;
  WriteCommandGiven = !read;
  StartCommandTimer(delay, TPending::SectorStart);
}

void TSystemFdc::WriteTrackCommand(uint8_t command) {
  // Formatting is not implemented, but a formatter must learn that the disk
  // is protected rather than wait for ever: the controller checks that
  // before it would wait for the index hole, as for Write Sector.
  Status &= ~(StatusDrq | StatusCrcError | StatusLostData | StatusRecordNotFound | StatusSpinUp |
              StatusWriteProtect);
  AuxStatus &= ~AuxDrq;
  if (IntrqClearOnCommand) AuxStatus &= ~AuxIntrq;
  MultiSector = false;
  TypeIStatus = false;
  int delay = 1;
  if (!(command & 0x08) && !MotorOn) {
    SwitchMotorOn();
    delay += SpinUpMs;
  }
  if (command & 0x04) delay += VerifyMs;
  StartCommandTimer(delay, TPending::WriteTrackStart);
}

void TSystemFdc::ForceInterrupt(uint8_t command, bool wasBusy) {
  const uint8_t condition = command & 0x0F;
  if (condition != 0x00 && condition != 0x08) return;  // stays busy
  // Given while no command runs, it leaves Type I status: the way a program
  // asks whether the disk is write-protected without moving the head.
  if (!wasBusy) TypeIStatus = true;
  ReadActive = false;
  WriteActive = false;
  MultiSector = false;
  Status &= ~(StatusDrq | StatusBusy);
  AuxStatus &= ~AuxDrq;
  if (condition == 0x08) {
    AuxStatus |= AuxIntrq;
    IntrqClearOnCommand = false;  // INTRQ now survives commands until a 0xD0
  } else {
    IntrqClearOnCommand = true;
  }
  AbandonTransfer();
}

bool TSystemFdc::TakeActivity() {
  // A transfer the program walked away from has ended by now; it keeps the
  // run busy no longer.
  CheckByteTime();
  const bool active = Accessed || OpenImage.IsOpen() || (AuxStatus & AuxDrq);
  Accessed = false;
  return active;
}

// ----------------------------------------------------------- command timing

void TSystemFdc::StartCommandTimer(int ms, TPending step) {
  // Replaces whatever is pending: only the newest command completes.
  Pending = step;
  CommandTimer->start(ms);
}

void TSystemFdc::CommandTimerFired() {
  const TPending step = Pending;
  CommandTimer->stop();
  Pending = TPending::None;
  switch (step) {
    case TPending::TypeIComplete: TypeIComplete(); break;
    case TPending::SectorStart: SectorStart(); break;
    case TPending::WriteTrackStart:
      // A disk made writable meanwhile: the unimplemented command stays busy.
      if (Selected().WriteProtected) WriteProtectedEnd();
      break;
    case TPending::RecordNotFound: RecordNotFound(); break;
    case TPending::None: break;
  }
}

void TSystemFdc::TypeIComplete() {
  Track = TargetTrack;
  AuxStatus |= AuxIntrq;
  Status &= ~StatusBusy;
}

int64_t TSystemFdc::SectorOffset(const TDriveRecord& drive, uint8_t track, uint8_t sector, bool side1) {
  // One track position (both sides) is counted in 16 bits, as the board does.
  const int64_t trackBytes = (int64_t(drive.Sides) * drive.Sectors * drive.SectorBytes) & 0xFFFF;
  const int64_t head = (side1 && drive.Sides > 1) ? 1 : 0;
  return ((int64_t(sector) - 1) + head * drive.Sectors) * drive.SectorBytes + int64_t(track) * trackBytes;
}

void TSystemFdc::SectorStart() {
  const TDriveRecord& drive = Selected();
  const int64_t offset = SectorOffset(drive, Track, Sector, DriveControl & ControlSide1);
  // A write to a protected disk ends before the sector is even looked for.
  if (WriteCommandGiven && drive.WriteProtected) {
    WriteProtectedEnd();
    return;
  }
  if (Sector > drive.Sectors) {
    StartCommandTimer(SectorNotFoundMs, TPending::RecordNotFound);
    return;
  }
  // A sector is there only when it lies wholly inside the image.
  if (drive.ImageSize <= 0 || Track >= drive.Tracks || drive.SectorBytes <= 0 || offset < 0 ||
      offset > int64_t(drive.ImageSize) - drive.SectorBytes) {
    RecordNotFound();
    return;
  }
  // A Force Interrupt or reset since the command was given has cancelled the
  // transfer: nobody will move the data, so the image stays closed.
  if (ReadActive || WriteActive) {
    OpenImage.Close();
    // A read never needs write access: it also works on an image that was
    // made read-only after it was set into the drive.
    if (!OpenImage.Open(drive.ImageName,
                        WriteCommandGiven ? TImageFile::TAccess::ReadWrite : TImageFile::TAccess::Read)) {
      // Made read-only since it was set into the drive: from now on the
      // disk is write-protected, and this write ends as on one.
      if (WriteCommandGiven && OpenImage.WriteRefused()) {
        MarkWriteProtected(SelectedIndex, TWriteProtection::ReadOnlyFile);
        WriteProtectedEnd();
        return;
      }
      AuxStatus |= AuxIntrq;
      Status &= ~StatusBusy;
      Status |= StatusCrcError;
      return;
    }
    // A file put in the image's place since it was set: written only when it
    // fits the drive and this drive may lock it.
    if (WriteCommandGiven && !OpenImage.IsLockedBy(Locks[size_t(SelectedIndex)])) {
      std::string error;
      const int64_t size = OpenImage.Size();
      TWriteProtection why = size != drive.Geometry().ImageBytes()
                                 ? TWriteProtection::SizeMismatch
                                 : LockImage(SelectedIndex, OpenImage, error);
      if (why != TWriteProtection::None) {
        OpenImage.Close();
        // The drive holds this file now; its size is the one to tell.
        if (why == TWriteProtection::SizeMismatch && size >= 0 && size <= std::numeric_limits<int32_t>::max())
          Drives[size_t(SelectedIndex)].ImageSize = int32_t(size);
        Drives[size_t(SelectedIndex)].LockError = error;
        MarkWriteProtected(SelectedIndex, why);
        WriteProtectedEnd();
        return;
      }
    }
    // The file may have shrunk since it was set into the drive; a sector
    // past its end is not there, and writing it would grow the file.
    const int64_t length = OpenImage.Size();
    TransferLimit = std::min<int64_t>(drive.ImageSize, length);
    if (offset + drive.SectorBytes > TransferLimit) {
      OpenImage.Close();
      RecordNotFound();
      return;
    }
    Position = offset;
  }
  ByteCount = 0;
  Status |= StatusDrq;
  AuxStatus |= AuxDrq;
  if (OpenImage.IsOpen()) {
    ShowSelectedLight(WriteCommandGiven ? DriveLightWrite : DriveLightRead);
    ArmByteTime(WriteCommandGiven ? FirstWriteByteClocks : ByteClocks);
  }
}

void TSystemFdc::RecordNotFound() {
  CommandTimer->stop();
  Pending = TPending::None;
  AuxStatus |= AuxIntrq;
  Status |= StatusRecordNotFound;
  Status &= ~StatusBusy;
}

void TSystemFdc::WriteProtectedEnd() {
  // Nothing was opened and nothing is written; the data register takes no
  // bytes for this command.
  CommandTimer->stop();
  Pending = TPending::None;
  WriteActive = false;
  MultiSector = false;
  AuxStatus &= ~AuxDrq;
  AuxStatus |= AuxIntrq;
  Status &= ~(StatusDrq | StatusBusy);
  Status |= StatusWriteProtect;
}

void TSystemFdc::MarkWriteProtected(int drive, TWriteProtection why) {
  if (!ValidDrive(drive)) return;
  TDriveRecord& record = Drives[size_t(drive)];
  record.WriteProtected = true;
  record.Protection = why;
  Locks[size_t(drive)].Release();
  ShowProtection(drive);
}

void TSystemFdc::ShowProtection(int drive) {
  const TDriveRecord& record = Drives[size_t(drive)];
  if (!record.ActivityPanel) return;
  record.ActivityPanel->setWriteProtected(record.WriteProtected);
  record.ActivityPanel->setWriteProtectNotice(WriteProtectionNoticeGerman(drive, record));
}

TWriteProtection TSystemFdc::LockImage(int drive, const TImageFile& file, std::string& error) {
  // The same image in both drives would have two file systems' worth of
  // allocations written into one: only the first drive writes it.
  if (file.IsLockedBy(Locks[size_t(1 - drive)])) {
    Locks[size_t(drive)].Release();
    return TWriteProtection::InOtherDrive;
  }
  TFileLock& lock = Locks[size_t(drive)];
  if (file.IsLockedBy(lock)) return TWriteProtection::None;
  switch (file.TakeLock(lock)) {
    case TFileLock::TResult::Locked: return TWriteProtection::None;
    case TFileLock::TResult::Busy: return TWriteProtection::InUse;
    case TFileLock::TResult::Failed: error = lock.ErrorText(); return TWriteProtection::NotLockable;
  }
  return TWriteProtection::NotLockable;
}

void TSystemFdc::UpdateProtection(int drive) {
  TDriveRecord& record = Drives[size_t(drive)];
  // A read-only file stays one whatever the geometry.
  if (record.ImageName.empty() || record.Protection == TWriteProtection::ReadOnlyFile) return;
  TWriteProtection why = TWriteProtection::None;
  std::string error;
  if (record.ImageSize != record.Geometry().ImageBytes()) {
    why = TWriteProtection::SizeMismatch;
    Locks[size_t(drive)].Release();
  } else if (!Locks[size_t(drive)].Held()) {
    TImageFile file;
    if (file.Open(record.ImageName, TImageFile::TAccess::ReadWrite))
      why = LockImage(drive, file, error);
    else if (file.WriteRefused())
      why = TWriteProtection::ReadOnlyFile;
    // Otherwise the image is gone or unusable for now: its next transfer
    // says so, and a write that finds a file there locks it first.
  }
  record.WriteProtected = why != TWriteProtection::None;
  record.Protection = why;
  record.LockError = error;
  ShowProtection(drive);
}

void TSystemFdc::CheckByteTime() {
  if (!Clocks || !OpenImage.IsOpen() || !(AuxStatus & AuxDrq) || Clocks() <= ByteDeadline) return;
  // The disk has turned on under the waiting byte: it is lost, and the
  // command ends (nothing more is read or written).
  EndTransfer(StatusLostData);
}

void TSystemFdc::ArmByteTime(uint64_t clocks) { ByteDeadline = Clocks ? Clocks() + clocks : UINT64_MAX; }

// ----------------------------------------------------------- data transfers

uint8_t TSystemFdc::ReadData() {
  Accessed = true;
  CheckByteTime();
  Status &= ~StatusDrq;
  AuxStatus &= ~AuxDrq;
  RestartRunningMotorTimer();
  if (ReadActive) {
    uint8_t value;
    if (!OpenImage.IsOpen() || Position >= TransferLimit || !OpenImage.ReadByte(Position, value)) {
      // The data register keeps its last value.
      ByteFailed();
      return Data;
    }
    Data = value;
    ByteTransferred();
  }
  return Data;
}

void TSystemFdc::WriteData(uint8_t value) {
  Accessed = true;
  CheckByteTime();
  Status &= ~StatusDrq;
  AuxStatus &= ~AuxDrq;
  RestartRunningMotorTimer();
  if (WriteActive) {
    // WriteByte refuses a position at or past the file's current end, so a
    // file shortened under a running transfer is not grown back.
    if (!OpenImage.IsOpen() || Position >= TransferLimit || !OpenImage.WriteByte(Position, value)) {
      ByteFailed();
      return;
    }
    ByteTransferred();
  }
  Data = value;
}

void TSystemFdc::ByteFailed() {
  // A running transfer ends here: its next byte would fail the same way, and
  // a program that polls for DRQ or INTRQ must not wait for ever. Outside a
  // transfer (a data access after Record Not Found) only the bit is set.
  if (OpenImage.IsOpen()) {
    EndTransfer(StatusLostData);
  } else {
    Status |= StatusLostData;
    LedTimer->start(LightOffMs);
  }
}

void TSystemFdc::ByteTransferred() {
  ++Position;
  ++ByteCount;
  const TDriveRecord& drive = Selected();
  if (ByteCount == uint32_t(drive.SectorBytes)) {
    if (MultiSector && Sector < drive.Sectors) {
      // The next sector of the same track side follows in the file; it must
      // be wholly inside the image like the first.
      if (Position + drive.SectorBytes > TransferLimit) {
        EndTransfer(StatusRecordNotFound);
        return;
      }
      ++Sector;
      ByteCount = 0;
    } else {
      EndTransfer(0);
      return;
    }
  }
  Status |= StatusDrq;
  AuxStatus |= AuxDrq;
  ArmByteTime(ByteClocks);
}

void TSystemFdc::EndTransfer(uint8_t extraStatus) {
  AuxStatus &= ~AuxDrq;
  AuxStatus |= AuxIntrq;
  Status &= ~(StatusDrq | StatusBusy);
  Status |= extraStatus;
  ByteDeadline = UINT64_MAX;
  OpenImage.Close();
  ReadActive = false;
  WriteActive = false;
  MultiSector = false;
  LedTimer->start(LightOffMs);
}

void TSystemFdc::AbandonTransfer() {
  if (!OpenImage.IsOpen()) return;
  OpenImage.Close();
  LedTimer->start(LightOffMs);
}

// ------------------------------------------------------------ motor, light

void TSystemFdc::SwitchMotorOn() {
  MotorOn = true;
  MotorTimer->start(MotorOffMs);
}

void TSystemFdc::RestartRunningMotorTimer() {
  if (MotorTimer->isActive()) MotorTimer->start(MotorOffMs);
}

void TSystemFdc::ShowSelectedLight(const TDriveLight& light) {
  if (TDriveIndicator* panel = Selected().ActivityPanel) panel->showLight(light);
}

// ------------------------------------------------------------------- drives

const TDriveRecord& TSystemFdc::Selected() const {
  static const TDriveRecord NoDrive;
  return SelectedIndex < 0 ? NoDrive : Drives[size_t(SelectedIndex)];
}

void TSystemFdc::SelectDrive(int drive) {
  ShowSelectedLight(DriveLightOff);
  // A transfer runs on the sector size and image of the drive it started on;
  // another drive under it would take the rest of the bytes elsewhere.
  if (drive != SelectedIndex) MediumChanged(SelectedIndex);
  SelectedIndex = drive;
  MotorOn = false;
  DiskChanged = Drives[size_t(drive)].DiskChanged;
}

void TSystemFdc::MediumChanged(int drive) {
  // A sector start still pending looks at the drive when it comes; only a
  // transfer under way has to end, as when the disk is pulled out.
  if (drive < 0 || drive != SelectedIndex || !OpenImage.IsOpen()) return;
  EndTransfer(StatusRecordNotFound);
}

bool TSystemFdc::SetGeometryValue(int drive, int32_t TDriveGeometry::*field, int32_t value) {
  if (!ValidDrive(drive)) return false;
  TDriveGeometry geometry = Drives[size_t(drive)].Geometry();
  geometry.*field = value;
  return SetGeometry(drive, geometry);
}

bool TSystemFdc::SetSides(int drive, int32_t value) {
  return SetGeometryValue(drive, &TDriveGeometry::Sides, value);
}

bool TSystemFdc::SetTracks(int drive, int32_t value) {
  return SetGeometryValue(drive, &TDriveGeometry::Tracks, value);
}

bool TSystemFdc::SetSectors(int drive, int32_t value) {
  return SetGeometryValue(drive, &TDriveGeometry::Sectors, value);
}

bool TSystemFdc::SetSectorBytes(int drive, int32_t value) {
  return SetGeometryValue(drive, &TDriveGeometry::SectorBytes, value);
}

bool TSystemFdc::SetGeometry(int drive, const TDriveGeometry& geometry) {
  // Tracks that overlap in the image would let a write to one sector change
  // another: such a geometry never reaches the drive.
  if (!ValidDrive(drive) || CheckGeometry(geometry) != TGeometryFault::None) return false;
  TDriveRecord& record = Drives[size_t(drive)];
  if (record.Geometry() == geometry) return true;
  MediumChanged(drive);
  record.Sides = geometry.Sides;
  record.Tracks = geometry.Tracks;
  record.Sectors = geometry.Sectors;
  record.SectorBytes = geometry.SectorBytes;
  UpdateProtection(drive);
  return true;
}

void TSystemFdc::SetActivityPanel(int drive, TDriveIndicator* panel) {
  if (ValidDrive(drive)) Drives[drive].ActivityPanel = panel;
}

TSystemFdc::TImageResult TSystemFdc::SetImageFile(int drive, const std::string& path) {
  ImageError.clear();
  if (!ValidDrive(drive)) return TImageResult::NoImage;
  TDriveRecord& record = Drives[drive];
  TDriveIndicator* panel = record.ActivityPanel;
  if (panel) panel->setEnabled(false);

  if (path.empty() || PathIsMissing(path)) {
    if (!record.ImageName.empty()) MediumChanged(drive);
    record.ImageName.clear();
    record.ImageSize = 0;
    record.WriteProtected = false;
    record.Protection = TWriteProtection::None;
    Locks[size_t(drive)].Release();
    if (panel) panel->setHint("");
    ShowProtection(drive);
    return TImageResult::NoImage;
  }

  // A refused image changes nothing: the drive keeps what it holds, and its
  // indicator says so again (a grey panel over a working image misleads).
  auto refuse = [&](std::string reason) {
    ImageError = std::move(reason);
    if (panel) {
      panel->setEnabled(!record.ImageName.empty());
      panel->setHint(record.ImageName);
    }
    ShowProtection(drive);
    return TImageResult::Refused;
  };
  // Only measured here; the image is opened again for each transfer. One
  // that may only be read is a write-protected disk.
  TImageFile file;
  bool writeProtected = false;
  if (!file.Open(path, TImageFile::TAccess::ReadWrite)) {
    if (!file.WriteRefused()) return refuse(file.ErrorText());
    if (!file.Open(path, TImageFile::TAccess::Read)) return refuse(file.ErrorText());
    writeProtected = true;
  }
  const int64_t size = file.Size();
  if (size < 0 || size > std::numeric_limits<int32_t>::max())
    return refuse(size < 0 ? std::strerror(errno) : "too large for a floppy image");
  // Sectors of another geometry would land at the wrong places: such an
  // image is only read. One that fits is written only under its lock.
  TWriteProtection why = TWriteProtection::None;
  std::string error;
  if (writeProtected)
    why = TWriteProtection::ReadOnlyFile;
  else if (size != record.Geometry().ImageBytes())
    why = TWriteProtection::SizeMismatch;
  else
    why = LockImage(drive, file, error);
  if (why != TWriteProtection::None) Locks[size_t(drive)].Release();
  writeProtected = why != TWriteProtection::None;
  if (path != record.ImageName || size != record.ImageSize || writeProtected != record.WriteProtected) {
    MediumChanged(drive);
    record.DiskChanged = true;
    if (drive == SelectedIndex) DiskChanged = true;
    record.ImageName = path;
    record.ImageSize = int32_t(size);
    record.WriteProtected = writeProtected;
  }
  record.Protection = why;
  record.LockError = error;
  // Also when the same image is set again: the drive holds it, so it shows.
  if (panel) {
    panel->setEnabled(true);
    panel->setHint(path);
  }
  ShowProtection(drive);
  return TImageResult::Attached;
}
