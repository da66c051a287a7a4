// kestrel-run driven as a subprocess on programs assembled at build time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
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

namespace {

struct TProcessResult {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

std::string Program(const char* name) { return std::string(KESTREL_ASM_DIR) + "/" + name + ".bin"; }

// Runs kestrel-run with `args` in `workDir`, feeding `input` on standard input.
TProcessResult RunKestrel(const std::vector<std::string>& args, const std::string& input = "",
                          const std::filesystem::path& workDir = std::filesystem::temp_directory_path()) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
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
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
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
  waitpid(pid, &status, 0);
  r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
      {{"--type", "a\\q"}, "unknown escape"},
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
  ASSERT_TRUE(UnescapeText("a\\r\\n\\e\\t\\\\\\x41", out, error));
  EXPECT_EQ(out, std::string("a\r\n\x1B\t\\A"));
  EXPECT_FALSE(UnescapeText("\\x4", out, error));
  EXPECT_FALSE(UnescapeText("trailing\\", out, error));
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

TEST(KestrelRun, CrLfOptionComesFromKestrelXml) {
  const auto dir = std::filesystem::temp_directory_path() / ("kestrel-crlf-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "Kestrel.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG>\n  <Terminal>\n"
                                        "    <UseCRLF Value=\"True\"/>\n  </Terminal>\n</CONFIG>\n";
  // CR LF with the option on: the CR already moved down a row, the LF another.
  const auto r =
      RunKestrel({"--ram", Program("hello"), "--until-halt", "--screen", "--timeout", "20"}, "", dir);
  EXPECT_NE(r.Out.find("\ncursor 3 1\n"), std::string::npos) << r.Out;
  std::filesystem::remove_all(dir);
}

}  // namespace
