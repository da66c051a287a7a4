#pragma once
// Making a new hard disk image: 8, 16, 32 or 64 MB of 512-byte sectors,
// zero-filled, optionally with an empty CP/M file system on each 8 MB slice
// (4 KB blocks, 512 directory entries, no system tracks: the directory is the
// slice's first 16 KB, filled with 0xE5).
//
// The image is written under a temporary name in the same folder and only
// then given its name, so a half-made image never appears under it; an
// existing file is replaced only when asked for, and never left half
// replaced.

#include <cstdint>
#include <string>

inline constexpr int64_t HddSliceBytes = int64_t(8) << 20;
inline constexpr int64_t HddDirectoryBytes = 16 * 1024;

// 8, 16, 32 or 64.
bool IsHddImageSizeMb(int sizeMb);

enum class THddImageError {
  None,
  BadSize,       // not 8, 16, 32 or 64 MB
  Exists,        // something is at the path and replacing was not asked for
  NotReplaced,   // something is at the path that is no regular file
  CreateFailed,  // the temporary file could not be made (Detail: the system's reason)
  WriteFailed,   // writing or syncing it failed (Detail), e.g. a full disk
  RenameFailed,  // it could not take the name (Detail)
};

struct THddImageResult {
  THddImageError Error = THddImageError::None;
  std::string Detail;  // the system's reason, in English, when there is one
  bool Ok() const { return Error == THddImageError::None; }
};

// Makes the image at `path`. Never throws; on failure nothing is left
// behind and a file already at `path` is unchanged.
THddImageResult CreateHddImage(const std::string& path, int sizeMb, bool cpmFileSystem, bool replace);

// The failure as text for the command line (English) and as a German
// sentence naming the file for the desktop.
std::string HddImageErrorText(const THddImageResult& result, const std::string& path);
std::string HddImageErrorGerman(const THddImageResult& result, const std::string& path);
