// Kestrel CP/M run in kestrel-run as a user would: booted from its ROM (or
// the monitor), commands typed, and the disks checked afterwards with
// cpmtools through the repository's diskdefs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cpm_session.h"

namespace {

// The files a fresh copy of the system disk holds in user 0, in the lowercase "user:name" form
// that Files builds from cpmls.
const std::set<std::string> kSystemDisk{"0:args.com",   "0:files.com", "0:hello.com",
                                        "0:submit.com", "0:pip.com",   "0:stat.com"};

TEST_F(Cpm, BootsFromItsRomAndFromTheMonitor) {
  // Nothing but the sentinel is typed, so the run stops at the CCP's answer to ZZ.
  const std::string out = Session("");
  EXPECT_NE(Last.Out.find("Kestrel CP/M boot ROM: starting from drive 0 ...\r\nLoading CP/M ...\r\n"
                          "\r\nKestrel CP/M 2.2 compatible system\r\n"),
            std::string::npos)
      << Last.Out;
  // Session cuts the output at the first "A>", so an idle boot leaves exactly the prompt, the
  // echoed sentinel and its answer.
  EXPECT_EQ(out, "A>ZZ\r\nZZ?");

  // The monitor ROM boots instead. Its keys and stop text are written already escaped rather than
  // passed through Escaped, and the run ends at CP/M's first prompt.
  const TRun r = RunKestrel({"--rom", KESTREL_MONITOR_ROM, "--fdd0", "a.img", "--deterministic", "--type",
                             "B\\r", "--until-output", "\\r\\nA>", "--timeout", "240"},
                            Folder.Path());
  EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
  // The monitor's own load message must come before CP/M's loader, which shows the boot went
  // through the monitor.
  EXPECT_NE(r.Out.find("512 bytes loaded at 8000, starting.\r\nLoading CP/M ...\r\n"), std::string::npos)
      << r.Out;
}

TEST_F(Cpm, BuiltInCommandsOnBothDrivesAndUserAreas) {
  CopyIn("a.img", "IN.TXT", "Put here by cpmcp.\r\nSecond line.\r\n\x1a");
  // REN onto HELLO.COM must fail while PAGES.BIN exists. ERA *.* is answered N, so ONB.COM
  // survives. FIVE.COM is saved in user 5 and so is hidden again after USER 0.
  const std::string out = Session(
      "DIR\rTYPE IN.TXT\rSAVE 3 PAGES.COM\rREN PAGES.BIN=PAGES.COM\rREN PAGES.BIN=HELLO.COM\r"
      "ERA ARGS.COM\rDIR\rB:\rDIR\rSAVE 1 ONB.COM\rUSER 5\rSAVE 1 FIVE.COM\rDIR\rUSER 0\rDIR\rERA *.*\rN\r"
      "DIR\rA:\r");
  // The ERA prompt echoes the N, then the Return as "\r", then the CCP's own new line.
  for (const char* expected : {
           "A>DIR\r\nA: HELLO    COM : ARGS     COM : FILES    COM : SUBMIT   COM\r\n"
           "A: PIP      COM : STAT     COM : IN       TXT\r\n",
           "A>TYPE IN.TXT\r\nPut here by cpmcp.\r\nSecond line.\r\n\r\nA>",
           "A>REN PAGES.BIN=HELLO.COM\r\nFILE EXISTS\r\n",
           "A>DIR\r\nA: HELLO    COM : FILES    COM : SUBMIT   COM : PIP      COM\r\n"
           "A: STAT     COM : IN       TXT : PAGES    BIN\r\n",
           "A>B:\r\n\r\nB>DIR\r\nNO FILE\r\n",
           "B>USER 5\r\n\r\nB>SAVE 1 FIVE.COM\r\n\r\nB>DIR\r\nB: FIVE     COM\r\n",
           "B>USER 0\r\n\r\nB>DIR\r\nB: ONB      COM\r\n",
           "B>ERA *.*\r\nALL (Y/N)?N\r\r\nB>DIR\r\nB: ONB      COM\r\nB>A:\r\n\r\nA>ZZ",
       })
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n---\n" << out;
  // ARGS.COM is gone and PAGES.BIN is there, on the image as cpmtools reads it, not just as DIR
  // shows it.
  EXPECT_EQ(Files("a.img"), (std::set<std::string>{"0:files.com", "0:hello.com", "0:submit.com", "0:pip.com",
                                                   "0:stat.com", "0:in.txt", "0:pages.bin"}));
  // Each file sits in the user area it was saved from.
  EXPECT_EQ(Files("b.img"), (std::set<std::string>{"0:onb.com", "5:five.com"}));
  // SAVE counts 256-byte pages, so SAVE 3 gives 768 bytes, and the rename kept them.
  EXPECT_EQ(CopyOut("a.img", "PAGES.BIN").size(), 3u * 256);
  ExpectClean("a.img");
  ExpectClean("b.img");
}

TEST_F(Cpm, ProgramsGetTailAndFcbsAndTheWarmStartRestoresTheCcp) {
  // Lowercase input is uppercased in the tail. A drive prefix sets fcb1's drive byte to 02 for B:,
  // and *.C becomes eight "?" with C in the type. After FILES CCP returns, DIR and a load of HELLO
  // must still work.
  const std::string out = Session("ARGS B:ONE.TXT *.C\rargs new=old\rARGS\rFILES CCP\rDIR A:*.COM\rHELLO\r");
  for (const char* expected : {
           "A>ARGS B:ONE.TXT *.C\r\ntail=[ B:ONE.TXT *.C]\r\nfcb1=[02 ONE     TXT]\r\nfcb2=[00 ????????C  "
           "]\r\n",
           "A>args new=old\r\ntail=[ NEW=OLD]\r\nfcb1=[00 NEW        ]\r\nfcb2=[00 OLD        ]\r\n",
           "A>ARGS\r\ntail=[]\r\nfcb1=[00            ]\r\nfcb2=[00            ]\r\n",
           "A>FILES CCP\r\n\r\nA>DIR A:*.COM\r\nA: HELLO    COM : ARGS     COM : FILES    COM : SUBMIT   "
           "COM\r\n",
           "A>HELLO\r\nHello from Kestrel CP/M!\r\n",
       })
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n---\n" << out;
}

TEST_F(Cpm, LineEditingKeys) {
  // Backspace and DEL erase, Ctrl-X the line, Ctrl-U starts over on a new
  // line, Ctrl-R shows the line again.
  const std::string out = Session(
      "ARGS Q\x08R\x7fS\rXYZ\x18"
      "ARGS T\rHELLO\x15"
      "ARGS U\x12\r");
  EXPECT_NE(out.find("fcb1=[00 S          ]"), std::string::npos) << out;
  EXPECT_NE(out.find("fcb1=[00 T          ]"), std::string::npos) << out;
  // Traced: Backspace and DEL each drop one letter, leaving S. Ctrl-X drops XYZ, leaving ARGS T.
  // Ctrl-U after HELLO prints "#", a new line and two spaces. Ctrl-R prints "#" and the line ARGS
  // U again before Return runs it.
  EXPECT_NE(out.find("A>HELLO#\r\n  ARGS U#\r\n  ARGS U\r\ntail=[ U]"), std::string::npos) << out;
}

// The bytes FILES.COM writes into record n of BIG.DAT.
std::string BigRecord(unsigned n) {
  // Records 3, 300 and 799 are expected rewritten, and so is every record from 800 on, which are
  // the two records the random writes add.
  const bool rewritten = n == 3 || n == 300 || n == 799 || n >= 800;
  std::string record(128, '\0');
  // For example, record 300, byte 1: 300 + 7 + (300 >> 8 = 1) = 308, low byte 0x34, XOR 0x55 gives
  // 0x61.
  for (unsigned i = 0; i < 128; ++i) record[i] = char(uint8_t(n + i * 7 + (n >> 8)) ^ (rewritten ? 0x55 : 0));
  return record;
}

TEST_F(Cpm, FilesWrittenByACProgramReadBackWithCpmtools) {
  // A binary file of 24 records put on the disk by cpmcp.
  std::string binary;
  // The byte sum of IN.BIN, whose low 16 bits FILES SUM must print as four hex digits.
  unsigned sum = 0;
  for (unsigned i = 0; i < 24 * 128; ++i) {
    binary += char((i * 37 + i / 128) & 0xFF);
    sum += uint8_t(binary.back());
  }
  CopyIn("a.img", "IN.BIN", binary);
  const std::string out = Session("FILES\rFILES SUM IN.BIN\rTYPE NOTE.TXT\r");
  // The four lines must appear together and in this order.
  EXPECT_NE(out.find("BIG.DAT: 800 records written and read back in order\r\n"
                     "BIG.DAT: 802 records after random writes\r\n"
                     "SPARSE.DAT: zero fill, unwritten records and erase\r\n"
                     "FILES: ALL OK\r\n"),
            std::string::npos)
      << out;
  char line[64];
  std::snprintf(line, sizeof line, "IN.BIN: 24 records, sum %04X\r\n", sum & 0xFFFF);
  EXPECT_NE(out.find(line), std::string::npos) << line << out;
  EXPECT_NE(out.find("A>TYPE NOTE.TXT\r\nWritten by FILES.COM under Kestrel CP/M.\r\n\r\nA>"),
            std::string::npos);

  std::set<std::string> expected = kSystemDisk;
  expected.insert({"0:big.dat", "0:note.txt", "0:in.bin"});
  EXPECT_EQ(Files("a.img"), expected);
  std::string big;
  for (unsigned n = 0; n < 802; ++n) big += BigRecord(n);
  const std::string copied = CopyOut("a.img", "BIG.DAT");
  EXPECT_EQ(copied.size(), big.size());
  EXPECT_TRUE(copied == big) << "BIG.DAT differs";
  std::string note = "Written by FILES.COM under Kestrel CP/M.\r\n";
  // FILES.COM's note fills one record with 0x1A after the text, and cpmcp copies out the whole
  // record.
  note.resize(128, '\x1a');
  EXPECT_EQ(CopyOut("a.img", "NOTE.TXT"), note);
  ExpectClean("a.img");
}

TEST_F(Cpm, ErrorsAreReportedAndLoseNothing) {
  struct TCase {
    const char* Name;
    const char* Keys;
    const char* Shown;
    const char* DriveB;
    // A case with Preload 0 puts no extra file on the disk.
    size_t Preload = 0;  // bytes of a file put on first, so the disk fills fast
  };
  // The "no disk" case gives an empty DriveB, so Session passes no --fdd1, and Ctrl-C after the
  // error gets back to the CCP. The other error cases use the key X for this.
  const TCase cases[] = {
      {"disk full", "FILES FULL\r", "close: 0\r\n", "b.img", 660 * 1024},
      {"directory full", "FILES DIR\r", "directory full after 122 files\r\n", "b.img"},
      {"missing file", "TYPE NOPE.TXT\rERA NOPE.*\rREN NEW.COM=NOPE.COM\rNOPE\r",
       "A>TYPE NOPE.TXT\r\nNO FILE\r\nA>ERA NOPE.*\r\nNO FILE\r\nA>REN NEW.COM=NOPE.COM\r\nNO FILE\r\n"
       "A>NOPE\r\nNOPE?",
       "b.img"},
      {"read-only file", "FILES LOCK HELLO.COM\rX", "Bdos Err On A: File R/O\r\nA>", "b.img"},
      {"read-only drive", "FILES PROTECT\rX", "Bdos Err On A: R/O\r\nA>", "b.img"},
      {"no disk", "B:\r\x03", "A>B:\r\n\r\nBdos Err On B: Bad Sector\r\nA>", ""},
      {"no such drive", "C:\rX", "A>C:\r\n\r\nBdos Err On C: Select\r\nA>", "b.img"},
  };
  const std::string hello = CopyOut("a.img", "HELLO.COM");
  ASSERT_FALSE(hello.empty());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from a fresh system disk, so files written by one case do not reach the
    // next. b.img is not reset.
    std::filesystem::copy_file(KESTREL_CPM_DISK, Folder.File("a.img"),
                               std::filesystem::copy_options::overwrite_existing);
    if (c.Preload) {
      // About 660 KB of the 720 KB disk is taken up before FILES FULL runs.
      CopyIn("a.img", "PRELOAD.DAT", std::string(c.Preload, 'P'));
    }
    const std::string out = Session(c.Keys, c.DriveB);
    EXPECT_NE(out.find(c.Shown), std::string::npos) << out;
    EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
    const std::set<std::string> files = Files("a.img");
    // Whatever failed, the system files stay and HELLO.COM keeps its bytes.
    for (const std::string& f : kSystemDisk) EXPECT_EQ(files.count(f), 1u) << f;
    EXPECT_EQ(CopyOut("a.img", "HELLO.COM"), hello);
    if (c.Preload) {
      EXPECT_TRUE(CopyOut("a.img", "PRELOAD.DAT") == std::string(c.Preload, 'P'));
    }
    ExpectClean("a.img");
    if (std::string(c.Name) == "disk full") {
      std::smatch m;
      // The run reports how many records went out before code 2. FILL.DAT must hold exactly that
      // many 128-byte records, so no record written before the error is lost.
      ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(disk full: code 2 after (\d+) records)"))) << out;
      EXPECT_EQ(CopyOut("a.img", "FILL.DAT").size(), std::stoul(m[1]) * 128);
    }
    if (std::string(c.Name) == "directory full") {
      // The six system files plus the 122 files that fit before the directory filled make 128.
      EXPECT_EQ(files.size(), 128u);
    }
  }
}

