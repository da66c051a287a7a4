#pragma once
// The terminal as a plain value: every cell, the cursor, the attributes and
// the parser in the middle of a sequence, the keys not yet taken and the
// line options. Logging is the host's business and stays as it is.

#include <array>
#include <cstdint>
#include <string>

#include "terminal/system_terminal.h"

struct TTerminalState {
  template <typename T>
  using TGrid = std::array<std::array<T, TSystemTerminal::Columns>, TSystemTerminal::Rows>;
  TGrid<uint8_t> Chars{};
  TGrid<TFontStyles> Styles{};
  TGrid<TCellColour> Foregrounds{};
  TGrid<TCellColour> Backgrounds{};
  std::array<uint64_t, TSystemTerminal::Rows> RowLines{};
  uint64_t NextRowLine = 1;
  int32_t CursorRow = 1;     // 1..Rows
  int32_t CursorColumn = 1;  // 1..Columns
  uint8_t CursorGlyph = '_';
  bool CursorPhase = true;
  std::string KeyboardQueue;  // oldest first
  bool UseCrLf = false;
  bool LocalEcho = false;
  TCellColour CurrentForeground = TerminalColors::Black;
  TCellColour CurrentBackground = TerminalColors::White;
  TFontStyles CurrentStyle = StyleNone;
  TSystemTerminal::TParserState ParserState = TSystemTerminal::TParserState::Normal;
  int32_t Param1 = 0;
  int32_t Param2 = 0;
  int32_t PendingRow = 0;
};

TTerminalState CaptureTerminalState(const TSystemTerminal& terminal);
void ApplyTerminalState(TSystemTerminal& terminal, const TTerminalState& state);
