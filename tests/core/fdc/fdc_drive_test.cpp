// Drives and their images: setting an image, disk change, selection, the
// indicator, image files that go wrong, and transfers cut off halfway. No
// image file may ever change its size.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fdc/drive_settings.h"
#include "fdc_test_support.h"

namespace {

using namespace fdcbits;
using TImageResult = TSystemFdc::TImageResult;

TEST_F(FdcTest, SettingAnImageEnablesTheIndicatorWithThePathAsHint) {
  const std::string path = MakeImage("a.img", 737280);
  EXPECT_EQ(Fdc.SetImageFile(0, path), TImageResult::Attached);
  EXPECT_TRUE(Panel0.Enabled);
  EXPECT_EQ(Panel0.Hint, path);
  EXPECT_EQ(Fdc.Drive(0).ImageSize, 737280);
  EXPECT_TRUE(Fdc.Drive(0).DiskChanged);
  EXPECT_EQ(Panel1.Hint, "<never set>");

  // The same image again: still shown, not refused.
  EXPECT_EQ(Fdc.SetImageFile(0, path), TImageResult::Attached);
  EXPECT_TRUE(Panel0.Enabled);
  EXPECT_EQ(Panel0.Hint, path);

  EXPECT_EQ(Fdc.SetImageFile(0, Scratch.File("gone.img")), TImageResult::NoImage);
  EXPECT_FALSE(Panel0.Enabled);
  EXPECT_EQ(Panel0.Hint, "");
  EXPECT_EQ(Fdc.Drive(0).ImageName, "");
  EXPECT_EQ(Fdc.Drive(0).ImageSize, 0);
  EXPECT_EQ(Fdc.SetImageFile(0, ""), TImageResult::NoImage);
  EXPECT_FALSE(Scratch.Exists("gone.img")) << "a missing image is never created";
}

TEST_F(FdcTest, DiskChangeShowsOnEverySelectionUntilTheNextCommand) {
  const std::string path = MakeImage("a.img", 737280);
  Fdc.SetGeometry(0, {});
  Fdc.SetImageFile(0, path);
  EXPECT_FALSE(Fdc.ReadAuxStatus() & AuxDiskChanged) << "nothing selected yet";
  Select(0);
  EXPECT_TRUE(Fdc.ReadAuxStatus() & AuxDiskChanged);
  Fdc.WriteCommand(0xD0);
  EXPECT_FALSE(Fdc.ReadAuxStatus() & AuxDiskChanged);
  Select(0);
  EXPECT_TRUE(Fdc.ReadAuxStatus() & AuxDiskChanged) << "the drive's own flag stays set";
  Fdc.WriteCommand(0xD0);

  // Select bit written again while set: no new selection.
  Fdc.WriteDriveControl(ControlSelect0);
  EXPECT_FALSE(Fdc.ReadAuxStatus() & AuxDiskChanged);
  // A drive without image never reports a change.
  Select(1);
  EXPECT_FALSE(Fdc.ReadAuxStatus() & AuxDiskChanged);
}

TEST_F(FdcTest, NewImageInTheSelectedDriveIsUsedFromTheNextSelection) {
  const std::string first = InsertDefaultDisk();
  Fdc.WriteCommand(0xD0);
  std::vector<uint8_t> other(737280, 0x77);
  const std::string second = Scratch.Write("b.img", other);
  EXPECT_EQ(Fdc.SetImageFile(0, second), TImageResult::Attached);
  EXPECT_TRUE(Fdc.ReadAuxStatus() & AuxDiskChanged) << "reported at once";
  EXPECT_EQ(ReadSectors(0, 2, 0x88)[4], ImageByte(516)) << "still the old image";
  Select(0);
  EXPECT_EQ(ReadSectors(0, 2, 0x88)[4], 0x77);
}

TEST_F(FdcTest, GeometryChangeWaitsForTheNextSelection) {
  InsertDefaultDisk(1);
  Fdc.SetSectorBytes(1, 256);
  Fdc.SetSectors(1, 18);
  EXPECT_EQ(ReadSectors(0, 2, 0x88).size(), 512u);
  EXPECT_FALSE(Fdc.ReadStatus() & StatusRecordNotFound);
  Fdc.WriteDriveControl(Fdc.DriveControlValue());  // bit 2 already set: no selection
  ReadSectors(0, 12, 0x88);
  EXPECT_TRUE(Fdc.ReadStatus() & StatusRecordNotFound) << "still 9 sectors";
  Select(1);
  const std::vector<uint8_t> bytes = ReadSectors(0, 12, 0x88);
  ASSERT_EQ(bytes.size(), 256u);
  EXPECT_EQ(WordAt(bytes, 0), 11u * 256);
}

TEST_F(FdcTest, ImageThatCannotBeOpenedIsRefusedAndThePreviousOneStaysAndShows) {
  const std::string good = InsertDefaultDisk();
  std::filesystem::create_directory(Scratch.File("folder.img"));
  EXPECT_EQ(Fdc.SetImageFile(0, Scratch.File("folder.img")), TImageResult::Refused);
  EXPECT_FALSE(Fdc.ImageErrorText().empty());
  EXPECT_EQ(Fdc.Drive(0).ImageName, good);
  EXPECT_EQ(Fdc.Drive(0).ImageSize, 737280);
  // The panel shows the image the drive still works with.
  EXPECT_TRUE(Panel0.Enabled);
  EXPECT_EQ(Panel0.Hint, good);
  Select(0);
  EXPECT_EQ(ReadSectors(0, 1, 0x88).size(), 512u);

  // An empty drive refusing an image stays empty and shows so.
  EXPECT_EQ(Fdc.SetImageFile(1, Scratch.File("folder.img")), TImageResult::Refused);
  EXPECT_FALSE(Panel1.Enabled);
  EXPECT_EQ(Panel1.Hint, "");
}

TEST_F(FdcTest, ReadOnlyImageIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const std::string good = InsertDefaultDisk();
  const std::string locked = MakeImage("locked.img", 368640);
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  EXPECT_EQ(Fdc.SetImageFile(0, locked), TImageResult::Refused);
  EXPECT_EQ(Fdc.Drive(0).ImageName, good);
  EXPECT_TRUE(Panel0.Enabled);
  EXPECT_EQ(Panel0.Hint, good);
}

TEST_F(FdcTest, DeletedOrReplacedImageEndsTheCommandWithCrcError) {
  const std::string path = InsertDefaultDisk();
  std::filesystem::remove(path);
  EXPECT_TRUE(WriteSectors(0, 1, 0xA8, 0x55) == 0);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusCrcError);
  EXPECT_TRUE(Intrq());
  EXPECT_FALSE(std::filesystem::exists(path)) << "never recreated";

