#include "run_start.h"

#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <system_error>

#include "bus/intel_hex.h"
#include "fdc/drive_settings.h"
#include "hdd/hdd_settings.h"
#include "settings/system_settings.h"

void TRunInputs::AddFile(const std::string& what, const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) Inputs.push_back({what, info.st_dev, info.st_ino});
}

void TRunInputs::AddDescriptor(const std::string& what, int fd) {
  struct stat info {};
  if (fd >= 0 && ::fstat(fd, &info) == 0) Inputs.push_back({what, info.st_dev, info.st_ino});
}

std::string TRunInputs::Find(dev_t device, ino_t inode) const {
  for (const TInput& input : Inputs)
    if (input.Device == device && input.Inode == inode) return input.What;
  return {};
}

namespace {

constexpr const char* Name = "kestrel-run: ";

// The ROM image of the command line, else the stored one. Only the first
// must load; a stored one that cannot is a warning, as the desktop program
// starts without it too (though silently when the file is gone).
bool LoadRom(TSystemMemory& memory, const TRunOptions& options, const std::string& storedRom,
             std::ostream& errors, TRunInputs& inputs) {
  const std::string& path = options.RomFile ? *options.RomFile : storedRom;
  if (path.empty()) return true;
  try {
    memory.SetRomImageFile(path);
  } catch (const std::system_error& e) {
    if (options.RomFile) {
      errors << Name << e.what() << "\n";
      return false;
    }
    errors << Name << "warning: the ROM image stored in Kestrel.xml cannot be used (" << e.what()
           << "); running without a ROM image\n";
    memory.SetRomImageFile("");
    return true;
  }
  inputs.AddFile("the ROM image", path);
  return true;
}

// The --hex files, every one read and checked before any is loaded. As with
// --ram the ROM goes off, unless --rom asks for it: then the ROM boots with
// the files' bytes in the RAM beneath and beside it.
bool LoadHexFiles(TSystemMemory& memory, const TRunOptions& options, std::ostream& errors,
                  TRunInputs& inputs) {
  std::vector<TIntelHexImage> images;
  for (const std::string& path : options.HexFiles) {
    try {
      images.push_back(ReadIntelHexFile(path, memory.RamSize()));
    } catch (const std::system_error& e) {
      errors << Name << e.what() << "\n";
      return false;
    }
    inputs.AddFile("the Intel HEX file \"" + path + "\"", path);
  }
  for (const TIntelHexImage& image : images)
    for (const TIntelHexBlock& block : image.Blocks)
      std::copy(block.Bytes.begin(), block.Bytes.end(), memory.Ram.begin() + block.Address);
  if (!images.empty() && !options.RomFile) memory.SetRomEnabled(false);
  return true;
}

// The hard disk of --hdd must work; the stored one was set up with the
// settings.
bool StartHdd(TSystemHdd& hdd, const TFloppyOptions& floppy, std::ostream& errors, TRunInputs& inputs) {
  if (const auto& path = floppy.HddImage) {
    switch (hdd.SetImageFile(*path)) {
      case TSystemHdd::TImageResult::Attached: break;
      case TSystemHdd::TImageResult::NoImage:
        errors << Name << "hard disk image \"" << *path << "\" does not exist\n";
        return false;
      case TSystemHdd::TImageResult::Refused:
        errors << Name << "hard disk image \"" << *path << "\" cannot be used: " << hdd.ImageErrorText() << "\n";
        return false;
    }
  }
  if (!hdd.ImageName().empty()) inputs.AddFile("the hard disk image", hdd.ImageName());
  const std::string why = hdd.ProtectionReason();
  if (!why.empty())
    errors << Name << "warning: hard disk image \"" << hdd.ImageName() << "\" is write-protected: " << why
           << "\n";
  return true;
}

}  // namespace

