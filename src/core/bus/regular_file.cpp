#include "bus/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace {

[[noreturn]] void ThrowFileError(int error, const std::string& what, const std::string& path) {
  throw std::system_error(error, std::generic_category(), what + " \"" + path + "\"");
}

}  // namespace

TRegularFile::TRegularFile(const std::string& path) : Path_(path) {
  // Opened without blocking, so a FIFO cannot hang the open itself until a
  // writer comes; a regular file reads the same either way.
  Fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // errno is taken before any string is built, which may change it.
  if (Fd < 0) {
    const int error = errno;
    ThrowFileError(error, "Cannot open file", path);
  }
  struct stat info {};
  int error = 0;
  if (::fstat(Fd, &info) != 0)
    error = errno;
  else if (S_ISDIR(info.st_mode))
    error = EISDIR;
  else if (!S_ISREG(info.st_mode))
    error = EINVAL;
  if (error) {
    ::close(Fd);
    ThrowFileError(error, error == EINVAL ? "Not a regular file" : "Cannot read file", path);
  }
  Size_ = uint64_t(info.st_size);
}

TRegularFile::~TRegularFile() { ::close(Fd); }

void TRegularFile::RefuseLargerThan(uint64_t maxBytes, const std::string& what) const {
  if (Size_ <= maxBytes) return;
  throw std::system_error(
      EFBIG, std::generic_category(),
      what + " \"" + Path_ + "\" is larger than " + std::to_string(maxBytes >> 20) + " MB");
}

size_t TRegularFile::Read(uint8_t* target, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(Fd, target + done, size - done);
    if (n < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      ThrowFileError(error, "Cannot read file", Path_);
    }
    if (n == 0) break;  // end of file
    done += size_t(n);
  }
  return done;
}
