#pragma once
// kestrel-run's machine comes up through the desktop program's start-up:
// the settings of "Kestrel.xml" with the command line laid over them (in
// memory only: the file is never written). Then the files the options name
// are loaded; each of them must work, or nothing runs.

#include <sys/types.h>

#include <iosfwd>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "run_options.h"
#include "state/machine_state.h"

// The files the run reads or the settings name, known by device and inode,
// so that no output of the run can be one of them under another name.
class TRunInputs {
 public:
  // `what` names the file in messages ("the RAM image"). A path that cannot
  // be looked at is no file the run reads.
  void AddFile(const std::string& what, const std::string& path);
  void AddDescriptor(const std::string& what, int fd);
  // What the file is, when it is one of the inputs; empty otherwise.
  std::string Find(dev_t device, ino_t inode) const;

 private:
  struct TInput {
    std::string What;
    dev_t Device;
    ino_t Inode;
  };
  std::vector<TInput> Inputs;
};

// Builds the machine's configuration from `settingsFile` and the options and
// loads its files. False, with the message on `errors`, when a file named on
// the command line cannot be used; trouble with the stored settings is a
// warning there and the run goes on. Every file read is added to `inputs`.
// With a saved machine `state` (--load-state) the machine is that one, and
// the options change only what they name.
bool StartMachine(TMachine& machine, const TRunOptions& options, const std::string& settingsFile,
                  std::ostream& errors, TRunInputs& inputs, const TMachineState* state = nullptr);
