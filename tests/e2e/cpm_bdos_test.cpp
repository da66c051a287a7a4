// CP/M end-to-end: the BDOS and the BIOS's disk side against programs of our
// own that do what real CP/M programs do to them (cpm_programs/*.s).

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "cpm_session.h"

namespace {

// The 720 KB disk: two system tracks of 36 records, then the directory's
// 128 entries in blocks 0 and 1 of 2 KB.
constexpr size_t kDirectory = 2 * 36 * 128;
constexpr size_t kDataArea = kDirectory + 4096;
constexpr size_t kBlockBytes = 2048;

class CpmBdos : public Cpm {
 protected:
  void CopyProgram(const std::string& name) {
    CopyIn("a.img", name, Folder.Read((std::filesystem::path(KESTREL_CPM_TEST_PROGRAMS) / name).string()));
  }

  // The offset in the image of the first directory entry of user 0 named
  // `name` (11 characters as in the FCB), or npos.
  size_t EntryAt(const std::string& image, const std::string& name) {
    const std::string bytes = Folder.Read(image);
    for (size_t at = kDirectory; at < kDataArea; at += 32) {
      if (bytes[at] != 0) continue;
      bool same = true;
      for (size_t i = 0; i < 11; ++i) same = same && (uint8_t(bytes[at + 1 + i]) & 0x7F) == uint8_t(name[i]);
      if (same) return at;
    }
    return std::string::npos;
  }

  std::string Entry(const std::string& image, const std::string& name) {
    const size_t at = EntryAt(image, name);
    return at == std::string::npos ? std::string() : Folder.Read(image).substr(at, 32);
  }

  static unsigned Block(const std::string& entry, unsigned slot) {
    return uint8_t(entry[16 + 2 * slot]) | uint8_t(entry[17 + 2 * slot]) << 8;
  }
};

TEST_F(CpmBdos, OpenAndMakeIgnoreTheModuleByteTheProgramLeft) {
  CopyProgram("MODULE.COM");
  const std::string out = Session("MODULE\rDIR MADE*.TMP\r");
  // Make, write, close for each file; then open, read and the byte read,
  // once for each value left in the module byte.
  EXPECT_NE(out.find("A>MODULE\r\n00 00 00 00 00 00 00 00 K 00 00 K 00 00 K \r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("A>DIR MADE*.TMP\r\nA: MADE1    TMP : MADE2    TMP\r\n"), std::string::npos) << out;
  for (const char* name : {"MADE1   TMP", "MADE2   TMP"}) {
    const std::string entry = Entry("a.img", name);
    ASSERT_EQ(entry.size(), 32u) << name;
    EXPECT_EQ(entry[12], 0) << name;
    EXPECT_EQ(entry[14], 0) << name;
    EXPECT_EQ(entry[15], 1) << name;
  }
  EXPECT_EQ(CopyOut("a.img", "MADE2.TMP"), std::string(128, 'K'));
  ExpectClean("a.img");
}

TEST_F(CpmBdos, ErrorsGoThroughTheVectorsAProgramPatched) {
  CopyProgram("VECTORS.COM");
  std::map<std::string, std::string> before;
  for (const std::string& file : Files("a.img")) before[file] = CopyOut("a.img", file.substr(2));
  // After the warm start the BDOS is loaded again, with its own handlers:
  // selecting P: reports and waits for a key, which restarts.
  const std::string out = Session("VECTORS\rP:\r ");
  EXPECT_NE(out.find("A>VECTORS\r\nSEL FF RO FF FRO FF BAD 00 BAD 00 DONE\r\nA>"), std::string::npos) << out;
  EXPECT_NE(out.find("A>P:\r\n\r\nBdos Err On P: Select"), std::string::npos) << out;
  // The record written through a block past the end is a bad sector too
  // and touched no file.
  for (const auto& [file, content] : before) EXPECT_EQ(CopyOut("a.img", file.substr(2)), content) << file;
  EXPECT_EQ(Entry("a.img", "PASTEND TMP"), "");
  const std::string ro = Entry("a.img", "RO      TMP");
  ASSERT_EQ(ro.size(), 32u);
  EXPECT_TRUE(uint8_t(ro[9]) & 0x80);
  ExpectClean("a.img");
}

TEST_F(CpmBdos, CloseRefusesBlocksPastTheEndOrOfAnotherFile) {
  CopyProgram("CLOSE.COM");
  const std::string hello = CopyOut("a.img", "HELLO.COM");
  const std::string out = Session("CLOSE\r");
  // Past the end, HELLO.COM's, twice in the FCB, good, replacing one.
  EXPECT_NE(out.find("A>CLOSE\r\nFF FF FF 00 FF \r\n"), std::string::npos) << out;
  const std::string entry = Entry("a.img", "CL      TMP");
  ASSERT_EQ(entry.size(), 32u);
  EXPECT_EQ(entry[15], 1);
  EXPECT_NE(Block(entry, 0), 0u);
  for (unsigned slot = 1; slot < 8; ++slot) EXPECT_EQ(Block(entry, slot), 0u) << slot;
  EXPECT_EQ(CopyOut("a.img", "CL.TMP"), std::string(128, 'C'));
  EXPECT_EQ(CopyOut("a.img", "HELLO.COM"), hello);
  ExpectClean("a.img");
}

TEST_F(CpmBdos, RecordsStayInsideTheDisk) {
  CopyProgram("BIOSTRK.COM");
  CopyIn("a.img", "VICTIM.DAT", std::string(kBlockBytes, 'V'));
  CopyIn("a.img", "BAD.DAT", std::string(128, 'B'));
  // BAD.DAT's block moved 4096 blocks past VICTIM.DAT's, where a record
  // number kept in 16 bits would land on it again.
  const size_t bad = EntryAt("a.img", "BAD     DAT");
  const std::string victim = Entry("a.img", "VICTIM  DAT");
  ASSERT_NE(bad, std::string::npos);
  ASSERT_EQ(victim.size(), 32u);
  std::string image = Folder.Read("a.img");
  const unsigned pastEnd = Block(victim, 0) + 4096;
  image[bad + 16] = char(pastEnd & 0xFF);
  image[bad + 17] = char(pastEnd >> 8);
  Folder.Write("a.img", image);

  // The BIOS: write and read on track 258 fail, track 2 holds the
  // directory still. TYPE reports the bad sector (a key goes on) and shows
  // none of VICTIM.DAT.
  const std::string out = Session("BIOSTRK\rTYPE BAD.DAT\r ERA BAD.DAT\rDIR *.DAT\r");
  EXPECT_NE(out.find("A>BIOSTRK\r\n01 01 00 00 \r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("A>TYPE BAD.DAT\r\n\r\nBdos Err On A: Bad Sector"), std::string::npos) << out;
  EXPECT_EQ(out.find("VVVV"), std::string::npos) << out;
  EXPECT_NE(out.find("A>DIR *.DAT\r\nA: VICTIM   DAT\r\n"), std::string::npos) << out;
  EXPECT_EQ(CopyOut("a.img", "VICTIM.DAT"), std::string(kBlockBytes, 'V'));
  ExpectClean("a.img");
}

}  // namespace
