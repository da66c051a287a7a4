/*
 * Tests give the port decoder this controller so they can compare its log with the one register
 * access a port should reach, and can tell an untouched controller by an empty log. Each read
 * constant differs from the others, so the returned byte also shows which register answered.
 */
#pragma once
// A floppy controller stand-in that logs every register access and answers
// each read register with its own byte, and a machine built around it.

#include <string>
#include <vector>

#include "test_support.h"

class TRecordingFdc : public TFdcBus {
 public:
  // The five read values differ from each other and from the 0xFF that the tests expect from
  // unmapped ports, so a wrong mapping shows in the returned byte as well as in the log.
  static constexpr uint8_t kStatus = 0xA0, kTrack = 0xA1, kSector = 0xA2, kData = 0xA3, kAux = 0xA4;

  uint8_t ReadStatus() override { return Read("ReadStatus", kStatus); }
  void WriteCommand(uint8_t v) override { Write("WriteCommand", v); }
  uint8_t ReadTrackRegister() override { return Read("ReadTrackRegister", kTrack); }
  void WriteTrackRegister(uint8_t v) override { Write("WriteTrackRegister", v); }
  uint8_t ReadSectorRegister() override { return Read("ReadSectorRegister", kSector); }
  void WriteSectorRegister(uint8_t v) override { Write("WriteSectorRegister", v); }
  uint8_t ReadData() override { return Read("ReadData", kData); }
  void WriteData(uint8_t v) override { Write("WriteData", v); }
  uint8_t ReadAuxStatus() override { return Read("ReadAuxStatus", kAux); }
  void WriteDriveControl(uint8_t v) override { Write("WriteDriveControl", v); }

  std::vector<std::string> Log;

 private:
  uint8_t Read(const char* name, uint8_t value) {
    Log.emplace_back(name);
    return value;
  }
  void Write(const char* name, uint8_t value) {
    // Writes log the name and the value in decimal, so writing 90 to the command register logs
    // "WriteCommand 90".
    Log.push_back(std::string(name) + " " + std::to_string(value));
  }
};

struct TRecordingMachine {
  TSystemMemory Memory;
  TRecordingFdc Fdc;
  TTestTerminal Terminal;
  // Members are built in declaration order, so Memory, Fdc and Terminal exist before InOut and Cpu
  // take them.
  TSystemInOut InOut{Memory, Fdc, Terminal};
  TZ180Cpu Cpu{Memory, InOut};

  TRecordingMachine() {
    Memory.SetRamSize("64KB");
    Memory.SetRomSize("8KB");
  }
};
