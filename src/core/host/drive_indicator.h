#pragma once
// The status-bar indicator of one floppy drive, as the controller drives it:
// enabled while the drive holds an image (the image path as its hint, and
// whether that image is write-protected), and an activity light during
// sector transfers. The desktop program draws it; tests
// record the calls.

#include <cstdint>
#include <string>

struct TLightRgb {
  uint8_t Red = 0, Green = 0, Blue = 0;
  friend bool operator==(const TLightRgb&, const TLightRgb&) = default;
};

// What the light shows. Off means the panel's own background colour with no
// visible outline; Fill and Outline then carry no meaning.
struct TDriveLight {
  bool On = false;
  TLightRgb Fill;
  TLightRgb Outline;
  friend bool operator==(const TDriveLight&, const TDriveLight&) = default;
};

// The three states: drawn as an ellipse in the box (21, 1)-(29, 9) with a
// 1-pixel outline while on, cleared over (20, 0)-(31, 10) when off.
inline constexpr TDriveLight DriveLightRead{true, {0, 255, 0}, {0, 128, 0}};   // lime, green outline
inline constexpr TDriveLight DriveLightWrite{true, {255, 0, 0}, {128, 0, 0}};  // red, maroon outline
inline constexpr TDriveLight DriveLightOff{};

class TDriveIndicator {
 public:
  virtual ~TDriveIndicator() = default;
  virtual void setEnabled(bool enabled) = 0;
  virtual void setHint(const std::string& hint) = 0;
  virtual void showLight(const TDriveLight& light) = 0;
  // The image in the drive may only be read. Told after every setHint and
  // when a write finds the image read-only; an indicator may ignore it.
  virtual void setWriteProtected(bool) {}
  // Why the drive will not write its image when the user could not tell
  // from the file itself (its size does not fit the drive, another program
  // or drive holds it): a German sentence naming drive and image; empty when
  // there is no such reason. Told right after setWriteProtected.
  virtual void setWriteProtectNotice(const std::string&) {}
};
