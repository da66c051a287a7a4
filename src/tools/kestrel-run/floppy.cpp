/*
 * Checks kestrel-run's floppy, hard-disk and clock options and turns their texts into
 * TFloppyOptions. ResolveFloppyOptions walks both drives, then the hard disk, then the
 * deterministic clock, using ParseGeometry for geometry texts and ParseNumber for each number. The
 * first problem stops it with a message in `error`.
 */
#include "floppy.h"

#include <algorithm>
#include <charconv>

namespace {

// Accepts only a text made wholly of decimal digits: "", "12x" and "-1" all fail.
bool ParseNumber(const std::string& text, uint64_t& n) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool ParseGeometry(const std::string& text, TDriveGeometry& geometry, std::string& error) {
  uint64_t v[4];
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = text.find(',', start);
    const bool last = i == 3;
    // The first three fields must end in a comma and the fourth must not: "2,80,9" fails when the
    // third field finds no comma, and "2,80,9,512,1" fails when the fourth finds one.
    if (last != (comma == std::string::npos) ||
        !ParseNumber(text.substr(start, last ? std::string::npos : comma - start), v[i])) {
      error = "bad geometry \"" + text + "\" (use SIDES,TRACKS,SECTORS,BYTES, e.g. 2,80,9,512)";
      return false;
    }
    start = comma + 1;
  }
  // Clamped only so that a huge number is named by the rule it breaks.
  const auto field = [&](int i) { return int32_t(std::min<uint64_t>(v[i], 0x7FFFFFFF)); };
  // Range rules are judged by GeometryProblem; `geometry` is written only when it reports nothing.
  const TDriveGeometry parsed{field(0), field(1), field(2), field(3)};
  const std::string problem = GeometryProblem(parsed);
  if (problem.empty()) {
    geometry = parsed;
    return true;
  }
  error = "bad geometry \"" + text + "\": " + problem;
  return false;
}

bool ResolveFloppyOptions(const TFloppyTexts& texts, TFloppyOptions& options, std::string& error) {
  // Each option is copied only when it was given, so fields whose option is absent keep what
  // `options` held before the call.
  for (int d = 0; d < 2; ++d) {
    const std::string drive = "--fdd" + std::to_string(d);
    if (const auto& image = texts.Image[d]) {
      if (image->empty()) {
        error = "option " + drive + " needs an image file name";
        return false;
      }
      options.Image[d] = *image;
    }
    if (const auto& text = texts.Geometry[d]) {
      TDriveGeometry geometry;
      if (!ParseGeometry(*text, geometry, error)) return false;
      options.Geometry[d] = geometry;
    }
  }
  if (texts.HddImage) {
    if (texts.HddImage->empty()) {
      error = "option --hdd needs an image file name";
      return false;
    }
    options.HddImage = texts.HddImage;
  }
  if (texts.Deterministic) {
    uint64_t hz = DefaultDeterministicHz;
    // A clock rate given without --deterministic is never looked at; with it, 0 or a text that is
    // not a whole number is refused.
    if (texts.ClockRate && (!ParseNumber(*texts.ClockRate, hz) || hz == 0)) {
      error = "bad clock rate \"" + *texts.ClockRate + "\" (a positive whole number of cycles per second)";
      return false;
    }
    options.DeterministicHz = hz;
  }
  return true;
}

// The default image size is 2 sides times 80 tracks times 9 sectors times 512 bytes, which is
// 737280, and the default clock matches DefaultDeterministicHz.
const char* FloppyUsageText() {
  return R"(Floppy drives:
  --fdd0 IMG          image file of drive 0 (a regular file of at most 2 GiB;
                      it is written in place and never created, grown or
                      shortened; a file that may only be read is a
                      write-protected disk)
  --fdd1 IMG          image file of drive 1
  --fdd0-geometry SIDES,TRACKS,SECTORS,BYTES
  --fdd1-geometry SIDES,TRACKS,SECTORS,BYTES
                      drive geometry (default from the settings, else
                      2,80,9,512: a 737280-byte image)
  --deterministic[=HZ]
                      run the controller's millisecond timers on emulated
                      time at HZ clock cycles per second (default 18432000),
                      so that a run is repeatable (a timer counts from the
                      clock of the instruction that starts it); without it
                      they run on host time

Hard disk:
  --hdd IMG           switch the hard disk (a CompactFlash card at ports
                      0x60-0x67) on with the image IMG: a regular file of
                      512-byte sectors, written in place and never created,
                      grown or shortened; a file that may only be read is a
                      write-protected card
)";
}
