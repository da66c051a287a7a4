#pragma once
// A file kestrel-run writes: the --log file, and the same way the --trace
// and --dump files. It is opened only after every option has been checked,
// refused when it is one of the run's inputs or another of its outputs under
// any name, and emptied only as the run starts, so a run that never starts
// leaves an existing file as it was and removes one it created.

#include <sys/types.h>

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "output_writer.h"
#include "run_start.h"

// The run's inputs and the outputs opened so far, so that no output is
// written over an input or over another output. Only regular files count:
// writing to the same FIFO or device twice overwrites nothing (/dev/null may
// be standard input and the trace at once).
class TRunOutputs {
 public:
  explicit TRunOutputs(const TRunInputs& inputs) : Inputs(inputs) {}
  // An output the run was given rather than opened (standard output).
  void AddDescriptor(const std::string& what, int fd);
  // Claims the file for the output `what` ("the trace file \"t\""); the
  // reason it cannot be that output otherwise. Outputs claimed as `joinable`
  // may share a file with each other (the dumps, written one after another).
  std::string Claim(const std::string& what, int fd, bool joinable = false);

 private:
  struct TOutput {
    std::string What;
    dev_t Device;
    ino_t Inode;
    bool Joinable;
  };
  const TRunInputs& Inputs;
  std::vector<TOutput> Outputs;
};

class TRunLog {
 public:
  // `what` names the file in messages ("log file").
  explicit TRunLog(std::string what = "log file") : What(std::move(what)) {}
  // Removes the file when this created it and the run never started.
  ~TRunLog();
  TRunLog(const TRunLog&) = delete;
  TRunLog& operator=(const TRunLog&) = delete;

  // Opens (or creates) the file without emptying it. False, with the
  // message on `errors`, when it cannot be opened or `outputs` refuses it.
  bool Open(const std::string& path, TRunOutputs& outputs, std::ostream& errors, bool joinable = false);
  // Empties a regular file as the run starts (a FIFO or device is written
  // as it is). False, with the message on `errors`, when it cannot be.
  bool Start(std::ostream& errors);

  // Writes to the file, never blocking past its deadline. Only once opened.
  TOutputWriter& Writer() { return *Writer_; }
  const TOutputWriter& Writer() const { return *Writer_; }
  int Fd() const { return Fd_; }
  const std::string& Path() const { return Path_; }
  // "the log file \"x\"", as messages name it.
  std::string Name() const { return "the " + What + " \"" + Path_ + "\""; }
  // Says on `errors` why the writer stopped; the exit code for it, or
  // nullopt when it neither failed nor timed out.
  std::optional<int> ReportWriter(std::ostream& errors) const;

 private:
  std::string What;
  int Fd_ = -1;
  std::string Path_;
  bool Created = false;
  bool Started = false;
  std::optional<TOutputWriter> Writer_;
};

// The exit code once an output's trouble (ExitOutputError or ExitTimeout)
// joins the run's: a failed output outweighs a timeout, and both outweigh
// the stop the run had reached.
int WithOutputTrouble(int exitCode, int trouble);
