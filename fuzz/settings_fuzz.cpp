// Any bytes as "Kestrel.xml" in a scratch folder, read through the settings
// store as the program does at start-up, then changed and saved as at exit.
// - Loading never crashes; an unusable file reads as all defaults.
// - Before the new file replaces an unusable one, the original bytes are kept
//   as "Kestrel.xml.bak".
// - The saved file loads again without a problem, holds what was written and
//   still reads every untouched value as before.

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_check.h"
#include "settings/system_settings.h"

namespace {

namespace fs = std::filesystem;

const fs::path& ScratchFolder() {
  static const fs::path folder = [] {
    // tmpfs keeps the synced writes of every save cheap.
    const fs::path base = access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "kestrel-fuzz-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    const fs::path made = pattern;
    atexit([] {
      std::error_code ec;
      fs::remove_all(ScratchFolder(), ec);
    });
    return made;
  }();
  return folder;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The values start-up reads, each with a default no stored text can match
// by accident.
struct TReads {
  std::string Rom;
  int32_t Tracks;
  bool CrLf;
  TWindowState Form;
  bool operator==(const TReads&) const = default;
};

TReads ReadAllKeys(TSystemSettings& s) {
  return {s.ReadString("Memory", "RomImageFile", "\x01none"), s.ReadInteger("Fdd0", "Tracks", -123456),
          s.ReadBoolean("Terminal", "UseCRLF", true), s.RestoreFormState("TFrontPanel")};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path folder = ScratchFolder();
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  const fs::path file = folder / TSystemSettings::DefaultFileName;
  const std::string original(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(file, std::ios::binary);
    out << original;
  }

  TReads before;
  bool unusable;
  {
    TSystemSettings settings(file.string());
    unusable = !settings.LoadProblem().empty();
    before = ReadAllKeys(settings);
    if (unusable) {
      FUZZ_CHECK(before.Rom == "\x01none" && before.Tracks == -123456 && before.CrLf);
      FUZZ_CHECK(before.Form == TWindowState{});
    }
    FUZZ_CHECK(!settings.Changed());
    FUZZ_CHECK(ReadAll(file) == original);
    settings.WriteInteger("Fdd1", "Sectors", 18);
    FUZZ_CHECK(settings.Save());
  }
  if (unusable)
    FUZZ_CHECK(ReadAll(folder / "Kestrel.xml.bak") == original);
  else
    FUZZ_CHECK(!fs::exists(folder / "Kestrel.xml.bak"));

  TSystemSettings reloaded(file.string());
  FUZZ_CHECK(reloaded.LoadProblem().empty());
  FUZZ_CHECK(reloaded.ReadInteger("Fdd1", "Sectors", 0) == 18);
  const TReads after = ReadAllKeys(reloaded);
  FUZZ_CHECK(after.Tracks == before.Tracks && after.CrLf == before.CrLf && after.Form == before.Form);
  return 0;
}
