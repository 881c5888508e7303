/*
 * Writes the image's length as 4 little-endian bytes, then the image, at dir.File(name). Gives an
 * empty path if the file cannot be opened.
 */
#include "StoredImageFile.h"

#include <QFile>
#include <QtEndian>

#include "support/TempDir.h"

QString WriteStoredImage(const TempDir& dir, const QString& name, const QByteArray& image) {
    const QString path = dir.File(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    char header[4];
    qToLittleEndian<quint32>(static_cast<quint32>(image.size()), header);
    file.write(header, 4);
    file.write(image);
    return path;
}
