#pragma once
// The terminal on the main window: two stacked 891 x 550 drawing surfaces, of
// which exactly one is visible. Every 50 ms the refresh timer redraws the
// whole screen onto the hidden one and swaps them, so a half-drawn screen is
// never seen; every 600 ms the blink timer shows or hides the cursor glyph.
//
// The front panel creates it on its panel `panelSystemTerminal`:
//   new TTerminalView(terminal, panelSystemTerminal);
// It takes no keyboard focus (the main window routes keys to the terminal
// itself, through MapQtKey and TSystemTerminal::KeyDown), owns its timers,
// and must not outlive the terminal it shows.
//
// The clipboard: a drag with the left button selects cells (shown inverted)
// and puts their text on the X selection; Ctrl+Shift+C copies the selection,
// or the whole screen without one, to the clipboard. Ctrl+Shift+V,
// Shift+Insert and the middle button (the X selection there) type text as
// keys at the pace the program reads them (TTerminalPaste); any key typed
// that sends a byte ends a running paste, and so does Reset.

#include <QWidget>
#include <array>
#include <functional>

#include "terminal/terminal_paste.h"
#include "terminal/terminal_renderer.h"
#include "terminal/terminal_selection.h"

class QKeyEvent;
class QTimer;
class TSystemTerminal;

class TTerminalView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int RefreshInterval = 50;  // ms
  static constexpr int BlinkInterval = 600;   // ms
  static constexpr int PasteInterval = 2;     // ms between looks at the keyboard queue

  TTerminalView(TSystemTerminal& terminal, QWidget* parent);
  ~TTerminalView() override;

  // The refresh timer's work: draw the hidden surface, show it, hide the other.
  void RefreshTimerTimer();
  // The blink timer's work: toggle the cursor phase.
  void BlinkTimerTimer();

  // The main window's key preview offers every key press here before the
  // terminal gets it. True for a clipboard key, done here, which the
  // terminal must not get; a key that sends a byte ends a running paste.
  bool ClipboardKeyPress(const QKeyEvent& event);
  // Types the text as keys, after a paste still running. Above
  // kPasteConfirmCharacters the user is asked first.
  void PasteText(const QString& text);
  // The clipboard's text, or with `selection` the X selection's where there is one.
  void Paste(bool selection);
  // The selected text, or the whole screen's without a selection.
  void CopyToClipboard();
  void CancelPaste();
  // Asks whether to paste this many characters; a German message box unless replaced.
  void setPasteConfirmation(std::function<bool(qsizetype)> confirm) { ConfirmPaste_ = std::move(confirm); }
  const TTerminalPaste& PasteState() const { return Paste_; }
  const TTerminalSelection& Selection() const { return Selection_; }
  const QTimer& PasteTimer() const { return *PasteTimer_; }

  // 0 or 1: the surface now shown.
  int VisibleSurface() const { return Visible_; }
  const QTimer& RefreshTimer() const { return *RefreshTimer_; }
  const QTimer& BlinkTimer() const { return *BlinkTimer_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  class TSurface;

  void PasteTimerTimer();
  bool ConfirmPaste(qsizetype characters);

  TSystemTerminal& Terminal_;
  TTerminalRenderer Renderer_;
  std::array<TSurface*, 2> Surfaces_{};
  int Visible_ = 0;
  QTimer* RefreshTimer_;
  QTimer* BlinkTimer_;
  QTimer* PasteTimer_;
  TTerminalPaste Paste_;
  TTerminalSelection Selection_;
  std::function<bool(qsizetype)> ConfirmPaste_;
};
