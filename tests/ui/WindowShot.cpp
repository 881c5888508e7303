/*
 * Copies a window grab onto a transparent image through a rounded-rectangle clip, so the corners
 * come out transparent.
 */
#include "WindowShot.h"

#include <QPainter>
#include <QPainterPath>

QImage Rounded(const QPixmap& shot) {
    QImage image(shot.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(shot.devicePixelRatio());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath corners;
    // The clip is fixed at 800 by 600, whatever the grab's size.
    corners.addRoundedRect(QRectF(0, 0, 800, 600), 20, 20);
    painter.setClipPath(corners);
    painter.drawPixmap(0, 0, shot);
    return image;
}
