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
  const std::string& Path() const { return Path_; }

 private:
  int Fd = -1;
  std::string Path_;
};
