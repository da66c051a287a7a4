#pragma once
// Windows are laid out for 96 pixels per inch. On a screen with another
// resolution every window scales itself, and all its controls, from its show
// handler.

#include <QRect>

class QWidget;

inline constexpr int DesignDpi = 96;

// value * screenDpi / designDpi, rounded to the nearest pixel (halves away
// from zero).
int ScaleToDpi(int value, int screenDpi, int designDpi = DesignDpi);

// A control's bounds: left and width by the horizontal resolution, top and
// height by the vertical one.
QRect ScaleRectToDpi(const QRect& bounds, int screenDpiX, int screenDpiY, int designDpi = DesignDpi);

// The pixel size a font takes so that its text height ("Hg", lineHeight
// pixels at pixelSize) scales like the rest: the height becomes
// ScaleToDpi(lineHeight, screenDpiY), the size follows in proportion.
int ScaledFontPixelSize(int pixelSize, int lineHeight, int screenDpiY, int designDpi = DesignDpi);

// Scales `control` and then each of its child controls in turn, unless the
// screen has the design resolution. A window keeps its position (it was just
// restored from the settings and is saved unscaled again); only its size
// scales. Size limits scale with the size, so a fixed-size window stays
// fixed. A font is scaled where it is set (on the window and on controls
// with a font of their own), never again on controls that inherit it.
void scaleToScreenDpi(QWidget* control, int designDpi, int screenDpiX, int screenDpiY);

// The same at the resolution of the screen the control is on.
void scaleToScreenDpi(QWidget* control, int designDpi = DesignDpi);
