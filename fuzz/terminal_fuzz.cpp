// The terminal's byte stream and keyboard: any received bytes, interleaved
// with key presses, option changes, queue reads and resets. After every step
// the cursor lies on the screen; at the end every cell holds a printable
// character, a known style and palette colours.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>

#include "fuzz_check.h"
#include "terminal/system_terminal.h"

namespace {

bool KnownColour(TCellColour c) {
  using namespace TerminalColors;
  static constexpr std::array<TCellColour, 9> kKnown{Black,   Red,  Green, Yellow, Blue,
                                                     Magenta, Cyan, White, Grey};
  return std::find(kKnown.begin(), kKnown.end(), c) != kKnown.end();
}

void CheckCursor(const TSystemTerminal& t) {
  FUZZ_CHECK(t.CursorRow() >= 1 && t.CursorRow() <= TSystemTerminal::Rows);
  FUZZ_CHECK(t.CursorColumn() >= 1 && t.CursorColumn() <= TSystemTerminal::Columns);
  FUZZ_CHECK(KnownColour(t.CurrentForeground()) && KnownColour(t.CurrentBackground()));
  FUZZ_CHECK(t.CurrentStyle() <= (StyleBold | StyleItalic | StyleUnderline));
}

// Cells only ever take the current attributes or blanks, so one look at the
// end sees every wrong value that was written on the way.
void CheckScreen(const TSystemTerminal& t) {
  for (int r = 1; r <= TSystemTerminal::Rows; ++r)
    for (int c = 1; c <= TSystemTerminal::Columns; ++c) {
      FUZZ_CHECK(t.CharAt(r, c) >= 0x20 && t.CharAt(r, c) <= 0x7E);
      FUZZ_CHECK(t.StyleAt(r, c) <= (StyleBold | StyleItalic | StyleUnderline));
      FUZZ_CHECK(KnownColour(t.ForegroundAt(r, c)));
      FUZZ_CHECK(KnownColour(t.BackgroundAt(r, c)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  TSystemTerminal terminal;
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
      case 1:
      case 2: terminal.Write(input.ConsumeRandomLengthString(256)); break;
      case 3: {
        const auto key = input.ConsumeIntegral<TVirtualKey>();
        terminal.KeyDown(key, input.ConsumeIntegral<TKeyModifiers>());
        break;
      }
      case 4: {
        const bool wasEmpty = terminal.KeyAvailable() == 0x00;
        const size_t before = terminal.QueuedKeyCount();
        const uint8_t key = terminal.ReadKey();
        FUZZ_CHECK(!wasEmpty || (key == 0 && terminal.QueuedKeyCount() == 0));
        FUZZ_CHECK(wasEmpty || terminal.QueuedKeyCount() == before - 1);
        break;
      }
      case 5:
        terminal.SetUseCrLf(input.ConsumeBool());
        terminal.SetLocalEcho(input.ConsumeBool());
        break;
      case 6: terminal.ToggleCursorPhase(); break;
      case 7:
        terminal.ResetTerminal();
        FUZZ_CHECK(terminal.CursorRow() == 1 && terminal.CursorColumn() == 1);
        FUZZ_CHECK(terminal.QueuedKeyCount() == 0);
        break;
    }
    CheckCursor(terminal);
  }
  CheckScreen(terminal);
  return 0;
}
