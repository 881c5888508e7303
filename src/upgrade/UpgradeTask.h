#pragma once

#include <QQueue>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "discovery/CameraCredentials.h"
#include "net/ResultCodes.h"

class UpgradeManager;

// Where the camera's web interface answers; changes when the camera comes back after a reboot.
struct CameraEndpoint {
    QString scheme;
    QString host;
    int port = 0;
};

// Where a procedure stands; the exit must not cut short an upload or a configuration restore,
// and tells for each camera it leaves what was not done.
enum class UpgradeStage { CHECKING, UPLOADING, REBOOTING, RESTORING, FINAL_REBOOT };

// One camera upgrade. Once its procedure thread runs, the thread owns it; the manager keeps a
// shared reference in its active list, so an entry never outlives the object it points to.
class UpgradeTask {
public:
    UpgradeTask(const QString& key, const CameraEndpoint& endpoint, const QString& userName,
                const QString& password, bool family74xR, bool speedDome,
                const QStringList& imageFiles, const QString& targetVersion);
    UpgradeTask(const UpgradeTask&) = delete;
    UpgradeTask& operator=(const UpgradeTask&) = delete;

    const QString key;
    const QString userName;
    const QString password;
    const bool family74xR;
    const bool speedDome;
    // The version of the last image: what the camera must report once the upgrade is done.
    const QString targetVersion;
    // The account to try when the camera refuses the task's own after new firmware.
    CameraCredentials defaultCredentials;

    // Local paths of the images still to install. The upload worker takes the front while the
    // procedure waits for it; nobody else touches the queue.
    QQueue<QString> imageFiles;
    // The latest result code; the upload worker writes it before the procedure joins it.
    int result = HTTP_FAILED;

    // Set by the procedure before the notice that the manager must tell apart.
    std::atomic<bool> uploadPhaseEnded{false};
    std::atomic<bool> finishing{false};

    // Enters an upload or a restore; false once StopStarting was called, and then the procedure
    // ends without it.
    bool EnterCriticalStage(UpgradeStage stage);
    void SetStage(UpgradeStage stage);
    UpgradeStage Stage() const;
    bool InCriticalStage() const;
    // From now on no upload or restore begins; one in progress runs to its end.
    void StopStarting();
    // A trace line, once, for a camera the program leaves before its upgrade ended: what is not
    // done.
    void TraceLeftUndone();
    // Images not yet uploaded, as the procedure counts them.
    std::atomic<int> imagesLeft{0};
    std::atomic<bool> leftUndoneTraced{false};

    CameraEndpoint Endpoint() const;
    void SetPort(int port);
    bool BackOnline() const;
    void ClearBackOnline();
    // The camera was seen again, possibly on another address or scheme, reporting
    // `firmwareVersion` (empty when the sighting did not carry one).
    void ReportBack(const CameraEndpoint& endpoint, const QString& firmwareVersion);
    QString VersionSeen() const;
    // Two addresses claimed the camera during a reboot wait; stays set for the task's life.
    void ReportConflict();
    bool AddressConflict() const;
    // The result of a camera that did not come back: CAMERA_ADDRESS_CONFLICT after a conflict,
    // else UPGRADE_CAMERA_LOST.
    int NotBackResult() const;

    // Runs call(manager) while the task is attached and returns whether it ran. Detaching waits
    // for a call in progress, so a manager that detached its tasks is never reached afterwards.
    template <typename Call>
    bool WithManager(Call&& call) {
        std::shared_lock guard(attachLock_);
        if (manager_ == nullptr) return false;
        call(*manager_);
        return true;
    }
    void Attach(UpgradeManager* manager);
    void Detach();

private:
    mutable std::mutex fieldsLock_;
    CameraEndpoint endpoint_;
    bool backOnline_ = false;
    QString versionSeen_;
    bool addressConflict_ = false;
    UpgradeStage stage_ = UpgradeStage::CHECKING;
    bool stopStarting_ = false;

    std::shared_mutex attachLock_;
    UpgradeManager* manager_ = nullptr;
};
