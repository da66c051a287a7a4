#pragma once
// An open floppy image on the host: a plain POSIX descriptor, so every byte
// written is handed to the file system at once (no stream buffer in between).
// The file is only ever opened, never created, and nothing here changes its
// length.

#include <cstdint>
#include <string>

// True when nothing is at `path`: no such entry, a path through something
// that is not a folder, or a symbolic link to nothing. Anything else (a
// symbolic link loop, a folder on the way that may not be searched) counts
// as there, so that opening it reports its own reason.
bool PathIsMissing(const std::string& path);

class TImageFile {
 public:
  TImageFile() = default;
  ~TImageFile() { Close(); }
  TImageFile(const TImageFile&) = delete;
  TImageFile& operator=(const TImageFile&) = delete;

  // Opens an existing regular file for reading and writing. False when it
  // cannot be (ErrorText says why); the object is then closed.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return Fd >= 0; }

  // Length of the open file in bytes, -1 when it cannot be measured.
  int64_t Size() const;
  // One byte at `offset`; false on any failure, also at or past the end.
  bool ReadByte(int64_t offset, uint8_t& value);
  // One byte at `offset`; false on any failure, also at or past the end:
  // the file is never grown.
  bool WriteByte(int64_t offset, uint8_t value);

  const std::string& ErrorText() const { return Error; }

 private:
  int Fd = -1;
  std::string Error;
};
