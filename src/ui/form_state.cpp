/*
 * Converts a top-level window's position, size and show state to a TWindowState stored under its
 * object name, and applies a stored state back through WindowPlacementFor, either the position
 * alone or position, size and maximized state.
 */
#include "form_state.h"

TWindowState formStateOf(const QWidget& window) {
  TWindowState state;
  // x() and y() are the frame's corner, which move() places again; the size
  // is the client's, which resize() takes.
  state.Bounds = {window.x(), window.y(), window.width(), window.height()};
  if (window.isMaximized()) {
    const QRect normal = window.normalGeometry();
    // A maximized window stores its normal geometry as RestoredBounds, so it can later be restored
    // at its unmaximized size.
    state.RestoredBounds = {normal.x(), normal.y(), normal.width(), normal.height()};
    state.ShowState = TWindowShowState::Maximized;
  } else {
    state.RestoredBounds = state.Bounds;
    state.ShowState = window.isMinimized() ? TWindowShowState::Minimized : TWindowShowState::Normal;
  }
  return state;
}

void saveFormState(TSystemSettings& settings, const QWidget& window) {
  settings.SaveFormState(window.objectName().toStdString(), formStateOf(window));
}

void restoreFormState(TSystemSettings& settings, QWidget& window, TFormRestore what) {
  const TWindowPlacement placement =
      WindowPlacementFor(settings.RestoreFormState(window.objectName().toStdString()));
  const TWindowBounds& b = placement.NormalBounds;
  window.move(b.Left, b.Top);
  if (what == TFormRestore::PositionOnly) return;
  // A zero or negative stored width or height leaves the window's current size.
  if (b.Width > 0 && b.Height > 0) window.resize(b.Width, b.Height);
  // Maximizing comes after the resize, so the size set above is what the window returns to when
  // unmaximized.
  if (placement.Maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}
