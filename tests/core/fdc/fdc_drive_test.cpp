// Drives and their images: setting an image, disk change, selection, the
// indicator, image files that go wrong, and transfers cut off halfway. No
// image file may ever change its size.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "fdc/drive_settings.h"
#include "fdc_test_support.h"

namespace {

using namespace fdcbits;
using TImageResult = TSystemFdc::TImageResult;

// 737280 bytes are 80 tracks × 2 sides × 9 sectors × 512 bytes, the default geometry. Panel1 keeps
// its initial hint, so attaching to drive 0 touches only drive 0's indicator.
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

  // A path that does not exist detaches the image: the result is NoImage, the drive loses its name
  // and size, and the indicator goes dark with an empty hint. An empty path does the same.
  EXPECT_EQ(Fdc.SetImageFile(0, Scratch.File("gone.img")), TImageResult::NoImage);
  EXPECT_FALSE(Panel0.Enabled);
  EXPECT_EQ(Panel0.Hint, "");
  EXPECT_EQ(Fdc.Drive(0).ImageName, "");
  EXPECT_EQ(Fdc.Drive(0).ImageSize, 0);
  EXPECT_EQ(Fdc.SetImageFile(0, ""), TImageResult::NoImage);
  EXPECT_FALSE(Scratch.Exists("gone.img")) << "a missing image is never created";
}

// The Disk Changed aux bit shows only while a drive is selected and that drive's own flag is set.
// Any command clears the aux bit, but selecting the drive again brings it back.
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
  // The select bit was already set, so writing it again makes no new selection and the cleared bit
  // stays clear.
  EXPECT_FALSE(Fdc.ReadAuxStatus() & AuxDiskChanged);
  // A drive without image never reports a change.
  Select(1);
  // Drive 1 has no image, so selecting it shows no change.
  EXPECT_FALSE(Fdc.ReadAuxStatus() & AuxDiskChanged);
}

// A swap raises Disk Changed at once. Without reselecting, the program reads sector 2 of track 0
// from the new image and writes sector 2 at offset 512 of it. The first image stays byte for byte
// as it was.
TEST_F(FdcTest, ImageSwappedOrEjectedReachesTheDriveThatStaysSelected) {
  const std::string first = InsertDefaultDisk();
  Fdc.WriteCommand(0xD0);
  const std::string before = FileBytes(first);
  const std::string second = Scratch.Write("b.img", std::vector<uint8_t>(737280, 0x77));
  EXPECT_EQ(Fdc.SetImageFile(0, second), TImageResult::Attached);
  EXPECT_TRUE(Fdc.ReadAuxStatus() & AuxDiskChanged);
  // No new selection: the program simply goes on with drive 0.
  EXPECT_EQ(ReadSectors(0, 2, 0x88)[4], 0x77);
  EXPECT_EQ(WriteSectors(0, 2, 0xA8, 0x11), 512);
  EXPECT_EQ(FileBytes(second).substr(512, 512), std::string(512, 0x11));
  EXPECT_EQ(FileBytes(first), before);

  // After an eject the write transfers 0 bytes and ends with Record Not Found alone. Sector 3 of
  // the second image, at offset 1024, keeps its 0x77 fill.
  EXPECT_EQ(Fdc.SetImageFile(0, ""), TImageResult::NoImage);
  EXPECT_EQ(WriteSectors(0, 3, 0xA8, 0x22), 0);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusRecordNotFound);
  EXPECT_EQ(FileBytes(first), before);
  EXPECT_EQ(FileBytes(second).substr(1024, 512), std::string(512, 0x77));
}

