/*
 * Converts setting text to values and back: Booleans in any letter case, integers as strict
 * decimal, and the window state as a fixed 54-character record of nine six-digit hex fields.
 * Formatting clamps each coordinate into a field, parsing rejects any record that is not exactly
 * that shape. Two further helpers decide how a restored window opens: WindowPlacementFor picks the
 * bounds and whether to maximize, KeptOnScreen moves a frame that touches no screen back to a home
 * point.
 */
#include "settings/setting_text.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

bool EqualsIgnoringCase(std::string_view text, std::string_view lowerWord) {
  // Only `text` is folded, so `lowerWord` must be lower case; the four-iterator std::equal also
  // demands equal lengths, so "TRUE" matches "true" and "truex" does not.
  return std::equal(text.begin(), text.end(), lowerWord.begin(), lowerWord.end(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b; });
}

// Six hex digits hold at most 0xFFFFFF.
constexpr uint32_t MaxFieldValue = 0xFFFFFF;
constexpr size_t FieldLength = 6;

uint32_t ClampToField(int32_t value) {
  // -8 becomes 0, 20000000 becomes 0xFFFFFF.
  if (value < 0) return 0;
  return std::min(uint32_t(value), MaxFieldValue);
}

// Fields are always cut to six characters, so the value never exceeds 0xFFFFFF and cannot
// overflow.
std::optional<uint32_t> ParseField(std::string_view field) {
  uint32_t value = 0;
  for (char c : field) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      // A sign, space or any other non-hex character makes the whole record invalid.
      return std::nullopt;
    }
    value = value * 16 + uint32_t(digit);
  }
  return value;
}

}  // namespace

std::optional<bool> ParseBoolean(std::string_view text) {
  if (EqualsIgnoringCase(text, "true")) return true;
  if (EqualsIgnoringCase(text, "false")) return false;
  return std::nullopt;
}

const char* FormatBoolean(bool value) { return value ? "True" : "False"; }

std::optional<int32_t> ParseInteger(std::string_view text) {
  // from_chars takes a minus sign but no plus sign; a plus followed by
  // another sign must still fail.
  if (!text.empty() && text.front() == '+') {
    // "+12" reads as 12; "+-3" is refused below while "-3" reads as -3.
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // Out-of-range text such as "3000000000" fails with an error, and trailing text such as "12 "
  // leaves `end` short; both give no value.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string FormatWindowState(const TWindowState& state) {
  // The show state is cast without clamping; its enum values 0..2 fit a field.
  const std::array<uint32_t, 9> fields = {ClampToField(state.Bounds.Left),
                                          ClampToField(state.Bounds.Top),
                                          ClampToField(state.Bounds.Width),
                                          ClampToField(state.Bounds.Height),
                                          ClampToField(state.RestoredBounds.Left),
                                          ClampToField(state.RestoredBounds.Top),
                                          ClampToField(state.RestoredBounds.Width),
                                          ClampToField(state.RestoredBounds.Height),
                                          uint32_t(state.ShowState)};
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string record;
  record.reserve(WindowStateRecordLength);
  for (uint32_t value : fields) {
    // Shifts 20, 16, ..., 0 write the most significant digit first: 1920 (0x780) becomes "000780".
    for (int shift = int(FieldLength - 1) * 4; shift >= 0; shift -= 4) record += Hex[(value >> shift) & 0xF];
  }
  return record;
}

std::optional<TWindowState> ParseWindowState(std::string_view record) {
  // The length check comes first so every substr below gets six characters.
  if (record.size() != WindowStateRecordLength) return std::nullopt;
  std::array<int32_t, 9> fields{};
  for (size_t i = 0; i < fields.size(); ++i) {
    const auto value = ParseField(record.substr(i * FieldLength, FieldLength));
    if (!value) return std::nullopt;
    // A field is at most 0xFFFFFF, which fits int32_t.
    fields[i] = int32_t(*value);
  }
  TWindowState state;
  state.Bounds = {fields[0], fields[1], fields[2], fields[3]};
  state.RestoredBounds = {fields[4], fields[5], fields[6], fields[7]};
  switch (fields[8]) {
    case 1: state.ShowState = TWindowShowState::Minimized; break;
    case 2: state.ShowState = TWindowShowState::Maximized; break;
    // 0 and any other value, such as 7, read as normal.
    default: state.ShowState = TWindowShowState::Normal; break;
  }
  return state;
}

TWindowPlacement WindowPlacementFor(const TWindowState& state) {
  // A minimized window falls through and comes back normal at Bounds.
  if (state.ShowState == TWindowShowState::Maximized) return {state.RestoredBounds, true};
  return {state.Bounds, false};
}

TWindowBounds KeptOnScreen(const TWindowBounds& frame, const std::vector<TWindowBounds>& screens,
                           TWindowSize size, TWindowPoint home) {
  // 64 bits: a far-off left edge plus a width must not wrap back onto a screen.
  const int64_t width = frame.Width > 0 ? frame.Width : std::max(size.Width, 1);
  const int64_t height = frame.Height > 0 ? frame.Height : std::max(size.Height, 1);
  const int64_t left = frame.Left, top = frame.Top;
  for (const TWindowBounds& screen : screens) {
    // Screens with no area cannot hold a window and are skipped.
    if (screen.Width <= 0 || screen.Height <= 0) continue;
    // Half-open overlap on both axes: a frame with left 1920 next to a screen 0..1920 wide does
    // not touch it.
    if (left < int64_t(screen.Left) + screen.Width && int64_t(screen.Left) < left + width &&
        top < int64_t(screen.Top) + screen.Height && int64_t(screen.Top) < top + height)
      return frame;
  }
  // Only the position moves; the frame keeps its own width and height, even 0.
  return {home.Left, home.Top, frame.Width, frame.Height};
}
