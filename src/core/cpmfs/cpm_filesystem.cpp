/*
 * Reads and changes a CP/M 2.2 directory and the files it names inside a disk image, using pread
 * and pwrite at offsets that TCpmFormat computes. Open checks the format, opens the file (falling
 * back to read-only), locks it for writing, and loads the whole directory into Directory.
 * Directory is the in-memory copy that List, Space, Check and Read decode with UsedEntries. Write,
 * Delete, Rename and SetAttributes first pass ReadyToWrite. They then edit a copy of Directory and
 * hand it to WriteEntries, which writes only the entries that differ. Failures come back as
 * TCpmError values, never as exceptions.
 */
#include "cpmfs/cpm_filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "cpmfs/cpm_name.h"

namespace {

// 0xE5 in an entry's first byte marks the entry free. The same byte also fills unused data and
// fresh images.
constexpr uint8_t kFree = 0xE5;
constexpr uint8_t kEndOfText = 0x1A;
// Each directory entry is 32 bytes: status, 11 name bytes, EX, S1 (byte count), S2, RC, then 16
// bytes of block pointers.
constexpr int kEntryBytes = 32;
// A status byte above 15 is not a file. This covers 0xE5 as well as any damaged value.
constexpr int kMaxUser = 15;
// CP/M 2.2 counts a file's 16 K logical extents in 5 bits of EX and 4 of S2.
constexpr int kMaxLogicalExtents = 512;

// Attribute bits sit in the high bit of the type's three characters.
constexpr int kReadOnlyByte = 9;
constexpr int kSystemByte = 10;
constexpr int kArchiveByte = 11;

// Text is the strerror text of the system error. An offset of -1 means no place in the image
// applies.
TCpmError SystemError(TCpmErrorCode code, int error, int64_t offset = -1) {
  TCpmError e = TCpmError::Make(code, {}, std::strerror(error));
  e.Offset = offset;
  return e;
}

TCpmError FileError(TCpmErrorCode code, int user, const std::string& name) {
  TCpmError e = TCpmError::Make(code, name);
  e.User = user;
  return e;
}

TCpmError Counted(TCpmErrorCode code, int64_t needed, int64_t available) {
  TCpmError e = TCpmError::Make(code);
  e.Needed = needed;
  e.Available = available;
  return e;
}

// One used directory entry, decoded.
struct TEntry {
  // Index is the entry's position in the directory; callers use it to reach the raw 32 bytes
  // again.
  int Index = 0;
  int User = 0;
  std::string Name;         // 11 bytes, attribute bits dropped
  int Extent = 0;           // logical extent number (EX and S2)
  int Records = 0;          // records of the entry (its logical extents before the last count full)
  int LastRecordBytes = 0;  // byte count of the last record, 0 = all 128
  std::vector<int> Blocks;  // block pointers as stored, 0 = none
};

// Upper case only: lower-case letters are what fsck.cpm, too, calls a bad name.
bool NameCharacterOk(uint8_t c) {
  // A blank passes here; StoredNameOk decides where blanks may stand. For example, '~' (0x7E)
  // passes, while 'a', 0x7F and '*' do not.
  return c >= ' ' && c < 0x7F && !(c >= 'a' && c <= 'z') && !std::strchr("<>.,;:=?*[]", c);
}

// Name and type are blank padded, a blank never before a character, and the
// name has at least one.
bool StoredNameOk(const uint8_t* d) {
  // Bytes 1 to 8 hold the name and bytes 9 to 11 the type. The high bit is masked off because the
  // type bytes carry attributes. For example, "AB C" fails because a blank stands before 'C'.
  for (const auto& [from, to] : {std::pair{1, 9}, std::pair{9, 12}}) {
    bool blank = false;
    for (int i = from; i < to; ++i) {
      const uint8_t c = d[i] & 0x7F;
      if (!NameCharacterOk(c)) return false;
      if (c == ' ')
        blank = true;
      else if (blank)
        return false;
    }
  }
  // The type may be all blanks, but the name's first character may not.
  return (d[1] & 0x7F) != ' ';
}

}  // namespace

// ---- The image file ----

