// The boot monitor and the demo boot disk, run in kestrel-run as a user
// would: keys typed at the terminal, the terminal's output checked.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "kestrel_process.h"
#include "run_options.h"
#include "scratch_folder.h"

namespace {

const std::string kBanner = "Kestrel Z180 Monitor 1.0\r\nRAM 64 KB. Type ? for help.\r\n> ";
// Typed last in a session: its answer is unique and ends the run.
const std::string kSentinel = "I 0100\r";
const std::string kSentinelAnswer = "Port 0100: FF\r\n";

class Monitor : public ::testing::Test {
 protected:
  // Types `keys` and then the sentinel at the monitor; returns the output
  // after the banner (the first prompt included) up to the sentinel's answer.
  std::string Session(const std::string& keys, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{
        "--rom",          KESTREL_MONITOR_ROM,      "--type",    Escaped(keys + kSentinel),
        "--until-output", Escaped(kSentinelAnswer), "--timeout", "240"};
    args.insert(args.end(), extra.begin(), extra.end());
    Last = RunKestrel(args, Folder.Path());
    EXPECT_EQ(Last.ExitCode, ExitStopped) << Last.Err << Last.Out;
    const size_t start = Last.Out.find("Kestrel Z180 Monitor");
    if (start == std::string::npos) return Last.Out;
    const size_t prompt = Last.Out.find("> ", start);
    return Last.Out.substr(prompt);
  }

