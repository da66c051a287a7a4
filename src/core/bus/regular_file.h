#pragma once
// A file opened for reading that is known to be a regular file. Loaders read
// only such files: a FIFO or a device could block them or never end. Errors
// are std::system_error carrying the path and the system's reason.

#include <cstddef>
#include <cstdint>
#include <string>

class TRegularFile {
 public:
  explicit TRegularFile(const std::string& path);
  ~TRegularFile();
  TRegularFile(const TRegularFile&) = delete;
  TRegularFile& operator=(const TRegularFile&) = delete;

  // Reads up to `size` bytes; fewer only at the end of the file.
  size_t Read(uint8_t* target, size_t size);
  // Throws std::system_error (EFBIG) when the file is larger than `maxBytes`:
  // a reader that could never need so much refuses it unread. `what` names
  // the kind of file in the message ("Intel HEX file").
  void RefuseLargerThan(uint64_t maxBytes, const std::string& what) const;
  const std::string& Path() const { return Path_; }

 private:
  int Fd = -1;
  std::string Path_;
  uint64_t Size_ = 0;
};
