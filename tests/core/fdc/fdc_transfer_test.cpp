// Sector transfers through the data register: status and auxiliary bits, the
// image file byte by byte, multi-sector commands, geometry offsets and the
// activity light.

#include <gtest/gtest.h>

#include "fdc_test_support.h"

namespace {

using namespace fdcbits;

TEST_F(FdcTest, ReadSectorOf512BytesWalksTheStatusBits) {
  InsertDefaultDisk();
  Fdc.WriteCommand(0x08);
  MsUntilIdle();
  Fdc.WriteTrackRegister(2);
  Fdc.WriteSectorRegister(3);
  Fdc.WriteCommand(0x88);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusBusy);
  EXPECT_EQ(Fdc.ReadAuxStatus(), 0);
  Clock.Advance(1);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusBusy | StatusDrq);
  EXPECT_EQ(Fdc.ReadAuxStatus(), AuxDrq);
  EXPECT_EQ(Panel0.Light(), DriveLightRead);

  // Each track of this geometry holds both sides of 9 sectors of 512 bytes, 9216 bytes, and
  // sectors count from 1; so track 2, sector 3, side 0 starts at 2*9216 + 2*512 = 19456.
  const int64_t offset = 2 * 9216 + 2 * 512;
  for (int i = 0; i < 512; ++i) {
    ASSERT_EQ(Fdc.ReadData(), ImageByte(offset + i)) << "byte " << i;
    if (i < 511) {
      ASSERT_EQ(Fdc.ReadStatus() & 0x7F, StatusBusy | StatusDrq) << "byte " << i;
      ASSERT_EQ(Fdc.ReadAuxStatus(), AuxDrq);
    }
  }
  // After the 512th byte the command ends at once: Busy and DRQ drop, and INTRQ is the only aux
  // bit left.
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, 0);
  EXPECT_EQ(Fdc.ReadAuxStatus(), AuxIntrq);
  EXPECT_EQ(Fdc.ReadData(), ImageByte(offset + 511)) << "a 513th read repeats the last byte";
  // A single-sector command leaves the sector register where it was given.
  EXPECT_EQ(Fdc.ReadSectorRegister(), 3);
  EXPECT_EQ(Panel0.Light(), DriveLightRead);
  // The read light outlasts the transfer by 49 ms and goes off at the 50th.
  Clock.Advance(49);
  EXPECT_EQ(Panel0.Light(), DriveLightRead);
  Clock.Advance(1);
  EXPECT_EQ(Panel0.Light(), DriveLightOff);
}

TEST_F(FdcTest, WriteSectorOf512BytesPutsEachByteInTheFileAtOnce) {
  const std::string path = InsertDefaultDisk();
  const std::string before = FileBytes(path);
  Fdc.WriteTrackRegister(5);
  Fdc.WriteSectorRegister(9);
  SetSide(true);
  Fdc.WriteCommand(0xA0);
  Clock.Advance(1001);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusBusy | StatusDrq);
  // Setting the image may have raised Disk Changed, so that bit is masked out.
  EXPECT_EQ(Fdc.ReadAuxStatus() & ~AuxDiskChanged, AuxDrq);
  EXPECT_EQ(Panel0.Light(), DriveLightWrite);

  // Side 1's sectors follow the nine of side 0 within a track, so sector 9 on side 1 is index 8 +
  // 9 = 17: 5*9216 + 17*512 = 54784.
  const int64_t offset = 5 * 9216 + (8 + 9) * 512;
  for (int i = 0; i < 512; ++i) {
    Fdc.WriteData(uint8_t(0xE5 ^ i));
    // The file is read back after every single byte, so a write that only reaches the file at the
    // end of the sector fails here.
    ASSERT_EQ(uint8_t(FileBytes(path)[size_t(offset + i)]), uint8_t(0xE5 ^ i))
        << "byte " << i << " not in the file";
    if (i < 511) {
      ASSERT_EQ(Fdc.ReadAuxStatus() & 0x03, AuxDrq);
    }
  }
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, 0);
  EXPECT_EQ(Fdc.ReadAuxStatus() & 0x03, AuxIntrq);
  Fdc.WriteData(0x11);  // no transfer: only the data register
  EXPECT_EQ(Fdc.ReadData(), 0x11);

  std::string expected = before;
  for (int i = 0; i < 512; ++i) expected[size_t(offset + i)] = char(0xE5 ^ i);
  EXPECT_EQ(FileBytes(path), expected);
  Clock.Advance(50);
  EXPECT_EQ(Panel0.Light(), DriveLightOff);
}

