// The floppy controller driven by any sequence of register accesses, clock
// advances and drive setting changes, against a small image in a scratch
// folder whose length rarely fits the geometry. The image never changes size;
// the sanitizers catch any fault in the controller itself.

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fdc/system_fdc.h"
#include "fuzz_check.h"
#include "host/virtual_clock.h"

namespace {

namespace fs = std::filesystem;

// Creates a unique scratch folder once per process, on /dev/shm when it is writable and in the
// system temp directory otherwise. Removal is registered at exit, and the path of disk.img inside
// the folder is returned for every input.
const std::string& ImagePath() {
  static const std::string path = [] {
    const fs::path base = access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "kestrel-fuzz-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    // A static, so the captureless atexit callback can name the folder without capturing it.
    static std::string folder = pattern;
    atexit([] {
      std::error_code ec;
      fs::remove_all(folder, ec);
    });
    return folder + "/disk.img";
  }();
  return path;
}

// Returns -1 when stat fails, so a vanished image fails the final size check instead of matching.
int64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

TDriveGeometry PickGeometry(FuzzedDataProvider& input) {
  // Half the time a size comes from this list, otherwise any value from -2 to 70000.
  static constexpr std::array<int32_t, 7> kSectorBytes{128, 256, 512, 1024, 0, 1, 3};
  TDriveGeometry g;
  g.Sides = input.ConsumeIntegralInRange<int32_t>(0, 3);
  g.Tracks = input.ConsumeIntegralInRange<int32_t>(0, 90);
  g.Sectors = input.ConsumeIntegralInRange<int32_t>(0, 30);
  g.SectorBytes = input.ConsumeBool() ? input.PickValueInArray(kSectorBytes)
                                      : input.ConsumeIntegralInRange<int32_t>(-2, 70000);
  return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string& path = ImagePath();
  // Up to 12 KB; with trunc the file is rewritten for each input, so no earlier input's writes
  // carry over.
  const int64_t imageBytes = input.ConsumeIntegralInRange<int64_t>(0, 12 * 1024);
  {
    // The scope closes the stream, so the bytes are flushed before the controller opens the file.
    std::vector<char> bytes(size_t(imageBytes), char(0xE5));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }

  TVirtualClock clock;
  TSystemFdc fdc(clock);
  fdc.SetGeometry(0, PickGeometry(input));
  // Attaching drive 0 must succeed whatever the geometry; drive 1 may share the same file, and its
  // result is not checked.
  FUZZ_CHECK(fdc.SetImageFile(0, path) == TSystemFdc::TImageResult::Attached);
  if (input.ConsumeBool()) {
    fdc.SetGeometry(1, PickGeometry(input));
    fdc.SetImageFile(1, path);
  }

  while (input.remaining_bytes() > 0) {
    // Taken before the selector, so every action uses one value byte even when it ignores it.
    const uint8_t value = input.ConsumeIntegral<uint8_t>();
    switch (input.ConsumeIntegralInRange<int>(0, 13)) {
      case 0: fdc.WriteCommand(value); break;
      case 1: fdc.WriteTrackRegister(value); break;
      case 2: fdc.WriteSectorRegister(value); break;
      case 3: fdc.WriteDriveControl(value); break;
      case 4: fdc.WriteData(value); break;
      case 5: (void)fdc.ReadData(); break;
      case 6: (void)fdc.ReadStatus(); break;
      case 7: (void)fdc.ReadAuxStatus(); break;
      case 8: clock.Advance(value); break;
      case 9: clock.Advance(uint64_t(value) * 16); break;
      // A transfer: the data register served while DRQ asks, as a program
      // polls it, for up to a few sectors.
      case 10:
      case 11:
        // Capped at 4096 iterations, so a DRQ that never drops cannot hang the run; bit 0 of value
        // chooses writing or reading.
        for (int i = 0; i < 4096 && (fdc.ReadAuxStatus() & fdcbits::AuxDrq); ++i) {
          if (value & 1)
            fdc.WriteData(uint8_t(i));
          else
            (void)fdc.ReadData();
          // One clock tick at i = 0, 64, 128 and so on.
          if ((i & 63) == 0) clock.Advance(1);
        }
        break;
      case 12: fdc.SetGeometry(value & 1, PickGeometry(input)); break;
      // Bit 0 chooses the drive; bit 1 chooses the image path or an empty name.
      case 13: fdc.SetImageFile(value & 1, (value & 2) ? path : std::string()); break;
    }
  }
  // Gives any pending operation time to finish before the size is checked.
  clock.Advance(10000);
  FUZZ_CHECK(FileSize(path) == imageBytes);
  return 0;
}
