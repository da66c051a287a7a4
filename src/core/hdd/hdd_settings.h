#pragma once
// The stored settings of the hard disk in "Kestrel.xml":
//
//   <Hdd>
//     <Enabled Value="False"/>   switched on ("True") or off (the default)
//     <ImageFile Value="..."/>   the card's image; empty for none
//   </Hdd>
//
// Read at start-up by ApplyStoredSettings (machine/machine.h), which forgets
// a stored image whose file is gone, as it does the floppies'.

#include <string>

#include "hdd/system_hdd.h"

class TSystemSettings;

struct THddSettings {
  bool Enabled = false;
  std::string ImageFile;  // as stored; may name a file that is gone
};

inline constexpr const char* HddSection = "Hdd";

// Reads the section with its defaults; writes nothing.
THddSettings ReadHddSettings(TSystemSettings& settings);
// Stores both keys.
void WriteHddSettings(TSystemSettings& settings, const THddSettings& hdd);
// Switches the controller on or off and hands it the image; the result is
// the image's (NoImage for an empty path).
TSystemHdd::TImageResult ApplyHddSettings(TSystemHdd& hdd, const THddSettings& settings);
