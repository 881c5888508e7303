/*
 * Streams the bytes after an image's length prefix into an MD5 in 1 MiB reads, so memory stays
 * flat, and compares digests without regard to letter case; ImageMd5 opens the file and chains
 * AddImageBytes into Md5Text.
 */
#include "firmware/ImageMd5.h"

#include <vector>

#include "firmware/ImageFile.h"

namespace {
constexpr qint64 CHUNK_BYTES = 1 << 20;
}  // namespace

bool AddImageBytes(QFile& file, QCryptographicHash& hash) {
    // A file shorter than its prefix holds no image bytes, as a whole read would find.
    if (file.size() <= IMAGE_PREFIX_BYTES) return true;
    if (!file.seek(IMAGE_PREFIX_BYTES)) return false;
    std::vector<char> buffer(CHUNK_BYTES);
    for (;;) {
        const qint64 n = file.read(buffer.data(), CHUNK_BYTES);
        if (n < 0) return false;
        // A zero-length read marks the end of the file; a negative one is a read error, which
        // discards the whole digest instead of returning a partial one.
        if (n == 0) return true;
        hash.addData(QByteArrayView(buffer.data(), n));
    }
}

QString Md5Text(const QCryptographicHash& hash) { return QString::fromLatin1(hash.result().toHex()); }

std::optional<QString> ImageMd5(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!AddImageBytes(file, hash)) return std::nullopt;
    return Md5Text(hash);
}

bool SameMd5(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
