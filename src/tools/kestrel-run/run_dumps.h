#pragma once
// The --dump requests of a run: checked before any file is opened, their
// files opened with the other outputs (as the log is), carried out at the
// end of the run through the MMU as the program left it.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debug/disassembler.h"
#include "debug_options.h"
#include "output_writer.h"
#include "run_log.h"

class TRunDumps {
 public:
  // Reads the requests; false, with the message on `errors`, when one is bad.
  bool Prepare(const std::vector<std::string>& requests, const TSymbolTable& symbols, std::ostream& errors);
  // Opens the files. Dumps to one file, under one name or several, are
  // written into it one after another in their order. False, with the
  // message on `errors`, when a file cannot be opened or `outputs` refuses it.
  bool Open(TRunOutputs& outputs, std::ostream& errors);
  // Empties the files as the run starts.
  bool Start(std::ostream& errors);
  void SetDeadline(TOutputWriter::TClock::time_point deadline);

  // The dumps meant for standard output, in their order.
  std::string ForOutput(const TByteReader& read) const;
  // Writes the dumps meant for files, each file's in their order; with the
  // message on `errors`, ExitOutputError when a file cannot be written or
  // ExitTimeout when its reader took too long, else nullopt.
  std::optional<int> WriteFiles(const TByteReader& read, std::ostream& errors);

 private:
  struct TFile {
    std::unique_ptr<TRunLog> Out;
    std::vector<TAddressRange> Ranges;
  };
  std::vector<TDumpRequest> Requests;
  std::vector<TAddressRange> ToOutput;
  std::vector<TFile> Files;
};
