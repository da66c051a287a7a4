#pragma once
// The --dump requests of a run: checked and their files opened before the
// run starts (as the log is), carried out at its end through the MMU as the
// program left it.

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "debug/disassembler.h"
#include "debug_options.h"
#include "run_log.h"

class TRunDumps {
 public:
  // Reads the requests; false, with the message on `errors`, when one is bad
  // or its file cannot be opened or is one of `inputs`.
  bool Prepare(const std::vector<std::string>& requests, const TSymbolTable& symbols,
               const TRunInputs& inputs, std::ostream& errors);
  // Empties the files as the run starts.
  bool Start(std::ostream& errors);

  // The dumps meant for standard output, in their order.
  std::string ForOutput(const TByteReader& read) const;
  // Writes the dumps meant for files, each file's in their order; false,
  // with the message on `errors`, when a file cannot be written.
  bool WriteFiles(const TByteReader& read, std::ostream& errors) const;

 private:
  struct TFile {
    std::unique_ptr<TRunLog> Out;
    std::vector<TAddressRange> Ranges;
  };
  std::vector<TAddressRange> ToOutput;
  std::vector<TFile> Files;
};
