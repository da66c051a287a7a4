#include "fdc/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool PathIsMissing(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool TImageFile::Open(const std::string& path, TAccess access) {
  Close();
  Error.clear();
  NotWritable = false;
  const bool write = access == TAccess::ReadWrite;
  // No O_CREAT: an image that is not there stays not there. O_NONBLOCK keeps a
  // FIFO or device under the name from blocking the open; it is refused below.
  const int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    Error = std::strerror(error);
    // EPERM: an immutable file.
    NotWritable = write && (error == EACCES || error == EROFS || error == EPERM);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    Error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    Error = "not a regular file";
    ::close(fd);
    return false;
  }
  if (write && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    Error = "no write permission";
    NotWritable = true;
    ::close(fd);
    return false;
  }
  Fd = fd;
  return true;
}

void TImageFile::Close() {
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
}

int64_t TImageFile::Size() const {
  struct stat st {};
  if (Fd < 0 || ::fstat(Fd, &st) != 0) return -1;
  return st.st_size;
}

bool TImageFile::ReadByte(int64_t offset, uint8_t& value) {
  if (Fd < 0 || offset < 0) return false;
  ssize_t n;
  do n = ::pread(Fd, &value, 1, offset);
  while (n < 0 && errno == EINTR);
  return n == 1;
}

bool TImageFile::WriteByte(int64_t offset, uint8_t value) {
  // The length is taken from this descriptor right before the write, so a
  // file shortened by someone else is not grown back. A shortening that falls
  // between this fstat and the pwrite below still gains this one byte (and a
  // hole up to it): without a lock that others would have to honour, no
  // system call closes that window. The next byte is then refused here.
  if (Fd < 0 || offset < 0 || offset >= Size()) return false;
  ssize_t n;
  do n = ::pwrite(Fd, &value, 1, offset);
  while (n < 0 && errno == EINTR);
  return n == 1;
}
