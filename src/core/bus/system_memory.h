#pragma once
// The memory of the emulated computer on the 20-bit physical bus: RAM of
// 64 KB to 1 MB with a boot ROM of 4 to 32 KB overlaying the lowest addresses
// for reads while it is switched on.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TSystemMemory {
 public:
  TSystemMemory() = default;

  // Every memory cycle of the processor and the DMA engine lands here, so both
  // stay inline with the plain RAM access tested first.
  uint8_t ReadByte(uint32_t address) const {
    // Plain RAM (above the ROM while it is on, below the RAM size) in one
    // unsigned compare; both decoding modes address it directly.
    if (address - PlainRamStart_ < PlainRamLength_) [[likely]]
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
  void SetFullAdressDecode(bool value) {
    FullAdressDecode_ = value;
    ++Generation_;
  }
  void SetRomSize(const std::string& text);
  void SetRamSize(const std::string& text);
  void SetRomImageFile(const std::string& path);
  // Loading throws std::system_error (carrying the path and the system's
  // reason) when the file cannot be opened or read; what was read stays.
  bool LoadRomImage();
  bool LoadBinaryToRam(const std::string& path);
  // Loads an Intel HEX file at its physical addresses, with the rules of
  // LoadBinaryToRam (ROM off, nothing started). Every record is checked
  // first: a bad file or data beyond the RAM throws TIntelHexError with its
  // line and loads nothing. `start` receives the file's start address record
  // (20 bits, empty without one).
  bool LoadIntelHexToRam(const std::string& path, std::optional<uint32_t>* start = nullptr);

  // Changes whenever the layout changes (sizes, ROM on or off, decoding), so
  // a processor caching host pointers to pages knows to rebuild them.
  uint32_t Generation() const { return Generation_; }
  // The host bytes of the 4 KB physical page at `start` when every read (or
  // write) there reaches plain RAM; nullptr when the page needs ReadByte or
  // WriteByte. Valid until Generation() changes.
  const uint8_t* ReadablePage(uint32_t start) const {
    return start >= PlainRamStart_ && start + kPageSize <= RamSize_ ? Ram.data() + start : nullptr;
  }
  uint8_t* WritablePage(uint32_t start) {
    return start + kPageSize <= RamSize_ ? Ram.data() + start : nullptr;
  }
  static constexpr uint32_t kPageSize = 4096;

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
  friend struct TMemoryStateAccess;  // memory_state.cpp: a saved machine's memory
  bool RomEnabled_ = false;
  bool ReloadOnEnable_ = false;
  bool FullAdressDecode_ = true;
  uint32_t RamSize_ = 0;
  uint32_t RomSize_ = 0;
  // The RAM that reads answer without the ROM overlay: [start, start+length).
  uint32_t PlainRamStart_ = 0;
  uint32_t PlainRamLength_ = 0;
  uint32_t Generation_ = 0;
  void UpdatePlainRam() {
    ++Generation_;
    PlainRamStart_ = RomEnabled_ ? RomSize_ : 0;
    PlainRamLength_ = RamSize_ > PlainRamStart_ ? RamSize_ - PlainRamStart_ : 0;
  }
  std::string RomImageFile_;
  bool LastLoadSucceeded_ = false;
};
