// Any bytes as the debugger's inputs: an Intel HEX file, a symbol file and
// code to disassemble.
// - The HEX reader either refuses the text or returns data that lies wholly
//   below its limit.
// - Every instruction is 1 to 4 bytes long; an undefined one is shown as
//   exactly its bytes; a listing of the bytes is always made.
// - The symbol reader reports only lines that exist.

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>

#include "bus/intel_hex.h"
#include "debug/disassembler.h"
#include "debug/symbol_table.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const uint32_t limit = size ? uint32_t(data[0]) << 12 : 0x10000;
  try {
    const TIntelHexImage image = ParseIntelHex(text, limit);
    for (const TIntelHexBlock& block : image.Blocks) FUZZ_CHECK(block.Address + block.Bytes.size() <= limit);
  } catch (const TIntelHexError& e) {
    FUZZ_CHECK(e.Line() >= 1);
  }

  const TByteReader read = [data, size](uint16_t address) -> uint8_t {
    return address < size ? data[address] : 0x00;
  };
  const size_t span = std::min<size_t>(size, 0x10000);
  for (size_t at = 0; at < span; ++at) {
    const TInstruction in = Disassemble(uint16_t(at), read);
    FUZZ_CHECK(in.Length >= 1 && in.Length <= 4);
    FUZZ_CHECK(!in.Text.empty());
    if (!in.Defined) FUZZ_CHECK(in.Text.starts_with("defb ") && in.Flow == EFlow::Trap);
  }
  FUZZ_CHECK(!FormatListing(0, uint32_t(span), read).empty());

  TSymbolTable table;
  std::istringstream in{std::string(text)};
  const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
  for (const TSymbolFileProblem& p : ReadSymbols(in, "fuzz", table))
    FUZZ_CHECK(p.Line >= 1 && p.Line <= lines);
  return 0;
}
