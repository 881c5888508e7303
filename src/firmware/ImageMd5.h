#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <optional>

// MD5 of a stored image (the bytes after the 4-byte length prefix) as 32 lowercase hex digits,
// computed while streaming the file so that memory stays flat in the image size. Empty when the
// file cannot be opened or read.
std::optional<QString> ImageMd5(const QString& path);

// Adds the image bytes of an open image file (everything after the prefix) to `hash`, streaming;
// false when the file cannot be read.
bool AddImageBytes(QFile& file, QCryptographicHash& hash);

// The 32 lowercase hex digits of a finished hash.
QString Md5Text(const QCryptographicHash& hash);

// Catalogue digests may come in either letter case; the digest itself is what must match.
bool SameMd5(const QString& a, const QString& b);
