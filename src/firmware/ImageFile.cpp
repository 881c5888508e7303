#include "firmware/ImageFile.h"

#include <QtEndian>

std::optional<uint32_t> ReadLengthPrefix(QFile& file) {
    uchar prefix[IMAGE_PREFIX_BYTES];
    if (!file.seek(0) || file.read(reinterpret_cast<char*>(prefix), IMAGE_PREFIX_BYTES) !=
                             IMAGE_PREFIX_BYTES)
        return std::nullopt;
    return qFromLittleEndian<quint32>(prefix);
}

bool IsCompleteImage(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return false;
    const auto announced = ReadLengthPrefix(file);
    return announced && file.size() - IMAGE_PREFIX_BYTES == int64_t{*announced};
}
