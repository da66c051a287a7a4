/*
 * Draws the terminal into an offscreen image and drives its refresh and cursor-blink timers. On
 * each refresh tick the selection first moves with its text. The frame then says which rows
 * changed, and only those rows are rendered into Surface_. Their selected cells are inverted, and
 * a repaint is requested for their pixel bands. paintEvent copies just those rectangles from the
 * image. The paste timer is only set up here; the clipboard code starts it.
 */
#include "terminal/terminal_view.h"

// Drawing and timers; the clipboard is in terminal_view_clipboard.cpp.

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>

#include "terminal/system_terminal.h"

// The three timers take this widget as parent, so Qt deletes them together with it.
TTerminalView::TTerminalView(TSystemTerminal& terminal, QWidget* parent)
    : QWidget(parent),
      Terminal_(terminal),
      Surface_(NewTerminalSurface()),
      RefreshTimer_(new QTimer(this)),
      BlinkTimer_(new QTimer(this)),
      PasteTimer_(new QTimer(this)) {
  setObjectName("SystemTerminal");
  setFocusPolicy(Qt::NoFocus);
  // paintEvent covers every pixel it is asked for from the surface.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFont(TerminalFont());
  move(0, 0);
  setFixedSize(kTerminalSurfaceWidth, kTerminalSurfaceHeight);

  RefreshTimer_->setObjectName("RefreshTimer");
  RefreshTimer_->setInterval(RefreshInterval);
  connect(RefreshTimer_, &QTimer::timeout, this, &TTerminalView::RefreshTimerTimer);
  BlinkTimer_->setObjectName("BlinkTimer");
  BlinkTimer_->setInterval(BlinkInterval);
  connect(BlinkTimer_, &QTimer::timeout, this, &TTerminalView::BlinkTimerTimer);
  RefreshTimer_->start();
  BlinkTimer_->start();
  // Runs only while a paste waits for the program.
  PasteTimer_->setObjectName("PasteTimer");
  PasteTimer_->setInterval(PasteInterval);
  connect(PasteTimer_, &QTimer::timeout, this, &TTerminalView::PasteTimerTimer);
}

TTerminalView::~TTerminalView() {
  RefreshTimer_->stop();
  BlinkTimer_->stop();
  PasteTimer_->stop();
}

void TTerminalView::RefreshTimerTimer() {
  // Restarted after drawing, so a slow redraw never queues up ticks.
  RefreshTimer_->stop();
  // Runs before TakeChangedRows, so the frame and the inversion below both use the row where the
  // selected text now stands.
  Selection_.Follow(Terminal_);
  const TTerminalRows rows = Frame_.TakeChangedRows(Terminal_, Selection_);
  if (rows.any()) {
    Renderer_.Render(Terminal_, Surface_, rows);
    QRegion changed;
    for (int row = 1; row <= TSystemTerminal::Rows; ++row) {
      if (!rows.test(size_t(row - 1))) continue;
      const auto [first, last] = Selection_.Columns(row);
      // The renderer has just drawn the row plainly, so its selected cells have to be inverted
      // again on every redraw.
      InvertCells(Surface_, row, first, last);
      // Each band is the full surface width and one cell picture high, starting at the origin of
      // the row's first cell.
      changed += QRect(0, TerminalCellOrigin(row, 1).y(), kTerminalSurfaceWidth, kTerminalCellPictureHeight);
    }
    DrawnRows_ += rows.count();
    update(changed);
  }
  RefreshTimer_->start();
}

void TTerminalView::BlinkTimerTimer() {
  BlinkTimer_->stop();
  Terminal_.ToggleCursorPhase();
  BlinkTimer_->start();
}

void TTerminalView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // Each rectangle Qt asks for is copied from the same coordinates of the surface.
  for (const QRect& rect : event->region()) painter.drawImage(rect, Surface_, rect);
}