// Each case starts a multiple-sector write from sector 1, writes 100 bytes, then changes the disk.
// The command must end at once with Record Not Found and INTRQ, close the image, and let later
// bytes reach no file. Afterwards only the first 100 bytes of the image differ, and the other
// image is untouched.
TEST_F(FdcTest, DiskChangeUnderARunningTransferEndsIt) {
  struct TCase {
    const char* Name;
    std::function<void(TSystemFdc&, const std::string& other)> Change;
  } cases[] = {
      {"swap", [](TSystemFdc& fdc, const std::string& other) { fdc.SetImageFile(0, other); }},
      {"eject", [](TSystemFdc& fdc, const std::string&) { fdc.SetImageFile(0, ""); }},
      {"geometry", [](TSystemFdc& fdc, const std::string&) { fdc.SetSectorBytes(0, 1024); }},
      // The other drive's record would give the transfer its sector size.
      {"other drive", [](TSystemFdc& fdc, const std::string&) { fdc.WriteDriveControl(ControlSelect1); }},
  };
  const std::string other = MakeImage("other.img", 737280);
  const std::string otherBefore = FileBytes(other);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = InsertDefaultDisk();
    // Drive 1 gets 1024-byte sectors, so the "other drive" case really changes the sector size
    // under the transfer.
    Fdc.SetGeometry(1, {2, 80, 9, 1024});
    const std::string before = FileBytes(path);
    Fdc.WriteSectorRegister(1);
    Fdc.WriteCommand(0xB8);  // multiple sectors
    Clock.Advance(1);
    for (int i = 0; i < 100; ++i) Fdc.WriteData(0x5A);
    c.Change(Fdc, other);
    EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusRecordNotFound);
    EXPECT_TRUE(Intrq());
    EXPECT_FALSE(Drq());
    // No handle is left open: the change closed the image before any further byte.
    EXPECT_EQ(OpenHandles(path), 0);
    for (int i = 0; i < 1000; ++i) Fdc.WriteData(0xA5);  // reach no file
    std::string expected = before;
    expected.replace(0, 100, std::string(100, 0x5A));
    // Compared as a whole: a diff of two images would take long to print.
    EXPECT_TRUE(FileBytes(path) == expected);
    EXPECT_TRUE(FileBytes(other) == otherBefore);
    std::filesystem::remove(path);
  }
}

// With 18 sectors of 256 bytes, sector 12 starts at (12 − 1) × 256 = 2816. The word read there
// must equal that offset, which shows the new layout took effect without reselecting the drive.
TEST_F(FdcTest, GeometryChangeReachesTheSelectedDriveAtOnce) {
  const std::string path = InsertDefaultDisk(1);
  EXPECT_TRUE(Fdc.SetGeometry(1, {2, 80, 18, 256}));
  const std::vector<uint8_t> bytes = ReadSectors(0, 12, 0x88);
  ASSERT_EQ(bytes.size(), 256u);
  EXPECT_EQ(WordAt(bytes, 0), 11u * 256);

  // The same geometry again is no change: a running transfer goes on.
  Fdc.WriteSectorRegister(1);
  Fdc.WriteCommand(0x88);
  Clock.Advance(1);
  Fdc.ReadData();
  // Setting the same geometry in the middle of a sector leaves DRQ raised and the image's single
  // handle open.
  EXPECT_TRUE(Fdc.SetGeometry(1, {2, 80, 18, 256}));
  EXPECT_TRUE(Drq());
  EXPECT_EQ(OpenHandles(path), 1);
}

// The cases run in order on drive 0, and After is the geometry expected once each has run, so a
// refused setter leaves the last accepted geometry. Two sides of 36 sectors of 1024 bytes make 2 ×
// 36 × 1024 = 73728 bytes and are refused; one side makes 36864 and is accepted. Once the drive is
// one-sided, SetSides(0, 2) is refused for the same sum. Zero sides, 256 tracks, 300-byte sectors,
// zero sectors and drive index 2 are refused too.
TEST_F(FdcTest, GeometrySettersRefuseWhatBreaksTheRule) {
  const TDriveGeometry overlapping{2, 80, 36, 1024};  // 73728 bytes a track: into the next one
  const TDriveGeometry oneSided{1, 80, 36, 1024};
  struct TCase {
    std::function<bool(TSystemFdc&)> Set;
    bool Taken;
    TDriveGeometry After;
  } cases[] = {
      {[](TSystemFdc& f) { return f.SetSectorBytes(0, 1024); }, true, {2, 80, 9, 1024}},
      {[](TSystemFdc& f) { return f.SetSectors(0, 36); }, false, {2, 80, 9, 1024}},
      {[&](TSystemFdc& f) { return f.SetGeometry(0, overlapping); }, false, {2, 80, 9, 1024}},
      {[&](TSystemFdc& f) { return f.SetGeometry(0, oneSided); }, true, oneSided},
      {[](TSystemFdc& f) { return f.SetSides(0, 2); }, false, oneSided},
      {[](TSystemFdc& f) { return f.SetSides(0, 0); }, false, oneSided},
      {[](TSystemFdc& f) { return f.SetTracks(0, 256); }, false, oneSided},
      {[](TSystemFdc& f) { return f.SetSectorBytes(0, 300); }, false, oneSided},
      {[](TSystemFdc& f) { return f.SetSectors(0, 0); }, false, oneSided},
      {[](TSystemFdc& f) { return f.SetTracks(2, 40); }, false, oneSided},
  };
  EXPECT_EQ(Fdc.Drive(0).Geometry(), TDriveGeometry{}) << "a new drive has the default geometry";
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].Set(Fdc), cases[i].Taken);
    EXPECT_EQ(Fdc.Drive(0).Geometry(), cases[i].After);
  }
}

