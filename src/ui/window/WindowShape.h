#pragma once

#include <QString>

class QMouseEvent;
class QPainter;
class QRegion;
class QWidget;

// The main window's rounded frame, for Wayland and X11 alike. The rounded rectangle is painted
// with antialiasing on a translucent window: a window mask is 1-bit (stair-stepped at twice the
// density) and Wayland compositors ignore it. On X11 without a compositing manager a translucent
// window shows black where it is transparent, so there a mask one pixel outside the painted edge
// still cuts the corners away.
void MakeRoundedWindow(QWidget& window, int corner);

// Paints the background artwork clipped to the rounded shape, and the product name on the band
// (a text of the layout file, so that it reads in the window's language). `dirty`: the region
// being painted; the corners are cut only where it reaches them.
void PaintRoundedBackground(QPainter& painter, const QWidget& window, int corner,
                            const QString& artwork, const QString& productName,
                            const QRegion& dirty);

// Starts moving the window with the pointer. Compositors own window positions on Wayland: only a
// move that the compositor runs itself works there (and it also works on X11). False when the
// platform cannot do it; the caller then moves the window itself.
bool StartSystemMove(QWidget& window);
