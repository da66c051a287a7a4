/*
 * Drives the emulated ATA drive through its eight registers the way a program would, with a
 * fixture clock that the test moves by hand, so a busy period ends only when the test advances it.
 * Each test image carries a per-sector pattern, so any byte read back can be checked against its
 * sector number and offset. The helpers load the task file, give a command, poll status until busy
 * clears and move 512-byte blocks while DRQ is set. Later tests cover image files and write
 * protection, the machine's I/O ports, the creation of new images and the stored drive settings.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../fdc/fdc_test_support.h"
#include "hdd/hdd_image.h"
#include "hdd/hdd_settings.h"
#include "hdd/system_hdd.h"
#include "host/virtual_clock.h"
#include "machine/machine.h"
#include "scratch_folder.h"
#include "settings/system_settings.h"

using namespace hddbits;

namespace {

// 16384 sectors of 512 bytes make 8 MB, so a transfer starting at Slice - 2 crosses from the first
// slice into the second.
constexpr int64_t Slice = 16384;  // sectors of an 8 MB slice
// Status of an idle drive after a command that succeeded; tests compare it whole, so a stray DRQ
// or error bit makes them fail.
constexpr uint8_t Ready = StatusReady | StatusSeekComplete;

// Sector n of a test image starts with n (32 bits, little endian), then
// bytes that depend on n and the position.
uint8_t PatternByte(int64_t sector, int i) {
  // For example, sector 16385 (0x4001) starts with the bytes 0x01, 0x40, 0, 0.
  if (i < 4) return uint8_t(sector >> (8 * i));
  // Past the header the value wraps to a byte, e.g. sector 3 at byte 100 gives 3 * 7 + 100 = 121.
  return uint8_t(sector * 7 + i);
}

// Fixture with one drive on a virtual clock and a recording panel; each test changes Clock itself
// to let the drive's busy periods run out.
class HddTest : public ::testing::Test {
 protected:
  HddTest() {
    // The lambda reads Clock through this on every call, so raising the member later is what the
    // drive sees as time passing.
    Hdd.SetClockSource([this] { return Clock; });
    Hdd.SetActivityPanel(&Panel);
  }

  std::string MakeImage(const std::string& name, int64_t sectors) {
    // One pattern byte per image byte, e.g. 2 * Slice sectors give 16 MB in memory before the file
    // is written.
    std::vector<uint8_t> bytes(size_t(sectors * 512));
    for (int64_t s = 0; s < sectors; ++s)
      for (int i = 0; i < 512; ++i) bytes[size_t(s * 512 + i)] = PatternByte(s, i);
    return Scratch.Write(name, bytes);
  }
  // Switched on with an image of `sectors` sectors, in 8-bit mode.
  std::string Attach(int64_t sectors = 2 * Slice, bool eightBit = true) {
    const std::string path = MakeImage("card.img", sectors);
    Hdd.SetEnabled(true);
    // The EXPECT records a failure but Attach goes on, so a later check reports the failing test
    // too.
    EXPECT_EQ(Hdd.SetImageFile(path), TSystemHdd::TImageResult::Attached);
    if (eightBit) {
      // Feature 0x01 for SET FEATURES turns 8-bit mode on; SixteenBitModeShowsEveryWordsLowByte
      // also checks that 0x81 turns it off.
      Hdd.WriteRegister(1, 0x01);
      Command(0xEF);
      EXPECT_EQ(Status(), Ready);
    }
    return path;
  }

  // Register 7 reads as status and takes commands when written.
  uint8_t Status() { return Hdd.ReadRegister(7); }
  // Gives the command and lets the clock run until the card is no longer busy.
  void Command(uint8_t command) {
    Hdd.WriteRegister(7, command);
    WaitNotBusy();
  }
  void WaitNotBusy() {
    // At most 100000 polls of 100 clocks, ten million clocks in all; the ASSERT that follows
    // returns only from this helper, not from the test.
    for (int i = 0; i < 100000 && (Status() & StatusBusy); ++i) Clock += 100;
    ASSERT_FALSE(Status() & StatusBusy);
  }
  void SetLba(int64_t lba, uint8_t count) {
    // Register 2 is the sector count, where 0 means 256 (see
    // SectorCountsUpTo256WhereZeroMeans256).
    Hdd.WriteRegister(2, count);
    Hdd.WriteRegister(3, uint8_t(lba));
    Hdd.WriteRegister(4, uint8_t(lba >> 8));
    Hdd.WriteRegister(5, uint8_t(lba >> 16));
    // 0xE0 selects LBA addressing on device 0, and the low nibble carries LBA bits 24 to 27; e.g.
    // 0x123456 gives 0x56, 0x34, 0x12 and 0xE0.
    Hdd.WriteRegister(6, uint8_t(0xE0 | ((lba >> 24) & 0x0F)));
  }
  int64_t TaskFileLba() {
    // The inverse of SetLba, reading where the drive left the address after a transfer or an
    // error.
    return int64_t(Hdd.ReadRegister(6) & 0x0F) << 24 | int64_t(Hdd.ReadRegister(5)) << 16 |
           int64_t(Hdd.ReadRegister(4)) << 8 | Hdd.ReadRegister(3);
  }
  // Reads sectors as the program would: wait, check DRQ, take 512 bytes.
  std::vector<uint8_t> ReadSectors(int64_t lba, uint8_t count) {
    SetLba(lba, count);
    Command(0x20);
    std::vector<uint8_t> data;
    // Stops as soon as DRQ drops, including on an error partway through, so the size of the result
    // tells how many sectors came.
    while (Status() & StatusDrq) {
      for (int i = 0; i < 512; ++i) data.push_back(Hdd.ReadRegister(0));
      WaitNotBusy();
    }
    return data;
  }
  void WriteSectors(int64_t lba, uint8_t count, const std::vector<uint8_t>& data) {
    SetLba(lba, count);
    Command(0x30);
    size_t next = 0;
    while (Status() & StatusDrq) {
      // Pads with zeros once data runs out, so the drive always gets whole sectors.
      for (int i = 0; i < 512; ++i) Hdd.WriteRegister(0, next < data.size() ? data[next++] : 0);
      WaitNotBusy();
    }
  }
  std::string FileBytes(const std::string& path) {
    // The scratch folder reads by file name, so only the last path component is passed on.
    return Scratch.Read(std::filesystem::path(path).filename().string());
  }

  TScratchFolder Scratch;
  // Declared before Hdd because members are built in declaration order and the drive takes the
  // clock in its constructor.
  TVirtualClock Timers;
  TSystemHdd Hdd{Timers};
  TRecordingIndicator Panel;
  // Starts above zero, so no deadline is computed from time zero.
  uint64_t Clock = 1000;
};

TEST_F(HddTest, IdentifyDescribesTheCardAsCardsDo) {
  Attach(4 * Slice);
  // IDENTIFY on a 4-slice (32 MB) image; the answer is one 512-byte block.
  Command(0xEC);
  ASSERT_EQ(Status(), Ready | StatusDrq);
  std::vector<uint16_t> w;
  for (int i = 0; i < 256; ++i) {
    const uint8_t low = Hdd.ReadRegister(0);
    // Each word comes as two register reads, low byte first.
    w.push_back(uint16_t(low | Hdd.ReadRegister(0) << 8));
  }
  // Reading all 512 bytes ends the command and clears DRQ.
  EXPECT_EQ(Status(), Ready);
  const struct {
    int Word;
    uint16_t Value;
  } cases[] = {
      {0, 0x848A}, {1, 128}, {3, 16}, {6, 32}, {7, 0x0001},  {8, 0x0000},  {49, 0x0200}, {53, 1},  {54, 128},
      {55, 16},    {56, 32}, {57, 0}, {58, 1}, {60, 0x0000}, {61, 0x0001}, {47, 0},      {5, 512},
  };
  // The stream tag names the word, so a failure shows which entry differs.
  for (const auto& c : cases) EXPECT_EQ(w[size_t(c.Word)], c.Value) << "word " << c.Word;
  // ATA strings: the first character of each pair in the high byte.
  auto text = [&](int first, int words) {
    std::string s;
    // ATA strings keep the first character of each pair in the high byte, so the bytes are taken
    // high then low.
    for (int i = first; i < first + words; ++i) s += {char(w[size_t(i)] >> 8), char(w[size_t(i)] & 0xFF)};
    return s;
  };
  // Words 27 to 46 give a 40-character model string, padded with spaces.
  EXPECT_EQ(text(27, 20), "Kestrel CompactFlash 32 MB" + std::string(14, ' '));
  EXPECT_EQ(text(10, 10).size(), 20u);
  // Words 10 to 19 hold a 20-character serial number made only of spaces, digits and the listed
  // letters.
  EXPECT_EQ(text(10, 10).find_first_not_of(" 0123456789ABCDEFKESTRL"), std::string::npos);
  EXPECT_NE(text(23, 4), std::string(8, ' '));
  // The task file is left as it was.
  EXPECT_EQ(Hdd.ReadRegister(1), 0);
}

TEST_F(HddTest, ReadsAndWritesAcrossASliceBoundary) {
  const std::string path = Attach(2 * Slice);
  // Sectors Slice-2 to Slice+1, i.e. 16382 to 16385, two on each side of the boundary.
  const std::vector<uint8_t> before = ReadSectors(Slice - 2, 4);
  ASSERT_EQ(before.size(), 4 * 512u);
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < 512; i += 97) EXPECT_EQ(before[size_t(s * 512 + i)], PatternByte(Slice - 2 + s, i));
  // After a good transfer: the last sector moved, nothing left to do.
  EXPECT_EQ(TaskFileLba(), Slice + 1);
  EXPECT_EQ(Hdd.ReadRegister(2), 0);

  std::vector<uint8_t> data(4 * 512);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13 + 5);
  // The write goes to the file as well; the file checks below read it back from disk, not from the
  // drive.
  WriteSectors(Slice - 2, 4, data);
  EXPECT_EQ(Status(), Ready);
  EXPECT_EQ(TaskFileLba(), Slice + 1);
  EXPECT_EQ(ReadSectors(Slice - 2, 4), data);
  const std::string file = FileBytes(path);
  ASSERT_EQ(file.size(), size_t(2 * Slice * 512));
  EXPECT_EQ(file.substr(size_t((Slice - 2) * 512), data.size()), std::string(data.begin(), data.end()));
  // Neighbours untouched.
  EXPECT_EQ(uint8_t(file[size_t((Slice - 3) * 512 + 100)]), PatternByte(Slice - 3, 100));
  // The sectors just before and just after the written range keep their pattern.
  EXPECT_EQ(uint8_t(file[size_t((Slice + 2) * 512 + 100)]), PatternByte(Slice + 2, 100));
}

TEST_F(HddTest, SectorCountsUpTo256WhereZeroMeans256) {
  Attach(2 * Slice);
  // Count 0 moves 256 sectors, so the last address is 1000 + 256 - 1 = 1255.
  for (const auto& [count, sectors] : {std::pair<uint8_t, int>{1, 1}, {3, 3}, {255, 255}, {0, 256}}) {
    const std::vector<uint8_t> data = ReadSectors(1000, count);
    ASSERT_EQ(data.size(), size_t(sectors) * 512) << int(count);
    EXPECT_EQ(data[size_t(sectors - 1) * 512], PatternByte(1000 + sectors - 1, 0));
    EXPECT_EQ(TaskFileLba(), 1000 + sectors - 1);
  }
  std::vector<uint8_t> data(256 * 512, 0x5A);
  WriteSectors(2000, 0, data);
  EXPECT_EQ(Status(), Ready);
  // 2000 + 256 - 1 = 2255; sector 2256 just past the range keeps its pattern.
  EXPECT_EQ(TaskFileLba(), 2255);
  EXPECT_EQ(ReadSectors(2000, 0), data);
  EXPECT_EQ(ReadSectors(2256, 1)[0], PatternByte(2256, 0));
}

TEST_F(HddTest, SectorPastTheEndIsIdNotFound) {
  // 100 sectors, so valid addresses run from 0 to 99.
  Attach(100);
  // Wholly outside, and running off the end: the sectors before it come.
  ReadSectors(100, 1);
  EXPECT_EQ(Status(), Ready | StatusError);
  EXPECT_EQ(Hdd.ReadRegister(1), ErrorIdNotFound);
  // From 98 with count 4, sectors 98 and 99 come, then sector 100 fails: two sectors of data
  // arrive.
  EXPECT_EQ(ReadSectors(98, 4).size(), 2 * 512u);
  EXPECT_EQ(Status(), Ready | StatusError);
  EXPECT_EQ(Hdd.ReadRegister(1), ErrorIdNotFound);
  // The address stops on the failing sector, and the count keeps the sectors not yet done: 100 and
  // 101.
  EXPECT_EQ(TaskFileLba(), 100);
  EXPECT_EQ(Hdd.ReadRegister(2), 2);  // the failing sector and the one after it
  WriteSectors(99, 2, std::vector<uint8_t>(1024, 1));
  EXPECT_EQ(Status(), Ready | StatusError);
  EXPECT_EQ(Hdd.ReadRegister(1), ErrorIdNotFound);
  // A write running past the end does not grow the file; it stays 100 * 512 = 51200 bytes.
  EXPECT_EQ(std::filesystem::file_size(Scratch.File("card.img")), 100u * 512);
  for (uint8_t command : {0x40, 0x70}) {  // verify and seek
    // 120 is beyond the image, so both commands fail the same way a transfer does.
    SetLba(120, 1);
    Command(command);
    EXPECT_EQ(Hdd.ReadRegister(1), ErrorIdNotFound) << int(command);
  }
  // A good command clears the error.
  ReadSectors(0, 1);
  EXPECT_EQ(Status(), Ready);
  EXPECT_EQ(Hdd.ReadRegister(1), 0);
}

TEST_F(HddTest, UnknownCommandsAndFeaturesAbort) {
  Attach();
  // Each of these commands is refused with ErrorAbort, not ignored.
  for (uint8_t command : {0x00, 0x50, 0xC4, 0xC8, 0xF8, 0x24}) {
    Command(command);
    EXPECT_EQ(Status(), Ready | StatusError) << int(command);
    EXPECT_EQ(Hdd.ReadRegister(1), ErrorAbort) << int(command);
  }
  // Feature 0x44 is refused, while 0x02 and 0xAA succeed with no error.
  for (const auto& [feature, error] : {std::pair<uint8_t, uint8_t>{0x44, ErrorAbort}, {0x02, 0}, {0xAA, 0}}) {
    Hdd.WriteRegister(1, feature);
    Command(0xEF);
    EXPECT_EQ(Hdd.ReadRegister(1), error) << int(feature);
  }
  // Commands cards take quietly.
  for (uint8_t command : {0xE7, 0xE1, 0xE3, 0x95, 0x10, 0x1F}) {
    Command(command);
    EXPECT_EQ(Status(), Ready) << int(command);
  }
  // After standby, the command 0xE5 reports 0x00 in the count register; after idle it reports
  // 0xFF.
  Command(0xE0);  // standby
  Command(0xE5);
  EXPECT_EQ(Hdd.ReadRegister(2), 0x00);
  Command(0xE1);  // idle
  Command(0xE5);
  EXPECT_EQ(Hdd.ReadRegister(2), 0xFF);
}

TEST_F(HddTest, WriteToAWriteProtectedImageAborts) {
  const std::string path = Attach(64);
  // Detaching first lets the file reopen with the read-only mode set by chmod.
  Hdd.SetImageFile("");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(Hdd.SetImageFile(path), TSystemHdd::TImageResult::Attached);
  EXPECT_TRUE(Hdd.WriteProtected());
  EXPECT_TRUE(Panel.WriteProtected);
  // Protection that comes from the file's own mode raises no notice, unlike the lock case below.
  EXPECT_TRUE(Panel.Notice.empty());  // the file's own choice needs no word
  const std::string before = FileBytes(path);
  Hdd.WriteRegister(1, 0x01);
  Command(0xEF);
  SetLba(3, 1);
  // The write is refused before DRQ, so the drive takes no data; the 512 writes to the data
  // register below must leave the file as it was.
  Command(0x30);
  EXPECT_EQ(Status(), Ready | StatusError);  // no DRQ: no data taken
  EXPECT_EQ(Hdd.ReadRegister(1), ErrorAbort);
  for (int i = 0; i < 512; ++i) Hdd.WriteRegister(0, 0);
  EXPECT_EQ(FileBytes(path), before);
  // Reads still work on a protected image.
  EXPECT_EQ(ReadSectors(3, 1)[0], PatternByte(3, 0));  // still read
}

TEST_F(HddTest, ImageOfAnotherProgramsLockIsWriteProtectedWithReason) {
  const std::string path = MakeImage("locked.img", 64);
  // A second open of the same image holds a write lock, so the drive attaches it but protected,
  // with a reason and a panel notice.
  TImageFile other;
  TFileLock otherLock;
  ASSERT_TRUE(other.Open(path, TImageFile::TAccess::ReadWrite));
  ASSERT_EQ(other.TakeLock(otherLock), TFileLock::TResult::Locked);
  Hdd.SetEnabled(true);
  ASSERT_EQ(Hdd.SetImageFile(path), TSystemHdd::TImageResult::Attached);
  EXPECT_EQ(Hdd.Protection(), THddProtection::InUse);
  EXPECT_EQ(Hdd.ProtectionReason(), "another program holds it for writing");
  EXPECT_NE(Panel.Notice.find("Festplatten Laufwerk"), std::string::npos);
  otherLock.Release();
  // Closing the other handle drops its lock, so attaching again gives full write access and clears
  // the notice.
  other.Close();  // the lock lives as long as the open file
  EXPECT_EQ(Hdd.SetImageFile(path), TSystemHdd::TImageResult::Attached);
  EXPECT_FALSE(Hdd.WriteProtected());
  EXPECT_TRUE(Panel.Notice.empty());
}

TEST_F(HddTest, ImagesThatAreNoWholeNumberOfSectorsAreRefused) {
  const std::string good = Attach(64);
  // Both sizes fail the 512-byte rule: 0 is empty, and 1000 = 512 + 488 leaves a partial sector.
  for (const auto& [size, reason] :
       {std::pair<size_t, std::string>{0, "it is empty"},
        {1000, "its size, 1000 bytes, is not a whole number of 512-byte sectors"}}) {
    const std::string path = Scratch.Write("odd.img", std::string(size, 'x'));
    EXPECT_EQ(Hdd.SetImageFile(path), TSystemHdd::TImageResult::Refused);
    EXPECT_EQ(Hdd.ImageErrorText(), reason);
    // A refused image leaves the attached image, and the panel hint, unchanged.
    EXPECT_EQ(Hdd.ImageName(), good);  // the drive keeps its card
    EXPECT_EQ(Panel.Hint, good);
  }
  // A folder is refused; a path that does not exist gives NoImage, which detaches the current
  // image and turns the panel off.
  EXPECT_EQ(Hdd.SetImageFile(Scratch.Path().string()), TSystemHdd::TImageResult::Refused);
  EXPECT_EQ(Hdd.SetImageFile(Scratch.File("none.img")), TSystemHdd::TImageResult::NoImage);
  EXPECT_EQ(Hdd.SectorCount(), 0);
  EXPECT_FALSE(Panel.Enabled);
}

TEST_F(HddTest, PortsReadHighUnlessSwitchedOnWithAnImage) {
  TVirtualClock clock;
  TMachine machine(clock);
  TSystemInOut& io = machine.InOut();
  const std::string path = MakeImage("card.img", 64);
  // Ports 0x60 to 0x67 are the drive's registers 0 to 7.
  auto all = [&] {
    std::vector<uint8_t> values;
    for (uint16_t port = 0x60; port <= 0x67; ++port) values.push_back(io.ReadPort(port));
    return values;
  };
  const std::vector<uint8_t> high(8, 0xFF);
  EXPECT_EQ(all(), high);
  ASSERT_EQ(machine.Hdd().SetImageFile(path), TSystemHdd::TImageResult::Attached);
  // With the drive switched off, the command is dropped, so no IDENTIFY is pending once it is
  // switched on.
  io.WritePort(0x67, 0xEC);  // vanishes
  EXPECT_EQ(all(), high);
  machine.Hdd().SetEnabled(true);
  EXPECT_EQ(io.ReadPort(0x67), Ready);
  // The same value the diagnostic command leaves in the error register in
  // DiagnosticAndTheAbsentSecondDevice.
  EXPECT_EQ(io.ReadPort(0x61), ErrorAddressMark);  // power-on diagnostic
  // The upper address byte is decoded too, so 0x0167 does not reach register 7.
  EXPECT_EQ(io.ReadPort(0x0167), 0xFF);            // the full address decodes
  EXPECT_EQ(io.ReadPort(0x68), 0xFF);
  machine.Hdd().SetImageFile("");
  EXPECT_EQ(all(), high);  // no card in the socket
}

TEST_F(HddTest, BusyTimesCountInProcessorClocks) {
  Attach();
  SetLba(5, 2);
  // The register is written directly, without Command, so the test can look at the drive while it
  // is still busy.
  Hdd.WriteRegister(7, 0x20);
  const uint64_t start = Clock;
  // While busy every register reads as BSY alone, and writes are ignored.
  Clock = start + TSystemHdd::SectorClocks - 1;
  EXPECT_EQ(Status(), StatusBusy);
  EXPECT_EQ(Hdd.ReadRegister(3), StatusBusy);
  // Ignored while busy: register 3 still reads 5 afterwards.
  Hdd.WriteRegister(3, 0x77);
  Clock = start + TSystemHdd::SectorClocks;
  EXPECT_EQ(Status(), Ready | StatusDrq);
  EXPECT_EQ(Hdd.ReadRegister(3), 5);
  // Taking one full sector starts the busy period for the next one, timed from the clock at that
  // moment.
  for (int i = 0; i < 512; ++i) Hdd.ReadRegister(0);
  const uint64_t second = Clock;
  EXPECT_EQ(Status(), StatusBusy);
  Clock = second + TSystemHdd::SectorClocks;
  EXPECT_EQ(Status(), Ready | StatusDrq);
  for (int i = 0; i < 512; ++i) Hdd.ReadRegister(0);
  // After the last sector, Ready comes with no busy period.
  EXPECT_EQ(Status(), Ready);  // the last sector ends the command at once

  // A command with no data is busy for CommandClocks and then reads Ready.
  Hdd.WriteRegister(7, 0xE7);
  Clock += TSystemHdd::CommandClocks - 1;
  EXPECT_EQ(Status(), StatusBusy);
  ++Clock;
  EXPECT_EQ(Status(), Ready);
}

TEST_F(HddTest, SixteenBitModeShowsEveryWordsLowByte) {
  Attach(64, false);
  // In 16-bit mode each data read returns the low byte of the next word, so the second byte read
  // is sector byte 2, not byte 1.
  const std::vector<uint8_t> data = ReadSectors(7, 1);
  ASSERT_EQ(data.size(), 512u);  // 256 word reads make up the sector
  EXPECT_EQ(data[0], PatternByte(7, 0));
  EXPECT_EQ(data[1], PatternByte(7, 2));
  EXPECT_EQ(Status(), Ready);
  // SET FEATURES 0x81 turns the 8-bit mode off again.
  Hdd.WriteRegister(1, 0x01);
  Command(0xEF);
  EXPECT_TRUE(Hdd.EightBitMode());
  Hdd.WriteRegister(1, 0x81);
  Command(0xEF);
  EXPECT_FALSE(Hdd.EightBitMode());
}

TEST_F(HddTest, ChsAddressesTheSameSectors) {
  Attach(2 * Slice);
  // Cylinder 2, head 3, sector 5 under 16 heads x 32 sectors.
  const int64_t lba = (2 * 16 + 3) * 32 + 4;
  Hdd.WriteRegister(2, 1);
  Hdd.WriteRegister(3, 5);
  Hdd.WriteRegister(4, 2);
  Hdd.WriteRegister(5, 0);
  // 0xA0 leaves the LBA bit clear, so the address is read as CHS, and the low nibble 3 is the
  // head.
  Hdd.WriteRegister(6, 0xA3);
  Command(0x20);
  ASSERT_EQ(Status(), Ready | StatusDrq);
  EXPECT_EQ(Hdd.ReadRegister(0), PatternByte(lba, 0));
  // INITIALIZE DEVICE PARAMETERS: 4 heads, 17 sectors; sector 0 is no address.
  Hdd.WriteRegister(2, 17);
  // The head register's low nibble gives the highest head number, 3 for 4 heads, and the count
  // register gives 17 sectors per track.
  Hdd.WriteRegister(6, 0xA3);
  Command(0x91);
  EXPECT_EQ(Status(), Ready);
  Hdd.WriteRegister(2, 1);
  Hdd.WriteRegister(3, 1);
  Hdd.WriteRegister(4, 1);
  Hdd.WriteRegister(6, 0xA2);
  Command(0x20);
  // Cylinder 1, head 2, sector 1: (1 * 4 + 2) * 17 + 0 = 102.
  EXPECT_EQ(Hdd.ReadRegister(0), PatternByte((1 * 4 + 2) * 17, 0));
  Hdd.WriteRegister(3, 0);
  Command(0x20);
  EXPECT_EQ(Hdd.ReadRegister(1), ErrorIdNotFound);
}

TEST_F(HddTest, DiagnosticAndTheAbsentSecondDevice) {
  Attach();
  // Bit 4 selects device 1; nothing is there, so status reads 0 and the command written next is
  // not taken.
  Hdd.WriteRegister(6, 0xF0);  // device 1: nobody answers
  EXPECT_EQ(Status(), 0x00);
  Hdd.WriteRegister(7, 0xEC);
  EXPECT_EQ(Status(), 0x00);
  Hdd.WriteRegister(6, 0xE0);
  EXPECT_EQ(Status(), Ready);  // the IDENTIFY was never taken
  SetLba(0x123456, 9);
  // The diagnostic command overwrites the task file: 9 and 0x123456 give way to count 1, sector 1
  // and cylinder 0.
  Command(0x90);
  EXPECT_EQ(Hdd.ReadRegister(1), ErrorAddressMark);
  EXPECT_EQ(Hdd.ReadRegister(2), 1);
  EXPECT_EQ(Hdd.ReadRegister(3), 1);
  EXPECT_EQ(Hdd.ReadRegister(4), 0);
  EXPECT_EQ(Hdd.ReadRegister(5), 0);
}

TEST_F(HddTest, LightShowsTransfersAndGoesOut) {
  Attach();
  // Attaching an image switches the panel on and shows the image path as its hint.
  EXPECT_TRUE(Panel.Enabled);
  EXPECT_EQ(Panel.Hint, Scratch.File("card.img"));
  ReadSectors(0, 2);
  EXPECT_EQ(Panel.Light(), DriveLightRead);
  // The light goes out once LightOffMs has passed on the timer clock, which is separate from the
  // processor clock.
  Timers.Advance(TSystemHdd::LightOffMs);
  EXPECT_EQ(Panel.Light(), DriveLightOff);
  WriteSectors(0, 1, std::vector<uint8_t>(512, 3));
  EXPECT_EQ(Panel.Light(), DriveLightWrite);
  Timers.Advance(TSystemHdd::LightOffMs);
  EXPECT_EQ(Panel.Light(), DriveLightOff);
  Hdd.SetEnabled(false);
  EXPECT_FALSE(Panel.Enabled);
}

// ------------------------------------------------------------------ images

TEST(HddImageTest, NewImagesWithAndWithoutFileSystems) {
  TScratchFolder folder;
  for (const bool cpm : {false, true}) {
    const std::string path = folder.File(cpm ? "cpm.img" : "plain.img");
    // 16 MB gives two 8 MB slices, each checked at its start.
    ASSERT_TRUE(CreateHddImage(path, 16, cpm, false).Ok());
    const std::string bytes = folder.Read(cpm ? "cpm.img" : "plain.img");
    ASSERT_EQ(bytes.size(), 16u << 20);
    for (int64_t slice = 0; slice < 2; ++slice) {
      const size_t at = size_t(slice * HddSliceBytes);
      const std::string directory = bytes.substr(at, size_t(HddDirectoryBytes));
      // The directory area of each slice is filled with 0xE5 when a file system is asked for, and
      // with zeros when not.
      EXPECT_EQ(directory, std::string(size_t(HddDirectoryBytes), cpm ? '\xE5' : '\0')) << slice;
      EXPECT_EQ(bytes.substr(at + size_t(HddDirectoryBytes), 65536), std::string(65536, '\0'));
    }
  }
  // Only the two images: no temporary file is left beside them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
}

TEST(HddImageTest, ExistingFilesAndBadSizes) {
  TScratchFolder folder;
  const std::string path = folder.Write("card.img", "keep me");
  // The fourth argument allows an existing file to be replaced; with it false the file is left as
  // it was.
  const THddImageResult exists = CreateHddImage(path, 8, true, false);
  EXPECT_EQ(exists.Error, THddImageError::Exists);
  EXPECT_EQ(folder.Read("card.img"), "keep me");
  EXPECT_EQ(HddImageErrorGerman(exists, path), "Die Datei „" + path + "“ gibt es schon.");
  // 12 MB is not an allowed size (see IsHddImageSizeMb below), so the size is refused before any
  // file is touched.
  EXPECT_EQ(CreateHddImage(path, 12, true, true).Error, THddImageError::BadSize);
  EXPECT_EQ(CreateHddImage(folder.Path().string(), 8, false, true).Error, THddImageError::NotReplaced);
  EXPECT_EQ(CreateHddImage(folder.File("no/such/folder.img"), 8, false, false).Error,
            THddImageError::CreateFailed);
  ASSERT_TRUE(CreateHddImage(path, 8, false, true).Ok());
  EXPECT_EQ(std::filesystem::file_size(path), 8u << 20);
  // Replacing the file leaves only the image in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
  for (int mb : {8, 16, 32, 64}) EXPECT_TRUE(IsHddImageSizeMb(mb));
  for (int mb : {0, 4, 128, -8}) EXPECT_FALSE(IsHddImageSizeMb(mb));
}

// ---------------------------------------------------------------- settings

TEST(HddSettingsTest, StoredDriveIsAppliedAndAMissingImageForgotten) {
  TScratchFolder folder;
  // 8192 bytes make 16 sectors, which SectorCount shows once the settings are applied.
  const std::string image = folder.Write("card.img", std::string(8192, '\0'));
  {
    TSystemSettings settings(folder.File("Kestrel.xml"));
    WriteHddSettings(settings, {true, image});
    ASSERT_TRUE(settings.Save());
  }
  const std::string xml = folder.Read("Kestrel.xml");
  EXPECT_NE(xml.find("<Hdd>"), std::string::npos);
  EXPECT_NE(xml.find("<Enabled Value=\"True\""), std::string::npos);

  TVirtualClock clock;
  TRecordingIndicator panel;
  {
    TSystemSettings settings(folder.File("Kestrel.xml"));
    TMachine machine(clock);
    // The drive is set up from the stored settings alone; the two floppy panels are passed as
    // null.
    const TMachineStart start = ApplyStoredSettings(machine, settings, nullptr, nullptr, &panel);
    EXPECT_TRUE(start.HddProblem.Reason.empty());
    EXPECT_TRUE(machine.Hdd().IsEnabled());
    EXPECT_EQ(machine.Hdd().SectorCount(), 16);
    EXPECT_EQ(machine.InOut().ReadPort(0x67), Ready);
    EXPECT_TRUE(panel.Enabled);
  }
  // An image that is no whole number of sectors: reported, kept in the settings.
  folder.Write("card.img", std::string(1000, '\0'));
  {
    TSystemSettings settings(folder.File("Kestrel.xml"));
    TMachine machine(clock);
    const TMachineStart start = ApplyStoredSettings(machine, settings, nullptr, nullptr);
    EXPECT_EQ(start.HddProblem.ImageFile, image);
    EXPECT_NE(start.HddProblem.Reason.find("512-byte sectors"), std::string::npos);
    // The path stays in the settings, because the file still exists.
    EXPECT_EQ(ReadHddSettings(settings).ImageFile, image);
  }
  std::filesystem::remove(image);
  {
    TSystemSettings settings(folder.File("Kestrel.xml"));
    TMachine machine(clock);
    const TMachineStart start = ApplyStoredSettings(machine, settings, nullptr, nullptr);
    EXPECT_TRUE(start.HddProblem.Reason.empty());
    // Once the file is gone the path is cleared, while Enabled stays set; with no image the ports
    // read 0xFF.
    EXPECT_EQ(ReadHddSettings(settings).ImageFile, "");
    EXPECT_TRUE(ReadHddSettings(settings).Enabled);
    EXPECT_EQ(machine.InOut().ReadPort(0x67), 0xFF);
  }
}

}  // namespace
