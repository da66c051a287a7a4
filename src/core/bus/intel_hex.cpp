/*
 * Parses Intel HEX text into an image of contiguous blocks at physical addresses. Lines reach Line
 * either whole, from ParseIntelHex splitting on '\n', or through Feed, which rebuilds them from
 * pieces split anywhere in Pending. Each record is fully checked before Store puts its bytes into
 * 4 KB pages that are allocated on first write and carry a mask of the bytes written. Finish
 * requires the end record, then walks the pages in address order and joins written bytes into
 * blocks, so a later record overwrites an earlier one at the same address. Faults throw
 * TIntelHexError with the file, the line and, for out-of-range data, the address.
 */
#include "bus/intel_hex.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>

#include "bus/regular_file.h"

namespace {

class TIntelHexCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "intel-hex"; }
  // Turns each fault value into an English sentence; any value outside the enum gets the fallback
  // after the switch.
  std::string message(int value) const override {
    switch (EIntelHexFault(value)) {
      case EIntelHexFault::NoStartCode: return "record does not start with ':'";
      case EIntelHexFault::BadDigit: return "not a hexadecimal digit";
      case EIntelHexFault::BadLength: return "record length does not match its byte count";
      case EIntelHexFault::BadChecksum: return "checksum mismatch";
      case EIntelHexFault::BadType: return "unknown record type";
      case EIntelHexFault::BadAddressRecord: return "end, address or start record of the wrong length";
      case EIntelHexFault::AfterEnd: return "record after the end-of-file record";
      case EIntelHexFault::NoEnd: return "no end-of-file record";
      case EIntelHexFault::OutOfRange: return "data beyond the memory";
    }
    return "unknown fault";
  }
};

std::string Where(const std::string& file, unsigned line, std::optional<uint32_t> address) {
  std::string s = "Intel HEX file";
  if (!file.empty()) s += " \"" + file + "\"";
  s += ", line " + std::to_string(line);
  if (address) {
    char text[24];
    std::snprintf(text, sizeof text, " (address 0x%05X)", unsigned(*address));
    s += text;
  }
  return s;
}

// Returns -1 for any non-digit; Line checks every character with this before converting, so the
// byte conversion never sees -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// One static instance, so every error code of this kind refers to the same category object.
const std::error_category& IntelHexCategory() {
  static const TIntelHexCategory category;
  return category;
}

TIntelHexError::TIntelHexError(EIntelHexFault fault, const std::string& file, unsigned line,
                               std::optional<uint32_t> address)
    : std::system_error(fault, Where(file, line, address)), File_(file), Line_(line), Address_(address) {}

// Same faults as the category, worded in German; the address is again five or more hex digits.
std::string IntelHexErrorText(const TIntelHexError& error) {
  const char* what = "unbekannter Fehler";
  switch (error.Fault()) {
    case EIntelHexFault::NoStartCode: what = "Der Datensatz beginnt nicht mit ':'."; break;
    case EIntelHexFault::BadDigit: what = "Ein Zeichen ist keine Hexadezimalziffer."; break;
    case EIntelHexFault::BadLength: what = "Die Länge passt nicht zur Byteanzahl des Datensatzes."; break;
    case EIntelHexFault::BadChecksum: what = "Die Prüfsumme stimmt nicht."; break;
    case EIntelHexFault::BadType: what = "Unbekannter Datensatztyp."; break;
    case EIntelHexFault::BadAddressRecord:
      what = "Ende-, Adress- oder Startdatensatz mit falscher Länge.";
      break;
    case EIntelHexFault::AfterEnd: what = "Datensatz nach dem Ende-Datensatz."; break;
    case EIntelHexFault::NoEnd: what = "Der Ende-Datensatz fehlt."; break;
    case EIntelHexFault::OutOfRange: what = "Die Daten liegen außerhalb des RAM."; break;
  }
  std::string text =
      "Intel-HEX-Datei \"" + error.File() + "\", Zeile " + std::to_string(error.Line()) + ": " + what;
  if (const auto address = error.Address()) {
    char hex[24];
    std::snprintf(hex, sizeof hex, " (Adresse %05X)", unsigned(*address));
    text += hex;
  }
  return text;
}

