#include "terminal/terminal_keys.h"

#include <cstddef>

namespace {

struct TKeyByte {
  TVirtualKey Key;
  uint8_t Byte;
};

// Keys other than digits and letters, without a modifier. The cursor and
// editing keys send the control codes of the classic screen editors.
constexpr TKeyByte kPlainKeys[] = {
    {VK_BACK, 0x7F},     {VK_TAB, 0x09},      {VK_RETURN, 0x0D},    {VK_ESCAPE, 0x1B}, {VK_SPACE, 0x20},
    {VK_PRIOR, 0x12},    {VK_NEXT, 0x03},     {VK_LEFT, 0x13},      {VK_UP, 0x05},     {VK_RIGHT, 0x04},
    {VK_DOWN, 0x18},     {VK_INSERT, 0x16},   {VK_DELETE, 0x07},    {VK_OEM_1, 'u'},   {VK_OEM_PLUS, '+'},
    {VK_OEM_COMMA, ','}, {VK_OEM_MINUS, '-'}, {VK_OEM_PERIOD, '.'}, {VK_OEM_2, '#'},   {VK_OEM_3, 'o'},
    {VK_OEM_4, 's'},     {VK_OEM_5, '^'},     {VK_OEM_6, '`'},      {VK_OEM_7, 'a'},   {VK_OEM_102, '<'},
};

// Shift: the digit row as printed on a German keyboard, then the other keys.
constexpr char kShiftedDigits[] = "=!\"#$%&/()";
constexpr TKeyByte kShiftedKeys[] = {
    {VK_OEM_PLUS, '*'}, {VK_OEM_COMMA, ';'}, {VK_OEM_MINUS, '_'}, {VK_OEM_PERIOD, ':'}, {VK_OEM_2, '\''},
    {VK_OEM_4, '?'},    {VK_OEM_5, '~'},     {VK_OEM_6, '`'},     {VK_OEM_102, '>'},
};

// Alt stands in for the AltGr layer of the German keyboard. AltGr+< gives
// the bar, the keyboard's only way to type one.
constexpr TKeyByte kAltKeys[] = {
    {VK_0 + 7, '{'}, {VK_0 + 8, '['},    {VK_0 + 9, ']'},  {VK_0, '}'},
    {VK_Q, '@'},     {VK_OEM_PLUS, '~'}, {VK_OEM_4, '\\'}, {VK_OEM_102, '|'},
};

template <std::size_t N>
uint8_t Lookup(const TKeyByte (&table)[N], TVirtualKey key) {
  for (const TKeyByte& entry : table)
    if (entry.Key == key) return entry.Byte;
  return 0;
}

bool IsDigit(TVirtualKey key) { return key >= VK_0 && key <= VK_9; }
bool IsLetter(TVirtualKey key) { return key >= VK_A && key <= VK_Z; }

}  // namespace

uint8_t TranslateKey(TVirtualKey key, TKeyModifiers modifiers) {
  switch (modifiers) {
    case ModNone:
      if (IsDigit(key)) return uint8_t('0' + (key - VK_0));
      if (IsLetter(key)) return uint8_t('a' + (key - VK_A));
      return Lookup(kPlainKeys, key);
    case ModShift:
      if (IsDigit(key)) return uint8_t(kShiftedDigits[key - VK_0]);
      if (IsLetter(key)) return uint8_t('A' + (key - VK_A));
      return Lookup(kShiftedKeys, key);
    case ModCtrl: return IsLetter(key) ? uint8_t(0x01 + (key - VK_A)) : 0;
    case ModAlt: return Lookup(kAltKeys, key);
    default: return 0;
  }
}
