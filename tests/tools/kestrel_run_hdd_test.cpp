// kestrel-run with the hard disk: a Z180 program assembled at build time
// identifies the card, reads two sectors across the first slice boundary,
// writes them back inverted and runs into the end of the card; the image file
// is checked afterwards. Also --hdd's checks and the stored drive.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_options.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t Slice = size_t(8) << 20;
const std::string Model = "Kestrel CompactFlash 16 MB              \r\n";

struct TRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

class KestrelRunHdd : public ::testing::Test {
 protected:
  KestrelRunHdd() {
    std::string pattern = (fs::temp_directory_path() / "kestrel-hdd-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    Dir = pattern;
  }
  ~KestrelRunHdd() override {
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
  // 16 MB whose byte i is (i * 7 + i / 509) & 0xFF: no two sectors alike.
  std::string MakeImage(const std::string& name, size_t size = 2 * Slice) const {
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

  static std::string Program() { return std::string(KESTREL_ASM_DIR) + "/hdd_rw.bin"; }

  // The image after the round trip: the two sectors at the slice boundary
  // inverted, every other byte as before.
  static std::string Inverted(std::string image) {
    for (size_t i = Slice - 512; i < Slice + 512; ++i) image[i] = char(~image[i]);
    return image;
  }

  fs::path Dir;
};

TEST_F(KestrelRunHdd, RoundTripProgramInvertsTheSectorsAtTheSliceBoundary) {
  const std::string image = MakeImage("card.img");
  const std::string before = Read("card.img");
  const std::vector<std::string> args{"--ram",        Program(), "--hdd",     image, "--deterministic",
                                      "--until-halt", "--stats", "--timeout", "60"};
  const TRun r = Run(args);
  EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
  EXPECT_EQ(r.Out, Model + "HDD OK\r\n");
  const std::string after = Read("card.img");
  ASSERT_EQ(after.size(), 2 * Slice);
  EXPECT_TRUE(after == Inverted(before)) << "the image holds other changes";

  // The same run again on the same bytes takes exactly as many instructions
  // and clocks: the busy times count emulated clocks.
  Write("card.img", before);
  const TRun again = Run(args);
  EXPECT_EQ(again.Out, r.Out);
  auto stats = [](const std::string& err) { return err.substr(0, err.find("host")); };
  EXPECT_EQ(stats(again.Err), stats(r.Err));
  EXPECT_NE(r.Err.find("instructions: "), std::string::npos);
}

TEST_F(KestrelRunHdd, StoredDriveIsUsedWithoutTheOptionAndOnlyWhenSwitchedOn) {
  const std::string image = MakeImage("stored.img");
  const std::string before = Read("stored.img");
  const std::string settings =
      "<CONFIG><Hdd><Enabled Value=\"True\"/><ImageFile Value=\"" + image + "\"/></Hdd></CONFIG>";
  Write("Kestrel.xml", settings);
  TRun r = Run({"--ram", Program(), "--deterministic", "--until-halt", "--timeout", "60"});
  EXPECT_EQ(r.Out, Model + "HDD OK\r\n") << r.Err;
  EXPECT_TRUE(Read("stored.img") == Inverted(before));
  EXPECT_EQ(Read("Kestrel.xml"), settings);

  // Switched off, the ports read 0xFF: BSY for ever, so the program waits.
  Write("stored.img", before);
  Write("Kestrel.xml",
        "<CONFIG><Hdd><Enabled Value=\"False\"/><ImageFile Value=\"" + image + "\"/></Hdd></CONFIG>");
  r = Run({"--ram", Program(), "--deterministic", "--until-halt", "--max-cycles", "200000"});
  EXPECT_EQ(r.ExitCode, ExitMaxCycles) << r.Err;
  EXPECT_EQ(r.Out, "");
  EXPECT_TRUE(Read("stored.img") == before);
}

TEST_F(KestrelRunHdd, UnusableImageIsAUsageErrorBeforeAnythingRuns) {
  fs::create_directory(Path("folder.img"));
  Write("odd.img", std::string(1000, 'x'));
  const struct {
    std::string Image;
    std::string Message;
  } cases[] = {
      {Path("none.img"), "hard disk image \"" + Path("none.img") + "\" does not exist"},
      {Path("folder.img"), "cannot be used: Is a directory"},
      {Path("odd.img"), "cannot be used: its size, 1000 bytes, is not a whole number of 512-byte sectors"},
      {"", "option --hdd needs an image file name"},
  };
  for (const auto& c : cases) {
    const TRun r = Run({"--ram", Program(), "--hdd", c.Image, "--until-halt", "--timeout", "20"});
    EXPECT_EQ(r.ExitCode, ExitUsage) << c.Image;
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
  }
  EXPECT_FALSE(fs::exists(Path("none.img")));
  EXPECT_EQ(Read("odd.img"), std::string(1000, 'x'));
}

TEST_F(KestrelRunHdd, ReadOnlyImageIsAWriteProtectedCard) {
  const std::string image = MakeImage("card.img");
  const std::string before = Read("card.img");
  ASSERT_EQ(chmod(image.c_str(), 0444), 0);
  const TRun r =
      Run({"--ram", Program(), "--hdd", image, "--deterministic", "--until-halt", "--timeout", "60"});
  EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
  // The write is refused with ERR and ABRT.
  EXPECT_EQ(r.Out, Model + "HDD ERROR 51 04\r\n");
  EXPECT_TRUE(Read("card.img") == before);
}

TEST(KestrelRunHddOptions, HelpNamesTheOption) {
  EXPECT_NE(std::string(RunUsageText()).find("--hdd IMG"), std::string::npos);
  const TParseResult parsed = ParseRunOptions({"--hdd", "card.img"});
  EXPECT_TRUE(parsed.Error.empty()) << parsed.Error;
  EXPECT_EQ(parsed.Options.Floppy.HddImage, "card.img");
}

}  // namespace
