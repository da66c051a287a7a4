#pragma once
// The output side of the runner's terminal: every byte serial channel 0
// sends goes to a descriptor at once, unbuffered, so a reader on a pipe sees
// it as it comes. A reader that stalls holds the machine up, but never past
// the deadline: the byte is then dropped and the writer says it timed out.
// The log, trace and dump files are written through one each.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TOutputWriter {
 public:
  using TClock = std::chrono::steady_clock;

  explicit TOutputWriter(int outputFd);

  // Waits for a stalled reader no later than this; without one, as long as
  // the reader needs.
  void SetDeadline(TClock::time_point deadline) { Deadline = deadline; }

  // Writes one byte; false once the output has failed or timed out (every
  // later byte is dropped).
  bool Write(uint8_t value);
  // Writes a block the same way, in pieces a stalled reader cannot hold
  // past the deadline; false when not all of it was written.
  bool Write(std::string_view data);

  bool Failed() const { return Failed_; }
  bool TimedOut() const { return TimedOut_; }
  // The system's reason for the failure.
  std::string ErrorText() const;

 private:
  // Waits until a byte can be written or the deadline has passed.
  bool WaitForRoom();

  int OutputFd;
  // A pipe, socket or terminal, whose writes can wait for a reader; files
  // and devices such as /dev/null never do, so they are spared the poll.
  bool MayStall;
  std::optional<TClock::time_point> Deadline;
  bool Failed_ = false;
  int Error = 0;  // errno of the failure
  bool TimedOut_ = false;
};