// The bytes written in one page of the address space, and which they are.
struct TIntelHexParser::TPage {
  // The bitset tells a written 0x00 apart from a byte never written, which Finish needs in order
  // to leave gaps between blocks.
  std::array<uint8_t, 1u << kPageBits> Bytes{};
  std::bitset<1u << kPageBits> Written;
};

// The limit is clamped to 1 MB (20 bits), and the page count is rounded up: a limit of 0x10000
// gives 16 pages, 0x1001 gives 2. Every page starts out null.
TIntelHexParser::TIntelHexParser(uint32_t limit, std::string file)
    : Limit(std::min<uint32_t>(limit, 0x100000)),
      File(std::move(file)),
      Pages((Limit + (1u << kPageBits) - 1) >> kPageBits) {}

TIntelHexParser::~TIntelHexParser() = default;

void TIntelHexParser::Fail(EIntelHexFault fault, std::optional<uint32_t> address) const {
  throw TIntelHexError(fault, File, LineNumber, address);
}

void TIntelHexParser::Line(std::string_view line) {
  // Every line counts, blank ones too, so a fault names the line as it stands in the text.
  ++LineNumber;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  // A blank line is ignored even after the end record.
  if (line.empty()) return;
  if (Ended) Fail(EIntelHexFault::AfterEnd);
  if (line[0] != ':') Fail(EIntelHexFault::NoStartCode);
  line.remove_prefix(1);
  // Digits are checked before the length, so a stray character reports BadDigit even on a short
  // line.
  for (char c : line)
    if (HexValue(c) < 0) Fail(EIntelHexFault::BadDigit);
  // Count, address (2), type and checksum at least; whole bytes only.
  if (line.size() % 2 != 0 || line.size() < 10 || line.size() >= kMaxLineLength)
    Fail(EIntelHexFault::BadLength);
  // Two digits per byte after the colon; for ":0300300002337A1E" this gives 8 bytes.
  std::vector<uint8_t> bytes(line.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = uint8_t(HexValue(line[2 * i]) << 4 | HexValue(line[2 * i + 1]));
  const unsigned count = bytes[0];
  // Count plus address (2), type and checksum: 3 + 5 = 8 matches the example above.
  if (bytes.size() != count + 5u) Fail(EIntelHexFault::BadLength);
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = uint8_t(sum + b);
  // All bytes, checksum included, must sum to zero mod 256: 03+00+30+00+02+33+7A+1E = 0x100, which
  // is 0 mod 256.
  if (sum != 0) Fail(EIntelHexFault::BadChecksum);

  const uint16_t offset = uint16_t(bytes[1] << 8 | bytes[2]);
  const uint8_t type = bytes[3];
  const uint8_t* data = bytes.data() + 4;
  const auto word = [data](unsigned at) { return uint32_t(data[at] << 8 | data[at + 1]); };
  switch (type) {
    case 0x00:
      for (unsigned i = 0; i < count; ++i) {
        // Under segment addressing the offset wraps within its 64 KB.
        const uint32_t address = Linear ? Base + offset + i : Base + uint16_t(offset + i);
        Store(address, data[i]);
      }
      break;
    case 0x01:
      // An end record must carry no data.
      if (count != 0) Fail(EIntelHexFault::BadAddressRecord);
      Ended = true;
      break;
    case 0x02:
    case 0x04:
      if (count != 2) Fail(EIntelHexFault::BadAddressRecord);
      Linear = type == 0x04;
      // A 02 record with segment 0x1000 and a 04 record with 0x0001 both give Base 0x10000; only
      // the wrapping above differs.
      Base = Linear ? word(0) << 16 : word(0) << 4;
      break;
    case 0x03:
    case 0x05:
      if (count != 4) Fail(EIntelHexFault::BadAddressRecord);
      // 03 holds a segment and an offset, combined as (segment << 4) + offset; 05 holds 32 bits. A
      // later start record replaces an earlier one.
      Image.StartAddress = type == 0x03 ? (word(0) << 4) + word(2) : word(0) << 16 | word(2);
      break;
    default: Fail(EIntelHexFault::BadType);
  }
}

void TIntelHexParser::Store(uint32_t address, uint8_t value) {
  if (address >= Limit) Fail(EIntelHexFault::OutOfRange, address);
  // Indexing is safe after the limit check, because Pages covers Limit rounded up to whole pages.
  std::unique_ptr<TPage>& page = Pages[address >> kPageBits];
  if (!page) page = std::make_unique<TPage>();
  const uint32_t at = address & ((1u << kPageBits) - 1);
  page->Bytes[at] = value;
  page->Written.set(at);
}

void TIntelHexParser::Feed(std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view piece = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Set even for blanks, so Finish treats an unterminated blank last line as a line, just as
    // ParseIntelHex does.
    LineOpen |= !piece.empty();
    // Blanks before a record say nothing; blanks after text are kept as one
    // until more text shows them to be inside the line (which Line refuses).
    if (Pending.empty()) piece.remove_prefix(std::min(piece.find_first_not_of(" \t"), piece.size()));
    const size_t last = piece.find_last_not_of(" \t\r");
    if (last != std::string_view::npos) {
      // Before any text only a CR can be pending, which Line would not take
      // for a leading blank either.
      if (BlanksPending) Pending.push_back(Pending.empty() ? '\r' : ' ');
      Pending.append(piece.substr(0, last + 1));
      // Trailing blanks are only noted. If text follows in a later piece, one blank is put back,
      // so "AB  " then "CD" becomes "AB CD", which fails as BadDigit, as the whole line would.
      BlanksPending = last + 1 < piece.size();
    } else if (!piece.empty()) {
      BlanksPending = true;
    }
    // Longer than any record: refused on its line now, before it grows.
    if (Pending.size() > kMaxLineLength) Line(Pending);
    if (end == std::string_view::npos) break;
    // Each line end hands over the line rebuilt so far and clears all state for the next one.
    Line(Pending);
    Pending.clear();
    BlanksPending = false;
    LineOpen = false;
  }
}

