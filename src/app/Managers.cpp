/*
 * Builds, wires and tears down the long-lived managers for the window, the tests and the command
 * line alike. The constructor fills in any facility the environment leaves empty, AssembleManagers
 * creates the managers and links them to each other and to the optional pages, and the getters and
 * forwarding calls do nothing before that. Shutdown runs as StopStartingUpgrades, StopManagers,
 * then RunExitSequence once ReadyForExitSequence holds. The destructor runs those same steps
 * itself, waiting on this thread, when the sequence has not run yet. The offline flag and the
 * certificate store are the state shared with workers and upgrade procedures.
 */
#include "app/Managers.h"

#include <QElapsedTimer>

#include "app/UpgradeRecorder.h"
#include "camera/CameraControl.h"
#include "camera/CameraView.h"
#include "discovery/CameraCertificates.h"
#include "discovery/CameraList.h"
#include "firmware/DownloadManager.h"
#include "firmware/FirmwareControl.h"
#include "firmware/FirmwareManager.h"
#include "firmware/FirmwareView.h"
#include "firmware/HttpFirmwareTransport.h"
#include "platform/Clock.h"
#include "platform/Connectivity.h"
#include "platform/DiskSpace.h"
#include "platform/Trace.h"
#include "upgrade/UpgradeManager.h"
#include "upgrade/UpgradeRequests.h"

