/*
 * Draws artwork for a given pixel density and builds the cursor and program icon from it. SVGs go
 * through RenderSvg, other files load as they are, and ArtworkPixmap keeps each result in
 * QPixmapCache so that a repeated request skips the work.
 */
#include "ui/Artwork.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QScreen>
#include <QSvgRenderer>

namespace {

bool IsSvg(const QString& path) { return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive); }

QPixmap RenderSvg(QSvgRenderer& renderer, QSize size, qreal ratio) {
    // The pixel size is rounded up, e.g. 20 x 10 at ratio 1.5 gives 30 x 15, and the ratio set
    // below lays it out at 20 x 10 again.
    QPixmap pixmap(QSize(qCeil(size.width() * ratio), qCeil(size.height() * ratio)));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace

QPixmap ArtworkPixmap(const QString& path, qreal ratio) {
    // The ratio is part of the key, so one file drawn for two densities keeps two entries.
    const QString cacheKey = path + QLatin1Char('@') + QString::number(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(cacheKey, &pixmap)) return pixmap;
    if (IsSvg(path)) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid()) return QPixmap();
        pixmap = RenderSvg(renderer, renderer.defaultSize(), ratio);
    } else if (!pixmap.load(path)) {
        return QPixmap();
    }
    QPixmapCache::insert(cacheKey, pixmap);
    return pixmap;
}

QCursor ArtworkCursor(const QString& path) {
    // Without an application or a screen the cursor is drawn at ratio 1.
    const qreal ratio = qGuiApp && qGuiApp->primaryScreen()
                            ? qGuiApp->primaryScreen()->devicePixelRatio()
                            : 1.0;
    const QPixmap pixmap = ArtworkPixmap(path, ratio);
    if (pixmap.isNull()) return QCursor(Qt::PointingHandCursor);
    return QCursor(pixmap, 8, 1);  // the fingertip
}

QPixmap IconPixmap(int size) {
    QSvgRenderer renderer(IconSource(size));
    return RenderSvg(renderer, QSize(size, size), 1.0);
}

QString IconSource(int size) {
    // Small sizes have drawings of their own: the big one scaled down turns to mush.
    if (size <= 16) return QStringLiteral(":/artwork/icon-16.svg");
    // A size of 22 also gets this drawing; 32 and up get the large one.
    if (size <= 24) return QStringLiteral(":/artwork/icon-24.svg");
    return QStringLiteral(":/artwork/icon.svg");
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : ICON_SIZES) icon.addPixmap(IconPixmap(size));
    return icon;
}
