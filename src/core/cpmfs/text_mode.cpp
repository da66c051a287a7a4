/*
 * Converts text between host LF line ends and CP/M's CR LF ending in ^Z; each function makes one
 * pass over its input and keeps no state between calls.
 */
#include "cpmfs/text_mode.h"

namespace {
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kEndOfText = 0x1A;
}  // namespace

std::vector<uint8_t> HostTextToCpm(const std::vector<uint8_t>& host) {
  std::vector<uint8_t> cpm;
  // Leaves room for one inserted CR per 16 bytes plus the closing ^Z; more CRs only make the
  // vector grow.
  cpm.reserve(host.size() + host.size() / 16 + 1);
  for (size_t i = 0; i < host.size(); ++i) {
    // A file that already has CR LF keeps it instead of gaining a second CR.
    if (host[i] == kLf && (i == 0 || host[i - 1] != kCr)) cpm.push_back(kCr);
    cpm.push_back(host[i]);
  }
  // Added even for empty input, which becomes the single byte 0x1A.
  cpm.push_back(kEndOfText);
  return cpm;
}

std::vector<uint8_t> CpmTextToHost(const std::vector<uint8_t>& cpm) {
  std::vector<uint8_t> host;
  host.reserve(cpm.size());
  for (size_t i = 0; i < cpm.size(); ++i) {
    if (cpm[i] == kEndOfText) break;
    // A CR is dropped only when an LF follows, so "A\r\nB" becomes "A\nB".
    if (cpm[i] == kCr && i + 1 < cpm.size() && cpm[i + 1] == kLf) continue;
    host.push_back(cpm[i]);
  }
  return host;
}
