// What the file system refuses, and that a refusal leaves the image as it was:
// damaged directories (as fsck.cpm finds them), a full disk or directory, names
// CP/M cannot hold, read-only, locked and short images.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cpmfs_test_support.h"

namespace {

class CpmfsSafety : public CpmfsFolder {
 protected:
  // Blocks 0 and 1 hold the 64 entries of 32 bytes, so the files start at block 2.
  void SetUp() override {
    CpmfsFolder::SetUp();
    Fmt = Format("kestrel-180k");  // 1 K blocks, one-byte block numbers, 64 entries
    MakeImage(Fs, Fmt);
    // A.TXT in entry 0 (blocks 2-4), B.TXT in entry 1 (blocks 5-6).
    ASSERT_TRUE(Fs.Write(0, "A.TXT", Pattern(3000, 1)).Ok());
    ASSERT_TRUE(Fs.Write(0, "B.TXT", Pattern(1500, 2)).Ok());
  }

  // Every kind of change is refused with `code`, and the image stays as it was.
  void ExpectEveryWriteRefused(TCpmErrorCode code) {
    // The whole image is compared as a byte string, so any write, even one that restores a byte,
    // counts as a change.
    const std::string before = ReadImage();
    EXPECT_EQ(Fs.Write(0, "NEW.TXT", Pattern(10, 3)).Code, code);
    EXPECT_EQ(Fs.Write(0, "A.TXT", Pattern(10, 3), true).Code, code);
    EXPECT_EQ(Fs.Delete(0, "B.TXT").Code, code);
    EXPECT_EQ(Fs.Rename(0, "B.TXT", "C.TXT").Code, code);
    // The first attribute flag is the one the R/O tests set.
    EXPECT_EQ(Fs.SetAttributes(0, "B.TXT", {true, false, false}).Code, code);
    EXPECT_TRUE(ReadImage() == before);
  }

  // The directory starts at the first data sector, and each entry takes 32 bytes, so entry 2
  // starts 64 bytes in.
  int64_t EntryOffset(int entry) const { return Fmt.DataSectorOffset(0) + entry * 32; }

  TCpmFormat Fmt;
  TCpmFileSystem Fs;
};

}  // namespace

TEST_F(CpmfsSafety, DamagedDirectoryIsFoundAsFsckFindsItAndNeverWritten) {
  struct TCase {
    const char* What;
    int Entry, Byte, Value;
    TCpmProblemKind Kind;
    int Block;
  };
  // Byte 0 is the status, 1 to 11 the name and type, 12 the extent, 13 the byte count, 15 the
  // record count, and 16 on the block numbers. 0x90 is 144 records, more than 128. B.TXT's 2
  // blocks hold 16 records, not 0x40 = 64. Block 200 lies past block 170. Block 1 is the
  // directory. Block 3 belongs to A.TXT.
  const TCase cases[] = {
      {"status", 0, 0, 0x40, TCpmProblemKind::BadStatus, -1},
      {"name character", 0, 2, '*', TCpmProblemKind::BadName, -1},
      {"blank inside the name", 1, 1, ' ', TCpmProblemKind::BadName, -1},
      {"lower-case name", 0, 1, 'a', TCpmProblemKind::BadName, -1},
      {"extent bits", 0, 12, 0x40, TCpmProblemKind::BadExtentNumber, -1},
      {"record count over 128", 0, 15, 0x90, TCpmProblemKind::BadRecordCount, -1},
      {"records past the blocks", 1, 15, 0x40, TCpmProblemKind::BadRecordCount, -1},
      {"byte count", 0, 13, 0x90, TCpmProblemKind::BadByteCount, -1},
      {"block past the end", 0, 17, 200, TCpmProblemKind::BlockOutsideDisk, 200},
      {"block in the directory", 1, 16, 1, TCpmProblemKind::BlockOutsideDisk, 1},
      {"block owned twice", 1, 17, 3, TCpmProblemKind::BlockOwnedTwice, 3},
  };
  // The file system is closed so that each case can overwrite disk.img and reopen it.
  const std::string good = ReadImage();
  Fs.Close();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::string damaged = good;
    damaged[size_t(EntryOffset(c.Entry) + c.Byte)] = char(c.Value);
    Folder.Write("disk.img", damaged);
    // A damaged image still opens for writing. Only the changes are refused.
    ASSERT_TRUE(Fs.Open(Folder.File("disk.img"), Fmt, TCpmFileSystem::TAccess::ReadWrite).Ok());
    const std::vector<TCpmProblem> problems = Fs.Check();
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0].Kind, c.Kind);
    EXPECT_EQ(problems[0].Entry, c.Entry);
    EXPECT_EQ(problems[0].Block, c.Block);
    ExpectEveryWriteRefused(TCpmErrorCode::DirectoryDamaged);
    Fs.Close();
    // With -n, fsck.cpm only reports. Searching for "rror" matches both Error and error.
    const std::string report = Shell("fsck.cpm -n -f kestrel-180k disk.img");
    EXPECT_NE(report.find("rror"), std::string::npos) << report;
  }
  // Two entries for one extent of a file.
  std::string twice = good;
  // Copying entry 0 into free entry 2 gives two entries for A.TXT's first extent. The later entry
  // is the one reported.
  twice.replace(size_t(EntryOffset(2)), 32, good.substr(size_t(EntryOffset(0)), 32));
  Folder.Write("disk.img", twice);
  ASSERT_TRUE(Fs.Open(Folder.File("disk.img"), Fmt, TCpmFileSystem::TAccess::ReadWrite).Ok());
  const std::vector<TCpmProblem> problems = Fs.Check();
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems[0].Kind, TCpmProblemKind::DuplicateExtent);
  EXPECT_EQ(problems[0].Entry, 2);
  EXPECT_EQ(problems[0].OtherEntry, 0);
  ExpectEveryWriteRefused(TCpmErrorCode::DirectoryDamaged);
}

