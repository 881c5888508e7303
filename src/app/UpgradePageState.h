#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <map>

#include "app/RowModel.h"
#include "app/StatusTexts.h"
#include "camera/CameraControl.h"

class CameraControl;
class CameraList;
class FirmwareQueries;
struct CameraRecord;

// What the upgrade page shows and decides: the camera list (found cameras, their ticks and
// passwords) and the progress list (one status per camera being upgraded), written from the
// reports of the camera control and the upgrade manager and from the user's actions. Used on one
// thread: a front end hands the reports of the worker threads over to it first.
class UpgradePageState {
public:
    // What the Upgrade button found when it handed the rows over.
    struct HandOver {
        bool anySelected = false;
        QStringList missingPassword;  // keys of ticked cameras without a password
        QString minutes;              // the estimate for the confirmation text
        // The ticked cameras with their credentials, as the rows showed them at the press.
        QList<CameraSelection> cameras;
        bool CanStart() const { return anySelected && missingPassword.isEmpty(); }
    };

    // How a run ended: each camera counted once, by its final result.
    struct RunSummary {
        int succeeded = 0;
        int failed = 0;
    };

    // What a double click on a progress row leads to.
    enum class RowOpening { NOTHING, WEB_PAGE, STILL_UPGRADING, CERTIFICATE_CHANGED };
    // A camera that presented another certificate than its pinned one: SHA-256 fingerprints.
    struct CertificateChange {
        QString camera;
        QString pinned;
        QString offered;
    };

    explicit UpgradePageState(const UpgradeStatusTexts& texts);

    // Any may be null; reports that need a missing one change nothing.
    void Attach(CameraList* cameras, FirmwareQueries* firmware, CameraControl* control);
    void Detach() { Attach(nullptr, nullptr, nullptr); }
    void SetTexts(const UpgradeStatusTexts& texts);

    // Columns: check, number, name, model, address, current firmware, latest firmware,
    // password; hidden: key, the stored user name. The password cell of a camera whose MAC
    // address two addresses claimed shows the conflict status instead (its PasswordNote).
    const RowModel& CameraRows() const { return cameraRows_; }
    RowModel& CameraRows() { return cameraRows_; }
    // Columns: number, name, model, address, status; hidden: key, finished flag.
    const RowModel& ProgressRows() const { return progressRows_; }
    RowModel& ProgressRows() { return progressRows_; }
    int FindCameraRow(const QString& key) const;
    int FindProgressRow(const QString& key) const;
    bool IsFinished(int progressRow) const;

    // Reports of the camera control and the upgrade manager.
    void ClearCameraLists();
    void QueueFoundCamera(const QString& key);
    int QueuedCount() const { return static_cast<int>(queue_.size()); }
    // Lists the next queued camera unless it is listed already (a window does one per timer
    // tick). False when the queue was empty.
    bool ShowNextQueuedCamera();
    void AddUpgradeRow(const CameraRecord& record);
    void OnUpgradeNotice(const QString& key, int code, int seconds, int percent, int result);

    // The user's actions.
    void SetCameraChecked(int row, bool checked) { cameraRows_.SetChecked(row, checked); }
    // A typed password; a fixed one ("****") stays.
    void SetCameraPassword(int row, const QString& password);
    void SelectAll();
    void CancelAll();
    // The Upgrade button: hands every listed camera's credentials and tick to the camera
    // control. `userName` goes with the typed passwords; a camera whose password is fixed keeps
    // the user name it logged in with. Cameras in the list that have no row are left out.
    HandOver HandOverCredentials(const QString& userName);
    // A finished camera whose certificate changed leads to the question whether to trust the new
    // one (`change` receives both fingerprints); other finished cameras to their web page.
    RowOpening OpenProgressRow(int row, QString& webUrl, CertificateChange* change = nullptr) const;
    // The user trusts the certificate the camera presented; false when it offered none.
    bool TrustCertificate(const QString& camera);

    // An upgrade run, from the confirmation until every camera of it has its outcome. Its
    // progress rows stay until the user goes back, whatever the window does meanwhile.
    void BeginRun();
    // Whether a run is under way: some camera of it has no outcome yet.
    bool RunInProgress() const { return runActive_; }
    // Ends the run when every progress row has its outcome (or the run holds no camera); true
    // once, when it ends here.
    bool EndRunIfComplete();
    RunSummary Summary() const;
    // A header click on either list: the other direction than last time, then renumbered.
    void SortCameraList(int column) { Sort(cameraRows_, column); }
    void SortProgressList(int column) { Sort(progressRows_, column); }

private:
    void Sort(RowModel& rows, int column);
    void ShowConflict(int cameraRow, bool conflict);
    QString LatestStoredFirmware(const QString& modelText, const QString& productName) const;

    UpgradeStatusTexts texts_;
    CameraList* cameras_ = nullptr;
    FirmwareQueries* firmware_ = nullptr;
    CameraControl* control_ = nullptr;
    RowModel cameraRows_;
    RowModel progressRows_;
    std::deque<QString> queue_;
    QSet<QString> queuedKeys_;  // the keys in queue_
    // The newest stored version by listed model and product name, kept while a backlog of found
    // cameras is listed: a fleet has few models, and each look-up reads the library's files.
    mutable std::map<std::pair<QString, QString>, QString> latestByModel_;
    bool runActive_ = false;
    std::map<QString, int> runResults_;  // final result by key, for the run's summary
    bool sortDescending_ = true;  // the first click sorts ascending
};
