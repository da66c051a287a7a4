// A data byte has one byte time of the disk, counted in processor clocks:
// one taken or given in time keeps the transfer going, one left waiting is
// lost, and the command ends with Lost Data and INTRQ whichever register the
// program (or the host asking whether it is busy) looks at next. Also an
// image shortened by another program while it is written.

#include <atomic>
#include <thread>

#include "fdc_test_support.h"

namespace {

using namespace fdcbits;

class FdcByteTimeTest : public FdcTest {
 protected:
  FdcByteTimeTest() {
    Fdc.SetClockSource([this] { return Now; });
  }
  // Gives the command on track 0, sector 1 and waits for its first DRQ.
  void Start(uint8_t command) {
    Fdc.WriteTrackRegister(0);
    Fdc.WriteSectorRegister(1);
    Fdc.WriteCommand(command);
    Clock.Advance(1);
    ASSERT_TRUE(Drq());
  }
  uint64_t Now = 1000;
};

TEST_F(FdcByteTimeTest, BytesMovedWithinTheirTimeKeepTheTransferGoing) {
  const std::string path = InsertDefaultDisk();
  // Each byte at the very last clock of its time.
  Start(0x88);
  int read = 0;
  for (; read < 600 && Drq(); ++read) {
    Now += TSystemFdc::ByteClocks;
    Fdc.ReadData();
  }
  EXPECT_EQ(read, 512);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, 0);

  // The first byte of a write may come until the gap has passed.
  Start(0xA8);
  int written = 0;
  for (; written < 600 && Drq(); ++written) {
    Now += written == 0 ? TSystemFdc::FirstWriteByteClocks : TSystemFdc::ByteClocks;
    Fdc.WriteData(0x42);
  }
  EXPECT_EQ(written, 512);
  EXPECT_EQ(Fdc.ReadStatus() & 0x7F, 0);
  EXPECT_EQ(FileBytes(path).substr(0, 512), std::string(512, 0x42));
}

TEST_F(FdcByteTimeTest, ByteLeftWaitingIsLostAndEndsTheCommand) {
  struct TCase {
    const char* Name;
    uint8_t Command;
    int Moved;  // bytes the program moves before it walks away
    uint64_t Wait;
    std::function<void(TSystemFdc&)> LookAgain;
  } cases[] = {
      {"read, first byte, aux status", 0x88, 0, TSystemFdc::ByteClocks + 1,
       [](TSystemFdc& f) { f.ReadAuxStatus(); }},
      {"read, data register", 0x88, 100, TSystemFdc::ByteClocks + 1, [](TSystemFdc& f) { f.ReadData(); }},
      {"read, the host asks", 0x98, 700, TSystemFdc::ByteClocks + 1, [](TSystemFdc& f) { f.TakeActivity(); }},
      {"write, first byte", 0xA8, 0, TSystemFdc::FirstWriteByteClocks + 1,
       [](TSystemFdc& f) { f.ReadStatus(); }},
      {"write, data register", 0xA8, 10, TSystemFdc::ByteClocks + 1,
       [](TSystemFdc& f) { f.WriteData(0x99); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = InsertDefaultDisk();
    const std::string before = FileBytes(path);
    Start(c.Command);
    const bool write = c.Command >= 0xA0;
    for (int i = 0; i < c.Moved; ++i) {
      Now += 50;
      write ? Fdc.WriteData(0x11) : void(Fdc.ReadData());
    }
    Now += c.Wait;
    c.LookAgain(Fdc);
    EXPECT_EQ(Fdc.ReadStatus() & 0x7F, StatusLostData);
    EXPECT_TRUE(Intrq());
    EXPECT_FALSE(Drq());
    EXPECT_EQ(OpenHandles(path), 0);
    Fdc.TakeActivity();
    EXPECT_FALSE(Fdc.TakeActivity()) << "an ended transfer keeps nobody busy";
    // Nothing after the lost byte reached the file.
    Fdc.WriteData(0x99);
    std::string expected = before;
    if (write) expected.replace(0, size_t(c.Moved), std::string(size_t(c.Moved), 0x11));
    EXPECT_TRUE(FileBytes(path) == expected);
    // The light goes off as after any transfer.
    Clock.Advance(TSystemFdc::LightOffMs);
    EXPECT_EQ(Panel0.Light(), DriveLightOff);
  }
}

// Another program cuts the image to 10000 bytes while bytes far behind that
// are being written: the file stays cut, every round, whenever the cut
// lands.
TEST(ImageFile, ShortenedWhileWrittenNeverGrowsBack) {
  TScratchFolder scratch;
  for (int round = 0; round < 20; ++round) {
    const std::string path = scratch.Write("a.img", std::string(65536, 'x'));
    TImageFile file;
    ASSERT_TRUE(file.Open(path, TImageFile::TAccess::ReadWrite));
    std::atomic<bool> go{false};
    std::thread cut([&] {
      while (!go) {
      }
      std::filesystem::resize_file(path, 10000);
    });
    go = true;
    for (int64_t offset = 20000; offset < 65536 && file.WriteByte(offset, 'y'); ++offset) {
    }
    cut.join();
    EXPECT_EQ(std::filesystem::file_size(path), 10000u) << "round " << round;
    EXPECT_FALSE(file.WriteByte(10000, 'y'));
    EXPECT_TRUE(file.WriteByte(9999, 'y'));
    EXPECT_EQ(std::filesystem::file_size(path), 10000u);
  }
}

}  // namespace
