/*
 * Turns pasted UTF-16 text into the bytes the keyboard would send and feeds them into the
 * terminal's key queue one line at a time. PastedByte lets an ASCII character through only if some
 * key in the translation tables produces it, and sends the German letters through TranslateKey.
 * PasteBytes folds every line end into one CR. TTerminalPaste keeps the converted bytes with a
 * read position Next_: Add appends, Feed advances the position, and Cancel empties the buffer.
 */
#include "terminal/terminal_paste.h"

#include <algorithm>
#include <array>

#include "german_number.h"
#include "terminal/system_terminal.h"
#include "terminal/terminal_keys.h"

namespace {

// Which ASCII bytes some key sends, read from the key tables themselves.
std::array<bool, 128> SendableBytes() {
  std::array<bool, 128> sendable{};
  // Only single modifiers are tried, so a byte that only a combination such as Shift+Ctrl produces
  // counts as unsendable.
  for (const TKeyModifiers modifiers : {ModNone, ModShift, ModCtrl, ModAlt})
    for (unsigned key = 0; key <= 0xFF; ++key)
      if (const uint8_t b = TranslateKey(TVirtualKey(key), modifiers); b != 0 && b < 0x80) sendable[b] = true;
  return sendable;
}

struct TLetterKey {
  char16_t Character;
  TVirtualKey Key;
  TKeyModifiers Modifiers;
};

// The German letters on their own keys, sent as those keys send them.
constexpr TLetterKey kLetterKeys[] = {
    {u'\u00E4', VK_OEM_7, ModNone},  {u'\u00C4', VK_OEM_7, ModShift}, {u'\u00F6', VK_OEM_3, ModNone},
    {u'\u00D6', VK_OEM_3, ModShift}, {u'\u00FC', VK_OEM_1, ModNone},  {u'\u00DC', VK_OEM_1, ModShift},
    {u'\u00DF', VK_OEM_4, ModNone},
};

}  // namespace

uint8_t PastedByte(char16_t character) {
  static const std::array<bool, 128> sendable = SendableBytes();
  if (character < 0x80) return sendable[character] ? uint8_t(character) : 0;
  for (const TLetterKey& letter : kLetterKeys)
    if (letter.Character == character) return TranslateKey(letter.Key, letter.Modifiers);
  return 0;
}

std::string PasteBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      bytes.push_back('\r');
      // A CR directly followed by LF is one line end: a, CR, LF, b gives the three bytes a, CR, b.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (const uint8_t b = PastedByte(c)) {
      bytes.push_back(char(b));
    }
  }
  return bytes;
}

void TTerminalPaste::Add(std::u16string_view text) {
  // What was typed already is dropped first, so the text held never grows
  // past what is still to come.
  Bytes_.erase(0, Next_);
  Next_ = 0;
  Bytes_ += PasteBytes(text);
}

void TTerminalPaste::Cancel() {
  Bytes_.clear();
  Bytes_.shrink_to_fit();
  Next_ = 0;
}

size_t TTerminalPaste::Feed(TSystemTerminal& terminal) {
  if (!Pending() || terminal.QueuedKeyCount() != 0) return 0;
  const std::string_view rest = std::string_view(Bytes_).substr(Next_);
  const size_t lineEnd = rest.find('\r');
  // The chunk ends after the first CR or at ChunkBytes: with 300 bytes waiting and no CR, 128 go
  // now.
  const size_t count = std::min(lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1, ChunkBytes);
  const std::string_view chunk = rest.substr(0, count);
  terminal.QueueKeys(chunk);
  if (terminal.LocalEcho()) terminal.Write(chunk);
  Next_ += count;
  // Once everything is queued, Cancel empties the buffer and resets Next_ to 0.
  if (!Pending()) Cancel();
  return count;
}

std::string PasteQuestionText(size_t characters) {
  return "Der einzufügende Text hat " + GermanNumber(characters) +
         " Zeichen. Soll er ganz ins Terminal getippt werden?\n\nJede getippte Taste bricht das Einfügen ab.";
}
