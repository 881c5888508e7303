#pragma once

#include <atomic>
#include <functional>

#include "app/DownloadPageState.h"
#include "firmware/FirmwareView.h"
#include "ui/window/GuiBatches.h"
#include "ui/window/PageWidgets.h"

class CBasicListCtrl;
class CProgressDlg;
class CskPicture;
class GuiQueue;
class IConnectivity;
class PageHost;
class RowTableModel;
class ServerPrompt;

// The download page: the firmware series with their ticks and statuses. The managers' reports
// arrive on worker threads and are applied to the page state on the GUI thread, in order.
class DownloadPage : public PageBase, public CFirmwareView {
    Q_OBJECT

public:
    DownloadPage(QWidget* parent, PageHost& host, IConnectivity& connectivity);

    // The lists go first: their table models refer to the page state's rows.
    ~DownloadPage() override;

    // GUI thread.
    void Attach(FirmwareQueries* firmware, SeriesRequests* requests);
    DownloadPageState& State() { return state_; }
    CBasicListCtrl* List() const { return list_; }
    QPushButton* SelectAllButton() const { return selectAll_; }
    QPushButton* CancelAllButton() const { return cancelAll_; }
    bool BusyShown() const;
    GuiQueue& Queue() { return *queue_; }
    // Over the empty list while no firmware server is set: why, and "Set firmware server…"
    // (which asks the host for the server dialog).
    void ShowServerPrompt(bool shown);
    ServerPrompt* Prompt() const { return prompt_; }
    // Exit: every row's tick to the library.
    void SaveSelection() { state_.SaveSelection(); }

    // CFirmwareView; any thread.
    void OnDownloadProgress(const QString& series, int state, unsigned secondsLeft,
                            unsigned percent) override;
    void SetSeriesLatest(const QString& series, bool latest) override;
    void OnAllDownloadsDone() override;
    void OnSeriesFound(const QString& series, bool checked, int reserved) override;
    void OnSeriesRequested(const QString& series, bool nothingQueued) override;
    void OnSeriesRemoved(const QString& series) override;
    void OnCheckCompleted() override;
    void OnBusyBegin() override;
    void OnBusyEnd() override;
    void ReloadTexts(int languageId) override;
    void OnDiskFull() override;
    void Detach() override;
    void OnStatesRefresh() override;

private:
    void ApplyTexts(bool again);
    void OnCheckChanged(int row);
    // Select All / Cancel All with the page locked and the main window busy.
    void ChangeAll(bool select);
    void BeginChange(bool stopping);
    // What the page state runs when a change has taken effect (any thread).
    std::function<void()> ChangeEnded();
    void EndChange();
    void ShowBusy(bool show);
    void Lock(bool locked);

    struct FoundSeries {
        QString series;
        bool checked = false;
    };

    PageHost& host_;
    IConnectivity& connectivity_;
    std::atomic<FirmwareQueries*> firmware_{nullptr};  // read by the check's thread
    DownloadPageState state_;
    GuiQueue* queue_;
    GuiBatches<FoundSeries> found_;  // a check reports each series of its catalogue
    CskPicture* description_;
    QPushButton* selectAll_;
    QPushButton* cancelAll_;
    RowTableModel* model_;
    CBasicListCtrl* list_;
    CProgressDlg* busy_;
    ServerPrompt* prompt_;
    bool selectionActive_ = true;
    bool loading_ = false;    // between the store load's OnBusyBegin and the check's end
    int changesPending_ = 0;  // ticks, unticks and Select/Cancel All not yet taken effect
};