TCpmError TCpmFileSystem::Open(const std::string& path, const TCpmFormat& format, TAccess access) {
  // Closing first means a failed Open leaves no image open and no lock held.
  Close();
  if (TCpmError error = format.Usable()) return error;
  Fmt = format;
  const bool write = access == TAccess::ReadWrite;
  TCpmError refused;  // a reason writing is not possible, given back with the image open for reading
  // No O_CREAT: an image that is not there stays not there.
  int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // Only a permission refusal retries read-only; the reason is kept to be returned with the image
  // open. Other errors, such as a missing file, fail outright.
  if (fd < 0 && write && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    refused = SystemError(TCpmErrorCode::ImageReadOnly, errno);
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  }
  if (fd < 0) return SystemError(TCpmErrorCode::ImageOpenFailed, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return SystemError(TCpmErrorCode::ImageOpenFailed, error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return TCpmError::Make(TCpmErrorCode::ImageNotRegular);
  }
  // A file larger than the format covers is accepted; only a shorter one is refused.
  if (st.st_size < format.ImageBytes()) {
    ::close(fd);
    return Counted(TCpmErrorCode::ImageTooSmall, format.ImageBytes(), st.st_size);
  }
  Fd = fd;
  FileBytes = st.st_size;
  // Writable only when writing was asked for and the open did not fall back to read-only.
  Writable = write && !refused;
  // A file without any write permission bit is read-only even to root, who
  // could write it: that is what its owner said by it.
  if (Writable && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    Writable = false;
    refused = TCpmError::Make(TCpmErrorCode::ImageReadOnly, {}, "no write permission");
  }
  if (Writable) {
    // The lock is taken only for writing. If it is busy or fails, the image stays open but
    // read-only.
    switch (Lock.Acquire(Fd)) {
      case TFileLock::TResult::Locked: break;
      case TFileLock::TResult::Busy:
        Writable = false;
        refused = TCpmError::Make(TCpmErrorCode::ImageLocked);
        break;
      case TFileLock::TResult::Failed:
        Writable = false;
        refused = TCpmError::Make(TCpmErrorCode::ImageNotLockable, {}, Lock.ErrorText());
        break;
    }
  }
  // Close also releases any lock just taken, so a directory read failure leaves nothing behind.
  if (TCpmError error = ReadDirectory()) {
    Close();
    return error;
  }
  // An empty error means full success. A non-empty one here comes with the image still open for
  // reading, so callers must tell this apart from a failed open by its code.
  return refused;
}

void TCpmFileSystem::Close() {
  // With nothing open, Fd is -1 and only the fields are reset.
  Lock.Release();
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
  Writable = false;
  Directory.clear();
}

TCpmError TCpmFileSystem::ReadBytes(int64_t offset, uint8_t* data, size_t size) const {
  while (size > 0) {
    // pread works at an explicit offset and never moves a shared file position. Partial reads
    // loop, and EINTR retries.
    const ssize_t n = ::pread(Fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemError(TCpmErrorCode::ImageIo, errno, offset);
    // A zero return means the file ended before offset plus size; it is reported as EIO.
    if (n == 0) return SystemError(TCpmErrorCode::ImageIo, EIO, offset);  // shortened meanwhile
    data += n;
    offset += n;
    size -= size_t(n);
  }
  return {};
}

TCpmError TCpmFileSystem::WriteBytes(int64_t offset, const uint8_t* data, size_t size) {
  // Never past the file's end, as it is now: another program may have
  // shortened it, and a write must not grow it back.
  struct stat st {};
  // The size is checked afresh on every call. For example, in a 256000-byte file, 128 bytes at
  // 255900 would end at 256028, so nothing is written and ENOSPC is reported.
  if (::fstat(Fd, &st) != 0) return SystemError(TCpmErrorCode::ImageIo, errno, offset);
  if (offset + int64_t(size) > st.st_size) return SystemError(TCpmErrorCode::ImageIo, ENOSPC, offset);
  while (size > 0) {
    const ssize_t n = ::pwrite(Fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    // A zero return counts as EIO, so the loop cannot spin without progress.
    if (n <= 0) return SystemError(TCpmErrorCode::ImageIo, n < 0 ? errno : EIO, offset);
    data += n;
    offset += n;
    size -= size_t(n);
  }
  return {};
}

// Byte `at` of the data area (block 0 starts it) in the file, sector by sector.
namespace {
int64_t DataOffset(const TCpmFormat& f, int64_t at) {
  // For example, with 128-byte sectors, data byte 300 is data sector 2 plus 44: the file offset
  // DataSectorOffset gives for sector 2, plus 44.
  return f.DataSectorOffset(at / f.SectorBytes) + at % f.SectorBytes;
}
}  // namespace

TCpmError TCpmFileSystem::ReadDirectory() {
  // Prefilling with 0xE5 sizes the copy to exactly DirEntries entries. Each sector is read at its
  // own DataOffset, so the sectors need not follow one another in the file.
  Directory.assign(size_t(Fmt.DirEntries) * kEntryBytes, kFree);
  for (size_t at = 0; at < Directory.size(); at += size_t(Fmt.SectorBytes)) {
    // The last read may be a part sector. For example, 68 entries make 2176 bytes; with 512-byte
    // sectors that is four full reads and one of 128 bytes.
    const size_t n = std::min(Directory.size() - at, size_t(Fmt.SectorBytes));
    if (TCpmError error = ReadBytes(DataOffset(Fmt, int64_t(at)), Directory.data() + at, n)) return error;
  }
  return {};
}

TCpmError TCpmFileSystem::WriteBlock(int block, const uint8_t* data) {
  // Block numbers count from the start of the data area, where the directory begins at block 0.
  const int64_t start = int64_t(block) * Fmt.BlockBytes;
  for (int at = 0; at < Fmt.BlockBytes; at += Fmt.SectorBytes)
    if (TCpmError error = WriteBytes(DataOffset(Fmt, start + at), data + at, size_t(Fmt.SectorBytes)))
      return error;
  return {};
}

// Writes the entries of `directory` that differ from the one on the disk, in
// order, and takes it as the disk's.
TCpmError TCpmFileSystem::WriteEntries(const std::vector<uint8_t>& directory) {
  // Entries are compared one by one, so an unchanged entry is never rewritten on the disk.
  for (int e = 0; e < Fmt.DirEntries; ++e) {
    const size_t at = size_t(e) * kEntryBytes;
    if (std::equal(directory.begin() + long(at), directory.begin() + long(at + kEntryBytes),
                   Directory.begin() + long(at)))
      continue;
    if (TCpmError error = WriteBytes(DataOffset(Fmt, int64_t(at)), directory.data() + at, kEntryBytes)) {
      // Entries before the failure are already on the disk and later ones are not. Re-reading
      // makes Directory match the disk, and the write's error is still the one returned.
      ReadDirectory();  // what the disk holds now
      return error;
    }
    // Directory takes each entry only after its write succeeds, so it mirrors the disk at every
    // step.
    std::copy_n(directory.begin() + long(at), kEntryBytes, Directory.begin() + long(at));
  }
  return {};
}

// ---- Reading the directory ----

namespace {

std::vector<TEntry> UsedEntries(const TCpmFormat& f, const std::vector<uint8_t>& dir) {
  std::vector<TEntry> entries;
  // perLogical is the number of 16 K logical extents one entry covers, ExtentMask plus one.
  const int perLogical = f.ExtentMask() + 1;
  for (int e = 0; e < f.DirEntries; ++e) {
    const uint8_t* d = dir.data() + size_t(e) * kEntryBytes;
    // Free entries (0xE5) and every other status above 15 are skipped.
    if (d[0] > kMaxUser) continue;
    TEntry entry;
    entry.Index = e;
    entry.User = d[0];
    for (int i = 1; i < 12; ++i) entry.Name.push_back(char(d[i] & 0x7F));
    // S2's low 6 bits count units of 32, and EX's low 5 bits count single extents. For example, S2
    // = 1 and EX = 3 give extent 35.
    entry.Extent = (d[14] & 0x3F) * 32 + (d[12] & 0x1F);
    // With perLogical 2, extent 35 is the entry's second logical extent (35 % 2 = 1), so Records =
    // 128 + RC.
    entry.Records = (entry.Extent % perLogical) * 128 + d[15];
    // A byte count of 128 or more reads as 0, meaning the last record is full.
    entry.LastRecordBytes = d[13] < 128 ? d[13] : 0;
    for (int p = 0; p < f.PointersPerEntry(); ++p)
      entry.Blocks.push_back(f.WideBlockNumbers() ? d[16 + 2 * p] | d[17 + 2 * p] << 8 : d[16 + p]);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// A block pointer that may be used: inside the disk, past the directory.
bool BlockInRange(const TCpmFormat& f, int block) { return block >= f.DirBlocks() && block < f.BlockCount(); }

// Entries of the skipped user and name are left out, so Write can count the blocks other files
// hold. Pointers outside BlockInRange are never counted.
std::set<int> UsedBlocks(const TCpmFormat& f, const std::vector<TEntry>& entries, int skipUser = -1,
                         const std::string& skipName = {}) {
  std::set<int> used;
  for (const TEntry& e : entries) {
    if (e.User == skipUser && e.Name == skipName) continue;
    for (const int b : e.Blocks)
      if (b != 0 && BlockInRange(f, b)) used.insert(b);
  }
  return used;
}

}  // namespace

// packedName is the 11-byte form PackCpmName produces. The result lists every entry of that file
// in directory order.
std::vector<int> TCpmFileSystem::EntriesOf(int user, const std::string& packedName) const {
  std::vector<int> found;
  for (const TEntry& e : UsedEntries(Fmt, Directory))
    if (e.User == user && e.Name == packedName) found.push_back(e.Index);
  return found;
}

std::vector<TCpmFileInfo> TCpmFileSystem::List() const {
  // Keyed by user and packed name, all entries of one file merge into one TCpmFileInfo.
  std::map<std::pair<int, std::string>, TCpmFileInfo> files;
  const int perEntry = Fmt.ExtentMask() + 1;
  for (const TEntry& e : UsedEntries(Fmt, Directory)) {
    const auto key = std::pair{e.User, e.Name};
    TCpmFileInfo& info = files[key];
    info.User = e.User;
    info.Name = UnpackCpmName(reinterpret_cast<const uint8_t*>(e.Name.data()));
    info.Entries++;
    for (const int b : e.Blocks) info.Blocks += b != 0;
    // The entry's place in the file is Extent / perEntry. For example, with 256 records per entry,
    // extent 35 and perEntry 2 give place 17, so 17 × 256 + Records. The entry with the highest
    // count supplies the length, and on a tie the later entry wins.
    const int64_t records = int64_t(e.Extent / perEntry) * Fmt.RecordsPerEntry() + e.Records;
    if (records >= info.Records) {
      info.Records = records;
      info.LastRecordBytes = e.LastRecordBytes;
    }
    // An attribute set in any entry holds for the file: the BDOS refuses to
    // erase or rename it when it meets the R/O bit in any one of them.
    const uint8_t* d = Directory.data() + size_t(e.Index) * kEntryBytes;
    info.Attributes.ReadOnly |= bool(d[kReadOnlyByte] & 0x80);
    info.Attributes.System |= bool(d[kSystemByte] & 0x80);
    info.Attributes.Archived |= bool(d[kArchiveByte] & 0x80);
  }
  std::vector<TCpmFileInfo> list;
  for (auto& [key, info] : files) list.push_back(std::move(info));
  // The map orders files by packed name, but Name here is the unpacked form, so the list is sorted
  // again.
  std::sort(list.begin(), list.end(), [](const TCpmFileInfo& a, const TCpmFileInfo& b) {
    return std::tie(a.User, a.Name) < std::tie(b.User, b.Name);
  });
  return list;
}

TCpmSpace TCpmFileSystem::Space() const {
  TCpmSpace space;
  space.BlockBytes = Fmt.BlockBytes;
  // Directory blocks are not counted as space for files.
  space.TotalBlocks = Fmt.BlockCount() - Fmt.DirBlocks();
  // A set holds each in-range block once, so a block that two entries share lowers the free count
  // only once.
  space.FreeBlocks = space.TotalBlocks - int(UsedBlocks(Fmt, UsedEntries(Fmt, Directory)).size());
  space.TotalEntries = Fmt.DirEntries;
  // Only a 0xE5 status counts as free. An entry with another status above 15 is neither free nor a
  // file.
  for (int e = 0; e < Fmt.DirEntries; ++e) space.FreeEntries += Directory[size_t(e) * kEntryBytes] == kFree;
  return space;
}

std::vector<TCpmProblem> TCpmFileSystem::Check() const {
  std::vector<TCpmProblem> problems;
  if (!IsOpen()) return problems;
  // owner maps each block to the first entry that claimed it; -1 means no entry has.
  std::vector<int> owner(size_t(Fmt.BlockCount()), -1);
  std::map<std::tuple<int, std::string, int>, int> extents;
  const int perEntry = Fmt.ExtentMask() + 1;
  // This pass reads raw bytes, so it also reaches entries that UsedEntries skips and can report a
  // bad status.
  for (int e = 0; e < Fmt.DirEntries; ++e) {
    const uint8_t* d = Directory.data() + size_t(e) * kEntryBytes;
    if (d[0] == kFree) continue;
    if (d[0] > kMaxUser) {
      problems.push_back({TCpmProblemKind::BadStatus, e});
      continue;
    }
    if (!StoredNameOk(d)) problems.push_back({TCpmProblemKind::BadName, e});
    // EX may use only its low 5 bits and S2 its low 6; any higher bit set is reported.
    if ((d[12] & 0xE0) != 0 || (d[14] & 0xC0) != 0) problems.push_back({TCpmProblemKind::BadExtentNumber, e});
    // 128 is allowed; it means a full last record.
    if (d[13] > 128) problems.push_back({TCpmProblemKind::BadByteCount, e});
    if (d[15] > 128) problems.push_back({TCpmProblemKind::BadRecordCount, e});
  }
  for (const TEntry& entry : UsedEntries(Fmt, Directory)) {
    const int e = entry.Index;
    // Two entries of one file with the same place in it cover the same records. The later one is
    // reported, naming the first.
    const auto key = std::tuple{entry.User, entry.Name, entry.Extent / perEntry};
    if (auto [first, fresh] = extents.emplace(key, e); !fresh)
      problems.push_back({TCpmProblemKind::DuplicateExtent, e, -1, first->second});
    int lastBlock = -1;
    for (size_t p = 0; p < entry.Blocks.size(); ++p) {
      const int b = entry.Blocks[p];
      if (b == 0) continue;
      // lastBlock is the highest pointer slot in use; a zero slot before it does not lower it.
      lastBlock = int(p);
      if (!BlockInRange(Fmt, b)) {
        problems.push_back({TCpmProblemKind::BlockOutsideDisk, e, b});
      } else if (owner[size_t(b)] >= 0) {
        problems.push_back({TCpmProblemKind::BlockOwnedTwice, e, b, owner[size_t(b)]});
      } else {
        owner[size_t(b)] = e;
      }
    }
    // An RC above 128 was reported above and is not reported twice. Otherwise, for example, with 8
    // records per block and the last pointer in slot 1, up to 16 records are allowed, so 20 is a
    // problem.
    if (Directory[size_t(e) * kEntryBytes + 15] <= 128 &&
        entry.Records > (lastBlock + 1) * Fmt.RecordsPerBlock())
      problems.push_back({TCpmProblemKind::BadRecordCount, e});
  }
  // The sort is stable, so problems of one entry keep the order in which they were found.
  std::stable_sort(problems.begin(), problems.end(),
                   [](const TCpmProblem& a, const TCpmProblem& b) { return a.Entry < b.Entry; });
  return problems;
}

TCpmResult<std::vector<uint8_t>> TCpmFileSystem::Read(int user, const std::string& name) const {
  TCpmResult<std::vector<uint8_t>> result;
  if (!IsOpen()) {
    result.Error = TCpmError::Make(TCpmErrorCode::NotOpen);
    return result;
  }
  const std::string packed = PackCpmName(name);
  const int perEntry = Fmt.ExtentMask() + 1;
  std::map<int, TEntry> byEntry;  // by the entry's place in the file
  for (TEntry& e : UsedEntries(Fmt, Directory))
    if (e.User == user && e.Name == packed) byEntry.emplace(e.Extent / perEntry, std::move(e));
  if (byEntry.empty()) {
    result.Error = FileError(TCpmErrorCode::FileNotFound, user, name);
    return result;
  }
  std::vector<uint8_t> block(size_t(Fmt.BlockBytes));
  // Places are read 0, 1, 2, … and reading stops at the first place with no entry.
  for (int place = 0;; ++place) {
    const auto found = byEntry.find(place);
    if (found == byEntry.end()) break;
    const TEntry& e = found->second;
    // The cap keeps a Records value beyond what an entry can hold from reading past its blocks.
    int records = std::min(e.Records, Fmt.RecordsPerEntry());
    for (const int b : e.Blocks) {
      if (records <= 0) break;
      // A zero or out-of-range pointer before the records run out returns the data so far, with no
      // error and no exact-length trimming.
      if (b == 0 || !BlockInRange(Fmt, b)) return result;  // a hole ends the file
      const int64_t start = int64_t(b) * Fmt.BlockBytes;
      for (int at = 0; at < Fmt.BlockBytes; at += Fmt.SectorBytes) {
        if (TCpmError error =
                ReadBytes(DataOffset(Fmt, start + at), block.data() + at, size_t(Fmt.SectorBytes))) {
          result.Error = error;
          result.Value.clear();
          return result;
        }
      }
      const int take = std::min(records, Fmt.RecordsPerBlock());
      // Only the records still owed are taken from this block, 128 bytes each.
      result.Value.insert(result.Value.end(), block.begin(), block.begin() + take * 128);
      records -= take;
    }
    // An entry whose records are not used up, or which is not full, is the file's last one.
    if (records > 0 || e.Records < Fmt.RecordsPerEntry()) break;
  }
  // The exact length, when the file's last entry has been read whole and keeps one.
  const TEntry& last = byEntry.rbegin()->second;
  // For example, with 128 records per entry, a last entry at place 0 with 3 records and a byte
  // count of 5 gives whole = 3. If exactly 384 bytes were read, the result is cut to 2 × 128 + 5 =
  // 261.
  const int64_t whole = int64_t(byEntry.rbegin()->first) * Fmt.RecordsPerEntry() + last.Records;
  if (last.LastRecordBytes > 0 && whole > 0 && int64_t(result.Value.size()) == whole * 128)
    result.Value.resize(size_t(whole - 1) * 128 + size_t(last.LastRecordBytes));
  return result;
}

// ---- Writing ----

TCpmError TCpmFileSystem::ReadyToWrite() const {
  if (!IsOpen()) return TCpmError::Make(TCpmErrorCode::NotOpen);
  if (!Writable) return TCpmError::Make(TCpmErrorCode::ImageReadOnly);
  // Check runs before every change, and any problem refuses it; Needed carries how many problems
  // were found.
  if (const size_t problems = Check().size(); problems > 0)
    return Counted(TCpmErrorCode::DirectoryDamaged, int64_t(problems), 0);
  return {};
}

namespace {

TCpmError CheckFileName(int user, const std::string& name) {
  // The user is checked before the name, so a bad user reports BadUser even when the name is bad
  // too.
  if (user < 0 || user > kMaxUser) return FileError(TCpmErrorCode::BadUser, user, name);
  if (const TCpmNameCheck check = CheckCpmName(name); !check.Ok()) {
    TCpmError error = FileError(TCpmErrorCode::BadName, user, name);
    error.NameProblem = check.Problem;
    error.BadCharacter = check.Character;
    return error;
  }
  return {};
}

}  // namespace

TCpmError TCpmFileSystem::Write(int user, const std::string& name, const std::vector<uint8_t>& data,
                                bool replace) {
  if (TCpmError error = ReadyToWrite()) return error;
  if (TCpmError error = CheckFileName(user, name)) return error;
  const std::string packed = PackCpmName(name);
  const std::vector<int> old = EntriesOf(user, packed);
  if (!old.empty() && !replace) return FileError(TCpmErrorCode::FileExists, user, name);
  // The R/O bit in any one of the old entries refuses the replacement.
  for (const int e : old)
    if (Directory[size_t(e) * kEntryBytes + kReadOnlyByte] & 0x80)
      return FileError(TCpmErrorCode::FileReadOnly, user, name);
  // Records round up: 300 bytes are 3 records.
  const int64_t records = (int64_t(data.size()) + 127) / 128;
  // 512 logical extents of 128 records give 65536 records, that is 8 MB.
  const int64_t maxRecords = int64_t(kMaxLogicalExtents) * 128;
  if (records > maxRecords)
    return Counted(TCpmErrorCode::FileTooLarge, int64_t(data.size()), maxRecords * 128);

  // The plan: blocks, lowest first, those of a replaced file last so that it
  // stays whole for as long as the room allows; then entries.
  const std::vector<TEntry> entries = UsedEntries(Fmt, Directory);
  const std::set<int> usedByOthers = UsedBlocks(Fmt, entries, user, packed);
  const std::set<int> usedByAll = UsedBlocks(Fmt, entries);
  // Empty data needs no block but still one entry, as entriesNeeded shows below.
  const int64_t blocksNeeded = (int64_t(data.size()) + Fmt.BlockBytes - 1) / Fmt.BlockBytes;
  std::vector<int> blocks;
  // Pass 0 takes blocks no entry uses, lowest first. Pass 1 runs only if that was not enough; it
  // takes blocks held only by the file being replaced.
  for (int pass = 0; pass < 2 && int64_t(blocks.size()) < blocksNeeded; ++pass) {
    for (int b = Fmt.DirBlocks(); b < Fmt.BlockCount() && int64_t(blocks.size()) < blocksNeeded; ++b) {
      // A block in usedByAll but not in usedByOthers belongs only to the file being replaced.
      const bool takeNow = pass == 0 ? !usedByAll.count(b) : usedByAll.count(b) && !usedByOthers.count(b);
      if (takeNow) blocks.push_back(b);
    }
  }
  if (int64_t(blocks.size()) < blocksNeeded) {
    // The replaced file's blocks count as free in the report, as they would be once it is
    // replaced.
    const int64_t free = Fmt.BlockCount() - Fmt.DirBlocks() - int64_t(usedByOthers.size());
    return Counted(TCpmErrorCode::DiskFull, blocksNeeded, free);
  }
  const int perEntry = Fmt.PointersPerEntry();
  const int64_t entriesNeeded = std::max<int64_t>(1, (blocksNeeded + perEntry - 1) / perEntry);
  std::vector<uint8_t> directory = Directory;
  // Freeing the old entries in the copy lets the new ones reuse their slots.
  for (const int e : old) directory[size_t(e) * kEntryBytes] = kFree;
  std::vector<int> slots;
  // The lowest free slots are taken first.
  for (int e = 0; e < Fmt.DirEntries && int64_t(slots.size()) < entriesNeeded; ++e)
    if (directory[size_t(e) * kEntryBytes] == kFree) slots.push_back(e);
  if (int64_t(slots.size()) < entriesNeeded) {
    int free = 0;
    for (int e = 0; e < Fmt.DirEntries; ++e) free += directory[size_t(e) * kEntryBytes] == kFree;
    return Counted(TCpmErrorCode::DirectoryFull, entriesNeeded, free);
  }

  // The data first: into blocks no entry points to yet (or the replaced
  // file's own), so a failure here leaves every file as it was.
  std::vector<uint8_t> buffer(size_t(Fmt.BlockBytes));
  for (size_t i = 0; i < blocks.size(); ++i) {
    const size_t from = i * size_t(Fmt.BlockBytes);
    // Only the last block can receive fewer than BlockBytes bytes.
    const size_t n = std::min(data.size() - from, buffer.size());
    std::copy_n(data.begin() + long(from), n, buffer.begin());
    // The last record is filled with ^Z, the rest of the block left as a fresh disk has it.
    const size_t recordEnd = (n + 127) / 128 * 128;
    std::fill(buffer.begin() + long(n), buffer.begin() + long(recordEnd), kEndOfText);
    std::fill(buffer.begin() + long(recordEnd), buffer.end(), kFree);
    // A failure here returns before any entry is written, so Directory and the on-disk directory
    // stay unchanged.
    if (TCpmError error = WriteBlock(blocks[i], buffer.data())) return error;
  }

  // Then the entries: each full but the last, which names its last logical
  // extent and that extent's records.
  const int extentsPerEntry = Fmt.ExtentMask() + 1;
  for (int64_t k = 0; k < entriesNeeded; ++k) {
    uint8_t* d = directory.data() + size_t(slots[size_t(k)]) * kEntryBytes;
    std::fill_n(d, kEntryBytes, 0);
    d[0] = uint8_t(user);
    std::copy_n(packed.begin(), 11, d + 1);
    // For example, with 256 records per entry and 300 records in all, entry 0 holds 256 and entry
    // 1 holds 44.
    const int64_t inEntry = std::min<int64_t>(Fmt.RecordsPerEntry(), records - k * Fmt.RecordsPerEntry());
    // lastLogical is the index of the entry's last 16 K logical extent: 1 for 256 records and 0
    // for 44.
    const int64_t lastLogical = inEntry == 0 ? 0 : (inEntry - 1) / 128;
    // With ExtentMask 1, entry 1 of the example gets extent 2 × 1 + 0 = 2. EX takes the low 5 bits
    // and S2 the rest.
    const int64_t extent = k * extentsPerEntry + lastLogical;
    d[12] = uint8_t(extent & 0x1F);
    d[14] = uint8_t(extent >> 5);
    // RC is the count of records in the last logical extent: 256 − 128 = 128 for entry 0, and 44
    // for entry 1.
    d[15] = uint8_t(inEntry - lastLogical * 128);
    // For 300 bytes the last record holds 44. A size that is a multiple of 128 stores 0, which
    // UsedEntries reads as a full record.
    if (k == entriesNeeded - 1) d[13] = uint8_t(data.size() % 128);
    for (int p = 0; p < perEntry; ++p) {
      const size_t i = size_t(k * perEntry + p);
      // The last entry may use fewer pointers; its other pointer slots stay 0.
      if (i >= blocks.size()) break;
      if (Fmt.WideBlockNumbers()) {
        d[16 + 2 * p] = uint8_t(blocks[i]);
        d[17 + 2 * p] = uint8_t(blocks[i] >> 8);
      } else {
        d[16 + p] = uint8_t(blocks[i]);
      }
    }
  }
  // The entries go to the disk last, and only those that changed.
  return WriteEntries(directory);
}

namespace {

// The file's entries, or FileNotFound; FileReadOnly when `refuseReadOnly` and it is R/O.
TCpmError FindFile(const TCpmFormat& f, const std::vector<uint8_t>& dir, int user, const std::string& name,
                   bool refuseReadOnly, std::vector<int>& found) {
  // The name is checked first, so an invalid name reports BadName rather than FileNotFound.
  if (TCpmError error = CheckFileName(user, name)) return error;
  const std::string packed = PackCpmName(name);
  for (const TEntry& e : UsedEntries(f, dir)) {
    if (e.User != user || e.Name != packed) continue;
    found.push_back(e.Index);
  }
  if (found.empty()) return FileError(TCpmErrorCode::FileNotFound, user, name);
  // R/O as CP/M sees it: any entry of the file carrying the bit refuses.
  if (refuseReadOnly) {
    for (const int e : found)
      if (dir[size_t(e) * kEntryBytes + kReadOnlyByte] & 0x80)
        return FileError(TCpmErrorCode::FileReadOnly, user, name);
  }
  return {};
}

}  // namespace

TCpmError TCpmFileSystem::Delete(int user, const std::string& name) {
  if (TCpmError error = ReadyToWrite()) return error;
  std::vector<int> found;
  if (TCpmError error = FindFile(Fmt, Directory, user, name, true, found)) return error;
  std::vector<uint8_t> directory = Directory;
  // Only the status bytes change. The file's blocks become free because no entry points to them
  // any more.
  for (const int e : found) directory[size_t(e) * kEntryBytes] = kFree;
  return WriteEntries(directory);
}

TCpmError TCpmFileSystem::Rename(int user, const std::string& from, const std::string& to) {
  if (TCpmError error = ReadyToWrite()) return error;
  std::vector<int> found;
  if (TCpmError error = FindFile(Fmt, Directory, user, from, true, found)) return error;
  if (TCpmError error = CheckFileName(user, to)) return error;
  const std::string packed = PackCpmName(to);
  // A rename to the file's own name skips the exists check; any other existing name refuses the
  // rename.
  if (packed != PackCpmName(from) && !EntriesOf(user, packed).empty())
    return FileError(TCpmErrorCode::FileExists, user, to);
  std::vector<uint8_t> directory = Directory;
  for (const int e : found) {
    uint8_t* d = directory.data() + size_t(e) * kEntryBytes;
    // Each name byte's high bit, the attribute, is kept while its character is replaced.
    for (int i = 0; i < 11; ++i) d[1 + i] = uint8_t((d[1 + i] & 0x80) | packed[size_t(i)]);
  }
  return WriteEntries(directory);
}

TCpmError TCpmFileSystem::SetAttributes(int user, const std::string& name, const TCpmAttributes& attributes) {
  if (TCpmError error = ReadyToWrite()) return error;
  std::vector<int> found;
  // R/O is not refused here, so the R/O bit can be cleared again.
  if (TCpmError error = FindFile(Fmt, Directory, user, name, false, found)) return error;
  std::vector<uint8_t> directory = Directory;
  for (const int e : found) {
    uint8_t* d = directory.data() + size_t(e) * kEntryBytes;
    // The lambda sets or clears only the high bit and keeps the character in the low seven bits.
    auto set = [d](int at, bool on) { d[at] = uint8_t((d[at] & 0x7F) | (on ? 0x80 : 0)); };
    set(kReadOnlyByte, attributes.ReadOnly);
    set(kSystemByte, attributes.System);
    set(kArchiveByte, attributes.Archived);
  }
  return WriteEntries(directory);
}

TCpmError TCpmFileSystem::MakeEmpty(const std::vector<uint8_t>* system) {
  // MakeEmpty does not go through ReadyToWrite, so it can also empty a directory that Check finds
  // damaged.
  if (!IsOpen()) return TCpmError::Make(TCpmErrorCode::NotOpen);
  if (!Writable) return TCpmError::Make(TCpmErrorCode::ImageReadOnly);
  if (system) {
    if (Fmt.SystemBytes() == 0) return TCpmError::Make(TCpmErrorCode::NoSystemTracks);
    if (int64_t(system->size()) > Fmt.SystemBytes())
      return Counted(TCpmErrorCode::SystemTooLarge, int64_t(system->size()), Fmt.SystemBytes());
    // The system image is padded with 0xE5 to the full system area.
    std::vector<uint8_t> area(size_t(Fmt.SystemBytes()), kFree);
    std::copy(system->begin(), system->end(), area.begin());
    // The padded area is written sector by sector, each sector at the offset SystemSectorOffset
    // gives for it.
    for (int64_t s = 0; s < Fmt.BootSectorCount(); ++s)
      if (TCpmError error = WriteBytes(Fmt.SystemSectorOffset(s), area.data() + s * Fmt.SectorBytes,
                                       size_t(Fmt.SectorBytes)))
        return error;
  }
  // Every directory block, not only the entries: what lies past maxdir in the
  // last one is as unused as the rest.
  const std::vector<uint8_t> empty(size_t(Fmt.BlockBytes), kFree);
  for (int b = 0; b < Fmt.DirBlocks(); ++b)
    if (TCpmError error = WriteBlock(b, empty.data())) {
      // After a failed block, Directory is re-read to show what the disk now holds, and the
      // write's error is returned.
      ReadDirectory();
      return error;
    }
  // Re-reading loads the now empty directory, and its own error becomes the result.
  return ReadDirectory();
}

TCpmError TCpmFileSystem::CreateImageFile(const std::string& path, int64_t bytes) {
  // With O_EXCL an existing file is never touched and reports ImageExists. The mode 0666 is
  // further reduced by the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0)
    return SystemError(errno == EEXIST ? TCpmErrorCode::ImageExists : TCpmErrorCode::ImageOpenFailed, errno);
  // The image is filled with 0xE5 in 64 KB chunks, so the whole disk reads as unused.
  const std::vector<uint8_t> chunk(size_t(1) << 16, kFree);
  int64_t at = 0;
  int error = 0;
  // A partial write moves on by what was written, and EINTR retries; a zero return counts as EIO.
  while (at < bytes && error == 0) {
    const ssize_t n =
        ::pwrite(fd, chunk.data(), size_t(std::min<int64_t>(bytes - at, int64_t(chunk.size()))), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : EIO;
    at += std::max<ssize_t>(n, 0);
  }
  // fsync runs only after a complete fill; its failure counts like a write failure.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // A close error is kept only when nothing failed before it.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    // Half an image is no image.
    ::unlink(path.c_str());
    return SystemError(TCpmErrorCode::ImageIo, error);
  }
  return {};
}
