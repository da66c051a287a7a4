#pragma once
// Intel HEX, as sdcc and GNU objcopy write it: every record is checked
// (start code, digits, length, checksum, type) before anything is loaded.
// Addresses are physical, 20 bits through the extended segment (02) and
// extended linear (04) records; start address records (03, 05) are kept.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

enum class EIntelHexFault {
  NoStartCode = 1,  // the line does not begin with ':'
  BadDigit,         // a character that is no hexadecimal digit
  BadLength,        // the byte count disagrees with the record's length
  BadChecksum,
  BadType,           // a record type other than 00 to 05
  BadAddressRecord,  // an end, address or start record of the wrong length
  AfterEnd,          // a record after the end-of-file record
  NoEnd,             // the file ends without an end-of-file record
  OutOfRange,        // data beyond the address limit (the RAM)
};

const std::error_category& IntelHexCategory();
inline std::error_code make_error_code(EIntelHexFault f) { return {int(f), IntelHexCategory()}; }
template <>
struct std::is_error_code_enum<EIntelHexFault> : std::true_type {};

// A bad file: which fault, in which file and on which line (1-based).
class TIntelHexError : public std::system_error {
 public:
  TIntelHexError(EIntelHexFault fault, const std::string& file, unsigned line,
                 std::optional<uint32_t> address = std::nullopt);
  EIntelHexFault Fault() const { return EIntelHexFault(code().value()); }
  const std::string& File() const { return File_; }
  unsigned Line() const { return Line_; }
  // The data address that lay beyond the memory (OutOfRange only).
  std::optional<uint32_t> Address() const { return Address_; }

 private:
  std::string File_;
  unsigned Line_;
  std::optional<uint32_t> Address_;
};

// The error as the desktop program shows it, in German: the file, the line
// and what is wrong there.
std::string IntelHexErrorText(const TIntelHexError& error);

// Consecutive data bytes from the file, at their physical address.
struct TIntelHexBlock {
  uint32_t Address = 0;
  std::vector<uint8_t> Bytes;
};

struct TIntelHexImage {
  // In address order, none overlapping; where records overlap, the later
  // record's bytes are the ones kept.
  std::vector<TIntelHexBlock> Blocks;
  std::optional<uint32_t> StartAddress;
};

// Reads the records of a file line by line; every data byte must lie below
// `limit` (at most the 20-bit space). What it keeps is bounded by the limit,
// however long the file: bytes are stored by address, so records that write
// the same place again take no more memory.
class TIntelHexParser {
 public:
  explicit TIntelHexParser(uint32_t limit = 0x100000, std::string file = "");
  ~TIntelHexParser();
  TIntelHexParser(const TIntelHexParser&) = delete;
  TIntelHexParser& operator=(const TIntelHexParser&) = delete;

  // One line without its line end; throws TIntelHexError.
  void Line(std::string_view line);
  // Any piece of the text, split anywhere: whole lines are handed to Line,
  // and a line is never held longer than a record can be (its surrounding
  // blanks aside). Throws TIntelHexError.
  void Feed(std::string_view text);
  // After the last line (and the text fed, ending its last line): the image,
  // or TIntelHexError if the end record is missing.
  TIntelHexImage Finish();

  // The longest record line: 255 data bytes.
  static constexpr size_t kMaxLineLength = 1 + 2 * (1 + 2 + 1 + 255 + 1);

 private:
  struct TPage;
  static constexpr unsigned kPageBits = 12;

  [[noreturn]] void Fail(EIntelHexFault fault, std::optional<uint32_t> address = std::nullopt) const;
  void Store(uint32_t address, uint8_t value);

  uint32_t Limit;
  std::string File;
  unsigned LineNumber = 0;
  bool Ended = false;
  bool Linear = false;  // 04 seen last: offsets no longer wrap at 64 KB
  uint32_t Base = 0;
  std::vector<std::unique_ptr<TPage>> Pages;  // by address; null where nothing was written
  std::string Pending;                        // the fed line so far
  bool BlanksPending = false;                 // blanks after Pending's text, not yet kept
  bool LineOpen = false;                      // text fed since the last line end
  TIntelHexImage Image;
};

TIntelHexImage ParseIntelHex(std::string_view text, uint32_t limit = 0x100000, const std::string& file = "");
// The same from a regular file: file errors as std::system_error (also for
// a file larger than kMaxIntelHexFileSize, which no memory could need),
// format errors as TIntelHexError.
TIntelHexImage ReadIntelHexFile(const std::string& path, uint32_t limit = 0x100000);

// 1 MB of data in one-byte records with CR LF line ends is about 15 MB.
constexpr uint64_t kMaxIntelHexFileSize = 64ull << 20;
