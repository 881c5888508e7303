/*
 * Runs firmware downloads as jobs, one per series, and a single detached thread fetches each job's
 * image items in order; at most MAX_RUNNING_JOBS run while the rest wait in queue_. Under lock_, a
 * worker claims an image path in writing_ before touching the file, and completedPaths_ maps each
 * verified path to its MD5, where an empty MD5 means any. A job ends through ReportProgress with
 * DL_JOB_DONE or DL_CANCELLED, which frees its slot, starts queued jobs and runs WhenEnded
 * callbacks. Cancels set flags under lock_ and then wake pathReleased_ so that waiting workers
 * notice.
 */
#include "firmware/DownloadManager.h"

#include <QFile>
#include <algorithm>
#include <limits>
#include <thread>

#include "firmware/DownloadJob.h"
#include "firmware/DownloadStates.h"
#include "firmware/FirmwareTransport.h"
#include "firmware/FirmwareView.h"
#include "firmware/ImageFile.h"
#include "firmware/ImageMd5.h"
#include "net/ResultCodes.h"
#include "platform/Clock.h"
#include "platform/Trace.h"

namespace {

// Between attempts a worker sleeps up to 50 × 100 ms = 5 seconds, in steps so that a cancel is
// noticed within 100 ms.
constexpr int RETRY_WAIT_ROUNDS = 50;
constexpr uint32_t RETRY_WAIT_STEP_MS = 100;

QByteArray Utf8(const QString& text) { return text.toUtf8(); }

// Sets a job flag and the same flag on each of its items through member pointers, so code that
// sees only an item reads the same value as the job loop.
void SetJobFlag(DownloadJob& job, std::atomic<bool> DownloadJob::*jobFlag,
                std::atomic<bool> DownloadItem::*itemFlag, bool value) {
    job.*jobFlag = value;
    for (DownloadItem& item : job.Items) item.*itemFlag = value;
}

int32_t BytesAfter(const std::list<DownloadItem>& items,
                   std::list<DownloadItem>::const_iterator current) {
    // Summed in 64 bits and clamped: sizes 10, 20 and 30 give 50 after the first item and 0 after
    // the last, and a sum past INT32_MAX is reported as INT32_MAX.
    int64_t total = 0;
    for (auto it = std::next(current); it != items.end(); ++it) total += it->Size;
    return static_cast<int32_t>(std::clamp<int64_t>(total, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

DownloadManager::DownloadManager(IFirmwareTransport& transport, IClock& clock,
                                 const std::atomic<bool>& offline)
    : transport_(transport), clock_(clock), offline_(offline) {}

DownloadManager::~DownloadManager() {
    {
        // The flags are set under the lock before the wake-up, so workers waiting in ClaimPath
        // find Cancel true in their predicate and return.
        std::lock_guard guard(lock_);
        queue_.clear();
        for (DownloadJob* job : runningJobs_)
            SetJobFlag(*job, &DownloadJob::Cancel, &DownloadItem::Cancel, true);
    }
    pathReleased_.notify_all();
    // Workers use this object's members until they Leave, so this wait must follow the cancel
    // above.
    workers_.WaitIdle();
}

void DownloadManager::AddListener(CFirmwareView* listener) { listeners_.Add(listener); }

void DownloadManager::ClearListeners() { listeners_.Clear(); }

void DownloadManager::SetFirmwareControl(IDownloadClient* control) { control_ = control; }

bool DownloadManager::AddDownload(const QString& series, const QString& model, const QString& hwVer,
                                  const QString& fwVer, const QString& url,
                                  const QString& localPath, const QString& md5, int32_t size,
                                  int32_t jobBytes) {
    std::lock_guard guard(lock_);
    // An image verified against another MD5 is queued: its worker reports the conflict.
    const auto completed = completedPaths_.constFind(localPath);
    // This is the only false return, for a path already verified with the same MD5 or an empty
    // one. A path recorded with "" refuses any MD5, while one recorded with another MD5 is queued.
    if (completed != completedPaths_.cend() && (completed->isEmpty() || SameMd5(*completed, md5)))
        return false;
    // A running job that was cancelled is only winding down: a new request for its series is
    // queued behind it and starts when it has ended.
    if (std::any_of(runningJobs_.begin(), runningJobs_.end(), [&](const DownloadJob* job) {
            return job->Name == series && !job->Cancel;
        }))
        return true;
    auto queued = std::find_if(queue_.begin(), queue_.end(),
                               [&](const auto& job) { return job->Name == series; });
    DownloadJob* job = nullptr;
    if (queued != queue_.end()) {
        job = queued->get();
        // A path already queued for this series is not added twice.
        if (std::any_of(job->Items.begin(), job->Items.end(),
                        [&](const DownloadItem& item) { return item.LocalPath == localPath; }))
            return true;
    } else {
        auto created = std::make_unique<DownloadJob>();
        created->Name = series;
        // JobBytes comes from the call that creates the job, and later calls for the same queued
        // series do not change it.
        created->JobBytes = jobBytes;
        created->Owner = this;
        job = created.get();
        queue_.push_back(std::move(created));
    }
    DownloadItem& item = job->Items.emplace_back();
    item.Model = model;
    item.HWVer = hwVer;
    item.FWVer = fwVer;
    item.URL = url;
    item.LocalPath = localPath;
    item.MD5 = md5;
    item.Size = size;
    item.Owner = this;
    return true;
}

void DownloadManager::StartQueued() {
    std::lock_guard guard(lock_);
    StartQueuedLocked();
}

bool DownloadManager::IsRunningLocked(const QString& series) const {
    return std::any_of(runningJobs_.begin(), runningJobs_.end(),
                       [&](const DownloadJob* job) { return job->Name == series; });
}

void DownloadManager::StartQueuedLocked() {
    // In queue order; a job whose series still runs (cancelled, winding down) waits for it.
    for (auto next = queue_.begin(); runningCount_ < MAX_RUNNING_JOBS && next != queue_.end();) {
        // Skipping rather than stopping lets later series start while one series waits for its
        // winding-down predecessor.
        if (IsRunningLocked((*next)->Name)) {
            ++next;
            continue;
        }
        // Ownership moves into the worker thread, and runningJobs_ keeps a plain pointer.
        // ReportProgress removes that pointer before the job is freed when RunDownloadJob returns.
        std::unique_ptr<DownloadJob> job = std::move(*next);
        next = queue_.erase(next);
        ++runningCount_;
        runningJobs_.push_back(job.get());
        // Entered before the thread starts, so a destructor running meanwhile still waits for it.
        workers_.Enter();
        std::thread([this, job = std::move(job)]() mutable {
            RunDownloadJob(std::move(job));
            workers_.Leave();
        }).detach();
    }
}

void DownloadManager::RunDownloadJob(std::unique_ptr<DownloadJob> job) {
    Trace("RUVOzeverIriv - Download firmware %s.\n", Utf8(job->Name).constData());
    // Cancel is checked before each item, so a cancel ends the job once the current item's work is
    // over.
    for (auto it = job->Items.begin(); it != job->Items.end() && !job->Cancel; ++it) {
        // Taken before the claim, so the transport learns how many bytes the job still has after
        // this item.
        const int32_t laterBytes = BytesAfter(job->Items, it);
        const Claim claim = ClaimPath(*job, *it);
        if (claim == Claim::Verified) {
            ReportProgress(job->Name, it->Model, it->HWVer, it->FWVer, it->LocalPath, DL_ITEM_DONE,
                           0, 100, !job->Cancel);
            continue;
        }
        if (claim == Claim::Conflict) {
            ReportItem(*job, *it, DL_MD5_CONFLICT);
            continue;
        }
        // A cancelled claim never took the path, so nothing is released for it below.
        if (claim != Claim::Writer) continue;
        // Queued without a known digest (the file changed since it was last hashed): an image
        // that is whole and right is taken as it is, without a transfer; one that is right for
        // another record of the same file is kept rather than fetched over.
        const bool whole = IsCompleteImage(it->LocalPath);
        // Only a file that IsCompleteImage accepts is hashed; any other goes to a transfer.
        const auto digest = whole ? ImageDigest(it->LocalPath) : std::nullopt;
        if (digest && SameMd5(*digest, it->MD5))
            ReportItem(*job, *it, DL_ITEM_DONE);
        else if (digest && KeptForAnotherMd5(*it, *digest))
            ReportItem(*job, *it, DL_MD5_CONFLICT);
        else
            while (RunAttempt(*job, *it, laterBytes)) {
            }
        // Every Writer claim ends here, which wakes other series waiting in ClaimPath for the same
        // path.
        ReleasePath(it->LocalPath);
    }
    const QString none;
    // This final report removes the job from runningJobs_ and frees its slot, so every way out of
    // the loop reaches it.
    if (job->Cancel)
        ReportProgress(job->Name, none, none, none, none, DL_CANCELLED, 0, 100, false);
    else
        ReportProgress(job->Name, none, none, none, none, DL_JOB_DONE, 0, 100, true);
}

DownloadManager::Claim DownloadManager::ClaimPath(const DownloadJob& job,
                                                  const DownloadItem& item) {
    std::unique_lock guard(lock_);
    // Another series downloading the same image: wait for it, then adopt what it verified or
    // take over the file if it did not get there.
    // Woken by the writer's release and by every cancel.
    ++waitingForImages_;
    // The notify_all calls in ReleasePath, CancelSeries, CancelAll and the destructor make this
    // predicate be checked again.
    pathReleased_.wait(guard, [&] { return !writing_.contains(item.LocalPath) || job.Cancel; });
    --waitingForImages_;
    if (job.Cancel) return Claim::Cancelled;
    const auto completed = completedPaths_.constFind(item.LocalPath);
    // Example: series A verifies path X with MD5 m. Series B, waiting for X, then gets Verified if
    // it wants m and Conflict otherwise; if A failed, X is absent and B becomes the writer.
    if (completed != completedPaths_.cend())
        return completed->isEmpty() || SameMd5(*completed, item.MD5) ? Claim::Verified
                                                                     : Claim::Conflict;
    writing_.insert(item.LocalPath);
    return Claim::Writer;
}

void DownloadManager::ReportItem(const DownloadJob& job, const DownloadItem& item, int state) {
    if (state == DL_ITEM_DONE) {
        std::lock_guard guard(lock_);
        // The MD5 is stored before the progress report, whose own insert leaves an existing entry
        // untouched.
        completedPaths_.insert(item.LocalPath, item.MD5);
    }
    ReportProgress(job.Name, item.Model, item.HWVer, item.FWVer, item.LocalPath, state, 0, 100,
                   !job.Cancel);
}

bool DownloadManager::KeptForAnotherMd5(const DownloadItem& item, const QString& digest) {
    // control_ is read once, so the check and the calls below use the same pointer.
    IDownloadClient* control = control_;
    if (!control) return false;
    const QStringList md5s = control->Md5sOfImage(item.LocalPath);
    // With fewer than two MD5s for the file, no other record can account for it.
    if (md5s.size() < 2) return false;
    Trace("RUVOzeverIriv - Download firmware %s: the catalogue names this file with %lld "
          "different MD5s.\n",
          Utf8(item.LocalPath).constData(), static_cast<long long>(md5s.size()));
    for (const QString& md5 : md5s) {
        if (!SameMd5(md5, digest)) continue;
        std::lock_guard guard(lock_);
        // Recording the matching MD5 turns later claims of this path for another MD5 into
        // Conflict, so the file is not overwritten.
        completedPaths_.insert(item.LocalPath, md5);
        return true;
    }
    return false;
}

void DownloadManager::ReleasePath(const QString& localPath) {
    {
        std::lock_guard guard(lock_);
        writing_.remove(localPath);
    }
    // Notified after unlocking and to all waiters, since waiters for different paths share one
    // condition.
    pathReleased_.notify_all();
}

bool DownloadManager::RunAttempt(DownloadJob& job, DownloadItem& item, int32_t laterBytes) {
    const QByteArray series = Utf8(job.Name);
    const QByteArray url = Utf8(item.URL);
    const auto header = [&] {
        Trace("RUVOzeverIriv - Download firmware %s %s %s %d.\n", series.constData(),
              Utf8(item.Model).constData(), Utf8(item.HWVer).constData(), item.Size);
    };
    const auto report = [&](int state) { ReportItem(job, item, state); };

    header();
    // Cleared so that a digest left by an earlier attempt is never taken for this one.
    item.ReceivedMd5.clear();
    const int result = transport_.FetchImage(item, job.Name, laterBytes, job.JobBytes);
    header();
    bool failed = false;
    switch (result) {
        case HTTP_OK: {
            Trace("RUVOzeverIriv - Download firmware %s success.\n", url.constData());
            // Hashed while it was written; read back only when the attempt did not write it.
            const std::optional<QString> digest = item.ReceivedMd5.isEmpty()
                                                      ? ImageDigest(item.LocalPath)
                                                      : std::optional<QString>(item.ReceivedMd5);
            // A mismatched or unreadable image is removed unless another record's MD5 matches it;
            // either way, the item is not retried.
            if (!digest || !SameMd5(*digest, item.MD5)) {
                Trace("RUVOzeverIriv - Download firmware %s check MD5 failure.\n", url.constData());
                if (digest && KeptForAnotherMd5(item, *digest))
                    report(DL_MD5_CONFLICT);
                else
                    QFile::remove(item.LocalPath);
            } else {
                Trace("RUVOzeverIriv - Download firmware %s check MD5 success.\n", url.constData());
                report(DL_ITEM_DONE);
            }
            // Success and MD5 failure return without the wait below.
            return false;
        }
        case HTTP_NAME_NOT_RESOLVED:
            Trace("RUVOzeverIriv - Download firmware %s NAME NOT RESOLVED.\n", url.constData());
            report(DL_NETWORK_ERROR);
            break;
        case HTTP_CANNOT_CONNECT:
            Trace("RUVOzeverIriv - Download firmware %s CANNOT CONNECT.\n", url.constData());
            report(DL_NETWORK_ERROR);
            break;
        case HTTP_TIMEOUT:
            Trace("RUVOzeverIriv - Download firmware %s TIMEOUT.\n", url.constData());
            report(DL_NETWORK_ERROR);
            break;
        case HTTP_WRITE_FAILED:
            // Not retried: the storage folder is missing or refuses the file; the sink's trace
            // line names the path.
            Trace("RUVOzeverIriv - Download firmware %s CANNOT WRITE %s.\n", url.constData(),
                  Utf8(item.LocalPath).constData());
            break;
        case HTTP_STOPPED:
            Trace("RUVOzeverIriv - Download firmware %s NOT ENOUGH FREE SPACE TO SAVE FIRMWARE.\n",
                  url.constData());
            report(DL_NO_SPACE);
            break;
        // Only unknown result codes set failed, so only they are retried; network errors and lack
        // of space end the item after the wait.
        default:
            Trace("RUVOzeverIriv - Download firmware %s failure.\n", url.constData());
            failed = true;
            break;
    }
    WaitBeforeNext(job);
    // A cancel during the wait stops the retry.
    return failed && !job.Cancel;
}

void DownloadManager::WaitBeforeNext(const DownloadJob& job) {
    for (int round = 0; round < RETRY_WAIT_ROUNDS && !job.Cancel; ++round)
        clock_.SleepMs(RETRY_WAIT_STEP_MS);
}

void DownloadManager::ReportProgress(const QString& series, const QString& model,
                                     const QString& hwVer, const QString& fwVer,
                                     const QString& localPath, int state, unsigned secondsLeft,
                                     unsigned percent, bool /*notCancelled*/) {
    // Listeners hear the state on the reporting thread, before the bookkeeping below.
    for (CFirmwareView* listener : listeners_.Snapshot())
        listener->OnDownloadProgress(series, state, secondsLeft, percent);

    if (state == DL_ITEM_DONE) {
        {
            std::lock_guard guard(lock_);
            // An empty MD5 marks the path as verified for any MD5, and an entry already made by
            // ReportItem or KeptForAnotherMd5 is kept.
            if (!completedPaths_.contains(localPath)) completedPaths_.insert(localPath, QString());
        }
        if (IDownloadClient* control = control_)
            control->OnItemDownloaded(series, model, hwVer, fwVer, localPath);
    } else if (state == DL_JOB_DONE || state == DL_CANCELLED) {
        Trace("RUVOzeverIriv - Download firmware %s completed.\n", Utf8(series).constData());
        bool noneRunning = false;
        std::vector<std::function<void()>> ended;
        {
            std::lock_guard guard(lock_);
            --runningCount_;
            auto it = std::find_if(runningJobs_.begin(), runningJobs_.end(),
                                   [&](const DownloadJob* job) { return job->Name == series; });
            // Only the first running job of that name is removed, matching the single slot counted
            // off above.
            if (it != runningJobs_.end()) runningJobs_.erase(it);
            // Starting queued jobs here lets a series queued behind its cancelled predecessor
            // begin once that job is gone.
            StartQueuedLocked();
            // Read after StartQueuedLocked, so a queued job that has just started keeps
            // OnAllDownloadsDone from firing.
            noneRunning = runningJobs_.empty();
            // Waiters are taken under lock_ but called after it is released, so a callback may
            // call back into the manager.
            ended = TakeEndedWaitersLocked();
        }
        // All-done is announced only for a normal end, never when the last job was cancelled.
        if (noneRunning && state == DL_JOB_DONE)
            for (CFirmwareView* listener : listeners_.Snapshot()) listener->OnAllDownloadsDone();
        for (const auto& call : ended) call();
    }
}

void DownloadManager::CancelSeries(const QString& series) {
    bool removedQueued = false;
    {
        std::lock_guard guard(lock_);
        const auto removed = std::remove_if(queue_.begin(), queue_.end(),
                                            [&](const auto& job) { return job->Name == series; });
        // Queued jobs never ran, so their cancel is reported here; running ones report
        // DL_CANCELLED themselves when their worker stops.
        removedQueued = removed != queue_.end();
        queue_.erase(removed, queue_.end());
        for (DownloadJob* job : runningJobs_)
            if (job->Name == series)
                SetJobFlag(*job, &DownloadJob::Cancel, &DownloadItem::Cancel, true);
    }
    pathReleased_.notify_all();  // a job waiting for another's image ends now
    const auto listeners = listeners_.Snapshot();
    if (removedQueued)
        for (CFirmwareView* listener : listeners)
            listener->OnDownloadProgress(series, DL_CANCELLED, 0, 100);
    // Offline, each listener gets a final state for the series at once: DL_JOB_DONE when
    // IsSeriesComplete says so, and DL_CANCELLED otherwise.
    if (offline_) {
        IDownloadClient* control = control_;
        for (CFirmwareView* listener : listeners) {
            const bool complete = control && control->IsSeriesComplete(series);
            listener->OnDownloadProgress(series, complete ? DL_JOB_DONE : DL_CANCELLED, 0, 100);
        }
    }
}

void DownloadManager::CancelAll() {
    QStringList dropped;
    {
        std::lock_guard guard(lock_);
        // Names are gathered under the lock and reported after it, one DL_CANCELLED for each
        // dropped job and listener.
        for (const auto& job : queue_) dropped.append(job->Name);
        queue_.clear();
        for (DownloadJob* job : runningJobs_)
            SetJobFlag(*job, &DownloadJob::Cancel, &DownloadItem::Cancel, true);
    }
    pathReleased_.notify_all();
    const auto listeners = listeners_.Snapshot();
    for (const QString& name : dropped)
        for (CFirmwareView* listener : listeners)
            listener->OnDownloadProgress(name, DL_CANCELLED, 0, 100);
    if (offline_)
        for (CFirmwareView* listener : listeners) listener->OnStatesRefresh();
}

void DownloadManager::WhenEnded(const QString& series, std::function<void()> ended) {
    {
        std::lock_guard guard(lock_);
        // An empty series waits for all running jobs. A series that is only queued counts as
        // ended, and then the callback runs at once on the caller's thread.
        if (series.isEmpty() ? !runningJobs_.empty() : IsRunningLocked(series)) {
            // A stored callback runs on the worker thread whose job end satisfies it.
            endWaiters_.emplace_back(series, std::move(ended));
            return;
        }
    }
    ended();
}

std::vector<std::function<void()>> DownloadManager::TakeEndedWaitersLocked() {
    std::vector<std::function<void()>> ended;
    std::erase_if(endWaiters_, [&](auto& waiter) {
        const QString& series = waiter.first;
        // Uses the same test as WhenEnded, so a waiter leaves the list exactly when its condition
        // holds.
        if (series.isEmpty() ? !runningJobs_.empty() : IsRunningLocked(series)) return false;
        ended.push_back(std::move(waiter.second));
        return true;
    });
    return ended;
}

void DownloadManager::SetSpaceAvailable(bool available) {
    std::lock_guard guard(lock_);
    for (DownloadJob* job : runningJobs_)
        SetJobFlag(*job, &DownloadJob::Space, &DownloadItem::Space, available);
    // Queued jobs are flagged too, so a job started later begins with the current space state.
    for (const auto& job : queue_)
        SetJobFlag(*job, &DownloadJob::Space, &DownloadItem::Space, available);
}

void DownloadManager::AddCompletedPath(const QString& localPath) {
    std::lock_guard guard(lock_);
    // Marks the path as verified for any MD5 while keeping an entry that has a known MD5.
    if (!completedPaths_.contains(localPath)) completedPaths_.insert(localPath, QString());
}

bool DownloadManager::VerifyImage(const QString& localPath, const QString& md5) {
    const auto digest = ImageDigest(localPath);
    // Also false when the file cannot be read and no digest results.
    return digest && SameMd5(*digest, md5);
}

std::optional<QString> DownloadManager::ImageDigest(const QString& localPath) {
    // md5Lock_ lets only one file be hashed at a time across all workers, and being separate from
    // lock_ it keeps hashing from blocking queue operations.
    std::lock_guard guard(md5Lock_);
    return ImageMd5(localPath);
}

int DownloadManager::RunningCount() const {
    std::lock_guard guard(lock_);
    return runningCount_;
}

QStringList DownloadManager::RunningJobs() const {
    std::lock_guard guard(lock_);
    QStringList names;
    for (const DownloadJob* job : runningJobs_) names.append(job->Name);
    return names;
}

int DownloadManager::WaitingForImages() const {
    std::lock_guard guard(lock_);
    return waitingForImages_;
}

QStringList DownloadManager::QueuedJobs() const {
    std::lock_guard guard(lock_);
    QStringList names;
    for (const auto& job : queue_) names.append(job->Name);
    return names;
}
