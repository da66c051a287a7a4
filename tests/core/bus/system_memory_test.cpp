/*
 * Tests the emulated memory's sizing, ROM overlay, address decoding, and its image and binary
 * loads, using real files in a scratch folder. The fixture loads a patterned 8 KB image into the
 * ROM and fills the 64 KB RAM through WriteByte while the ROM is on. That only works because
 * writes under the ROM reach the RAM, which the overlay test checks. Loads report success through
 * LastLoadSucceeded. Failures throw std::system_error and leave the contents and the ROM switch as
 * they were.
 */
#include "bus/system_memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "scratch_folder.h"

namespace {

// Multiplying i by 7 alone would repeat every 256 bytes, since 256 * 7 is 0x700. Adding i >> 8
// makes index 256 give 0x12 where index 0 gives 0x11 for seed 0x11, so a copy shifted by whole
// pages shows up.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 7 + (i >> 8));
  return bytes;
}

// 8 KB ROM holding an image, 64 KB RAM holding a pattern, full decoding.
class SystemMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Memory.SetRomSize("8KB");
    Memory.SetRamSize("64KB");
    RomImage = Pattern(8192, 0x11);
    // A successful image load switches the ROM on, which the assertion relies on.
    Memory.SetRomImageFile(Folder.Write("boot.rom", RomImage));
    ASSERT_TRUE(Memory.RomEnabled());
    for (uint32_t a = 0; a < 0x10000; ++a) Memory.WriteByte(a, uint8_t(a ^ (a >> 8)));
  }
  // Same formula as SetUp, so a test can predict any RAM byte: 0x1234 holds 0x34 ^ 0x12 = 0x26.
  static uint8_t RamPattern(uint32_t a) { return uint8_t(a ^ (a >> 8)); }

  TScratchFolder Folder;
  TSystemMemory Memory;
  std::vector<uint8_t> RomImage;
};

TEST(SystemMemory, StartsWithoutMemory) {
  TSystemMemory memory;
  EXPECT_EQ(memory.RamSize(), 0u);
  EXPECT_EQ(memory.RomSize(), 0u);
  EXPECT_FALSE(memory.RomEnabled());
  EXPECT_FALSE(memory.ReloadOnEnable());
  // Full decoding is the default even before any memory exists.
  EXPECT_TRUE(memory.FullAdressDecode());
  EXPECT_FALSE(memory.LastLoadSucceeded());
  EXPECT_EQ(memory.RomImageFile(), "");
  // Nothing answers yet, in either decoding; writes go nowhere.
  memory.WriteByte(0, 0x12);
  EXPECT_EQ(memory.ReadByte(0), 0xFF);
  // With partial decoding and no RAM there is nothing to mirror, so 0x12345 still reads 0xFF.
  memory.SetFullAdressDecode(false);
  memory.WriteByte(0x12345, 0x12);
  EXPECT_EQ(memory.ReadByte(0x12345), 0xFF);
}

// In these rows the ROM takes only 4KB to 32KB and the RAM only 64KB to 1024KB, each written
// exactly. Every other text, including lower case, spaces, a newline or a plain number, gives 8 KB
// of ROM and 64 KB of RAM.
TEST(SystemMemory, SizesComeFromExactTexts) {
  const struct {
    const char* text;
    uint32_t rom;
    uint32_t ram;
  } cases[] = {
      {"4KB", 4096, 65536},      {"8KB", 8192, 65536},    {"16KB", 16384, 65536},  {"32KB", 32768, 65536},
      {"64KB", 8192, 65536},     {"128KB", 8192, 131072}, {"256KB", 8192, 262144}, {"512KB", 8192, 524288},
      {"1024KB", 8192, 1048576}, {"4kb", 8192, 65536},    {"64kb", 8192, 65536},   {"1024kb", 8192, 65536},
      {"2MB", 8192, 65536},      {"1MB", 8192, 65536},    {"", 8192, 65536},       {" 16KB", 8192, 65536},
      {"16KB ", 8192, 65536},    {"16 KB", 8192, 65536},  {"16384", 8192, 65536},  {"512KB\n", 8192, 65536},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TSystemMemory memory;
    memory.SetRomSize(c.text);
    memory.SetRamSize(c.text);
    EXPECT_EQ(memory.RomSize(), c.rom);
    EXPECT_EQ(memory.Rom.size(), c.rom);
    EXPECT_EQ(memory.RamSize(), c.ram);
    EXPECT_EQ(memory.Ram.size(), c.ram);
  }
}

