/*
 * Builds the machine's devices, takes them down, and at start-up hands the stored settings to
 * them. The constructor makes memory and both drive controllers before the I/O bus that refers to
 * them, then the processor over memory and bus, and the terminal last, reached until then through
 * TerminalLine. ApplyStoredSettings reads each settings section in turn and gathers what could not
 * be used into TMachineStart instead of stopping. Two small helpers turn the stored slow-run speed
 * into a step interval.
 */
#include "machine/machine.h"

#include <exception>

#include "fdc/drive_settings.h"
#include "fdc/image_file.h"
#include "hdd/hdd_settings.h"
#include "settings/system_settings.h"

TMachine::TMachine(THostTimerFactory& timers, TTerminalPort* serialLine) {
  SystemMemory = std::make_unique<TSystemMemory>();
  SystemFdc = std::make_unique<TSystemFdc>(timers);
  SystemHdd = std::make_unique<TSystemHdd>(timers);
  SystemInOut =
      std::make_unique<TSystemInOut>(*SystemMemory, *SystemFdc, serialLine ? *serialLine : TerminalLine);
  SystemInOut->AttachHdd(SystemHdd.get());
  Z180Cpu = std::make_unique<TZ180Cpu>(*SystemMemory, *SystemInOut);
  // The processor's clock times the controller's data bytes.
  SystemFdc->SetClockSource([cpu = Z180Cpu.get()] { return cpu->ClockNow(); });
  SystemHdd->SetClockSource([cpu = Z180Cpu.get()] { return cpu->ClockNow(); });
  SystemTerminal = std::make_unique<TSystemTerminal>();
  TerminalLine.Terminal = SystemTerminal.get();
}

TMachine::~TMachine() {
  SystemFdc->SetClockSource(nullptr);
  SystemHdd->SetClockSource(nullptr);
  // The processor goes first because it refers to memory and bus, the bus before the controllers
  // it refers to.
  Z180Cpu.reset();
  SystemInOut.reset();
  SystemHdd.reset();
  SystemFdc.reset();
  SystemMemory.reset();
  // The line is unhooked before the terminal it points to is destroyed.
  TerminalLine.Terminal = nullptr;
  SystemTerminal.reset();
}

// Anything outside 0..3, say 7 or -1, falls back to 0.
int32_t NormalizedSlowRunSpeed(int32_t speed) { return speed >= 0 && speed <= 3 ? speed : 0; }

int SlowRunInterval(int32_t speed) {
  static constexpr int Intervals[] = {1000, 500, 200, 100};
  // The index is always 0..3 after normalising: speed 2 gives 200 ms, speed 9 gives 1000 ms.
  return Intervals[NormalizedSlowRunSpeed(speed)];
}

namespace {

// A stored path whose file is gone is forgotten, in the settings too. One
// that is there but unusable (a symbolic link loop, a folder that may not be
// searched) is kept, and its loader reports why.
std::string ExistingPathOrEmpty(TSystemSettings& settings, const std::string& section,
                                const std::string& key) {
  std::string path = settings.ReadString(section, key, "");
  // An empty path means nothing is stored and is not checked.
  if (!path.empty() && PathIsMissing(path)) {
    settings.WriteString(section, key, "");
    path.clear();
  }
  return path;
}

}  // namespace

TMachineStart ApplyStoredSettings(TMachine& machine, TSystemSettings& settings, TDriveIndicator* panelFdd0,
                                  TDriveIndicator* panelFdd1, TDriveIndicator* panelHdd) {
  TMachineStart start;
  TSystemMemory& memory = machine.Memory();
  // Each read falls back to the given default when the key is missing or its text does not parse.
  memory.SetRomSize(settings.ReadString("Memory", "RomSize", "8KB"));
  memory.SetRamSize(settings.ReadString("Memory", "RamSize", "64KB"));
  memory.SetReloadOnEnable(settings.ReadBoolean("Memory", "ReloadOnEnable", false));
  memory.SetFullAdressDecode(settings.ReadBoolean("Memory", "FullAdressDecode", true));

  const std::string romPath = ExistingPathOrEmpty(settings, "Memory", "RomImageFile");
  try {
    // An empty path reaches the memory too.
    memory.SetRomImageFile(romPath);
  } catch (const std::exception& error) {
    // The file is there but unreadable: the ROM stays off, the rest goes on.
    start.Problems.push_back(error.what());
  }
  // Taken from the memory's own record of its last load.
  start.RomAtReset = memory.LastLoadSucceeded();

  TSystemTerminal& terminal = machine.Terminal();
  terminal.SetUseCrLf(settings.ReadBoolean("Terminal", "UseCRLF", false));
  terminal.SetLocalEcho(settings.ReadBoolean("Terminal", "LocalEcho", false));
  terminal.SetLogging(settings.ReadBoolean("Terminal", "Loggin", false));

  TDriveIndicator* const panels[2] = {panelFdd0, panelFdd1};
  for (int drive = 0; drive < 2; ++drive) {
    TSystemFdc& fdc = machine.Fdc();
    // The panel is attached before the image is applied, so the controller has it while it handles
    // that image.
    fdc.SetActivityPanel(drive, panels[drive]);
    TDriveSettings stored = ReadDriveSettings(settings, drive);
    // A replaced geometry is only reported; the drive is still set up with the defaults.
    if (!stored.GeometryMessage.empty()) start.Problems.push_back(stored.GeometryMessage);
    // The existence-checked path replaces whatever ReadDriveSettings put there.
    stored.ImageFile = ExistingPathOrEmpty(settings, DriveSection(drive), "ImageFile");
    // Only a refused image is recorded, with the controller's reason; the drive starts empty.
    if (ApplyDriveSettings(fdc, drive, stored) == TSystemFdc::TImageResult::Refused)
      start.DriveProblems[drive] = {stored.ImageFile, fdc.ImageErrorText()};
  }

  TSystemHdd& hdd = machine.Hdd();
  hdd.SetActivityPanel(panelHdd);
  THddSettings storedHdd = ReadHddSettings(settings);
  storedHdd.ImageFile = ExistingPathOrEmpty(settings, HddSection, "ImageFile");
  // Same handling as the floppies: a refused image is recorded with its path and reason.
  if (ApplyHddSettings(hdd, storedHdd) == TSystemHdd::TImageResult::Refused)
    start.HddProblem = {storedHdd.ImageFile, hdd.ImageErrorText()};

  // Kept as stored; NormalizedSlowRunSpeed is applied only when the speed is used.
  start.SlowRunSpeed = settings.ReadInteger("Emulation", "SlowRunSpeed", DefaultSlowRunSpeed);
  start.RunFlatOut = settings.ReadBoolean("Emulation", RunFlatOutKey, false);
  return start;
}
