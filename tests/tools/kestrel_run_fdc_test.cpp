// kestrel-run with floppy drives: a Z180 program assembled at build time
// restores, seeks, reads a sector, inverts it and writes it back; the image
// file is checked afterwards. Also the drive options and an image prepared
// with cpmtools through the repository's diskdefs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fdc/image_file.h"
#include "fdc/system_fdc.h"
#include "host/file_lock.h"
#include "host/virtual_clock.h"
#include "run_options.h"

namespace {

namespace fs = std::filesystem;

struct TRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

class KestrelRunFdc : public ::testing::Test {
 protected:
  KestrelRunFdc() {
    std::string pattern = (fs::temp_directory_path() / "kestrel-fdc-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    Dir = pattern;
  }
  ~KestrelRunFdc() override {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }

  std::string Path(const std::string& name) const { return (Dir / name).string(); }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // An image whose byte i is (i * 7 + i / 509) & 0xFF: no two sectors alike.
  std::string MakeImage(const std::string& name, size_t size) const {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 509) & 0xFF);
    Write(name, bytes);
    return Path(name);
  }

  // Runs kestrel-run in the scratch folder with no input; output to files.
  TRun Run(const std::vector<std::string>& args) const {
    const std::string out = Path("stdout.txt"), err = Path("stderr.txt");
    const pid_t pid = fork();
    if (pid == 0) {
      const int in = open("/dev/null", O_RDONLY);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || o < 0 || e < 0 || chdir(Dir.c_str()) != 0) _exit(127);
      dup2(in, 0);
      dup2(o, 1);
      dup2(e, 2);
      std::vector<char*> argv{const_cast<char*>(KESTREL_RUN_PATH)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    TRun r;
    r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.Out = Read("stdout.txt");
    r.Err = Read("stderr.txt");
    return r;
  }

  static std::string Program(const char* name) { return std::string(KESTREL_ASM_DIR) + "/" + name + ".bin"; }

  // The image after the round trip: the sector at `offset` inverted, every
  // other byte as before.
  static std::string Inverted(std::string image, size_t offset) {
    for (size_t i = offset; i < offset + 512; ++i) image[i] = char(~image[i]);
    return image;
  }

  fs::path Dir;
};

TEST_F(KestrelRunFdc, RoundTripProgramInvertsOneSectorOfTheImage) {
  const std::string image = MakeImage("disk.img", 737280);
  const std::string before = Read("disk.img");
  const TRun r = Run({"--ram", Program("fdc_rw"), "--fdd0", image, "--deterministic", "--until-halt",
                      "--stats", "--timeout", "60"});
  EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
  EXPECT_EQ(r.Out, "FDC OK\r\n");
  const std::string after = Read("disk.img");
  ASSERT_EQ(after.size(), 737280u);
  // Track 2, side 0, sector 3.
  EXPECT_TRUE(after == Inverted(before, 2 * 9216 + 2 * 512)) << "the image holds other changes";

  // The same run again on the same bytes takes exactly as many instructions.
  Write("disk.img", before);
  const TRun again = Run({"--ram", Program("fdc_rw"), "--fdd0", image, "--deterministic", "--until-halt",
                          "--stats", "--timeout", "60"});
  auto instructions = [](const std::string& err) { return err.substr(0, err.find('\n')); };
  EXPECT_EQ(instructions(again.Err), instructions(r.Err));
  EXPECT_NE(instructions(r.Err).find("instructions: "), std::string::npos);
}

TEST_F(KestrelRunFdc, HostTimeRunCompletesToo) {
  const std::string image = MakeImage("disk.img", 737280);
  const std::string before = Read("disk.img");
  const TRun r = Run({"--ram", Program("fdc_rw"), "--fdd0", image, "--until-halt", "--timeout", "60"});
  EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
  EXPECT_EQ(r.Out, "FDC OK\r\n");
  EXPECT_TRUE(Read("disk.img") == Inverted(before, 2 * 9216 + 2 * 512));
}

TEST_F(KestrelRunFdc, RunWithoutStopConditionWaitsForTheController) {
  const std::string image = MakeImage("disk.img", 737280);
  // No output and no input for a whole second of spin-up: still not idle.
  const TRun r = Run({"--ram", Program("fdc_rw"), "--fdd0", image, "--deterministic"});
  EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
  EXPECT_EQ(r.Out, "FDC OK\r\n");
}

TEST_F(KestrelRunFdc, GeometryFromTheSettingsOrTheCommandLine) {
  struct TCase {
    const char* Settings;  // Fdd0 children of Kestrel.xml
    std::vector<std::string> Options;
    size_t ImageBytes;
    size_t Offset;  // of track 2, side 0, sector 3
  } cases[] = {
      {"", {}, 737280, 2 * 9216 + 1024},
      {R"(<Sides Value="1"/><Tracks Value="40"/>)", {}, 184320, 2 * 4608 + 1024},
      {R"(<Sides Value="1"/><Tracks Value="40"/>)",
       {"--fdd0-geometry", "2,80,18,512"},
       1474560,
       2 * 18432 + 1024},
      {R"(<Sectors Value="18"/>)", {"--fdd0-geometry=1,80,9,512"}, 368640, 2 * 4608 + 1024},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Settings);
    Write("Kestrel.xml", std::string("<CONFIG><Fdd0>") + c.Settings + "</Fdd0></CONFIG>");
    const std::string image = MakeImage("disk.img", c.ImageBytes);
    const std::string before = Read("disk.img");
    std::vector<std::string> args{
        "--ram",        Program("fdc_rw"), "--fdd0", image, "--deterministic=2000000",
        "--until-halt", "--timeout",       "60"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const TRun r = Run(args);
    EXPECT_EQ(r.Out, "FDC OK\r\n") << r.Err;
    EXPECT_TRUE(Read("disk.img") == Inverted(before, c.Offset));
  }
}

TEST_F(KestrelRunFdc, ImageFromTheSettingsIsUsedWithoutAnOption) {
  const std::string image = MakeImage("stored.img", 737280);
  const std::string before = Read("stored.img");
  Write("Kestrel.xml", "<CONFIG><Fdd0><ImageFile Value=\"" + image + "\"/></Fdd0></CONFIG>");
  const TRun r = Run({"--ram", Program("fdc_rw"), "--deterministic", "--until-halt", "--timeout", "60"});
  EXPECT_EQ(r.Out, "FDC OK\r\n") << r.Err;
  EXPECT_TRUE(Read("stored.img") == Inverted(before, 2 * 9216 + 1024));
  EXPECT_EQ(Read("Kestrel.xml"), "<CONFIG><Fdd0><ImageFile Value=\"" + image + "\"/></Fdd0></CONFIG>");
}

TEST_F(KestrelRunFdc, MissingImageIsAUsageErrorBeforeAnythingRuns) {
  const TRun r =
      Run({"--ram", Program("fdc_rw"), "--fdd1", Path("none.img"), "--until-halt", "--timeout", "20"});
  EXPECT_EQ(r.ExitCode, ExitUsage);
  EXPECT_EQ(r.Out, "");
  EXPECT_NE(r.Err.find("none.img"), std::string::npos) << r.Err;
  EXPECT_FALSE(fs::exists(Path("none.img")));
}

// An image named on the command line must work, as a ROM or RAM image must:
// otherwise nothing runs and the file stays as it was.
TEST_F(KestrelRunFdc, UnusableImageOnTheCommandLineStopsTheRun) {
  fs::create_directory(Path("folder.img"));
  ASSERT_EQ(mkfifo(Path("fifo.img").c_str(), 0600), 0);
  fs::create_symlink("loop-b.img", Path("loop-a.img"));
  fs::create_symlink("loop-a.img", Path("loop-b.img"));
  // Sparse: 3 GiB of nothing on the disk.
  const int big = open(Path("big.img").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(big, 0);
  ASSERT_EQ(ftruncate(big, 3ll << 30), 0);
  close(big);
  MakeImage("locked.img", 737280);
  chmod(Path("locked.img").c_str(), 0);
  struct TCase {
    std::string Image;
    const char* Reason;
  };
  std::vector<TCase> cases = {
      {Path("folder.img"), "directory"},     {Path("fifo.img"), "not a regular file"},
      {"/dev/zero", "not a regular file"},   {Path("big.img"), "too large"},
      {Path("loop-a.img"), "symbolic link"},
  };
  // Root reads any file.
  if (geteuid() != 0) cases.push_back({Path("locked.img"), "Permission denied"});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Image);
    for (const char* option : {"--fdd0", "--fdd1"}) {
      const TRun r = Run({"--ram", Program("fdc_rw"), option, c.Image, "--deterministic", "--until-halt",
                          "--timeout", "60"});
      EXPECT_EQ(r.ExitCode, ExitUsage) << option;
      EXPECT_EQ(r.Out, "");
      EXPECT_NE(r.Err.find("\"" + c.Image + "\""), std::string::npos) << r.Err;
      EXPECT_NE(r.Err.find(c.Reason), std::string::npos) << r.Err;
      EXPECT_EQ(r.Err.find("does not exist"), std::string::npos) << r.Err;
    }
  }
  EXPECT_EQ(fs::file_size(Path("big.img")), 3ull << 30);
}

