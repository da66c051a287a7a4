#pragma once
// The devices the external I/O bus reaches. The floppy controller and the
// terminal implement these; tests and the headless runner supply their own.

#include <cstdint>

// Register interface of the floppy disk controller at ports 0x70-0x74, 0x78.
class TFdcBus {
 public:
  virtual ~TFdcBus() = default;
  virtual uint8_t ReadStatus() = 0;
  virtual void WriteCommand(uint8_t value) = 0;
  virtual uint8_t ReadTrackRegister() = 0;
  virtual void WriteTrackRegister(uint8_t value) = 0;
  virtual uint8_t ReadSectorRegister() = 0;
  virtual void WriteSectorRegister(uint8_t value) = 0;
  virtual uint8_t ReadData() = 0;
  virtual void WriteData(uint8_t value) = 0;
  virtual uint8_t ReadAuxStatus() = 0;
  virtual void WriteDriveControl(uint8_t value) = 0;
};

// No floppy controller attached: its registers read high like any
// undecoded address and writes vanish.
class TNoFdc : public TFdcBus {
 public:
  uint8_t ReadStatus() override { return 0xFF; }
  void WriteCommand(uint8_t) override {}
  uint8_t ReadTrackRegister() override { return 0xFF; }
  void WriteTrackRegister(uint8_t) override {}
  uint8_t ReadSectorRegister() override { return 0xFF; }
  void WriteSectorRegister(uint8_t) override {}
  uint8_t ReadData() override { return 0xFF; }
  void WriteData(uint8_t) override {}
  uint8_t ReadAuxStatus() override { return 0xFF; }
  void WriteDriveControl(uint8_t) override {}
};

// The far end of serial channel 0: the terminal.
class TTerminalPort {
 public:
  virtual ~TTerminalPort() = default;
  virtual void WriteChar(uint8_t value) = 0;
  // 0xFF when a byte is waiting, 0x00 otherwise.
  virtual uint8_t KeyAvailable() = 0;
  virtual uint8_t ReadKey() = 0;
};
