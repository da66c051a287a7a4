#pragma once
// CP/M file names: 1-8 characters, an optional dot and 0-3 characters of type,
// printable ASCII without blanks and < > . , ; : = ? * [ ], upper case.
//
// The file system takes only names that pass CheckCpmName unchanged. A caller
// holding a host name asks CheckCpmName why it does not fit and decides itself
// (e.g. offers the upper-case form when the only problem is LowerCase); names
// are never changed silently.

#include <cstdint>
#include <string>

#include "cpmfs/cpm_error.h"

struct TCpmNameCheck {
  TCpmNameProblem Problem = TCpmNameProblem::None;
  char Character = 0;  // the offending character for BadCharacter
  bool Ok() const { return Problem == TCpmNameProblem::None; }
};

// Why `name` ("NAME.TYP" or "NAME") cannot be a CP/M file name. LowerCase is
// reported only when nothing else is wrong, so that upper-casing is then the
// whole remedy.
TCpmNameCheck CheckCpmName(const std::string& name);
// `name` with ASCII letters upper-cased (for the caller to offer).
std::string UpperCaseCpmName(const std::string& name);

// The 11 bytes of a directory entry's name and type (blank padded) for a name
// that passed CheckCpmName, and back ("NAME.TYP", "NAME" without type; the
// attribute bits are dropped).
std::string PackCpmName(const std::string& name);
std::string UnpackCpmName(const uint8_t* eleven);
