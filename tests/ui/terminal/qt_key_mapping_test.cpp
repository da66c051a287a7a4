// Qt key events, as a German keyboard under X delivers them, through the
// mapping and the terminal's tables to the byte the computer receives.

#include "terminal/qt_key_mapping.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace {

// Short aliases keep the long case tables below in readable columns.
constexpr auto None = Qt::NoModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Alt = Qt::AltModifier;
constexpr auto Keypad = Qt::KeypadModifier;

// One key event and the byte it should produce; a Byte of 0 also stands for combinations that are
// rejected, such as the clipboard keys.
struct TCase {
  int QtKey;
  Qt::KeyboardModifiers Modifiers;
  uint8_t Byte;  // 0: nothing is sent
};

}  // namespace

// Each case runs through both stages, MapQtKey and then TranslateKey, so it checks the whole path
// from the Qt event to the byte, not either stage alone.
TEST(QtKeyMapping, GermanKeyboardToBytes) {
  // Ctrl with a letter gives the letter's place in the alphabet, so A gives 0x01, E gives 0x05 and
  // Z gives 0x1A, while adding Shift gives nothing.
  const TCase cases[] = {
      // Letters, with Shift and Ctrl; Caps Lock is never consulted.
      {Qt::Key_A, None, 'a'},
      {Qt::Key_A, Shift, 'A'},
      {Qt::Key_Z, None, 'z'},
      {Qt::Key_A, Ctrl, 0x01},
      {Qt::Key_Z, Ctrl, 0x1A},
      {Qt::Key_E, Ctrl, 0x05},
      {Qt::Key_A, Ctrl | Shift, 0},
      {Qt::Key_C, Ctrl, 0x03},
      {Qt::Key_V, Ctrl, 0x16},
      {Qt::Key_C, Ctrl | Shift, 0},  // the clipboard's keys send nothing
      {Qt::Key_V, Ctrl | Shift, 0},
      {Qt::Key_Insert, Shift, 0},
      {Qt::Key_Insert, Shift | Keypad, 0},
      {Qt::Key_A, Qt::MetaModifier, 'a'},  // the Windows key is no modifier here
      // The digit row: Qt reports the shifted symbol.
      {Qt::Key_1, None, '1'},
      {Qt::Key_0, None, '0'},
      {Qt::Key_Exclam, Shift, '!'},
      {Qt::Key_QuoteDbl, Shift, '"'},
      {Qt::Key_section, Shift, '#'},
      {Qt::Key_Dollar, Shift, '$'},
      {Qt::Key_Percent, Shift, '%'},
      {Qt::Key_Ampersand, Shift, '&'},
      {Qt::Key_Slash, Shift, '/'},
      {Qt::Key_ParenLeft, Shift, '('},
      {Qt::Key_ParenRight, Shift, ')'},
      {Qt::Key_Equal, Shift, '='},
      {Qt::Key_1, Ctrl, 0},
      // The German letter and punctuation keys.
      {Qt::Key_Udiaeresis, None, 'u'},
      {Qt::Key_Odiaeresis, None, 'o'},
      {Qt::Key_Adiaeresis, None, 'a'},
      {Qt::Key_Udiaeresis, Shift, 0},
      {Qt::Key_Adiaeresis, Shift, 0},
      {Qt::Key_ssharp, None, 's'},
      {Qt::Key_Question, Shift, '?'},
      {Qt::Key_Dead_Circumflex, None, '^'},
      {Qt::Key_AsciiCircum, None, '^'},  // the layout without dead keys
      {Qt::Key_degree, Shift, '~'},
      {Qt::Key_Dead_Acute, None, '`'},
      {Qt::Key_acute, None, '`'},
      {Qt::Key_Dead_Grave, Shift, '`'},
      {Qt::Key_NumberSign, None, '#'},
      {Qt::Key_Apostrophe, Shift, '\''},
      {Qt::Key_Less, None, '<'},
      {Qt::Key_Greater, Shift, '>'},
      {Qt::Key_Plus, None, '+'},
      {Qt::Key_Asterisk, Shift, '*'},
      {Qt::Key_Comma, None, ','},
      {Qt::Key_Semicolon, Shift, ';'},
      {Qt::Key_Minus, None, '-'},
      {Qt::Key_Underscore, Shift, '_'},
      {Qt::Key_Period, None, '.'},
      {Qt::Key_Colon, Shift, ':'},
      // AltGr: X reports the symbol with no modifier.
      {Qt::Key_At, None, '@'},
      {Qt::Key_BraceLeft, None, '{'},
      {Qt::Key_BracketLeft, None, '['},
      {Qt::Key_BracketRight, None, ']'},
      {Qt::Key_BraceRight, None, '}'},
      {Qt::Key_Backslash, None, '\\'},
      {Qt::Key_Dead_Tilde, None, '~'},
      {Qt::Key_AsciiTilde, None, '~'},
      {Qt::Key_Bar, None, '|'},
      {0x20AC, None, 0},  // €
      {Qt::Key_mu, None, 0},
      {Qt::Key_At, Ctrl | Alt, '@'},  // AltGr as Ctrl+Alt
      // Alt with the key itself gives the same.
      {Qt::Key_7, Alt, '{'},
      {Qt::Key_Q, Alt, '@'},
      {Qt::Key_ssharp, Alt, '\\'},
      {Qt::Key_Less, Alt, '|'},
      {Qt::Key_A, Alt, 0},
      // Cursor and editing keys.
      {Qt::Key_Up, None, 0x05},
      {Qt::Key_Down, None, 0x18},
      {Qt::Key_Left, None, 0x13},
      {Qt::Key_Right, None, 0x04},
      {Qt::Key_PageUp, None, 0x12},
      {Qt::Key_PageDown, None, 0x03},
      {Qt::Key_Insert, None, 0x16},
      {Qt::Key_Delete, None, 0x07},
      {Qt::Key_Backspace, None, 0x7F},
      {Qt::Key_Tab, None, 0x09},
      {Qt::Key_Backtab, Shift, 0},
      {Qt::Key_Return, None, 0x0D},
      {Qt::Key_Return, Shift, 0},
      {Qt::Key_Escape, None, 0x1B},
      {Qt::Key_Space, None, 0x20},
      {Qt::Key_Space, Shift, 0},
      {Qt::Key_Up, Shift, 0},
      {Qt::Key_Home, None, 0},
      {Qt::Key_F1, None, 0},
      // The number block.
      {Qt::Key_Enter, Keypad, 0x0D},
      {Qt::Key_5, Keypad, 0},
      {Qt::Key_Plus, Keypad, 0},
      {Qt::Key_Left, Keypad, 0x13},  // Num Lock off
      // Modifier keys alone.
      {Qt::Key_Shift, Shift, 0},
      {Qt::Key_Control, Ctrl, 0},
      {Qt::Key_Alt, Alt, 0},
      {Qt::Key_AltGr, None, 0},
      {Qt::Key_CapsLock, None, 0},
      // A US keyboard reaches the same bytes through the German keys.
      {Qt::Key_At, Shift, '@'},
      {Qt::Key_BracketLeft, None, '['},
      {Qt::Key_Bar, Shift, '|'},
      {Qt::Key_Apostrophe, None, '\''},
      {Qt::Key_QuoteLeft, None, '`'},
  };
  // The first stage's key and modifiers are printed next to the Qt input, so a failing case shows
  // which of the two stages went wrong.
  for (const TCase& c : cases) {
    const TTerminalKeyPress k = MapQtKey(c.QtKey, c.Modifiers);
    EXPECT_EQ(TranslateKey(k.Key, k.Modifiers), c.Byte)
        << "Qt key 0x" << std::hex << c.QtKey << " modifiers 0x" << c.Modifiers.toInt() << " -> key "
        << std::dec << k.Key << " modifiers " << int(k.Modifiers);
  }
}