// A directory cannot serve as an image: the result is Refused with a non-empty error text. Drive 0
// keeps its previous image, size and indicator, and can still read.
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

// With the file deleted, the write transfers nothing, ends with CRC Error and INTRQ, and does not
// recreate the image. A directory in its place gives CRC Error on reading as well, and the
// indicator records no light for either failed command.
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
  // 368640 bytes are 40 tracks × 2 sides × 9 × 512, so sector 9 of track 39 on either side is
  // still inside the image.
  const std::string path = MakeImage("short.img", 368640);  // 40 of 80 tracks
  Fdc.SetGeometry(0, {});
  Fdc.SetImageFile(0, path);
  Select(0);
  EXPECT_EQ(ReadSectors(39, 9, 0x88).size(), 512u);
  SetSide(true);
  EXPECT_EQ(ReadSectors(39, 9, 0x88).size(), 512u);
  const std::string before = FileBytes(path);
  // Not the drive's size: the disk is only read.
  EXPECT_EQ(WriteSectors(40, 1, 0xA8, 0x55), 0);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusWriteProtect);
  EXPECT_TRUE(Intrq());
  // Track 79 lies past the image's end, so reading there ends with Record Not Found.
  ReadSectors(79, 1, 0x88);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusRecordNotFound);
  // Bytes offered to a command that found no sector go nowhere.
  Fdc.WriteData(0x55);
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_EQ(FileSize(path), 368640);
}

// Cut to 1000 bytes, the image holds sector 1 (bytes 0 to 511) whole, while sector 2 would end at
// byte 1023. The multiple-sector write therefore stops there with Record Not Found, and byte 512
// keeps its image value. A single write to sector 2 transfers nothing.
TEST_F(FdcTest, ImageWithAPartialSectorAtTheEndNeverGrows) {
  const std::string path = InsertDefaultDisk();
  // Cut short by another program: the drive still takes it as writable.
  std::filesystem::resize_file(path, 1000);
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

// 4096 bytes hold sectors 1 to 8 of track 0. Sector 9 would start at 8 × 512 = 4096, the new end,
// so the write finds no sector and the file is not extended.
TEST_F(FdcTest, ImageShortenedAfterItWasSetIsNeverGrownBack) {
  const std::string path = InsertDefaultDisk();
  std::filesystem::resize_file(path, 4096);  // someone else truncates it
  EXPECT_EQ(WriteSectors(0, 9, 0xA8, 0x55), 0);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusRecordNotFound);
  EXPECT_EQ(FileSize(path), 4096);
}

