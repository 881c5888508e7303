#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's artwork, compiled in from SVG sources and drawn for the screen's pixel density,
// so that the 800 x 600 layout keeps its size on high-density screens.
namespace artwork {
inline const QString WINDOW_BACKGROUND = QStringLiteral(":/artwork/window-background.svg");
inline const QString PAGE_BACKGROUND = QStringLiteral(":/artwork/page-background.svg");
inline const QString EXIT_NORMAL = QStringLiteral(":/artwork/exit-normal.svg");
inline const QString EXIT_PRESSED = QStringLiteral(":/artwork/exit-pressed.svg");
inline const QString MIN_NORMAL = QStringLiteral(":/artwork/min-normal.svg");
inline const QString MIN_PRESSED = QStringLiteral(":/artwork/min-pressed.svg");
inline const QString PAGE_BUTTON_NORMAL = QStringLiteral(":/artwork/page-button-normal.svg");
inline const QString PAGE_BUTTON_HOVER = QStringLiteral(":/artwork/page-button-hover.svg");
inline const QString PAGE_BUTTON_LOCKED = QStringLiteral(":/artwork/page-button-locked.svg");
inline const QString PAGE_BUTTON_SELECTED = QStringLiteral(":/artwork/page-button-selected.svg");
inline const QString CHECK_OFF = QStringLiteral(":/artwork/check-off.svg");
inline const QString CHECK_ON = QStringLiteral(":/artwork/check-on.svg");
inline const QString POINTER = QStringLiteral(":/artwork/pointer.svg");
inline const QString BUSY_ANIMATION = QStringLiteral(":/artwork/busy.gif");
}  // namespace artwork

// An SVG drawn at its own size times `ratio` (a raster file loaded as it is); null when missing.
QPixmap ArtworkPixmap(const QString& path, qreal ratio);
// A cursor from an SVG, its hot spot at the top-left tip.
QCursor ArtworkCursor(const QString& path);
// The program icon in every size a desktop asks for; the source drawn for a size and its pixmap.
inline constexpr int ICON_SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256};
QString IconSource(int size);
QPixmap IconPixmap(int size);
QIcon ProgramIcon();