  TScratchFolder Folder;
  TRun Last;
};

TEST_F(Monitor, GreetsClearsTheScreenAndExplainsItsCommands) {
  const std::string out = Session("?\r");
  EXPECT_EQ(Last.Out.rfind("\f\r" + kBanner, 0), 0u) << Last.Out;
  for (const char* line : {"  D [from [to]]    dump memory\r\n", "  E addr [bb ...]  edit memory",
                           "  F from to bb     fill memory\r\n", "  M from to dest   move memory\r\n",
                           "  G addr           go", "  L                load Intel HEX\r\n",
                           "  I port           read a port\r\n", "  O port bb        write a port\r\n",
                           "  T                tick counter", "  X                MMU mapping\r\n",
                           "  B                boot from drive 0\r\n", "  ? or H           this help\r\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  EXPECT_NE(Session("h\r").find("  ? or H           this help\r\n"), std::string::npos);
}

TEST_F(Monitor, EditFillAndMoveShowInTheDump) {
  // The second and third moves overlap their source, upwards and downwards.
  const std::string out = Session(
      "E 8000 48 65 6C 6C 6F\rF 8010 8017 AA\rM 8000 8004 8012\rM 8012 8016 8013\rM 8013 8017 8011\r"
      "D 8000 801F\r");
  EXPECT_NE(out.find("> D 8000 801F\r\n"
                     "8000  48 65 6C 6C 6F 00 00 00 00 00 00 00 00 00 00 00  Hello...........\r\n"
                     "8010  AA 48 65 6C 6C 6F 6C 6F 00 00 00 00 00 00 00 00  .Hellolo........\r\n"
                     "> "),
            std::string::npos)
      << out;
}

TEST_F(Monitor, DumpDefaultsToPagesAndGoesOn) {
  const std::string out = Session("E 80FF 7E\rD 8000\rD\rD 8005 8007\r");
  // 256 bytes from 8000, then the next 256 from 8100, then a short line.
  EXPECT_NE(out.find("80F0  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 7E  ...............~\r\n> D\r\n"
                     "8100  00"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("81F0  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ................\r\n> "),
            std::string::npos);
  EXPECT_NE(out.find("8005  00 00 00" + std::string(13 * 3, ' ') + "  ...\r\n"), std::string::npos) << out;
}

TEST_F(Monitor, StepByStepEditKeepsGoesBackAndWarnsAboutTheRom) {
  const std::string out = Session("E 9000\r12\r\r-\rzz\r34\r.\rD 9000 9002\rE 0000\r55\r.\r");
  EXPECT_NE(out.find("> E 9000\r\n9000 00 12\r\n9001 00 \r\n9002 00 -\r\n9001 00 zz\r\n"
                     "Type 00-FF, Enter to keep, - back, . to end\r\n9001 00 34\r\n9002 00 .\r\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("9000  12 34 00"), std::string::npos) << out;
  // The ROM answers reads at 0000; the write went to the RAM underneath.
  EXPECT_NE(out.find("0000 F3 55\r\nReads back F3 (ROM or no RAM here)\r\n0001 "), std::string::npos) << out;
}

TEST_F(Monitor, LineEditingBackspaceCrLfAndEscape) {
  const std::string out = Session(
      "X\x08"
      "D 9000 9003\x7F"
      "1\r\nD 9000\x1b"
      "E 9000 5A\r\nD 9000 9000\r");
  const std::string twoBytes = "9000  00 00 " + std::string(14 * 3 + 1, ' ') + "..\r\n";
  EXPECT_NE(out.find("> X\b \bD 9000 9003\b \b1\r\n" + twoBytes + "> "), std::string::npos) << out;
  // ESC drops the line; the LF of a CR LF makes no empty command.
  EXPECT_NE(out.find("> D 9000\r\n> E 9000 5A\r\n> D 9000 9000\r\n9000  5A"), std::string::npos) << out;
}

TEST_F(Monitor, ReportsBadCommandsAndWritesNothingThen) {
  struct TCase {
    const char* Keys;
    const char* Answer;
  };
  const TCase cases[] = {
      {"Q\r", "Unknown command - type ? for help\r\n"},
      {"D 9000 8000\r", "Error: end before start\r\n"},
      {"D 12345\r", "Syntax error - type ? for help\r\n"},
      {"D 80G0\r", "Syntax error - type ? for help\r\n"},
      {"F 8000 8010 100\r", "Error: not a byte (00-FF)\r\n"},
      {"E 8000 1 2 zz\r", "Syntax error - type ? for help\r\n"},
      {"F E000 F000 0\r", "Error: F000-FFFF belongs to the monitor\r\n"},
      {"M 8000 8001 FFFF\r", "Error: F000-FFFF belongs to the monitor\r\n"},
      {"G\r", "Syntax error - type ? for help\r\n"},
      {"X 1\r", "Syntax error - type ? for help\r\n"},
  };
  std::string keys;
  for (const TCase& c : cases) keys += c.Keys;
  const std::string out = Session(keys + "D 8000 8001\r");
  size_t at = 0;
  for (const TCase& c : cases) {
    at = out.find(std::string(c.Keys) + "\n" + c.Answer + "> ", at);
    EXPECT_NE(at, std::string::npos) << c.Keys << "\n" << out;
    if (at == std::string::npos) return;
  }
  EXPECT_NE(out.find("8000  00 00 " + std::string(14 * 3 + 1, ' ') + "..\r\n"), std::string::npos) << out;
}

TEST_F(Monitor, LoadsIntelHexChecksItAndRunsTheProgram) {
  // A program at 8000 that prints "!" and returns, a text at 9000, a record
  // with a wrong checksum (not written), an address the monitor keeps, and
  // the zero upper-address record that many tools write first.
  const std::string out = Session(
      "L\r"
      ":020000040000FA\r\n"
      ":0D800000ED3804E60228F93E21ED3906C9ED\r\n"
      ":0B90000048656C6C6F2C20484558211F\r\n"
      ":03A000000102031E\r\n"
      ":10EFF800000102030405060708090A0B0C0D0E0F91\r\n"
      ":0BA00000\r\n"
      ":00000001FF\r\n"
      "D 9000 900A\rD A000 A002\rG 8000\r");
  EXPECT_NE(out.find("Error: checksum 1E, expected 57 - record skipped\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Error: F000-FFFF belongs to the monitor - record skipped\r\n"), std::string::npos);
  EXPECT_NE(out.find("Error: length does not match - record skipped\r\n"), std::string::npos);
  EXPECT_NE(out.find("24 bytes loaded at 8000-900A, 3 bad records.\r\n> "), std::string::npos) << out;
  EXPECT_NE(out.find("9000  48 65 6C 6C 6F 2C 20 48 45 58 21"), std::string::npos) << out;
  EXPECT_NE(out.find("A000  00 00 00"), std::string::npos) << out;
  EXPECT_NE(out.find("> G 8000\r\n!\r\n> "), std::string::npos) << out;
}

TEST_F(Monitor, HexLoadCanBeCancelled) {
  const std::string out = Session("L\r:0380000001020377\r\n:02\x1b");
  EXPECT_NE(out.find(":02\r\nLoad cancelled. 3 bytes loaded at 8000-8002.\r\n> "), std::string::npos) << out;
}

TEST_F(Monitor, TickCounterFollowsTheEmulatedClock) {
  // PRT0 interrupts every 184320 clocks (100 per second at 18.432 MHz); the
  // live display shows the tick count and the time from it.
  const uint64_t clocks = 20'000'000;
  const TRun r = RunKestrel({"--rom", KESTREL_MONITOR_ROM, "--type", "T\\r", "--max-cycles",
                             std::to_string(clocks), "--timeout", "240"},
                            Folder.Path());
  EXPECT_EQ(r.ExitCode, ExitMaxCycles) << r.Err;
  const std::regex line(R"(\rTicks ([0-9A-F]{8})  time (\d{6})\.(\d\d) s)");
  std::vector<unsigned long> ticks;
  for (auto it = std::sregex_iterator(r.Out.begin(), r.Out.end(), line); it != std::sregex_iterator(); ++it) {
    const unsigned long t = std::stoul((*it)[1], nullptr, 16);
    EXPECT_EQ(std::stoul((*it)[2]) * 100 + std::stoul((*it)[3]), t) << (*it)[0];
    ticks.push_back(t);
  }
  ASSERT_GE(ticks.size(), 10u) << r.Out;
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GT(ticks[i], ticks[i - 1]);
  // A line takes about 4 ticks to send, so the last one shown lags a little.
  const unsigned long expected = clocks / 184320;
  EXPECT_LE(ticks.back(), expected);
  EXPECT_GE(ticks.back() + 10, expected);
}

TEST_F(Monitor, AKeyStopsTheTickDisplay) {
  const std::string out = Session("T\rxD 9000 9000\r");
  EXPECT_NE(out.find("> T\r\n\rTicks 000000"), std::string::npos) << out;
  EXPECT_NE(out.find(" s\r\n> D 9000 9000\r\n"), std::string::npos) << out;
}

TEST_F(Monitor, ShowsTheMmuMapping) {
  const std::string out = Session("X\rO 3A 84\rO 39 10\rX\rD 4000 4001\r");
  EXPECT_NE(out.find("> X\r\nCBAR=F0 (CA=F BA=0)  BBR=00  CBR=00\r\nCommon 0  none\r\n"
                     "Bank      0000-EFFF -> 00000-0EFFF  (+BBR)\r\n"
                     "Common 1  F000-FFFF -> 0F000-0FFFF  (+CBR)\r\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("> X\r\nCBAR=84 (CA=8 BA=4)  BBR=10  CBR=00\r\n"
                     "Common 0  0000-3FFF -> 00000-03FFF\r\n"
                     "Bank      4000-7FFF -> 14000-17FFF  (+BBR)\r\n"
                     "Common 1  8000-FFFF -> 08000-0FFFF  (+CBR)\r\n"),
            std::string::npos)
      << out;
  // Physical 14000 lies beyond the 64 KB of RAM: nothing answers there.
  EXPECT_NE(out.find("4000  FF FF"), std::string::npos) << out;
}

TEST_F(Monitor, FindsTheRamSize) {
  for (const char* size : {"128KB", "256KB", "1024KB"}) {
    Session("", {"--ram-size", size});
    const std::string kb = std::string(size).substr(0, std::string(size).size() - 2);
    EXPECT_NE(Last.Out.find("RAM " + kb + " KB."), std::string::npos) << Last.Out;
  }
}

TEST_F(Monitor, ReportsAnUndefinedOpcodeTrap) {
  const std::string out = Session("E 8000 ED 55\rG 8000\rD 8000 8001\r");
  // A fresh start that keeps the screen and says where the TRAP happened.
  EXPECT_NE(out.find("> G 8000\r\n\n\rKestrel Z180 Monitor 1.0\r\nRAM 64 KB. Type ? for help.\r\n"
                     "TRAP: undefined opcode at 8001\r\n> D 8000 8001\r\n8000  ED 55"),
            std::string::npos)
      << out;
}

TEST_F(Monitor, KeepsTheBannerAtTheTopAndTheTicksOnOneRow) {
  // The terminal's own reading of the output: the form feed cleared the
  // screen, and the live tick display overwrites its row in place.
  const TRun r = RunKestrel({"--rom", KESTREL_MONITOR_ROM, "--type", "T\\r", "--max-cycles", "20000000",
                             "--screen", "--timeout", "240"},
                            Folder.Path());
  EXPECT_EQ(r.ExitCode, ExitMaxCycles) << r.Err;
  const size_t cursor = r.Out.rfind("cursor ");
  ASSERT_NE(cursor, std::string::npos) << r.Out;
  std::vector<std::string> rows;
  size_t end = cursor - 1;  // the newline before "cursor"
  for (int i = 0; i < 24 && end != std::string::npos && end > 0; ++i) {
    const size_t start = r.Out.rfind('\n', end - 1);
    rows.insert(rows.begin(), r.Out.substr(start + 1, end - start - 1));
    end = start;
  }
  ASSERT_EQ(rows.size(), 24u) << r.Out;
  EXPECT_EQ(rows[0], "Kestrel Z180 Monitor 1.0");
  EXPECT_EQ(rows[1], "RAM 64 KB. Type ? for help.");
  EXPECT_EQ(rows[2], "> T");
  EXPECT_TRUE(std::regex_match(rows[3], std::regex(R"(Ticks [0-9A-F]{8}  time \d{6}\.\d\d s)"))) << rows[3];
  for (size_t i = 4; i < rows.size(); ++i) EXPECT_EQ(rows[i], "") << i;
  EXPECT_EQ(r.Out.compare(cursor, 9, "cursor 4 "), 0) << r.Out.substr(cursor);
}

TEST(DemoFolder, ItsSettingsStartTheMonitorWithTheDiskInDrive0) {
  // The runner only reads "Kestrel.xml" and the disk; the paths in the
  // settings are relative to the folder.
  const TRun r = RunKestrel({"--type", "B\\r" + Escaped(kSentinel), "--until-output",
                             Escaped(kSentinelAnswer), "--deterministic", "--timeout", "240"},
                            KESTREL_DEMO_DIR);
  EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
  EXPECT_EQ(r.Out.rfind("\f\r" + kBanner + "B\r\n", 0), 0u) << r.Out;
  EXPECT_NE(r.Out.find("[Boot sector: read sectors 2 to 3; back to the monitor.]"), std::string::npos)
      << r.Out;
}

// --- The boot disk ---

TEST_F(Monitor, BootSaysWhatIsWrongWithTheDisk) {
  std::ifstream in(KESTREL_BOOTDISK, std::ios::binary);
  const std::string demo(std::istreambuf_iterator<char>(in), {});
  struct TCase {
    const char* Name;
    std::string Image;  // empty: no disk in the drive
    const char* Answer;
  };
  const TCase cases[] = {
      {"no disk", "", "Error: no disk in drive 0 (record not found). Boot failed.\r\n> "},
      {"blank disk", std::string(KESTREL_BOOTDISK_BYTES, '\0'),
       "Error: the boot sector is blank (not a boot disk). Boot failed.\r\n> "},
      // The boot sector loads, but its text ends in the middle of sector 2.
      {"cut-off disk", demo.substr(0, 1000),
       "Kestrel demo disk: the boot sector is running at 8000.\r\n"
       "Reading the rest of track 0 ...\r\n\r\n\r\n"
       "[Boot sector: disk error, status 10; back to the monitor.]\r\n\r\n> "},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> extra{"--deterministic"};
    if (!c.Image.empty())
      extra.insert(extra.end(), {"--fdd0", Folder.Write(std::string(c.Name) + ".img", c.Image)});
    const std::string out = Session("B\r", extra);
    EXPECT_NE(out.find("> B\r\nBooting from drive 0 ...\r\n"), std::string::npos) << c.Name << "\n" << out;
    EXPECT_NE(out.find(c.Answer), std::string::npos) << c.Name << "\n" << out;
  }
}

TEST_F(Monitor, EscapeGivesUpWaitingForTheDrive) {
  // The drive needs a second to spin up; ESC is typed long before.
  const std::string disk = Folder.File("bootdisk.img");
  std::filesystem::copy_file(KESTREL_BOOTDISK, disk);
  const std::string out = Session("B\r\x1b", {"--fdd0", disk, "--deterministic"});
  EXPECT_NE(out.find("> B\r\nBooting from drive 0 ...\r\nBoot cancelled.\r\n> I 0100"), std::string::npos)
      << out;
}

TEST(BootDisk, ImageHasTheDriveSizeWithBootCodeAndText) {
  std::ifstream in(KESTREL_BOOTDISK, std::ios::binary);
  const std::string image(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(image.size(), size_t(KESTREL_BOOTDISK_BYTES));
  EXPECT_NE(image.substr(0, 512).find("Kestrel demo disk"), std::string::npos);
  EXPECT_EQ(image.compare(512, 15, "This text comes"), 0);
  EXPECT_EQ(image.find_first_not_of('\0', 2048), std::string::npos);  // the rest is blank
}

TEST_F(Monitor, BootsTheDemoDisk) {
  // A copy: the runner opens images for writing.
  const std::string disk = Folder.File("bootdisk.img");
  std::filesystem::copy_file(KESTREL_BOOTDISK, disk);
  const std::string out = Session("B\r", {"--fdd0", disk, "--deterministic"});
  EXPECT_NE(out.find("> B\r\nBooting from drive 0 ...\r\n512 bytes loaded at 8000, starting.\r\n"
                     "\r\nKestrel demo disk: the boot sector is running at 8000.\r\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("This text comes from sectors 2 and up of track 0."), std::string::npos) << out;
  EXPECT_NE(out.find("End of the second stage.\r\n\r\n"
                     "[Boot sector: read sectors 2 to 3; back to the monitor.]\r\n\r\n> "),
            std::string::npos)
      << out;
}

}  // namespace
