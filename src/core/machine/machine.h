#pragma once
// The emulated computer as one object: system memory, floppy controller,
// hard disk controller, external I/O bus, processor and terminal, made and
// torn down in a fixed order, and the start-up that hands the stored
// settings to them.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bus/devices.h"
#include "bus/system_inout.h"
#include "bus/system_memory.h"
#include "cpu/z180_cpu.h"
#include "fdc/system_fdc.h"
#include "hdd/system_hdd.h"
#include "host/drive_indicator.h"
#include "host/host_timer.h"
#include "terminal/system_terminal.h"

class TSystemSettings;

class TMachine {
 public:
  // Creates SystemMemory, SystemFdc, SystemHdd, SystemInOut, Z180Cpu and
  // SystemTerminal in this order. The drive controllers take their timers
  // from `timers`, which must outlive the machine. Serial channel 0 reaches the terminal,
  // or `serialLine` when one is given (the headless runner's standard input
  // and output, which passes the bytes on to the terminal itself); the line
  // must outlive the machine.
  explicit TMachine(THostTimerFactory& timers, TTerminalPort* serialLine = nullptr);
  // Destroys Z180Cpu, SystemInOut, SystemHdd, SystemFdc, SystemMemory,
  // SystemTerminal.
  ~TMachine();
  TMachine(const TMachine&) = delete;
  TMachine& operator=(const TMachine&) = delete;

  TSystemMemory& Memory() { return *SystemMemory; }
  TSystemFdc& Fdc() { return *SystemFdc; }
  TSystemHdd& Hdd() { return *SystemHdd; }
  TSystemInOut& InOut() { return *SystemInOut; }
  TZ180Cpu& Cpu() { return *Z180Cpu; }
  TSystemTerminal& Terminal() { return *SystemTerminal; }

 private:
  // The bus is wired before the terminal exists (it is made last), so serial
  // channel 0 reaches it through this line, which is dead until then.
  class TTerminalLine : public TTerminalPort {
   public:
    void WriteChar(uint8_t value) override {
      if (Terminal) Terminal->WriteChar(value);
    }
    uint8_t KeyAvailable() override { return Terminal ? Terminal->KeyAvailable() : 0x00; }
    uint8_t ReadKey() override { return Terminal ? Terminal->ReadKey() : 0x00; }
    TSystemTerminal* Terminal = nullptr;
  };

  TTerminalLine TerminalLine;
  std::unique_ptr<TSystemMemory> SystemMemory;
  std::unique_ptr<TSystemFdc> SystemFdc;
  std::unique_ptr<TSystemHdd> SystemHdd;
  std::unique_ptr<TSystemInOut> SystemInOut;
  std::unique_ptr<TZ180Cpu> Z180Cpu;
  std::unique_ptr<TSystemTerminal> SystemTerminal;
};

// Slow-run pace: "Emulation"/"SlowRunSpeed" 0..3 name 1, 2, 5 and 10 steps per
// second; any other value counts as 0.
inline constexpr int32_t DefaultSlowRunSpeed = 2;
int32_t NormalizedSlowRunSpeed(int32_t speed);
int SlowRunInterval(int32_t speed);  // ms: 1000, 500, 200 or 100
// Run without a brake ("Emulation"/"RunFlatOut"): off unless stored as on.
inline constexpr const char* RunFlatOutKey = "RunFlatOut";

// What the front panel keeps from the start-up.
struct TMachineStart {
  bool RomAtReset = false;                     // the boot ROM image was read
  int32_t SlowRunSpeed = DefaultSlowRunSpeed;  // as stored (not normalised)
  bool RunFlatOut = false;
  // Files that exist but could not be used (path and the system's reason)
  // and stored drive geometries replaced by the defaults; the rest of the
  // settings is applied all the same.
  std::vector<std::string> Problems;
  // The same for each drive's image: the drive starts empty. Apart from
  // Problems, so the front panel can show them at the drive without
  // holding up the start.
  struct TDriveProblem {
    std::string ImageFile;
    std::string Reason;  // empty: the drive had no problem
  };
  std::array<TDriveProblem, 2> DriveProblems;
  // The same for the hard disk's image: the drive starts without one.
  TDriveProblem HddProblem;
};

// Applies the stored settings to a new machine: memory sizes and options,
// the boot ROM image, the terminal options, both drives (with their status
// panels, which may be null) and reads the slow-run speed and Run's brake.
// A stored ROM or disk image path whose file no longer exists is emptied in
// the settings.
// The hard disk ("Hdd", see hdd/hdd_settings.h) gets `panelHdd` (may be
// null) and its stored image is forgotten the same way.
TMachineStart ApplyStoredSettings(TMachine& machine, TSystemSettings& settings, TDriveIndicator* panelFdd0,
                                  TDriveIndicator* panelFdd1, TDriveIndicator* panelHdd = nullptr);
