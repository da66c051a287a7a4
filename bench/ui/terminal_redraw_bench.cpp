// One full redraw of the terminal's screen, filled with every colour and
// style: the refresh timer's work 20 times a second. "Warm" is the steady
// state, a screen whose cells have been drawn before; "Cold" forgets every
// finished cell picture first, so each of the 1920 cells is laid out anew.
// The view variants are the refresh timer's tick: on an unchanged screen
// (the comparison alone), after a blink (the cursor's row redrawn) and
// after a scroll of coloured text (every row redrawn; a scroll leaves the
// backgrounds in place, so text on the white ground keeps to the cached
// cell pictures).

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "terminal/system_terminal.h"
#include "terminal/terminal_renderer.h"
#include "terminal/terminal_view.h"

namespace {

// One row of 80 cells in random characters, colours and styles; without
// `backgrounds` on the white ground, as text a program prints.
std::string MixedRow(std::mt19937& random, bool backgrounds = true) {
  std::uniform_int_distribution<int> character(0x21, 0x7E), colour(0, 7), style(0, 3);
  const char* styles[] = {"0", "1", "4", "5"};
  std::string s;
  for (int cell = 0; cell < 80; ++cell) {
    s += std::string("\x1b[") + styles[style(random)] + "m";
    s += "\x1b[3" + std::to_string(colour(random)) + "m";
    if (backgrounds) s += "\x1b[4" + std::to_string(colour(random)) + "m";
    s += char(character(random));
  }
  return s;
}

void FillMixedScreen(TSystemTerminal& terminal) {
  std::mt19937 random(2024);
  std::string s = "\x1b[H";
  for (int row = 0; row < 24; ++row) s += MixedRow(random);
  // The last cell stays empty, so the screen does not scroll.
  s.pop_back();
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

void BM_TerminalViewRefreshIdle(benchmark::State& state) {
  TSystemTerminal terminal;
  FillMixedScreen(terminal);
  TTerminalView view(terminal, nullptr);
  view.RefreshTimerTimer();
  for (auto _ : state) view.RefreshTimerTimer();
}

void BM_TerminalViewRefreshBlink(benchmark::State& state) {
  TSystemTerminal terminal;
  FillMixedScreen(terminal);
  TTerminalView view(terminal, nullptr);
  view.RefreshTimerTimer();
  for (auto _ : state) {
    terminal.ToggleCursorPhase();
    view.RefreshTimerTimer();
  }
}

void BM_TerminalViewRefreshScroll(benchmark::State& state) {
  TSystemTerminal terminal;
  TTerminalView view(terminal, nullptr);
  // 25 rows in turn: each scroll moves different rows into every place.
  std::mt19937 random(7);
  std::vector<std::string> rows;
  for (int row = 0; row < 25; ++row) rows.push_back("\x1b[24;1H" + MixedRow(random, false));
  view.RefreshTimerTimer();
  size_t next = 0;
  for (auto _ : state) {
    // 80 cells written on the bottom row scroll the screen up by one.
    terminal.Write(rows[next]);
    next = (next + 1) % rows.size();
    view.RefreshTimerTimer();
  }
  state.counters["rows_per_tick"] = double(view.DrawnRows()) / double(state.iterations() + 1);
}

}  // namespace

BENCHMARK(BM_TerminalRedrawWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminalRedrawCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminalViewRefreshIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminalViewRefreshBlink)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminalViewRefreshScroll)->Unit(benchmark::kMicrosecond);