TEST_F(FdcTest, MultiSectorCommandsStopAtTheEndOfTheTrack) {
  const std::string path = InsertDefaultDisk();
  // Starting at sector 8, only sectors 8 and 9 exist on the track, so 1024 bytes come back and the
  // sector register stops at 9.
  const std::vector<uint8_t> bytes = ReadSectors(1, 8, 0x98);
  ASSERT_EQ(bytes.size(), 1024u);
  EXPECT_EQ(WordAt(bytes, 0), 9216u + 7 * 512);
  EXPECT_EQ(WordAt(bytes, 512), 9216u + 8 * 512);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, 0);
  EXPECT_TRUE(Intrq());
  EXPECT_EQ(Fdc.ReadSectorRegister(), 9);

  const std::string before = FileBytes(path);
  EXPECT_EQ(WriteSectors(3, 7, 0xB8, 0xAA), 3 * 512);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, 0);
  std::string expected = before;
  // The 1536 written bytes cover side 0's sectors 7 to 9, from 3*9216 + 3072 to 3*9216 + 4608,
  // where side 1's half of the track begins.
  for (int64_t i = 3 * 9216 + 6 * 512; i < 4 * 9216 - 9 * 512; ++i) expected[size_t(i)] = char(0xAA);
  EXPECT_EQ(FileBytes(path), expected) << "side 1 of the track is not touched";
}

TEST_F(FdcTest, SectorOffsetsOfTheDocumentedGeometries) {
  TDriveRecord twoSided;
  twoSided.Sides = 2;
  twoSided.Tracks = 80;
  twoSided.Sectors = 9;
  twoSided.SectorBytes = 512;
  TDriveRecord oneSided = twoSided;
  oneSided.Sides = 1;
  oneSided.Tracks = 40;
  // Track 1, sector 1, side 1 lies one track plus nine side-0 sectors in: 9216 + 4608 = 13824.
  EXPECT_EQ(TSystemFdc::SectorOffset(twoSided, 1, 1, true), 13824);
  EXPECT_EQ(TSystemFdc::SectorOffset(twoSided, 79, 9, true), 737280 - 512);
  EXPECT_EQ(TSystemFdc::SectorOffset(oneSided, 1, 1, false), 4608);
  EXPECT_EQ(TSystemFdc::SectorOffset(oneSided, 1, 1, true), 4608) << "side bit ignored on one side";
  // SectorOffset checks no range: sector 0 lands one sector before its track's first, so 0/0 gives
  // -512 and 2/0 gives the last sector of track 1.
  EXPECT_EQ(TSystemFdc::SectorOffset(twoSided, 0, 0, false), -512);
  EXPECT_EQ(TSystemFdc::SectorOffset(twoSided, 2, 0, false), 2 * 9216 - 512);
  TDriveRecord huge = twoSided;  // 2 x 128 x 512 = 131072: the track size wraps to 0
  huge.Sectors = 128;
  EXPECT_EQ(TSystemFdc::SectorOffset(huge, 5, 2, false), 512);
}

