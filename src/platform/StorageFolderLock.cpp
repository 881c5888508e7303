/*
 * Takes an exclusive, non-blocking flock on a lock file in the storage folder and keeps the
 * descriptor open while the lock is held. It writes the holder's process id into the file for a
 * waiting program to read.
 */
#include "platform/StorageFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <string>

StorageFolderLock::StorageFolderLock(QString folder)
    : path_(folder + QLatin1Char('/') + QLatin1StringView(FILE_NAME)) {}

StorageFolderLock::~StorageFolderLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
}

StorageFolderLock::State StorageFolderLock::TryAcquire() {
    if (held_) return State::Held;
    // The descriptor stays open after a Busy result, so a later retry reuses it.
    if (fd_ < 0) {
        fd_ = open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) return State::Unavailable;
    }
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? State::Busy : State::Unavailable;
    held_ = true;
    // Who holds it, for the message of the program that waits.
    const std::string pid = std::to_string(getpid()) + '\n';
    // The file is truncated only once the lock is held; if the id cannot be written, the lock is
    // still held.
    if (ftruncate(fd_, 0) == 0) (void)!pwrite(fd_, pid.data(), pid.size(), 0);
    return State::Held;
}

long long StorageFolderLock::HolderPid() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    // Reads at most 31 bytes of the first line; text that cannot be read or is not a number gives
    // 0.
    return file.readLine(32).trimmed().toLongLong();
}
