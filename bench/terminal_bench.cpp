// The terminal's parser on large byte streams, reported as bytes per second:
// plain text lines, a full-screen program's mix of cursor addressing, colours
// and erasing, and the text stream again with logging to /dev/null (one
// unbuffered write per byte).

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "terminal/system_terminal.h"

namespace {

constexpr size_t kStreamBytes = 1 << 20;

// Lines of 20 to 79 printable characters ended by CR LF, scrolling all the way.
std::string TextStream() {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> length(20, 79), character(0x20, 0x7E);
  std::string s;
  while (s.size() < kStreamBytes) {
    for (int i = length(random); i > 0; --i) s += char(character(random));
    s += "\r\n";
  }
  return s;
}

// What a screen editor or a status display sends: addressing, SGR colours and
// styles, erasing, line insertion and deletion, short text runs.
std::string ScreenStream() {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> row(1, 24), column(1, 80), colour(0, 7), word(1, 12),
      character('a', 'z'), kind(0, 9);
  std::string s;
  while (s.size() < kStreamBytes) {
    switch (kind(random)) {
      case 0: s += "\x1b[" + std::to_string(row(random)) + ";" + std::to_string(column(random)) + "H"; break;
      case 1: s += "\x1bY" + std::string(1, char(31 + row(random))) + char(31 + column(random)); break;
      case 2: s += "\x1b[3" + std::to_string(colour(random)) + "m"; break;
      case 3: s += "\x1b[4" + std::to_string(colour(random)) + "m"; break;
      case 4: s += kind(random) < 5 ? "\x1b[1m" : "\x1b[0m"; break;
      case 5: s += "\x1b[K"; break;
      case 6: s += kind(random) < 5 ? "\x1b[L" : "\x1b[2M"; break;
      default:
        for (int i = word(random); i > 0; --i) s += char(character(random));
        s += ' ';
        break;
    }
  }
  return s;
}

void Parse(benchmark::State& state, const std::string& stream, bool logging) {
  TSystemTerminal terminal;
  if (logging) {
    terminal.SetLogFileName("/dev/null");
    terminal.SetLogging(true);
    if (!terminal.Logging()) state.SkipWithError("/dev/null cannot be opened");
  }
  for (auto _ : state) {
    terminal.Write(stream);
    benchmark::DoNotOptimize(terminal.CursorRow());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}

void BM_TerminalParseText(benchmark::State& state) {
  static const std::string stream = TextStream();
  Parse(state, stream, false);
}
void BM_TerminalParseScreen(benchmark::State& state) {
  static const std::string stream = ScreenStream();
  Parse(state, stream, false);
}
void BM_TerminalParseTextLogged(benchmark::State& state) {
  static const std::string stream = TextStream().substr(0, 64 * 1024);
  Parse(state, stream, true);
}

}  // namespace

BENCHMARK(BM_TerminalParseText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalParseScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalParseTextLogged)->Unit(benchmark::kMillisecond);
