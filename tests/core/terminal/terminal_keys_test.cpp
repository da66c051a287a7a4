// The German key translation, and keys on their way into the queue, the echo
// and the screen.

#include "terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "terminal/system_terminal.h"

namespace {

struct TKeyCase {
  TVirtualKey Key;
  TKeyModifiers Modifiers;
  uint8_t Byte;
};

// Every key that sends something, written out from the keyboard tables.
std::vector<TKeyCase> SendingKeys() {
  std::vector<TKeyCase> keys = {
      // No modifier
      {VK_BACK, ModNone, 0x7F},
      {VK_TAB, ModNone, 0x09},
      {VK_RETURN, ModNone, 0x0D},
      {VK_ESCAPE, ModNone, 0x1B},
      {VK_SPACE, ModNone, 0x20},
      {VK_PRIOR, ModNone, 0x12},
      {VK_NEXT, ModNone, 0x03},
      {VK_LEFT, ModNone, 0x13},
      {VK_UP, ModNone, 0x05},
      {VK_RIGHT, ModNone, 0x04},
      {VK_DOWN, ModNone, 0x18},
      {VK_INSERT, ModNone, 0x16},
      {VK_DELETE, ModNone, 0x07},
      {186, ModNone, 'u'},  // Ü
      {187, ModNone, '+'},
      {188, ModNone, ','},
      {189, ModNone, '-'},
      {190, ModNone, '.'},
      {191, ModNone, '#'},
      {192, ModNone, 'o'},  // Ö
      {219, ModNone, 's'},  // ß
      {220, ModNone, '^'},
      {221, ModNone, '`'},  // ´
      {222, ModNone, 'a'},  // Ä
      {226, ModNone, '<'},
      // Shift
      {48, ModShift, '='},
      {49, ModShift, '!'},
      {50, ModShift, '"'},
      {51, ModShift, '#'},
      {52, ModShift, '$'},
      {53, ModShift, '%'},
      {54, ModShift, '&'},
      {55, ModShift, '/'},
      {56, ModShift, '('},
      {57, ModShift, ')'},
      {187, ModShift, '*'},
      {188, ModShift, ';'},
      {189, ModShift, '_'},
      {190, ModShift, ':'},
      {191, ModShift, '\''},
      {219, ModShift, '?'},
      {220, ModShift, '~'},
      {221, ModShift, '`'},
      {226, ModShift, '>'},
      // Alt (the AltGr layer)
      {55, ModAlt, '{'},
      {56, ModAlt, '['},
      {57, ModAlt, ']'},
      {48, ModAlt, '}'},
      {81, ModAlt, '@'},
      {187, ModAlt, '~'},
      {219, ModAlt, '\\'},
      {226, ModAlt, '|'},
  };
  for (int i = 0; i < 10; ++i) keys.push_back({TVirtualKey(48 + i), ModNone, uint8_t('0' + i)});
  for (int i = 0; i < 26; ++i) {
    keys.push_back({TVirtualKey(65 + i), ModNone, uint8_t('a' + i)});
    keys.push_back({TVirtualKey(65 + i), ModShift, uint8_t('A' + i)});
    keys.push_back({TVirtualKey(65 + i), ModCtrl, uint8_t(1 + i)});
  }
  return keys;
}

}  // namespace

TEST(TerminalKeys, EveryKeyAndModifierSet) {
  std::map<std::pair<int, int>, uint8_t> expected;
  for (const TKeyCase& k : SendingKeys()) expected[{k.Key, k.Modifiers}] = k.Byte;
  // Every other key, and every modifier set other than exactly one of
  // none/Shift/Ctrl/Alt, sends nothing: Shift+Return, Ctrl+digit, Ctrl+Shift+A,
  // the modifier keys themselves, Shift+Ü, ...
  for (int key = 0; key <= 0xFFFF; key += key < 512 ? 1 : 97)
    for (int m = 0; m < 8; ++m) {
      const auto it = expected.find({key, m});
      const uint8_t want = it == expected.end() ? 0 : it->second;
      ASSERT_EQ(TranslateKey(TVirtualKey(key), TKeyModifiers(m)), want)
          << "key " << key << " modifiers " << m;
    }
}

TEST(TerminalKeys, KeyDownQueuesWithoutEcho) {
  TSystemTerminal t;
  t.KeyDown(VK_A, ModNone);
  EXPECT_EQ(t.KeyAvailable(), 0xFF);
  EXPECT_EQ(t.ReadKey(), 0x61);
  EXPECT_EQ(t.KeyAvailable(), 0x00);
  EXPECT_EQ(t.RowText(1), "");  // shown only once the computer echoes it
  EXPECT_EQ(t.CursorColumn(), 1);

  // Keys without a translation queue nothing.
  t.KeyDown(VK_RETURN, ModShift);
  t.KeyDown(VK_SHIFT, ModShift);
  t.KeyDown(VK_A, ModCtrl | ModAlt);
  EXPECT_EQ(t.KeyAvailable(), 0x00);

  const std::pair<TVirtualKey, TKeyModifiers> typed[] = {
      {VK_UP, ModNone}, {VK_A + 4, ModCtrl}, {VK_Q, ModAlt}, {VK_0 + 2, ModShift}, {VK_RETURN, ModNone}};
  t.SetUseCrLf(true);  // Return sends CR alone all the same
  for (const auto& [key, modifiers] : typed) t.KeyDown(key, modifiers);
  std::string read;
  while (t.KeyAvailable()) read += char(t.ReadKey());
  EXPECT_EQ(read, "\x05\x05@\"\r");
}

TEST(TerminalKeys, LocalEchoShowsTypedBytes) {
  TSystemTerminal t;
  t.SetLocalEcho(true);
  t.KeyDown(VK_A, ModNone);
  t.KeyDown(VK_A + 1, ModShift);
  EXPECT_EQ(t.RowText(1), "aB");
  EXPECT_EQ(t.CursorColumn(), 3);
  // Return with CR/LF on goes to the start of the next line, and still queues CR alone.
  t.SetUseCrLf(true);
  t.KeyDown(VK_RETURN, ModNone);
  EXPECT_EQ(t.CursorRow(), 2);
  EXPECT_EQ(t.CursorColumn(), 1);
  // Echoed control codes act on the screen like received ones.
  t.KeyDown(VK_UP, ModNone);
  EXPECT_EQ(t.CursorRow(), 1);
  std::string read;
  while (t.KeyAvailable()) read += char(t.ReadKey());
  EXPECT_EQ(read, "aB\r\x05");
}

TEST(TerminalKeys, QueueHasNoLimitAndKeepsOrder) {
  TSystemTerminal t;
  const int count = 200000;
  for (int i = 0; i < count; ++i) t.KeyDown(TVirtualKey(VK_A + i % 26), ModNone);
  ASSERT_EQ(t.QueuedKeyCount(), size_t(count));
  for (int i = 0; i < count; ++i) ASSERT_EQ(t.ReadKey(), uint8_t('a' + i % 26)) << i;
  EXPECT_EQ(t.KeyAvailable(), 0x00);
}
