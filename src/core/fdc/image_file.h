#pragma once
// An open floppy image on the host: a plain POSIX descriptor, so every byte
// written is handed to the file system at once (no stream buffer in between).
// The file is only ever opened, never created, and nothing here changes its
// length. An image that may be read but not written is a write-protected
// disk; a file with no write permission bit at all counts as one even for
// root, who could write it, because that is what the user said by it.
//
// Writes go through a shared mapping of the file, filled by the kernel: a
// byte past the file's end then fails inside the system call instead of
// growing the file, so an image shortened by another program in the middle
// of a write stays as short as it was made.

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/file_lock.h"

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
  // the file is never grown, not even when another program shortens it
  // while the byte is written.
  bool WriteByte(int64_t offset, uint8_t value);
  // `count` bytes from or to `offset`, as the byte calls above do them: false
  // on any failure, also when any of them lies at or past the end (a write
  // may then have stored the bytes before it).
  bool ReadBlock(int64_t offset, uint8_t* data, size_t count);
  bool WriteBlock(int64_t offset, const uint8_t* data, size_t count);

  // The advisory lock that keeps other programs from writing the same file
  // (see TFileLock), taken on this open file; it outlives this object.
  TFileLock::TResult TakeLock(TFileLock& lock) const { return lock.Acquire(Fd); }
  // `lock` is held on the very file open here.
  bool IsLockedBy(const TFileLock& lock) const { return lock.Covers(Fd); }

  const std::string& ErrorText() const { return Error; }

 private:
  // The part of the file mapped for writing; nullptr before the first write.
  bool MapWindow(int64_t offset);
  bool WriteMapped(int64_t offset, uint8_t value);

  int Fd = -1;
  bool NotWritable = false;
  uint8_t* Window = nullptr;
  int64_t WindowStart = 0;
  bool MappingFailed = false;  // a file system that cannot map: plain writes
  std::string Error;
};
