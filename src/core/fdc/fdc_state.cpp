/*
 * Copies the floppy controller's registers, transfer progress, both drive records and the
 * remaining times of its three timers into a TFdcState, and puts such a state back. Apply first
 * stops the timers and closes the open image. It then sets each drive's geometry and image before
 * the registers, reopens the selected drive's image when a transfer was open, restarts the timers
 * and redraws the drive lights.
 */
#include "fdc/fdc_state.h"

struct TFdcStateAccess {
  static TFdcState Capture(const TSystemFdc& f) {
    TFdcState s;
    s.Status = f.Status;
    s.Track = f.Track;
    s.TargetTrack = f.TargetTrack;
    s.Sector = f.Sector;
    s.Data = f.Data;
    s.ByteCount = f.ByteCount;
    s.AuxStatus = f.AuxStatus;
    s.DriveControl = f.DriveControl;
    s.StepIn = f.StepIn;
    s.MultiSector = f.MultiSector;
    s.ReadActive = f.ReadActive;
    s.WriteActive = f.WriteActive;
    s.IntrqClearOnCommand = f.IntrqClearOnCommand;
    s.TypeIStatus = f.TypeIStatus;
    s.WriteCommandGiven = f.WriteCommandGiven;
    s.Accessed = f.Accessed;
    for (size_t n = 0; n < 2; ++n) {
      const TDriveRecord& r = f.Drives[n];
      s.Drives[n].Geometry = r.Geometry();
      s.Drives[n].ImageName = r.ImageName;
      s.Drives[n].ImageSize = r.ImageSize;
      s.Drives[n].DiskChanged = r.DiskChanged;
    }
    s.SelectedIndex = f.SelectedIndex;
    s.MotorOn = f.MotorOn;
    s.DiskChanged = f.DiskChanged;
    // Only whether an image was open is kept, not the open file; Apply reopens it by the selected
    // drive's name.
    s.TransferOpen = f.OpenImage.IsOpen();
    s.Position = f.Position;
    s.TransferLimit = f.TransferLimit;
    s.ByteDeadline = f.ByteDeadline;
    s.Pending = uint8_t(f.Pending);
    // Apply restarts a timer only when this value is 0 or more.
    s.CommandTimerMs = f.CommandTimer->remainingTime();
    s.MotorTimerMs = f.MotorTimer->remainingTime();
    s.LedTimerMs = f.LedTimer->remainingTime();
    return s;
  }

  static void Apply(TSystemFdc& f, const TFdcState& s) {
    // Whatever runs now ends quietly: no light or timer of it survives.
    f.CommandTimer->stop();
    f.MotorTimer->stop();
    f.LedTimer->stop();
    f.OpenImage.Close();
    f.ReadActive = f.WriteActive = false;
    // Geometry and image go in before the registers, so any register these calls change is
    // overwritten below by the captured value.
    for (int n = 0; n < 2; ++n) {
      const TFdcDriveState& d = s.Drives[size_t(n)];
      f.SetGeometry(n, d.Geometry);
      f.SetImageFile(n, d.ImageName);
      // Set after SetImageFile, so the captured flag replaces whatever loading the image left
      // there.
      f.Drives[size_t(n)].DiskChanged = d.DiskChanged;
    }
    f.Status = s.Status;
    f.Track = s.Track;
    f.TargetTrack = s.TargetTrack;
    f.Sector = s.Sector;
    f.Data = s.Data;
    f.ByteCount = s.ByteCount;
    f.AuxStatus = s.AuxStatus;
    f.DriveControl = s.DriveControl;
    f.StepIn = s.StepIn;
    f.MultiSector = s.MultiSector;
    f.ReadActive = s.ReadActive;
    f.WriteActive = s.WriteActive;
    f.IntrqClearOnCommand = s.IntrqClearOnCommand;
    f.TypeIStatus = s.TypeIStatus;
    f.WriteCommandGiven = s.WriteCommandGiven;
    f.Accessed = s.Accessed;
    f.SelectedIndex = s.SelectedIndex;
    f.MotorOn = s.MotorOn;
    f.DiskChanged = s.DiskChanged;
    f.Position = s.Position;
    f.TransferLimit = s.TransferLimit;
    f.ByteDeadline = s.ByteDeadline;
    // Pending is kept as its underlying byte and cast back here.
    f.Pending = TSystemFdc::TPending(s.Pending);
    // A SelectedIndex below 0 means no drive is selected, and then no image is reopened.
    if (s.TransferOpen && s.SelectedIndex >= 0) {
      const TDriveRecord& drive = f.Drives[size_t(s.SelectedIndex)];
      // An image that will not open again makes the next byte fail as a
      // vanished image does while a transfer runs.
      if (!drive.ImageName.empty())
        f.OpenImage.Open(drive.ImageName,
                         s.WriteCommandGiven ? TImageFile::TAccess::ReadWrite : TImageFile::TAccess::Read);
    }
    if (s.CommandTimerMs >= 0) f.CommandTimer->start(s.CommandTimerMs);
    if (s.MotorTimerMs >= 0) f.MotorTimer->start(s.MotorTimerMs);
    if (s.LedTimerMs >= 0) f.LedTimer->start(s.LedTimerMs);
    // Every light goes off first; the selected drive shows read or write only if the reopen above
    // succeeded.
    for (int n = 0; n < 2; ++n)
      if (TDriveIndicator* panel = f.Drives[size_t(n)].ActivityPanel) panel->showLight(DriveLightOff);
    if (f.OpenImage.IsOpen()) f.ShowSelectedLight(s.WriteCommandGiven ? DriveLightWrite : DriveLightRead);
  }
};

TFdcState CaptureFdcState(const TSystemFdc& fdc) { return TFdcStateAccess::Capture(fdc); }

void ApplyFdcState(TSystemFdc& fdc, const TFdcState& state) { TFdcStateAccess::Apply(fdc, state); }