// A read-modify-write loop on track 2, sector 3 while the image is cut to
// 10000 bytes under it: the byte that fails ends the command, so a program
// polling for DRQ or INTRQ goes on, and the file keeps its new length.
TEST_F(FdcTest, ImageShortenedMidTransferEndsTheCommandWithLostData) {
  // Both Read Sector and Write Sector run 100 bytes into the sector before the image is cut
  // beneath them. The cut removes the sector.
  for (uint8_t command : {uint8_t(0x88), uint8_t(0xA8)}) {
    SCOPED_TRACE(int(command));
    const bool read = command == 0x88;
    const std::string path = InsertDefaultDisk();
    Fdc.WriteTrackRegister(2);
    Fdc.WriteSectorRegister(3);
    Fdc.WriteCommand(command);
    Clock.Advance(1);
    uint8_t last = 0;
    for (int i = 0; i < 100; ++i) read ? void(last = Fdc.ReadData()) : Fdc.WriteData(0x12);
    std::filesystem::resize_file(path, 10000);
    if (read) {
      EXPECT_EQ(Fdc.ReadData(), last) << "a failed read returns the unchanged data register";
    } else {
      Fdc.WriteData(0x34);
    }
    EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusLostData);
    EXPECT_TRUE(Intrq());
    EXPECT_FALSE(Drq());
    // After the failing byte the image is closed, DRQ is down and INTRQ up. A further WriteData
    // cannot lengthen the file, and 50 ms later the indicator is off.
    EXPECT_EQ(OpenHandles(path), 0);
    if (!read) {
      EXPECT_EQ(Fdc.ReadData(), 0x12) << "data register unchanged by the failed write";
    }
    Fdc.WriteData(0x34);
    EXPECT_EQ(FileSize(path), 10000);
    Clock.Advance(50);
    EXPECT_EQ(Panel0.Light(), DriveLightOff);
    // The next command starts clean and finds no sector there.
    EXPECT_TRUE(ReadSectors(2, 3, 0x88).empty());
    EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusRecordNotFound);
    std::filesystem::remove(path);
  }
}

// CRC Error comes from the image being unreachable when the command runs, not from a remembered
// state. Once the file is renamed back, the same read or write succeeds with a clean status.
TEST_F(FdcTest, CrcErrorIsGoneOnceTheImageIsBack) {
  const std::string path = InsertDefaultDisk();
  const std::string saved = Scratch.File("saved.img");
  std::filesystem::rename(path, saved);
  ReadSectors(0, 1, 0x88);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusCrcError);
  std::filesystem::rename(saved, path);
  EXPECT_EQ(ReadSectors(0, 1, 0x88).size(), 512u);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, 0);

  std::filesystem::rename(path, saved);
  EXPECT_EQ(WriteSectors(0, 1, 0xA8, 0x11), 0);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusCrcError);
  std::filesystem::rename(saved, path);
  EXPECT_EQ(WriteSectors(0, 1, 0xA8, 0x11), 512);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, 0);
}

// A symbolic link to itself cannot be resolved: the result is Refused, the error text is the
// system's ELOOP message, and the old image is kept. A link to a missing file counts as a missing
// image: the drive is emptied and the target is not created.
TEST_F(FdcTest, SymbolicLinkLoopIsReportedDanglingLinkIsNoImage) {
  const std::string good = InsertDefaultDisk();
  const std::string loop = Scratch.File("loop.img");
  std::filesystem::create_symlink(loop, loop);
  EXPECT_EQ(Fdc.SetImageFile(0, loop), TImageResult::Refused);
  EXPECT_EQ(Fdc.ImageErrorText(), std::strerror(ELOOP));
  EXPECT_EQ(Fdc.Drive(0).ImageName, good);

  const std::string dangling = Scratch.File("dangling.img");
  std::filesystem::create_symlink(Scratch.File("nowhere.img"), dangling);
  EXPECT_EQ(Fdc.SetImageFile(0, dangling), TImageResult::NoImage);
  EXPECT_EQ(Fdc.Drive(0).ImageName, "");
  EXPECT_FALSE(Scratch.Exists("nowhere.img"));
}

// Both D0 and D8 end a write after its first byte. The image closes, busy and DRQ drop, and the
// second byte is discarded, so only byte 0 changed and the size stays 737280.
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

// The reset bit is written together with the current drive-control bits, so the selection stays
// while the open image is closed in the middle of the read.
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

// D0 before the 1 ms start delay cancels the start itself. No handle is opened, the write light
// never comes on, and a later data byte leaves byte 0 as it was.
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

// A separate controller is destroyed in the middle of a read while its image is open, and the
// handle count drops to 0 with it. The clock then runs 5000 ms past the destroyed controller,
// which would run any timer it had left on the clock.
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

