// kestrel-run's output files and late output: the deadline holds for every
// output, outputs never share a file, a refused run leaves no file behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_in_process.h"
#include "run_options.h"
#include "scratch_folder.h"

namespace {

TRunOptions Parsed(const std::vector<std::string>& args) {
  const TParseResult r = ParseRunOptions(args);
  EXPECT_EQ(r.Error, "");
  return r.Options;
}

// A FIFO whose reader is there but never reads, as long as this lives.
struct TStalledFifo {
  std::string Path;
  int Reader = -1;
  TStalledFifo(const TScratchFolder& folder, const std::string& name) : Path(folder.File(name)) {
    EXPECT_EQ(mkfifo(Path.c_str(), 0600), 0);
    Reader = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~TStalledFifo() { close(Reader); }
};

// A reader that takes nothing holds no output past --timeout: not the trace
// during the run, nor the dumps after it, to a file or to standard output;
// output cut short is reported with the timeout's exit code.
TEST(RunOutputs, StalledReadersEndAtTheTimeout) {
  const struct {
    const char* What;
    std::vector<std::string> Args;  // "FIFO" stands for the stalled FIFO
    bool OutputToFifo;
    const char* Message;
  } cases[] = {
      {"trace during the run", {"--trace", "FIFO"}, false, "the trace file"},
      {"dump file after the run", {"--max-cycles", "1000", "--dump", "0-FFFF:FIFO"}, false, "the dump file"},
      {"dump to standard output after the run",
       {"--max-cycles", "1000", "--dump", "0-FFFF"},
       true,
       "standard output was not written to the end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TScratchFolder folder;
    TStalledFifo fifo(folder, "fifo");
    std::vector<std::string> args{"--ram", Program("spin"), "--timeout", "0.3"};
    for (const std::string& a : c.Args) {
      const size_t at = a.find("FIFO");
      args.push_back(at == std::string::npos ? a : a.substr(0, at) + fifo.Path);
    }
    const TOutcome o = RunInProcess(Parsed(args), {}, "", c.OutputToFifo ? fifo.Path.c_str() : nullptr);
    EXPECT_EQ(o.Result.ExitCode, ExitTimeout) << o.Errors;
    EXPECT_NE(o.Errors.find(c.Message), std::string::npos) << o.Errors;
  }
}

// Two outputs never write one file, under any names: the run is refused
// before anything runs, and leaves no file it made and every file it found
// as it was. Dumps to one file are the exception: written one after another.
TEST(RunOutputs, NoTwoOutputsShareAFileAndARefusedRunLeavesNone) {
  TScratchFolder folder;
  const std::string kept = folder.Write("kept.txt", "keep me\n");
  const std::string made = folder.File("made.out"), other = folder.Path().string() + "/./made.out";
  const struct {
    const char* What;
    std::vector<std::string> Args;
    const char* Message;
  } refused[] = {
      {"trace and dump", {"--trace", made, "--dump", "0:" + made}, "is also the trace file"},
      {"log and trace under two names", {"--log", made, "--trace", other}, "is also the log file"},
      {"log and trace over a file", {"--log", kept, "--trace", kept}, "two outputs never share a file"},
      {"a bad dump after the trace", {"--trace", made, "--dump", "nosuch"}, "bad range \"nosuch\""},
      {"a dump file that cannot be made",
       {"--trace", made, "--dump", "0:" + folder.File("no/such/dump")},
       "cannot create the dump file"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.What);
    std::vector<std::string> args{"--ram", Program("spin"), "--max-cycles", "1000"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TOutcome o = RunInProcess(Parsed(args), {}, "");
    EXPECT_EQ(o.Result.ExitCode, ExitUsage);
    EXPECT_NE(o.Errors.find(c.Message), std::string::npos) << o.Errors;
    EXPECT_EQ(o.Result.Instructions, 0u);
    EXPECT_FALSE(folder.Exists("made.out"));
    EXPECT_EQ(folder.Read("kept.txt"), "keep me\n");
  }

  const TOutcome joined = RunInProcess(Parsed({"--ram", Program("spin"), "--max-cycles", "1000", "--dump",
                                               "0+2:" + made, "--dump", "1+1:" + other}),
                                       {}, "");
  EXPECT_EQ(joined.Result.ExitCode, ExitMaxCycles) << joined.Errors;
  EXPECT_EQ(folder.Read("made.out"),
            "0000 FB 18" + std::string(45, ' ') + "|..|\n0001 18" + std::string(48, ' ') + "|.|\n");
}

// Devices are no files to overwrite: /dev/null may be standard input, the
// trace and the log at once. A FIFO no one reads is said to be one.
TEST(RunOutputs, DevicesMayRepeatAndAFifoWithoutReaderIsNamed) {
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(devNull, 0);
  const int out = MemoryFile();
  std::ostringstream errors;
  const TRunResult r = RunMachine(Parsed({"--ram", Program("spin"), "--max-cycles", "1000", "--trace",
                                          "/dev/null", "--log", "/dev/null"}),
                                  "/nonexistent/Kestrel.xml", out, devNull, errors);
  EXPECT_EQ(r.ExitCode, ExitMaxCycles) << errors.str();
  close(out);
  close(devNull);

  TScratchFolder folder;
  const std::string fifo = folder.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const TOutcome o =
      RunInProcess(Parsed({"--ram", Program("spin"), "--max-cycles", "1000", "--trace", fifo}), {}, "");
  EXPECT_EQ(o.Result.ExitCode, ExitUsage);
  EXPECT_NE(o.Errors.find("the trace file \"" + fifo + "\" is a FIFO that no one reads"), std::string::npos)
      << o.Errors;
}

// The stop report gives the interrupt mode as IM wrote it.
TEST(RunOutputs, StopReportShowsTheInterruptModeAsWritten) {
  TScratchFolder folder;
  for (int mode = 0; mode < 3; ++mode) {
    const uint8_t im[] = {0x46, 0x56, 0x5E};
    const std::string program = folder.Write("im.bin", std::vector<uint8_t>{0xED, im[mode], 0x00, 0x76});
    const TOutcome o = RunInProcess(Parsed({"--ram", program, "--break", "2", "--timeout", "20"}), {}, "");
    EXPECT_EQ(o.Result.ExitCode, ExitBreakpoint) << o.Errors;
    EXPECT_NE(o.Errors.find(" IM " + std::to_string(mode) + "\n"), std::string::npos) << o.Errors;
  }
}

}  // namespace