// A read-only image in drive B: is a write-protected disk. Every way of
// writing to it (a directory change, a new file, a record of an open file)
// ends in the BDOS's R/O error, a key goes back to the CCP, and the image
// stays byte for byte as it was.
TEST_F(Cpm, WriteProtectedDiskGivesRoAndKeepsItsFiles) {
  std::string keep = "Kept on a protected disk.\r\n";
  // Exactly 128 bytes, one whole record.
  keep.resize(128, '\x1a');  // one whole record, so that cpmcp copies out all of it
  CopyIn("b.img", "KEEP.TXT", keep);
  CopyIn("b.img", "DATA.BIN", std::string(5000, 'D'));
  // A read-only image file stands for a write-protected disk. Its bytes are kept so the image can
  // be compared byte for byte afterwards.
  ASSERT_EQ(Shell("chmod 0444 b.img"), "");
  const std::string before = Folder.Read("b.img");
  const std::string out = Session(
      "SAVE 1 B:NEW.COM\rXERA B:KEEP.TXT\rXREN B:OTHER.TXT=B:KEEP.TXT\rXFILES POKE B:KEEP.TXT\rX"
      "B:\rERA *.*\rY\rXDIR\rTYPE KEEP.TXT\rA:\rSAVE 1 OK.COM\rDIR OK.COM\r");
  for (const char* expected : {
           "A>SAVE 1 B:NEW.COM\r\n\r\nBdos Err On B: R/O\r\nA>",
           "A>ERA B:KEEP.TXT\r\n\r\nBdos Err On B: R/O\r\nA>",
           "A>REN B:OTHER.TXT=B:KEEP.TXT\r\n\r\nBdos Err On B: R/O\r\nA>",
           "A>FILES POKE B:KEEP.TXT\r\n\r\nBdos Err On B: R/O\r\nA>",
           "B>ERA *.*\r\nALL (Y/N)?Y\r\r\nBdos Err On B: R/O\r\nB>",
           "B>DIR\r\nB: KEEP     TXT : DATA     BIN\r\nB>TYPE KEEP.TXT\r\nKept on a protected disk.\r\n",
           "A>SAVE 1 OK.COM\r\n\r\nA>DIR OK.COM\r\nA: OK       COM\r\n",
       })
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n---\n" << out;
  // No FILES run may report that it wrote a record.
  EXPECT_EQ(out.find("written"), std::string::npos) << out;
  EXPECT_TRUE(Folder.Read("b.img") == before) << "the protected image changed";
  EXPECT_EQ(Files("b.img"), (std::set<std::string>{"0:keep.txt", "0:data.bin"}));
  ExpectClean("a.img");

  // The same disk made writable takes the record FILES POKE writes.
  ASSERT_EQ(Shell("chmod 0644 b.img"), "");
  // Once chmod makes the image writable again, the same command succeeds, and KEEP.TXT's one
  // record becomes 128 'X' bytes.
  const std::string writable = Session("FILES POKE B:KEEP.TXT\r");
  EXPECT_NE(writable.find("B:KEEP.TXT: first record written, code 0\r\nclose: 0\r\n"), std::string::npos)
      << writable;
  EXPECT_EQ(CopyOut("b.img", "KEEP.TXT"), std::string(128, 'X'));
}

