#include "firmware/ImageDigests.h"

#include <QDateTime>
#include <QFileInfo>

#include "firmware/ImageMd5.h"

std::optional<ImageDigests::Stamp> ImageDigests::StampOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;
    return Stamp{info.size(), info.lastModified().toMSecsSinceEpoch()};
}

std::optional<QString> ImageDigests::Known(const QString& path) const {
    const auto stamp = StampOf(path);
    std::lock_guard guard(lock_);
    const auto found = entries_.find(path);
    if (!stamp || found == entries_.end() || !(found->second.stamp == *stamp)) return std::nullopt;
    return found->second.md5;
}

std::optional<QString> ImageDigests::Compute(const QString& path) {
    // Stamped before reading: a change while the file is read leaves a stamp that no longer
    // matches, so the next question hashes again.
    const auto stamp = StampOf(path);
    const auto md5 = ImageMd5(path);
    std::lock_guard guard(lock_);
    if (stamp && md5)
        entries_[path] = Entry{*stamp, *md5};
    else
        entries_.erase(path);
    return md5;
}

void ImageDigests::Remember(const QString& path, const QString& md5) {
    const auto stamp = StampOf(path);
    std::lock_guard guard(lock_);
    if (stamp)
        entries_[path] = Entry{*stamp, md5};
    else
        entries_.erase(path);
}

void ImageDigests::Forget(const QString& path) {
    std::lock_guard guard(lock_);
    entries_.erase(path);
}
