#include "firmware/ImageDigests.h"

#include <QFile>
#include <chrono>
#include <filesystem>

#include "firmware/ImageMd5.h"

// The file clock directly: a local-time conversion would take glibc's time-zone state on every
// download thread.
std::optional<ImageDigests::Stamp> ImageDigests::StampOf(const QString& path) {
    namespace fs = std::filesystem;
    const fs::path file(QFile::encodeName(path).toStdString());
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    const auto size = fs::file_size(file, error);
    if (error) return std::nullopt;
    const auto modified = fs::last_write_time(file, error);
    if (error) return std::nullopt;
    const auto ms =
        std::chrono::floor<std::chrono::milliseconds>(modified.time_since_epoch());
    return Stamp{static_cast<int64_t>(size), static_cast<int64_t>(ms.count())};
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
