#pragma once
// The stored settings of a floppy drive: section "Fdd0" or "Fdd1" with the
// keys "Sides", "Tracks", "Sectors", "SectorBytes" and "ImageFile".

#include <string>

#include "fdc/system_fdc.h"
#include "settings/system_settings.h"

struct TDriveSettings {
  TDriveGeometry Geometry;  // defaults 2, 80, 9, 512
  std::string ImageFile;    // as stored; may name a file that is gone
  // Set when the stored geometry breaks the geometry rule and Geometry holds
  // the defaults instead: a German message with the drive, the stored values,
  // the reason and the defaults.
  std::string GeometryMessage;
};

// "Fdd0" for drive 0, "Fdd1" for drive 1.
std::string DriveSection(int drive);

// Reads a drive's settings as integers with their defaults, as the machine
// does at start-up; a stored geometry that is not usable gives the defaults
// and GeometryMessage. Writes nothing: the stored values stay for the user
// to mend.
TDriveSettings ReadDriveSettings(TSystemSettings& settings, int drive);

// Hands a drive's geometry and image to the controller.
TSystemFdc::TImageResult ApplyDriveSettings(TSystemFdc& fdc, int drive, const TDriveSettings& settings);
