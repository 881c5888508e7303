/*
 * Draws the backdrop once for each rectangle of the dirty region, clipped to it, and restores the
 * painter's state afterwards.
 */
#include "ui/BackdropBlit.h"

#include <QPainter>
#include <QPixmap>
#include <QRegion>

void BlitBackdrop(QPainter& painter, const QPixmap& backdrop, const QRegion& dirty) {
    painter.save();
    for (const QRect& rect : dirty) {
        painter.setClipRect(rect);
        painter.drawPixmap(0, 0, backdrop);
    }
    painter.restore();
}
