#pragma once
// Saving and restoring a window's position, size and state through the
// configuration store, under "Forms/" and the window's object name.
//
// Positions are those of the window frame, so that under a window manager a
// window comes back exactly where it was. Qt has the window manager place the
// frame (rather than the client area) only when the position is set before
// the native window is created: windows therefore restore their state from
// setVisible(true), before the base class shows them, not from showEvent.
// Sizing in showEvent is fine; the frame is put back once more just before
// the window is mapped.

#include <vector>

#include "settings/setting_text.h"

class QWidget;
class TSystemSettings;

// The state record of a window as it is now. Positions are those of the
// window frame, as move() takes them; the restored bounds are the normal
// bounds a maximized window returns to.
TWindowState CurrentWindowState(const QWidget& window);

void saveFormState(TSystemSettings& settings, const QWidget& window);

enum class TFormRestore : uint8_t {
  Everything,    // bounds and the maximized state
  PositionOnly,  // a window that sizes itself: only left and top
};

// Applies the stored record (an absent or unusable one is all zeros). A
// window that closed minimized comes back normal; a zero size is no size; a
// frame that would lie on no screen goes to the primary screen's top-left
// corner. Call it before the window is first shown (see above).
void restoreFormState(TSystemSettings& settings, QWidget& window,
                      TFormRestore what = TFormRestore::Everything);

// The screens as the placement rule sees them.
std::vector<TWindowBounds> screenBounds();
