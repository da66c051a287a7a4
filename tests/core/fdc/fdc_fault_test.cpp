// The image file changed under the controller by someone else: deleted,
// replaced by a FIFO or made read-only, between commands and in the middle of
// a transfer. Truncation and a folder in its place are in fdc_drive_test.cpp,
// images read-only from the start in fdc_write_protect_test.cpp.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fdc_test_support.h"

namespace {

using namespace fdcbits;

// Starts a Write Sector on sector 1 of track 0 and writes `count` bytes.
void StartWrite(TSystemFdc& fdc, TVirtualClock& clock, int count, uint8_t fill) {
  fdc.WriteTrackRegister(0);
  fdc.WriteSectorRegister(1);
  fdc.WriteCommand(0xA8);
  clock.Advance(1);
  for (int i = 0; i < count; ++i) fdc.WriteData(fill);
}

TEST_F(FdcTest, ImageDeletedMidTransferIsNeverRecreated) {
  const std::string path = InsertDefaultDisk();
  StartWrite(Fdc, Clock, 100, 0x55);
  std::filesystem::remove(path);
  // The transfer ends normally on the descriptor it holds; the bytes go with
  // the deleted file, nothing appears under its name.
  for (int i = 100; i < 512; ++i) Fdc.WriteData(0x55);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, 0);
  EXPECT_TRUE(Intrq());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(OpenHandles(path), 0);
  // The next command finds no image.
  ReadSectors(0, 1, 0x88);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusCrcError);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(FdcTest, ImageReplacedByAFifoEndsInCrcErrorWithoutWaiting) {
  const std::string path = InsertDefaultDisk();
  StartWrite(Fdc, Clock, 10, 0x66);
  std::filesystem::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // The running transfer stays on the file it opened.
  for (int i = 10; i < 512; ++i) Fdc.WriteData(0x66);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, 0);
  // Neither a read nor a write opens the FIFO for a transfer.
  for (uint8_t command : {uint8_t(0x88), uint8_t(0xA8)}) {
    SCOPED_TRACE(int(command));
    Fdc.WriteSectorRegister(1);
    Fdc.WriteCommand(command);
    EXPECT_GE(MsUntilIdle(), 0);
    EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusCrcError);
    EXPECT_FALSE(Drq());
  }
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Permissions are checked when a file is opened, and root opens any file for
// writing; so the permission cases run in a child process as the
// unprivileged user "nobody" (uid and gid 65534) when the tests run as root.
// Root's own run sees a file without write permission as protected all the
// same, so the cases that hold for both run both ways.
class FdcReadOnlyTest : public FdcTest {
 protected:
  // Drops root in the child that EXPECT_EXIT runs; the scratch folder and its
  // files are handed to that user first.
  void BecomeUnprivileged() {
    if (geteuid() != 0) return;
    for (const auto& entry : std::filesystem::directory_iterator(Scratch.Path()))
      if (chown(entry.path().c_str(), 65534, 65534) != 0) std::_Exit(3);
    if (chown(Scratch.Path().c_str(), 65534, 65534) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
      std::_Exit(3);
  }
  static void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "failed: %s\n", what);
    std::_Exit(1);
  }
};

TEST_F(FdcReadOnlyTest, ImageMadeReadOnlyBetweenCommandsBecomesWriteProtected) {
  for (const bool unprivileged : {true, false}) {
    SCOPED_TRACE(unprivileged ? "unprivileged" : "as the test runs");
    EXPECT_EXIT(
        {
          if (unprivileged) BecomeUnprivileged();
          const std::string path = InsertDefaultDisk();
          const std::string before = FileBytes(path);
          Require(chmod(path.c_str(), 0444) == 0, "chmod");
          Require(WriteSectors(0, 1, 0xA8, 0x77) == 0, "no byte asked for");
          Require((Fdc.ReadStatus() & 0x7F) == StatusWriteProtect, "write protect");
          Require(Intrq(), "INTRQ");
          // From now on the disk is protected, and says so.
          Require(Fdc.Drive(0).WriteProtected && Panel0.WriteProtected, "drive protected");
          Fdc.WriteCommand(0xD0);
          Require((Fdc.ReadStatus() & StatusWriteProtect) != 0, "type I status shows it");
          // Reading needs no write access.
          const std::vector<uint8_t> sector = ReadSectors(0, 1, 0x88);
          Require(sector.size() == 512 && WordAt(sector, 508) == 508, "sector read");
          Require((Fdc.ReadStatus() & 0x7F) == 0, "read without error");
          Require(FileBytes(path) == before, "file unchanged");
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(FdcReadOnlyTest, ImageMadeReadOnlyMidTransferFinishesTheSector) {
  EXPECT_EXIT(
      {
        BecomeUnprivileged();
        const std::string path = InsertDefaultDisk();
        StartWrite(Fdc, Clock, 100, 0x44);
        Require(chmod(path.c_str(), 0444) == 0, "chmod");
        for (int i = 100; i < 512; ++i) Fdc.WriteData(0x44);
        Require((Fdc.ReadStatus() & 0x7F) == 0, "the sector ends without error");
        Require(FileBytes(path).substr(0, 512) == std::string(512, 0x44), "sector written");
        Require(FileSize(path) == 737280, "size unchanged");
        // The next write finds the disk protected.
        Require(WriteSectors(0, 2, 0xA8, 0x11) == 0, "next write refused");
        Require((Fdc.ReadStatus() & 0x7F) == StatusWriteProtect, "write protect");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Only an image that may be read is a protected disk; one that may not even
// be read is refused as before, and the drive keeps its image.
TEST_F(FdcReadOnlyTest, UnreadableImageIsRefused) {
  EXPECT_EXIT(
      {
        BecomeUnprivileged();
        const std::string good = InsertDefaultDisk();
        const std::string locked = MakeImage("locked.img", 368640);
        Require(chmod(locked.c_str(), 0) == 0, "chmod");
        Require(Fdc.SetImageFile(0, locked) == TSystemFdc::TImageResult::Refused, "refused");
        Require(Fdc.ImageErrorText() == std::strerror(EACCES), "reason");
        Require(Fdc.Drive(0).ImageName == good && !Fdc.Drive(0).WriteProtected, "previous image kept");
        Require(Panel0.Enabled && Panel0.Hint == good && !Panel0.WriteProtected, "and shown");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
