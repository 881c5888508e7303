#pragma once

#include <QString>
#include <atomic>
#include <memory>

#include "discovery/CameraAddress.h"
#include "discovery/CameraCredentials.h"
#include "platform/MessagePump.h"

class CCameraView;
class CFirmwareView;
class CameraCertificates;
class CameraControl;
class CameraList;
class CameraRequests;
class UpgradeRequests;
class DownloadManager;
class FirmwareControl;
class FirmwareManager;
class IClock;
class IConnectivity;
class IDiskSpace;
class IFirmwareTransport;
class UpgradeManager;
class UpgradeRecorder;

// What the managers are built from; every facility is injectable so that tests and the
// command line can run the same assembly as the window.
struct ManagerEnvironment {
    QString storageFolder;
    QString serverUrl;
    QString searchAdapters;
    IClock* clock = nullptr;                 // default: the system clock
    IDiskSpace* diskSpace = nullptr;         // default: the system's free-space query
    IConnectivity* connectivity = nullptr;   // default: the system's connected-state probe
    IFirmwareTransport* transport = nullptr; // default: the firmware server over HTTP
    UpgradeRequests* cameraRequests = nullptr;  // default: camera requests over HTTP
    // The requests of the searches' and the identification's probes; default: cameraRequests.
    CameraRequests* probeRequests = nullptr;
    QString firmwareCaBundle;  // verifies the firmware server; empty: the system's trust store
    // The account tried on cameras found, and after new firmware reset a camera's accounts.
    CameraCredentials cameraCredentials = FactoryCameraCredentials();
    MessagePumpHook messagePump;  // runs while the exit waits on this thread; empty: sleep
    QString frontEnd;             // named in the upgrade history; default: the window
    QList<CameraAddress> cameraAddresses;  // cameras named by address, asked at every search
};

// The six long-lived managers: created and wired in a fixed order, stopped and deleted in a fixed
// order. All operations run on the controlling thread.
class Managers {
public:
    explicit Managers(const ManagerEnvironment& environment);
    // Stops the managers and runs the exit sequence if that has not happened yet.
    ~Managers();
    Managers(const Managers&) = delete;
    Managers& operator=(const Managers&) = delete;

    // Creates, wires and starts the managers; either view may be null.
    void AssembleManagers(CFirmwareView* downloadPage, CCameraView* upgradePage);
    void StartStoreLoad();
    void StartDailyCheck();
    // A firmware server set while the program runs; the next store load checks it.
    void SetServerUrl(const QString& url);
    bool DownloadsRunning() const;
    // The account tried on cameras found and on refused restores, from now on (the credential
    // store answers after the managers exist).
    void SetDefaultCredentials(const CameraCredentials& credentials);
    bool IsUpgrading() const;
    // The program must end while cameras may upgrade: no new camera starts and the running ones
    // begin no further upload or configuration restore.
    void StopStartingUpgrades();
    // Whether a camera is uploading or having its configuration restored; nothing may be
    // deleted then.
    bool CameraInCriticalStage() const;
    // Ends the disk monitor, detaches the download page, cancels downloads, detaches upgrades.
    void StopManagers();
    // After StopManagers: no download job runs and no camera is uploading or restoring.
    bool ReadyForExitSequence() const;
    // Traces what each unfinished camera upgrade leaves undone, detaches the pages and deletes
    // five managers in order, tracing how long each took. The download page saves its selection
    // before (the caller does that with the firmware control).
    void RunExitSequence();
    bool ExitSequenceDone() const { return exitSequenceDone_; }

    // Written by the connectivity watch; read by the download workers.
    std::atomic<bool>& Offline() { return offline_; }

    DownloadManager* Downloads() const { return downloadManager_.get(); }
    UpgradeManager* Upgrades() const { return upgradeManager_.get(); }
    FirmwareManager* Firmware() const { return firmwareManager_.get(); }
    CameraList* Cameras() const { return cameraList_.get(); }
    FirmwareControl* GetFirmwareControl() const { return firmwareControl_.get(); }
    CameraControl* GetCameraControl() const { return cameraControl_.get(); }
    // The upgrade history of this program; none without a storage folder.
    UpgradeRecorder* History() const { return history_.get(); }
    CameraCertificates* Certificates() const { return certificates_.get(); }

private:
    ManagerEnvironment env_;
    std::unique_ptr<IFirmwareTransport> ownTransport_;
    std::atomic<bool> offline_{false};
    CFirmwareView* downloadPage_ = nullptr;
    CCameraView* upgradePage_ = nullptr;
    bool exitSequenceDone_ = false;

    // Shared with upgrade procedures that may run on detached after the exit sequence.
    std::shared_ptr<CameraCertificates> certificates_;
    std::unique_ptr<DownloadManager> downloadManager_;
    std::unique_ptr<UpgradeManager> upgradeManager_;
    std::unique_ptr<FirmwareManager> firmwareManager_;
    std::unique_ptr<CameraList> cameraList_;  // lives until the process ends
    std::unique_ptr<FirmwareControl> firmwareControl_;
    std::unique_ptr<CameraControl> cameraControl_;
    std::unique_ptr<UpgradeRecorder> history_;  // outlives the managers that report to it
};
