#pragma once
// The floppy side of kestrel-run: the drive options, the controller with its
// drives, and the clock its millisecond timers run on.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "fdc/drive_settings.h"
#include "fdc/system_fdc.h"
#include "host/virtual_clock.h"

struct TFloppyOptions {
  std::array<std::optional<std::string>, 2> Image;        // --fdd0, --fdd1
  std::array<std::optional<TDriveGeometry>, 2> Geometry;  // --fdd0-geometry, --fdd1-geometry
  // --deterministic[=HZ]: timers on emulated time at HZ clock cycles per second.
  std::optional<uint64_t> DeterministicHz;
};

constexpr uint64_t DefaultDeterministicHz = 18'432'000;

// Takes one floppy option. `value` is the text after "=", if any; `takeValue`
// fetches the option's value (from "=" or the next argument). False when
// `name` is no floppy option; otherwise `error` is empty or says what is wrong.
bool ParseFloppyOption(const std::string& name, const std::optional<std::string>& value,
                       const std::function<bool(std::string&)>& takeValue, TFloppyOptions& options,
                       std::string& error);

// "SIDES,TRACKS,SECTORS,BYTES": sides 1 or 2, tracks and sectors 1 to 255,
// sector bytes 128, 256, 512 or 1024.
bool ParseGeometry(const std::string& text, TDriveGeometry& geometry, std::string& error);

// Help text lines for the options above.
const char* FloppyUsageText();

// The controller with its drives, set up from the stored settings changed by
// the options, and its clock, advanced between the processor's time slices.
class TFloppyRig {
 public:
  explicit TFloppyRig(const TFloppyOptions& options);

  // Puts the drives' geometry and images in place. An image named on the
  // command line that does not exist is an error (false, written to
  // `errors`); one that cannot be opened for reading and writing leaves the
  // drive empty and is reported on `errors` too, but is no error.
  bool Setup(const std::array<TDriveSettings, 2>& stored, std::ostream& errors);

  // Brings the clock up to now: emulated time from the total of clock cycles
  // when deterministic, else host time since the rig was made.
  void Advance(uint64_t totalClocks);

  TSystemFdc& Fdc() { return Controller; }

 private:
  TFloppyOptions Options;
  TVirtualClock Clock;
  TSystemFdc Controller{Clock};
  uint64_t HostStartMs;
};
