#pragma once

#include <QString>
#include <map>
#include <mutex>
#include <vector>

#include "app/HistoryWriter.h"
#include "app/StatusTexts.h"
#include "camera/CameraView.h"
#include "upgrade/UpgradeHistoryRecord.h"
#include "upgrade/UpgradeListener.h"

// Front-end names in the history.
inline const QString FRONT_END_WINDOW = QStringLiteral("window");
inline const QString FRONT_END_COMMAND_LINE = QStringLiteral("command line");

// Keeps the upgrade history of this program: registered like the upgrade page (a camera view of
// camera control and of the upgrade manager) and as a listener of the upgrade manager, so that
// both front ends record alike. A run is one press of Upgrade: every ticked camera gets an end
// record, those handed to the upgrade engine a "started" record and one per step before it.
// Calls arrive on the managers' threads and only queue records for the writer's thread.
class UpgradeRecorder : public CCameraView, public UpgradeListener {
public:
    // Records the cameras that an earlier, ended program left unfinished (on the writer's thread).
    UpgradeRecorder(const QString& storageFolder, const QString& frontEnd);
    // The cameras still in the upgrade engine end with this program: recorded as interrupted.
    ~UpgradeRecorder();
    UpgradeRecorder(const UpgradeRecorder&) = delete;
    UpgradeRecorder& operator=(const UpgradeRecorder&) = delete;

    // The outcomes of this program's latest run so far, in the order the cameras ended.
    std::vector<HistoryRecord> LatestRunOutcomes() const;
    // Returns once every record handed in so far is on disk.
    void WaitUntilWritten() { writer_.WaitIdle(); }
    const QString& StorageFolder() const { return writer_.StorageFolder(); }

    // CCameraView: a run begins when camera control locks the views for an identification.
    void ClearCameraLists() override {}
    void QueueFoundCamera(const CameraRecord&) override {}
    void AddUpgradeRow(const CameraRecord& record) override;
    void OnUpgradeNotice(const QString& key, int code, int seconds, int percent,
                         int result) override;
    void ShowBusyAnimation(bool) override {}
    void LockControls() override;
    void OnAllUpgradesFinished() override {}
    void ReloadTexts(int) override {}
    void Detach() override {}

    // UpgradeListener.
    void OnUpgradeHandedOver(const QString& key, const QStringList& imageFiles) override;
    void OnUpgradeStep(const QString& key, UpgradeStep step) override;
    void OnUpgradeFinished(const QString& key, int result, const QString& host,
                           const QString& versionAfter) override;

private:
    struct Camera {
        HistoryRecord record;
        bool handedOver = false;
    };
    // With lock_ held: writes the end record and forgets the camera.
    void End(std::map<QString, Camera>::iterator camera, int result);

    const QString frontEnd_;
    const QString toolVersion_;
    const UpgradeStatusTexts englishTexts_;
    mutable std::mutex lock_;
    QString runId_;
    std::map<QString, Camera> cameras_;       // by key, until their end record
    std::map<QString, int> camerasInEngine_;  // by run id: handed over and not yet ended
    std::vector<HistoryRecord> latestRunOutcomes_;
    HistoryWriter writer_;  // last: its thread ends first
};

// A run id: the UTC start time and a random part, unique across programs.
QString NewHistoryRunId();
