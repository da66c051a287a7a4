#pragma once
// The far end of serial channel 0 for the headless runner: transmitted bytes
// go straight to a file descriptor, keys come from a text or a descriptor.

#include <cstdint>
#include <deque>
#include <string>

#include "bus/devices.h"

class TStdioTerminal : public TTerminalPort {
 public:
  // outputFd receives every transmitted byte at once; inputFd (or -1) is read
  // without blocking by Pump().
  TStdioTerminal(int outputFd, int inputFd);

  void WriteChar(uint8_t value) override;
  uint8_t KeyAvailable() override { return Keys.empty() ? 0x00 : 0xFF; }
  uint8_t ReadKey() override;

  void Type(const std::string& text);
  // Moves whatever the input descriptor has ready into the key queue.
  void Pump();
  // No more keys will come: the input has ended and every key has been taken.
  bool InputExhausted() const { return InputEnded && Keys.empty(); }

  void WatchFor(const std::string& text) { Watched = text; }
  bool WatchedTextSeen() const { return Seen; }
  bool OutputFailed() const { return Failed; }
  // Counts bytes written and keys taken, so the runner can tell idleness.
  uint64_t Activity() const { return ActivityCount; }

 private:
  int OutputFd;
  int InputFd;
  bool InputEnded;
  std::deque<uint8_t> Keys;
  std::string Watched;
  std::string Tail;  // the last bytes written, as long as Watched
  bool Seen = false;
  bool Failed = false;
  uint64_t ActivityCount = 0;
};
