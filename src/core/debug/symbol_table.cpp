#include "debug/symbol_table.h"

#include <sstream>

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

ESymbolFileFormat Detect(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const std::string_view t = Trim(line);
    if (t.starts_with("DEF ")) return ESymbolFileFormat::SdccNoi;
    if (t.find("ASxxxx Linker") != std::string_view::npos) return ESymbolFileFormat::SdccMap;
    if (t == "Memory Configuration" || t == "Linker script and memory map" ||
        t.starts_with("Archive member included"))
      return ESymbolFileFormat::GnuLdMap;
  }
  return ESymbolFileFormat::Plain;
}

class TReader {
 public:
  TReader(const std::string& file, TSymbolTable& table) : File(file), Table(table) {}
  std::vector<TSymbolFileProblem> Problems;

  void Read(const std::vector<std::string>& lines, ESymbolFileFormat format) {
    if (format == ESymbolFileFormat::Auto) format = Detect(lines);
    for (size_t i = 0; i < lines.size(); ++i) {
      Line = unsigned(i + 1);
      const std::vector<std::string_view> f = Fields(lines[i]);
      if (f.empty()) continue;
      switch (format) {
        case ESymbolFileFormat::GnuLdMap: GnuLdLine(f); break;
        case ESymbolFileFormat::SdccMap: SdccMapLine(f); break;
        case ESymbolFileFormat::SdccNoi: NoiLine(f); break;
        default: PlainLine(f); break;
      }
    }
  }

 private:
  const std::string& File;
  TSymbolTable& Table;
  unsigned Line = 0;

  void Problem(std::string message) { Problems.push_back({File, Line, std::move(message)}); }

  // The map is mostly prose about sections; only symbol lines carry names:
  // "0x00000100  start" and "0x00000100  __Ltext = .".
  void GnuLdLine(const std::vector<std::string_view>& f) {
    if (!f[0].starts_with("0x")) return;
    const bool symbol = f.size() == 2 || (f.size() >= 3 && f[2] == "=");
    if (!symbol || !IsName(f[1])) return;
    if (const auto value = ParseNumber(f[0]))
      Table.Add(std::string(f[1]), *value);
    else
      Problem("unreadable address \"" + std::string(f[0]) + "\"");
  }

  // Symbol rows of the area tables: "00000200  _tick  module". The rest is
  // headers and area rows, which name no address of a symbol.
  void SdccMapLine(const std::vector<std::string_view>& f) {
    if (f.size() < 2 || f.size() > 3 || f[0].size() < 4 || !IsName(f[1])) return;
    const auto value = ParseHexDigits(f[0]);
    if (!value) return;
    Add(f[1], *value);
  }

  void NoiLine(const std::vector<std::string_view>& f) {
    if (f[0] == "LOAD") return;
    if (f[0] != "DEF" || f.size() != 3) return Problem("expected \"DEF name address\"");
    const auto value = ParseNumber(f[2]);
    if (!value || !IsName(f[1])) return Problem("unreadable symbol line");
    Add(f[1], *value);
  }

  void PlainLine(const std::vector<std::string_view>& f) {
    if (f[0].starts_with(";") || f[0].starts_with("#")) return;
    if (f.size() != 2) return Problem("expected \"NAME ADDRESS\"");
    const auto value = ParseNumber(f[1]);
    if (!IsName(f[0])) return Problem("unreadable name \"" + std::string(f[0]) + "\"");
    if (!value) return Problem("unreadable address \"" + std::string(f[1]) + "\"");
    Table.Add(std::string(f[0]), *value);
  }

  // sdcc's l__ names are area lengths, not addresses.
  void Add(std::string_view name, uint32_t value) {
    if (!name.starts_with("l__")) Table.Add(std::string(name), value);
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
  ByAddress.emplace(address, name);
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
  const auto range = ByAddress.equal_range(address);
  const std::string* found = nullptr;
  for (auto it = range.first; it != range.second; ++it) {
    if (!IsMarker(it->second)) return &it->second;
    if (!found) found = &it->second;
  }
  return found;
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

std::vector<TSymbolFileProblem> ReadSymbols(std::istream& in, const std::string& file, TSymbolTable& table,
                                            ESymbolFileFormat format) {
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
  TReader reader(file, table);
  reader.Read(lines, format);
  return std::move(reader.Problems);
}

std::vector<TSymbolFileProblem> ReadSymbolFile(const std::string& path, TSymbolTable& table,
                                               ESymbolFileFormat format) {
  TRegularFile file(path);
  std::string text;
  std::vector<uint8_t> chunk(65536);
  for (size_t n; (n = file.Read(chunk.data(), chunk.size())) > 0;)
    text.append(chunk.begin(), chunk.begin() + n);
  std::istringstream in(text);
  return ReadSymbols(in, path, table, format);
}

std::optional<uint32_t> ParseAddress(std::string_view text, const TSymbolTable* table) {
  text = Trim(text);
  if (table)
    if (const auto value = table->Find(text)) return value;
  return ParseNumber(text);
}
