#pragma once

#include <QByteArray>
#include <QString>

class TempDir;

// Writes a stored image file as the download manager leaves it: 4-byte little-endian length,
// then the image. Returns its path.
QString WriteStoredImage(const TempDir& dir, const QString& name, const QByteArray& image);
