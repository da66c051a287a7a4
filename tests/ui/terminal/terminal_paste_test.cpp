// Pasted text as the keyboard would send it, and fed to the terminal's
// keyboard queue no faster than the program takes it.

#include "terminal/terminal_paste.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/system_terminal.h"
#include "test_support.h"

namespace {

std::string Drain(TSystemTerminal& terminal) {
  std::string bytes;
  while (terminal.KeyAvailable()) bytes += char(terminal.ReadKey());
  return bytes;
}

}  // namespace

TEST(TerminalPaste, TextBecomesTheBytesTheKeyboardSends) {
  const struct {
    std::u16string Text;
    std::string Bytes;
  } cases[] = {
      // Every line end is one CR, as Return sends.
      {u"a\r\nb\nc\rd", "a\rb\rc\rd"},
      {u"\n\n\r\r\n", "\r\r\r\r"},
      {u"x\n", "x\r"},
      {u"\n\r", "\r\r"},  // LF CR is two line ends
      // Printable ASCII arrives as it is, including what only AltGr types.
      {u" !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~", " !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~"},
      {u":10010000214601360121470136007EFE09D2190140\r\n", ":10010000214601360121470136007EFE09D2190140\r"},
      // Control codes that Tab, Escape, Backspace or Ctrl with a letter send.
      {u"\t\x1b\x7f\x01\x1a\x0c", "\t\x1b\x7f\x01\x1a\x0c"},
      // No key sends these.
      {std::u16string(u"a\0b", 3), "ab"},
      {u"\x1c\x1d\x1e\x1fz", "z"},
      // The German letters as their keys send them; shifted umlauts send nothing.
      {u"\u00E4\u00F6\u00FC\u00DF", "aous"},
      {u"\u00C4\u00D6\u00DC!", "!"},
      // Other Latin-1 and beyond: nothing, also for both halves of a surrogate pair.
      {u"\u00E9\u00A7\u20AC\U0001F600.", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(PasteBytes(c.Text), c.Bytes) << std::string(c.Bytes);
}

TEST(TerminalPaste, FeedsOneLineOnlyWhenTheQueueIsEmpty) {
  TSystemTerminal terminal;
  TTerminalPaste paste;
  EXPECT_EQ(paste.Feed(terminal), 0u);
  paste.Add(u"ab\ncd\n");
  EXPECT_EQ(paste.RemainingBytes(), 6u);

  EXPECT_EQ(paste.Feed(terminal), 3u);
  EXPECT_EQ(paste.Feed(terminal), 0u);  // the program has not taken "ab\r" yet
  EXPECT_EQ(terminal.ReadKey(), 'a');
  EXPECT_EQ(paste.Feed(terminal), 0u);
  // A paste while one runs comes after it.
  paste.Add(u"e");
  EXPECT_EQ(Drain(terminal), "b\r");
  EXPECT_EQ(paste.Feed(terminal), 3u);
  EXPECT_EQ(Drain(terminal), "cd\r");
  EXPECT_EQ(paste.Feed(terminal), 1u);
  EXPECT_EQ(Drain(terminal), "e");
  EXPECT_FALSE(paste.Pending());
  EXPECT_EQ(paste.Feed(terminal), 0u);

  // A line without an end goes in chunks.
  paste.Add(std::u16string(300, u'x'));
  size_t fed = 0;
  for (size_t n; (n = paste.Feed(terminal)) != 0; fed += n) {
    EXPECT_LE(n, TTerminalPaste::ChunkBytes);
    EXPECT_EQ(Drain(terminal), std::string(n, 'x'));
  }
  EXPECT_EQ(fed, 300u);
}

TEST(TerminalPaste, KeysAlreadyQueuedGoFirstAndCancelKeepsWhatWasQueued) {
  TSystemTerminal terminal;
  terminal.QueueKeys("\x1b/Z");  // e.g. the terminal's identify reply
  TTerminalPaste paste;
  paste.Add(u"one\ntwo\n");
  EXPECT_EQ(paste.Feed(terminal), 0u);
  EXPECT_EQ(Drain(terminal), "\x1b/Z");
  EXPECT_EQ(paste.Feed(terminal), 4u);
  paste.Cancel();
  EXPECT_FALSE(paste.Pending());
  EXPECT_EQ(paste.Feed(terminal), 0u);
  EXPECT_EQ(Drain(terminal), "one\r");
}

TEST(TerminalPaste, LocalEchoShowsEachLineAsItIsFed) {
  TSystemTerminal terminal;
  terminal.SetLocalEcho(true);
  terminal.SetUseCrLf(true);
  TTerminalPaste paste;
  paste.Add(u"dir\nhelp\n");
  paste.Feed(terminal);
  EXPECT_EQ(terminal.RowText(1), "dir");
  EXPECT_EQ(terminal.RowText(2), "");
  Drain(terminal);
  paste.Feed(terminal);
  EXPECT_EQ(terminal.RowText(2), "help");
  EXPECT_EQ(terminal.CursorRow(), 3);
}

// A program that pauses after every byte and longer after every line still
// gets every pasted byte, in order, through serial channel 0.
TEST(TerminalPaste, SlowReaderGetsEveryByteInOrder) {
  TSystemMemory memory;
  memory.SetRamSize("64KB");
  memory.SetRomSize("8KB");
  TNullFdc fdc;
  TSystemTerminal terminal;
  TSystemInOut inOut{memory, fdc, terminal};
  TZ180Cpu cpu{memory, inOut};
  ASSERT_TRUE(memory.LoadBinaryToRam(KESTREL_ASM_DIR "/slow_reader.bin"));

  std::u16string text;
  for (int line = 0; line < 20; ++line)
    text +=
        u":10" + std::u16string(1, char16_t(u'A' + line)) + u"000000102030405060708090A0B0C0D0E0F0" + u"\r\n";
  text += u"end";
  const std::string expected = PasteBytes(text);
  const size_t lineBytes = expected.find('\r') + 1;

  TTerminalPaste paste;
  paste.Add(text);
  // How many bytes the program has stored; negative before it started.
  auto received = [&] { return (memory.ReadByte(0x7FFE) | memory.ReadByte(0x7FFF) << 8) - 0x8000; };
  for (int slice = 0; slice < 2000 && received() < int(expected.size()); ++slice) {
    paste.Feed(terminal);
    ASSERT_LE(terminal.QueuedKeyCount(), lineBytes);  // never more than a line waits
    cpu.Step(2000);
  }
  ASSERT_EQ(received(), int(expected.size()));
  std::string bytes;
  for (size_t i = 0; i < expected.size(); ++i) bytes += char(memory.ReadByte(uint32_t(0x8000 + i)));
  EXPECT_EQ(bytes, expected);
  EXPECT_FALSE(paste.Pending());
}
