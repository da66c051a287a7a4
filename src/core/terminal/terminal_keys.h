#pragma once
// Key codes and modifier sets the terminal's keyboard works on. The codes are
// the classic PC virtual key codes; the OEM keys carry the labels of a German
// keyboard. The Qt layer maps its key events onto these, so the translation
// tables stay free of any widget library.

#include <cstdint>

using TVirtualKey = uint16_t;

inline constexpr TVirtualKey VK_NONE = 0;  // a key the terminal does not know
inline constexpr TVirtualKey VK_BACK = 8;
inline constexpr TVirtualKey VK_TAB = 9;
inline constexpr TVirtualKey VK_RETURN = 13;
inline constexpr TVirtualKey VK_SHIFT = 16;
inline constexpr TVirtualKey VK_CONTROL = 17;
inline constexpr TVirtualKey VK_MENU = 18;  // Alt
inline constexpr TVirtualKey VK_PAUSE = 19;
inline constexpr TVirtualKey VK_CAPITAL = 20;  // Caps Lock
inline constexpr TVirtualKey VK_ESCAPE = 27;
inline constexpr TVirtualKey VK_SPACE = 32;
inline constexpr TVirtualKey VK_PRIOR = 33;  // Page Up
inline constexpr TVirtualKey VK_NEXT = 34;   // Page Down
inline constexpr TVirtualKey VK_END = 35;
inline constexpr TVirtualKey VK_HOME = 36;
inline constexpr TVirtualKey VK_LEFT = 37;
inline constexpr TVirtualKey VK_UP = 38;
inline constexpr TVirtualKey VK_RIGHT = 39;
inline constexpr TVirtualKey VK_DOWN = 40;
inline constexpr TVirtualKey VK_INSERT = 45;
inline constexpr TVirtualKey VK_DELETE = 46;
inline constexpr TVirtualKey VK_0 = 48;  // digit keys VK_0 + n
inline constexpr TVirtualKey VK_9 = 57;
inline constexpr TVirtualKey VK_A = 65;  // letter keys VK_A + n
inline constexpr TVirtualKey VK_Q = 81;
inline constexpr TVirtualKey VK_Z = 90;
inline constexpr TVirtualKey VK_LWIN = 91;
inline constexpr TVirtualKey VK_NUMPAD0 = 96;  // keypad digits VK_NUMPAD0 + n
inline constexpr TVirtualKey VK_MULTIPLY = 106;
inline constexpr TVirtualKey VK_ADD = 107;
inline constexpr TVirtualKey VK_SUBTRACT = 109;
inline constexpr TVirtualKey VK_DECIMAL = 110;
inline constexpr TVirtualKey VK_DIVIDE = 111;
inline constexpr TVirtualKey VK_F1 = 112;  // function keys VK_F1 + n - 1, up to F24
inline constexpr TVirtualKey VK_NUMLOCK = 144;
inline constexpr TVirtualKey VK_SCROLL = 145;
inline constexpr TVirtualKey VK_OEM_1 = 186;       // Ü
inline constexpr TVirtualKey VK_OEM_PLUS = 187;    // +
inline constexpr TVirtualKey VK_OEM_COMMA = 188;   // ,
inline constexpr TVirtualKey VK_OEM_MINUS = 189;   // -
inline constexpr TVirtualKey VK_OEM_PERIOD = 190;  // .
inline constexpr TVirtualKey VK_OEM_2 = 191;       // #
inline constexpr TVirtualKey VK_OEM_3 = 192;       // Ö
inline constexpr TVirtualKey VK_OEM_4 = 219;       // ß
inline constexpr TVirtualKey VK_OEM_5 = 220;       // ^
inline constexpr TVirtualKey VK_OEM_6 = 221;       // ´
inline constexpr TVirtualKey VK_OEM_7 = 222;       // Ä
inline constexpr TVirtualKey VK_OEM_102 = 226;     // <

// The modifier keys held down with a key. Caps Lock and Num Lock are no part
// of it.
using TKeyModifiers = uint8_t;
inline constexpr TKeyModifiers ModNone = 0;
inline constexpr TKeyModifiers ModShift = 1;
inline constexpr TKeyModifiers ModCtrl = 2;
inline constexpr TKeyModifiers ModAlt = 4;

// The byte a key sends, by the German tables: one table each for exactly no
// modifier, Shift, Ctrl and Alt; every other modifier set and every key a
// table does not list gives 0 (nothing is sent).
uint8_t TranslateKey(TVirtualKey key, TKeyModifiers modifiers);
