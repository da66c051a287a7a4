#include "dialogs/form_state.h"

#include <QWidget>

#include "settings/system_settings.h"

TWindowState CurrentWindowState(const QWidget& window) {
  TWindowState state;
  const QPoint frame = window.pos();
  state.Bounds = {frame.x(), frame.y(), window.width(), window.height()};
  // normalGeometry() is the client area; shift it by the frame's offset so
  // both records use the same origin.
  const QPoint frameOffset = window.geometry().topLeft() - frame;
  const QRect normal = window.normalGeometry();
  if (window.isMaximized() && normal.isValid()) {
    state.RestoredBounds = {normal.x() - frameOffset.x(), normal.y() - frameOffset.y(), normal.width(),
                            normal.height()};
  } else {
    state.RestoredBounds = state.Bounds;
  }
  if (window.isMaximized())
    state.ShowState = TWindowShowState::Maximized;
  else if (window.isMinimized())
    state.ShowState = TWindowShowState::Minimized;
  return state;
}

void saveFormState(TSystemSettings& settings, const QWidget& window) {
  settings.SaveFormState(window.objectName().toStdString(), CurrentWindowState(window));
}

void restoreFormState(TSystemSettings& settings, QWidget& window, TFormRestore what) {
  const TWindowPlacement placement =
      WindowPlacementFor(settings.RestoreFormState(window.objectName().toStdString()));
  window.setWindowState(window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  const TWindowBounds& b = placement.NormalBounds;
  window.move(b.Left, b.Top);
  if (what == TFormRestore::PositionOnly) return;
  if (b.Width > 0 && b.Height > 0) window.resize(b.Width, b.Height);
  if (placement.Maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}
