#include "bus/intel_hex.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "bus/system_memory.h"
#include "debug/toolchain.h"
#include "scratch_folder.h"

namespace {

// One record with its checksum: ":" count address type data checksum.
std::string Record(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> bytes = {uint8_t(data.size()), uint8_t(address >> 8), uint8_t(address), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = uint8_t(sum + b);
  bytes.push_back(uint8_t(-sum));
  std::string line = ":";
  char hex[4];
  for (uint8_t b : bytes) std::snprintf(hex, sizeof hex, "%02X", b), line += hex;
  return line + "\n";
}

const std::string kEnd = Record(0x01, 0, {});

// A memory with the ROM on and a RAM pattern, to see that a failed load
// changes neither.
struct TPatternedMemory {
  TSystemMemory Memory;
  explicit TPatternedMemory(const std::string& ram = "64KB") {
    Memory.SetRamSize(ram);
    Memory.SetRomSize("8KB");
    for (size_t i = 0; i < Memory.Ram.size(); ++i) Memory.Ram[i] = uint8_t(i * 7);
    Memory.SetRomEnabled(true);
  }
  bool Untouched() const {
    for (size_t i = 0; i < Memory.Ram.size(); ++i)
      if (Memory.Ram[i] != uint8_t(i * 7)) return false;
    return Memory.RomEnabled() && !Memory.LastLoadSucceeded();
  }
};

struct TBadCase {
  const char* Name;
  std::string Text;
  EIntelHexFault Fault;
  unsigned Line;
};

TEST(IntelHex, BadFileIsReportedWithItsLineAndLoadsNothing) {
  const std::string good = Record(0x00, 0x0000, {1, 2, 3});
  const std::vector<TBadCase> cases = {
      {"no start code", good + "0300000001020300\n" + kEnd, EIntelHexFault::NoStartCode, 2},
      {"not hex", good + ":01000000G1FE\n" + kEnd, EIntelHexFault::BadDigit, 2},
      {"half a byte", ":0100000001FE0\n" + kEnd, EIntelHexFault::BadLength, 1},
      {"count too large", ":02000000010C\n" + kEnd, EIntelHexFault::BadLength, 1},
      {"too short", ":000000\n", EIntelHexFault::BadLength, 1},
      {"checksum", good + good + ":0100000001FF\n" + kEnd, EIntelHexFault::BadChecksum, 3},
      {"type 06", Record(0x06, 0, {}) + kEnd, EIntelHexFault::BadType, 1},
      {"short segment record", Record(0x02, 0, {0x10}) + kEnd, EIntelHexFault::BadAddressRecord, 1},
      {"end record with data", Record(0x01, 0, {0x00}), EIntelHexFault::BadAddressRecord, 1},
      {"record after the end", good + kEnd + "\n" + good, EIntelHexFault::AfterEnd, 4},
      {"no end record", good + good, EIntelHexFault::NoEnd, 3},
      {"empty file", "", EIntelHexFault::NoEnd, 1},
      {"beyond the RAM", good + Record(0x04, 0, {0x00, 0x01}) + Record(0x00, 0x0000, {9}) + kEnd,
       EIntelHexFault::OutOfRange, 3},
      {"linear record running past the RAM", Record(0x04, 0, {0, 0}) + Record(0x00, 0xFFFF, {1, 2}) + kEnd,
       EIntelHexFault::OutOfRange, 2},
      {"beyond 20 bits", Record(0x02, 0, {0xFF, 0xFF}) + Record(0x00, 0x0010, {9}) + kEnd,
       EIntelHexFault::OutOfRange, 2},
      {"line longer than any record", ":" + std::string(100000, '0') + "\n" + kEnd, EIntelHexFault::BadLength,
       1},
  };
  TScratchFolder folder;
  for (const TBadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPatternedMemory m;
    const std::string path = folder.Write("bad.hex", c.Text);
    try {
      m.Memory.LoadIntelHexToRam(path);
      ADD_FAILURE() << "loaded";
    } catch (const TIntelHexError& e) {
      EXPECT_EQ(e.Fault(), c.Fault) << e.what();
      EXPECT_EQ(e.Line(), c.Line) << e.what();
      EXPECT_EQ(e.File(), path);
      // What the runner prints and the window shows names the file and line.
      EXPECT_NE(std::string(e.what()).find("line " + std::to_string(c.Line)), std::string::npos) << e.what();
      EXPECT_NE(IntelHexErrorText(e).find("Zeile " + std::to_string(c.Line) + ": "), std::string::npos);
      EXPECT_EQ(e.Address().has_value(), c.Fault == EIntelHexFault::OutOfRange);
    }
    EXPECT_TRUE(m.Untouched());
  }
}

TEST(IntelHex, AddressRecordsStartAddressesAndLineEnds) {
  const std::string text = "\r\n" + Record(0x00, 0x0100, {0xAA, 0xBB}) +  // plain 16-bit addresses
                           Record(0x02, 0, {0x10, 0x00}) +
                           Record(0x00, 0xFFFF, {1, 2}) +  // segment 0x1000: wraps in its 64 KB
                           Record(0x04, 0, {0x00, 0x02}) + Record(0x00, 0xFFFF, {3, 4}) +  // linear: runs on
                           Record(0x03, 0, {0x12, 0x34, 0x00, 0x05}) + "  " + kEnd;
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const TIntelHexImage image = ParseIntelHex(crlf);
  ASSERT_EQ(image.Blocks.size(), 4u);
  EXPECT_EQ(image.Blocks[0].Address, 0x0100u);
  EXPECT_EQ(image.Blocks[1].Address, 0x10000u);  // 0x10000 + 0x0000 after the wrap
  EXPECT_EQ(image.Blocks[1].Bytes, std::vector<uint8_t>{2});
  EXPECT_EQ(image.Blocks[2].Address, 0x1FFFFu);
  EXPECT_EQ(image.Blocks[2].Bytes, std::vector<uint8_t>{1});
  EXPECT_EQ(image.Blocks[3].Address, 0x2FFFFu);
  EXPECT_EQ(image.Blocks[3].Bytes, (std::vector<uint8_t>{3, 4}));
  EXPECT_EQ(image.StartAddress, 0x12345u);
  EXPECT_EQ(ParseIntelHex(Record(0x05, 0, {0x00, 0x01, 0x23, 0x45}) + kEnd).StartAddress, 0x12345u);
}

// What GNU objcopy writes, across a 64 KB boundary, lands where the binary
// says; the ROM goes off and the rest of the RAM stays.
TEST(IntelHex, ObjcopyOutputLoadsAtItsPhysicalAddresses) {
  const std::string objcopy = ToolPath(KESTREL_Z80_OBJCOPY);
  if (objcopy.empty()) GTEST_SKIP() << "z80-unknown-coff-objcopy not installed";
  std::vector<uint8_t> program(600);
  for (size_t i = 0; i < program.size(); ++i) program[i] = uint8_t(i * 13 + 5);
  TScratchFolder folder;
  const std::string bin = folder.Write("program.bin", program), hex = folder.File("program.hex");
  const uint32_t at = 0x1FF00;
  const TToolRun run = RunTool(Quote(objcopy) + " -I binary -O ihex --change-addresses=0x1FF00 " +
                               Quote(bin) + " " + Quote(hex));
  ASSERT_EQ(run.Status, 0) << run.Output;

  TPatternedMemory m("256KB");
  EXPECT_TRUE(m.Memory.LoadIntelHexToRam(hex));
  EXPECT_FALSE(m.Memory.RomEnabled());
  EXPECT_TRUE(m.Memory.LastLoadSucceeded());
  for (uint32_t a = 0; a < m.Memory.RamSize(); ++a) {
    const uint8_t expected = a >= at && a < at + program.size() ? program[a - at] : uint8_t(a * 7);
    ASSERT_EQ(m.Memory.Ram[a], expected) << "at 0x" << std::hex << a;
  }
}

// Lines are read in bounded pieces; blanks around a record, however many,
// are no error.
TEST(IntelHex, LongRunsOfBlanksAroundRecords) {
  TScratchFolder folder;
  TPatternedMemory m;
  const std::string blanks(200000, ' ');
  const std::string path =
      folder.Write("blank.hex", blanks + Record(0x00, 0x0010, {1, 2}) + blanks + "\t\r\n" + kEnd);
  EXPECT_TRUE(m.Memory.LoadIntelHexToRam(path));
  EXPECT_EQ(m.Memory.Ram[0x10], 1);
  EXPECT_EQ(m.Memory.Ram[0x11], 2);
}

// Records that write the same bytes again cost no memory: what is kept is
// one byte per address, the last record's, in address order.
TEST(IntelHex, RewrittenAddressesKeepTheLastBytesOnce) {
  std::string text;
  for (int round = 0; round < 2000; ++round) text += Record(0x00, 0x0008, {uint8_t(round), 0xEE, 0xEE, 0xEE});
  text += Record(0x00, 0x0004, {1, 2, 3, 4, 5}) + Record(0x00, 0x000A, {7, 8}) + kEnd;
  const TIntelHexImage image = ParseIntelHex(text);
  ASSERT_EQ(image.Blocks.size(), 1u);
  EXPECT_EQ(image.Blocks[0].Address, 4u);
  EXPECT_EQ(image.Blocks[0].Bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 0xEE, 7, 8}));
}

