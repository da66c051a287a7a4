// What keeps a drive from damaging its image: an image of another size than
// the drive's is only read, and an image is written by one drive of one
// program at a time (the lock another program, or the other drive, holds).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "fdc_test_support.h"

namespace {

using namespace fdcbits;
using TImageResult = TSystemFdc::TImageResult;

// Holds the lock on `path` as another program would.
struct TForeignLock {
  explicit TForeignLock(const std::string& path) {
    EXPECT_TRUE(File.Open(path, TImageFile::TAccess::ReadWrite));
    EXPECT_EQ(File.TakeLock(Lock), TFileLock::TResult::Locked);
  }
  TImageFile File;
  TFileLock Lock;
};

TEST_F(FdcTest, ImageOfAnotherSizeIsReadButNeverWritten) {
  struct TCase {
    int64_t Size;
    const char* German;  // the image's size as the desktop says it
  } cases[] = {{1474560, "1.474.560"}, {368640, "368.640"}, {737280 + 512, "737.792"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Size);
    const std::string path = MakeImage("other.img", c.Size);
    const std::string before = FileBytes(path);
    ASSERT_EQ(Fdc.SetImageFile(0, path), TImageResult::Attached);
    EXPECT_TRUE(Fdc.Drive(0).WriteProtected);
    EXPECT_EQ(Fdc.Drive(0).Protection, TWriteProtection::SizeMismatch);
    EXPECT_EQ(WriteProtectionReason(Fdc.Drive(0)), "it has " + std::to_string(c.Size) +
                                                       " bytes, the drive takes 737280 (2 sides x 80 "
                                                       "tracks x 9 sectors x 512 bytes)");
    EXPECT_TRUE(Panel0.Enabled && Panel0.WriteProtected);
    EXPECT_EQ(Panel0.Notice, "Disketten Laufwerk 0: „" + path + "“ ist schreibgeschützt, das Image hat " +
                                 c.German +
                                 " Bytes, das Laufwerk fasst 737.280 Bytes (2 Seiten × 80 Spuren × 9 "
                                 "Sektoren × 512 Bytes).");
    EXPECT_EQ(OpenHandles(path, true), 0) << "an image that is only read is not locked";
    Select(0);
    const std::vector<uint8_t> sector = ReadSectors(1, 1, 0x88);
    ASSERT_EQ(sector.size(), 512u);
    EXPECT_EQ(WordAt(sector, 0), 9216u);
    EXPECT_EQ(WriteSectors(0, 1, 0xA8, 0x55), 0);
    EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusWriteProtect);
    EXPECT_TRUE(FileBytes(path) == before);
    std::filesystem::remove(path);
  }
}

TEST_F(FdcTest, GeometryDecidesWhetherTheImageFits) {
  const std::string path = MakeImage("big.img", 1474560);
  Fdc.SetImageFile(0, path);
  Select(0);
  ASSERT_EQ(Fdc.Drive(0).Protection, TWriteProtection::SizeMismatch);
  // A fitting geometry makes it writable, under its lock, and the notice goes.
  EXPECT_TRUE(Fdc.SetGeometry(0, {2, 80, 18, 512}));
  EXPECT_FALSE(Fdc.Drive(0).WriteProtected);
  EXPECT_FALSE(Panel0.WriteProtected);
  EXPECT_EQ(Panel0.Notice, "");
  EXPECT_EQ(OpenHandles(path, true), 1);
  EXPECT_EQ(WriteSectors(79, 18, 0xA8, 0x55), 512);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, 0);
  // And one that does not protects it again and lets go of the lock.
  EXPECT_TRUE(Fdc.SetGeometry(0, {}));
  EXPECT_EQ(Fdc.Drive(0).Protection, TWriteProtection::SizeMismatch);
  EXPECT_TRUE(Panel0.WriteProtected);
  EXPECT_NE(Panel0.Notice.find("1.474.560"), std::string::npos) << Panel0.Notice;
  EXPECT_EQ(OpenHandles(path, true), 0);
  EXPECT_EQ(WriteSectors(0, 1, 0xA8, 0x55), 0);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusWriteProtect);
  EXPECT_EQ(FileSize(path), 1474560);
}

