#pragma once

#include <QFile>
#include <QString>
#include <cstdint>
#include <optional>

// Image files in the storage folder: a 4-byte little-endian length (as the server announced
// it), then the image bytes received so far.
constexpr int64_t IMAGE_PREFIX_BYTES = 4;

// The length prefix of an open image file, read from its start; nothing when the file holds
// fewer than 4 bytes.
std::optional<uint32_t> ReadLengthPrefix(QFile& file);

// Writes the length prefix at the start of an open image file; false when it cannot be written.
bool WriteLengthPrefix(QFile& file, uint32_t length);

// True when the file holds exactly the image its prefix announces: the only form of a file that
// may be offered to a camera.
bool IsCompleteImage(const QString& path);