bool StartMachine(TMachine& machine, const TRunOptions& options, const std::string& settingsFile,
                  std::ostream& errors, TRunInputs& inputs, const TMachineState* state) {
  TSystemSettings settings(settingsFile);
  settings.SetReadOnly();
  inputs.AddFile("the settings file", settingsFile);
  // The run must never silently differ from the configuration the user
  // believes in.
  if (!settings.LoadProblem().empty())
    errors << Name << "warning: " << settings.LoadProblem() << "; using the default machine\n";

  if (options.RomSize) settings.WriteString("Memory", "RomSize", *options.RomSize);
  if (options.RamSize) settings.WriteString("Memory", "RamSize", *options.RamSize);
  // Loaded below, where a ROM named on the command line can stop the run.
  const std::string storedRom = settings.ReadString("Memory", "RomImageFile", "");
  settings.WriteString("Memory", "RomImageFile", "");
  inputs.AddFile("the ROM image in Kestrel.xml", storedRom);
  // The program's own "Terminal.log" is left alone: the runner logs to --log.
  settings.WriteBoolean("Terminal", "Loggin", false);
  const TFloppyOptions& floppy = options.Floppy;
  for (int d = 0; d < 2; ++d) {
    const std::string section = DriveSection(d);
    if (const auto& g = floppy.Geometry[d]) {
      settings.WriteInteger(section, "Sides", g->Sides);
      settings.WriteInteger(section, "Tracks", g->Tracks);
      settings.WriteInteger(section, "Sectors", g->Sectors);
      settings.WriteInteger(section, "SectorBytes", g->SectorBytes);
    }
    // A stored image is the user's disk even where it cannot be used now.
    inputs.AddFile("the image of drive " + std::to_string(d) + " in Kestrel.xml",
                   settings.ReadString(section, "ImageFile", ""));
    // Set below, where an image named on the command line must work.
    if (floppy.Image[d]) settings.WriteString(section, "ImageFile", "");
  }
  inputs.AddFile("the hard disk image in Kestrel.xml", ReadHddSettings(settings).ImageFile);
  if (floppy.HddImage) WriteHddSettings(settings, {true, ""});  // the image set below

  const TMachineStart start = ApplyStoredSettings(machine, settings, nullptr, nullptr);
  for (const std::string& problem : start.Problems) errors << Name << "warning: " << problem << "\n";
  for (const TMachineStart::TDriveProblem& drive : start.DriveProblems)
    if (!drive.Reason.empty())
      errors << Name << "warning: " << drive.ImageFile << ": " << drive.Reason << "\n";
  if (!start.HddProblem.Reason.empty())
    errors << Name << "warning: " << start.HddProblem.ImageFile << ": " << start.HddProblem.Reason << "\n";

  TSystemMemory& memory = machine.Memory();
  if (state) {
    // The saved machine replaces the stored one, ROM bytes and disks
    // included; of the settings only what an option names is laid over it.
    ApplyMachineState(machine, *state);
    if (options.RomSize) memory.SetRomSize(*options.RomSize);
    if (options.RamSize) memory.SetRamSize(*options.RamSize);
    for (int d = 0; d < 2; ++d)
      if (const auto& g = floppy.Geometry[d]) machine.Fdc().SetGeometry(d, *g);
  }
  if (!LoadRom(memory, options, state ? std::string() : storedRom, errors, inputs)) return false;
  if (options.RamFile) {
    try {
      memory.LoadBinaryToRam(*options.RamFile);
    } catch (const std::system_error& e) {
      errors << Name << e.what() << "\n";
      return false;
    }
    inputs.AddFile("the RAM image", *options.RamFile);
  }
  if (!LoadHexFiles(memory, options, errors, inputs)) return false;

  TSystemFdc& fdc = machine.Fdc();
  for (int d = 0; d < 2; ++d) {
    if (floppy.Image[d]) {
      const std::string& path = *floppy.Image[d];
      switch (fdc.SetImageFile(d, path)) {
        case TSystemFdc::TImageResult::Attached: break;
        case TSystemFdc::TImageResult::NoImage:
          errors << Name << "floppy image \"" << path << "\" does not exist\n";
          return false;
        case TSystemFdc::TImageResult::Refused:
          errors << Name << "floppy image \"" << path << "\" cannot be used: " << fdc.ImageErrorText()
                 << "\n";
          return false;
      }
    }
    const std::string& image = fdc.Drive(d).ImageName;
    if (!image.empty()) inputs.AddFile("the image of drive " + std::to_string(d), image);
    // The run goes on with the disk only read; the user learns why writes fail.
    const std::string why = WriteProtectionReason(fdc.Drive(d));
    if (!why.empty())
      errors << Name << "warning: floppy image \"" << image << "\" in drive " << d
             << " is write-protected: " << why << "\n";
  }
  return StartHdd(machine.Hdd(), floppy, errors, inputs);
}
