#include "camera/CameraControl.h"

#include "camera/CameraView.h"
#include "camera/UpgradeQueue.h"
#include "camera/VersionCompare.h"
#include "discovery/AddressSearch.h"
#include "discovery/BudgetedCameraRequests.h"
#include "discovery/CQVBroadcastSearch.h"
#include "discovery/CameraCertificates.h"
#include "discovery/CQVUPnPSearch.h"
#include "discovery/CameraList.h"
#include "discovery/CameraModels.h"
#include "discovery/CameraProbes.h"
#include "discovery/CameraRecord.h"
#include "firmware/FirmwareManager.h"
#include "net/CameraRequests.h"
#include "net/CertificatePinning.h"
#include "net/ResultCodes.h"
#include "platform/ThreadPriority.h"

namespace {

std::unique_ptr<CSearch> MakeProductSearch(bool upnp) {
    if (upnp) return std::make_unique<CQVUPnPSearch>();
    return std::make_unique<CQVBroadcastSearch>();
}

int IdentifyOverCgi(CameraRequests& requests, CameraRecord& record, QString& hardwareVersion,
                    QString& model) {
    if (!IsSpeedDome(record.announcedModel))
        return QueryHardwareVersion(requests, record, hardwareVersion, model);
    const int result = QueryBrandModel(requests, record, hardwareVersion, model);
    // Discovery read the dome's version with the factory credentials only; a dome with a
    // password of its own tells it now.
    const int properties =
        QueryFirmwareProperties(requests, record, record.userName, record.password);
    return result == HTTP_OK ? properties : result;
}

}  // namespace

CameraControl::CameraControl()
    : requests_(&HttpCameraRequests()),
      searchFactory_(MakeProductSearch),
      identifier_([this](CameraRecord& record, QString& hardwareVersion, QString& model) {
          BudgetedCameraRequests requests(*requests_, *loginBudget_, record.macAddress);
          return IdentifyOverCgi(requests, record, hardwareVersion, model);
      }) {}

CameraControl::~CameraControl() {
    {
        std::lock_guard guard(lock_);
        viewList_.Clear();
    }
    // Identification threads call back into this object; they end within their probe time-outs.
    identifications_.WaitIdle();
    std::lock_guard guard(searchLock_);
    for (auto* search : {&upnpSearch_, &broadcastSearch_}) {
        if (!*search) continue;
        (*search)->Stop();
        search->reset();  // waits for the search's worker and handler threads
    }
    if (addressSearch_) {
        addressSearch_->Stop();
        addressSearch_.reset();
    }
}

void CameraControl::RegisterView(CCameraView& view) {
    if (upgradeManager_) upgradeManager_->AddView(view);
    std::lock_guard guard(lock_);
    viewList_.Add(&view);
}

void CameraControl::SetDefaultCredentials(const CameraCredentials& credentials) {
    defaultCredentials_ = credentials;
    for (CSearch* search : {upnpSearch_.get(), broadcastSearch_.get()})
        if (search) search->SetDefaultCredentials(credentials);
}

void CameraControl::CreateSearches() {
    for (bool upnp : {true, false}) {
        std::unique_ptr<CSearch>& search = upnp ? upnpSearch_ : broadcastSearch_;
        if (search) continue;
        search = searchFactory_(upnp);
        search->SetAdapterLimit(searchAdapters_);
        ConfigureSearch(*search);
    }
}

void CameraControl::ConfigureSearch(CSearch& search) {
    search.SetDefaultCredentials(defaultCredentials_);
    search.SetCameraRequests(*requests_);
    search.SetLoginBudget(*loginBudget_);
    search.SetCertificatePins(certificates_);
    search.SetLoginScope([this](const QString&) { return MayLogInDuringSearch(); });
    search.AddListener(this);
    search.SetFilter({QString::fromLatin1(MAKER_NAME)});
}

void CameraControl::SetCameraAddresses(const QList<CameraAddress>& addresses) {
    std::lock_guard guard(searchLock_);
    if (!addressSearch_) {
        addressSearch_ = std::make_unique<AddressSearch>();
        ConfigureSearch(*addressSearch_);
    }
    addressSearch_->SetAddresses(addresses);
}

AddressSearch* CameraControl::GetAddressSearch() const {
    std::lock_guard guard(searchLock_);
    return addressSearch_.get();
}

void CameraControl::StartSearch() {
    if (!cameraList_) return;
    cameraList_->ResetSightings();
    std::lock_guard guard(searchLock_);
    CreateSearches();
    upnpSearch_->Start();
    broadcastSearch_->Start();
    if (addressSearch_ && !addressSearch_->Addresses().isEmpty()) addressSearch_->Start();
}

bool CameraControl::Searching() const {
    std::lock_guard guard(searchLock_);
    return (upnpSearch_ && upnpSearch_->GetRunningCount() > 0) ||
           (broadcastSearch_ && broadcastSearch_->GetRunningCount() > 0) ||
           (addressSearch_ && addressSearch_->GetRunningCount() > 0);
}