// A read-only image is a write-protected disk: the program reads it, its
// write ends with Write Protect (0x40, with the motor on 0xC0), and the file
// stays as it was.
TEST_F(KestrelRunFdc, ReadOnlyImageRunsAsAWriteProtectedDisk) {
  const std::string image = MakeImage("locked.img", 737280);
  const std::string before = Read("locked.img");
  ASSERT_EQ(chmod(image.c_str(), 0444), 0);
  const TRun r = Run(
      {"--ram", Program("fdc_rw"), "--fdd0", image, "--deterministic", "--until-halt", "--timeout", "60"});
  EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.Out, "FDC ERROR C0\r\n");
  EXPECT_TRUE(Read("locked.img") == before);
}

// An image of another size than the drive's would be written at the wrong
// places: the program reads it as a write-protected disk, and the run says
// why, with both sizes.
TEST_F(KestrelRunFdc, ImageOfAnotherSizeRunsWriteProtectedAndSaysWhy) {
  const std::string image = MakeImage("big.img", 1474560);
  const std::string before = Read("big.img");
  const TRun r = Run(
      {"--ram", Program("fdc_rw"), "--fdd0", image, "--deterministic", "--until-halt", "--timeout", "60"});
  EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
  EXPECT_EQ(r.Out, "FDC ERROR C0\r\n");
  EXPECT_EQ(r.Err, "kestrel-run: warning: floppy image \"" + image +
                       "\" in drive 0 is write-protected: it has 1474560 bytes, the drive takes 737280 (2 "
                       "sides x 80 tracks x 9 sectors x 512 bytes)\n");
  EXPECT_TRUE(Read("big.img") == before);
}

