#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

// MD5 digests of stored images, each valid while its file keeps the size and modification time
// it had when the digest was taken, so that a verdict on an image costs one hash per change of
// the file instead of one per question. Thread-safe.
class ImageDigests {
public:
    // The digest of the file as it is now, when known; looks at the file's size and time only.
    std::optional<QString> Known(const QString& path) const;
    // Hashes the file (the caller's thread does the work) and keeps the result.
    std::optional<QString> Compute(const QString& path);
    // Keeps a digest found otherwise, for the file as it is now (one hashed while written).
    void Remember(const QString& path, const QString& md5);
    void Forget(const QString& path);

private:
    struct Stamp {
        int64_t size = -1;
        int64_t modifiedMs = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        Stamp stamp;
        QString md5;
    };
    static std::optional<Stamp> StampOf(const QString& path);

    mutable std::mutex lock_;
    std::map<QString, Entry> entries_;
};
