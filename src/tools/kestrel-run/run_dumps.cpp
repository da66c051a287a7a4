#include "run_dumps.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "debug_text.h"

bool TRunDumps::Prepare(const std::vector<std::string>& requests, const TSymbolTable& symbols,
                        const TRunInputs& inputs, std::ostream& errors) {
  for (const std::string& text : requests) {
    TDumpRequest dump;
    std::string error;
    if (!ParseDump(text, symbols, dump, error)) {
      errors << "kestrel-run: " << error << "\n";
      return false;
    }
    if (!dump.File) {
      ToOutput.push_back(dump.Range);
      continue;
    }
    TFile* file = nullptr;
    for (TFile& f : Files)
      if (f.Out->Path() == *dump.File) file = &f;
    if (!file) {
      auto out = std::make_unique<TRunLog>("dump file");
      if (!out->Open(*dump.File, inputs, errors)) return false;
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

std::string TRunDumps::ForOutput(const TByteReader& read) const {
  std::string text;
  for (const TAddressRange& range : ToOutput) text += FormatDump(range, read);
  return text;
}

bool TRunDumps::WriteFiles(const TByteReader& read, std::ostream& errors) const {
  bool ok = true;
  for (const TFile& f : Files) {
    std::string text;
    for (const TAddressRange& range : f.Ranges) text += FormatDump(range, read);
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(f.Out->Fd(), text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        errors << "kestrel-run: the dump file \"" << f.Out->Path()
               << "\" cannot be written: " << std::strerror(errno) << "\n";
        ok = false;
        break;
      }
      done += size_t(n);
    }
  }
  return ok;
}