bool CameraControl::MayLogInDuringSearch() const {
    return !upgradeManager_ || !upgradeManager_->IsUpgrading();
}

void CameraControl::OnCameraFound(const CameraRecord& record) {
    if (!cameraList_) return;
    cameraList_->AddOrUpdate(record.macAddress, record);
    CameraRecord stored;
    if (!cameraList_->FindCamera(record.macAddress, &stored)) return;
    // An upgrade of this camera that has not uploaded yet must not send anything more.
    if (stored.addressConflict && upgradeManager_)
        upgradeManager_->ReportCameraConflict(record.macAddress);
    std::lock_guard guard(lock_);
    for (CCameraView* view : viewList_.Snapshot()) view->QueueFoundCamera(stored);
}

void CameraControl::SetCameraCredentials(const QString& key, const QString& userName,
                                         const QString& password, bool selected) {
    if (cameraList_) cameraList_->SetCredentials(key, userName, password, selected);
}

void CameraControl::StartIdentification() {
    QList<CameraSelection> cameras;
    if (cameraList_)
        for (const auto& [key, record] : cameraList_->SelectedRecords())
            cameras.append({key, record.userName, record.password});
    StartIdentification(cameras);
}

int CameraControl::StartIdentification(const QList<CameraSelection>& cameras) {
    QList<std::pair<QString, CameraRecord>> selected;
    for (const CameraSelection& camera : cameras) {
        CameraRecord record;
        if (!cameraList_ || !cameraList_->FindCamera(camera.key, &record)) continue;
        record.userName = camera.userName;
        record.password = camera.password;
        selected.append({camera.key, record});
    }
    {
        std::lock_guard guard(lock_);
        for (CCameraView* view : viewList_.Snapshot()) {
            view->LockControls();
            view->ShowBusyAnimation(true);
        }
        remainingCount_ = static_cast<int>(selected.size());
        upgradeCount_ = 0;
        runCredentials_.clear();
        for (const auto& entry : selected)
            runCredentials_[entry.first] = {entry.first, entry.second.userName,
                                            entry.second.password};
        if (selected.isEmpty())
            for (CCameraView* view : viewList_.Snapshot()) {
                view->ShowBusyAnimation(false);
                view->OnAllUpgradesFinished();
            }
    }
    // Every row of the run first: a view sees the run whole before any camera of it ends.
    {
        std::lock_guard guard(lock_);
        for (const auto& entry : selected)
            for (CCameraView* view : viewList_.Snapshot()) view->AddUpgradeRow(entry.second);
    }
    QList<std::pair<QString, CameraRecord>> identified;
    for (const auto& entry : selected) {
        // The user's password must not reach whichever of the two addresses is the impostor.
        if (entry.second.addressConflict)
            FinishEvaluation(entry.first, true, CAMERA_ADDRESS_CONFLICT);
        else
            identified.append(entry);
    }
    const int count = static_cast<int>(selected.size());
    if (identified.isEmpty()) return count;
    // The caller is the window's thread: starting a hundred threads would hold it up for tens
    // of milliseconds, and so would their first burst of work if they did not give way to it.
    // The upgrades they start inherit the lower priority.
    const bool started = identifications_.StartDetached([this, identified] {
        LowerThisThreadsPriority();
        for (const auto& entry : identified) {
            const auto identify = [this, key = entry.first, record = entry.second] {
                IdentifyCamera(key, record);
            };
            if (!identifications_.StartDetached(identify))
                EvaluateCamera(entry.first, entry.second, QString(), QString(), HTTP_FAILED);
        }
    });
    if (!started)
        for (const auto& entry : identified)
            EvaluateCamera(entry.first, entry.second, QString(), QString(), HTTP_FAILED);
    return count;
}

void CameraControl::IdentifyCamera(const QString& key, CameraRecord record) {
    QString hardwareVersion;
    QString model;
    const CertificatePinScope pinScope(certificates_, key);
    const int result = identifier_(record, hardwareVersion, model);
    if (cameraList_) cameraList_->WriteProbeResults(key, record);
    EvaluateCamera(key, record, hardwareVersion, model, result);
}

