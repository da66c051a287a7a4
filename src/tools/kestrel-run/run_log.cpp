#include "run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

TRunLog::~TRunLog() {
  if (Fd_ >= 0) ::close(Fd_);
}

bool TRunLog::Open(const std::string& path, const TRunInputs& inputs, std::ostream& errors) {
  Path_ = path;
  // No O_TRUNC: that waits for Start. O_NONBLOCK: a FIFO without a reader
  // fails at once instead of holding the run before it starts.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    errors << "kestrel-run: cannot create the " << What << " \"" << path << "\": " << std::strerror(errno)
           << "\n";
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    errors << "kestrel-run: cannot create the " << What << " \"" << path << "\": " << std::strerror(errno)
           << "\n";
    ::close(fd);
    return false;
  }
  if (const std::string what = inputs.Find(info.st_dev, info.st_ino); !what.empty()) {
    errors << "kestrel-run: the " << What << " \"" << path << "\" is " << what
           << " of the run; it would be overwritten\n";
    ::close(fd);
    return false;
  }
  // Writes wait for a slow reader like those to standard output (the output
  // writer keeps the deadline).
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  Fd_ = fd;
  return true;
}

bool TRunLog::Start(std::ostream& errors) {
  struct stat info {};
  if (Fd_ < 0 || ::fstat(Fd_, &info) != 0 || !S_ISREG(info.st_mode)) return true;
  if (::ftruncate(Fd_, 0) == 0) return true;
  errors << "kestrel-run: cannot empty the " << What << " \"" << Path_ << "\": " << std::strerror(errno)
         << "\n";
  return false;
}
