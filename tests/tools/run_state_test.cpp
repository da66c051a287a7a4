// --save-state and --load-state: a CP/M run cut in two through a state file
// gives the output and the disk of the run in one piece; bad state files and
// state files that would overwrite an input are refused before anything runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "run_in_process.h"
#include "run_options.h"
#include "scratch_folder.h"

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RunState : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(KESTREL_CPM_DISK, Folder.File("a.img"));
    std::filesystem::copy_file(KESTREL_CPM_DISK, Folder.File("b.img"));
  }

  // CP/M from its ROM on emulated time with `image` in drive 0.
  TRunOptions Cpm(const std::string& image) {
    TRunOptions o;
    o.RomFile = KESTREL_CPM_ROM;
    o.Floppy.Image[0] = Folder.File(image);
    o.Floppy.DeterministicHz = 18'432'000;
    o.TypeText = "SAVE 2 X.COM\rDIR\r";
    return o;
  }

  TScratchFolder Folder;
};

TEST_F(RunState, RunCutInTwoThroughAStateFileGoesOnAsOneRun) {
  constexpr uint64_t kWhole = 60'000'000, kCut = 25'000'000;
  TRunOptions whole = Cpm("a.img");
  whole.MaxCycles = kWhole;
  const TOutcome a = RunInProcess(whole, {}, "");
  ASSERT_EQ(a.Result.ExitCode, ExitMaxCycles) << a.Errors;
  ASSERT_NE(a.Out.find("X        COM"), std::string::npos) << a.Out;

  TRunOptions first = Cpm("b.img");
  first.MaxCycles = kCut;
  first.SaveState = Folder.File("cut.kzs");
  const TOutcome b1 = RunInProcess(first, {}, "");
  ASSERT_EQ(b1.Result.ExitCode, ExitMaxCycles) << b1.Errors;
  // The cut falls inside the typed command, with keys still to come.
  ASSERT_EQ(b1.Out.find("DIR"), std::string::npos) << b1.Out;

  TRunOptions second;
  second.LoadState = Folder.File("cut.kzs");
  second.MaxCycles = kWhole - kCut;
  second.Floppy.DeterministicHz = 18'432'000;
  const TOutcome b2 = RunInProcess(second, {}, "");
  ASSERT_EQ(b2.Result.ExitCode, ExitMaxCycles) << b2.Errors;
  EXPECT_EQ(b1.Out + b2.Out, a.Out);
  EXPECT_TRUE(FileText(Folder.File("b.img")) == FileText(Folder.File("a.img")));
}

TEST_F(RunState, BadOrClashingStateFilesAreRefusedBeforeAnythingRuns) {
  std::ofstream(Folder.File("foreign.kzs")) << "not a state";
  TRunOptions foreign = Cpm("a.img");
  foreign.LoadState = Folder.File("foreign.kzs");
  foreign.SaveState = Folder.File("new.kzs");
  const TOutcome refused = RunInProcess(foreign, {}, "");
  EXPECT_EQ(refused.Result.ExitCode, ExitUsage);
  EXPECT_NE(refused.Errors.find("is not a Kestrel machine state"), std::string::npos) << refused.Errors;
  EXPECT_FALSE(std::filesystem::exists(Folder.File("new.kzs")));

  // A state saved, then its disk changed: refused, naming the image.
  TRunOptions save = Cpm("a.img");
  save.MaxCycles = 1'000'000;
  save.SaveState = Folder.File("s.kzs");
  ASSERT_EQ(RunInProcess(save, {}, "").Result.ExitCode, ExitMaxCycles);
  const std::string saved = FileText(Folder.File("s.kzs"));
  std::fstream(Folder.File("a.img"), std::ios::in | std::ios::out | std::ios::binary).put('!');
  TRunOptions changed;
  changed.LoadState = Folder.File("s.kzs");
  changed.MaxCycles = 1000;
  const TOutcome c = RunInProcess(changed, {}, "");
  EXPECT_EQ(c.Result.ExitCode, ExitUsage);
  EXPECT_NE(c.Errors.find("drive 0's image \"" + Folder.File("a.img") + "\", whose contents have changed"),
            std::string::npos)
      << c.Errors;

  // Saving over the state the run starts from would lose it.
  std::filesystem::copy_file(KESTREL_CPM_DISK, Folder.File("a.img"),
                             std::filesystem::copy_options::overwrite_existing);
  TRunOptions same;
  same.LoadState = same.SaveState = Folder.File("s.kzs");
  same.MaxCycles = 1000;
  const TOutcome s = RunInProcess(same, {}, "");
  EXPECT_EQ(s.Result.ExitCode, ExitUsage);
  EXPECT_NE(s.Errors.find("is the machine state \"" + Folder.File("s.kzs") + "\" of the run"),
            std::string::npos)
      << s.Errors;
  EXPECT_EQ(FileText(Folder.File("s.kzs")), saved);

  const TParseResult empty = ParseRunOptions({"--save-state="});
  EXPECT_EQ(empty.Error, "--save-state needs a file name");
}

}  // namespace
