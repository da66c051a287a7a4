#pragma once
// The external I/O bus: decodes the full 16-bit port address of every I/O
// cycle and carries the serial and DMA handshake lines.

#include <cstdint>

#include "bus/devices.h"
#include "bus/system_memory.h"

class TSystemHdd;

class TSystemInOut {
 public:
  TSystemInOut(TSystemMemory& memory, TFdcBus& fdc, TTerminalPort& terminal)
      : Memory(memory), Fdc(fdc), Terminal(terminal) {}

  // The hard disk controller, at ports 0x60-0x67 while it is switched on
  // and holds an image; nullptr (the default) for none. Not owned.
  void AttachHdd(TSystemHdd* hdd) { Hdd = hdd; }

  uint8_t ReadPort(uint16_t port);
  void WritePort(uint16_t port, uint8_t value);

  void Asci0Transmit(uint8_t value) { Terminal.WriteChar(value); }
  bool Asci0ReceiveReady() { return Terminal.KeyAvailable() == 0xFF; }
  uint8_t Asci0Receive() { return Terminal.ReadKey(); }
  void Asci1Transmit(uint8_t) {}
  bool Asci1ReceiveReady() const { return Asci1Ready; }
  uint8_t Asci1Receive() {
    Asci1Ready = false;
    return Asci1Buffer;
  }

  bool Dreq0() const { return false; }
  bool Dreq1() const { return false; }
  void Tend0() {}
  void Tend1() {}

 private:
  TSystemMemory& Memory;
  TFdcBus& Fdc;
  TTerminalPort& Terminal;
  TSystemHdd* Hdd = nullptr;
  uint8_t Asci1Buffer = 0;
  bool Asci1Ready = false;
};