void CameraControl::EvaluateCamera(const QString& key, const CameraRecord& identified,
                                   const QString& hardwareVersion, const QString& model,
                                   int result) {
    CameraRecord record;
    QStringList versions;
    QStringList paths;
    const bool found = cameraList_ && cameraList_->FindCamera(key, &record) && firmwareManager_ &&
                       firmwareManager_->FindFirmwareForCamera(
                           record.announcedModel, hardwareVersion, model, versions, paths);
    // A failed identification is an error of its own, never "nothing newer"; neither is a
    // library without an image of the model, where nothing was compared.
    const int errorCode = result == HTTP_UNAUTHORIZED               ? HTTP_UNAUTHORIZED
                          : result == CAMERA_CERTIFICATE_CHANGED ? CAMERA_CERTIFICATE_CHANGED
                                                                 : IDENTIFICATION_FAILED;
    if (!found) {
        FinishEvaluation(key, true, result == HTTP_OK ? NO_FIRMWARE_IN_LIBRARY : errorCode);
        return;
    }
    const int nothingNewer = result == HTTP_OK ? NO_NEWER_FIRMWARE : errorCode;
    // Claimed from a second address since identification began: whichever answered there may be
    // the impostor, so neither gets credentials or firmware. The upgrade goes to the address
    // identification reached.
    const WebEndpoint endpoint = GetWebEndpoint(identified);
    if (record.addressConflict || GetWebEndpoint(record).host != endpoint.host) {
        FinishEvaluation(key, true, CAMERA_ADDRESS_CONFLICT);
        return;
    }
    {
        // The credentials the user confirmed, whatever a search wrote into the list since.
        std::lock_guard guard(lock_);
        const auto confirmed = runCredentials_.find(key);
        if (confirmed != runCredentials_.end()) {
            record.userName = confirmed->second.userName;
            record.password = confirmed->second.password;
        }
    }
    const bool speedDome = IsSpeedDome(record.announcedModel);
    // An unknown version would compare older than every image, downgrades included.
    if (speedDome && record.firmwareVersion.trimmed().isEmpty()) {
        FinishEvaluation(key, true,
                         result == HTTP_UNAUTHORIZED ? HTTP_UNAUTHORIZED : CAMERA_VERSION_UNKNOWN);
        return;
    }
    QString targetVersion;
    const QStringList imageFiles =
        SelectNewerImages(record.firmwareVersion, versions, paths, speedDome, &targetVersion);
    if (imageFiles.isEmpty()) {
        FinishEvaluation(key, true, nothingNewer);
        return;
    }
    {
        std::lock_guard guard(lock_);
        ++upgradeCount_;
    }
    const bool handedOn =
        upgradeManager_ &&
        upgradeManager_->AddUpgrade(endpoint.scheme, key, endpoint.host, endpoint.port,
                                    record.userName, record.password,
                                    IsFamily74xR(record.announcedModel), speedDome, imageFiles,
                                    targetVersion);
    if (handedOn) {
        // A claim that came in while the task was being created reached no task.
        CameraRecord now;
        if (cameraList_->FindCamera(key, &now) && now.addressConflict)
            upgradeManager_->ReportCameraConflict(key);
        FinishEvaluation(key, false, HTTP_OK);
        return;
    }
    // Refused (the program is ending): the camera's row must still end.
    {
        std::lock_guard guard(lock_);
        --upgradeCount_;
    }
    FinishEvaluation(key, true, HTTP_STOPPED);
}

void CameraControl::FinishEvaluation(const QString& key, bool reportNothingNewer, int code) {
    std::lock_guard guard(lock_);
    // Counted down together with the test below, so that exactly the last evaluation sees 0.
    --remainingCount_;
    // The run has ended here only when the last camera was evaluated and none was handed on;
    // otherwise the upgrade manager tells its end.
    for (CCameraView* view : viewList_.Snapshot()) {
        if (reportNothingNewer) view->OnUpgradeNotice(key, 32, 0, 100, code);
        if (remainingCount_ == 0) view->ShowBusyAnimation(false);
        if (remainingCount_ == 0 && upgradeCount_ == 0) view->OnAllUpgradesFinished();
    }
}

bool CameraControl::RemoveCamera(const QString& key) {
    if (cameraList_) cameraList_->RemoveCamera(key);
    // A new reboot wait: what a poll of an earlier one saw says nothing about it.
    if (AddressSearch* search = GetAddressSearch()) search->TakeConflict(key);
    // Forgotten because it reboots: a reboot also resets its lockout counter.
    loginBudget_->CameraRebooted(key);
    return true;
}

bool CameraControl::RecheckCamera(const QString& key) {
    {
        std::lock_guard guard(searchLock_);
        CreateSearches();
        if (upnpSearch_->GetRunningCount() == 0) upnpSearch_->Start();
        if (broadcastSearch_->GetRunningCount() == 0) broadcastSearch_->Start();
    }
    if (PollCameraAddress(key)) return false;
    CameraRecord stored;
    if (!cameraList_ || !cameraList_->FindCamera(key, &stored)) return false;
    // Back on two addresses at once: one of them is not the camera.
    if (stored.addressConflict) {
        if (upgradeManager_) upgradeManager_->ReportCameraConflict(key);
        return false;
    }
    if (stored.sightings < 2) return false;
    const WebEndpoint endpoint = GetWebEndpoint(stored);
    if (upgradeManager_)
        upgradeManager_->ReportCameraBack(key, endpoint.scheme, endpoint.host, endpoint.port,
                                          stored.firmwareVersion);
    return true;
}

bool CameraControl::PollCameraAddress(const QString& key) {
    AddressSearch* search = GetAddressSearch();
    if (!search) return false;
    // No search reaches a camera behind a router: its address is asked directly.
    if (search->TakeConflict(key)) {
        if (upgradeManager_) upgradeManager_->ReportCameraConflict(key);
        return true;
    }
    search->Poll(key);
    return false;
}
