#include "debug/symbol_table.h"

#include <algorithm>
#include <cctype>
#include <istream>

#include "bus/regular_file.h"

namespace {

// Linker-made names (section starts and ends, sdcc's area starts): kept and
// found by name, but a label of the program is shown in their place.
bool IsMarker(const std::string& name) {
  return name.starts_with("s__") || name.starts_with("__") || name.starts_with(".");
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> Fields(std::string_view s) {
  std::vector<std::string_view> out;
  s = Trim(s);
  while (!s.empty()) {
    size_t end = s.find_first_of(" \t");
    if (end == std::string_view::npos) end = s.size();
    out.push_back(s.substr(0, end));
    s = Trim(s.substr(end));
  }
  return out;
}

std::optional<uint32_t> ParseHexDigits(std::string_view s) {
  // 64-bit linkers print 16 digits; the leading zeros say nothing.
  while (s.size() > 8 && s.front() == '0') s.remove_prefix(1);
  if (s.empty() || s.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : s) {
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = unsigned(c - 'A' + 10);
    else
      return std::nullopt;
    value = value << 4 | digit;
  }
  return value;
}

// A hexadecimal number as the toolchains and users write it: 0x1234, 1234h,
// $1234 or bare digits.
std::optional<uint32_t> ParseNumber(std::string_view s) {
  if (s.starts_with("0x") || s.starts_with("0X")) return ParseHexDigits(s.substr(2));
  if (s.starts_with("$")) return ParseHexDigits(s.substr(1));
  if (s.size() > 1 && (s.back() == 'h' || s.back() == 'H')) return ParseHexDigits(s.substr(0, s.size() - 1));
  return ParseHexDigits(s);
}

bool IsName(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s)
    if (c == '=' || c == '(' || c == ')' || c == '*' || c == ',' || c == '"' || c == '\'') return false;
  return true;
}

// The format by the file's name or its first line that is not blank, never
// by a line further on: a list may hold any name.
ESymbolFileFormat Detect(const std::string& file, std::string_view firstLine) {
  const std::string_view t = Trim(firstLine);
  if (t.find("ASxxxx Linker") != std::string_view::npos) return ESymbolFileFormat::SdccMap;
  for (const char* heading :
       {"Archive member included", "Allocating common symbols", "Discarded input sections",
        "Memory Configuration", "Linker script and memory map"})
    if (t.starts_with(heading)) return ESymbolFileFormat::GnuLdMap;
  std::string extension = file.size() >= 4 ? file.substr(file.size() - 4) : "";
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  const std::vector<std::string_view> f = Fields(t);
  if (extension == ".noi" || (f.size() == 3 && f[0] == "DEF")) return ESymbolFileFormat::SdccNoi;
  return ESymbolFileFormat::Plain;
}

class TReader {
 public:
  TReader(const std::string& file, TSymbolTable& table, ESymbolFileFormat format)
      : File(file), Table(table), Format(format) {}
  std::vector<TSymbolFileProblem> Problems;
  // Set once the rest of the file is to be skipped.
  bool Done = false;

  // One line, without its line end; `cut` when it was longer than kept.
  void Read(std::string_view line, bool cut) {
    ++Line;
    if (Done) return;
    const std::vector<std::string_view> f = Fields(line);
    if (f.empty()) return;
    if (Format == ESymbolFileFormat::Auto) Format = Detect(File, line);
    if (cut) return Problem("line longer than " + std::to_string(kMaxSymbolLineLength) + " characters");
    switch (Format) {
      case ESymbolFileFormat::GnuLdMap: GnuLdLine(f); break;
      case ESymbolFileFormat::SdccMap: SdccMapLine(f); break;
      case ESymbolFileFormat::SdccNoi: NoiLine(f); break;
      default: PlainLine(f); break;
    }
  }

 private:
  const std::string& File;
  TSymbolTable& Table;
  ESymbolFileFormat Format;
  unsigned Line = 0;

  void Problem(std::string message) {
    if (Problems.size() + 1 >= kMaxSymbolFileProblems) {
      message = "too many lines that cannot be read; the rest of the file is skipped";
      Done = true;
    }
    Problems.push_back({File, Line, std::move(message)});
  }

  // Every name goes in here. A name that reads as a number could never be
  // typed: the number would be taken.
  void Add(std::string_view name, uint32_t value) {
    if (ParseNumber(name))
      return Problem("the name \"" + std::string(name) +
                     "\" reads as a hexadecimal number and cannot be used by that name");
    if (!Table.Find(name) && Table.Size() >= kMaxSymbols) {
      Problem("more than " + std::to_string(kMaxSymbols) + " names; the rest of the file is skipped");
      Done = true;
      return;
    }
    Table.Add(std::string(name), value);
  }

  // The map is mostly prose about sections; only symbol lines carry names:
  // "0x00000100  start" and "0x00000100  __Ltext = .".
  void GnuLdLine(const std::vector<std::string_view>& f) {
    if (!f[0].starts_with("0x")) return;
    const bool symbol = f.size() == 2 || (f.size() >= 3 && f[2] == "=");
    if (!symbol || !IsName(f[1])) return;
    if (const auto value = ParseNumber(f[0]))
      Add(f[1], *value);
    else
      Problem("unreadable address \"" + std::string(f[0]) + "\"");
  }

