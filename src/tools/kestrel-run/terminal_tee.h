#pragma once
// The runner's end of serial channel 0 with the real terminal beside it:
// every transmitted byte goes to standard output unchanged (through the stdio
// terminal) and is also interpreted by a TSystemTerminal, whose screen the
// runner can print at the end and whose log it can write. Bytes the terminal
// answers on its own (the identify reply to ESC Z) join the typed input, so
// the program reads them as a user's keys.

#include <cstdint>
#include <string>

#include "bus/devices.h"
#include "stdio_terminal.h"
#include "terminal/system_terminal.h"

class TTerminalTee : public TTerminalPort {
 public:
  TTerminalTee(TStdioTerminal& serial, TSystemTerminal& screen) : Serial(serial), Screen(screen) {}

  void WriteChar(uint8_t value) override;
  uint8_t KeyAvailable() override { return Serial.KeyAvailable(); }
  uint8_t ReadKey() override { return Serial.ReadKey(); }

  // True when something was sent and the last byte was not a line feed, so
  // text printed after the run has to start a new line.
  bool OutputEndsMidLine() const { return Written && LastByte != '\n'; }

 private:
  TStdioTerminal& Serial;
  TSystemTerminal& Screen;
  bool Written = false;
  uint8_t LastByte = 0;
};

// The 24 screen rows (trailing blanks trimmed), one line each, then
// "cursor ROW COLUMN" with the 1-based cursor position.
std::string ScreenDump(const TSystemTerminal& screen);