// Two programs never write one image: a run finds the image another program
// holds write-protected, and holds it itself while it runs, not longer.
TEST_F(KestrelRunFdc, ImageAnotherProgramWritesIsWriteProtected) {
  const std::string image = MakeImage("disk.img", 737280);
  const std::string before = Read("disk.img");
  {
    TImageFile file;
    TFileLock lock;
    ASSERT_TRUE(file.Open(image, TImageFile::TAccess::ReadWrite));
    ASSERT_EQ(file.TakeLock(lock), TFileLock::TResult::Locked);
    const TRun r = Run(
        {"--ram", Program("fdc_rw"), "--fdd0", image, "--deterministic", "--until-halt", "--timeout", "60"});
    EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
    EXPECT_EQ(r.Out, "FDC ERROR C0\r\n");
    EXPECT_NE(r.Err.find("is write-protected: another program holds it for writing"), std::string::npos)
        << r.Err;
    EXPECT_TRUE(Read("disk.img") == before);
  }

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(Path("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || chdir(Dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    alarm(60);  // lives on through exec
    execl(KESTREL_RUN_PATH, KESTREL_RUN_PATH, "--ram", Program("fdc_abandon").c_str(), "--fdd0",
          image.c_str(), "--timeout", "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Once the program has written to the disk, the run holds its lock.
  for (int i = 0; i < 1000 && Read("stdout.txt").find("W ") == std::string::npos; ++i) usleep(10000);
  TImageFile file;
  ASSERT_TRUE(file.Open(image, TImageFile::TAccess::ReadWrite));
  TFileLock lock;
  const TFileLock::TResult result = file.TakeLock(lock);
  EXPECT_EQ(result, TFileLock::TResult::Busy);
  // Killed, it leaves no lock behind.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(file.TakeLock(lock), TFileLock::TResult::Locked);
}

// A program that walks away from a transfer: the byte it leaves waiting is
// lost, the command ends, and a run without a stop condition goes idle.
TEST_F(KestrelRunFdc, AbandonedTransferEndsWithLostDataAndTheRunGoesIdle) {
  const std::string image = MakeImage("disk.img", 737280);
  std::string expected = Read("disk.img");
  expected.replace(0, 10, std::string(10, char(0xE5)));
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(Path("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || chdir(Dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    alarm(60);  // no stop condition: a hang must not hold up the suite
    execl(KESTREL_RUN_PATH, KESTREL_RUN_PATH, "--ram", Program("fdc_abandon").c_str(), "--fdd0",
          image.c_str(), "--deterministic", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), ExitStopped);
  // INTRQ without DRQ; motor on and Lost Data.
  EXPECT_EQ(Read("stdout.txt"), "R 01 84\r\nW 01 84\r\n");
  EXPECT_TRUE(Read("disk.img") == expected);
}

// A stored image that cannot be used is the settings' trouble, not the
// command line's: the run goes on with the drive empty, and says so.
TEST_F(KestrelRunFdc, UnusableStoredImageLeavesTheDriveEmpty) {
  fs::create_directory(Path("folder.img"));
  Write("Kestrel.xml", "<CONFIG><Fdd0><ImageFile Value=\"" + Path("folder.img") + "\"/></Fdd0></CONFIG>");
  const TRun r = Run({"--ram", Program("fdc_rw"), "--deterministic", "--until-halt", "--timeout", "60"});
  EXPECT_EQ(r.ExitCode, ExitStopped);
  EXPECT_NE(r.Err.find("warning"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find(Path("folder.img")), std::string::npos) << r.Err;
  // Motor on and Record Not Found: the read found no sector.
  EXPECT_EQ(r.Out, "FDC ERROR 90\r\n");
}

// A command restarts the running motor's 1800 ms wherever in a time slice the
// program gives it: a command given 100 ms into a slice keeps the motor on
// as long as one given at the start of one.
TEST_F(KestrelRunFdc, MotorRunsOnFromTheCommandNotFromTheSlice) {
  MakeImage("disk.img", 737280);
  const TRun r = Run({"--ram", Program("fdc_motor"), "--fdd0", Path("disk.img"), "--deterministic=1000000",
                      "--until-halt", "--timeout", "60"});
  ASSERT_EQ(r.ExitCode, ExitStopped) << r.Err;
  ASSERT_EQ(r.Out.size(), 15u) << r.Out;
  const long a = std::stol(r.Out.substr(2, 4), nullptr, 16);
  const long b = std::stol(r.Out.substr(9, 4), nullptr, 16);
  // About 60 clock cycles a round: 1.8 s at 1 MHz is some 30000 rounds; one
  // millisecond of rounding is under 20.
  EXPECT_GT(a, 25000);
  EXPECT_LT(a, 36000);
  EXPECT_NEAR(b, a, 40) << r.Out;
}

TEST(KestrelRunFdcOptions, ParsesDriveOptionsAndRejectsBadOnes) {
  const TParseResult ok = ParseRunOptions(
      {"--fdd0", "a.img", "--fdd1=b.img", "--fdd1-geometry", "1,40,8,256", "--deterministic=1000000"});
  ASSERT_EQ(ok.Error, "");
  EXPECT_EQ(ok.Options.Floppy.Image[0], "a.img");
  EXPECT_EQ(ok.Options.Floppy.Image[1], "b.img");
  EXPECT_FALSE(ok.Options.Floppy.Geometry[0]);
  EXPECT_EQ(ok.Options.Floppy.Geometry[1], (TDriveGeometry{1, 40, 8, 256}));
  EXPECT_EQ(ok.Options.Floppy.DeterministicHz, 1000000u);
  EXPECT_EQ(ParseRunOptions({"--deterministic"}).Options.Floppy.DeterministicHz, 18432000u);
  EXPECT_FALSE(ParseRunOptions({}).Options.Floppy.DeterministicHz);

  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--fdd0"},
           {"--fdd0="},
           {"--fdd0-geometry", "2,80,9"},
           {"--fdd0-geometry", "2,80,9,512,1"},
           {"--fdd0-geometry", "3,80,9,512"},
           {"--fdd1-geometry", "2,0,9,512"},
           {"--fdd1-geometry", "2,80,9,500"},
           {"--fdd1-geometry", "2,80,255,1024"},
           {"--fdd1-geometry", "2,80,x,512"},
           {"--deterministic=0"},
           {"--deterministic=fast"},
       }) {
    EXPECT_NE(ParseRunOptions(bad).Error, "") << bad.back();
  }
}

TEST_F(KestrelRunFdc, CpmToolsPutAFileOnAnImageTheControllerReads) {
  if (std::system("command -v mkfs.cpm >/dev/null && command -v cpmcp >/dev/null") != 0)
    GTEST_SKIP() << "cpmtools not installed";
  Write("disk.img", std::string(737280, '\0'));
  Write("HELLO.TXT", "Hello, Kestrel!\r\n");
  fs::copy_file(std::string(KESTREL_SOURCE_DIR) + "/diskdefs", Path("diskdefs"));
  const std::string cd = "cd '" + Dir.string() + "' && ";
  ASSERT_EQ(
      std::system(
          (cd + "mkfs.cpm -f kestrel-720k disk.img && cpmcp -f kestrel-720k disk.img HELLO.TXT 0:").c_str()),
      0);
  EXPECT_EQ(fs::file_size(Path("disk.img")), 737280u);

  // The directory follows the two system tracks: cylinder 1, side 0, sector 1.
  TVirtualClock clock;
  TSystemFdc fdc(clock);
  fdc.SetGeometry(0, {});
  ASSERT_EQ(fdc.SetImageFile(0, Path("disk.img")), TSystemFdc::TImageResult::Attached);
  fdc.WriteDriveControl(0x08);
  fdc.WriteTrackRegister(1);
  fdc.WriteSectorRegister(1);
  fdc.WriteCommand(0x88);
  clock.Advance(1);
  std::string entry;
  for (int i = 0; i < 32; ++i) entry.push_back(char(fdc.ReadData()));
  EXPECT_EQ(entry.substr(0, 12), std::string("\0HELLO   TXT", 12));
}

}  // namespace
