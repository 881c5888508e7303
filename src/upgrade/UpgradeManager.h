#pragma once

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "camera/UpgradeQueue.h"
#include "discovery/CameraCredentials.h"
#include "platform/ListenerList.h"
#include "platform/WorkerCount.h"

class CCameraView;
class CertificatePinStore;
class LoginBudget;
class UpgradeRequests;
class IClock;
class UpgradeCameraControl;
class UpgradeTask;

// Runs camera upgrades, at most MAX_RUNNING_UPGRADES procedure threads at once, and relays their
// notices to the views. All operations may be called from any thread; the views must not call
// DetachAll from inside a notice.
class UpgradeManager : public UpgradeQueue {
public:
    explicit UpgradeManager(IClock& clock);
    UpgradeManager(IClock& clock, UpgradeRequests& requests);
    // Detaches whatever is still attached; detached procedures run on without the manager.
    ~UpgradeManager();
    UpgradeManager(const UpgradeManager&) = delete;
    UpgradeManager& operator=(const UpgradeManager&) = delete;

    // Registration at start-up, before any upgrade.
    void AddView(CCameraView& view) override;
    void AddCameraControl(UpgradeCameraControl& cameraControl);
    // The account a camera may have fallen back to after new firmware; the factory one until set.
    void SetDefaultCredentials(const CameraCredentials& credentials);
    // The cameras' pinned certificates, held to by every request of the procedures (detached
    // ones too, which share it); none until set. Registration at start-up.
    void SetCertificatePins(std::shared_ptr<CertificatePinStore> pins) { pins_ = std::move(pins); }
    // The refused logins shared with the searches and the identification: the procedures send
    // no credential pair a camera refused since it last rebooted. None until set.
    void SetLoginBudget(std::shared_ptr<LoginBudget> budget) { budget_ = std::move(budget); }

    // `targetVersion` is the version of the last image, which the camera must report at the end.
    // Refused (false, with a trace line) while an upgrade of the same key is pending or running,
    // and after DetachAll.
    bool AddUpgrade(const QString& scheme, const QString& key, const QString& host, int port,
                    const QString& userName, const QString& password, bool family74xR,
                    bool speedDome, const QStringList& imageFiles,
                    const QString& targetVersion) override;
    void Notify(const QString& key, int code, int seconds, int percent, int result);
    void RequestForget(const QString& key);
    void RequestRecheck(const QString& key);
    // `firmwareVersion`: what the sighting that brought the camera back reported, if anything.
    void ReportCameraBack(const QString& key, const QString& scheme, const QString& host, int port,
                          const QString& firmwareVersion = QString()) override;
    // Two addresses claimed the camera's MAC address: its task ends with CAMERA_ADDRESS_CONFLICT
    // before its next upload or when its reboot wait ends, sending nothing more to either
    // address.
    void ReportCameraConflict(const QString& key) override;
    // The firmware version a camera reported after its last image (empty when none was read).
    void RecordVersionAfterUpgrade(const QString& key, const QString& version);
    QString VersionAfterUpgrade(const QString& key);
    bool IsUpgrading() override;
    void DetachAll();

    // The program must end soon (its session ends): queued cameras are dropped, no new camera is
    // taken, and the running procedures begin no further upload or configuration restore.
    void StopStarting();
    // Whether a camera is uploading an image or having its configuration restored: the exit
    // waits for that, never cuts it short.
    bool InCriticalStage();
    // Writes a trace line for every camera whose upgrade has not ended, with what is left undone.
    void TraceUnfinished();

private:
    using TaskRef = std::shared_ptr<UpgradeTask>;

    struct TaskLists {
        QQueue<TaskRef> pending;
        QList<TaskRef> active;
    };
    // Under the lock: sets `flag`, takes the queued tasks out and copies the active list.
    TaskLists TakePendingAndSet(bool& flag);
    // Called with lock_ held. False when no thread could be started; the task is then reported
    // as failed.
    bool StartProcedure(const TaskRef& task);
    bool HasTask(const QString& key) const;
    void StartNextPending();
    std::vector<CCameraView*> Views();
    std::vector<UpgradeCameraControl*> CameraControls();

    IClock& clock_;
    UpgradeRequests& requests_;
    std::shared_ptr<CertificatePinStore> pins_;
    std::shared_ptr<LoginBudget> budget_;
    CameraCredentials defaultCredentials_ = FactoryCameraCredentials();

    std::recursive_mutex lock_;
    int runningCount_ = 0;
    QList<TaskRef> activeTasks_;
    QQueue<TaskRef> pendingTasks_;
    bool detached_ = false;
    bool stopStarting_ = false;
    std::map<QString, QString> versionsAfterUpgrade_;
    ListenerList<CCameraView> views_;
    ListenerList<UpgradeCameraControl> cameraControls_;
    WorkerCount noticesInFlight_;
};
