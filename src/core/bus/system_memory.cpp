/*
 * Sets the sizes, the ROM switch and the contents of the emulated RAM and ROM, and loads images
 * into them. Every change to the layout ends in UpdatePlainRam, which recomputes the plain-RAM
 * window for ReadByte and bumps the generation that page caches watch. Loaders clear
 * LastLoadSucceeded_ first and set it only at their end. A throw from a file read therefore leaves
 * it false.
 */
#include "bus/system_memory.h"

#include <algorithm>

#include "bus/intel_hex.h"
#include "bus/regular_file.h"

namespace {

// Reads up to `size` bytes from the start of `path` into `target`; bytes
// beyond a shorter file keep their contents. Throws with the path and the
// system's reason when the file cannot be opened or read; what was read
// before a failure stays in `target`.
void ReadFileInto(const std::string& path, uint8_t* target, size_t size) {
  // The temporary closes its file at the end of the statement. The count of bytes read is dropped,
  // so a short file is not an error.
  TRegularFile(path).Read(target, size);
}

}  // namespace

uint32_t TSystemMemory::RomSizeFromText(const std::string& text) {
  if (text == "4KB") return 4096;
  if (text == "8KB") return 8192;
  if (text == "16KB") return 16384;
  if (text == "32KB") return 32768;
  // Any other text, including an empty one, gives the 8 KB default.
  return 8192;
}

uint32_t TSystemMemory::RamSizeFromText(const std::string& text) {
  if (text == "64KB") return 65536;
  if (text == "128KB") return 131072;
  if (text == "256KB") return 262144;
  if (text == "512KB") return 524288;
  if (text == "1024KB") return 1048576;
  return 65536;
}

void TSystemMemory::SetRomEnabled(bool value) {
  RomEnabled_ = value;
  UpdatePlainRam();
  // Reloading happens after the layout update. LoadRomImage may throw, and it leaves the ROM on.
  if (value && ReloadOnEnable_) LoadRomImage();
}

void TSystemMemory::SetRomSize(const std::string& text) {
  const uint32_t size = RomSizeFromText(text);
  if (size == RomSize_) return;
  // resize keeps the bytes up to the new size and zero-fills any growth.
  Rom.resize(size, 0);
  RomSize_ = size;
  UpdatePlainRam();
}

void TSystemMemory::SetRamSize(const std::string& text) {
  const uint32_t size = RamSizeFromText(text);
  if (size == RamSize_) return;
  Ram.resize(size, 0);
  RamSize_ = size;
  UpdatePlainRam();
}

void TSystemMemory::SetRomImageFile(const std::string& path) {
  RomImageFile_ = path;
  LoadRomImage();
}

bool TSystemMemory::LoadRomImage() {
  LastLoadSucceeded_ = false;
  if (RomImageFile_.empty()) {
    // With no file name, the ROM is zeroed but its switch is left as it was.
    std::fill(Rom.begin(), Rom.end(), 0);
    return false;
  }
  ReadFileInto(RomImageFile_, Rom.data(), Rom.size());
  // A successful load also switches the ROM on.
  RomEnabled_ = true;
  UpdatePlainRam();
  LastLoadSucceeded_ = true;
  return true;
}

bool TSystemMemory::LoadBinaryToRam(const std::string& path) {
  LastLoadSucceeded_ = false;
  if (path.empty()) {
    std::fill(Ram.begin(), Ram.end(), 0);
    return false;
  }
  ReadFileInto(path, Ram.data(), Ram.size());
  RomEnabled_ = false;
  UpdatePlainRam();
  LastLoadSucceeded_ = true;
  return true;
}

bool TSystemMemory::LoadIntelHexToRam(const std::string& path, std::optional<uint32_t>* start) {
  LastLoadSucceeded_ = false;
  // RamSize_ is the limit handed to the reader. The copy below relies on every block lying inside
  // the RAM.
  const TIntelHexImage image = ReadIntelHexFile(path, RamSize_);
  if (start) *start = image.StartAddress;
  for (const TIntelHexBlock& block : image.Blocks)
    std::copy(block.Bytes.begin(), block.Bytes.end(), Ram.begin() + block.Address);
  RomEnabled_ = false;
  UpdatePlainRam();
  LastLoadSucceeded_ = true;
  return true;
}
