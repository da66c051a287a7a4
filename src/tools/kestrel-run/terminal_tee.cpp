/*
 * Sends each byte to the stdio terminal first, then to the interpreting screen, and moves the
 * screen's own replies into the typed keys; ScreenDump prints rows and cursor.
 */
#include "terminal_tee.h"

void TTerminalTee::WriteChar(uint8_t value) {
  Serial.WriteChar(value);
  Written = true;
  LastByte = value;
  Screen.WriteChar(value);
  while (Screen.KeyAvailable()) Serial.Type(std::string(1, char(Screen.ReadKey())));
}

std::string ScreenDump(const TSystemTerminal& screen) {
  std::string dump;
  for (int row = 1; row <= TSystemTerminal::Rows; ++row) dump += screen.RowText(row) + "\n";
  dump += "cursor " + std::to_string(screen.CursorRow()) + " " + std::to_string(screen.CursorColumn()) + "\n";
  return dump;
}
