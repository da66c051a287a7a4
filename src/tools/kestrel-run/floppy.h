#pragma once
// The drive options of kestrel-run: floppy images and geometry, the hard
// disk's image, and the clock the floppy controller's timers run on.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "fdc/system_fdc.h"

struct TFloppyOptions {
  std::array<std::optional<std::string>, 2> Image;        // --fdd0, --fdd1
  std::array<std::optional<TDriveGeometry>, 2> Geometry;  // --fdd0-geometry, --fdd1-geometry
  std::optional<std::string> HddImage;                    // --hdd: the hard disk, switched on
  // --deterministic[=HZ]: timers on emulated time at HZ clock cycles per second.
  std::optional<uint64_t> DeterministicHz;
};

constexpr uint64_t DefaultDeterministicHz = 18'432'000;

// The floppy options' texts as the command line gave them.
struct TFloppyTexts {
  std::array<std::optional<std::string>, 2> Image;
  std::array<std::optional<std::string>, 2> Geometry;
  std::optional<std::string> HddImage;
  std::optional<std::string> ClockRate;  // the text after "--deterministic=", if any
  bool Deterministic = false;
};

// Checks the texts and fills `options`; false with `error` saying what is wrong.
bool ResolveFloppyOptions(const TFloppyTexts& texts, TFloppyOptions& options, std::string& error);

// "SIDES,TRACKS,SECTORS,BYTES": sides 1 or 2, tracks and sectors 1 to 255,
// sector bytes 128, 256, 512 or 1024.
bool ParseGeometry(const std::string& text, TDriveGeometry& geometry, std::string& error);

// Help text lines for the options above (floppy drives and hard disk).
const char* FloppyUsageText();