  std::filesystem::create_directory(path);
  ReadSectors(0, 1, 0x88);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusCrcError);
  EXPECT_TRUE(Panel0.Lights.empty());
}

TEST_F(FdcTest, ShortImageGivesRecordNotFoundBeyondItsEnd) {
  const std::string path = MakeImage("short.img", 368640);  // 40 of 80 tracks
  Fdc.SetGeometry(0, {});
  Fdc.SetImageFile(0, path);
  Select(0);
  EXPECT_EQ(ReadSectors(39, 9, 0x88).size(), 512u);
  SetSide(true);
  EXPECT_EQ(ReadSectors(39, 9, 0x88).size(), 512u);
  const std::string before = FileBytes(path);
  EXPECT_EQ(WriteSectors(40, 1, 0xA8, 0x55), 0);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusRecordNotFound);
  EXPECT_TRUE(Intrq());
  ReadSectors(79, 1, 0x88);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusRecordNotFound);
  // Bytes offered to a command that found no sector go nowhere.
  Fdc.WriteData(0x55);
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_EQ(FileSize(path), 368640);
}

TEST_F(FdcTest, ImageWithAPartialSectorAtTheEndNeverGrows) {
  const std::string path = MakeImage("odd.img", 1000);
  Fdc.SetGeometry(0, {});
  Fdc.SetImageFile(0, path);
  Select(0);
  // Sector 1 is whole; sector 2 would run past the end.
  EXPECT_EQ(WriteSectors(0, 1, 0xB8, 0x55), 512);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusRecordNotFound);
  EXPECT_TRUE(Intrq());
  EXPECT_EQ(FileSize(path), 1000);
  const std::string bytes = FileBytes(path);
  EXPECT_EQ(bytes.substr(0, 512), std::string(512, 0x55));
  EXPECT_EQ(uint8_t(bytes[512]), ImageByte(512));
  EXPECT_EQ(WriteSectors(0, 2, 0xA8, 0x55), 0);
  EXPECT_EQ(FileSize(path), 1000);
}

TEST_F(FdcTest, ImageShortenedAfterItWasSetIsNeverGrownBack) {
  const std::string path = InsertDefaultDisk();
  std::filesystem::resize_file(path, 4096);  // someone else truncates it
  EXPECT_EQ(WriteSectors(0, 9, 0xA8, 0x55), 0);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusRecordNotFound);
  EXPECT_EQ(FileSize(path), 4096);

  // Shortened in the middle of a transfer: Lost Data, the data register keeps
  // its value and the command stays active.
  EXPECT_EQ(ReadSectors(0, 8, 0x88).size(), 512u);
  Fdc.WriteSectorRegister(8);
  Fdc.WriteCommand(0xA8);
  Clock.Advance(1);
  Fdc.WriteData(0x12);
  std::filesystem::resize_file(path, 3584 + 100);
  for (int i = 1; i < 100; ++i) Fdc.WriteData(0x12);
  EXPECT_FALSE(Fdc.ReadStatus() & StatusLostData);
  Fdc.WriteData(0x34);  // byte 100: past the new end
  EXPECT_TRUE(Fdc.ReadStatus() & StatusLostData);
  EXPECT_EQ(Fdc.ReadData(), 0x12) << "data register unchanged by the failed write";
  EXPECT_TRUE(Busy());
  EXPECT_EQ(FileSize(path), 3684);

  Fdc.WriteCommand(0xD0);
  std::filesystem::resize_file(path, 4096);
  Fdc.WriteSectorRegister(8);
  Fdc.WriteCommand(0x88);
  Clock.Advance(1);
  const uint8_t first = Fdc.ReadData();
  EXPECT_EQ(first, 0x12);
  std::filesystem::resize_file(path, 3585);
  const uint8_t failed = Fdc.ReadData();  // byte 1 is gone
  EXPECT_EQ(failed, first) << "a failed read returns the unchanged data register";
  EXPECT_TRUE(Fdc.ReadStatus() & StatusLostData);
  EXPECT_TRUE(Busy());
  EXPECT_EQ(FileSize(path), 3585);
}

