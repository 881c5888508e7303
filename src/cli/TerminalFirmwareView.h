#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "app/StatusTexts.h"
#include "firmware/FirmwareView.h"

class FirmwareManager;
class IConnectivity;
class MainQueue;

// The download page for a terminal: one row per series with its tick and status, kept by the main
// thread. Reports from worker threads are posted to the main queue and applied there, in order.
class TerminalFirmwareView : public CFirmwareView {
public:
    struct Row {
        QString series;
        bool checked = false;
        QString status;
        bool highlighted = false;
        QString lastFailure;  // the last "Network break" or "Not enough free space" seen
        bool ended = false;   // the last request of the series has ended
        bool cancelled = false;
    };

    TerminalFirmwareView(MainQueue& queue, IConnectivity& connectivity,
                         const DownloadStatusTexts& texts);

    // Main thread, after the managers are assembled.
    void Attach(FirmwareManager* firmware) { firmware_ = firmware; }
    // Called on the main thread whenever a row's status was written.
    void SetRowChanged(std::function<void(const Row&)> changed) { changed_ = std::move(changed); }
    void SetDiskFull(std::function<void()> diskFull) { diskFull_ = std::move(diskFull); }

    // Main-thread state.
    const std::vector<Row>& Rows() const { return rows_; }
    const Row* FindRow(const QString& series) const;
    const DownloadStatusTexts& Texts() const { return texts_; }
    bool Busy() const { return busy_; }
    int BusyEnds() const { return busyEnds_; }
    // Marks the series as requested: its row ends with its next terminal report.
    void ExpectRequest(const QString& series);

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
    Row* Find(const QString& series);
    void Write(Row& row, const QString& status);
    void ApplyProgress(const QString& series, int state, unsigned secondsLeft, unsigned percent);
    void ApplyRequested(const QString& series, bool nothingQueued);
    void ApplyCheckCompleted();
    void ApplyStatesRefresh();

    MainQueue& queue_;
    IConnectivity& connectivity_;
    const DownloadStatusTexts texts_;
    FirmwareManager* firmware_ = nullptr;
    std::vector<Row> rows_;
    bool busy_ = false;
    int busyEnds_ = 0;
    std::function<void(const Row&)> changed_;
    std::function<void()> diskFull_;
};
