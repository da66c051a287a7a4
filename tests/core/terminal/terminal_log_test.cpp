// The terminal log: every received byte in the file at once, exactly as it
// came, created anew whenever logging is switched on.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "scratch_folder.h"
#include "terminal/system_terminal.h"

namespace {

std::string AllBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += char(b);
  return s;
}

class TerminalLog : public ::testing::Test {
 protected:
  TerminalLog() { Terminal.SetLogFileName(Folder.File("Terminal.log")); }
  std::string Logged() const { return Folder.Read("Terminal.log"); }

  TScratchFolder Folder;
  TSystemTerminal Terminal;
};

}  // namespace

TEST_F(TerminalLog, EveryByteAsReceivedAndAtOnce) {
  Terminal.SetLogging(true);
  ASSERT_TRUE(Terminal.Logging());
  EXPECT_EQ(Logged(), "");
  // No buffering: each byte is in the file before the next one arrives.
  const std::string text = "A\r\n\x1b[31mB";
  std::string sent;
  for (char c : text) {
    Terminal.WriteChar(uint8_t(c));
    sent += c;
    ASSERT_EQ(Logged(), sent);
  }
  // Control characters, escapes, bytes the screen ignores, NUL: all of them.
  Terminal.Write(AllBytes());
  EXPECT_EQ(Logged(), text + AllBytes());
}

TEST_F(TerminalLog, EchoedKeysAreLoggedWhereTyped) {
  Terminal.SetLogging(true);
  Terminal.Write("x");
  Terminal.KeyDown(VK_A, ModNone);  // no echo: not received, not logged
  Terminal.SetLocalEcho(true);
  Terminal.KeyDown(VK_A, ModNone);
  Terminal.Write("y");
  EXPECT_EQ(Logged(), "xay");
}

TEST_F(TerminalLog, SwitchingOffKeepsSwitchingOnEmpties) {
  Terminal.SetLogging(true);
  Terminal.Write("first");
  Terminal.SetLogging(false);
  Terminal.Write("lost");
  EXPECT_FALSE(Terminal.Logging());
  EXPECT_EQ(Logged(), "first");
  Terminal.SetLogging(true);
  EXPECT_EQ(Logged(), "");
  Terminal.Write("second");
  // On again while on: created anew as well.
  Terminal.SetLogging(true);
  Terminal.Write("third");
  EXPECT_EQ(Logged(), "third");
  // Reset leaves logging alone.
  Terminal.ResetTerminal();
  Terminal.Write("!");
  EXPECT_EQ(Logged(), "third!");
}

TEST_F(TerminalLog, ExistingFileIsEmptied) {
  Folder.Write("Terminal.log", std::string(1000, 'o'));
  Terminal.SetLogging(true);
  Terminal.Write("new");
  EXPECT_EQ(Logged(), "new");
}

TEST_F(TerminalLog, FileThatCannotBeCreatedSwitchesLoggingOff) {
  const std::string unusable[] = {
      Folder.File("no such folder/Terminal.log"),
      Folder.Path().string(),  // a folder
  };
  for (const std::string& path : unusable) {
    Terminal.SetLogFileName(path);
    Terminal.SetLogging(true);
    EXPECT_FALSE(Terminal.Logging()) << path;
    Terminal.Write("still works");
    EXPECT_EQ(Terminal.RowText(1), "still works");
    Terminal.ResetTerminal();
  }
}

TEST_F(TerminalLog, FifoWithoutReaderDoesNotHang) {
  const std::string fifo = Folder.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Terminal.SetLogFileName(fifo);
  Terminal.SetLogging(true);
  EXPECT_FALSE(Terminal.Logging());
}

TEST_F(TerminalLog, WriteErrorSwitchesLoggingOff) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  Terminal.SetLogFileName("/dev/full");
  Terminal.SetLogging(true);
  ASSERT_TRUE(Terminal.Logging());
  Terminal.Write("ab");
  EXPECT_FALSE(Terminal.Logging());
  EXPECT_EQ(Terminal.RowText(1), "ab");
}

TEST(TerminalLogDefault, TerminalLogInTheWorkingDirectory) {
  TScratchFolder folder;
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder.Path().c_str()), 0);
  {
    TSystemTerminal t;
    EXPECT_EQ(t.LogFileName(), "Terminal.log");
    EXPECT_FALSE(t.Logging());  // off until switched on
    EXPECT_FALSE(folder.Exists("Terminal.log"));
    t.SetLogging(true);
    t.Write("hi");
  }
  EXPECT_EQ(chdir(previous), 0);
  EXPECT_EQ(folder.Read("Terminal.log"), "hi");
}
