// CP/M end-to-end: tools.

#include <cctype>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cpm_session.h"

namespace {

// Bytes that differ from record to record, so a record out of place shows.
std::string Pattern(size_t size, unsigned seed) {
  // Each 128-byte record gets an extra offset of 7 per record index, so equal positions in
  // neighbouring records hold different bytes: with seed 1, byte 0 is 1 and byte 128 is (3968 + 7
  // + 1) & 0xFF = 136.
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 31 + i / 128 * 7 + seed) & 0xFF);
  return bytes;
}

std::string Record(std::string text, char fill = '\x1a') {
  // Rounds up to whole 128-byte records and pads with `fill`: 9 bytes become 128, 128 stay 128,
  // and an empty text stays empty.
  text.resize((text.size() + 127) / 128 * 128, fill);
  return text;
}

// CP/M files are whole records: a copy is the original and the rest of its
// last record.
void ExpectCopied(const std::string& copy, const std::string& original, const std::string& name) {
  // For example, 70000 bytes make (70000 + 127) / 128 = 547 records, so the copy must be 70016
  // bytes long.
  EXPECT_EQ(copy.size(), (original.size() + 127) / 128 * 128) << name;
  // Only the original's length is compared, so whatever pads the last record is not checked.
  EXPECT_TRUE(copy.compare(0, original.size(), original) == 0) << name << " differs";
}

void ExpectShown(const std::string& out, const std::vector<std::string>& expected) {
  // Each piece only has to appear somewhere in the output, in any order; a failure prints the
  // missing piece and the whole output.
  for (const std::string& e : expected) EXPECT_NE(out.find(e), std::string::npos) << e << "\n---\n" << out;
}

class CpmTools : public Cpm {
 protected:
  // The free kilobytes fsck.cpm counts on an image.
  unsigned FreeKilobytes(const std::string& image, const std::string& format, unsigned blockKb) {
    // The block count is read from the first "N/M blocks" in the report; free space is taken as M
    // minus N, times the block size: "300/355 blocks" with 2 KB blocks gives 110.
    const std::string report = Shell("fsck.cpm -n -f " + format + " " + image);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(report, m, std::regex(R"((\d+)/(\d+) blocks)"))) << report;
    // With no match the EXPECT above has already failed and 0 is returned.
    return m.empty() ? 0 : (std::stoul(m[2]) - std::stoul(m[1])) * blockKb;
  }
};

