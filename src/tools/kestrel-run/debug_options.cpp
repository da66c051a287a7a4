/*
 * Turns the texts of kestrel-run's --break, --watch and --dump options into breakpoints and
 * address ranges, and loads the symbol files whose names those texts may use. ParseRange does the
 * address work for watch and dump, after they strip their own prefix or suffix, while ParseBreak
 * parses its logical address directly. Each parser returns false with an English message in
 * `error`.
 */
#include "debug_options.h"

#include <algorithm>
#include <ostream>
#include <system_error>

namespace {

// Always exactly `digits` hex digits, filled from the right, so higher digits of a wider value are
// dropped: Hex(0x1A, 4) gives "001A".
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

namespace {

// A name from a file is at most a line long; a longer text names nothing
// and is refused before every split of it is tried.
constexpr size_t kMaxAddressText = 1024;

// The message for an address beyond `limit`: a name says what it stands for.
std::string Beyond(std::string_view text, uint32_t value, uint32_t limit) {
  const int digits = limit > 0x10000 ? 5 : 4;
  // Text that parses without the symbol table is quoted as a number; otherwise it is a name, and
  // its value is shown too, with 8 digits once it exceeds FFFFF. A 0x100000 limit prints as FFFFF,
  // a 0x10000 one as FFFF.
  if (ParseAddress(text, nullptr))
    return "address " + std::string(text) + " is beyond " + Hex(limit - 1, digits);
  return "the name \"" + std::string(text) + "\" stands for " + Hex(value, value > 0xFFFFF ? 8 : 5) +
         ", beyond " + Hex(limit - 1, digits);
}

}  // namespace

std::string ShownText(const std::string& text) {
  return text.size() <= 80 ? text
                           : text.substr(0, 72) + "... (" + std::to_string(text.size()) + " characters)";
}

bool ParseRange(const std::string& text, const TSymbolTable& symbols, uint32_t limit, uint32_t singleLength,
                TAddressRange& range, std::string& error) {
  if (text.size() > kMaxAddressText) {
    error = "range of " + std::to_string(text.size()) + " characters (" + std::to_string(kMaxAddressText) +
            " at most)";
    return false;
  }
  const std::string_view view(text);
  const std::string tooFar = "range \"" + text + "\" goes beyond " + Hex(limit - 1, limit > 0x10000 ? 5 : 4);
  if (const auto single = ParseAddress(view, &symbols)) {
    if (*single >= limit) {
      error = Beyond(view, *single, limit);
      return false;
    }
    // A single address covers singleLength bytes, cut at the limit: with 16, 100 gives 100-10F,
    // and FFF8 under a 0x10000 limit gives FFF8-FFFF.
    range = {*single, std::min<uint32_t>(*single + singleLength - 1, limit - 1)};
    return true;
  }
  // Names may hold '+' and '-' themselves: every place is tried.
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    // Splits run from the second character to the one before last, so neither side is empty; the
    // first split where both sides parse decides the outcome, and later '+' or '-' signs are not
    // tried.
    if (text[i] != '+' && text[i] != '-') continue;
    const std::string_view firstText = view.substr(0, i), secondText = view.substr(i + 1);
    const auto first = ParseAddress(firstText, &symbols);
    const auto second = first ? ParseAddress(secondText, &symbols) : std::nullopt;
    if (!first || !second) continue;
    if (*first >= limit) {
      error = Beyond(firstText, *first, limit);
      return false;
    }
    if (text[i] == '-' && *second >= limit) {
      error = Beyond(secondText, *second, limit);
      return false;
    }
    // Computed in 64 bits so FIRST+LENGTH cannot wrap: 100+10 gives a last address of 10F, and
    // 100-1FF gives 1FF.
    const uint64_t last = text[i] == '+' ? uint64_t(*first) + *second - 1 : *second;
    // Tested before the order check, because a zero length makes last one below first and would
    // otherwise be reported as ending before it starts.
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
  // The last '@' separates logical from physical; without one, substr(0, npos) keeps the whole
  // text as the logical address.
  const size_t at = text.rfind('@');
  const std::string logical = text.substr(0, at);
  const auto address = logical.size() <= kMaxAddressText ? ParseAddress(logical, &symbols) : std::nullopt;
  if (address && *address > 0xFFFF) {
    error = Beyond(logical, *address, 0x10000) + " (a logical address)";
    return false;
  }
  if (!address) {
    error =
        "bad breakpoint address \"" + ShownText(logical) + "\" (a logical address in hexadecimal, or a name)";
    return false;
  }
  breakpoint = {};
  breakpoint.Kind = EBreakKind::Execute;
  breakpoint.First = breakpoint.Last = *address;
  if (at != std::string::npos) {
    const std::string physicalText = text.substr(at + 1);
    // Parsed without symbols, so only a number is accepted, and it must fit 20 bits.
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
  // The io: prefix is looked at before the access prefix, so io:w:80-8F is an I/O write watch;
  // read and write together is the default when no access prefix follows.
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
    error = "--watch " + ShownText(text) + ": " + error;
    return false;
  }
  watchpoint.First = range.First;
  watchpoint.Last = range.Last;
  return true;
}

bool ParseDump(const std::string& text, const TSymbolTable& symbols, TDumpRequest& dump, std::string& error) {
  // The first ':' ends the range, and everything after it, further colons included, is the file
  // name; with no colon the whole text is the range.
  const size_t colon = text.find(':');
  if (!ParseRange(text.substr(0, colon), symbols, 0x10000, 16, dump.Range, error)) {
    error = "--dump " + ShownText(text) + ": " + error;
    return false;
  }
  dump.File.reset();
  if (colon != std::string::npos) {
    if (colon + 1 == text.size()) {
      error = "--dump " + ShownText(text) + ": no file name after ':'";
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
               << (p.Message.find("skipped") == std::string::npos ? " (line skipped)\n" : "\n");
    } catch (const std::system_error& e) {
      // A file that cannot be read at all ends the loop, so later files are neither read nor
      // recorded as inputs.
      errors << "kestrel-run: " << e.what() << "\n";
      return false;
    }
    inputs.AddFile("the symbol file \"" + file + "\"", file);
  }
  return true;
}
