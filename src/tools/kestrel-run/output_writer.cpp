#include "output_writer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

bool TOutputWriter::Write(uint8_t value) {
  if (Failed_ || TimedOut_) return false;
  for (;;) {
    // Wait for room first: once poll reports it, a one-byte write does not
    // block, so a stalled reader cannot hold the run past the deadline.
    int waitMs = -1;
    if (Deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*Deadline - TClock::now()).count();
      waitMs = left > 0 ? int(std::min<long long>(left, 60'000)) : 0;
    }
    pollfd p{OutputFd, POLLOUT, 0};
    const int ready = poll(&p, 1, waitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      Failed_ = true;
      return false;
    }
    if (ready == 0) {
      if (Deadline && TClock::now() >= *Deadline) {
        TimedOut_ = true;
        return false;
      }
      continue;  // a wait cut short at its cap of a minute
    }
    // Room, or an error condition that the write itself reports.
    const ssize_t n = write(OutputFd, &value, 1);
    if (n == 1) return true;
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    Failed_ = true;
    return false;
  }
}
