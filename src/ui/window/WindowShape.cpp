#include "ui/window/WindowShape.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include "ui/Artwork.h"
#include "ui/BackdropBlit.h"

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

// The area outside the rounded shape, made once per size: the path subtraction costs more than
// the rest of a paint, and every cell written in a list repaints the window behind it.
const QPainterPath& CornersOutside(const QSize& size, int corner) {
    static QSize madeFor;
    static int madeCorner = -1;
    static QPainterPath corners;
    if (size != madeFor || corner != madeCorner) {
        corners = QPainterPath();
        corners.addRect(QRectF(QPointF(0, 0), QSizeF(size)));
        corners = corners.subtracted(RoundedPath(size, corner));
        madeFor = size;
        madeCorner = corner;
    }
    return corners;
}

bool TouchesACorner(const QRegion& dirty, const QRect& window, int corner) {
    const QSize square(corner, corner);
    for (const QPoint& at : {window.topLeft(), QPoint(window.right() - corner + 1, window.top()),
                             QPoint(window.left(), window.bottom() - corner + 1),
                             QPoint(window.right() - corner + 1, window.bottom() - corner + 1)})
        if (dirty.intersects(QRect(at, square))) return true;
    return false;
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
                            const QString& artwork, const QString& productName,
                            const QRegion& dirty) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    BlitBackdrop(painter, ArtworkPixmap(artwork, window.devicePixelRatioF()), dirty);
    // The corners outside the rounded shape are taken away again, their edges antialiased.
    if (TouchesACorner(dirty, window.rect(), corner)) {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.fillPath(CornersOutside(window.size(), corner), Qt::black);
    }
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
