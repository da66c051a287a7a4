#include "output_writer.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

bool WritesMayStall(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return true;  // the write will tell
  return !(S_ISREG(info.st_mode) || (S_ISCHR(info.st_mode) && !isatty(fd)));
}

}  // namespace

TOutputWriter::TOutputWriter(int outputFd) : OutputFd(outputFd), MayStall(WritesMayStall(outputFd)) {}

bool TOutputWriter::WaitForRoom() {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*Deadline - TClock::now()).count();
    pollfd p{OutputFd, POLLOUT, 0};
    const int ready = poll(&p, 1, left > 0 ? int(std::min<long long>(left, 60'000)) : 0);
    if (ready > 0) return true;  // room, or an error condition the write reports
    if (ready < 0 && errno != EINTR) {
      Error = errno;
      Failed_ = true;
      return false;
    }
    if (ready == 0 && TClock::now() >= *Deadline) {
      TimedOut_ = true;
      return false;
    }
  }
}

bool TOutputWriter::Write(uint8_t value) {
  if (Failed_ || TimedOut_) return false;
  const bool keepDeadline = Deadline && MayStall;
  for (;;) {
    // Once poll reports room, a one-byte write does not block, so a stalled
    // reader cannot hold the run past the deadline.
    if (keepDeadline && !WaitForRoom()) return false;
    const ssize_t n = write(OutputFd, &value, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // An output left non-blocking by whoever opened it: wait for room.
      pollfd p{OutputFd, POLLOUT, 0};
      if (!keepDeadline) poll(&p, 1, -1);
      continue;
    }
    // A write of 0 bytes has no errno of its own.
    Error = n < 0 ? errno : EIO;
    Failed_ = true;
    return false;
  }
}

std::string TOutputWriter::ErrorText() const { return Error ? std::strerror(Error) : ""; }

bool TOutputWriter::Write(std::string_view data) {
  while (!data.empty()) {
    if (Failed_ || TimedOut_) return false;
    const bool keepDeadline = Deadline && MayStall;
    if (keepDeadline && !WaitForRoom()) return false;
    // Once poll reports room in a pipe, a write of PIPE_BUF bytes at most
    // finds room for all of them and does not block.
    const size_t size = keepDeadline ? std::min<size_t>(data.size(), PIPE_BUF) : data.size();
    const ssize_t n = write(OutputFd, data.data(), size);
    if (n > 0) {
      data.remove_prefix(size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{OutputFd, POLLOUT, 0};
      if (!keepDeadline) poll(&p, 1, -1);
      continue;
    }
    Error = n < 0 ? errno : EIO;
    Failed_ = true;
    return false;
  }
  return true;
}
