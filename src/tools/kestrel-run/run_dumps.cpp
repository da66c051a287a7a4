/*
 * Sorts --dump requests into those for standard output and those for files, and groups the file
 * ones by the file they land in. Open makes one TRunLog for each distinct file, after Prepare;
 * Start and SetDeadline then reach every such file. At the end, WriteFiles formats each file's
 * ranges through the given reader and writes them as one block.
 */
#include "run_dumps.h"

#include <sys/stat.h>

#include <ostream>

#include "debug_text.h"
#include "run_options.h"

bool TRunDumps::Prepare(const std::vector<std::string>& requests, const TSymbolTable& symbols,
                        std::ostream& errors) {
  for (const std::string& text : requests) {
    TDumpRequest dump;
    std::string error;
    if (!ParseDump(text, symbols, dump, error)) {
      errors << "kestrel-run: " << error << "\n";
      return false;
    }
    // A request without a file goes to standard output, through ForOutput.
    if (dump.File)
      Requests.push_back(dump);
    else
      ToOutput.push_back(dump.Range);
  }
  return true;
}

bool TRunDumps::Open(TRunOutputs& outputs, std::ostream& errors) {
  for (const TDumpRequest& dump : Requests) {
    auto out = std::make_unique<TRunLog>("dump file");
    TFile* file = nullptr;
    // A path equal to an earlier dump's reuses that file without opening it again; the TRunLog
    // made above is then dropped unopened.
    for (TFile& f : Files)
      if (f.Out->Path() == *dump.File) file = &f;
    if (!file) {
      // Opened as joinable, so that dumps to one file under two names pass Claim.
      if (!out->Open(*dump.File, outputs, errors, true)) return false;
      // The same file under another name joins that file's dumps.
      struct stat mine {
      }, other{};
      ::fstat(out->Fd(), &mine);
      // Same device and inode as a file already open means the same file under another name: the
      // dump joins it, and the new TRunLog is dropped with its descriptor.
      for (TFile& f : Files)
        if (::fstat(f.Out->Fd(), &other) == 0 && other.st_dev == mine.st_dev && other.st_ino == mine.st_ino)
          file = &f;
    }
    if (!file) {
      Files.push_back({std::move(out), {}});
      file = &Files.back();
    }
    file->Ranges.push_back(dump.Range);
  }
  return true;
}

bool TRunDumps::Start(std::ostream& errors) {
  for (const TFile& f : Files)
    if (!f.Out->Start(errors)) return false;
  return true;
}

void TRunDumps::SetDeadline(TOutputWriter::TClock::time_point deadline) {
  for (TFile& f : Files) f.Out->Writer().SetDeadline(deadline);
}

std::string TRunDumps::ForOutput(const TByteReader& read) const {
  std::string text;
  for (const TAddressRange& range : ToOutput) text += FormatDump(range, read);
  return text;
}

std::optional<int> TRunDumps::WriteFiles(const TByteReader& read, std::ostream& errors) {
  std::optional<int> trouble;
  for (TFile& f : Files) {
    std::string text;
    for (const TAddressRange& range : f.Ranges) text += FormatDump(range, read);
    // The result is not needed here; ReportWriter reads the writer's state. Trouble from several
    // files is joined, so a failed file outweighs a timed-out one.
    f.Out->Writer().Write(text);
    if (const auto code = f.Out->ReportWriter(errors))
      trouble = WithOutputTrouble(trouble.value_or(0), *code);
  }
  return trouble;
}
