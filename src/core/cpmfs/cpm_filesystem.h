#pragma once
// A CP/M 2.2 file system on a disk image file: the directory and data area of
// one format (see disk_format.h), laid out as a CP/M 2.2 BDOS lays them out, so
// that our CP/M and cpmtools read what this writes and the other way round.
//
// Safety rules every writing call keeps:
// - Nothing is written while Check() finds a problem in the directory
//   (DirectoryDamaged); Format() alone may replace a damaged directory.
// - A write is planned in full first (blocks and directory entries); when the
//   disk or the directory cannot hold it, DiskFull / DirectoryFull come back
//   and not a byte of the image has changed. Otherwise the data blocks are
//   written before the directory entries that point to them.
// - The image file is never created or grown by Open; a file that may not be
//   written (no permission, read-only file system, no write permission bit)
//   opens for reading only if asked for writing, and every write is refused
//   with ImageReadOnly. Opened for writing, the image is locked (TFileLock),
//   so the emulator or another program cannot write it at the same time
//   (ImageLocked when one does).
//
// Users are 0..15. Names are "NAME.TYP" as CheckCpmName accepts them.

#include <cstdint>
#include <string>
#include <vector>

#include "cpmfs/cpm_error.h"
#include "cpmfs/disk_format.h"
#include "host/file_lock.h"

struct TCpmAttributes {
  bool ReadOnly = false;  // t1' (R/O)
  bool System = false;    // t2' (SYS: DIR does not show it)
  bool Archived = false;  // t3' (archive)
  bool operator==(const TCpmAttributes&) const = default;
};

struct TCpmFileInfo {
  int User = 0;
  std::string Name;     // "NAME.TYP", or "NAME" without type
  int64_t Records = 0;  // 128-byte records, as CP/M counts the size
  // Bytes used of the last record, 0 for all of it: cpmtools keeps the exact
  // length in the last entry's byte count (CP/M 2.2 itself leaves it 0).
  int LastRecordBytes = 0;
  int64_t Bytes() const {
    return LastRecordBytes > 0 && Records > 0 ? (Records - 1) * 128 + LastRecordBytes : Records * 128;
  }
  int Blocks = 0;   // blocks allocated
  int Entries = 0;  // directory entries used
  TCpmAttributes Attributes;
};

struct TCpmSpace {
  int TotalBlocks = 0;  // data blocks, directory not counted
  int FreeBlocks = 0;
  int BlockBytes = 0;
  int TotalEntries = 0;
  int FreeEntries = 0;
  int64_t FreeBytes() const { return int64_t(FreeBlocks) * BlockBytes; }
  int64_t TotalBytes() const { return int64_t(TotalBlocks) * BlockBytes; }
};

// One fault in the directory, as fsck.cpm would report it.
enum class TCpmProblemKind {
  BadStatus,         // first byte neither a user 0..15 nor 0xE5
  BadName,           // a character CP/M does not allow in name or type (lower case too), or an empty name
  BadExtentNumber,   // bits that must be 0 in the extent bytes (EX bits 5-7, S2 bits 6-7)
  BadRecordCount,    // record count over 128, or more records than the entry's blocks hold
  BadByteCount,      // last-record byte count over 128
  BlockOutsideDisk,  // a block number past the disk's end or inside the directory
  BlockOwnedTwice,   // a block pointed to by two entries (or twice by one)
  DuplicateExtent,   // two entries for the same extent of a file
};

struct TCpmProblem {
  TCpmProblemKind Kind;
  int Entry = -1;       // directory entry index (0-based)
  int Block = -1;       // for the block problems
  int OtherEntry = -1;  // BlockOwnedTwice / DuplicateExtent: the entry seen first
};

class TCpmFileSystem {
 public:
  TCpmFileSystem() = default;
  ~TCpmFileSystem() { Close(); }
  TCpmFileSystem(const TCpmFileSystem&) = delete;
  TCpmFileSystem& operator=(const TCpmFileSystem&) = delete;

  enum class TAccess { Read, ReadWrite };

  // Opens the image at `path` for `format` and reads its directory. For
  // ReadWrite on a file that cannot be written, the image is opened for
  // reading and ImageReadOnly comes back: IsOpen() is then true and the
  // caller may go on reading. ImageLocked, ImageNotLockable: likewise opened
  // for reading only.
  // Any other error leaves it closed.
  TCpmError Open(const std::string& path, const TCpmFormat& format, TAccess access);
  void Close();
  bool IsOpen() const { return Fd >= 0; }
  bool IsWritable() const { return IsOpen() && Writable; }
  const TCpmFormat& Format() const { return Fmt; }

  // Every file of every user, by user, then name.
  std::vector<TCpmFileInfo> List() const;
  TCpmSpace Space() const;
  // What is wrong with the directory; empty when nothing is.
  std::vector<TCpmProblem> Check() const;

  // The file's records, cut to the exact length when the last entry's byte
  // count gives one (as cpmtools writes it). A hole (an extent or block that
  // is not there) ends the file, as it ends it for CP/M.
  TCpmResult<std::vector<uint8_t>> Read(int user, const std::string& name) const;
  // Writes `data` as `name` (the last record padded with ^Z, its byte count
  // stored as cpmtools stores it, so that cpmcp gives back `data` exactly). An existing file
  // of that name is FileExists unless `replace`; a replaced file that is R/O is
  // FileReadOnly. The new file has no attributes set.
  TCpmError Write(int user, const std::string& name, const std::vector<uint8_t>& data, bool replace = false);
  TCpmError Delete(int user, const std::string& name);  // FileReadOnly for an R/O file
  // Renames within the user area; attributes are kept. FileExists when `to` is taken.
  TCpmError Rename(int user, const std::string& from, const std::string& to);
  TCpmError SetAttributes(int user, const std::string& name, const TCpmAttributes& attributes);

  // Makes an empty file system: the directory all 0xE5. With `system` given,
  // its bytes go to the system tracks, in order and padded with 0xE5 (as
  // mkfs.cpm -b writes them), for a bootable disk; otherwise the system tracks
  // are left as they are. The data area is left as it is.
  TCpmError MakeEmpty(const std::vector<uint8_t>* system = nullptr);

  // A new image file of `bytes` bytes, all 0xE5; ImageExists when anything is
  // at `path` already (the caller removes an old file itself).
  static TCpmError CreateImageFile(const std::string& path, int64_t bytes);

 private:
  TCpmError ReadDirectory();
  TCpmError ReadBytes(int64_t offset, uint8_t* data, size_t size) const;
  TCpmError WriteBytes(int64_t offset, const uint8_t* data, size_t size);
  TCpmError WriteBlock(int block, const uint8_t* data);
  TCpmError WriteEntries(const std::vector<uint8_t>& directory);
  TCpmError ReadyToWrite() const;
  std::vector<int> EntriesOf(int user, const std::string& packedName) const;

  int Fd = -1;
  bool Writable = false;
  int64_t FileBytes = 0;
  TFileLock Lock;
  TCpmFormat Fmt;
  std::vector<uint8_t> Directory;  // maxdir * 32 bytes, as on the disk
};
