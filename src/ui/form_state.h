#pragma once
// A window's stored state in the configuration store, under "Forms/" and the
// window's object name: saved when it closes, restored when it is shown.

#include <QWidget>

#include "settings/system_settings.h"

// The state record of a top-level window as it is now.
TWindowState formStateOf(const QWidget& window);

void saveFormState(TSystemSettings& settings, const QWidget& window);

// Windows that size themselves from their content take only the stored
// position; others take position and size and come back maximized if they
// closed so.
enum class TFormRestore { PositionOnly, Everything };
void restoreFormState(TSystemSettings& settings, QWidget& window, TFormRestore what);