TIntelHexImage TIntelHexParser::Finish() {
  // A last line without its line end is a line all the same, blank or not.
  if (LineOpen) {
    Line(Pending);
    Pending.clear();
    LineOpen = false;
  }
  // NoEnd is reported on the line after the last line read.
  if (!Ended) {
    ++LineNumber;  // the line where the end record should have been
    Fail(EIntelHexFault::NoEnd);
  }
  for (uint32_t address = 0; address < Limit; ++address) {
    const TPage* page = Pages[address >> kPageBits].get();
    if (!page) {
      // An absent page jumps to its last address, so the loop's ++ lands on the start of the next
      // page.
      address |= (1u << kPageBits) - 1;
      continue;
    }
    const uint32_t at = address & ((1u << kPageBits) - 1);
    if (!page->Written[at]) continue;
    std::vector<TIntelHexBlock>& blocks = Image.Blocks;
    // Bytes join the last block only when they follow it directly, even across pages: written
    // bytes at 0x0FFF and 0x1000 form one block.
    if (blocks.empty() || blocks.back().Address + blocks.back().Bytes.size() != address)
      blocks.push_back({address, {}});
    blocks.back().Bytes.push_back(page->Bytes[at]);
  }
  // Frees the pages once their bytes have been copied into the blocks.
  Pages.clear();
  return std::move(Image);
}

TIntelHexImage ParseIntelHex(std::string_view text, uint32_t limit, const std::string& file) {
  TIntelHexParser parser(limit, file);
  while (!text.empty()) {
    // A final '\n' produces no extra empty line, because the loop stops once the text is used up.
    const size_t end = std::min(text.find('\n'), text.size());
    parser.Line(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return parser.Finish();
}

// Refuses an oversized file before parsing, then feeds 64 KB chunks, so memory stays bounded by
// the chunk, the pending line and the pages.
TIntelHexImage ReadIntelHexFile(const std::string& path, uint32_t limit) {
  TRegularFile file(path);
  file.RefuseLargerThan(kMaxIntelHexFileSize, "Intel HEX file");
  TIntelHexParser parser(limit, path);
  std::vector<char> chunk(65536);
  for (size_t n; (n = file.Read(reinterpret_cast<uint8_t*>(chunk.data()), chunk.size())) > 0;)
    parser.Feed({chunk.data(), n});
  return parser.Finish();
}