TEST_F(CpmfsSafety, FullDiskLeavesTheImageAsItWas) {
  const int freeBlocks = Fs.Space().FreeBlocks;
  // This leaves exactly 4 free blocks.
  ASSERT_TRUE(Fs.Write(0, "BIG.BIN", Pattern(size_t(freeBlocks - 4) * 1024, 4)).Ok());
  const std::string before = ReadImage();
  const TCpmError full = Fs.Write(0, "MORE.BIN", Pattern(5 * 1024, 5));
  EXPECT_EQ(full.Code, TCpmErrorCode::DiskFull);
  EXPECT_EQ(full.Needed, 5);
  EXPECT_EQ(full.Available, 4);
  // A replacement may use the blocks of the file it replaces, but no more.
  EXPECT_EQ(Fs.Write(0, "A.TXT", Pattern(8 * 1024, 6), true).Code, TCpmErrorCode::DiskFull);
  EXPECT_TRUE(ReadImage() == before);
  ASSERT_TRUE(Fs.Write(0, "A.TXT", Pattern(7 * 1024, 6), true).Ok());
  EXPECT_EQ(Fs.Space().FreeBlocks, 0);
  EXPECT_EQ(Fs.Read(0, "A.TXT").Value, Pattern(7 * 1024, 6));
  EXPECT_TRUE(Fs.Check().empty());
}

TEST_F(CpmfsSafety, FullDirectoryLeavesTheImageAsItWas) {
  // A.TXT and B.TXT hold entries 0 and 1. Empty files F2 to F63 take one entry each, which fills
  // all 64.
  for (int i = 2; i < Fmt.DirEntries; ++i) ASSERT_TRUE(Fs.Write(1, "F" + std::to_string(i), {}).Ok()) << i;
  EXPECT_EQ(Fs.Space().FreeEntries, 0);
  const std::string before = ReadImage();
  const TCpmError full = Fs.Write(0, "ONEMORE", Pattern(10, 7));
  EXPECT_EQ(full.Code, TCpmErrorCode::DirectoryFull);
  EXPECT_EQ(full.Needed, 1);
  EXPECT_EQ(full.Available, 0);
  EXPECT_TRUE(ReadImage() == before);
  // Deleting makes room again.
  ASSERT_TRUE(Fs.Delete(1, "F2").Ok());
  EXPECT_TRUE(Fs.Write(0, "ONEMORE", Pattern(10, 7)).Ok());
}

