/*
 * Moves the hard disk's two stored keys between the Hdd section and THddSettings, and hands them
 * to the controller.
 */
#include "hdd/hdd_settings.h"

#include "settings/system_settings.h"

THddSettings ReadHddSettings(TSystemSettings& settings) {
  THddSettings hdd;
  hdd.Enabled = settings.ReadBoolean(HddSection, "Enabled", false);
  hdd.ImageFile = settings.ReadString(HddSection, "ImageFile", "");
  return hdd;
}

void WriteHddSettings(TSystemSettings& settings, const THddSettings& hdd) {
  settings.WriteBoolean(HddSection, "Enabled", hdd.Enabled);
  settings.WriteString(HddSection, "ImageFile", hdd.ImageFile);
}

// Enabling comes first; the returned result is only that of setting the image.
TSystemHdd::TImageResult ApplyHddSettings(TSystemHdd& hdd, const THddSettings& settings) {
  hdd.SetEnabled(settings.Enabled);
  return hdd.SetImageFile(settings.ImageFile);
}
