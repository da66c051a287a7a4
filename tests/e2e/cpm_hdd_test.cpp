// CP/M end-to-end: the hard disk's slices as drives C: and on, shared with
// cpmtools through the repository's diskdefs (kestrel-hd-c, kestrel-hd-d).

#include <regex>
#include <string>
#include <vector>

#include "cpm_session.h"

namespace {

constexpr size_t kSliceBytes = size_t(8) << 20;

// cpmtools through libdsk's logical-order driver: left to guess, libdsk may
// take the card's first sector (C:'s first directory entry) for a boot
// sector naming another geometry and move every sector.
const std::string kDriveC = "kestrel-hd-c -T logical";
const std::string kDriveD = "kestrel-hd-d -T logical";

// Bytes that differ from record to record, so a record out of place shows.
std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 31 + i / 128 * 7 + seed) & 0xFF);
  return bytes;
}

class CpmHdd : public Cpm {
 protected:
  // A card of `slices` 8 MB slices, each with an empty directory (16 KB of
  // 0xE5) and zeros after it.
  void MakeImage(const std::string& name, int slices) {
    std::string bytes(slices * kSliceBytes, '\0');
    for (int s = 0; s < slices; ++s) bytes.replace(s * kSliceBytes, 16 * 1024, 16 * 1024, '\xe5');
    Folder.Write(name, bytes);
  }

  // The free kilobytes fsck.cpm counts on a slice (4 KB blocks).
  unsigned FreeKilobytes(const std::string& format) {
    const std::string report = Shell("fsck.cpm -n -f " + format + " hd.img");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(report, m, std::regex(R"((\d+)/(\d+) blocks)"))) << report;
    return m.empty() ? 0 : (std::stoul(m[2]) - std::stoul(m[1])) * 4;
  }

  void ExpectShown(const std::string& out, const std::vector<std::string>& expected) {
    for (const std::string& e : expected) EXPECT_NE(out.find(e), std::string::npos) << e << "\n---\n" << out;
  }
};

TEST_F(CpmHdd, SlicesAreDrivesThatCpmAndCpmtoolsShare) {
  MakeImage("hd.img", 2);
  const std::string big =
      Pattern(1100 * 1024, 5);  // more than 1 MB: past 256 KB extents and 4 blocks an entry
  CopyIn("hd.img", "BIG.BIN", big, kDriveC);
  CopyIn("hd.img", "T1.TXT", "On drive C\r\n\x1a", kDriveC);
  CopyIn("hd.img", "T2.TXT", "On drive D\r\n\x1a", kDriveD);
  const std::string out = Session(
      "TYPE C:T1.TXT\rTYPE D:T2.TXT\rPIP D:=C:BIG.BIN\rPIP C:=A:HELLO.COM\rC:\rHELLO\rA:\r"
      "STAT C:\rSTAT D:\rSTAT C:DSK:\r",
      "b.img", {"--hdd", "hd.img", "--ram-size", "128KB"});
  const std::string spaceC = std::to_string(FreeKilobytes(kDriveC)) + "k\r\n";
  const std::string spaceD = std::to_string(FreeKilobytes(kDriveD)) + "k\r\n";
  ExpectShown(Last.Out, {"Drives A: and B:, 720 KB and 1.44 MB disks\r\nHard disk: C: D:\r\n"});
  ExpectShown(out,
              {
                  "A>TYPE C:T1.TXT\r\nOn drive C\r\n",
                  "A>TYPE D:T2.TXT\r\nOn drive D\r\n",
                  "A>PIP D:=C:BIG.BIN\r\nCOPYING -\r\nBIG.BIN\r\n\r\nA>",
                  "C>HELLO\r\nHello from Kestrel CP/M!",
                  "A>STAT C:\r\nBytes Remaining On C: " + spaceC,
                  "A>STAT D:\r\nBytes Remaining On D: " + spaceD,
                  "A>STAT C:DSK:\r\n      C: Drive Characteristics\r\n 65536: 128 Byte Record Capacity\r\n"
                  "  8192: Kilobyte Drive Capacity\r\n   512: 32 Byte Directory Entries\r\n"
                  "     0: Checked Directory Entries\r\n   256: Records/Extent\r\n"
                  "    32: Records/Block\r\n   256: Sectors/Track\r\n     0: Reserved Tracks\r\n",
              });
  // 16 KB directory + 1100 KB + 4 KB: the space is the allocation vector's.
  EXPECT_EQ(spaceD, std::to_string(8192 - 16 - 1100 - 4) + "k\r\n");
  EXPECT_TRUE(CopyOut("hd.img", "BIG.BIN", kDriveD) == big) << "the copy on D: differs";
  // PIP writes whole records: the original and the rest of its last record.
  const std::string hello = CopyOut("a.img", "HELLO.COM");
  const std::string copy = CopyOut("hd.img", "HELLO.COM", kDriveC);
  EXPECT_EQ(copy.size(), (hello.size() + 127) / 128 * 128);
  EXPECT_EQ(copy.substr(0, hello.size()), hello);
  ExpectClean("hd.img", kDriveC);
  ExpectClean("hd.img", kDriveD);
}

// No card, a card with only 64 KB of RAM (no room for D:'s allocation
// vector) and a write-protected card, whose refused writes are bad sectors.
TEST_F(CpmHdd, WithoutCardOrRamOrWritableImageTheDrivesSaySo) {
  MakeImage("hd.img", 2);
  CopyIn("hd.img", "T2.TXT", "On drive D\r\n\x1a", kDriveD);
  ASSERT_EQ(Shell("cp hd.img ro.img && chmod 0444 ro.img"), "");
  const std::string before = Folder.Read("ro.img");
  struct TCase {
    const char* Name;
    std::vector<std::string> Extra;
    const char* Banner;
    const char* Keys;
    const char* Shown;
  };
  const TCase cases[] = {
      {"no card", {}, "1.44 MB disks\r\n\r\nA>", "C:\rX", "A>C:\r\n\r\nBdos Err On C: Select\r\nA>"},
      {"card, 64 KB RAM",
       {"--hdd", "hd.img", "--ram-size", "64KB"},
       "1.44 MB disks\r\nHard disk: C: (its further slices need more than 64 KB RAM)\r\n\r\nA>",
       "DIR C:\rD:\rX",
       "A>DIR C:\r\nNO FILE\r\nA>D:\r\n\r\nBdos Err On D: Select\r\nA>"},
      {"write-protected card",
       {"--hdd", "ro.img", "--ram-size", "128KB"},
       "1.44 MB disks\r\nHard disk: C: D:\r\n\r\nA>",
       "TYPE D:T2.TXT\rSAVE 1 C:NEW.COM\r\x03",
       "A>TYPE D:T2.TXT\r\nOn drive D\r\n\r\nA>SAVE 1 C:NEW.COM\r\n\r\nBdos Err On C: Bad Sector\r\nA>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string out = Session(c.Keys, "b.img", c.Extra);
    ExpectShown(Last.Out, {c.Banner});
    ExpectShown(out, {c.Shown});
  }
  EXPECT_TRUE(Folder.Read("ro.img") == before) << "the protected image changed";
  ExpectClean("hd.img", kDriveC);
  ExpectClean("hd.img", kDriveD);
}

}  // namespace
