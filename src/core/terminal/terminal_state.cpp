/*
 * Turns a TSystemTerminal into a plain TTerminalState value and back. Both directions go through
 * TTerminalStateAccess, which reads or writes the terminal's trailing-underscore members one field
 * at a time. The two free functions at the end are thin entry points that forward to it.
 */
#include "terminal/terminal_state.h"

struct TTerminalStateAccess {
  static TTerminalState Capture(const TSystemTerminal& t) {
    TTerminalState s;
    s.Chars = t.Chars_;
    s.Styles = t.Styles_;
    s.Foregrounds = t.Foregrounds_;
    s.Backgrounds = t.Backgrounds_;
    s.RowLines = t.RowLines_;
    s.NextRowLine = t.NextRowLine_;
    s.CursorRow = t.CursorRow_;
    s.CursorColumn = t.CursorColumn_;
    s.CursorGlyph = t.CursorGlyph_;
    s.CursorPhase = t.CursorPhase_;
    // The key queue is copied through iterators, so the oldest-first order carries over into the
    // string without the two needing to be the same container type.
    s.KeyboardQueue.assign(t.KeyboardQueue_.begin(), t.KeyboardQueue_.end());
    s.UseCrLf = t.UseCrLf_;
    s.LocalEcho = t.LocalEcho_;
    s.CurrentForeground = t.CurrentForeground_;
    s.CurrentBackground = t.CurrentBackground_;
    s.CurrentStyle = t.CurrentStyle_;
    s.ParserState = t.ParserState_;
    s.Param1 = t.Param1_;
    s.Param2 = t.Param2_;
    s.PendingRow = t.PendingRow_;
    return s;
  }

  // Mirrors Capture member for member: a field added to one list and not the other would be lost
  // on a capture-then-apply round trip. The state is assigned over the live terminal as it stands,
  // with no range checks on cursor or parser values.
  static void Apply(TSystemTerminal& t, const TTerminalState& s) {
    t.Chars_ = s.Chars;
    t.Styles_ = s.Styles;
    t.Foregrounds_ = s.Foregrounds;
    t.Backgrounds_ = s.Backgrounds;
    t.RowLines_ = s.RowLines;
    t.NextRowLine_ = s.NextRowLine;
    t.CursorRow_ = s.CursorRow;
    t.CursorColumn_ = s.CursorColumn;
    t.CursorGlyph_ = s.CursorGlyph;
    t.CursorPhase_ = s.CursorPhase;
    t.KeyboardQueue_.assign(s.KeyboardQueue.begin(), s.KeyboardQueue.end());
    t.UseCrLf_ = s.UseCrLf;
    t.LocalEcho_ = s.LocalEcho;
    t.CurrentForeground_ = s.CurrentForeground;
    t.CurrentBackground_ = s.CurrentBackground;
    t.CurrentStyle_ = s.CurrentStyle;
    t.ParserState_ = s.ParserState;
    t.Param1_ = s.Param1;
    t.Param2_ = s.Param2;
    t.PendingRow_ = s.PendingRow;
  }
};

TTerminalState CaptureTerminalState(const TSystemTerminal& terminal) {
  return TTerminalStateAccess::Capture(terminal);
}

void ApplyTerminalState(TSystemTerminal& terminal, const TTerminalState& state) {
  TTerminalStateAccess::Apply(terminal, state);
}
