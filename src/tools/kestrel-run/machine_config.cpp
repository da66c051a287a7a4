#include <filesystem>

#include "runner.h"
#include "settings/system_settings.h"

TMachineConfig ReadMachineConfig(const std::string& path) {
  TMachineConfig config;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return config;
  // Only reads: the store writes nothing back unless something was changed.
  TSystemSettings settings(path);
  config.RomSize = settings.ReadString("Memory", "RomSize", config.RomSize);
  config.RamSize = settings.ReadString("Memory", "RamSize", config.RamSize);
  config.ReloadOnEnable = settings.ReadBoolean("Memory", "ReloadOnEnable", config.ReloadOnEnable);
  config.FullAdressDecode = settings.ReadBoolean("Memory", "FullAdressDecode", config.FullAdressDecode);
  // A stored image that no longer exists counts as none, as in the desktop
  // program (which would also clear the key; the runner leaves the file alone).
  const std::string rom = settings.ReadString("Memory", "RomImageFile", "");
  if (!rom.empty() && std::filesystem::is_regular_file(rom, ec)) config.RomImageFile = rom;
  config.UseCrLf = settings.ReadBoolean("Terminal", "UseCRLF", config.UseCrLf);
  for (int d = 0; d < 2; ++d) config.Drives[d] = ReadDriveSettings(settings, d);
  return config;
}
