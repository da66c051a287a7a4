#pragma once
// An open floppy image on the host: a plain POSIX descriptor, so every byte
// written is handed to the file system at once (no stream buffer in between).
// The file is only ever opened, never created, and nothing here changes its
// length. An image that may be read but not written is a write-protected
// disk; a file with no write permission bit at all counts as one even for
// root, who could write it, because that is what the user said by it.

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

  enum class TAccess { Read, ReadWrite };

  // Opens an existing regular file for reading, or for reading and writing.
  // False when it cannot be (ErrorText says why); the object is then closed,
  // and WriteRefused tells whether only writing was refused (no permission,
  // a read-only file system, no write permission bit), so that the file may
  // still serve as a write-protected disk.
  bool Open(const std::string& path, TAccess access);
  void Close();
  bool IsOpen() const { return Fd >= 0; }
  bool WriteRefused() const { return NotWritable; }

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
  bool NotWritable = false;
  std::string Error;
};
