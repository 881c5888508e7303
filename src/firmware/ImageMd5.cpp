#include "firmware/ImageMd5.h"

#include <QCryptographicHash>
#include <QFile>
#include <vector>

namespace {
constexpr qint64 PREFIX_BYTES = 4;
constexpr qint64 CHUNK_BYTES = 1 << 20;
}  // namespace

std::optional<QString> ImageMd5(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return std::nullopt;
    // A file shorter than its prefix hashes as an empty image, as a whole read would.
    if (file.size() > PREFIX_BYTES && !file.seek(PREFIX_BYTES)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Md5);
    std::vector<char> buffer(CHUNK_BYTES);
    if (file.size() > PREFIX_BYTES) {
        for (;;) {
            const qint64 n = file.read(buffer.data(), CHUNK_BYTES);
            if (n < 0) return std::nullopt;
            if (n == 0) break;
            hash.addData(QByteArrayView(buffer.data(), n));
        }
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool SameMd5(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
