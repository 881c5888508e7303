#pragma once

#include <QString>

// One writer per storage folder across processes: an advisory lock (flock) on the file
// "firmware.lock" in the folder, which also names the holder's process id. Released when the
// object goes or the process ends, however it ends. Readers take no lock.
class StorageFolderLock {
public:
    static constexpr const char* FILE_NAME = "firmware.lock";

    enum class State {
        Held,         // this object holds the lock
        Busy,         // another program holds it (HolderPid names it)
        Unavailable,  // no lock file can be made there (the folder is missing or read-only)
    };

    explicit StorageFolderLock(QString folder);
    ~StorageFolderLock();
    StorageFolderLock(const StorageFolderLock&) = delete;
    StorageFolderLock& operator=(const StorageFolderLock&) = delete;

    // One try, without waiting.
    State TryAcquire();
    // The process id the holder wrote into the lock file; 0 when unknown.
    long long HolderPid() const;
    bool Held() const { return held_; }

private:
    const QString path_;
    int fd_ = -1;
    bool held_ = false;
};