TEST_F(SystemMemoryTest, RomOverlaysReadsOnlyWithFullDecoding) {
  const struct {
    uint32_t address;
    int expected;  // -1: the RAM pattern
  } cases[] = {
      {0x0000, RomImage[0]}, {0x1FFF, RomImage[0x1FFF]},
      {0x2000, -1},          {0xFFFF, -1},
      {0x10000, 0xFF},       {0x12345, 0xFF},
      {0xFFFFF, 0xFF},       {0x100000, 0xFF},
      {0xFFFFFFFF, 0xFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(Memory.ReadByte(c.address), c.expected < 0 ? RamPattern(c.address) : c.expected);
  }
  // Writes below the ROM land in the RAM underneath; beyond the RAM they are lost.
  Memory.WriteByte(0x0000, 0x5A);
  Memory.WriteByte(0x1FFF, 0xA5);
  // 0x10000 is past the 64 KB RAM, so under full decoding this write is lost and the read stays
  // 0xFF.
  Memory.WriteByte(0x10000, 0x77);
  // The ROM still answers the read and its own byte is unchanged; writes never reach it.
  EXPECT_EQ(Memory.ReadByte(0x0000), RomImage[0]);
  EXPECT_EQ(Memory.Rom[0], RomImage[0]);
  EXPECT_EQ(Memory.ReadByte(0x10000), 0xFF);
  // Switching the ROM off reveals the bytes the two writes put underneath it.
  Memory.SetRomEnabled(false);
  EXPECT_EQ(Memory.ReadByte(0x0000), 0x5A);
  EXPECT_EQ(Memory.ReadByte(0x1FFF), 0xA5);
  EXPECT_EQ(Memory.ReadByte(0x0001), RamPattern(1));
}

TEST_F(SystemMemoryTest, PartialDecodingRepeatsTheRam) {
  Memory.SetFullAdressDecode(false);
  // The ROM still overlays only the lowest addresses, not their mirrors.
  EXPECT_EQ(Memory.ReadByte(0x0000), RomImage[0]);
  // Partial decoding takes the address modulo the 64 KB RAM: 0x11FFF gives 0x1FFF, and 0x100000
  // gives 0.
  EXPECT_EQ(Memory.ReadByte(0x10000), RamPattern(0));
  EXPECT_EQ(Memory.ReadByte(0x11FFF), RamPattern(0x1FFF));
  EXPECT_EQ(Memory.ReadByte(0xFFFFF), RamPattern(0xFFFF));
  EXPECT_EQ(Memory.ReadByte(0x100000), RamPattern(0));
  Memory.WriteByte(0x12345, 0xC3);
  EXPECT_EQ(Memory.Ram[0x2345], 0xC3);
  EXPECT_EQ(Memory.ReadByte(0x2345), 0xC3);
  Memory.WriteByte(0xFFFFF, 0x3C);
  EXPECT_EQ(Memory.Ram[0xFFFF], 0x3C);

  // With 1 MB every address of the bus is its own byte.
  Memory.SetRamSize("1024KB");
  Memory.WriteByte(0xFFFFF, 0x99);
  EXPECT_EQ(Memory.Ram[0xFFFFF], 0x99);
  EXPECT_EQ(Memory.ReadByte(0xFFFFF), 0x99);
  // The earlier write at 0xFFFF survives the resize, because growing keeps the existing contents.
  EXPECT_EQ(Memory.Ram[0xFFFF], 0x3C);
  Memory.SetFullAdressDecode(true);
  EXPECT_EQ(Memory.ReadByte(0xFFFFF), 0x99);
  // Under full decoding 0x100000 lies past the 1 MB RAM, so it reads 0xFF.
  EXPECT_EQ(Memory.ReadByte(0x100000), 0xFF);
}

TEST_F(SystemMemoryTest, ResizingKeepsContentsAndZeroesTheGrowth) {
  Memory.SetRomSize("16KB");
  EXPECT_EQ(Memory.RomSize(), 16384u);
  EXPECT_TRUE(std::equal(RomImage.begin(), RomImage.end(), Memory.Rom.begin()));
  // Growing the ROM to 16 KB zeroes the new half. The overlay then covers 0x2000 to 0x3FFF and
  // hides the RAM pattern there.
  EXPECT_EQ(Memory.ReadByte(0x2000), 0x00);
  EXPECT_EQ(Memory.ReadByte(0x3FFF), 0x00);
  EXPECT_TRUE(Memory.RomEnabled());

  // Shrinking to 4 KB drops the upper half for good; growing back to 8 KB zero-fills it instead of
  // restoring it.
  Memory.SetRomSize("4KB");
  Memory.SetRomSize("8KB");
  EXPECT_TRUE(std::equal(RomImage.begin(), RomImage.begin() + 4096, Memory.Rom.begin()));
  EXPECT_EQ(Memory.Rom[4096], 0x00) << "shrinking dropped the upper half";

  Memory.SetRamSize("128KB");
  EXPECT_EQ(Memory.Ram[0xFFFF], RamPattern(0xFFFF));
  // The new RAM above 0xFFFF reads as zero.
  EXPECT_EQ(Memory.ReadByte(0x10000), 0x00);
  Memory.WriteByte(0x1FFFF, 0xEE);
  // The same shrink and regrow on the RAM loses the 0xEE at 0x1FFFF.
  Memory.SetRamSize("64KB");
  Memory.SetRamSize("128KB");
  EXPECT_EQ(Memory.ReadByte(0x1FFFF), 0x00);
  EXPECT_EQ(Memory.Ram[0x1234], RamPattern(0x1234));

  // Setting the size it already has changes nothing.
  Memory.Ram[5] = 0x42;
  Memory.SetRamSize("128KB");
  // The unknown text falls back to 64 KB and shrinks the RAM from 128 KB, which keeps byte 5. The
  // call after it repeats that size and must not clear the byte either.
  Memory.SetRamSize("nonsense-but-64KB");
  Memory.SetRamSize("64KB");
  EXPECT_EQ(Memory.Ram[5], 0x42);
}

TEST_F(SystemMemoryTest, ShortImageLeavesTheRestOfTheRom) {
  // The ROM is switched off first, to show that a successful image load turns it back on.
  Memory.SetRomEnabled(false);
  const auto image = Pattern(5000, 0x80);
  Memory.SetRomImageFile(Folder.Write("short.rom", image));
  EXPECT_TRUE(Memory.LastLoadSucceeded());
  EXPECT_TRUE(Memory.RomEnabled());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), Memory.Rom.begin()));
  // The 5000-byte image overwrites only the first 5000 bytes, and the rest keep the earlier image.
  EXPECT_TRUE(std::equal(RomImage.begin() + 5000, RomImage.end(), Memory.Rom.begin() + 5000));

  // A longer image is read up to the ROM size.
  const auto big = Pattern(40000, 0x01);
  Memory.SetRomImageFile(Folder.Write("big.rom", big));
  EXPECT_TRUE(Memory.LastLoadSucceeded());
  // The ROM keeps its configured size; a longer image does not resize it.
  EXPECT_EQ(Memory.Rom.size(), 8192u);
  EXPECT_TRUE(std::equal(big.begin(), big.begin() + 8192, Memory.Rom.begin()));
}

