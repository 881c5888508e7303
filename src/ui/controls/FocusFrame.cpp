/*
 * Picks and draws the keyboard focus frame. Relative luminance, computed from linearised sRGB
 * channels, gives a contrast ratio, and the frame uses amber when that ratio with the background
 * reaches the minimum and slate otherwise.
 */
#include "ui/controls/FocusFrame.h"

#include <QPainter>
#include <QRectF>
#include <algorithm>
#include <cmath>

namespace {
const QColor AMBER(0xD9, 0xA6, 0x00);
const QColor SLATE(0x1E, 0x29, 0x33);

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
    return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}
}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The brighter luminance goes on top, so white against black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor FocusFrameColour(const QColor& background) {
    return ContrastRatio(AMBER, background) >= FOCUS_MIN_CONTRAST ? AMBER : SLATE;
}

void DrawFocusFrame(QPainter& painter, const QRectF& area, const QColor& background) {
    // The painter state is saved so that the caller gets its pen, brush and hints back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(FocusFrameColour(background), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(area.adjusted(3, 3, -3, -3), 4, 4);
    painter.restore();
}
