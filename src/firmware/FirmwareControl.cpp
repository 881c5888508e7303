/*
 * Passes series requests from the download page to the download manager. For each record of a
 * series it asks the firmware manager whether the image must be fetched, queues those that must,
 * credits the others as already stored, and then starts the queue. It forwards the download
 * manager's client callbacks to the firmware manager and its stop requests, with their callbacks,
 * to the download manager. A monitor thread checks the storage folder's free space and switches
 * the download manager's space flag. Both managers are set after construction, and the entry
 * points that use them test for them first.
 */
#include "firmware/FirmwareControl.h"

#include <QFileInfo>
#include <QSet>

#include "firmware/FirmwareManager.h"
#include "firmware/FirmwareView.h"
#include "platform/Clock.h"
#include "platform/DiskSpace.h"

FirmwareControl::FirmwareControl(IDiskSpace& diskSpace, IClock& clock)
    : diskSpace_(diskSpace), clock_(clock) {}

// Clearing the flag ends the monitor loop after its current check or step, and joining keeps the
// thread from touching this object once it is gone.
FirmwareControl::~FirmwareControl() {
    monitoring_ = false;
    if (monitor_.joinable()) monitor_.join();
}

void FirmwareControl::SetDownloadManager(DownloadManager* downloads) { downloads_ = downloads; }

void FirmwareControl::SetFirmwareManager(FirmwareManager* firmware) { firmware_ = firmware; }

void FirmwareControl::AddView(CFirmwareView* view) { views_.Add(view); }

// Callers have checked both managers. For example, with three records of which one needs fetching
// and AddDownload accepts it, the views hear nothingQueued false and the caller gets true.
bool FirmwareControl::RequestSeries(const QString& series) {
    const int count = firmware_->GetRecordCount(series);
    bool nothingQueued = true;
    for (int index = 0; index < count; ++index) {
        FirmwareDownloadInfo info;
        // Never hashes here (the caller may be the window's thread): an image whose digest is
        // not known is queued, and its download verifies it on the worker.
        if (firmware_->NeedsDownload(series, index, FirmwareManager::Hashing::KnownOnly)) {
            if (!firmware_->GetDownloadInfo(series, index, info)) continue;
            // The whole series' size goes with every item of it and is computed again for each
            // one.
            const int32_t jobBytes = firmware_->GetSeriesDownloadSize(series);
            if (downloads_->AddDownload(series, info.Model, info.HWVer, info.LatestFWVer, info.URL,
                                        info.LocalPath, info.LatestMD5, info.Size, jobBytes))
                nothingQueued = false;
        } else {
            // An image that needs no download is registered as verified with the download manager
            // and credited again through OnDownloadCompleted, as after a finished download.
            QString storedPath;
            if (firmware_->GetStoredPath(series, index, storedPath))
                downloads_->AddCompletedPath(storedPath);
            if (firmware_->GetDownloadInfo(series, index, info))
                firmware_->OnDownloadCompleted(series, info.Model, info.HWVer, info.LatestFWVer,
                                               info.LocalPath);
        }
    }
    for (CFirmwareView* view : views_.Snapshot()) view->OnSeriesRequested(series, nothingQueued);
    return !nothingQueued;
}

void FirmwareControl::DownloadSeries(const QString& series) {
    if (!downloads_ || !firmware_) return;
    RequestSeries(series);
    downloads_->StartQueued();
}

void FirmwareControl::AddSelection(const QString& series) {
    std::lock_guard guard(lock_);
    selection_.push_back(series);
}

void FirmwareControl::DownloadSelected() {
    if (!downloads_ || !firmware_) return;
    QSet<QString> selection;
    {
        std::lock_guard guard(lock_);
        // The selection is copied under the lock and used without it. As a set it requests a
        // series added twice only once. Series follow the library's order, and names the library
        // lacks are ignored.
        selection = QSet<QString>(selection_.begin(), selection_.end());
    }
    for (const FirmwareSeries& series : firmware_->Series())
        if (selection.contains(series.Name)) RequestSeries(series.Name);
    downloads_->StartQueued();
}

void FirmwareControl::CancelSeries(const QString& series, std::function<void()> ended) {
    // Without a download manager nothing runs, so ended is called at once.
    if (!downloads_) {
        if (ended) ended();
        return;
    }
    // The cancel goes first; WhenEnded then calls ended at once if no job of the series runs, or
    // later on a worker.
    downloads_->CancelSeries(series);
    if (ended) downloads_->WhenEnded(series, std::move(ended));
}

void FirmwareControl::SetSeriesChecked(const QString& series, bool checked) {
    if (firmware_) firmware_->SetSeriesChecked(series, checked);
}

void FirmwareControl::StopAll(std::function<void()> ended) {
    {
        std::lock_guard guard(lock_);
        selection_.clear();
    }
    if (!downloads_) {
        if (ended) ended();
        return;
    }
    downloads_->CancelAll();
    if (ended) downloads_->WhenEnded(QString(), std::move(ended));
}

void FirmwareControl::Stop() {
    monitoring_ = false;
    if (!downloads_) return;
    // Listeners are cleared before the cancel, so the cancelled jobs' reports reach no view; the
    // monitor thread is joined only by the destructor.
    downloads_->ClearListeners();
    downloads_->CancelAll();
}

void FirmwareControl::OnItemDownloaded(const QString& series, const QString& model,
                                       const QString& hwVer, const QString& fwVer,
                                       const QString& localPath) {
    if (firmware_) firmware_->OnDownloadCompleted(series, model, hwVer, fwVer, localPath);
}

bool FirmwareControl::IsSeriesComplete(const QString& series) {
    return firmware_ && firmware_->IsSeriesComplete(series);
}

QStringList FirmwareControl::Md5sOfImage(const QString& localPath) {
    return firmware_ ? firmware_->Md5sOfImage(QFileInfo(localPath).fileName()) : QStringList();
}

void FirmwareControl::StartDiskMonitor() {
    // A stopped thread stays joinable until the destructor, so this starts nothing after Stop.
    if (monitor_.joinable()) return;
    monitoring_ = true;
    monitor_ = std::thread([this] { RunDiskMonitor(); });
}

// Checks then sleeps 300 steps of 100 ms, 30 s, testing the flag between steps.
void FirmwareControl::RunDiskMonitor() {
    while (monitoring_) {
        CheckDiskSpace();
        for (int round = 0; round < MONITOR_ROUNDS && monitoring_; ++round)
            clock_.SleepMs(MONITOR_STEP_MS);
    }
}

void FirmwareControl::CheckDiskSpace() {
    if (!downloads_ || !firmware_) return;
    // A failed query counts as enough space: stopping on it could stop downloads for good
    // (for instance on a volume that does not report its size), while a disk that is really
    // full still ends the transfer through its failed writes and MD5 check.
    const auto free = diskSpace_.FreeBytes(firmware_->StorageFolder());
    if (!free || *free >= MIN_FREE_BYTES) {
        downloads_->SetSpaceAvailable(true);
        lastSpace_ = true;
        return;
    }
    downloads_->SetSpaceAvailable(false);
    // Views are told only on the change to too little space while jobs run. With 400 MiB free on
    // two checks in a row, only the first reports. A shortage first seen while nothing runs is not
    // reported until space has returned once.
    if (downloads_->RunningCount() > 0 && lastSpace_)
        for (CFirmwareView* view : views_.Snapshot()) view->OnDiskFull();
    lastSpace_ = false;
}
