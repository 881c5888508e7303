// Build step: draws the program icon from its SVG sources into the PNG sizes a Linux desktop
// looks for (hicolor/<n>x<n>/apps/firmware-upgrade-tool.png below the given folder).
#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

#include "ui/Artwork.h"

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc < 2) {
        err << "usage: fut-render-icons <folder>\n";
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (const int size : ICON_SIZES) {
        const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(root).arg(size);
        QDir().mkpath(folder);
        const QString file = folder + QStringLiteral("/firmware-upgrade-tool.png");
        const QPixmap icon = IconPixmap(size);
        if (icon.size() != QSize(size, size) || !icon.save(file)) {
            err << "could not draw " << file << "\n";
            return 1;
        }
    }
    return 0;
}
