#pragma once
// The memory of the emulated computer on the 20-bit physical bus: RAM of
// 64 KB to 1 MB with a boot ROM of 4 to 32 KB overlaying the lowest addresses
// for reads while it is switched on.

#include <cstdint>
#include <string>
#include <vector>

class TSystemMemory {
 public:
  TSystemMemory() = default;

  // Every memory cycle of the processor and the DMA engine lands here, so both
  // stay inline with the plain RAM access tested first.
  uint8_t ReadByte(uint32_t address) const {
    // Below the RAM size both decoding modes address the RAM directly.
    if (address < RamSize_ && (!RomEnabled_ || address >= RomSize_)) [[likely]]
      return Ram[address];
    if (RomEnabled_ && address < RomSize_) return Rom[address];
    if (FullAdressDecode_) return 0xFF;
    // Partial decoding: the RAM repeats through the address space. With no RAM
    // at all nothing answers.
    return RamSize_ ? Ram[address & (RamSize_ - 1)] : 0xFF;
  }

  void WriteByte(uint32_t address, uint8_t value) {
    if (address < RamSize_) [[likely]]
      Ram[address] = value;
    else if (!FullAdressDecode_ && RamSize_)
      Ram[address & (RamSize_ - 1)] = value;
  }

  // Size texts as stored in the configuration ("4KB" ... "32KB", "64KB" ...
  // "1024KB"); anything else maps to the default size.
  static uint32_t RomSizeFromText(const std::string& text);
  static uint32_t RamSizeFromText(const std::string& text);

  void SetRomEnabled(bool value);
  void SetReloadOnEnable(bool value) { ReloadOnEnable_ = value; }
  void SetFullAdressDecode(bool value) { FullAdressDecode_ = value; }
  void SetRomSize(const std::string& text);
  void SetRamSize(const std::string& text);
  void SetRomImageFile(const std::string& path);
  // Loading throws std::system_error (carrying the path and the system's
  // reason) when the file cannot be opened or read; what was read stays.
  bool LoadRomImage();
  bool LoadBinaryToRam(const std::string& path);

  uint32_t RamSize() const { return RamSize_; }
  uint32_t RomSize() const { return RomSize_; }
  bool RomEnabled() const { return RomEnabled_; }
  bool ReloadOnEnable() const { return ReloadOnEnable_; }
  bool FullAdressDecode() const { return FullAdressDecode_; }
  bool LastLoadSucceeded() const { return LastLoadSucceeded_; }
  const std::string& RomImageFile() const { return RomImageFile_; }

  std::vector<uint8_t> Ram;
  std::vector<uint8_t> Rom;

 private:
  bool RomEnabled_ = false;
  bool ReloadOnEnable_ = false;
  bool FullAdressDecode_ = true;
  uint32_t RamSize_ = 0;
  uint32_t RomSize_ = 0;
  std::string RomImageFile_;
  bool LastLoadSucceeded_ = false;
};
