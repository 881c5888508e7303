#pragma once

#include <QString>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "firmware/ViewList.h"
#include "platform/WorkerCount.h"
#include "net/DownloadProgressOwner.h"

class CFirmwareView;
class IClock;
class IFirmwareTransport;
struct DownloadItem;
struct DownloadJob;

// The download manager's view of the firmware control (FirmwareControl implements it).
class IDownloadClient {
public:
    // A verified image: the firmware manager adopts it.
    virtual void OnItemDownloaded(const QString& series, const QString& model, const QString& hwVer,
                                  const QString& fwVer, const QString& localPath) = 0;
    virtual bool IsSeriesComplete(const QString& series) = 0;
    // The distinct MD5s that the library's records give for the image at that path; more than
    // one is a conflict, and the file may be right for a record of another series.
    virtual QStringList Md5sOfImage(const QString& localPath) = 0;

protected:
    ~IDownloadClient() = default;
};

// Fetches firmware images per series: a FIFO of jobs, at most MAX_RUNNING_JOBS workers, each
// downloading its job's images one after the other, verifying each by MD5.
class DownloadManager : public IDownloadProgressOwner {
public:
    static constexpr int MAX_RUNNING_JOBS = 5;
    static constexpr int FETCH_TIMEOUT_MS = 30000;

    // `offline` is the process-wide offline flag, written by the main controller.
    DownloadManager(IFirmwareTransport& transport, IClock& clock, const std::atomic<bool>& offline);
    // Cancels what still runs and waits for every worker to end.
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    void AddListener(CFirmwareView* listener);
    void ClearListeners();
    void SetFirmwareControl(IDownloadClient* control);

    bool AddDownload(const QString& series, const QString& model, const QString& hwVer,
                     const QString& fwVer, const QString& url, const QString& localPath,
                     const QString& md5, int32_t size, int32_t jobBytes);
    void StartQueued();
    void ReportProgress(const QString& series, const QString& model, const QString& hwVer,
                        const QString& fwVer, const QString& localPath, int state,
                        unsigned secondsLeft, unsigned percent, bool notCancelled) override;
    void CancelSeries(const QString& series);
    void CancelAll();
    // Runs `ended` once no job of `series` runs (an empty name: no job at all): at once on this
    // thread when none runs now, otherwise on the worker whose job ends it, after the job's final
    // report. Never waits; a stop is a request whose end is reported here.
    void WhenEnded(const QString& series, std::function<void()> ended);
    void SetSpaceAvailable(bool available);
    void AddCompletedPath(const QString& localPath);
    bool VerifyImage(const QString& localPath, const QString& md5);
    // MD5 of the image bytes of a file (after its prefix); none when it cannot be read.
    std::optional<QString> ImageDigest(const QString& localPath);

    int RunningCount() const;
    // Names of the running jobs, in start order.
    QStringList RunningJobs() const;
    QStringList QueuedJobs() const;
    // Workers waiting for an image that another series' worker is downloading.
    int WaitingForImages() const;

private:
    // How a worker may go on with an item whose file another worker may be writing.
    enum class Claim { Writer, Verified, Conflict, Cancelled };

    void StartQueuedLocked();
    bool IsRunningLocked(const QString& series) const;
    // The waiters of WhenEnded whose jobs have all ended, taken off the list.
    std::vector<std::function<void()>> TakeEndedWaitersLocked();
    // Waits until no other worker writes the item's file; Writer when this worker now does.
    Claim ClaimPath(const DownloadJob& job, const DownloadItem& item);
    void ReleasePath(const QString& localPath);
    void RunDownloadJob(std::unique_ptr<DownloadJob> job);
    // One attempt at an item; true when the item must be tried again.
    bool RunAttempt(DownloadJob& job, DownloadItem& item, int32_t laterBytes);
    void WaitBeforeNext(const DownloadJob& job);
    void ReportItem(const DownloadJob& job, const DownloadItem& item, int state);
    // An image the catalogue names with other MD5s too: true when the file at the item's path is
    // whole and right for one of them, and then kept (and known as verified for that MD5).
    bool KeptForAnotherMd5(const DownloadItem& item, const QString& digest);

    int runningCount_ = 0;
    std::vector<DownloadJob*> runningJobs_;
    std::deque<std::unique_ptr<DownloadJob>> queue_;
    // Verified images of this run, with the MD5 each was verified against.
    QHash<QString, QString> completedPaths_;
    QSet<QString> writing_;  // local paths a worker is downloading into
    int waitingForImages_ = 0;
    std::condition_variable pathReleased_;
    std::vector<std::pair<QString, std::function<void()>>> endWaiters_;
    ViewList listeners_;
    mutable std::mutex lock_;
    std::mutex md5Lock_;
    std::atomic<IDownloadClient*> control_{nullptr};
    IFirmwareTransport& transport_;
    IClock& clock_;
    const std::atomic<bool>& offline_;
    WorkerCount workers_;
};
