#include "ui/window/WindowShape.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include "ui/Artwork.h"

namespace {
// Where the product name stands on the band, and its size in pixels.
constexpr int NAME_LEFT = 50;
constexpr int NAME_BASELINE = 84;
constexpr int NAME_PIXELS = 26;

QPainterPath RoundedPath(const QSizeF& size, qreal corner) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), corner / 2.0, corner / 2.0);
    return path;
}
}  // namespace

void MakeRoundedWindow(QWidget& window, int corner) {
    window.setAttribute(Qt::WA_TranslucentBackground);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // A slightly smaller radius keeps the partly covered edge pixels inside the mask.
        const QPainterPath outer = RoundedPath(window.size(), corner - 2);
        window.setMask(QRegion(outer.toFillPolygon().toPolygon()));
    }
}

void PaintRoundedBackground(QPainter& painter, const QWidget& window, int corner,
                            const QString& artwork, const QString& productName) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, ArtworkPixmap(artwork, window.devicePixelRatioF()));
    // The corners outside the rounded shape are taken away again, their edges antialiased.
    QPainterPath corners;
    corners.addRect(QRectF(window.rect()));
    corners = corners.subtracted(RoundedPath(window.size(), corner));
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(corners, Qt::black);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(NAME_PIXELS);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPoint(NAME_LEFT, NAME_BASELINE), productName);
}

bool StartSystemMove(QWidget& window) {
    QWindow* handle = window.windowHandle();
    return handle && handle->startSystemMove();
}
