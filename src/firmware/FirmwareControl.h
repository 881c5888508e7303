#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "firmware/DownloadManager.h"
#include "firmware/ViewList.h"

class CFirmwareView;
class FirmwareManager;
class IClock;
class IDiskSpace;

// Stands between the download page and the firmware and download managers, hands verified
// images to the firmware manager, and watches the free space of the storage folder.
class FirmwareControl : public IDownloadClient {
public:
    static constexpr uint64_t MIN_FREE_BYTES = 524288000;  // 500 MiB
    static constexpr int MONITOR_ROUNDS = 300;
    static constexpr uint32_t MONITOR_STEP_MS = 100;

    FirmwareControl(IDiskSpace& diskSpace, IClock& clock);
    // Ends the disk monitor and waits for its thread.
    ~FirmwareControl();
    FirmwareControl(const FirmwareControl&) = delete;
    FirmwareControl& operator=(const FirmwareControl&) = delete;

    void SetDownloadManager(DownloadManager* downloads);
    void SetFirmwareManager(FirmwareManager* firmware);
    void AddView(CFirmwareView* view);

    void DownloadSeries(const QString& series);
    void AddSelection(const QString& series);
    void DownloadSelected();
    // Stopping is a request: `ended`, when given, runs once the cancelled jobs have reported
    // their end (at once when none ran; otherwise on a download worker).
    void CancelSeries(const QString& series, std::function<void()> ended = {});
    void SetSeriesChecked(const QString& series, bool checked);
    // Empties the selection and cancels every download.
    void StopAll(std::function<void()> ended = {});
    // First exit step: ends the monitor, detaches the views from the download manager, cancels.
    void Stop();

    void OnItemDownloaded(const QString& series, const QString& model, const QString& hwVer,
                          const QString& fwVer, const QString& localPath) override;
    bool IsSeriesComplete(const QString& series) override;
    QStringList Md5sOfImage(const QString& localPath) override;

    // Sets Monitoring and starts RunDiskMonitor on its own thread.
    void StartDiskMonitor();
    // One check of the monitor loop; public so that the space rules can be tested step by step.
    void CheckDiskSpace();

private:
    void RunDiskMonitor();
    // Steps 2 to 4 of a series request; true when an image was queued.
    bool RequestSeries(const QString& series);

    DownloadManager* downloads_ = nullptr;
    FirmwareManager* firmware_ = nullptr;
    ViewList views_;
    // Copied out under the lock; a vector so that no copy shares the array being appended to.
    std::vector<QString> selection_;
    std::atomic<bool> monitoring_{false};
    bool lastSpace_ = true;  // monitor thread only
    std::mutex lock_;        // selection_
    IDiskSpace& diskSpace_;
    IClock& clock_;
    std::thread monitor_;
};
