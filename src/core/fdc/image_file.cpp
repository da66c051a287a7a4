#include "fdc/image_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Bytes of the file mapped at a time for writing.
constexpr int64_t WindowBytes = int64_t(1) << 16;

// A memory file whose byte i is i: a write copies one byte from it into the
// mapped image, so that the kernel, not this process, touches the mapping,
// and a page past the file's end fails the call (EFAULT) rather than raising
// SIGBUS. -1 when the system has no memory files.
int ByteSource() {
  static const int fd = [] {
    const int memory = ::memfd_create("kestrel-bytes", MFD_CLOEXEC);
    if (memory < 0) return -1;
    uint8_t all[256];
    for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
    if (::pwrite(memory, all, sizeof all, 0) != ssize_t(sizeof all)) {
      ::close(memory);
      return -1;
    }
    return memory;
  }();
  return fd;
}

// A memory file a block is staged in before the kernel copies it into the
// mapped image, for the same reason as ByteSource; one per thread, as it is
// written before every copy. -1 when the system has no memory files.
int BlockStage() {
  thread_local const int fd = ::memfd_create("kestrel-block", MFD_CLOEXEC);
  return fd;
}

}  // namespace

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
  MappingFailed = false;
  return true;
}

void TImageFile::Close() {
  if (Window) ::munmap(Window, size_t(WindowBytes));
  Window = nullptr;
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
  if (Fd < 0 || offset < 0) return false;
  if (!MappingFailed && ByteSource() >= 0 && MapWindow(offset)) return WriteMapped(offset, value);
  // A file system that cannot map the file: the length is taken right before
  // the write, so only a file shortened by someone else between this fstat
  // and the pwrite can gain this one byte (and a hole up to it).
  if (offset >= Size()) return false;
  ssize_t n;
  do n = ::pwrite(Fd, &value, 1, offset);
  while (n < 0 && errno == EINTR);
  return n == 1;
}

bool TImageFile::ReadBlock(int64_t offset, uint8_t* data, size_t count) {
  if (Fd < 0 || offset < 0) return false;
  while (count > 0) {
    const ssize_t n = ::pread(Fd, data, count, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    offset += n;
    count -= size_t(n);
  }
  return true;
}

bool TImageFile::WriteBlock(int64_t offset, const uint8_t* data, size_t count) {
  if (Fd < 0 || offset < 0) return false;
  const int64_t end = offset + int64_t(count);
  if (MappingFailed || BlockStage() < 0) {
    for (; offset < end; ++offset, ++data)
      if (!WriteByte(offset, *data)) return false;
    return true;
  }
  while (offset < end) {
    if (!MapWindow(offset)) return WriteBlock(offset, data, size_t(end - offset));
    // The part of the block inside the mapped window.
    const size_t part = size_t(std::min(end, WindowStart + WindowBytes) - offset);
    ssize_t n;
    do n = ::pwrite(BlockStage(), data, part, 0);
    while (n < 0 && errno == EINTR);
    if (n != ssize_t(part)) return false;
    do n = ::pread(BlockStage(), Window + (offset - WindowStart), part, 0);
    while (n < 0 && errno == EINTR);
    if (n != ssize_t(part)) return false;
    offset += int64_t(part);
    data += part;
  }
  // As with one byte: past the end but on the file's last page the copy
  // succeeds and the bytes land in no file.
  return end <= Size();
}

bool TImageFile::MapWindow(int64_t offset) {
  const int64_t start = offset & ~(WindowBytes - 1);
  if (Window && start == WindowStart) return true;
  if (Window) ::munmap(Window, size_t(WindowBytes));
  Window = nullptr;
  // Mapping past the end is allowed; only touching it fails.
  void* map = ::mmap(nullptr, size_t(WindowBytes), PROT_READ | PROT_WRITE, MAP_SHARED, Fd, off_t(start));
  if (map == MAP_FAILED) {
    MappingFailed = true;
    return false;
  }
  Window = static_cast<uint8_t*>(map);
  WindowStart = start;
  return true;
}

bool TImageFile::WriteMapped(int64_t offset, uint8_t value) {
  ssize_t n;
  do n = ::pread(ByteSource(), Window + (offset - WindowStart), 1, off_t(value));
  while (n < 0 && errno == EINTR);
  // Past the end but on the file's last page the copy succeeds and the byte
  // lands in no file: the length after the write tells.
  return n == 1 && offset < Size();
}
