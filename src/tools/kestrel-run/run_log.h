#pragma once
// A file kestrel-run writes: the --log file, and the same way the --trace
// and --dump files. It is opened only after every input has been checked,
// refused when it is one of the run's inputs under any name, and emptied
// only as the run starts, so a run that never starts leaves an existing
// file as it was.

#include <iosfwd>
#include <string>
#include <utility>

#include "run_start.h"

class TRunLog {
 public:
  // `what` names the file in messages ("log file").
  explicit TRunLog(std::string what = "log file") : What(std::move(what)) {}
  ~TRunLog();
  TRunLog(const TRunLog&) = delete;
  TRunLog& operator=(const TRunLog&) = delete;

  // Opens (or creates) the file without emptying it. False, with the
  // message on `errors`, when it cannot be opened or is one of `inputs`.
  bool Open(const std::string& path, const TRunInputs& inputs, std::ostream& errors);
  // Empties a regular file as the run starts (a FIFO or device is written
  // as it is). False, with the message on `errors`, when it cannot be.
  bool Start(std::ostream& errors);

  int Fd() const { return Fd_; }
  const std::string& Path() const { return Path_; }

 private:
  std::string What;
  int Fd_ = -1;
  std::string Path_;
};
