#include <ostream>

#include "runner.h"
#include "settings/system_settings.h"

TMachineConfig ReadMachineConfig(const std::string& path, std::ostream& warnings) {
  TMachineConfig config;
  // Only reads: the store writes nothing back unless something was changed.
  // A missing file is no problem, just the defaults.
  TSystemSettings settings(path);
  if (!settings.LoadProblem().empty()) {
    // The run must never silently differ from the configuration the user
    // believes in.
    warnings << "kestrel-run: warning: " << settings.LoadProblem() << "; using the default machine\n";
    return config;
  }
  config.RomSize = settings.ReadString("Memory", "RomSize", config.RomSize);
  config.RamSize = settings.ReadString("Memory", "RamSize", config.RamSize);
  config.ReloadOnEnable = settings.ReadBoolean("Memory", "ReloadOnEnable", config.ReloadOnEnable);
  config.FullAdressDecode = settings.ReadBoolean("Memory", "FullAdressDecode", config.FullAdressDecode);
  // Whether the stored image can be loaded is found out when it is loaded.
  config.RomImageFile = settings.ReadString("Memory", "RomImageFile", "");
  config.UseCrLf = settings.ReadBoolean("Terminal", "UseCRLF", config.UseCrLf);
  for (int d = 0; d < 2; ++d) config.Drives[d] = ReadDriveSettings(settings, d);
  return config;
}