namespace {

// Deletes one manager and writes how long it took, in minutes and seconds.
template <typename T>
void TimedDelete(std::unique_ptr<T>& manager, const char* format) {
    // Elapsed milliseconds are cut to whole seconds and then split into minutes and seconds, so
    // 125300 ms gives 125 s and is traced as 02:05.
    QElapsedTimer timer;
    timer.start();
    manager.reset();
    const qint64 seconds = timer.elapsed() / 1000;
    Trace(format, static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
}

}  // namespace

Managers::Managers(const ManagerEnvironment& environment) : env_(environment) {
    // Only facilities left null are replaced, so anything a test or the command line injects is
    // kept.
    if (!env_.clock) env_.clock = &SystemClock();
    if (!env_.diskSpace) env_.diskSpace = &SystemDiskSpace();
    if (!env_.connectivity) env_.connectivity = &SystemConnectivity();
    if (!env_.cameraRequests) env_.cameraRequests = &HttpUpgradeRequests();
    // This must follow the line above: the probes fall back to the camera requests only after that
    // default has been filled in.
    if (!env_.probeRequests) env_.probeRequests = env_.cameraRequests;
    if (env_.frontEnd.isEmpty()) env_.frontEnd = FRONT_END_WINDOW;
    if (!env_.transport) {
        // The transport needs the clock, so it is built after the clock default is set;
        // ownTransport_ owns it while env_.transport only points at it.
        ownTransport_ = std::make_unique<HttpFirmwareTransport>(*env_.clock, env_.firmwareCaBundle);
        env_.transport = ownTransport_.get();
    }
}

Managers::~Managers() {
    // Nothing is left to do when the exit sequence has already run, or when AssembleManagers never
    // ran and all five managers are still null.
    if (exitSequenceDone_ || (!firmwareControl_ && !cameraControl_ && !downloadManager_ &&
                              !upgradeManager_ && !firmwareManager_))
        return;
    // The window's exit steps, waited for here: stop, let cancelled downloads and any upload or
    // restore in progress end, then delete.
    StopStartingUpgrades();
    StopManagers();
    // Waits in steps of 100 ms, running the message pump when one is given so that the reports of
    // ending jobs can arrive, and sleeping otherwise.
    while (!ReadyForExitSequence()) {
        if (env_.messagePump)
            env_.messagePump(100);
        else
            env_.clock->SleepMs(100);
    }
    RunExitSequence();
}

void Managers::AssembleManagers(CFirmwareView* downloadPage, CCameraView* upgradePage) {
    downloadPage_ = downloadPage;
    upgradePage_ = upgradePage;

    // The download manager gets the offline flag that the connectivity watch writes.
    downloadManager_ = std::make_unique<DownloadManager>(*env_.transport, *env_.clock, offline_);
    upgradeManager_ = std::make_unique<UpgradeManager>(*env_.clock, *env_.cameraRequests);
    firmwareManager_ = std::make_unique<FirmwareManager>(env_.storageFolder, env_.serverUrl,
                                                         *env_.connectivity, *env_.transport);
    cameraList_ = std::make_unique<CameraList>();
    firmwareControl_ = std::make_unique<FirmwareControl>(*env_.diskSpace, *env_.clock);
    cameraControl_ = std::make_unique<CameraControl>();
    // Without a storage folder the certificate store gets an empty path; with "/data" it gets
    // "/data/" followed by the store's file name.
    certificates_ = std::make_shared<CameraCertificates>(
        env_.storageFolder.isEmpty()
            ? QString()
            : env_.storageFolder + u'/' + QLatin1String(CameraCertificates::FILE_NAME));

    firmwareManager_->SetMessagePump(env_.messagePump);
    upgradeManager_->SetDefaultCredentials(env_.cameraCredentials);
    cameraControl_->SetDefaultCredentials(env_.cameraCredentials);
    cameraControl_->SetCameraRequests(*env_.probeRequests);
    cameraControl_->SetCertificates(certificates_.get());
    upgradeManager_->SetCertificatePins(certificates_);
    // The upgrade manager draws its logins from the camera control's budget, so both spend one
    // shared allowance.
    upgradeManager_->SetLoginBudget(cameraControl_->SharedBudget());
    // The firmware control and the download manager each point at the other, so both must exist
    // before either link is set.
    firmwareControl_->SetDownloadManager(downloadManager_.get());
    downloadManager_->SetFirmwareControl(firmwareControl_.get());
    firmwareControl_->SetFirmwareManager(firmwareManager_.get());

    // The download page is optional; when given, it hears from both managers and is shown by the
    // firmware control.
    if (downloadPage_) {
        downloadManager_->AddListener(downloadPage_);
        firmwareManager_->AddListener(downloadPage_);
        firmwareControl_->AddView(downloadPage_);
    }

    cameraControl_->SetFirmwareManager(firmwareManager_.get());
    cameraControl_->SetUpgradeManager(upgradeManager_.get());
    upgradeManager_->AddCameraControl(*cameraControl_);
    cameraControl_->SetCameraList(cameraList_.get());
    cameraControl_->SetSearchAdapters(env_.searchAdapters);
    if (!env_.storageFolder.isEmpty()) {
        history_ = std::make_unique<UpgradeRecorder>(env_.storageFolder, env_.frontEnd);
        upgradeManager_->AddListener(*history_);
        // Before the page: a camera's record is written before the page shows its end.
        cameraControl_->RegisterView(*history_);
    }
    // Addresses are handed on only when some were named.
    if (!env_.cameraAddresses.isEmpty()) cameraControl_->SetCameraAddresses(env_.cameraAddresses);
    if (upgradePage_) cameraControl_->RegisterView(*upgradePage_);

    // The disk monitor starts last, once every link it may use is in place.
    firmwareControl_->StartDiskMonitor();
}

void Managers::StartStoreLoad() {
    if (firmwareManager_) firmwareManager_->LoadStore();
}

void Managers::SetServerUrl(const QString& url) {
    // Kept in the environment even before assembly, so that AssembleManagers uses it if it runs
    // later.
    env_.serverUrl = url;
    if (firmwareManager_) firmwareManager_->SetServerUrl(url);
}

void Managers::StartDailyCheck() {
    if (firmwareManager_) firmwareManager_->StartCatalogueCheck(true);
}

bool Managers::DownloadsRunning() const {
    return downloadManager_ && !downloadManager_->RunningJobs().isEmpty();
}

void Managers::SetDefaultCredentials(const CameraCredentials& credentials) {
    // Stored for a later AssembleManagers, as the server URL is.
    env_.cameraCredentials = credentials;
    if (upgradeManager_) upgradeManager_->SetDefaultCredentials(credentials);
    if (cameraControl_) cameraControl_->SetDefaultCredentials(credentials);
}

bool Managers::IsUpgrading() const { return upgradeManager_ && upgradeManager_->IsUpgrading(); }

void Managers::StopStartingUpgrades() {
    if (upgradeManager_) upgradeManager_->StopStarting();
}

bool Managers::CameraInCriticalStage() const {
    return upgradeManager_ && upgradeManager_->InCriticalStage();
}

bool Managers::ReadyForExitSequence() const {
    return !DownloadsRunning() && !CameraInCriticalStage();
}

void Managers::StopManagers() {
    if (firmwareControl_) firmwareControl_->Stop();
    if (upgradeManager_) upgradeManager_->DetachAll();
}

void Managers::RunExitSequence() {
    // The flag is set before any step, so the destructor and a second call both return at once.
    if (exitSequenceDone_) return;
    exitSequenceDone_ = true;
    if (upgradeManager_) upgradeManager_->TraceUnfinished();
    // Pages are detached before any manager is deleted, so that no deletion reports to a page.
    if (downloadPage_) downloadPage_->Detach();
    if (upgradePage_) upgradePage_->Detach();
    downloadPage_ = nullptr;
    upgradePage_ = nullptr;
    // Deletion order: firmware control, camera control, download manager, upgrade manager,
    // firmware manager, then the history; the camera list and the certificate store are not
    // deleted here.
    TimedDelete(firmwareControl_, "RUVOzeverIriv - Delete firmware control spend time: %02d:%02d\n");
    TimedDelete(cameraControl_, "RUVOzeverIriv - Delete camera control spend time: %02d:%02d\n");
    // An identification that ended during that deletion may have handed on one more task; it
    // must not reach the deleted camera control.
    if (upgradeManager_) upgradeManager_->DetachAll();
    TimedDelete(downloadManager_, "RUVOzeverIriv - Delete download manager spend time: %02d:%02d\n");
    TimedDelete(upgradeManager_, "RUVOzeverIriv - Delete upgrade manager spend time: %02d:%02d\n");
    TimedDelete(firmwareManager_, "RUVOzeverIriv - Delete firmware manager spend time: %02d:%02d\n");
    history_.reset();  // after the records still queued are written
}