  // Symbol rows of the area tables: "00000200  _tick  module". The rest is
  // headers and area rows, which name no address of a symbol.
  void SdccMapLine(const std::vector<std::string_view>& f) {
    if (f.size() < 2 || f.size() > 3 || f[0].size() < 4 || !IsName(f[1])) return;
    const auto value = ParseHexDigits(f[0]);
    if (!value) return;
    AddSdcc(f[1], *value);
  }

  void NoiLine(const std::vector<std::string_view>& f) {
    if (f[0] == "LOAD") return;
    if (f[0] != "DEF" || f.size() != 3) return Problem("expected \"DEF name address\"");
    const auto value = ParseNumber(f[2]);
    if (!value || !IsName(f[1])) return Problem("unreadable symbol line");
    AddSdcc(f[1], *value);
  }

  void PlainLine(const std::vector<std::string_view>& f) {
    if (f[0].starts_with(";") || f[0].starts_with("#")) return;
    if (f.size() != 2) return Problem("expected \"NAME ADDRESS\"");
    const auto value = ParseNumber(f[1]);
    if (!IsName(f[0])) return Problem("unreadable name \"" + std::string(f[0]) + "\"");
    if (!value) return Problem("unreadable address \"" + std::string(f[1]) + "\"");
    Add(f[0], *value);
  }

  // sdcc's l__ names are area lengths, not addresses.
  void AddSdcc(std::string_view name, uint32_t value) {
    if (!name.starts_with("l__")) Add(name, value);
  }
};

}  // namespace

void TSymbolTable::Add(const std::string& name, uint32_t address) {
  if (const auto it = ByName.find(name); it != ByName.end()) {
    const auto range = ByAddress.equal_range(it->second);
    for (auto a = range.first; a != range.second; ++a)
      if (a->second == name) {
        ByAddress.erase(a);
        break;
      }
    it->second = address;
  } else {
    ByName.emplace(name, address);
  }
  // The linker's own names are found by name but never shown as labels.
  if (!IsMarker(name)) ByAddress.emplace(address, name);
}

void TSymbolTable::Clear() {
  ByName.clear();
  ByAddress.clear();
}

std::optional<uint32_t> TSymbolTable::Find(std::string_view name) const {
  const auto it = ByName.find(std::string(name));
  if (it == ByName.end()) return std::nullopt;
  return it->second;
}

const std::string* TSymbolTable::NameAt(uint32_t address) const {
  const auto it = ByAddress.find(address);
  return it == ByAddress.end() ? nullptr : &it->second;
}

std::optional<TSymbolTable::TNearest> TSymbolTable::Nearest(uint32_t address, uint32_t maxOffset) const {
  auto it = ByAddress.upper_bound(address);
  if (it == ByAddress.begin()) return std::nullopt;
  --it;
  const uint32_t offset = address - it->first;
  if (offset > maxOffset) return std::nullopt;
  return TNearest{NameAt(it->first), offset};
}

std::vector<std::pair<uint32_t, std::string>> TSymbolTable::Entries() const {
  return {ByAddress.begin(), ByAddress.end()};
}

namespace {

// Splits what it is given into lines, keeping at most kMaxSymbolLineLength
// characters of each, so no line can take more memory than that.
class TLineSplitter {
 public:
  explicit TLineSplitter(TReader& reader) : Reader(reader) {}
  void Feed(std::string_view text) {
    while (!text.empty() && !Reader.Done) {
      const size_t end = text.find('\n');
      std::string_view piece = text.substr(0, end);
      // Blanks before a line's text take no room.
      if (Line.empty()) piece.remove_prefix(std::min(piece.find_first_not_of(" \t"), piece.size()));
      const size_t room = kMaxSymbolLineLength - std::min(Line.size(), kMaxSymbolLineLength);
      Line.append(piece.substr(0, room));
      Cut |= piece.size() > room;
      if (end == std::string_view::npos) return;
      text.remove_prefix(end + 1);
      Reader.Read(Line, Cut);
      Line.clear();
      Cut = false;
    }
  }
  void Finish() {
    if (!Line.empty() || Cut) Reader.Read(Line, Cut);
  }

 private:
  TReader& Reader;
  std::string Line;
  bool Cut = false;
};

}  // namespace

std::vector<TSymbolFileProblem> ReadSymbols(std::istream& in, const std::string& file, TSymbolTable& table,
                                            ESymbolFileFormat format) {
  TReader reader(file, table, format);
  TLineSplitter lines(reader);
  std::vector<char> chunk(65536);
  while (in && !reader.Done) {
    in.read(chunk.data(), std::streamsize(chunk.size()));
    lines.Feed({chunk.data(), size_t(in.gcount())});
  }
  lines.Finish();
  return std::move(reader.Problems);
}

std::vector<TSymbolFileProblem> ReadSymbolFile(const std::string& path, TSymbolTable& table,
                                               ESymbolFileFormat format) {
  TRegularFile file(path);
  file.RefuseLargerThan(kMaxSymbolFileSize, "Symbol file");
  TReader reader(path, table, format);
  TLineSplitter lines(reader);
  std::vector<char> chunk(65536);
  for (size_t n; !reader.Done && (n = file.Read(reinterpret_cast<uint8_t*>(chunk.data()), chunk.size())) > 0;)
    lines.Feed({chunk.data(), n});
  lines.Finish();
  return std::move(reader.Problems);
}

std::optional<uint32_t> ParseAddress(std::string_view text, const TSymbolTable* table) {
  text = Trim(text);
  // A number is always the number: no name can hide it.
  if (const auto number = ParseNumber(text)) return number;
  if (table) return table->Find(text);
  return std::nullopt;
}
