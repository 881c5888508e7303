#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "app/StatusTexts.h"
#include "upgrade/CameraView.h"

class CameraList;
class MainQueue;

// The upgrade page for a terminal: the keys of the found cameras in the order they came, and one
// upgrade row per camera with its status, kept by the main thread. Reports from worker threads
// are posted to the main queue and applied there, in order.
class TerminalCameraView : public CCameraView {
public:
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

    // Main thread, after the managers are assembled.
    void Attach(CameraList* cameras) { cameras_ = cameras; }
    // Called on the main thread after a notice was applied to a row.
    void SetNoticeApplied(std::function<void(const UpgradeRow&)> applied) {
        applied_ = std::move(applied);
    }

    // Main-thread state.
    const QStringList& FoundKeys() const { return foundKeys_; }
    const std::vector<UpgradeRow>& Rows() const { return rows_; }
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
    void ApplyNotice(const QString& key, int code, int seconds, int percent, int result);

    MainQueue& queue_;
    const UpgradeStatusTexts texts_;
    CameraList* cameras_ = nullptr;
    QStringList foundKeys_;
    std::vector<UpgradeRow> rows_;
    QElapsedTimer clock_;
    std::function<void(const UpgradeRow&)> applied_;
};
