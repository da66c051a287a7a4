/*
 * Checks, upper-cases and converts CP/M file names between the "NAME.TYP" form and the 11-byte,
 * blank-padded name field of a directory entry; each function splits base and type at the first
 * dot in the same way.
 */
#include "cpmfs/cpm_name.h"

#include <algorithm>
#include <cstring>

namespace {

// Characters the CCP and BDOS give a meaning of their own, never part of a name.
bool Reserved(char c) { return std::strchr("<>.,;:=?*[]", c) != nullptr; }

// Blanks, control characters and bytes of 0x7F or above all fail here, so CheckCpmName reports
// them as BadCharacter.
bool Printable(char c) { return c > ' ' && c < 0x7F; }

}  // namespace

// The checks run in a fixed order: empty base, a second dot, bad characters, lengths, and lower
// case last; "abcdefghi.txt" is NameTooLong, not LowerCase. A trailing dot leaves an empty type,
// so "A." passes.
TCpmNameCheck CheckCpmName(const std::string& name) {
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string type = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (base.empty()) return {TCpmNameProblem::Empty, 0};
  if (type.find('.') != std::string::npos) return {TCpmNameProblem::TwoDots, '.'};
  bool lower = false;
  for (const std::string* part : {&base, &type}) {
    for (const char c : *part) {
      if (!Printable(c) || Reserved(c)) return {TCpmNameProblem::BadCharacter, c};
      if (c >= 'a' && c <= 'z') lower = true;
    }
  }
  if (base.size() > 8) return {TCpmNameProblem::NameTooLong, 0};
  if (type.size() > 3) return {TCpmNameProblem::TypeTooLong, 0};
  if (lower) return {TCpmNameProblem::LowerCase, 0};
  return {};
}

std::string UpperCaseCpmName(const std::string& name) {
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return upper;
}

std::string PackCpmName(const std::string& name) {
  std::string packed(11, ' ');
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string type = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  // Longer parts are cut to 8 and 3 characters and shorter ones keep the blanks, so "PIP.COM"
  // packs to "PIP     COM".
  packed.replace(0, std::min<size_t>(base.size(), 8), base.substr(0, 8));
  packed.replace(8, std::min<size_t>(type.size(), 3), type.substr(0, 3));
  return packed;
}

std::string UnpackCpmName(const uint8_t* eleven) {
  std::string base, type;
  // Masking with 0x7F drops the attribute bits kept in the high bits.
  for (int i = 0; i < 8; ++i) base.push_back(char(eleven[i] & 0x7F));
  for (int i = 8; i < 11; ++i) type.push_back(char(eleven[i] & 0x7F));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!type.empty() && type.back() == ' ') type.pop_back();
  return type.empty() ? base : base + "." + type;
}
