#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <vector>

#include "app/UpgradePageState.h"
#include "camera/CameraView.h"

class MainQueue;

// The upgrade page for a terminal: the reports of the worker threads are posted to the main
// queue and applied to the page's state there, in order. Beside the page's rows it keeps what the
// terminal reports on: each camera's last notice and how long its upgrade took.
class TerminalCameraView : public CCameraView {
public:
    // A progress row with the last notice applied to it.
    struct UpgradeRow {
        QString key;
        QString name;
        QString model;
        QString host;
        QString status;
        int code = -1;
        int seconds = 0;
        int percent = 0;
        int result = 0;
        bool finished = false;
        qint64 startedMs = 0;
        qint64 endedMs = 0;
    };

    TerminalCameraView(MainQueue& queue, const UpgradeStatusTexts& texts);

    // Main thread.
    UpgradePageState& State() { return state_; }
    const UpgradePageState& State() const { return state_; }
    // Called on the main thread after a notice was applied to a row.
    void SetNoticeApplied(std::function<void(const UpgradeRow&)> applied) {
        applied_ = std::move(applied);
    }
    const UpgradeRow* FindRow(const QString& key) const;

    // CCameraView; any thread.
    void ClearCameraLists() override;
    void QueueFoundCamera(const CameraRecord& record) override;
    void AddUpgradeRow(const CameraRecord& record) override;
    void OnUpgradeNotice(const QString& key, int code, int seconds, int percent,
                         int result) override;
    void ShowBusyAnimation(bool) override {}
    void LockControls() override {}
    void OnAllUpgradesFinished() override {}
    void ReloadTexts(int) override {}
    void Detach() override;

private:
    UpgradeRow* Find(const QString& key);
    // Copies the page's cells of the camera's progress row.
    void CopyCells(UpgradeRow& row) const;

    MainQueue& queue_;
    UpgradePageState state_;
    std::vector<UpgradeRow> rows_;
    QElapsedTimer clock_;
    std::function<void(const UpgradeRow&)> applied_;
};
