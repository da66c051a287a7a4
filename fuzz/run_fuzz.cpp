// Any bytes as what kestrel-run is given: its command line, the addresses
// and ranges of --break, --watch and --dump (with names from a symbol file
// in the same bytes), and Intel HEX text fed to the reader in pieces.
// - The command line is read or refused with a message; counts stay within
//   their bounds.
// - Every range read lies within its address space, first before last.
// - HEX text fed in pieces of any size reads as it does in whole lines: the
//   same image, or a fault on the same line.

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bus/intel_hex.h"
#include "debug/symbol_table.h"
#include "debug_options.h"
#include "fuzz_check.h"
#include "run_options.h"

namespace {

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

void CommandLine(std::string_view text) {
  const TParseResult r = ParseRunOptions(Split(text, '\0'));
  if (!r.Error.empty()) return;
  const TRunOptions& o = r.Options;
  if (o.TraceLimit) FUZZ_CHECK(*o.TraceLimit >= 1 && *o.TraceLimit <= kMaxTraceLimit && o.TraceFile);
  if (o.HistoryDepth) FUZZ_CHECK(*o.HistoryDepth >= 1 && *o.HistoryDepth <= kMaxHistoryDepth);
  if (o.TimeoutSeconds) FUZZ_CHECK(*o.TimeoutSeconds > 0);
}

void Addresses(std::string_view symbolText, std::string_view requests) {
  TSymbolTable symbols;
  std::istringstream in{std::string(symbolText)};
  ReadSymbols(in, "fuzz", symbols);
  for (const std::string& text : Split(requests, '\n')) {
    std::string error;
    TBreakpoint b;
    if (ParseBreak(text, symbols, b, error))
      FUZZ_CHECK(b.First <= 0xFFFF && (!b.Physical || *b.Physical <= 0xFFFFF));
    if (ParseWatch(text, symbols, b, error))
      FUZZ_CHECK(b.First <= b.Last && b.Last <= (b.Kind == EBreakKind::Io ? 0xFFFFu : 0xFFFFFu));
    TDumpRequest dump;
    if (ParseDump(text, symbols, dump, error)) {
      FUZZ_CHECK(dump.Range.First <= dump.Range.Last && dump.Range.Last <= 0xFFFF);
      FUZZ_CHECK(!dump.File || !dump.File->empty());
    }
  }
}

void HexInPieces(std::string_view text, size_t piece) {
  std::optional<TIntelHexImage> whole;
  unsigned wholeLine = 0;
  try {
    whole = ParseIntelHex(text);
  } catch (const TIntelHexError& e) {
    wholeLine = e.Line();
  }
  TIntelHexParser parser;
  try {
    for (size_t at = 0; at < text.size(); at += piece) parser.Feed(text.substr(at, piece));
    const TIntelHexImage image = parser.Finish();
    FUZZ_CHECK(whole && image.Blocks.size() == whole->Blocks.size());
    for (size_t b = 0; b < image.Blocks.size(); ++b) {
      FUZZ_CHECK(image.Blocks[b].Address == whole->Blocks[b].Address);
      FUZZ_CHECK(image.Blocks[b].Bytes == whole->Blocks[b].Bytes);
      FUZZ_CHECK(b == 0 ||
                 image.Blocks[b].Address > image.Blocks[b - 1].Address + image.Blocks[b - 1].Bytes.size());
    }
    FUZZ_CHECK(image.StartAddress == whole->StartAddress);
  } catch (const TIntelHexError& e) {
    FUZZ_CHECK(!whole && e.Line() == wholeLine);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the surface (and the HEX reader's piece size).
  const uint8_t selector = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (selector % 3) {
    case 0: CommandLine(text); break;
    case 1: {
      // Symbol lines, then after a NUL the requests, one a line.
      const size_t split = text.find('\0');
      Addresses(text.substr(0, split), split == std::string_view::npos ? "" : text.substr(split + 1));
      break;
    }
    default: HexInPieces(text, size_t(selector / 3) + 1); break;
  }
  return 0;
}
