/*
 * Runs history jobs on one worker thread. Post queues a job under the mutex and wakes the thread,
 * and Run takes the jobs one at a time in queue order, running each outside the lock. Append,
 * HoldRunLock and ReleaseRunLock are only posted jobs, so they keep their order relative to every
 * other write. WaitIdle and the destructor both use the condition variable and busy_ to know when
 * the queue has drained.
 */
#include "app/HistoryWriter.h"

#include <QDir>
#include <QLockFile>

#include "upgrade/UpgradeHistoryRecord.h"

// For run "42" in folder F this gives F/upgrade-run-42.lock. That is the same name pattern the
// scan for left-behind runs matches by prefix and suffix.
QString RunLockPath(const QString& storageFolder, const QString& runId) {
    return QDir(storageFolder).filePath(QStringLiteral("upgrade-run-%1.lock").arg(runId));
}

HistoryWriter::HistoryWriter(const QString& storageFolder)
    : folder_(storageFolder), file_(storageFolder), thread_([this] { Run(); }) {}

HistoryWriter::~HistoryWriter() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    // The join waits for the whole queue to be written, because Run leaves its loop only when
    // stopping_ is set and no job remains.
    thread_.join();
}

void HistoryWriter::Post(std::function<void(UpgradeHistoryFile& file)> job) {
    {
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void HistoryWriter::Append(const HistoryRecord& record) {
    Post([record](UpgradeHistoryFile& file) { file.Append(record); });
}

void HistoryWriter::HoldRunLock(const QString& runId) {
    Post([this, runId](UpgradeHistoryFile&) {
        QDir().mkpath(folder_);
        auto lock = std::make_unique<QLockFile>(RunLockPath(folder_, runId));
        // Only the owner's end frees it, never its age: an upgrade may run for an hour.
        lock->setStaleLockTime(0);
        // If another holder has the file, tryLock(0) fails at once and no entry is kept, so a
        // later ReleaseRunLock for that id erases nothing.
        if (lock->tryLock(0)) runLocks_[runId] = std::move(lock);
    });
}

void HistoryWriter::ReleaseRunLock(const QString& runId) {
    // Destroying the QLockFile unlocks it and removes the file. An id that was never locked makes
    // this an empty erase.
    Post([this, runId](UpgradeHistoryFile&) { runLocks_.erase(runId); });
}

void HistoryWriter::WaitIdle() {
    std::unique_lock guard(lock_);
    // busy_ covers a job that has left the queue but is still running, so an empty queue alone
    // does not end the wait.
    changed_.wait(guard, [this] { return jobs_.empty() && !busy_; });
}

void HistoryWriter::Run() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) break;  // stopping, with everything written
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        // The mutex is released while the job runs, so Post and WaitIdle never block on a disk
        // write.
        guard.unlock();
        job(file_);
        guard.lock();
        busy_ = false;
        changed_.notify_all();
    }
    // Cleared only after the last queued job has run, so a HoldRunLock posted just before
    // destruction still gets its lock and release in order.
    runLocks_.clear();
}
