#include "fdc/drive_settings.h"

std::string DriveSection(int drive) { return drive == 1 ? "Fdd1" : "Fdd0"; }

TDriveSettings ReadDriveSettings(TSystemSettings& settings, int drive) {
  const std::string section = DriveSection(drive);
  TDriveSettings result;
  TDriveGeometry& g = result.Geometry;
  g.Sides = settings.ReadInteger(section, "Sides", g.Sides);
  g.Tracks = settings.ReadInteger(section, "Tracks", g.Tracks);
  g.Sectors = settings.ReadInteger(section, "Sectors", g.Sectors);
  g.SectorBytes = settings.ReadInteger(section, "SectorBytes", g.SectorBytes);
  result.ImageFile = settings.ReadString(section, "ImageFile", "");
  return result;
}

TSystemFdc::TImageResult ApplyDriveSettings(TSystemFdc& fdc, int drive, const TDriveSettings& settings) {
  fdc.SetGeometry(drive, settings.Geometry);
  return fdc.SetImageFile(drive, settings.ImageFile);
}
