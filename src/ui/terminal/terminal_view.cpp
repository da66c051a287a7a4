#include "terminal/terminal_view.h"

// Drawing and timers; the clipboard is in terminal_view_clipboard.cpp.

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include "terminal/system_terminal.h"

// One drawing surface: an image shown as it is.
class TTerminalView::TSurface : public QWidget {
 public:
  explicit TSurface(QWidget* parent) : QWidget(parent), Image(NewTerminalSurface()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // The view itself follows the mouse.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, kTerminalSurfaceWidth, kTerminalSurfaceHeight);
  }

  QImage Image;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.drawImage(event->rect(), Image, event->rect());
  }
};

TTerminalView::TTerminalView(TSystemTerminal& terminal, QWidget* parent)
    : QWidget(parent),
      Terminal_(terminal),
      RefreshTimer_(new QTimer(this)),
      BlinkTimer_(new QTimer(this)),
      PasteTimer_(new QTimer(this)) {
  setObjectName("SystemTerminal");
  setFocusPolicy(Qt::NoFocus);
  setFont(TerminalFont());
  move(0, 0);
  setFixedSize(kTerminalSurfaceWidth, kTerminalSurfaceHeight);
  for (auto& surface : Surfaces_) surface = new TSurface(this);
  Surfaces_[1]->hide();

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
  const int hidden = 1 - Visible_;
  Renderer_.Render(Terminal_, Surfaces_[hidden]->Image);
  if (!Selection_.Empty())
    for (int row = Selection_.First().Row; row <= Selection_.Last().Row; ++row) {
      const auto [first, last] = Selection_.Columns(row);
      InvertCells(Surfaces_[hidden]->Image, row, first, last);
    }
  Surfaces_[hidden]->show();
  Surfaces_[Visible_]->hide();
  Visible_ = hidden;
  RefreshTimer_->start();
}

void TTerminalView::BlinkTimerTimer() {
  BlinkTimer_->stop();
  Terminal_.ToggleCursorPhase();
  BlinkTimer_->start();
}
