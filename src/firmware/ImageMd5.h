#pragma once

#include <QString>
#include <optional>

// MD5 of a stored image (the bytes after the 4-byte length prefix) as 32 lowercase hex digits,
// computed while streaming the file so that memory stays flat in the image size. Empty when the
// file cannot be opened or read.
std::optional<QString> ImageMd5(const QString& path);

// Catalogue digests may come in either letter case; the digest itself is what must match.
bool SameMd5(const QString& a, const QString& b);