TEST_F(FdcTest, ReadsLandAtTheComputedOffsets) {
  struct TCase {
    TDriveGeometry Geometry;
    uint8_t Track, Sector;
    bool Side1;
    int64_t Offset;  // -1: Record Not Found
  } cases[] = {
      {{2, 80, 9, 512}, 1, 1, true, 13824},
      {{2, 80, 9, 512}, 79, 9, true, 737280 - 512},
      {{1, 40, 9, 512}, 1, 1, false, 4608},
      {{1, 40, 9, 512}, 1, 1, true, 4608},
      {{2, 80, 9, 512}, 0, 0, false, -1},
      {{2, 80, 9, 512}, 1, 0, false, 9216 - 512},
      {{2, 40, 18, 256}, 3, 18, true, 3 * 9216 + 35 * 256},
      {{1, 80, 8, 128}, 80, 1, false, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Track) << "/" << int(c.Sector) << " side " << c.Side1
                                    << " sides " << c.Geometry.Sides);
    // The image is made to each case's geometry and removed at the end, so every case starts with
    // a fresh file.
    InsertDefaultDisk(0, c.Geometry);
    SetSide(c.Side1);
    const std::vector<uint8_t> bytes = ReadSectors(c.Track, c.Sector, 0x88);
    // A negative offset ends the command in Record Not Found, but 1/0 still reads the last sector
    // of track 0.
    if (c.Offset < 0) {
      EXPECT_TRUE(bytes.empty());
      EXPECT_TRUE(Fdc.ReadStatus() & StatusRecordNotFound);
    } else {
      ASSERT_EQ(bytes.size(), size_t(c.Geometry.SectorBytes));
      // Every aligned word of the image holds its own offset, so the first word names where the
      // sector was read from, whatever the sector size.
      EXPECT_EQ(WordAt(bytes, 0), uint32_t(c.Offset));
      EXPECT_FALSE(Fdc.ReadStatus() & StatusRecordNotFound);
    }
    std::filesystem::remove(Scratch.File("disk0.img"));
  }
}

TEST_F(FdcTest, ActivityLightFollowsTheSelectedDrive) {
  InsertDefaultDisk(1);
  // Drive 0 is inserted last, so it is the one selected when the write starts.
  InsertDefaultDisk(0);
  Fdc.WriteSectorRegister(1);
  Fdc.WriteCommand(0xA8);
  Clock.Advance(1);
  EXPECT_EQ(Panel0.Light(), DriveLightWrite);
  Select(1);  // another drive: the light of drive 0 goes off at once
  EXPECT_EQ(Panel0.Light(), DriveLightOff);
  EXPECT_EQ(Panel1.Light(), DriveLightOff);
  // Force Interrupt ends the write left open on drive 0 before drive 1 reads.
  Fdc.WriteCommand(0xD0);
  ReadSectors(0, 1, 0x88);
  EXPECT_EQ(Panel1.Light(), DriveLightRead);
  Clock.Advance(50);
  EXPECT_EQ(Panel1.Light(), DriveLightOff);
}

TEST_F(FdcTest, WriteAfterAFailedReadShowsTheWriteLight) {
  InsertDefaultDisk();
  EXPECT_TRUE(ReadSectors(0, 0, 0x88).empty());  // Record Not Found
  Fdc.WriteSectorRegister(1);
  // The failed read must not leave its light kind behind for the next command.
  Fdc.WriteCommand(0xA8);
  Clock.Advance(1);
  EXPECT_EQ(Panel0.Light(), DriveLightWrite);
}

TEST_F(FdcTest, NoDriveSelectedEndsEverySectorCommandInRecordNotFound) {
  MakeImage("a.img", 737280);
  Fdc.SetGeometry(0, {});
  // No select bit is written to the drive control register, so the image is in the drive but the
  // drive is never addressed.
  Fdc.SetImageFile(0, Scratch.File("a.img"));  // set, but never selected
  EXPECT_TRUE(ReadSectors(0, 1, 0x88).empty());
  EXPECT_TRUE(Fdc.ReadStatus() & StatusRecordNotFound);
  EXPECT_TRUE(Intrq());
  // Not one light, even Off, reaches the panel while no drive is selected.
  EXPECT_TRUE(Panel0.Lights.empty());
}

}  // namespace