TEST_F(Cpm, SubmitFileRunsItsLinesInOrder) {
  // $$$.SUB holds one line per record, the last line first.
  std::string sub;
  for (const std::string line : {"DIR S.COM", "SAVE 1 S.COM", "HELLO"}) {
    // Byte 0 of each record is the line's length, the text follows, and NULs fill the rest.
    std::string record(128, '\0');
    record[0] = char(line.size());
    line.copy(&record[1], line.size());
    sub += record;
  }
  CopyIn("a.img", "$$$.SUB", sub);
  // A key typed meanwhile would stop the batch: nothing is typed.
  const std::string out = Session("", "b.img", {}, "A: S        COM\r\nA>");
  EXPECT_NE(out.find("A>HELLO\r\nHello from Kestrel CP/M!\r\n\r\nA>SAVE 1 S.COM\r\n\r\nA>DIR S.COM\r\n"
                     "A: S        COM\r\nA>"),
            std::string::npos)
      << out;
  std::set<std::string> expected = kSystemDisk;
  expected.insert("0:s.com");
  EXPECT_EQ(Files("a.img"), expected);
}

TEST(CpmDemoFolder, ItsSettingsBootCpmWithTheSystemAndABlankDisk) {
  // A copy, as CP/M may write to its disks.
  TScratchFolder folder;
  // RunKestrel gets no --rom or drive options here, so what boots comes from the files copied into
  // the folder.
  for (const char* name : {"Kestrel.xml", "cpmrom.bin", "cpm.img", "blank.img"})
    std::filesystem::copy_file(std::filesystem::path(KESTREL_CPM_DEMO_DIR) / name, folder.File(name));
  const TRun r = RunKestrel({"--type", Escaped("DIR\rB:\rDIR\rA:\r" + kSentinel), "--until-output",
                             Escaped(kSentinelAnswer), "--deterministic", "--timeout", "240"},
                            folder.Path());
  EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
  EXPECT_NE(r.Out.find("A>DIR\r\nA: HELLO    COM : ARGS     COM : FILES    COM : SUBMIT   "
                       "COM\r\nA: PIP      COM : STAT     COM\r\nA>B:\r\n\r\nB>DIR\r\nNO FILE"),
            std::string::npos)
      << r.Out;
}

