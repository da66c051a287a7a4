#pragma once
// Qt key events onto the terminal's virtual key codes and modifier sets.
//
// Qt names the symbol a key produced (Shift+1 on a German keyboard arrives as
// "!", AltGr+Q as "@"), while the terminal's tables name the key and the
// modifiers held. The mapping therefore finds, for each symbol, the German
// key that carries it and the modifier of its layer (Shift, or Alt for the
// AltGr layer). Letters, digits and the named keys keep the modifiers of the
// event. On other layouts a typed symbol maps to the German key carrying it,
// so it reaches the computer all the same wherever the tables have it.
//
// The front panel forwards each key press as
//   const TTerminalKeyPress k = MapQtKey(*event);
//   terminal.KeyDown(k.Key, k.Modifiers);

#include <Qt>

#include "terminal/terminal_keys.h"

class QKeyEvent;

struct TTerminalKeyPress {
  TVirtualKey Key = VK_NONE;  // VK_NONE for a key the terminal does not know
  TKeyModifiers Modifiers = ModNone;
  bool operator==(const TTerminalKeyPress&) const = default;
};

TTerminalKeyPress MapQtKey(int qtKey, Qt::KeyboardModifiers modifiers);
TTerminalKeyPress MapQtKey(const QKeyEvent& event);

// The terminal's clipboard keys: Ctrl+Shift+C copies, Ctrl+Shift+V and
// Shift+Insert paste. None of them sends a byte by the key tables, so taking
// them away from the computer changes nothing it would have received.
enum class TClipboardKey { None, Copy, Paste };
TClipboardKey ClipboardKey(int qtKey, Qt::KeyboardModifiers modifiers);
