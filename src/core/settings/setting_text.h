#pragma once
// Setting values are stored as text. These functions turn that text into
// values and back; the window-state record is the one structured value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "true" or "false" in any letter case; anything else is no Boolean.
std::optional<bool> ParseBoolean(std::string_view text);
const char* FormatBoolean(bool value);  // "True" or "False"

// Decimal text with an optional sign that fits 32 bits, nothing around it.
std::optional<int32_t> ParseInteger(std::string_view text);

enum class TWindowShowState : uint8_t { Normal = 0, Minimized = 1, Maximized = 2 };

struct TWindowBounds {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TWindowBounds&) const = default;
};

// Where a window was and how it was shown when it closed. RestoredBounds are
// the bounds a maximized window returns to when it leaves that state.
struct TWindowState {
  TWindowBounds Bounds;
  TWindowBounds RestoredBounds;
  TWindowShowState ShowState = TWindowShowState::Normal;
  bool operator==(const TWindowState&) const = default;
};

// The record: nine fields of six upper-case hex digits (left, top, width,
// height, the four restored bounds, the show state), 54 characters in all.
inline constexpr size_t WindowStateRecordLength = 54;

// Values outside 0 .. 0xFFFFFF do not fit a field: negative coordinates (a
// window partly off the left or top of the screen) become 0, larger ones the
// largest field value.
std::string FormatWindowState(const TWindowState& state);

// Anything other than exactly 54 hex digits is no record. A show-state field
// other than 1 or 2 reads as normal.
std::optional<TWindowState> ParseWindowState(std::string_view record);

// What a window does with a restored record: a maximized window first takes
// its restored bounds in normal state and is then maximized, so leaving the
// maximized state brings it back there. Any other window is shown normal at
// its bounds; one that closed minimized comes back normal.
struct TWindowPlacement {
  TWindowBounds NormalBounds;
  bool Maximized = false;
  bool operator==(const TWindowPlacement&) const = default;
};
TWindowPlacement WindowPlacementFor(const TWindowState& state);

// A stored frame that lies on no screen any more (a screen removed, a record
// edited or damaged) would open the window where nobody can see it, and be
// saved back so. Such a frame moves to `home` (the default position); one
// that touches any screen stays where it is. A frame of no size is taken at
// `size`, the size the window will have.
struct TWindowSize {
  int32_t Width = 0;
  int32_t Height = 0;
};
struct TWindowPoint {
  int32_t Left = 0;
  int32_t Top = 0;
};
TWindowBounds KeptOnScreen(const TWindowBounds& frame, const std::vector<TWindowBounds>& screens,
                           TWindowSize size, TWindowPoint home);
