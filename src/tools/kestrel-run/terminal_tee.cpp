#include "terminal_tee.h"

std::string ScreenDump(const TSystemTerminal& screen) {
  std::string dump;
  for (int row = 1; row <= TSystemTerminal::Rows; ++row) dump += screen.RowText(row) + "\n";
  dump += "cursor " + std::to_string(screen.CursorRow()) + " " + std::to_string(screen.CursorColumn()) + "\n";
  return dump;
}