TEST_F(FdcTest, ForceInterruptDuringATransferClosesTheImage) {
  for (uint8_t command : {uint8_t(0xD0), uint8_t(0xD8)}) {
    SCOPED_TRACE(int(command));
    const std::string path = InsertDefaultDisk();
    Fdc.WriteSectorRegister(1);
    Fdc.WriteCommand(0xA8);
    Clock.Advance(1);
    Fdc.WriteData(0x99);
    EXPECT_EQ(OpenHandles(path), 1);
    EXPECT_EQ(Panel0.Light(), DriveLightWrite);
    Fdc.WriteCommand(command);
    EXPECT_EQ(OpenHandles(path), 0);
    EXPECT_FALSE(Busy());
    EXPECT_FALSE(Drq());
    Fdc.WriteData(0x98);  // no longer reaches the file
    Clock.Advance(50);
    EXPECT_EQ(Panel0.Light(), DriveLightOff);
    const std::string bytes = FileBytes(path);
    EXPECT_EQ(uint8_t(bytes[0]), 0x99);
    EXPECT_EQ(uint8_t(bytes[1]), ImageByte(1));
    EXPECT_EQ(FileSize(path), 737280);
  }
}

TEST_F(FdcTest, ControllerResetDuringATransferClosesTheImage) {
  const std::string path = InsertDefaultDisk();
  Fdc.WriteCommand(0x88);
  Clock.Advance(1);
  Fdc.ReadData();
  EXPECT_EQ(OpenHandles(path), 1);
  Fdc.WriteDriveControl(Fdc.DriveControlValue() | ControlReset);
  EXPECT_EQ(OpenHandles(path), 0);
  Clock.Advance(50);
  EXPECT_EQ(Panel0.Light(), DriveLightOff);
}

TEST_F(FdcTest, SectorStartAfterForceInterruptOpensNothing) {
  const std::string path = InsertDefaultDisk();
  Fdc.WriteCommand(0xA8);
  Fdc.WriteCommand(0xD0);  // before the 1 ms start delay has run
  Clock.Advance(1);
  EXPECT_EQ(OpenHandles(path), 0);
  EXPECT_NE(Panel0.Light(), DriveLightWrite);
  Fdc.WriteData(0x42);
  EXPECT_EQ(uint8_t(FileBytes(path)[0]), ImageByte(0));
}

TEST_F(FdcTest, DestroyingTheControllerMidTransferClosesTheImage) {
  const std::string path = MakeImage("a.img", 737280);
  {
    TSystemFdc fdc(Clock);
    fdc.SetGeometry(0, {});
    fdc.SetImageFile(0, path);
    fdc.WriteDriveControl(ControlSelect0);
    fdc.WriteCommand(0x88);
    Clock.Advance(1);
    fdc.ReadData();
    EXPECT_EQ(OpenHandles(path), 1);
  }
  EXPECT_EQ(OpenHandles(path), 0);
  Clock.Advance(5000);  // its timers are gone with it
}

TEST(DriveSettings, ReadWithDefaultsAndAppliedToTheController) {
  TScratchFolder scratch;
  const std::string config = scratch.Write("Kestrel.xml",
                                           "<CONFIG><Fdd1><Sides Value=\"1\"/><Tracks Value=\"40\"/>"
                                           "<SectorBytes Value=\"abc\"/><ImageFile Value=\"" +
                                               scratch.File("x.img") + "\"/></Fdd1></CONFIG>");
  TSystemSettings settings(config);
  const TDriveSettings d0 = ReadDriveSettings(settings, 0);
  EXPECT_EQ(d0.Geometry, TDriveGeometry{});
  EXPECT_EQ(d0.ImageFile, "");
  const TDriveSettings d1 = ReadDriveSettings(settings, 1);
  EXPECT_EQ(d1.Geometry, (TDriveGeometry{1, 40, 9, 512}));
  EXPECT_EQ(d1.ImageFile, scratch.File("x.img"));
  EXPECT_FALSE(settings.Changed());

  TVirtualClock clock;
  TSystemFdc fdc(clock);
  scratch.Write("x.img", std::string(184320, '\0'));
  EXPECT_EQ(ApplyDriveSettings(fdc, 1, d1), TSystemFdc::TImageResult::Attached);
  EXPECT_EQ(fdc.Drive(1).Tracks, 40);
  EXPECT_EQ(fdc.Drive(1).ImageSize, 184320);
}

}  // namespace
