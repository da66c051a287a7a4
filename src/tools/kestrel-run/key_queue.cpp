#include "key_queue.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

TKeyQueue::TKeyQueue(int inputFd) : InputFd(inputFd), InputEnded(inputFd < 0) {}

void TKeyQueue::Type(const std::string& text) { Keys.insert(Keys.end(), text.begin(), text.end()); }

uint8_t TKeyQueue::TakeKey() {
  if (!KeyWaiting()) return 0x00;
  const uint8_t key = Keys[Head++];
  if (Head == Keys.size()) {
    Keys.clear();
    Head = 0;
  }
  return key;
}

void TKeyQueue::Refill() {
  if (InputEnded) return;
  // Drop the keys already taken, so the buffer never outgrows the read-ahead.
  Keys.erase(Keys.begin(), Keys.begin() + ptrdiff_t(Head));
  Head = 0;
  while (Keys.size() < kReadAhead) {
    pollfd p{InputFd, POLLIN, 0};
    const int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;  // nothing there yet
    const size_t had = Keys.size();
    Keys.resize(kReadAhead);
    const ssize_t n = read(InputFd, Keys.data() + had, kReadAhead - had);
    const int readError = errno;
    Keys.resize(had + (n > 0 ? size_t(n) : 0));
    if (n < 0 && (readError == EINTR || readError == EAGAIN || readError == EWOULDBLOCK)) continue;
    // An input that fails is no input that has ended.
    if (n < 0) Error = std::strerror(readError);
    if (n <= 0) {
      InputEnded = true;
      return;
    }
  }
}
