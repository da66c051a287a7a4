// One full redraw of the terminal's screen, filled with every colour and
// style: the refresh timer's work 20 times a second. "Warm" is the steady
// state, a screen whose cells have been drawn before; "Cold" forgets every
// finished cell picture first, so each of the 1920 cells is laid out anew.
// The view variant adds the surface swap of the refresh timer.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "terminal/system_terminal.h"
#include "terminal/terminal_renderer.h"
#include "terminal/terminal_view.h"

namespace {

void FillMixedScreen(TSystemTerminal& terminal) {
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> character(0x21, 0x7E), colour(0, 7), style(0, 3);
  const char* styles[] = {"0", "1", "4", "5"};
  std::string s = "\x1b[H";
  for (int cell = 0; cell < 24 * 80 - 1; ++cell) {
    s += std::string("\x1b[") + styles[style(random)] + "m";
    s += "\x1b[3" + std::to_string(colour(random)) + "m";
    s += "\x1b[4" + std::to_string(colour(random)) + "m";
    s += char(character(random));
  }
  terminal.Write(s);
}

void BM_TerminalRedrawWarm(benchmark::State& state) {
  TSystemTerminal terminal;
  FillMixedScreen(terminal);
  TTerminalRenderer renderer;
  QImage surface = NewTerminalSurface();
  renderer.Render(terminal, surface);
  for (auto _ : state) {
    renderer.Render(terminal, surface);
    benchmark::DoNotOptimize(surface.constBits());
  }
  state.counters["cached_cells"] = double(renderer.CachedCells());
}

void BM_TerminalRedrawCold(benchmark::State& state) {
  TSystemTerminal terminal;
  FillMixedScreen(terminal);
  TTerminalRenderer renderer;
  QImage surface = NewTerminalSurface();
  for (auto _ : state) {
    renderer.ForgetCells();
    renderer.Render(terminal, surface);
    benchmark::DoNotOptimize(surface.constBits());
  }
}

void BM_TerminalViewRefresh(benchmark::State& state) {
  TSystemTerminal terminal;
  FillMixedScreen(terminal);
  TTerminalView view(terminal, nullptr);
  view.RefreshTimerTimer();
  for (auto _ : state) {
    view.RefreshTimerTimer();
    terminal.ToggleCursorPhase();
  }
}

}  // namespace

BENCHMARK(BM_TerminalRedrawWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminalRedrawCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminalViewRefresh)->Unit(benchmark::kMicrosecond);
