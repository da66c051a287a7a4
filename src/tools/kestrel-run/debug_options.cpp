#include "debug_options.h"

#include <algorithm>
#include <ostream>
#include <system_error>

namespace {

std::string Hex(uint32_t value, int digits) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string s(size_t(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) s[size_t(i)] = kDigits[value & 15];
  return s;
}

bool StartsWith(const std::string& text, const char* prefix, std::string& rest) {
  const std::string p(prefix);
  if (text.compare(0, p.size(), p) != 0) return false;
  rest = text.substr(p.size());
  return true;
}

}  // namespace

bool ParseRange(const std::string& text, const TSymbolTable& symbols, uint32_t limit, uint32_t singleLength,
                TAddressRange& range, std::string& error) {
  const std::string tooFar = "range \"" + text + "\" goes beyond " + Hex(limit - 1, limit > 0x10000 ? 5 : 4);
  if (const auto single = ParseAddress(text, &symbols)) {
    if (*single >= limit) {
      error = tooFar;
      return false;
    }
    range = {*single, std::min<uint32_t>(*single + singleLength - 1, limit - 1)};
    return true;
  }
  // Names may hold '+' and '-' themselves: every place is tried.
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] != '+' && text[i] != '-') continue;
    const auto first = ParseAddress(text.substr(0, i), &symbols);
    const auto second = ParseAddress(text.substr(i + 1), &symbols);
    if (!first || !second) continue;
    const uint64_t last = text[i] == '+' ? uint64_t(*first) + *second - 1 : *second;
    if (text[i] == '+' && *second == 0) {
      error = "range \"" + text + "\" is empty";
      return false;
    }
    if (last < *first) {
      error = "range \"" + text + "\" ends before it starts";
      return false;
    }
    if (last >= limit) {
      error = tooFar;
      return false;
    }
    range = {*first, uint32_t(last)};
    return true;
  }
  error = "bad range \"" + text + "\" (use FIRST-LAST, FIRST+LENGTH or ADDR, in hexadecimal or names)";
  return false;
}

bool ParseBreak(const std::string& text, const TSymbolTable& symbols, TBreakpoint& breakpoint,
                std::string& error) {
  const size_t at = text.rfind('@');
  const std::string logical = text.substr(0, at);
  const auto address = ParseAddress(logical, &symbols);
  if (!address || *address > 0xFFFF) {
    error = "bad breakpoint address \"" + logical + "\" (a logical address in hexadecimal, or a name)";
    return false;
  }
  breakpoint = {};
  breakpoint.Kind = EBreakKind::Execute;
  breakpoint.First = breakpoint.Last = *address;
  if (at != std::string::npos) {
    const std::string physicalText = text.substr(at + 1);
    const auto physical = ParseAddress(physicalText, nullptr);
    if (!physical || *physical > 0xFFFFF) {
      error = "bad physical address \"" + physicalText + "\" (five hexadecimal digits at most)";
      return false;
    }
    breakpoint.Physical = *physical;
  }
  return true;
}

bool ParseWatch(const std::string& text, const TSymbolTable& symbols, TBreakpoint& watchpoint,
                std::string& error) {
  std::string rest = text;
  watchpoint = {};
  watchpoint.Kind = StartsWith(rest, "io:", rest) ? EBreakKind::Io : EBreakKind::Memory;
  watchpoint.Access = AccessReadWrite;
  if (StartsWith(rest, "rw:", rest))
    watchpoint.Access = AccessReadWrite;
  else if (StartsWith(rest, "r:", rest))
    watchpoint.Access = AccessRead;
  else if (StartsWith(rest, "w:", rest))
    watchpoint.Access = AccessWrite;
  TAddressRange range;
  const uint32_t limit = watchpoint.Kind == EBreakKind::Io ? 0x10000 : 0x100000;
  if (!ParseRange(rest, symbols, limit, 1, range, error)) {
    error = "--watch " + text + ": " + error;
    return false;
  }
  watchpoint.First = range.First;
  watchpoint.Last = range.Last;
  return true;
}

bool ParseDump(const std::string& text, const TSymbolTable& symbols, TDumpRequest& dump, std::string& error) {
  const size_t colon = text.find(':');
  if (!ParseRange(text.substr(0, colon), symbols, 0x10000, 16, dump.Range, error)) {
    error = "--dump " + text + ": " + error;
    return false;
  }
  dump.File.reset();
  if (colon != std::string::npos) {
    if (colon + 1 == text.size()) {
      error = "--dump " + text + ": no file name after ':'";
      return false;
    }
    dump.File = text.substr(colon + 1);
  }
  return true;
}

bool LoadSymbolFiles(const std::vector<std::string>& files, TSymbolTable& symbols, std::ostream& errors,
                     TRunInputs& inputs) {
  for (const std::string& file : files) {
    try {
      for (const TSymbolFileProblem& p : ReadSymbolFile(file, symbols))
        errors << "kestrel-run: warning: " << p.File << ":" << p.Line << ": " << p.Message
               << " (line skipped)\n";
    } catch (const std::system_error& e) {
      errors << "kestrel-run: " << e.what() << "\n";
      return false;
    }
    inputs.AddFile("the symbol file \"" + file + "\"", file);
  }
  return true;
}
