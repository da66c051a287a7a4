#pragma once
// The terminal on the main window: one 891 x 550 drawing surface. Every
// 50 ms the refresh timer compares the screen with what the surface shows
// and redraws only the rows that changed (TTerminalFrame); an unchanged
// screen is neither drawn nor repainted, so Run's slices, which share this
// thread, are not held up by it. Each row is drawn completely into the
// surface's image before Qt is asked to repaint it, and Qt's own back
// buffer shows the result whole, so a half-drawn screen is never seen.
// Every 600 ms the blink timer shows or hides the cursor glyph, which the
// next refresh draws.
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

#include <QImage>
#include <QWidget>
#include <functional>

#include "terminal/terminal_frame.h"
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

  // The refresh timer's work: draw the rows that changed and have them
  // repainted; nothing when the screen looks as drawn.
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

  const QTimer& RefreshTimer() const { return *RefreshTimer_; }
  const QTimer& BlinkTimer() const { return *BlinkTimer_; }
  // Rows drawn by the refresh timer so far (a full screen is 24).
  uint64_t DrawnRows() const { return DrawnRows_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void PasteTimerTimer();
  bool ConfirmPaste(qsizetype characters);

  TSystemTerminal& Terminal_;
  TTerminalRenderer Renderer_;
  QImage Surface_;
  TTerminalFrame Frame_;
  uint64_t DrawnRows_ = 0;
  QTimer* RefreshTimer_;
  QTimer* BlinkTimer_;
  QTimer* PasteTimer_;
  TTerminalPaste Paste_;
  TTerminalSelection Selection_;
  std::function<bool(qsizetype)> ConfirmPaste_;
};
