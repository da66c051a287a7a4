// kestrel-run driven as a subprocess on programs assembled at build time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_options.h"
#include "scratch_folder.h"

namespace {

struct TProcessResult {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
  long MaxResidentKb = 0;  // the child's peak memory
};

std::string Program(const char* name) { return std::string(KESTREL_ASM_DIR) + "/" + name + ".bin"; }

// Where the child's standard input and output go instead of the test's pipes.
struct TRedirect {
  std::string StdinPath;     // read from this file instead of `input`
  std::string StdoutPath;    // write to this file instead of a pipe the test reads
  bool StallStdout = false;  // a pipe that nobody ever reads
};

// Runs kestrel-run with `args` in `workDir`, feeding `input` on standard input.
// A runner that does not end within half a minute is killed and fails.
TProcessResult RunKestrel(const std::vector<std::string>& args, const std::string& input = "",
                          const std::filesystem::path& workDir = std::filesystem::temp_directory_path(),
                          const TRedirect& redirect = {}) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return {};
  if (redirect.StallStdout) fcntl(out[1], F_SETPIPE_SZ, 4096);  // full after a page
  const pid_t pid = fork();
  if (pid == 0) {
    const int stdinFd = redirect.StdinPath.empty() ? in[0] : open(redirect.StdinPath.c_str(), O_RDONLY);
    const int stdoutFd = redirect.StdoutPath.empty() ? out[1] : open(redirect.StdoutPath.c_str(), O_WRONLY);
    if (stdinFd < 0 || stdoutFd < 0) _exit(126);
    dup2(stdinFd, 0);
    dup2(stdoutFd, 1);
    dup2(err[1], 2);
    if (chdir(workDir.c_str()) != 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(KESTREL_RUN_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  std::signal(SIGPIPE, SIG_IGN);
  if (!input.empty()) (void)!write(in[1], input.data(), input.size());
  close(in[1]);
  TProcessResult r;
  // A stalled output stays open and unread; only standard error is read.
  pollfd fds[2] = {{redirect.StallStdout ? -1 : out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = redirect.StallStdout ? 1 : 2;
  while (open > 0) {
    if (poll(fds, 2, 30000) <= 0) break;  // a hung runner fails the test below
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.Out : r.Err).append(buffer, size_t(n));
      }
    }
  }
  int status = 0;
  if (open > 0) kill(pid, SIGKILL);
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  for (const pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  if (redirect.StallStdout) close(out[0]);
  r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.MaxResidentKb = usage.ru_maxrss;
  return r;
}

TEST(KestrelRun, HelloStopsAtHaltAfterTheLastCharacter) {
  const auto r = RunKestrel({"--ram", Program("hello"), "--until-halt", "--timeout", "20"});
  EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
  EXPECT_EQ(r.Out, "Hello from the Z180!\r\n");
}

TEST(KestrelRun, UntilOutputStopsRightAfterTheText) {
  const auto r = RunKestrel({"--ram", Program("hello"), "--until-output", "from", "--timeout", "20"});
  EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
  EXPECT_EQ(r.Out, "Hello from");
}

TEST(KestrelRun, EchoesTypedTextAndStandardInput) {
  const auto typed = RunKestrel(
      {"--ram", Program("echo"), "--type", "abc\\r\\n", "--until-output", "\\n", "--timeout", "20"});
  EXPECT_EQ(typed.ExitCode, ExitStopped) << typed.Err;
  EXPECT_EQ(typed.Out, "abc\r\n");

  // No condition: the run ends once standard input has ended and all is idle.
  const auto piped = RunKestrel({"--ram", Program("echo")}, "hello, echo\n");
  EXPECT_EQ(piped.ExitCode, ExitStopped) << piped.Err;
  EXPECT_EQ(piped.Out, "hello, echo\n");
}

TEST(KestrelRun, LimitsHaveTheirOwnExitCodes) {
  const auto cycles = RunKestrel({"--ram", Program("spin"), "--max-cycles", "100000", "--stats"});
  EXPECT_EQ(cycles.ExitCode, ExitMaxCycles);
  EXPECT_NE(cycles.Err.find("clock cycles: 1000"), std::string::npos) << cycles.Err;

  const auto timeout = RunKestrel({"--ram", Program("spin"), "--timeout", "0.2"});
  EXPECT_EQ(timeout.ExitCode, ExitTimeout);
}

TEST(KestrelRun, ErrorsAreReportedBeforeAnythingRuns) {
  struct Case {
    std::vector<std::string> Args;
    const char* Message;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option"},
      {{"--ram-size", "2MB"}, "bad RAM size"},
      {{"--ram-size", "64kb"}, "bad RAM size"},
      {{"--rom-size", "64KB"}, "bad ROM size"},
      {{"--max-cycles", "ten"}, "bad cycle count"},
      {{"--timeout", "-1"}, "bad timeout"},
      {{"--type", "a\\q"}, "--type: unknown escape"},
      {{"--until-output", "\\xZZ"}, "--until-output: \\x needs two hexadecimal digits"},
      {{"--until-output", "end\\"}, "--until-output: the text ends with a lone backslash"},
      {{"--ram"}, "needs a value"},
      {{"--ram", "/nonexistent/program.bin"}, "/nonexistent/program.bin"},
      {{"--rom", "/nonexistent/boot.rom"}, "/nonexistent/boot.rom"},
  };
  for (const Case& c : cases) {
    const auto r = RunKestrel(c.Args);
    EXPECT_EQ(r.ExitCode, ExitUsage) << c.Args[0];
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    EXPECT_TRUE(r.Out.empty());
  }
}

TEST(KestrelRun, HelpDescribesTheExitCodes) {
  const auto r = RunKestrel({"--help"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_NE(r.Out.find("Exit codes"), std::string::npos);
}

TEST(RunOptions, EscapesInTypedText) {
  std::string out, error;
  ASSERT_TRUE(UnescapeText("--type", "a\\r\\n\\e\\t\\\\\\x41", out, error));
  EXPECT_EQ(out, std::string("a\r\n\x1B\t\\A"));
  EXPECT_FALSE(UnescapeText("--type", "\\x4", out, error));
  EXPECT_FALSE(UnescapeText("--type", "trailing\\", out, error));
}

}  // namespace

namespace {

TEST(KestrelRun, MachineComesFromKestrelXmlWhichStaysUntouched) {
  const auto dir = std::filesystem::temp_directory_path() / ("kestrel-run-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG>\n  <Memory>\n"
      "    <RamSize Value=\"128KB\"/>\n    <RomImageFile Value=\"" +
      Program("hello") + "\"/>\n  </Memory>\n</CONFIG>\n";
  std::ofstream(dir / "Kestrel.xml") << xml;
  // The stored ROM image is the greeting program; it runs with no options.
  const auto r = RunKestrel({"--until-halt", "--timeout", "20"}, "", dir);
  EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
  EXPECT_EQ(r.Out, "Hello from the Z180!\r\n");
  std::ifstream in(dir / "Kestrel.xml");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), xml);
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// The screen test program's drawing as the terminal shows it.
std::string ExpectedScreen() {
  std::string rows[24];
  rows[0] = "Title line";
  rows[2] = "aXred  tab";
  rows[4] = std::string(9, ' ') + "Hello";
  rows[6] = "ID /Z";  // the identify reply, read back as typed input
  rows[9] = std::string(19, ' ') + "CSI";
  std::string dump;
  for (const auto& row : rows) dump += row + "\n";
  return dump + "cursor 20 5\n";
}

TEST(KestrelRun, ScreenShowsWhatTheTerminalMadeOfTheOutput) {
  const auto plain = RunKestrel({"--ram", Program("screen"), "--until-halt", "--timeout", "20"});
  ASSERT_EQ(plain.ExitCode, ExitStopped) << plain.Err;
  ASSERT_EQ(plain.Out.substr(0, 13), "\fTitle line\r\n");
  // The serial output itself is unchanged; the dump follows on a new line.
  const auto screen = RunKestrel({"--ram", Program("screen"), "--until-halt", "--screen", "--timeout", "20"});
  EXPECT_EQ(screen.ExitCode, ExitStopped) << screen.Err;
  EXPECT_EQ(screen.Out, plain.Out + "\n" + ExpectedScreen());

  // Output that ends a line gets no extra one; no output, an empty screen.
  const auto hello = RunKestrel({"--ram", Program("hello"), "--until-halt", "--screen", "--timeout", "20"});
  EXPECT_EQ(hello.Out,
            "Hello from the Z180!\r\nHello from the Z180!\n" + std::string(23, '\n') + "cursor 2 1\n");
  const auto silent = RunKestrel({"--ram", Program("spin"), "--max-cycles", "1000", "--screen"});
  EXPECT_EQ(silent.Out, std::string(24, '\n') + "cursor 1 1\n");
}

TEST(KestrelRun, LogHoldsEveryReceivedByte) {
  const auto dir = std::filesystem::temp_directory_path() / ("kestrel-log-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string log = (dir / "out.log").string();
  std::ofstream(log) << "old contents";
  const auto r = RunKestrel({"--ram", Program("screen"), "--until-halt", "--log", log, "--timeout", "20"});
  EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
  std::ifstream in(log, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), r.Out);

  const auto bad = RunKestrel({"--ram", Program("hello"), "--log", (dir / "none" / "x.log").string()});
  EXPECT_EQ(bad.ExitCode, ExitUsage);
  EXPECT_NE(bad.Err.find("cannot create the log file"), std::string::npos) << bad.Err;
  EXPECT_TRUE(bad.Out.empty());
  std::filesystem::remove_all(dir);
}

// The log is opened only once every input has been checked, never over one
// of the run's inputs, and emptied only when the run starts.
TEST(KestrelRun, LogNeverOverwritesAnInputOrAFileOfAFailedRun) {
  struct TCase {
    const char* What;
    std::vector<std::string> Args;  // "@name" is the scratch file "name"
    std::string Log;                // scratch file given to --log
    const char* Message;
    bool StdinIsLog = false;
  };
  const std::string rom = Program("hello");
  const TCase cases[] = {
      {"run fails first", {"--ram", "@missing.bin"}, "notes.txt", "missing.bin"},
      {"image fails first", {"--ram", "@prog.bin", "--fdd0", "@none.img"}, "notes.txt", "none.img"},
      {"RAM image", {"--ram", "@prog.bin"}, "prog.bin", "is the RAM image"},
      {"RAM image by a link", {"--ram", "@prog.bin"}, "link.bin", "is the RAM image"},
      {"ROM image", {"--rom", "@prog.bin"}, "prog.bin", "is the ROM image"},
      {"ROM image from the settings", {}, "stored.rom", "is the ROM image"},
      {"disk image", {"--ram", "@prog.bin", "--fdd1", "@disk.img"}, "disk.img", "is the image of drive 1"},
      {"settings", {"--ram", "@prog.bin"}, "Kestrel.xml", "is the settings file"},
      {"standard input", {"--ram", "@prog.bin"}, "input.txt", "is standard input", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TScratchFolder folder;
    std::ifstream program(Program("hello"), std::ios::binary);
    const std::string programBytes(std::istreambuf_iterator<char>(program), {});
    folder.Write("prog.bin", programBytes);
    folder.Write("stored.rom", programBytes);
    std::filesystem::create_symlink(folder.File("prog.bin"), folder.File("link.bin"));
    folder.Write("disk.img", std::string(9216, '\x5A'));
    folder.Write("notes.txt", "notes");
    folder.Write("input.txt", "typed");
    const std::string xml = "<CONFIG><Memory><RomImageFile Value=\"stored.rom\"/></Memory></CONFIG>";
    folder.Write("Kestrel.xml", xml);
    const std::string before = folder.Read(c.Log);
    std::vector<std::string> args;
    for (const std::string& a : c.Args) args.push_back(a[0] == '@' ? folder.File(a.substr(1)) : a);
    args.insert(args.end(), {"--log", folder.File(c.Log), "--until-halt", "--timeout", "20"});
    TRedirect redirect;
    if (c.StdinIsLog) redirect.StdinPath = folder.File(c.Log);
    const auto r = RunKestrel(args, "", folder.Path(), redirect);
    EXPECT_EQ(r.ExitCode, ExitUsage) << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    EXPECT_TRUE(folder.Read(c.Log) == before);
    EXPECT_TRUE(folder.Read("prog.bin") == programBytes);
    EXPECT_EQ(folder.Read("Kestrel.xml"), xml);
  }
  // A disk named in the settings is the user's even when it cannot be used
  // (here: too large), so the run does not empty it either.
  {
    TScratchFolder folder;
    const std::string big = folder.File("big.img");
    std::filesystem::resize_file(folder.Write("big.img", ""), 3ull << 30);
    folder.Write("Kestrel.xml", "<CONFIG><Fdd0><ImageFile Value=\"" + big + "\"/></Fdd0></CONFIG>");
    const auto r = RunKestrel({"--ram", Program("hello"), "--log", big}, "", folder.Path());
    EXPECT_EQ(r.ExitCode, ExitUsage);
    EXPECT_NE(r.Err.find("is the image of drive 0 in Kestrel.xml"), std::string::npos) << r.Err;
    EXPECT_EQ(std::filesystem::file_size(big), 3ull << 30);
  }
  // A log that did not exist is not made by a run that never starts.
  TScratchFolder folder;
  const auto r = RunKestrel({"--ram", folder.File("missing.bin"), "--log", folder.File("new.log")});
  EXPECT_EQ(r.ExitCode, ExitUsage);
  EXPECT_FALSE(folder.Exists("new.log"));
}

TEST(KestrelRun, LogWritesKeepTheTimeoutAndTheirFailuresEndTheRun) {
  // A reader that holds the FIFO open and never reads.
  TScratchFolder folder;
  const std::string fifo = folder.File("log.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  fcntl(reader, F_SETPIPE_SZ, 4096);  // full after a page
  const auto stalled = RunKestrel({"--ram", Program("flood"), "--log", fifo, "--timeout", "1"});
  close(reader);
  EXPECT_EQ(stalled.ExitCode, ExitTimeout) << stalled.Err;

  const auto full =
      RunKestrel({"--ram", Program("hello"), "--log", "/dev/full", "--until-halt", "--timeout", "20"});
  EXPECT_EQ(full.ExitCode, ExitOutputError);
  EXPECT_NE(full.Err.find("the log file \"/dev/full\" cannot be written"), std::string::npos) << full.Err;
}

// A folder on standard input is an input that cannot be read, not one that
// has ended.
TEST(KestrelRun, UnreadableStandardInputIsReported) {
  TScratchFolder folder;
  TRedirect redirect;
  redirect.StdinPath = folder.Path().string();
  const auto r = RunKestrel({"--ram", Program("echo")}, "", folder.Path(), redirect);
  EXPECT_EQ(r.ExitCode, ExitUsage);
  EXPECT_NE(r.Err.find("standard input cannot be read: Is a directory"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Out, "");
}

TEST(KestrelRun, CrLfComesFromKestrelXmlItsLoggingDoesNot) {
  const auto dir = std::filesystem::temp_directory_path() / ("kestrel-crlf-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "Kestrel.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG>\n  <Terminal>\n"
                                        "    <UseCRLF Value=\"True\"/>\n    <Loggin Value=\"True\"/>\n"
                                        "  </Terminal>\n</CONFIG>\n";
  // The desktop program's log is its own: the runner logs only with --log.
  std::ofstream(dir / "Terminal.log") << "the desktop's log";
  // CR LF with the option on: the CR already moved down a row, the LF another.
  const auto r =
      RunKestrel({"--ram", Program("hello"), "--until-halt", "--screen", "--timeout", "20"}, "", dir);
  EXPECT_NE(r.Out.find("\ncursor 3 1\n"), std::string::npos) << r.Out;
  std::ifstream log(dir / "Terminal.log");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), "the desktop's log");
  std::filesystem::remove_all(dir);
}

// Input that never ends is taken only as the machine uses it: every stop
// condition holds, and memory stays flat.
TEST(KestrelRun, EndlessInputIsTakenAsTheMachineUsesIt) {
  TRedirect zero;
  zero.StdinPath = "/dev/zero";
  const auto cycles =
      RunKestrel({"--ram", Program("hello"), "--until-halt", "--max-cycles", "1000", "--timeout", "20"}, "",
                 std::filesystem::temp_directory_path(), zero);
  EXPECT_EQ(cycles.ExitCode, ExitMaxCycles) << cycles.Err;

  const auto halt = RunKestrel({"--ram", Program("hello"), "--until-halt", "--timeout", "20"}, "",
                               std::filesystem::temp_directory_path(), zero);
  EXPECT_EQ(halt.ExitCode, ExitStopped) << halt.Err;
  EXPECT_EQ(halt.Out, "Hello from the Z180!\r\n");

  // The echo program takes every key; it is stopped by the clock.
  const auto echo = RunKestrel({"--ram", Program("echo"), "--timeout", "1"}, "",
                               std::filesystem::temp_directory_path(), zero);
  EXPECT_EQ(echo.ExitCode, ExitTimeout) << echo.Err;
  EXPECT_GT(echo.Out.size(), 1000u);
  EXPECT_EQ(echo.Out.find_first_not_of('\0'), std::string::npos);
  EXPECT_LT(echo.MaxResidentKb, 64 * 1024);
}

// A reader that stops reading holds the run up, but not past its timeout.
TEST(KestrelRun, TimeoutEndsARunWhoseReaderStalls) {
  TRedirect stalled;
  stalled.StallStdout = true;
  const auto r = RunKestrel({"--ram", Program("flood"), "--timeout", "1"}, "",
                            std::filesystem::temp_directory_path(), stalled);
  EXPECT_EQ(r.ExitCode, ExitTimeout) << r.Err;
}

// A FIFO would block the load until a writer came; a device never ends.
TEST(KestrelRun, ImagesMustBeRegularFiles) {
  TScratchFolder folder;
  const std::string fifo = folder.File("image");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    for (const char* option : {"--rom", "--ram"}) {
      const auto r = RunKestrel({option, path, "--timeout", "1"});
      EXPECT_EQ(r.ExitCode, ExitUsage) << option << " " << path;
      EXPECT_NE(r.Err.find("Not a regular file \"" + path + "\""), std::string::npos) << r.Err;
    }
  }
}

TEST(KestrelRun, HelpThatCannotBeWrittenFails) {
  TRedirect full;
  full.StdoutPath = "/dev/full";
  const auto r = RunKestrel({"--help"}, "", std::filesystem::temp_directory_path(), full);
  EXPECT_EQ(r.ExitCode, ExitOutputError);
  EXPECT_NE(r.Err.find("standard output cannot be written"), std::string::npos) << r.Err;
}

// A configuration that cannot be used is said so on standard error; the run
// goes on with the defaults and the file stays as it was.
TEST(KestrelRun, UnusableConfigurationIsReported) {
  struct Case {
    const char* What;
    std::string Xml;  // empty: Kestrel.xml is a folder
    const char* Message;
  };
  const std::string fifoRom = "rom.fifo";
  const Case cases[] = {
      {"not well-formed", "<CONFIG><Memory>", "is not well-formed XML"},
      {"wrong root", "<SETTINGS/>", "has no single CONFIG root element"},
      {"a folder", "", "not a regular file"},
      {"stored ROM missing",
       "<CONFIG><Memory><RomImageFile Value=\"/nonexistent/boot.rom\"/></Memory></CONFIG>",
       "the ROM image stored in Kestrel.xml cannot be used (Cannot open file \"/nonexistent/boot.rom\""},
      {"stored ROM a FIFO", "<CONFIG><Memory><RomImageFile Value=\"" + fifoRom + "\"/></Memory></CONFIG>",
       "the ROM image stored in Kestrel.xml cannot be used (Not a regular file \"rom.fifo\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TScratchFolder folder;
    ASSERT_EQ(mkfifo(folder.File(fifoRom).c_str(), 0600), 0);
    if (c.Xml.empty())
      std::filesystem::create_directory(folder.File("Kestrel.xml"));
    else
      folder.Write("Kestrel.xml", c.Xml);
    const auto r =
        RunKestrel({"--ram", Program("hello"), "--until-halt", "--timeout", "20"}, "", folder.Path());
    EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
    EXPECT_EQ(r.Out, "Hello from the Z180!\r\n");
    EXPECT_NE(r.Err.find("warning"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    if (!c.Xml.empty()) {
      EXPECT_EQ(folder.Read("Kestrel.xml"), c.Xml);
    }
  }
}

TEST(KestrelRun, UnreadableConfigurationIsReported) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files of any mode";
  TScratchFolder folder;
  folder.Write("Kestrel.xml", "<CONFIG/>");
  chmod(folder.File("Kestrel.xml").c_str(), 0);
  const auto r =
      RunKestrel({"--ram", Program("hello"), "--until-halt", "--timeout", "20"}, "", folder.Path());
  EXPECT_EQ(r.ExitCode, ExitStopped) << r.Err;
  EXPECT_NE(r.Err.find("Cannot read"), std::string::npos) << r.Err;
}

}  // namespace