// Fdd1 holds drive 1; drive 0 has no section and gets the default geometry and no image. Drive 1
// takes the stored 1 side and 40 tracks, while the unparsable "abc" and the missing Sectors fall
// back to 512 and 9. Reading does not mark the settings as changed.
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
  // 184320 bytes are 40 × 1 × 9 × 512, a full image for drive 1's stored geometry.
  scratch.Write("x.img", std::string(184320, '\0'));
  EXPECT_EQ(ApplyDriveSettings(fdc, 1, d1), TSystemFdc::TImageResult::Attached);
  EXPECT_EQ(fdc.Drive(1).Tracks, 40);
  EXPECT_EQ(fdc.Drive(1).ImageSize, 184320);
  EXPECT_TRUE(d0.GeometryMessage.empty());
  EXPECT_TRUE(d1.GeometryMessage.empty());
}

// Each stored geometry breaks one rule, so reading yields the default geometry and a message
// naming the drive, the stored values, the reason and the default. The settings keep the stored
// values. The first case is 2 × 36 × 1024 = 73728 bytes, above the 65535 its reason names.
TEST(DriveSettings, UnusableStoredGeometryGivesTheDefaultsAndSaysWhy) {
  struct TCase {
    TDriveGeometry Stored;
    const char* Reason;
  } cases[] = {
      {{2, 80, 36, 1024}, "65535"},  // the tracks would overlap
      {{3, 80, 9, 512}, "1 oder 2 Seiten"},
      {{2, 0, 9, 512}, "1 bis 255 Spuren"},
      {{2, 80, 300, 128}, "1 bis 255 Sektoren"},
      {{2, 80, 9, 500}, "128, 256, 512 oder 1024 Bytes"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Reason);
    TScratchFolder scratch;
    TSystemSettings settings(scratch.File("Kestrel.xml"));
    const TDriveGeometry& g = c.Stored;
    settings.WriteInteger("Fdd1", "Sides", g.Sides);
    settings.WriteInteger("Fdd1", "Tracks", g.Tracks);
    settings.WriteInteger("Fdd1", "Sectors", g.Sectors);
    settings.WriteInteger("Fdd1", "SectorBytes", g.SectorBytes);
    const TDriveSettings d1 = ReadDriveSettings(settings, 1);
    EXPECT_EQ(d1.Geometry, TDriveGeometry{});
    const std::string& message = d1.GeometryMessage;
    EXPECT_NE(message.find("Laufwerk 1 (Fdd1)"), std::string::npos) << message;
    const std::string stored = std::to_string(g.Sides) + " Seiten, " + std::to_string(g.Tracks) +
                               " Spuren, " + std::to_string(g.Sectors) + " Sektoren zu " +
                               std::to_string(g.SectorBytes);
    EXPECT_NE(message.find(stored), std::string::npos) << message;
    EXPECT_NE(message.find(c.Reason), std::string::npos) << message;
    EXPECT_NE(message.find("Vorgabe 2 Seiten, 80 Spuren, 9 Sektoren zu 512 Bytes"), std::string::npos)
        << message;
    EXPECT_EQ(settings.ReadInteger("Fdd1", "Sectors", 0), g.Sectors) << "the stored values stay";
  }
}

// WriteByte accepts only offsets below the file's current length, checked at each call. Offset 99
// of 100 bytes is accepted; 100 and 5000 are not. After the file is cut to 10 bytes under the open
// handle, 50 is refused and 9 accepted, and the earlier write at 99 is gone with the cut.
TEST(ImageFile, WritesNeverGoAtOrPastTheEnd) {
  TScratchFolder scratch;
  const std::string path = scratch.Write("a.img", std::string(100, 'x'));
  TImageFile file;
  ASSERT_TRUE(file.Open(path, TImageFile::TAccess::ReadWrite));
  EXPECT_TRUE(file.WriteByte(99, 'y'));
  EXPECT_FALSE(file.WriteByte(100, 'y'));
  EXPECT_FALSE(file.WriteByte(5000, 'y'));
  std::filesystem::resize_file(path, 10);  // shortened under the open file
  EXPECT_FALSE(file.WriteByte(50, 'y'));
  EXPECT_TRUE(file.WriteByte(9, 'y'));
  EXPECT_EQ(scratch.Read("a.img"), "xxxxxxxxxy");
}

}  // namespace
