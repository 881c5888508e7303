#pragma once

#include <QString>
#include <functional>

#include "app/DownloadPageState.h"
#include "firmware/FirmwareView.h"

class IConnectivity;
class MainQueue;

// The download page for a terminal: the reports of the worker threads are posted to the main
// queue and applied to the page's state there, in order.
class TerminalFirmwareView : public CFirmwareView {
public:
    TerminalFirmwareView(MainQueue& queue, IConnectivity& connectivity,
                         const DownloadStatusTexts& texts);

    // Main thread.
    DownloadPageState& State() { return state_; }
    const DownloadPageState& State() const { return state_; }
    // Called on the main thread whenever a report was applied to a series' row.
    void SetRowChanged(std::function<void(const QString& series)> changed) {
        changed_ = std::move(changed);
    }
    void SetDiskFull(std::function<void()> diskFull) { diskFull_ = std::move(diskFull); }
    int BusyEnds() const { return busyEnds_; }

    // CFirmwareView; any thread.
    void OnDownloadProgress(const QString& series, int state, unsigned secondsLeft,
                            unsigned percent) override;
    void SetSeriesLatest(const QString& series, bool latest) override;
    void OnAllDownloadsDone() override {}
    void OnSeriesFound(const QString& series, bool checked, int reserved) override;
    void OnSeriesRequested(const QString& series, bool nothingQueued) override;
    void OnSeriesRemoved(const QString& series) override;
    void OnCheckCompleted() override;
    void OnBusyBegin() override;
    void OnBusyEnd() override;
    void ReloadTexts(int) override {}
    void OnDiskFull() override;
    void Detach() override;
    void OnStatesRefresh() override;

private:
    void Changed(const QString& series);
    void AllChanged();

    MainQueue& queue_;
    IConnectivity& connectivity_;
    DownloadPageState state_;
    int busyEnds_ = 0;
    std::function<void(const QString&)> changed_;
    std::function<void()> diskFull_;
};