TEST_F(SystemMemoryTest, EmptyImagePathZeroesTheRomAndKeepsItsSwitch) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    // Loading the real image first gives a succeeded load and a nonzero ROM before the empty path
    // clears it.
    Memory.SetRomImageFile(Folder.File("boot.rom"));
    Memory.SetRomEnabled(enabled);
    Memory.SetRomImageFile("");
    EXPECT_EQ(Memory.RomEnabled(), enabled);
    // With no path configured, LoadRomImage returns false rather than throwing.
    EXPECT_FALSE(Memory.LoadRomImage());
    EXPECT_FALSE(Memory.LastLoadSucceeded());
    EXPECT_EQ(Memory.RomEnabled(), enabled);
    EXPECT_EQ(std::count(Memory.Rom.begin(), Memory.Rom.end(), 0), 8192);
  }
}

TEST_F(SystemMemoryTest, BinaryLoadFillsRamFromZeroAndSwitchesTheRomOff) {
  const auto binary = Pattern(100000, 0x33);
  EXPECT_TRUE(Memory.LoadBinaryToRam(Folder.Write("program.bin", binary)));
  EXPECT_TRUE(Memory.LastLoadSucceeded());
  EXPECT_FALSE(Memory.RomEnabled());
  EXPECT_EQ(Memory.Ram.size(), 65536u);
  // The 100000-byte file is cut at the RAM size of 65536 bytes.
  EXPECT_TRUE(std::equal(binary.begin(), binary.begin() + 65536, Memory.Ram.begin()));
  EXPECT_EQ(Memory.ReadByte(0), binary[0]);

  // A shorter file leaves the RAM above it alone.
  Memory.LoadBinaryToRam(Folder.Write("small.bin", std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Memory.Ram[2], 3);
  EXPECT_EQ(Memory.Ram[3], binary[3]);

  // An empty path clears the RAM, reports no load and leaves the ROM switch.
  Memory.SetRomEnabled(true);
  EXPECT_FALSE(Memory.LoadBinaryToRam(""));
  EXPECT_FALSE(Memory.LastLoadSucceeded());
  EXPECT_TRUE(Memory.RomEnabled());
  EXPECT_EQ(std::count(Memory.Ram.begin(), Memory.Ram.end(), 0), 65536);
}

TEST_F(SystemMemoryTest, SwitchingOnRereadsTheImageOnlyWhenAsked) {
  const auto edited = Pattern(8192, 0x99);
  // Only the file on disk changes here; the ROM keeps its bytes until something reloads them.
  Folder.Write("boot.rom", edited);

  Memory.SetRomEnabled(false);
  Memory.SetRomEnabled(true);
  EXPECT_EQ(Memory.Rom, RomImage) << "no reload without ReloadOnEnable";

  Memory.SetReloadOnEnable(true);
  Memory.SetRomEnabled(false);
  EXPECT_EQ(Memory.Rom, RomImage) << "switching off reads nothing";
  Memory.SetRomEnabled(true);
  EXPECT_EQ(Memory.Rom, edited);
  EXPECT_TRUE(Memory.RomEnabled());
  EXPECT_TRUE(Memory.LastLoadSucceeded());
}

TEST_F(SystemMemoryTest, UnreadableFilesThrowWithPathAndReasonAndChangeNothing) {
  const std::string missing = Folder.File("missing.rom");
  const std::string folder = Folder.File("a-folder");
  std::filesystem::create_directory(folder);
  // A FIFO nobody writes to once made the load wait forever.
  const std::string fifo = Folder.File("a-fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO must fail with invalid_argument, so the load returns an error instead of waiting on a
  // pipe.
  const struct {
    std::string path;
    std::errc reason;
  } cases[] = {{missing, std::errc::no_such_file_or_directory},
               {folder, std::errc::is_a_directory},
               {fifo, std::errc::invalid_argument}};

  for (const auto& c : cases) {
    for (bool enabled : {true, false}) {
      SCOPED_TRACE(c.path + (enabled ? " ROM on" : " ROM off"));
      Memory.SetRomImageFile(Folder.File("boot.rom"));  // last load succeeded
      Memory.SetRomEnabled(enabled);
      // The RAM is copied so the test can show that a failed load changes none of it.
      const auto ram = Memory.Ram;

      // Loader 0 goes through the ROM image path and loader 1 through the binary RAM load, and
      // both must throw the same error code.
      for (int loader = 0; loader < 2; ++loader) {
        try {
          if (loader == 0) {
            Memory.SetRomImageFile(c.path);
          } else {
            Memory.LoadBinaryToRam(c.path);
          }
          ADD_FAILURE() << "no error from loader " << loader;
        } catch (const std::system_error& error) {
          EXPECT_EQ(error.code(), std::make_error_code(c.reason));
          // The message must name both the path and the system's text for the error code.
          EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << error.what();
          EXPECT_NE(std::string(error.what()).find(error.code().message()), std::string::npos)
              << error.what();
        }
        // Each failure clears LastLoadSucceeded but keeps the ROM switch, the ROM bytes and the
        // RAM exactly as they were.
        EXPECT_FALSE(Memory.LastLoadSucceeded());
        EXPECT_EQ(Memory.RomEnabled(), enabled);
        EXPECT_EQ(Memory.Rom, RomImage);
        EXPECT_EQ(Memory.Ram, ram);
      }
      // The failed path stays configured; loading again fails again.
      EXPECT_EQ(Memory.RomImageFile(), c.path);
      EXPECT_THROW(Memory.LoadRomImage(), std::system_error);
    }
  }
}

}  // namespace
