#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "upgrade/UpgradeHistoryFile.h"

class QLockFile;
struct HistoryRecord;

// Writes the upgrade history on a thread of its own, in the order the records were handed in, so
// that no caller (the window's thread among them) waits for a disk sync. While a run has cameras
// in the upgrade engine, this process holds the run's lock file: a run whose lock is free at a
// later start was left behind by a program that ended.
class HistoryWriter {
public:
    explicit HistoryWriter(const QString& storageFolder);
    // Writes what is still queued, then releases the run locks.
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    void Append(const HistoryRecord& record);
    void HoldRunLock(const QString& runId);
    void ReleaseRunLock(const QString& runId);
    // Runs `job` on the writer's thread after what was handed in before.
    void Post(std::function<void(UpgradeHistoryFile& file)> job);
    // Returns once everything handed in so far is written.
    void WaitIdle();

    const QString& StorageFolder() const { return folder_; }

private:
    void Run();

    const QString folder_;
    UpgradeHistoryFile file_;
    std::map<QString, std::unique_ptr<QLockFile>> runLocks_;  // writer thread only
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void(UpgradeHistoryFile&)>> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// The lock file of a run while it has cameras in the upgrade engine.
QString RunLockPath(const QString& storageFolder, const QString& runId);
