#include "fdc/system_fdc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace fdcbits;

namespace {
// Step rate by bits 1-0 of a Type I command, in milliseconds per step.
constexpr int StepRateMs[4] = {6, 12, 20, 30};
}  // namespace

std::string GeometryProblem(const TDriveGeometry& g) {
  if (g.Sides < 1 || g.Sides > 2) return "1 or 2 sides";
  if (g.Tracks < 1 || g.Tracks > 255) return "1 to 255 tracks";
  if (g.Sectors < 1 || g.Sectors > 255) return "1 to 255 sectors per track";
  if (g.SectorBytes != 128 && g.SectorBytes != 256 && g.SectorBytes != 512 && g.SectorBytes != 1024)
    return "128, 256, 512 or 1024 bytes per sector";
  if (int64_t(g.Sides) * g.Sectors * g.SectorBytes > 0xFFFF) return "more than 65535 bytes per track";
  return {};
}

TSystemFdc::TSystemFdc(THostTimerFactory& timers)
    : CommandTimer(timers.createTimer(THostTimer::TMode::SingleShot)),
      MotorTimer(timers.createTimer(THostTimer::TMode::SingleShot)),
      LedTimer(timers.createTimer(THostTimer::TMode::SingleShot)) {
  CommandTimer->setHandler([this] { CommandTimerFired(); });
  MotorTimer->setHandler([this] {
    MotorTimer->stop();
    Selected.MotorOn = false;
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
  Status = Selected.MotorOn ? (Status | StatusMotorOn) : (Status & ~StatusMotorOn);
  return Status;
}

uint8_t TSystemFdc::ReadAuxStatus() {
  Accessed = true;
  AuxStatus = Selected.DiskChanged ? (AuxStatus | AuxDiskChanged) : (AuxStatus & ~AuxDiskChanged);
  return AuxStatus;
}

void TSystemFdc::WriteDriveControl(uint8_t value) {
  Accessed = true;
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
  // A transfer cut off here would otherwise keep its image open and its
  // light on for good.
  AbandonTransfer();
}

void TSystemFdc::WriteCommand(uint8_t command) {
  Accessed = true;
  Status |= StatusBusy;
  Selected.DiskChanged = false;
  RestartRunningMotorTimer();

  if (command < 0x80)
    TypeICommand(command);
  else if (command < 0xC0)
    TypeIICommand(command);
  else if ((command & 0xF0) == 0xD0)
    ForceInterrupt(command);
  // Read Address, Read Track and Write Track are not implemented: the
  // controller stays busy until a Force Interrupt or a reset.
}

void TSystemFdc::TypeICommand(uint8_t command) {
  const int rate = StepRateMs[command & 0x03];
  const bool update = command & 0x10;  // u of Step, Step In, Step Out
  Status &= ~(StatusDrq | StatusCrcError | StatusSeekError | StatusSpinUp);
  AuxStatus &= ~AuxDrq;
  if (IntrqClearOnCommand) AuxStatus &= ~AuxIntrq;

  int delay;
  if (command < 0x10) {  // Restore
    if (Track > 0) StepIn = false;
    delay = 1 + rate * Track;
    TargetTrack = 0;
  } else if (command < 0x20) {  // Seek
    StepIn = Track <= Data;
    TargetTrack = Data;
    if (Data >= Selected.Tracks) {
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

  if (!(command & 0x08) && !Selected.MotorOn) {
    SwitchMotorOn();
    delay += SpinUpMs;
    Status |= StatusSpinUp;
  }
  if (command & 0x04) delay += VerifyMs;  // nothing is verified
  StartCommandTimer(delay, TPending::TypeIComplete);
}

void TSystemFdc::TypeIICommand(uint8_t command) {
  const bool read = command < 0xA0;
  Status &= ~(StatusDrq | StatusLostData | StatusRecordNotFound | StatusSpinUp | StatusWriteProtect);
  AuxStatus &= ~AuxDrq;
  if (IntrqClearOnCommand) AuxStatus &= ~AuxIntrq;
  MultiSector = false;
  // Read Sector with bits 1-0 set is not a command this controller knows: it
  // stays busy.
  if (read && (command & 0x03)) return;

  int delay = 1;
  if (!(command & 0x08) && !Selected.MotorOn) {
    SwitchMotorOn();
    delay += SpinUpMs;  // no Spin-up bit for Type II
  }
  if (command & 0x04) delay += VerifyMs;
  MultiSector = command & 0x10;
  (read ? ReadActive : WriteActive) = true;
  WriteCommandGiven = !read;
  StartCommandTimer(delay, TPending::SectorStart);
}

void TSystemFdc::ForceInterrupt(uint8_t command) {
  const uint8_t condition = command & 0x0F;
  if (condition != 0x00 && condition != 0x08) return;  // stays busy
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
  const int64_t offset = SectorOffset(Selected, Track, Sector, DriveControl & ControlSide1);
  if (Sector > Selected.Sectors) {
    StartCommandTimer(SectorNotFoundMs, TPending::RecordNotFound);
    return;
  }
  // A sector is there only when it lies wholly inside the image.
  if (Selected.ImageSize <= 0 || Track >= Selected.Tracks || Selected.SectorBytes <= 0 || offset < 0 ||
      offset > int64_t(Selected.ImageSize) - Selected.SectorBytes) {
    RecordNotFound();
    return;
  }
  // A Force Interrupt or reset since the command was given has cancelled the
  // transfer: nobody will move the data, so the image stays closed.
  if (ReadActive || WriteActive) {
    OpenImage.Close();
    if (!OpenImage.Open(Selected.ImageName)) {
      AuxStatus |= AuxIntrq;
      Status &= ~StatusBusy;
      Status |= StatusCrcError;
      return;
    }
    // The file may have shrunk since it was set into the drive; a sector
    // past its end is not there, and writing it would grow the file.
    const int64_t length = OpenImage.Size();
    TransferLimit = std::min<int64_t>(Selected.ImageSize, length);
    if (offset + Selected.SectorBytes > TransferLimit) {
      OpenImage.Close();
      RecordNotFound();
      return;
    }
    Position = offset;
  }
  ByteCount = 0;
  Status |= StatusDrq;
  AuxStatus |= AuxDrq;
  if (OpenImage.IsOpen()) ShowSelectedLight(WriteCommandGiven ? DriveLightWrite : DriveLightRead);
}

void TSystemFdc::RecordNotFound() {
  CommandTimer->stop();
  Pending = TPending::None;
  AuxStatus |= AuxIntrq;
  Status |= StatusRecordNotFound;
  Status &= ~StatusBusy;
}

// ----------------------------------------------------------- data transfers

uint8_t TSystemFdc::ReadData() {
  Accessed = true;
  Status &= ~StatusDrq;
  AuxStatus &= ~AuxDrq;
  RestartRunningMotorTimer();
  if (ReadActive) {
    uint8_t value;
    if (!OpenImage.IsOpen() || Position >= TransferLimit || !OpenImage.ReadByte(Position, value)) {
      // The data register keeps its last value.
      Status |= StatusLostData;
      LedTimer->start(LightOffMs);
      return Data;
    }
    Data = value;
    ByteTransferred();
  }
  return Data;
}

void TSystemFdc::WriteData(uint8_t value) {
  Accessed = true;
  Status &= ~StatusDrq;
  AuxStatus &= ~AuxDrq;
  RestartRunningMotorTimer();
  if (WriteActive) {
    // The length is checked again for every byte: a file shortened under a
    // running transfer must not be grown back.
    if (!OpenImage.IsOpen() || Position >= TransferLimit || Position >= OpenImage.Size() ||
        !OpenImage.WriteByte(Position, value)) {
      Status |= StatusLostData;
      LedTimer->start(LightOffMs);
      return;
    }
    ByteTransferred();
  }
  Data = value;
}

void TSystemFdc::ByteTransferred() {
  ++Position;
  ++ByteCount;
  if (ByteCount == uint32_t(Selected.SectorBytes)) {
    if (MultiSector && Sector < Selected.Sectors) {
      // The next sector of the same track side follows in the file; it must
      // be wholly inside the image like the first.
      if (Position + Selected.SectorBytes > TransferLimit) {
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
}

void TSystemFdc::EndTransfer(uint8_t extraStatus) {
  AuxStatus &= ~AuxDrq;
  AuxStatus |= AuxIntrq;
  Status &= ~(StatusDrq | StatusBusy);
  Status |= extraStatus;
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
  Selected.MotorOn = true;
  MotorTimer->start(MotorOffMs);
}

void TSystemFdc::RestartRunningMotorTimer() {
  if (MotorTimer->isActive()) MotorTimer->start(MotorOffMs);
}

void TSystemFdc::ShowSelectedLight(const TDriveLight& light) {
  if (Selected.ActivityPanel) Selected.ActivityPanel->showLight(light);
}

// ------------------------------------------------------------------- drives

void TSystemFdc::SelectDrive(int drive) {
  ShowSelectedLight(DriveLightOff);
  Selected = Drives[drive];
  Selected.MotorOn = false;
}

void TSystemFdc::SetSides(int drive, int32_t value) {
  if (ValidDrive(drive)) Drives[drive].Sides = value;
}

void TSystemFdc::SetTracks(int drive, int32_t value) {
  if (ValidDrive(drive)) Drives[drive].Tracks = value;
}

void TSystemFdc::SetSectors(int drive, int32_t value) {
  if (ValidDrive(drive)) Drives[drive].Sectors = value;
}

void TSystemFdc::SetSectorBytes(int drive, int32_t value) {
  if (ValidDrive(drive)) Drives[drive].SectorBytes = value;
}

void TSystemFdc::SetGeometry(int drive, const TDriveGeometry& geometry) {
  SetSides(drive, geometry.Sides);
  SetTracks(drive, geometry.Tracks);
  SetSectors(drive, geometry.Sectors);
  SetSectorBytes(drive, geometry.SectorBytes);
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

  struct stat st {};
  if (path.empty() || (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))) {
    record.ImageName.clear();
    record.ImageSize = 0;
    if (panel) panel->setHint("");
    return TImageResult::NoImage;
  }

  // Only measured here; the image is opened again for each transfer.
  TImageFile file;
  if (!file.Open(path)) {
    ImageError = file.ErrorText();
    return TImageResult::Refused;
  }
  const int64_t size = file.Size();
  if (size < 0 || size > std::numeric_limits<int32_t>::max()) {
    ImageError = size < 0 ? std::strerror(errno) : "too large for a floppy image";
    return TImageResult::Refused;
  }
  if (path != record.ImageName || size != record.ImageSize) {
    record.DiskChanged = true;
    const uint8_t selectBit = drive == 0 ? ControlSelect0 : ControlSelect1;
    if (DriveControl & selectBit) Selected.DiskChanged = true;
    record.ImageName = path;
    record.ImageSize = int32_t(size);
  }
  // Also when the same image is set again: the drive holds it, so it shows.
  if (panel) {
    panel->setEnabled(true);
    panel->setHint(path);
  }
  return TImageResult::Attached;
}