TEST_F(CpmTools, PipCopiesJoinsAndTypesFiles) {
  const std::string big = Pattern(70000, 1);  // more than PIP's buffer holds: two passes
  CopyIn("a.img", "BIG.BIN", big);
  CopyIn("a.img", "T1.TXT",
         "Line one\r\nLine two\r\n\x1a"
         "after the end");
  CopyIn("a.img", "T2.TXT", "Third\r\n\x1a");
  // Keys end in CR. TYPED.TXT is typed at the console and ended by ^Z, so "ignored" never reaches
  // the file. A bare PIP gives a '*' prompt for one command per line, and an empty line leaves it.
  const std::string out = Session(
      "PIP B:=A:*.COM\rPIP B:=BIG.BIN[V]\rPIP ALL.TXT=T1.TXT,T2.TXT\rPIP CON:=T1.TXT\r"
      "PIP TYPED.TXT=CON:\rtyped line\rlast\x1aignored\rPIP COPY.TXT=T1.TXT\r"
      "PIP\rB:T2.TXT=T2.TXT\r\rTYPE ALL.TXT\r");
  // Each piece runs from the echoed command to the next prompt, so the whole answer of that
  // command is checked.
  ExpectShown(out, {
                       "A>PIP B:=A:*.COM\r\nCOPYING -\r\nHELLO.COM\r\nARGS.COM\r\nFILES.COM\r\nSUBMIT.COM\r\n"
                       "PIP.COM\r\nSTAT.COM\r\n\r\nA>",
                       "A>PIP B:=BIG.BIN[V]\r\nCOPYING -\r\nBIG.BIN\r\n\r\nA>",
                       "A>PIP ALL.TXT=T1.TXT,T2.TXT\r\n\r\nA>",
                       "A>PIP CON:=T1.TXT\r\nLine one\r\nLine two\r\n\r\nA>",
                       "A>PIP\r\n*B:T2.TXT=T2.TXT\r\n*\r\n\r\nA>",
                       "A>TYPE ALL.TXT\r\nLine one\r\nLine two\r\nThird\r\n\r\nA>",
                   });

  // Names are compared as "user:lowercase name".
  std::set<std::string> onB{"0:big.bin", "0:t2.txt"};
  for (const char* name : {"HELLO.COM", "ARGS.COM", "FILES.COM", "SUBMIT.COM", "PIP.COM", "STAT.COM"}) {
    ExpectCopied(CopyOut("b.img", name), CopyOut("a.img", name), name);
    std::string lower = name;
    for (char& c : lower) c = char(std::tolower(c));
    onB.insert("0:" + lower);
  }
  // The set must match exactly: nothing else may be left on B:.
  EXPECT_EQ(Files("b.img"), onB);
  ExpectCopied(CopyOut("b.img", "BIG.BIN"), big, "BIG.BIN");
  // Joined and typed text ends at the first ^Z; a file alone is copied whole.
  EXPECT_EQ(CopyOut("a.img", "ALL.TXT"), Record("Line one\r\nLine two\r\nThird\r\n\x1a"));
  // The typed CRs are stored as CR LF, and the file ends at the ^Z; padding to one record follows.
  EXPECT_EQ(CopyOut("a.img", "TYPED.TXT"), Record("typed line\r\nlast\x1a"));
  // T1.TXT copied alone keeps "after the end", the bytes past its ^Z.
  ExpectCopied(CopyOut("a.img", "COPY.TXT"), CopyOut("a.img", "T1.TXT"), "COPY.TXT");
  ExpectCopied(CopyOut("b.img", "T2.TXT"), CopyOut("a.img", "T2.TXT"), "B:T2.TXT");
  ExpectClean("a.img");
  ExpectClean("b.img");
}

