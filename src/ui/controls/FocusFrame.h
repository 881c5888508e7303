#pragma once

#include <QColor>

class QPainter;
class QRectF;

// The keyboard focus indicator must stand out from what it is drawn on by at least 3:1 (WCAG's
// contrast for non-text marks): amber on the dark band, slate on the light page and on amber rows.
constexpr double FOCUS_MIN_CONTRAST = 3.0;

// WCAG contrast ratio of two opaque colours, 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);
// The focus colour for a background: the accent amber where it is clear enough, else slate.
QColor FocusFrameColour(const QColor& background);
// A 2-pixel rounded frame inside `area`.
void DrawFocusFrame(QPainter& painter, const QRectF& area, const QColor& background);
