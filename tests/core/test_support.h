#pragma once
// A small machine for core tests: 64 KB RAM, no ROM, a floppy stand-in that
// records nothing and a terminal stand-in that collects output and feeds keys.

#include <deque>
#include <initializer_list>
#include <string>

#include "bus/system_inout.h"
#include "bus/system_memory.h"
#include "cpu/z180_cpu.h"

class TNullFdc : public TFdcBus {
 public:
  uint8_t ReadStatus() override { return 0x00; }
  void WriteCommand(uint8_t) override {}
  uint8_t ReadTrackRegister() override { return 0x00; }
  void WriteTrackRegister(uint8_t) override {}
  uint8_t ReadSectorRegister() override { return 0x00; }
  void WriteSectorRegister(uint8_t) override {}
  uint8_t ReadData() override { return 0x00; }
  void WriteData(uint8_t) override {}
  uint8_t ReadAuxStatus() override { return 0x00; }
  void WriteDriveControl(uint8_t) override {}
};

class TTestTerminal : public TTerminalPort {
 public:
  void WriteChar(uint8_t value) override { Output.push_back(char(value)); }
  uint8_t KeyAvailable() override { return Keys.empty() ? 0x00 : 0xFF; }
  uint8_t ReadKey() override {
    if (Keys.empty()) return 0;
    const uint8_t k = Keys.front();
    Keys.pop_front();
    return k;
  }
  std::string Output;
  std::deque<uint8_t> Keys;
};

struct TTestMachine {
  TSystemMemory Memory;
  TNullFdc Fdc;
  TTestTerminal Terminal;
  TSystemInOut InOut{Memory, Fdc, Terminal};
  TZ180Cpu Cpu{Memory, InOut};

  TTestMachine() {
    Memory.SetRamSize("64KB");
    Memory.SetRomSize("8KB");
  }

  // Pokes bytes at a physical address.
  void Load(uint32_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) Memory.WriteByte(address++, b);
  }
};