TEST_F(CpmTools, PipErrorsLeaveEveryDestinationAsItWas) {
  // A: keeps 20 free blocks, less than B:SRC.BIN needs; B:'s directory is
  // full (SRC.BIN's 4 entries and 124 small files).
  CopyIn("a.img", "OLD.BIN", Pattern(2048, 2));
  CopyIn("a.img", "KEEP.TXT", Record("Kept.\r\n\x1a"));
  CopyIn("a.img", "T2.TXT", Record("Third\r\n\x1a"));
  // KEEP.TXT becomes read-only on the disk, so the first PIP onto it must be refused.
  Shell("cpmchattr -f kestrel-720k a.img r 0:keep.txt");
  const unsigned freeKb = FreeKilobytes("a.img", "kestrel-720k", 2);
  // PAD.BIN leaves exactly 40 KB, that is 20 blocks of 2 KB, free: with 300 KB free, PAD.BIN takes
  // 260 KB. The 60 KB SRC.BIN cannot fit.
  CopyIn("a.img", "PAD.BIN", std::string((freeKb - 40) * 1024, 'P'));
  CopyIn("b.img", "SRC.BIN", Pattern(60 * 1024, 3));
  std::string fillers;
  for (int i = 0; i < 124; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.dat", i);
    Folder.Write(name, "x");
    fillers += std::string(" ") + name;
  }
  // cpmcp copies the fillers in one call; any output from it counts as a failure and stops the
  // test.
  ASSERT_EQ(Shell("cpmcp -f kestrel-720k b.img" + fillers + " 0:"), "");
  const std::string oldBin = CopyOut("a.img", "OLD.BIN");
  // The whole image of B: is kept, so any write to it, even in the directory, shows.
  const std::string bBefore = Folder.Read("b.img");

  struct TCase {
    const char* Typed;
    const char* Answer;
  };
  const TCase cases[] = {
      {"PIP OLD.BIN=B:SRC.BIN", "DISK FULL: A:OLD.BIN"},
      {"PIP OLD.BIN=B:SRC.BIN[V]", "DISK FULL: A:OLD.BIN"},
      {"PIP KEEP.TXT=T2.TXT", "DESTINATION IS R/O: A:KEEP.TXT"},
      {"PIP B:=T2.TXT", "COPYING -\r\nT2.TXT\r\nDIRECTORY FULL: B:T2.TXT"},
      {"PIP B:=NOPE.*", "NO FILE: A:NOPE.???"},
      {"PIP NEW.TXT=T2.TXT,NOPE.TXT", "NO FILE: A:NOPE.TXT"},
      {"PIP NEW.TXT", "INVALID FORMAT"},
      {"PIP NEW.TXT=T2.TXT[Q]", "INVALID FORMAT"},
      {"PIP NEW.TXT=,T2.TXT", "INVALID FORMAT"},
      {"PIP *.TXT=T2.TXT", "INVALID DESTINATION"},
      {"PIP B:=CON:", "INVALID SOURCE"},
      {"PIP NEW.TXT=LST:", "INVALID SOURCE"},
  };
  std::string keys;
  // All the cases are typed in one session, in the order of the table.
  for (const TCase& c : cases) keys += std::string(c.Typed) + "\r";
  // Last: [W] replaces the read-only file.
  const std::string out = Session(keys + "PIP KEEP.TXT=T2.TXT[W]\r");
  // The answer must sit between the echoed command and the next prompt, with nothing else in
  // between.
  for (const TCase& c : cases)
    EXPECT_NE(out.find("A>" + std::string(c.Typed) + "\r\n" + c.Answer + "\r\n\r\nA>"), std::string::npos)
        << c.Typed << "\n---\n"
        << out;
  EXPECT_NE(out.find("A>PIP KEEP.TXT=T2.TXT[W]\r\n\r\nA>"), std::string::npos) << out;

  std::set<std::string> expected{"0:args.com", "0:files.com", "0:hello.com", "0:submit.com", "0:pip.com",
                                 "0:stat.com", "0:old.bin",   "0:keep.txt",  "0:t2.txt",     "0:pad.bin"};
  EXPECT_EQ(Files("a.img"), expected);  // no NAME.$$$ left, no NEW.TXT
  EXPECT_TRUE(CopyOut("a.img", "OLD.BIN") == oldBin);
  // Only the [W] copy could have written this, as the earlier copy onto KEEP.TXT was refused.
  EXPECT_EQ(CopyOut("a.img", "KEEP.TXT"), Record("Third\r\n\x1a"));
  // After the [W] copy the file is listed as writable again.
  EXPECT_NE(Shell("cpmls -l -f kestrel-720k a.img keep.txt").find("-rw-rw-rw-"), std::string::npos);
  // Still exactly 40 KB free: the failed 60 KB copies gave back every block they took.
  EXPECT_EQ(FreeKilobytes("a.img", "kestrel-720k", 2), 40u);
  EXPECT_TRUE(Folder.Read("b.img") == bBefore) << "B: changed";
  ExpectClean("a.img");
}

