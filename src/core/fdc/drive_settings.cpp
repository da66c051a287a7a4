/*
 * Reads a floppy drive's geometry and image name from that drive's settings section and checks the
 * geometry; a geometry that fails the check leaves the defaults in place along with a German
 * message saying why. ApplyDriveSettings then hands geometry and image to the controller.
 */
#include "fdc/drive_settings.h"

// Any drive number other than 1, including negative ones, maps to "Fdd0".
std::string DriveSection(int drive) { return drive == 1 ? "Fdd1" : "Fdd0"; }

namespace {

std::string GeometryText(const TDriveGeometry& g) {
  return std::to_string(g.Sides) + (g.Sides == 1 ? " Seite, " : " Seiten, ") + std::to_string(g.Tracks) +
         " Spuren, " + std::to_string(g.Sectors) + " Sektoren zu " + std::to_string(g.SectorBytes) + " Bytes";
}

}  // namespace

TDriveSettings ReadDriveSettings(TSystemSettings& settings, int drive) {
  const std::string section = DriveSection(drive);
  TDriveSettings result;
  TDriveGeometry stored;
  // Each key falls back to the TDriveGeometry default, so a missing key keeps only that field's
  // default while the others are still read.
  stored.Sides = settings.ReadInteger(section, "Sides", stored.Sides);
  stored.Tracks = settings.ReadInteger(section, "Tracks", stored.Tracks);
  stored.Sectors = settings.ReadInteger(section, "Sectors", stored.Sectors);
  stored.SectorBytes = settings.ReadInteger(section, "SectorBytes", stored.SectorBytes);
  // An empty text means the stored geometry passes; otherwise result.Geometry is left at its
  // defaults, which the message then names.
  const std::string problem = GeometryProblemGerman(stored);
  if (problem.empty()) {
    result.Geometry = stored;
  } else {
    result.GeometryMessage = "Laufwerk " + std::to_string(drive) + " (" + section +
                             "): die gespeicherte Geometrie " + GeometryText(stored) +
                             " ist nicht verwendbar (" + problem + "); es gilt die Vorgabe " +
                             GeometryText(result.Geometry) + ".";
  }
  result.ImageFile = settings.ReadString(section, "ImageFile", "");
  return result;
}

TSystemFdc::TImageResult ApplyDriveSettings(TSystemFdc& fdc, int drive, const TDriveSettings& settings) {
  // A geometry that breaks the rule is refused and the drive keeps its own;
  // those from ReadDriveSettings and the runner's command line always pass.
  fdc.SetGeometry(drive, settings.Geometry);
  return fdc.SetImageFile(drive, settings.ImageFile);
}
