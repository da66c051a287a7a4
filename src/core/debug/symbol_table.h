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
  // The name shown for an address: an exact match, preferring a plain label
  // over a section or area marker. nullptr when none.
  const std::string* NameAt(uint32_t address) const;
  // The closest name at or below the address, with the distance to it.
  struct TNearest {
    const std::string* Name;
    uint32_t Offset;
  };
  std::optional<TNearest> Nearest(uint32_t address, uint32_t maxOffset = 0xFFFF) const;

  size_t Size() const { return ByName.size(); }
  bool Empty() const { return ByName.empty(); }
  // Every name with its address, ordered by address.
  std::vector<std::pair<uint32_t, std::string>> Entries() const;

 private:
  std::unordered_map<std::string, uint32_t> ByName;
  std::multimap<uint32_t, std::string> ByAddress;
};

// The formats the reader knows. Auto looks at the file's first lines.
enum class ESymbolFileFormat { Auto, GnuLdMap, SdccMap, SdccNoi, Plain };

// Reads names from text into the table; `file` names the source in problems.
// Returns the lines that could not be read (each skipped).
std::vector<TSymbolFileProblem> ReadSymbols(std::istream& in, const std::string& file, TSymbolTable& table,
                                            ESymbolFileFormat format = ESymbolFileFormat::Auto);
// The same from a file; throws std::system_error when it cannot be read or
// is not a regular file.
std::vector<TSymbolFileProblem> ReadSymbolFile(const std::string& path, TSymbolTable& table,
                                               ESymbolFileFormat format = ESymbolFileFormat::Auto);

// An address typed by a user: a name from the table, or a number in hex
// (0x1234, 1234h, $1234 or plain hex digits). nullopt when it is neither.
std::optional<uint32_t> ParseAddress(std::string_view text, const TSymbolTable* table = nullptr);