TEST_F(CpmTools, StatShowsSpaceSizesDrivesAndUsersAndSetsAttributes) {
  // B: is a 1.44 MB disk: 4 KB blocks, two logical extents to an entry.
  Shell("truncate -s 1474560 big.img && mkfs.cpm -f kestrel-1440k big.img");
  // 70000 bytes are 547 records and 18 blocks of 4 KB, that is 72k. At 256 records to a directory
  // entry they need 3 entries, as STAT's Ext column shows.
  Folder.Write("in.bin", Pattern(70000, 4));
  Folder.Write("u3.txt", "user 3");
  // The second copy puts U3.TXT under user 3, which STAT B:USR: lists as an active user.
  ASSERT_EQ(
      Shell("cpmcp -f kestrel-1440k big.img in.bin 0:BIG.BIN && cpmcp -f kestrel-1440k big.img u3.txt 3:"),
      "");
  // Formatted like STAT's "Space: NNNk", from the 2 KB blocks of A: and the 4 KB blocks of B:.
  const std::string spaceA = std::to_string(FreeKilobytes("a.img", "kestrel-720k", 2)) + "k\r\n";
  const std::string spaceB = std::to_string(FreeKilobytes("big.img", "kestrel-1440k", 4)) + "k\r\n";
  const std::string out = Session(
      "STAT\rDIR B:\rSTAT\rSTAT B:\rSTAT B:*.*\rSTAT B:BIG.BIN $R/O\rSTAT B:*.BIN $SYS\rDIR B:\r"
      "STAT B:*.*\rSTAT B:BIG.BIN $DIR\rSTAT B:DSK:\rDIR B:\rSTAT DSK:\rSTAT B:USR:\rSTAT USR:\r"
      "STAT B:NONE.*\rSTAT *.* $ARC\rSTAT B:=R/O\rSTAT A: B:\r",
      "big.img", {"--fdd1-geometry", "2,80,18,512"});
  // The first STAT runs before B: is touched and shows A: only. The drive figures follow from the
  // geometry: 18 sectors of 512 bytes are 72 records a track; 1440 KB less two reserved tracks (18
  // KB) is 1422 KB, so 355 blocks of 4 KB, that is 1420 KB or 11360 records. On A: it is 36
  // records a track and 355 blocks of 2 KB, 710 KB.
  ExpectShown(out,
              {
                  "A>STAT\r\nA: R/W, Space: " + spaceA + "\r\nA>DIR B:",
                  "A>STAT\r\nA: R/W, Space: " + spaceA + "B: R/W, Space: " + spaceB + "\r\nA>",
                  "A>STAT B:\r\nBytes Remaining On B: " + spaceB,
                  "A>STAT B:*.*\r\n Recs  Bytes  Ext Acc\r\n  547    72k    3 R/W B:BIG.BIN\r\n"
                  "Bytes Remaining On B: " +
                      spaceB,
                  "A>STAT B:BIG.BIN $R/O\r\nB:BIG.BIN set to R/O\r\n",
                  "A>STAT B:*.BIN $SYS\r\nB:BIG.BIN set to SYS\r\n\r\nA>DIR B:\r\nNO FILE\r\n",
                  "  547    72k    3 R/O (B:BIG.BIN)\r\n",
                  "A>STAT B:BIG.BIN $DIR\r\nB:BIG.BIN set to DIR\r\n",
                  "A>STAT B:DSK:\r\n      B: Drive Characteristics\r\n 11360: 128 Byte Record Capacity\r\n"
                  "  1420: Kilobyte Drive Capacity\r\n   256: 32 Byte Directory Entries\r\n"
                  "   256: Checked Directory Entries\r\n   256: Records/Extent\r\n"
                  "    32: Records/Block\r\n    72: Sectors/Track\r\n     2: Reserved Tracks\r\n\r\nA>",
                  "A>STAT DSK:\r\n      A: Drive Characteristics\r\n  5680: 128 Byte Record Capacity\r\n"
                  "   710: Kilobyte Drive Capacity\r\n   128: 32 Byte Directory Entries\r\n"
                  "   128: Checked Directory Entries\r\n   128: Records/Extent\r\n"
                  "    16: Records/Block\r\n    36: Sectors/Track\r\n     2: Reserved Tracks\r\n"
                  "      B: Drive Characteristics\r\n",
                  "A>STAT B:USR:\r\nActive User : 0\r\nActive Files: 0 3\r\n\r\nA>",
                  "A>STAT USR:\r\nActive User : 0\r\nActive Files: 0\r\n\r\nA>",
                  "A>STAT B:NONE.*\r\nFile Not Found\r\n",
                  "A>STAT *.* $ARC\r\nInvalid Option: $ARC\r\n",
                  "A>STAT B:=R/O\r\nInvalid File Name: B:=R/O\r\n",
                  "A>STAT A: B:\r\nInvalid Command: B:\r\n",
              });
  // The attributes are on the disk: read-only kept, shown by DIR again.
  EXPECT_NE(Shell("cpmls -l -f kestrel-1440k big.img big.bin").find("-r--r--r--"), std::string::npos);
  EXPECT_NE(Shell("cpmls -A -f kestrel-1440k big.img").find("--------- big.bin"), std::string::npos);
  ExpectClean("big.img", "kestrel-1440k");
}

}  // namespace
