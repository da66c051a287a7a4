#pragma once
// How the main window's view commands treat their window: open a closed one,
// close an open one, bring back a minimized one.

#include <QPointer>

template <class TWindow, class TCreate>
void ToggleViewer(QPointer<TWindow>& window, TCreate create) {
  if (!window) window = create();
  if (window->isVisible() && !window->isMinimized()) {
    window->close();
    return;
  }
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
}