// Checks the first stage alone: the symbol Qt reports is turned back into the German key that
// makes it, so Key_Exclam with Shift becomes the digit key 1 with Shift, and Key_At with no
// modifier becomes Q with Alt.
TEST(QtKeyMapping, KeyAndModifiersOfTheGermanKey) {
  const struct {
    int QtKey;
    Qt::KeyboardModifiers Modifiers;
    TTerminalKeyPress Expected;
  } cases[] = {
      {Qt::Key_Exclam, Shift, {VK_0 + 1, ModShift}},
      {Qt::Key_At, None, {VK_Q, ModAlt}},
      {Qt::Key_Udiaeresis, Shift, {VK_OEM_1, ModShift}},
      {Qt::Key_Question, Shift | Ctrl, {VK_OEM_4, ModShift | ModCtrl}},
      {Qt::Key_5, Keypad, {VK_NUMPAD0 + 5, ModNone}},
      {Qt::Key_F5, None, {VK_F1 + 4, ModNone}},
      {Qt::Key_Shift, Shift, {VK_SHIFT, ModShift}},
      {Qt::Key_unknown, None, {VK_NONE, ModNone}},
  };
  // Function and keypad keys map by offset, so F5 is VK_F1 plus 4 and keypad 5 is VK_NUMPAD0 plus
  // 5; an unknown key gives VK_NONE with no modifiers.
  for (const auto& c : cases) EXPECT_EQ(MapQtKey(c.QtKey, c.Modifiers), c.Expected) << std::hex << c.QtKey;

  // The QKeyEvent overload is given Shift with the double quote and should find the digit key 2
  // with Shift, as the German layout has it.
  const QKeyEvent event(QEvent::KeyPress, Qt::Key_QuoteDbl, Qt::ShiftModifier, "\"");
  EXPECT_EQ(MapQtKey(event), (TTerminalKeyPress{VK_0 + 2, ModShift}));
}

// Copy or Paste is expected only for Ctrl+Shift+C, Ctrl+Shift+V and Shift+Insert, with or without
// the keypad flag. Adding Alt, dropping Shift or choosing another letter gives None, and the byte
// test expects 0 for exactly these clipboard combinations.
TEST(QtKeyMapping, ClipboardKeys) {
  const struct {
    int QtKey;
    Qt::KeyboardModifiers Modifiers;
    TClipboardKey Expected;
  } cases[] = {
      {Qt::Key_C, Ctrl | Shift, TClipboardKey::Copy}, {Qt::Key_V, Ctrl | Shift, TClipboardKey::Paste},
      {Qt::Key_Insert, Shift, TClipboardKey::Paste},  {Qt::Key_Insert, Shift | Keypad, TClipboardKey::Paste},
      {Qt::Key_C, Ctrl, TClipboardKey::None},         {Qt::Key_V, Ctrl, TClipboardKey::None},
      {Qt::Key_V, Shift, TClipboardKey::None},        {Qt::Key_Insert, None, TClipboardKey::None},
      {Qt::Key_Insert, Ctrl, TClipboardKey::None},    {Qt::Key_V, Ctrl | Shift | Alt, TClipboardKey::None},
      {Qt::Key_X, Ctrl | Shift, TClipboardKey::None},
  };
  // On failure the key and modifiers are shown in hex, the form in which Qt's key and modifier
  // constants are defined.
  for (const auto& c : cases)
    EXPECT_EQ(ClipboardKey(c.QtKey, c.Modifiers), c.Expected)
        << std::hex << c.QtKey << " modifiers 0x" << c.Modifiers.toInt();
}
