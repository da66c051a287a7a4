#pragma once
// Names of addresses, read from what the toolchains leave behind: GNU ld map
// files (-Map), sdcc .map and .noi files, and plain "NAME ADDRESS" lists.
// The disassembler shows them as labels and operands; wherever an address is
// typed, a name is accepted as well.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A line that could not be read, reported with where it was; reading goes on
// with the next line.
struct TSymbolFileProblem {
  std::string File;
  unsigned Line = 0;
  std::string Message;
};

class TSymbolTable {
 public:
  // Adds or moves a name. Addresses are logical (16 bits) for the code the
  // processor sees; larger values (a banked linker's) are kept as read.
  void Add(const std::string& name, uint32_t address);
  void Clear();

  std::optional<uint32_t> Find(std::string_view name) const;
  // The label shown for an address, never a section or area marker of the
  // linker's. nullptr when none.
  const std::string* NameAt(uint32_t address) const;
  // The closest label at or below the address, with the distance to it.
  struct TNearest {
    const std::string* Name;
    uint32_t Offset;
  };
  std::optional<TNearest> Nearest(uint32_t address, uint32_t maxOffset = 0xFFFF) const;

  size_t Size() const { return ByName.size(); }
  bool Empty() const { return ByName.empty(); }
  // Every label with its address, ordered by address (markers left out).
  std::vector<std::pair<uint32_t, std::string>> Entries() const;

 private:
  std::unordered_map<std::string, uint32_t> ByName;
  std::multimap<uint32_t, std::string> ByAddress;
};

// The formats the reader knows. Auto decides by the file's name (".noi")
// and its first line that is not blank, never by lines further on.
enum class ESymbolFileFormat { Auto, GnuLdMap, SdccMap, SdccNoi, Plain };

// Bounds of what a symbol file may make the reader keep: the rest of a file
// past them is skipped with a problem, a larger file is refused unread.
constexpr size_t kMaxSymbolLineLength = 4096;
constexpr size_t kMaxSymbols = 1u << 16;  // as many as there are logical addresses
constexpr size_t kMaxSymbolFileProblems = 1000;
constexpr uint64_t kMaxSymbolFileSize = 64ull << 20;

// Reads names from text into the table, line by line; `file` names the
// source in problems and its name can tell the format. Returns the lines
// that could not be read (each skipped). A name that reads as a number
// ("BEEF", "ah") is such a line: typed, it would be the number. The
// linker's own names (section and area markers such as __Ltext, s__CODE)
// are kept for Find but never shown as labels.
std::vector<TSymbolFileProblem> ReadSymbols(std::istream& in, const std::string& file, TSymbolTable& table,
                                            ESymbolFileFormat format = ESymbolFileFormat::Auto);
// The same from a file; throws std::system_error when it cannot be read, is
// not a regular file or is larger than kMaxSymbolFileSize.
std::vector<TSymbolFileProblem> ReadSymbolFile(const std::string& path, TSymbolTable& table,
                                               ESymbolFileFormat format = ESymbolFileFormat::Auto);

// An address typed by a user: a number in hex (0x1234, 1234h, $1234 or plain
// hex digits), else a name from the table. nullopt when it is neither.
std::optional<uint32_t> ParseAddress(std::string_view text, const TSymbolTable* table = nullptr);
