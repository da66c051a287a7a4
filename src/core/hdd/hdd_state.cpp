/*
 * Copies the hard disk controller's private working state into a THddState and back, through
 * THddStateAccess, a friend of TSystemHdd that reads and writes its members directly. Enums travel
 * as their uint8_t values. The image travels by name and sector count. The open file and the light
 * timer travel as flags and a remaining time, which Apply turns back into an open file and a
 * running timer.
 */
#include "hdd/hdd_state.h"

struct THddStateAccess {
  static THddState Capture(const TSystemHdd& h) {
    THddState s;
    s.Regs = h.Regs;
    s.Enabled = h.Enabled;
    s.EightBit = h.EightBit;
    s.Standby = h.Standby;
    s.Heads = h.Heads;
    s.SectorsPerTrack = h.SectorsPerTrack;
    s.Phase = uint8_t(h.Phase);
    s.Pending = uint8_t(h.Pending);
    s.Command = uint8_t(h.Command);
    s.BusyUntil = h.BusyUntil;
    s.Remaining = h.Remaining;
    s.Sector = h.Sector;
    s.PendingError = h.PendingError;
    s.BufferPos = h.BufferPos;
    s.Buffer = h.Buffer;
    s.Accessed = h.Accessed;
    s.ImageName = h.Image.Name;
    s.ImageSectors = h.Image.Sectors;
    s.FileOpen = h.File.IsOpen();
    // Only a write command opens the image for writing, so the command alone tells which access to
    // restore.
    s.FileForWriting = h.Command == TSystemHdd::TCommand::Write;
    s.LightTimerMs = h.LightTimer->remainingTime();
    return s;
  }

  static void Apply(TSystemHdd& h, const THddState& s) {
    h.LightTimer->stop();
    h.File.Close();
    // The card goes in before the registers because SetImageFile may call Reset, which would
    // overwrite every value set below it.
    h.SetImageFile(s.ImageName);
    h.Regs = s.Regs;
    h.Enabled = s.Enabled;
    h.EightBit = s.EightBit;
    h.Standby = s.Standby;
    h.Heads = s.Heads;
    h.SectorsPerTrack = s.SectorsPerTrack;
    h.Phase = TSystemHdd::TPhase(s.Phase);
    h.Pending = TSystemHdd::TPending(s.Pending);
    h.Command = TSystemHdd::TCommand(s.Command);
    h.BusyUntil = s.BusyUntil;
    h.Remaining = s.Remaining;
    h.Sector = s.Sector;
    h.PendingError = s.PendingError;
    h.BufferPos = s.BufferPos;
    h.Buffer = s.Buffer;
    h.Accessed = s.Accessed;
    // A card that will not open again fails the command's next sector as a
    // vanished image does.
    if (s.FileOpen && !h.Image.Name.empty()) h.OpenForCommand(s.FileForWriting);
    // A negative time means the timer was not running, so it stays stopped.
    if (s.LightTimerMs >= 0) h.LightTimer->start(s.LightTimerMs);
    h.ShowPanel();
  }
};

THddState CaptureHddState(const TSystemHdd& hdd) { return THddStateAccess::Capture(hdd); }

void ApplyHddState(TSystemHdd& hdd, const THddState& state) { THddStateAccess::Apply(hdd, state); }
