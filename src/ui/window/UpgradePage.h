#pragma once

#include <QTimer>

#include "app/UpgradePageState.h"
#include "camera/CameraView.h"
#include "ui/window/PageWidgets.h"

class CBasicListCtrl;
class CameraAddressMenu;
class ISettingsBackend;
class CameraControl;
class CProgressDlg;
class CskPicture;
class GuiQueue;
class PageHost;
class RowTableModel;
class UpgradeRecorder;

// The upgrade page: the camera view (found cameras, ticks, passwords) and the progress view (one
// status per upgraded camera). The camera control's and upgrade manager's reports arrive on worker
// threads and are applied to the page state on the GUI thread, in order.
class UpgradePage : public PageBase, public CCameraView {
    Q_OBJECT

public:
    UpgradePage(QWidget* parent, PageHost& host);

    // The lists go first: their table models refer to the page state's rows.
    ~UpgradePage() override;

    // GUI thread.
    void Attach(CameraList* cameras, FirmwareQueries* firmware, CameraControl* control);
    // Where "Save report" takes the outcomes of the latest run from.
    void SetHistory(UpgradeRecorder* history) { history_ = history; }
    // Offers adding cameras by address, remembered in `settings` (which outlives the page).
    void RememberCameraAddresses(ISettingsBackend& settings);
    CameraAddressMenu* AddressMenu() const { return addressMenu_; }
    UpgradePageState& State() { return state_; }
    CBasicListCtrl* CameraListView() const { return cameraList_; }
    CBasicListCtrl* ProgressListView() const { return progressList_; }
    QPushButton* SearchButton() const { return search_; }
    QPushButton* UpgradeButton() const { return upgrade_; }
    QPushButton* BackButton() const { return back_; }
    QPushButton* SelectAllButton() const { return selectAll_; }
    QPushButton* CancelAllButton() const { return cancelAll_; }
    QPushButton* SaveReportButton() const { return saveReport_; }
    bool ProgressViewShown() const;
    bool BusyShown() const;
    GuiQueue& Queue() { return *queue_; }

    // The user's actions (also the tests').
    // The page opened with its page button: the camera view searches, a run's progress stays.
    void Open();
    void StartSearch();
    void Upgrade();
    void Back();
    void OpenProgressRow(int row);
    // "Save report" of a finished run: asks for a file, then SaveReportTo.
    void SaveReport();
    bool SaveReportTo(const QString& path);
    // The camera view or the progress view (Upgrade confirmed).
    void ShowProgressView(bool progress);

    // CCameraView; any thread.
    void ClearCameraLists() override;
    void QueueFoundCamera(const CameraRecord& record) override;
    void AddUpgradeRow(const CameraRecord& record) override;
    void OnUpgradeNotice(const QString& key, int code, int seconds, int percent,
                         int result) override;
    void ShowBusyAnimation(bool show) override;
    void LockControls() override;
    void OnAllUpgradesFinished() override;
    void ReloadTexts(int languageId) override;
    void Detach() override;

private:
    void ApplyTexts(bool again);
    void ListQueuedCameras();
    // GUI-thread halves of the view calls.
    void ShowBusy(bool show);
    void Lock();
    void Unlock();
    // Called as a camera ends: the run's end unlocks the page and sums the run up.
    void EndRunIfComplete();

    PageHost& host_;
    UpgradePageState state_;
    CameraControl* control_ = nullptr;
    UpgradeRecorder* history_ = nullptr;
    GuiQueue* queue_;
    CskPicture* description_;
    CskPicture* warning_;
    QPushButton* search_;
    QPushButton* upgrade_;
    QPushButton* back_;
    QPushButton* selectAll_;
    QPushButton* cancelAll_;
    QPushButton* saveReport_;
    RowTableModel* cameraModel_;
    RowTableModel* progressModel_;
    CBasicListCtrl* cameraList_;
    CBasicListCtrl* progressList_;
    CProgressDlg* busy_;
    CameraAddressMenu* addressMenu_ = nullptr;
    QTimer searchTimer_;  // page timer 1
    QTimer queueTimer_;   // page timer 3
    bool listingResumes_ = false;  // a further slice of listing is scheduled
};
