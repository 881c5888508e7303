/*
 * Reads and writes the 4-byte little-endian length prefix of an image file, and judges a file
 * complete by comparing that prefix with the number of bytes that follow it.
 */
#include "firmware/ImageFile.h"

#include <QtEndian>

std::optional<uint32_t> ReadLengthPrefix(QFile& file) {
    uchar prefix[IMAGE_PREFIX_BYTES];
    if (!file.seek(0) || file.read(reinterpret_cast<char*>(prefix), IMAGE_PREFIX_BYTES) !=
                             IMAGE_PREFIX_BYTES)
        return std::nullopt;
    return qFromLittleEndian<quint32>(prefix);
}

// Leaves the file position just after the prefix, so a caller must seek to the end before
// appending more body.
bool WriteLengthPrefix(QFile& file, uint32_t length) {
    uchar prefix[IMAGE_PREFIX_BYTES];
    qToLittleEndian<quint32>(length, prefix);
    return file.seek(0) && file.write(reinterpret_cast<const char*>(prefix), IMAGE_PREFIX_BYTES) ==
                               IMAGE_PREFIX_BYTES;
}

bool IsCompleteImage(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return false;
    const auto announced = ReadLengthPrefix(file);
    // Example: prefix 1000 in a 1004-byte file is complete; a partly resumed file of 604 bytes is
    // not.
    return announced && file.size() - IMAGE_PREFIX_BYTES == int64_t{*announced};
}
