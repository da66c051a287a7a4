#pragma once
// Pasted text typed into the terminal as keys. No Qt here: the view hands over
// the clipboard's text and calls Feed from a timer.
//
// The text becomes the bytes the keyboard would send: every line end (CR LF,
// LF or CR) one CR, as the Return key sends; a character the keyboard can
// send as itself goes as itself; the German letters go as their keys do
// (ä, ö, ü, ß as a, o, u, s; Ä, Ö, Ü not at all); everything else, which no
// key can send, is left out.
//
// Feed tops the keyboard queue up only once the program has taken every
// queued byte, one line at a time, so a slow reader gets each byte in order
// and a huge paste never sits in the queue whole. Cancel drops what is left;
// bytes already queued stay, as typed keys do.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TSystemTerminal;

// Above this many characters the user confirms a paste first.
inline constexpr size_t kPasteConfirmCharacters = 64 * 1024;
// The question asked then.
std::string PasteQuestionText(size_t characters);

// The byte a pasted UTF-16 unit sends, 0 for none. Line ends are PasteBytes'.
uint8_t PastedByte(char16_t character);
// The bytes a pasted text sends.
std::string PasteBytes(std::u16string_view text);

class TTerminalPaste {
 public:
  // At most this many bytes go into the queue at once.
  static constexpr size_t ChunkBytes = 128;

  // Queued after whatever is still waiting.
  void Add(std::u16string_view text);
  void Cancel();
  bool Pending() const { return Next_ < Bytes_.size(); }
  size_t RemainingBytes() const { return Bytes_.size() - Next_; }

  // With the keyboard queue empty: queues the waiting bytes up to and with the
  // next CR (at most ChunkBytes), echoed with local echo on as typed keys are.
  // Returns how many bytes were queued.
  size_t Feed(TSystemTerminal& terminal);

 private:
  std::string Bytes_;
  size_t Next_ = 0;
};
