#pragma once
// An exclusive advisory lock on an open file, so that two programs never
// write one disk image at once. It is flock(2) on a duplicate of the file's
// descriptor this object keeps: the lock belongs to that open file, ends when
// the object lets go of it, and dies with the process, so a program that
// crashed leaves no stale lock behind. Only programs that ask for the lock
// are kept out; a plain open(2) elsewhere is not.

#include <sys/types.h>

#include <string>

class TFileLock {
 public:
  enum class TResult {
    Locked,  // this object holds the lock now
    Busy,    // someone else holds it: another program, or another open of
             // the file in this one (another drive)
    Failed,  // the file system cannot lock it; ErrorText says why
  };

  TFileLock() = default;
  ~TFileLock() { Release(); }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
  TFileLock(TFileLock&& other) noexcept { *this = std::move(other); }
  TFileLock& operator=(TFileLock&& other) noexcept;

  // Locks the file open as `fd` without waiting; a lock held before is let
  // go first.
  TResult Acquire(int fd);
  void Release();
  bool Held() const { return Fd >= 0; }
  // The lock is held on the very file open as `fd` (same device and inode),
  // not merely one of the same name.
  bool Covers(int fd) const;

  const std::string& ErrorText() const { return Error; }

 private:
  int Fd = -1;
  dev_t Device = 0;
  ino_t Inode = 0;
  std::string Error;
};
