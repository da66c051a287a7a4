#include "host/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

TFileLock& TFileLock::operator=(TFileLock&& other) noexcept {
  if (this == &other) return *this;
  Release();
  Fd = std::exchange(other.Fd, -1);
  Device = other.Device;
  Inode = other.Inode;
  Error = std::move(other.Error);
  return *this;
}

TFileLock::TResult TFileLock::Acquire(int fd) {
  Release();
  Error.clear();
  struct stat st {};
  // A duplicate shares the open file, and with it the lock; the caller may
  // close its own descriptor without ending the lock.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0 || ::fstat(copy, &st) != 0) {
    Error = std::strerror(errno);
    if (copy >= 0) ::close(copy);
    return TResult::Failed;
  }
  int result;
  do result = ::flock(copy, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    ::close(copy);
    if (error == EWOULDBLOCK) return TResult::Busy;
    Error = std::strerror(error);
    return TResult::Failed;
  }
  Fd = copy;
  Device = st.st_dev;
  Inode = st.st_ino;
  return TResult::Locked;
}

void TFileLock::Release() {
  if (Fd >= 0) ::close(Fd);  // closing the last descriptor of the open file ends the lock
  Fd = -1;
}

bool TFileLock::Covers(int fd) const {
  struct stat st {};
  return Fd >= 0 && fd >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == Device && st.st_ino == Inode;
}
