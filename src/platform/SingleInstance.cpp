/*
 * Uses a QLockFile in the runtime folder, or the temporary folder as a fallback, as the
 * single-instance marker. TryAcquire makes one attempt without waiting, and the lock lasts as long
 * as this object.
 */
#include "platform/SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

SingleInstanceLock::SingleInstanceLock(const QString& folder) {
    QString dir = folder;
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    lock_ = std::make_unique<QLockFile>(dir + QStringLiteral("/Quorvane Firmware Upgrade Tool"));
    lock_->setStaleLockTime(0);  // only a dead owner makes the lock stale, never its age
}

SingleInstanceLock::~SingleInstanceLock() = default;

bool SingleInstanceLock::TryAcquire() { return lock_->tryLock(0); }
