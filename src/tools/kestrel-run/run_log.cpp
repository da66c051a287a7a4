/*
 * Guards the run's output files and opens them in two steps. TRunOutputs records each regular file
 * by device and inode, and refuses an output that is an input or an earlier output, unless both
 * are joinable. TRunLog::Open opens the file without emptying it, creating it only when absent,
 * and claims it. Start empties only regular files and marks the run started; the destructor
 * removes a file this created if Start never ran.
 */
#include "run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "run_options.h"

// A closed descriptor, or one that is no regular file, is not recorded; one that is recorded is
// not joinable, so no opened output may share its file.
void TRunOutputs::AddDescriptor(const std::string& what, int fd) {
  struct stat info {};
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    Outputs.push_back({what, info.st_dev, info.st_ino, false});
}

std::string TRunOutputs::Claim(const std::string& what, int fd, bool joinable) {
  struct stat info {};
  // A failed fstat becomes the refusal; a FIFO or device always passes.
  if (::fstat(fd, &info) != 0) return std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return {};
  if (const std::string input = Inputs.Find(info.st_dev, info.st_ino); !input.empty())
    return what + " is " + input + " of the run; it would be overwritten";
  for (const TOutput& output : Outputs)
    if (output.Device == info.st_dev && output.Inode == info.st_ino && !(joinable && output.Joinable))
      return what + " is also " + output.What + "; two outputs never share a file";
  Outputs.push_back({what, info.st_dev, info.st_ino, joinable});
  return {};
}

TRunLog::~TRunLog() {
  if (Fd_ < 0) return;
  // A refused run leaves no file behind; only the one made here is removed,
  // and only while the name still leads to it.
  struct stat mine {
  }, named{};
  // The device and inode check leaves alone a file whose name now leads elsewhere.
  if (Created && !Started && ::fstat(Fd_, &mine) == 0 && ::stat(Path_.c_str(), &named) == 0 &&
      mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
    ::unlink(Path_.c_str());
  ::close(Fd_);
}

bool TRunLog::Open(const std::string& path, TRunOutputs& outputs, std::ostream& errors, bool joinable) {
  Path_ = path;
  // No O_TRUNC: that waits for Start. O_NONBLOCK: a FIFO without a reader
  // fails at once instead of holding the run before it starts, and a stalled
  // reader can hold a write no longer than the writer's deadline.
  constexpr int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = ::open(path.c_str(), flags);
  // Created is set only when this call made the file; if it appears between the two opens, O_EXCL
  // fails with EEXIST.
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    Created = fd >= 0;
  }
  if (fd < 0) {
    const int error = errno;
    struct stat info {};
    // ENXIO comes from O_NONBLOCK on a FIFO with no reader.
    if (error == ENXIO && ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode))
      errors << "kestrel-run: " << Name() << " is a FIFO that no one reads\n";
    else
      errors << "kestrel-run: cannot create " << Name() << ": " << std::strerror(error) << "\n";
    return false;
  }
  Fd_ = fd;
  // Fd_ is set before the claim, so a refused file is still closed, and removed if it was created
  // here, by the destructor.
  if (const std::string refused = outputs.Claim(Name(), fd, joinable); !refused.empty()) {
    errors << "kestrel-run: " << refused << "\n";
    return false;
  }
  Writer_.emplace(fd);
  return true;
}

bool TRunLog::Start(std::ostream& errors) {
  // Set first, so a file this created is kept even when truncating it fails.
  Started = true;
  struct stat info {};
  if (Fd_ < 0 || ::fstat(Fd_, &info) != 0 || !S_ISREG(info.st_mode)) return true;
  if (::ftruncate(Fd_, 0) == 0) return true;
  errors << "kestrel-run: cannot empty " << Name() << ": " << std::strerror(errno) << "\n";
  return false;
}

std::optional<int> TRunLog::ReportWriter(std::ostream& errors) const {
  if (!Writer_) return std::nullopt;
  if (Writer_->Failed()) {
    errors << "kestrel-run: " << Name() << " cannot be written: " << Writer_->ErrorText() << "\n";
    return ExitOutputError;
  }
  if (Writer_->TimedOut()) {
    errors << "kestrel-run: " << Name()
           << " was not written to the end: its reader took nothing before --timeout\n";
    return ExitTimeout;
  }
  return std::nullopt;
}

int WithOutputTrouble(int exitCode, int trouble) {
  // WithOutputTrouble(ExitBreakpoint, ExitTimeout) gives ExitTimeout, and
  // WithOutputTrouble(ExitTimeout, ExitOutputError) gives ExitOutputError. Any other trouble value
  // keeps exitCode.
  if (exitCode == ExitOutputError || trouble == ExitOutputError) return ExitOutputError;
  return trouble == ExitTimeout ? ExitTimeout : exitCode;
}