TEST_F(FdcTest, AnImageIsWrittenByOneDriveOfOneProgramAtATime) {
  const std::string path = InsertDefaultDisk();
  EXPECT_EQ(OpenHandles(path, true), 1);
  const std::string before = FileBytes(path);

  // The other drive of this controller.
  ASSERT_EQ(Fdc.SetImageFile(1, path), TImageResult::Attached);
  EXPECT_EQ(Fdc.Drive(1).Protection, TWriteProtection::InOtherDrive);
  EXPECT_NE(Panel1.Notice.find("Laufwerk 0 hält es schon zum Schreiben"), std::string::npos) << Panel1.Notice;
  // Another program: a second controller stands in for it.
  TRecordingIndicator otherPanel;
  TSystemFdc other(Clock);
  other.SetActivityPanel(0, &otherPanel);
  ASSERT_EQ(other.SetImageFile(0, path), TImageResult::Attached);
  EXPECT_EQ(other.Drive(0).Protection, TWriteProtection::InUse);
  EXPECT_EQ(WriteProtectionReason(other.Drive(0)), "another program holds it for writing");
  EXPECT_TRUE(otherPanel.WriteProtected);
  other.WriteDriveControl(ControlSelect0);
  other.WriteCommand(0xA8);
  Clock.Advance(1);
  EXPECT_EQ(other.ReadStatus() & 0x7F, StatusWriteProtect);
  EXPECT_TRUE(FileBytes(path) == before);

  // The drive that holds it still writes; once it lets go, the image may be
  // set anew where it was refused.
  EXPECT_EQ(WriteSectors(0, 1, 0xA8, 0x55), 512);
  Fdc.SetImageFile(0, "");
  EXPECT_EQ(OpenHandles(path, true), 0);
  other.SetImageFile(0, path);
  EXPECT_EQ(other.Drive(0).Protection, TWriteProtection::None);
  EXPECT_EQ(otherPanel.Notice, "");
}

TEST_F(FdcTest, LockEndsWithTheProcessThatHeldIt) {
  const std::string path = MakeImage("disk.img", 737280);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    TImageFile file;
    TFileLock lock;
    const bool locked =
        file.Open(path, TImageFile::TAccess::ReadWrite) && file.TakeLock(lock) == TFileLock::TResult::Locked;
    if (write(ready[1], locked ? "L" : "F", 1) != 1) _exit(1);
    pause();  // killed, never let go by hand
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'L');
  Fdc.SetImageFile(0, path);
  EXPECT_EQ(Fdc.Drive(0).Protection, TWriteProtection::InUse);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  Fdc.SetImageFile(0, path);
  EXPECT_EQ(Fdc.Drive(0).Protection, TWriteProtection::None);
}

// A file put in the image's place while it is in the drive is written only
// when it could have been set into the drive itself.
TEST_F(FdcTest, ImageReplacedUnderTheDriveIsCheckedBeforeItIsWritten) {
  struct TCase {
    const char* Name;
    int64_t Size;
    bool LockedElsewhere;
    TWriteProtection Expected;
  } cases[] = {
      {"fits", 737280, false, TWriteProtection::None},
      {"another size", 1474560, false, TWriteProtection::SizeMismatch},
      {"locked by another program", 737280, true, TWriteProtection::InUse},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = InsertDefaultDisk();
    const std::string replacement = MakeImage("new.img", c.Size);
    std::filesystem::rename(replacement, path);
    std::optional<TForeignLock> foreign;
    if (c.LockedElsewhere) foreign.emplace(path);
    const std::string before = FileBytes(path);
    const int written = WriteSectors(0, 1, 0xA8, 0x55);
    EXPECT_EQ(Fdc.Drive(0).Protection, c.Expected);
    if (c.Expected == TWriteProtection::None) {
      EXPECT_EQ(written, 512);
      EXPECT_EQ(OpenHandles(path, true), 1) << "the new file is locked";
    } else {
      EXPECT_EQ(written, 0);
      EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusWriteProtect);
      EXPECT_TRUE(Panel0.WriteProtected);
      EXPECT_TRUE(FileBytes(path) == before);
    }
    Fdc.SetImageFile(0, "");
    std::filesystem::remove(path);
  }
}

}  // namespace