TEST_F(CpmfsSafety, NamesUsersAndExistingFilesAreRefusedWithTheReason) {
  const std::string before = ReadImage();
  struct TCase {
    int User;
    const char* Name;
    TCpmErrorCode Code;
    TCpmNameProblem Problem;
  };
  // Users run from 0 to 15, so 16 is refused. Writing over A.TXT without the replace flag is
  // refused too.
  const TCase cases[] = {
      {0, "a.txt", TCpmErrorCode::BadName, TCpmNameProblem::LowerCase},
      {0, "LONGERNAME.TXT", TCpmErrorCode::BadName, TCpmNameProblem::NameTooLong},
      {0, "X.HTML", TCpmErrorCode::BadName, TCpmNameProblem::TypeTooLong},
      {0, "A?.TXT", TCpmErrorCode::BadName, TCpmNameProblem::BadCharacter},
      {16, "OK.TXT", TCpmErrorCode::BadUser, TCpmNameProblem::None},
      {0, "A.TXT", TCpmErrorCode::FileExists, TCpmNameProblem::None},
  };
  for (const TCase& c : cases) {
    const TCpmError error = Fs.Write(c.User, c.Name, Pattern(10, 8));
    EXPECT_EQ(error.Code, c.Code) << c.Name;
    EXPECT_EQ(error.NameProblem, c.Problem) << c.Name;
  }
  EXPECT_EQ(Fs.Rename(0, "A.TXT", "B.TXT").Code, TCpmErrorCode::FileExists);
  EXPECT_EQ(Fs.Rename(0, "A.TXT", "b.txt").Code, TCpmErrorCode::BadName);
  EXPECT_EQ(Fs.Delete(0, "NONE.TXT").Code, TCpmErrorCode::FileNotFound);
  // Files are found per user, so user 1 does not see user 0's A.TXT.
  EXPECT_EQ(Fs.Read(1, "A.TXT").Error.Code, TCpmErrorCode::FileNotFound);
  EXPECT_TRUE(ReadImage() == before);

  // An R/O file is neither replaced, deleted nor renamed until the bit is cleared.
  ASSERT_TRUE(Fs.SetAttributes(0, "A.TXT", {true, false, false}).Ok());
  const std::string readOnly = ReadImage();
  EXPECT_EQ(Fs.Write(0, "A.TXT", Pattern(10, 9), true).Code, TCpmErrorCode::FileReadOnly);
  EXPECT_EQ(Fs.Delete(0, "A.TXT").Code, TCpmErrorCode::FileReadOnly);
  EXPECT_EQ(Fs.Rename(0, "A.TXT", "C.TXT").Code, TCpmErrorCode::FileReadOnly);
  EXPECT_TRUE(ReadImage() == readOnly);
  // An empty attribute set clears R/O again.
  ASSERT_TRUE(Fs.SetAttributes(0, "A.TXT", {}).Ok());
  ASSERT_TRUE(Fs.Rename(0, "A.TXT", "C.TXT").Ok());
  EXPECT_EQ(Fs.Read(0, "C.TXT").Value, Pattern(3000, 1));
  EXPECT_TRUE(Fs.Delete(0, "C.TXT").Ok());
  // Only B.TXT is left.
  EXPECT_EQ(Fs.List().size(), 1u);
}

TEST_F(CpmfsSafety, ReadOnlyLockedAndShortImages) {
  Fs.Close();
  const std::string path = Folder.File("disk.img");
  const std::string before = ReadImage();
  ::chmod(path.c_str(), 0444);
  // Opened for reading all the same, so the caller can show the files.
  EXPECT_EQ(Fs.Open(path, Fmt, TCpmFileSystem::TAccess::ReadWrite).Code, TCpmErrorCode::ImageReadOnly);
  ASSERT_TRUE(Fs.IsOpen());
  EXPECT_FALSE(Fs.IsWritable());
  EXPECT_EQ(Fs.List().size(), 2u);
  ExpectEveryWriteRefused(TCpmErrorCode::ImageReadOnly);
  EXPECT_EQ(Fs.MakeEmpty().Code, TCpmErrorCode::ImageReadOnly);
  Fs.Close();
  ::chmod(path.c_str(), 0644);

  // A second writer finds the image locked.
  ASSERT_TRUE(Fs.Open(path, Fmt, TCpmFileSystem::TAccess::ReadWrite).Ok());
  TCpmFileSystem other;
  // The second writer's Write is refused as read-only, so the locked open leaves nothing writable.
  EXPECT_EQ(other.Open(path, Fmt, TCpmFileSystem::TAccess::ReadWrite).Code, TCpmErrorCode::ImageLocked);
  EXPECT_EQ(other.Write(0, "NEW.TXT", {}).Code, TCpmErrorCode::ImageReadOnly);
  other.Close();
  Fs.Close();
  EXPECT_TRUE(ReadImage() == before);

  // A short file is not taken for the format, nor grown to it.
  Folder.Write("short.img", before.substr(0, before.size() - 512));
  const TCpmError shortImage = Fs.Open(Folder.File("short.img"), Fmt, TCpmFileSystem::TAccess::ReadWrite);
  EXPECT_EQ(shortImage.Code, TCpmErrorCode::ImageTooSmall);
  EXPECT_FALSE(Fs.IsOpen());
  EXPECT_EQ(Folder.Read("short.img").size(), before.size() - 512);
  // Opening a missing path fails and does not create the file.
  EXPECT_EQ(Fs.Open(Folder.File("none.img"), Fmt, TCpmFileSystem::TAccess::Read).Code,
            TCpmErrorCode::ImageOpenFailed);
  EXPECT_FALSE(Folder.Exists("none.img"));
  // CreateImageFile refuses to overwrite an existing file.
  EXPECT_EQ(TCpmFileSystem::CreateImageFile(path, 1024).Code, TCpmErrorCode::ImageExists);
  EXPECT_TRUE(ReadImage() == before);
}
