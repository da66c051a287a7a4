#include "terminal/qt_key_mapping.h"

#include <QKeyEvent>

namespace {

struct TNamedKey {
  int QtKey;
  TVirtualKey Key;
};

// Keys whose Qt code does not depend on Shift or AltGr.
constexpr TNamedKey kNamedKeys[] = {
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},  // Qt's name for Shift+Tab
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_MENU},
    {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_Super_L, VK_LWIN},
    {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Pause, VK_PAUSE},
    // The umlauts behave like letters: one Qt code for both cases.
    {Qt::Key_Udiaeresis, VK_OEM_1},
    {Qt::Key_Odiaeresis, VK_OEM_3},
    {Qt::Key_Adiaeresis, VK_OEM_7},
};

enum class TLayer { Plain, Shift, AltGr };

struct TSymbolKey {
  int QtKey;
  TVirtualKey Key;
  TLayer Layer;
};

// Every symbol of the German keyboard's digit row and punctuation keys, on
// the layer that produces it. Dead keys count as the symbol they carry.
constexpr TSymbolKey kSymbolKeys[] = {
    {Qt::Key_Plus, VK_OEM_PLUS, TLayer::Plain},
    {Qt::Key_Comma, VK_OEM_COMMA, TLayer::Plain},
    {Qt::Key_Minus, VK_OEM_MINUS, TLayer::Plain},
    {Qt::Key_Period, VK_OEM_PERIOD, TLayer::Plain},
    {Qt::Key_NumberSign, VK_OEM_2, TLayer::Plain},
    {Qt::Key_ssharp, VK_OEM_4, TLayer::Plain},
    {Qt::Key_AsciiCircum, VK_OEM_5, TLayer::Plain},
    {Qt::Key_Dead_Circumflex, VK_OEM_5, TLayer::Plain},
    {Qt::Key_acute, VK_OEM_6, TLayer::Plain},
    {Qt::Key_Dead_Acute, VK_OEM_6, TLayer::Plain},
    {Qt::Key_Less, VK_OEM_102, TLayer::Plain},

    {Qt::Key_Equal, VK_0, TLayer::Shift},
    {Qt::Key_Exclam, VK_0 + 1, TLayer::Shift},
    {Qt::Key_QuoteDbl, VK_0 + 2, TLayer::Shift},
    {Qt::Key_section, VK_0 + 3, TLayer::Shift},
    {Qt::Key_Dollar, VK_0 + 4, TLayer::Shift},
    {Qt::Key_Percent, VK_0 + 5, TLayer::Shift},
    {Qt::Key_Ampersand, VK_0 + 6, TLayer::Shift},
    {Qt::Key_Slash, VK_0 + 7, TLayer::Shift},
    {Qt::Key_ParenLeft, VK_0 + 8, TLayer::Shift},
    {Qt::Key_ParenRight, VK_0 + 9, TLayer::Shift},
    {Qt::Key_Asterisk, VK_OEM_PLUS, TLayer::Shift},
    {Qt::Key_Semicolon, VK_OEM_COMMA, TLayer::Shift},
    {Qt::Key_Underscore, VK_OEM_MINUS, TLayer::Shift},
    {Qt::Key_Colon, VK_OEM_PERIOD, TLayer::Shift},
    {Qt::Key_Apostrophe, VK_OEM_2, TLayer::Shift},
    {Qt::Key_Question, VK_OEM_4, TLayer::Shift},
    {Qt::Key_degree, VK_OEM_5, TLayer::Shift},
    {Qt::Key_QuoteLeft, VK_OEM_6, TLayer::Shift},
    {Qt::Key_Dead_Grave, VK_OEM_6, TLayer::Shift},
    {Qt::Key_Greater, VK_OEM_102, TLayer::Shift},

    {Qt::Key_BraceLeft, VK_0 + 7, TLayer::AltGr},
    {Qt::Key_BracketLeft, VK_0 + 8, TLayer::AltGr},
    {Qt::Key_BracketRight, VK_0 + 9, TLayer::AltGr},
    {Qt::Key_BraceRight, VK_0, TLayer::AltGr},
    {Qt::Key_At, VK_Q, TLayer::AltGr},
    {Qt::Key_AsciiTilde, VK_OEM_PLUS, TLayer::AltGr},
    {Qt::Key_Dead_Tilde, VK_OEM_PLUS, TLayer::AltGr},
    {Qt::Key_Backslash, VK_OEM_4, TLayer::AltGr},
    {Qt::Key_Bar, VK_OEM_102, TLayer::AltGr},
};

// The number block while Num Lock is on; with it off Qt reports the cursor
// keys, which map as usual.
TVirtualKey KeypadKey(int qtKey) {
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return TVirtualKey(VK_NUMPAD0 + (qtKey - Qt::Key_0));
  switch (qtKey) {
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Slash: return VK_DIVIDE;
    case Qt::Key_Period:
    case Qt::Key_Comma: return VK_DECIMAL;
    default: return VK_NONE;
  }
}

}  // namespace

TTerminalKeyPress MapQtKey(int qtKey, Qt::KeyboardModifiers qtModifiers) {
  TKeyModifiers modifiers = ModNone;
  if (qtModifiers & Qt::ShiftModifier) modifiers |= ModShift;
  if (qtModifiers & Qt::ControlModifier) modifiers |= ModCtrl;
  if (qtModifiers & Qt::AltModifier) modifiers |= ModAlt;

  if (qtModifiers & Qt::KeypadModifier) {
    if (const TVirtualKey key = KeypadKey(qtKey)) return {key, modifiers};
  }
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return {TVirtualKey(VK_A + (qtKey - Qt::Key_A)), modifiers};
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return {TVirtualKey(VK_0 + (qtKey - Qt::Key_0)), modifiers};
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
    return {TVirtualKey(VK_F1 + (qtKey - Qt::Key_F1)), modifiers};
  for (const TNamedKey& named : kNamedKeys)
    if (named.QtKey == qtKey) return {named.Key, modifiers};

  for (const TSymbolKey& symbol : kSymbolKeys) {
    if (symbol.QtKey != qtKey) continue;
    // The Shift that produced the symbol is spent on it; the layer says
    // which modifier the German key needs.
    modifiers &= ~ModShift;
    switch (symbol.Layer) {
      case TLayer::Plain: break;
      case TLayer::Shift: modifiers |= ModShift; break;
      case TLayer::AltGr:
        // Where AltGr arrives as Ctrl+Alt, both stand for it.
        if ((modifiers & (ModCtrl | ModAlt)) == (ModCtrl | ModAlt)) modifiers &= ~ModCtrl;
        modifiers |= ModAlt;
        break;
    }
    return {symbol.Key, modifiers};
  }
  return {VK_NONE, modifiers};
}

TTerminalKeyPress MapQtKey(const QKeyEvent& event) { return MapQtKey(event.key(), event.modifiers()); }

TClipboardKey ClipboardKey(int qtKey, Qt::KeyboardModifiers modifiers) {
  // Insert on the number block (Num Lock off) counts as Insert.
  modifiers &= ~Qt::KeypadModifier;
  if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
    if (qtKey == Qt::Key_C) return TClipboardKey::Copy;
    if (qtKey == Qt::Key_V) return TClipboardKey::Paste;
  }
  if (modifiers == Qt::ShiftModifier && qtKey == Qt::Key_Insert) return TClipboardKey::Paste;
  return TClipboardKey::None;
}
