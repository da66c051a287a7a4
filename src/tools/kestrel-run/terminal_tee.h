#pragma once
// The terminal's screen as text, printed by `--screen` after a run.

#include <string>

#include "terminal/system_terminal.h"

// The 24 screen rows (trailing blanks trimmed), one line each, then
// "cursor ROW COLUMN" with the 1-based cursor position.
std::string ScreenDump(const TSystemTerminal& screen);