// However the text is split, fed piece by piece it reads as whole lines do:
// the same image, or a fault on the same line. Blanks inside a record stay
// an error even where the pieces end among them.
TEST(IntelHex, FedInPiecesReadsAsWholeLines) {
  const std::string record = Record(0x00, 0x0010, {1, 2});
  const std::string many(700, ' ');
  const struct {
    const char* Name;
    std::string Text;
  } cases[] = {
      {"plain", record + "\r\n\n" + kEnd},
      {"blanks around", many + record.substr(0, record.size() - 1) + many + "\t\r\n" + kEnd},
      {"blanks inside", ":0200" + many + record.substr(5) + kEnd},
      {"CR before the record", "\r" + many + record + kEnd},
      {"blank line of CRs", std::string(800, '\r') + "\n" + kEnd},
      {"long line", ":" + std::string(3000, '0') + "\n" + kEnd},
      {"no line end at the end", record + kEnd.substr(0, kEnd.size() - 1)},
      {"blanks without a line end", record + "    "},
      {"after the end", kEnd + many + "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::optional<TIntelHexImage> whole;
    unsigned wholeLine = 0;
    try {
      whole = ParseIntelHex(c.Text);
    } catch (const TIntelHexError& e) {
      wholeLine = e.Line();
    }
    for (size_t piece : {1, 2, 7, 300, 4096}) {
      SCOPED_TRACE(piece);
      TIntelHexParser parser;
      try {
        for (size_t at = 0; at < c.Text.size(); at += piece)
          parser.Feed(std::string_view(c.Text).substr(at, piece));
        const TIntelHexImage image = parser.Finish();
        ASSERT_TRUE(whole);
        ASSERT_EQ(image.Blocks.size(), whole->Blocks.size());
        for (size_t b = 0; b < image.Blocks.size(); ++b) {
          EXPECT_EQ(image.Blocks[b].Address, whole->Blocks[b].Address);
          EXPECT_EQ(image.Blocks[b].Bytes, whole->Blocks[b].Bytes);
        }
      } catch (const TIntelHexError& e) {
        EXPECT_FALSE(whole) << e.what();
        EXPECT_EQ(e.Line(), wholeLine) << e.what();
      }
    }
  }
}

// No memory could need a file of more than 64 MB: it is refused unread (a
// sparse file, so the test writes nothing).
TEST(IntelHex, OversizedFileIsRefusedUnread) {
  TScratchFolder folder;
  const std::string path = folder.Write("huge.hex", kEnd);
  ASSERT_EQ(truncate(path.c_str(), off_t(kMaxIntelHexFileSize) + 1), 0);
  TPatternedMemory m;
  try {
    m.Memory.LoadIntelHexToRam(path);
    ADD_FAILURE() << "loaded";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::file_too_large);
    EXPECT_NE(std::string(e.what()).find("larger than 64 MB"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(m.Untouched());
  ASSERT_EQ(truncate(path.c_str(), off_t(kMaxIntelHexFileSize)), 0);
  // At the bound it is read: the zeros after the end record are its fault.
  EXPECT_THROW(m.Memory.LoadIntelHexToRam(path), TIntelHexError);
}

TEST(IntelHex, OnlyRegularFilesAreRead) {
  TScratchFolder folder;
  TPatternedMemory m;
  EXPECT_THROW(m.Memory.LoadIntelHexToRam(folder.Path().string()), std::system_error);
  EXPECT_THROW(m.Memory.LoadIntelHexToRam(folder.File("missing.hex")), std::system_error);
  EXPECT_TRUE(m.Untouched());
}

}  // namespace
