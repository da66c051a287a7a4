#pragma once
// The terminal on the main window: two stacked 891 x 550 drawing surfaces, of
// which exactly one is visible. Every 50 ms the refresh timer redraws the
// whole screen onto the hidden one and swaps them, so a half-drawn screen is
// never seen; every 600 ms the blink timer shows or hides the cursor glyph.
//
// The front panel creates it on its panel `panelSystemTerminal`:
//   new TTerminalView(terminal, panelSystemTerminal);
// It takes no keyboard focus (the main window routes keys to the terminal
// itself, through MapQtKey and TSystemTerminal::KeyDown), owns its two
// timers, which run from creation to destruction, and must not outlive the
// terminal it shows.

#include <QWidget>
#include <array>

#include "terminal/terminal_renderer.h"

class QTimer;
class TSystemTerminal;

class TTerminalView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int RefreshInterval = 50;  // ms
  static constexpr int BlinkInterval = 600;   // ms

  TTerminalView(TSystemTerminal& terminal, QWidget* parent);
  ~TTerminalView() override;

  // The refresh timer's work: draw the hidden surface, show it, hide the other.
  void RefreshTimerTimer();
  // The blink timer's work: toggle the cursor phase.
  void BlinkTimerTimer();

  // 0 or 1: the surface now shown.
  int VisibleSurface() const { return Visible_; }
  const QTimer& RefreshTimer() const { return *RefreshTimer_; }
  const QTimer& BlinkTimer() const { return *BlinkTimer_; }

 private:
  class TSurface;

  TSystemTerminal& Terminal_;
  TTerminalRenderer Renderer_;
  std::array<TSurface*, 2> Surfaces_{};
  int Visible_ = 0;
  QTimer* RefreshTimer_;
  QTimer* BlinkTimer_;
};
