#pragma once

#include <QString>
#include <memory>

class QLockFile;

// The named single-instance object: a lock file "Quorvane Firmware Upgrade Tool" in the runtime
// folder, held until the process ends. A lock left by a dead process is recovered.
class SingleInstanceLock {
public:
    // An empty folder means the user's runtime folder (temporary folder as a fallback).
    explicit SingleInstanceLock(const QString& folder = QString());
    ~SingleInstanceLock();
    // True when this process now holds the lock; false when another instance holds it.
    bool TryAcquire();

private:
    std::unique_ptr<QLockFile> lock_;
};
