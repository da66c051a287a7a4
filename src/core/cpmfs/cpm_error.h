#pragma once
// What went wrong in the CP/M file system, as a value: a code a caller turns
// into its own (German) words, plus the details that belong to it. Nothing in
// cpmfs throws.

#include <cstdint>
#include <string>
#include <utility>

enum class TCpmErrorCode {
  None,
  // diskdefs text: Line (1-based) and Text (the word or field at fault).
  DiskdefSyntax,        // a line that is no keyword/value pair, or text outside a diskdef
  DiskdefUnknownKey,    // a keyword this reader does not know; Text: the keyword
  DiskdefBadValue,      // a value that is no number or out of range; Text: the keyword
  DiskdefMissing,       // a diskdef without a field it needs; Name: format, Text: field
  DiskdefUnterminated,  // a diskdef without its "end"; Name: format
  FormatUnknown,        // no diskdef of that name; Name
  FormatUnsupported,    // a diskdef this file system cannot serve (os other than 2.2,
                        // block numbers that do not fit an entry); Name, Text: why
  // The image file.
  ImageOpenFailed,   // Text: the system's reason (strerror)
  ImageNotRegular,   // a folder, device or pipe under the name
  ImageExists,       // CreateImage: something is there already
  ImageReadOnly,     // opened for reading only, or the file cannot be written
  ImageLocked,       // another program (or drive of this one) has it open for writing
  ImageNotLockable,  // the file system cannot lock the file; Text: reason
  ImageTooSmall,     // Needed: bytes the format covers, Available: file size
  ImageIo,           // a read or write failed; Offset, Text: reason
  NotOpen,           // no image open
  // The directory.
  DirectoryDamaged,  // Check() found problems (Needed: how many); nothing is written
  // Files.
  BadName,        // Name: as given; NameProblem / BadCharacter say why
  BadUser,        // User outside 0..15
  FileNotFound,   // User, Name
  FileExists,     // User, Name (write without replace, rename onto an existing name)
  FileReadOnly,   // User, Name: the R/O attribute is set
  FileTooLarge,   // more than a CP/M 2.2 file can hold; Needed, Available in bytes
  DiskFull,       // Needed, Available: blocks
  DirectoryFull,  // Needed, Available: directory entries
  // Format.
  SystemTooLarge,  // the system image does not fit the system tracks; Needed, Available bytes
  NoSystemTracks,  // a system image for a format without system tracks
};

// Why a name cannot be a CP/M file name (see cpm_name.h).
enum class TCpmNameProblem {
  None,
  Empty,         // no name before the dot
  NameTooLong,   // more than 8 characters before the dot
  TypeTooLong,   // more than 3 characters after the dot
  TwoDots,       // more than one dot
  BadCharacter,  // one of < > . , ; : = ? * [ ], a blank, a control or non-ASCII character
  LowerCase,     // lower-case letters: CP/M keeps names upper case
};

struct TCpmError {
  TCpmErrorCode Code = TCpmErrorCode::None;
  std::string Name;  // file or format name concerned
  std::string Text;  // keyword, field or system reason (not for users as is)
  int User = -1;
  int Line = 0;
  int64_t Offset = -1;
  int64_t Needed = 0;
  int64_t Available = 0;
  TCpmNameProblem NameProblem = TCpmNameProblem::None;
  char BadCharacter = 0;  // for TCpmNameProblem::BadCharacter

  explicit operator bool() const { return Code != TCpmErrorCode::None; }  // true: failed
  bool Ok() const { return Code == TCpmErrorCode::None; }

  static TCpmError Make(TCpmErrorCode code, std::string name = {}, std::string text = {}) {
    TCpmError error;
    error.Code = code;
    error.Name = std::move(name);
    error.Text = std::move(text);
    return error;
  }
};

// A value or the reason there is none.
template <typename T>
struct TCpmResult {
  T Value{};
  TCpmError Error;
  bool Ok() const { return Error.Ok(); }
};
