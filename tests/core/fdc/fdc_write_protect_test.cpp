// A read-only image is a write-protected disk: it reads, the status shows the
// protection, and no write command opens the file for writing. Images made
// read-only under the controller are in fdc_fault_test.cpp.

#include <sys/stat.h>

#include <algorithm>

#include "fdc_test_support.h"

namespace {

using namespace fdcbits;
using TImageResult = TSystemFdc::TImageResult;

// Root may write a file without write permission; such a file is protected
// all the same, so these cases hold for every user.
TEST_F(FdcTest, ReadOnlyImageReadsAndRefusesEveryWrite) {
  const std::string path = MakeImage("locked.img", 737280);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const std::string before = FileBytes(path);
  ASSERT_EQ(Fdc.SetImageFile(0, path), TImageResult::Attached);
  EXPECT_TRUE(Fdc.Drive(0).WriteProtected);
  EXPECT_TRUE(Panel0.Enabled);
  EXPECT_EQ(Panel0.Hint, path);
  EXPECT_TRUE(Panel0.WriteProtected);
  Select(0);

  // Type I status shows the protection; a read clears the bit (it means a
  // refused write there) and a Force Interrupt given while idle shows it again.
  Fdc.WriteCommand(0x00);
  ASSERT_GE(MsUntilIdle(), 0);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusWriteProtect | StatusSpinUp);
  const std::vector<uint8_t> sector = ReadSectors(1, 2, 0x88);
  ASSERT_EQ(sector.size(), 512u);
  EXPECT_EQ(WordAt(sector, 0), 9216u + 512u);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, 0);
  Fdc.WriteCommand(0xD0);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusWriteProtect);

  struct TCase {
    const char* Name;
    uint8_t Command;
    uint8_t Sector;
  } const cases[] = {
      {"write sector", 0xA8, 1},
      {"multiple sectors", 0xB8, 1},
      {"sector beyond the track: protection is found first", 0xA8, 10},
      {"write track", 0xF8, 1},
      {"with settling delay", 0xAC, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fdc.WriteTrackRegister(0);
    Fdc.WriteSectorRegister(c.Sector);
    Fdc.WriteCommand(c.Command);
    const int ms = MsUntilDrqOrDone();
    EXPECT_GE(ms, 0);
    EXPECT_LE(ms, 1 + TSystemFdc::VerifyMs);
    EXPECT_FALSE(Drq());
    EXPECT_TRUE(Intrq());
    EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusWriteProtect);
    // A program that writes anyway moves nothing and raises no other error.
    Fdc.WriteData(0xEE);
    EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusWriteProtect);
    EXPECT_EQ(OpenHandles(path), 0);
  }
  EXPECT_TRUE(FileBytes(path) == before);
  EXPECT_EQ(std::count(Panel0.Lights.begin(), Panel0.Lights.end(), DriveLightWrite), 0);
}

TEST_F(FdcTest, ProtectionFollowsTheImageInTheDrive) {
  const std::string path = MakeImage("disk.img", 737280);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(Fdc.SetImageFile(0, path), TImageResult::Attached);
  Select(0);
  EXPECT_EQ(WriteSectors(0, 1, 0xA8, 0x11), 0);

  // The same file made writable and set again: another disk as far as the
  // program can tell, and this one takes writes.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  ASSERT_EQ(Fdc.SetImageFile(0, path), TImageResult::Attached);
  EXPECT_FALSE(Fdc.Drive(0).WriteProtected);
  EXPECT_FALSE(Panel0.WriteProtected);
  EXPECT_TRUE(Fdc.ReadAuxStatus() & AuxDiskChanged);
  Fdc.WriteCommand(0xD0);
  EXPECT_EQ(Fdc.ReadStatus() & StatusWriteProtect, 0);
  EXPECT_EQ(WriteSectors(0, 1, 0xA8, 0x11), 512);
  EXPECT_EQ(FileBytes(path).substr(0, 512), std::string(512, 0x11));

  // Emptying the drive ends the protection shown on its panel as well.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(Fdc.SetImageFile(0, path), TImageResult::Attached);
  EXPECT_TRUE(Panel0.WriteProtected);
  EXPECT_EQ(Fdc.SetImageFile(0, ""), TImageResult::NoImage);
  EXPECT_FALSE(Panel0.WriteProtected);
  EXPECT_FALSE(Fdc.Drive(0).WriteProtected);
}

TEST_F(FdcTest, RefusedImageKeepsThePreviousProtectionShown) {
  const std::string locked = MakeImage("locked.img", 737280);
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  ASSERT_EQ(Fdc.SetImageFile(1, locked), TImageResult::Attached);
  std::filesystem::create_directory(Scratch.File("folder.img"));
  EXPECT_EQ(Fdc.SetImageFile(1, Scratch.File("folder.img")), TImageResult::Refused);
  EXPECT_EQ(Fdc.Drive(1).ImageName, locked);
  EXPECT_TRUE(Fdc.Drive(1).WriteProtected);
  EXPECT_TRUE(Panel1.WriteProtected);
}

}  // namespace
