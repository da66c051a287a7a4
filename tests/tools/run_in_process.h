#pragma once
// The runner called in process, standard input and output on anonymous files,
// for tests that compare runs in slices of different lengths.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "runner.h"

namespace {

inline std::string Program(const char* name) { return std::string(KESTREL_ASM_DIR) + "/" + name + ".bin"; }

// A descriptor on an anonymous file, holding `content` and read from the start.
inline int MemoryFile(const std::string& content = "") {
  const int fd = memfd_create("kestrel-run-test", MFD_CLOEXEC);
  if (fd >= 0 && !content.empty() && write(fd, content.data(), content.size()) != ssize_t(content.size()))
    return -1;
  if (fd >= 0) lseek(fd, 0, SEEK_SET);
  return fd;
}

inline std::string Contents(int fd) {
  std::string text;
  char buffer[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  return text;
}

struct TOutcome {
  TRunResult Result;
  std::string Out;
  std::string Errors;
};

// Runs in process with the given slices; `input` on a file as standard input,
// standard output to a file or, with `outputPath`, to that path.
inline TOutcome RunInProcess(const TRunOptions& options, const TRunTuning& tuning, const std::string& input,
                             const char* outputPath = nullptr) {
  const int in = MemoryFile(input);
  const int out = outputPath ? open(outputPath, O_WRONLY | O_CLOEXEC) : MemoryFile();
  std::ostringstream errors;
  TOutcome o;
  o.Result = RunMachine(options, "/nonexistent/Kestrel.xml", out, in, errors, tuning);
  if (!outputPath) o.Out = Contents(out);
  o.Errors = errors.str();
  close(in);
  close(out);
  return o;
}

}  // namespace