TEST_F(Cpm, SubmitMakesTheBatchWithItsArguments) {
  // $1 becomes XY, $2 becomes 7, $3 is empty, and $$ gives one $. That makes the tail " $ 7 ",
  // with the trailing blank that stood before the empty $3.
  CopyIn("a.img", "BATCH.SUB", "HELLO\r\nSAVE 1 $1.COM\r\nDIR $1.COM\r\nARGS $$ $2 $3\r\n\x1a");
  const std::string out = Session("SUBMIT BATCH XY 7\r", "b.img", {}, "fcb2=");
  EXPECT_NE(
      out.find("A>SUBMIT BATCH XY 7\r\n\r\nA>HELLO\r\nHello from Kestrel CP/M!\r\n\r\nA>SAVE 1 XY.COM\r\n"
               "\r\nA>DIR XY.COM\r\nA: XY       COM\r\nA>ARGS $ 7 \r\ntail=[ $ 7 ]"),
      std::string::npos)
      << out;
  // No $$$.SUB is left on the disk once the batch has run.
  EXPECT_EQ(Files("a.img").count("0:$$$.sub"), 0u);
}

TEST_F(Cpm, DriveBTakesA144MegabyteDisk) {
  // 1474560 bytes = 2 × 80 × 18 × 512, the geometry passed with --fdd1-geometry.
  Shell("truncate -s 1474560 big.img && mkfs.cpm -f kestrel-1440k big.img");
  ASSERT_EQ(Status, 0);
  const std::string out =
      Session("B:\rSAVE 40 BIG.COM\rDIR\rA:\r", "big.img", {"--fdd1-geometry", "2,80,18,512"});
  EXPECT_NE(out.find("B>DIR\r\nB: BIG      COM\r\n"), std::string::npos) << out;
  EXPECT_EQ(Files("big.img", "kestrel-1440k"), (std::set<std::string>{"0:big.com"}));
  const std::string listing = Shell("cpmls -l -f kestrel-1440k big.img");
  // SAVE 40 writes 40 pages of 256 bytes, so cpmls -l shows 10240 bytes.
  EXPECT_NE(listing.find(" 10240 "), std::string::npos) << listing;
  ExpectClean("big.img", "kestrel-1440k");
}

}  // namespace
