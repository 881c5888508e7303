#pragma once

#include <QString>
#include <QList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "camera/UpgradeCameraControl.h"
#include "discovery/CameraAddress.h"
#include "discovery/CameraCredentials.h"
#include "discovery/CameraFoundListener.h"
#include "discovery/LoginBudget.h"
#include "platform/ListenerList.h"
#include "platform/WorkerCount.h"

class AddressSearch;
class CCameraView;
class CSearch;
class CameraCertificates;
class CameraRequests;
class CameraList;
class FirmwareManager;
class UpgradeQueue;
struct CameraRecord;

// One camera of an upgrade run as the user confirmed it, with the credentials typed for it.
struct CameraSelection {
    QString key;
    QString userName;
    QString password;
};

// Between the upgrade page, the two searches, the camera list, the firmware library and the
// upgrade manager: runs searches, identifies the selected cameras, compares their firmware with
// the library and hands the ones that need newer firmware to the upgrade manager.
class CameraControl : public ICameraFoundListener, public UpgradeCameraControl {
public:
    // Makes the UPnP search (upnp true) or the broadcast search; replaceable in tests.
    using SearchFactory = std::function<std::unique_ptr<CSearch>(bool upnp)>;
    // Identifies one camera: fills hardware version and model, returns a result code.
    using Identifier =
        std::function<int(CameraRecord& record, QString& hardwareVersion, QString& model)>;

    CameraControl();
    // Stops the searches and waits for their threads and for running identifications.
    ~CameraControl();
    CameraControl(const CameraControl&) = delete;
    CameraControl& operator=(const CameraControl&) = delete;

    void SetFirmwareManager(FirmwareManager* firmwareManager) { firmwareManager_ = firmwareManager; }
    void SetUpgradeManager(UpgradeQueue* upgradeManager) { upgradeManager_ = upgradeManager; }
    void SetCameraList(CameraList* cameraList) { cameraList_ = cameraList; }
    void SetSearchFactory(SearchFactory factory) { searchFactory_ = std::move(factory); }
    void SetIdentifier(Identifier identifier) { identifier_ = std::move(identifier); }
    // The "Adapters" setting, handed to the searches when they are created.
    void SetSearchAdapters(const QString& adapters) { searchAdapters_ = adapters; }
    // The account the searches try on the cameras they find, handed to them when created and
    // to those made already. Controlling thread.
    void SetDefaultCredentials(const CameraCredentials& credentials);
    // The requests of the probes, of the searches (handed to them when created) and of the
    // identification; HTTP until set.
    void SetCameraRequests(CameraRequests& requests) { requests_ = &requests; }
    // The cameras' pinned certificates, held to by the searches' probes and the identification;
    // none until set.
    void SetCertificates(CameraCertificates* certificates) { certificates_ = certificates; }
    CameraCertificates* Certificates() const { return certificates_; }

    void RegisterView(CCameraView& view);
    void StartSearch();
    void OnCameraFound(const CameraRecord& record) override;
    void SetCameraCredentials(const QString& key, const QString& userName,
                              const QString& password, bool selected);
    // The run of every camera ticked in the camera list, with its stored credentials.
    void StartIdentification();
    // The run of exactly these cameras, with these credentials: a camera found or changed by a
    // search meanwhile is not part of it. Cameras the list no longer holds are left out. Returns
    // how many cameras the run holds; with none, the views hear at once that it has ended.
    int StartIdentification(const QList<CameraSelection>& cameras);
    bool RemoveCamera(const QString& key) override;
    bool RecheckCamera(const QString& key) override;

    // Whether any search run is still going on.
    bool Searching() const;
    // The refused logins of this run of the program, shared by the searches' probes, the
    // identification and (through the assembly) the upgrade procedures.
    LoginBudget& Budget() { return *loginBudget_; }
    std::shared_ptr<LoginBudget> SharedBudget() const { return loginBudget_; }

    // The cameras named by address, probed with every search from now on; during a reboot
    // wait such a camera's address is polled. Makes the address search when there is none.
    void SetCameraAddresses(const QList<CameraAddress>& addresses);
    // Null until SetCameraAddresses.
    AddressSearch* GetAddressSearch() const;

private:
    // Called with searchLock_ held.
    void CreateSearches();
    void ConfigureSearch(CSearch& search);
    // Polls the address of a camera named by address; true when its address answered with
    // another camera, which is then reported as a conflict.
    bool PollCameraAddress(const QString& key);
    void IdentifyCamera(const QString& key, CameraRecord record);
    // `identified`: the record as identification saw it; only its address gets credentials.
    void EvaluateCamera(const QString& key, const CameraRecord& identified,
                        const QString& hardwareVersion, const QString& model, int result);
    // While cameras are upgraded, the searches that look for them only count sightings: the
    // procedures talk to their cameras themselves, and no other camera is asked anything.
    bool MayLogInDuringSearch() const;
    // Views are called with lock_ held, one report at a time.
    void FinishEvaluation(const QString& key, bool reportNothingNewer, int code);

    int remainingCount_ = 0;
    int upgradeCount_ = 0;
    // The credentials of the current run, by key; a search may rewrite the stored ones meanwhile.
    std::map<QString, CameraSelection> runCredentials_;
    FirmwareManager* firmwareManager_ = nullptr;
    UpgradeQueue* upgradeManager_ = nullptr;
    CameraList* cameraList_ = nullptr;
    std::unique_ptr<CSearch> upnpSearch_;
    std::unique_ptr<CSearch> broadcastSearch_;
    std::unique_ptr<AddressSearch> addressSearch_;
    ListenerList<CCameraView> viewList_;
    mutable std::recursive_mutex lock_;
    mutable std::mutex searchLock_;  // the two search pointers
    QString searchAdapters_;
    CameraCredentials defaultCredentials_ = FactoryCameraCredentials();
    CameraRequests* requests_;
    SearchFactory searchFactory_;
    Identifier identifier_;
    std::shared_ptr<LoginBudget> loginBudget_ = std::make_shared<LoginBudget>();
    CameraCertificates* certificates_ = nullptr;
    WorkerCount identifications_;
};
