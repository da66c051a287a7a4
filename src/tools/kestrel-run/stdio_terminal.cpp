/*
 * Joins serial channel 0 straight to file descriptors: each sent byte is written to the output
 * descriptor at once, and keys come from a deque filled by Type or by Pump polling the input
 * descriptor. Nothing reads the input on its own, so the caller has to call Pump between steps.
 * WriteChar also keeps a tail of recent bytes to spot the awaited text. Activity counts bytes sent
 * and keys taken alike.
 */
#include "stdio_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

// A negative inputFd counts as input already ended, so Pump never polls it.
TStdioTerminal::TStdioTerminal(int outputFd, int inputFd)
    : OutputFd(outputFd), InputFd(inputFd), InputEnded(inputFd < 0) {}

void TStdioTerminal::WriteChar(uint8_t value) {
  ++ActivityCount;
  if (!Failed) {
    // Unbuffered on purpose: a reader on a pipe sees every byte as it comes.
    for (;;) {
      const ssize_t n = write(OutputFd, &value, 1);
      if (n == 1) break;
      if (n < 0 && errno == EINTR) continue;
      // A full non-blocking descriptor waits up to 100 ms for room, then tries again; the loop
      // only leaves on success or a real error.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{OutputFd, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      // Any other error, or a write of zero bytes, stops all later writes, though later bytes are
      // still counted and watched.
      Failed = true;
      break;
    }
  }
  if (!Watched.empty() && !Seen) {
    Tail.push_back(char(value));
    // Tail keeps only the last Watched.size() bytes: watching "OK", the bytes "xOK" leave "OK",
    // and Seen turns true and stays so.
    if (Tail.size() > Watched.size()) Tail.erase(0, Tail.size() - Watched.size());
    Seen = Tail == Watched;
  }
}

uint8_t TStdioTerminal::ReadKey() {
  if (Keys.empty()) return 0x00;
  ++ActivityCount;
  const uint8_t key = Keys.front();
  Keys.pop_front();
  return key;
}

void TStdioTerminal::Type(const std::string& text) {
  for (char c : text) Keys.push_back(uint8_t(c));
}

void TStdioTerminal::Pump() {
  if (InputEnded) return;
  for (;;) {
    pollfd p{InputFd, POLLIN, 0};
    // A zero timeout only checks readiness; Pump never waits.
    const int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    uint8_t buffer[4096];
    const ssize_t n = read(InputFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes means end of file; any error other than EINTR also ends the input for good.
    if (n <= 0) {
      // End of input, or an input that cannot be read: no more keys.
      InputEnded = true;
      return;
    }
    Keys.insert(Keys.end(), buffer, buffer + n);
    // A short read means nothing more was ready; a full buffer reads again.
    if (size_t(n) < sizeof buffer) return;
  }
}
