#include "dialogs/form_state.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "settings/system_settings.h"

namespace {

// Puts the frame back at the restored position once more just before the
// window is mapped. A window that sizes itself in its showEvent does so
// through QWindow::setGeometry, which makes Qt hand the window manager the
// client area's position again; the native window's own show event comes
// after the widget's showEvent and before the window is mapped.
class TFramePlacer : public QObject {
 public:
  TFramePlacer(QWidget& window, QPoint frame) : QObject(&window), Window(window), Frame(frame) {
    Window.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    if (watched == &Window) {
      Window.removeEventFilter(this);
      if (QWindow* handle = Window.windowHandle()) {
        handle->installEventFilter(this);
        return false;
      }
    } else if (watched == Window.windowHandle()) {
      watched->removeEventFilter(this);
      Window.windowHandle()->setFramePosition(Frame);
    } else {
      return false;
    }
    deleteLater();
    return false;
  }

 private:
  QWidget& Window;
  QPoint Frame;
};

}  // namespace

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

std::vector<TWindowBounds> screenBounds() {
  std::vector<TWindowBounds> screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect r = screen->geometry();
    screens.push_back({r.x(), r.y(), r.width(), r.height()});
  }
  return screens;
}

void restoreFormState(TSystemSettings& settings, QWidget& window, TFormRestore what) {
  const TWindowPlacement placement =
      WindowPlacementFor(settings.RestoreFormState(window.objectName().toStdString()));
  TWindowPoint home;
  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    const QPoint corner = primary->availableGeometry().topLeft();
    home = {corner.x(), corner.y()};
  }
  // A window that sizes itself had its stored size last time too: the best
  // guess of the size it is about to take.
  const TWindowBounds b =
      KeptOnScreen(placement.NormalBounds, screenBounds(), {window.width(), window.height()}, home);

  window.setWindowState(window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  // Before the native window exists this is the frame's position; Qt then
  // asks the window manager to put the frame there. Once the window has been
  // shown, Qt knows the frame and move() takes the frame's position anyway.
  const bool created = window.testAttribute(Qt::WA_WState_Created);
  window.move(b.Left, b.Top);
  if (!created && !placement.Maximized) new TFramePlacer(window, QPoint(b.Left, b.Top));
  if (what == TFormRestore::PositionOnly) return;
  if (b.Width > 0 && b.Height > 0) window.resize(b.Width, b.Height);
  if (placement.Maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}
