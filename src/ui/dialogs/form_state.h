#pragma once
// Saving and restoring a window's position, size and state through the
// configuration store, under "Forms/" and the window's object name.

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
// window that closed minimized comes back normal; a zero size is no size.
void restoreFormState(TSystemSettings& settings, QWidget& window,
                      TFormRestore what = TFormRestore::Everything);
