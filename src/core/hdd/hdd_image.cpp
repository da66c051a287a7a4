/*
 * Creates a hard disk image by writing every byte into a temporary file beside the target, syncing
 * and closing it, and only then giving it the target name. Every failure after the temporary file
 * exists removes it. Two text functions turn the returned error and its system detail into English
 * or German messages.
 */
#include "hdd/hdd_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::string SystemError(int error) { return std::strerror(error); }

// Writes all count bytes at offset with pwrite, which may write fewer than asked; an interrupted
// call is retried, and a call returning 0 or an error gives false with errno left for the caller.
bool WriteAll(int fd, const uint8_t* data, size_t count, int64_t offset) {
  while (count > 0) {
    const ssize_t n = ::pwrite(fd, data, count, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= size_t(n);
    offset += n;
  }
  return true;
}

// Gives the finished file its name: without replacing, atomically refused
// when something took the name meanwhile.
int GiveName(const std::string& temporary, const std::string& path, bool replace) {
  // Replacing uses plain rename, which swaps the name in one step so the old file stays whole
  // until then; returns 0 or the errno.
  if (replace) return ::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only the errors saying the flag is unsupported fall through to the link path; EEXIST and the
  // rest return at once.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: a hard link is just as atomic.
  if (::link(temporary.c_str(), path.c_str()) != 0) return errno;
  ::unlink(temporary.c_str());
  return 0;
}

}  // namespace

bool IsHddImageSizeMb(int sizeMb) { return sizeMb == 8 || sizeMb == 16 || sizeMb == 32 || sizeMb == 64; }

THddImageResult CreateHddImage(const std::string& path, int sizeMb, bool cpmFileSystem, bool replace) {
  if (!IsHddImageSizeMb(sizeMb)) return {THddImageError::BadSize, {}};
  struct stat st {};
  // lstat does not follow a symbolic link, so a link at the path counts as no regular file and is
  // never replaced.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!replace) return {THddImageError::Exists, {}};
    if (!S_ISREG(st.st_mode)) return {THddImageError::NotReplaced, {}};
  }

  // The temporary file lies beside the image, so the rename stays on one
  // file system; mkstemp makes it new and only ours.
  std::string temporary = path + ".XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  // mkstemp fills in the six X characters in place, so the name is copied into a writable
  // NUL-terminated buffer and read back afterwards.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return {THddImageError::CreateFailed, SystemError(errno)};
  temporary = name.data();
  const auto fail = [&](THddImageError error, int code) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return THddImageResult{error, SystemError(code)};
  };
  // An image the user may also write, as a file the user made would be.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0) return fail(THddImageError::CreateFailed, errno);

  const int64_t bytes = int64_t(sizeMb) << 20;
  // Every byte written, not a sparse file: a full disk shows now, not later
  // in the middle of the emulated program's writes.
  std::vector<uint8_t> chunk(size_t(HddDirectoryBytes), 0);
  std::vector<uint8_t> directory(size_t(HddDirectoryBytes), 0xE5);
  // Writes 16 KB chunks, 512 per 8 MB; with the CP/M file system the chunk at each multiple of 8
  // MB (offsets 0, 8388608, ...) is the 0xE5 directory.
  for (int64_t offset = 0; offset < bytes; offset += HddDirectoryBytes) {
    // Cleared so that a write returning 0 without setting errno is reported as ENOSPC.
    errno = 0;
    const bool isDirectory = cpmFileSystem && offset % HddSliceBytes == 0;
    if (!WriteAll(fd, (isDirectory ? directory : chunk).data(), chunk.size(), offset))
      return fail(THddImageError::WriteFailed, errno ? errno : ENOSPC);
  }
  if (::fsync(fd) != 0) return fail(THddImageError::WriteFailed, errno);
  // Not through fail, since the descriptor is already closed here.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return {THddImageError::WriteFailed, SystemError(error)};
  }
  // EEXIST means something took the name between the lstat check and now; the temporary file is
  // removed either way.
  if (const int error = GiveName(temporary, path, replace); error != 0) {
    ::unlink(temporary.c_str());
    return {error == EEXIST ? THddImageError::Exists : THddImageError::RenameFailed, SystemError(error)};
  }
  return {};
}

std::string HddImageErrorText(const THddImageResult& result, const std::string& path) {
  const std::string file = "\"" + path + "\"";
  switch (result.Error) {
    case THddImageError::None: return {};
    case THddImageError::BadSize: return "a hard disk image has 8, 16, 32 or 64 MB";
    case THddImageError::Exists: return file + " exists already";
    case THddImageError::NotReplaced: return file + " is not a regular file and is not replaced";
    case THddImageError::CreateFailed: return "cannot create a file beside " + file + ": " + result.Detail;
    case THddImageError::WriteFailed: return "cannot write " + file + ": " + result.Detail;
    case THddImageError::RenameFailed: return "cannot name the new image " + file + ": " + result.Detail;
  }
  return {};
}

std::string HddImageErrorGerman(const THddImageResult& result, const std::string& path) {
  const std::string file = "„" + path + "“";
  switch (result.Error) {
    case THddImageError::None: return {};
    case THddImageError::BadSize: return "Ein Festplatten-Image hat 8, 16, 32 oder 64 MB.";
    case THddImageError::Exists: return "Die Datei " + file + " gibt es schon.";
    case THddImageError::NotReplaced: return file + " ist keine gewöhnliche Datei und wird nicht ersetzt.";
    case THddImageError::CreateFailed:
      return "Neben " + file + " lässt sich keine Datei anlegen (" + result.Detail + ").";
    case THddImageError::WriteFailed:
      return "Das Image " + file + " lässt sich nicht schreiben (" + result.Detail +
             "); es wurde nicht angelegt.";
    case THddImageError::RenameFailed:
      return "Das neue Image lässt sich nicht " + file + " nennen (" + result.Detail + ").";
  }
  return {};
}
