#pragma once

#include <QString>

// The download page as the firmware side sees it. Calls arrive from worker threads and from the
// window thread; an implementation hands anything that touches a window to the window thread.
class CFirmwareView {
public:
    virtual void OnDownloadProgress(const QString& series, int state, unsigned secondsLeft,
                                    unsigned percent) = 0;
    virtual void SetSeriesLatest(const QString& series, bool latest) = 0;
    virtual void OnAllDownloadsDone() = 0;
    // `reserved` is always 0.
    virtual void OnSeriesFound(const QString& series, bool checked, int reserved) = 0;
    virtual void OnSeriesRequested(const QString& series, bool nothingQueued) = 0;
    virtual void OnSeriesRemoved(const QString& series) = 0;
    virtual void OnCheckCompleted() = 0;
    virtual void OnBusyBegin() = 0;
    virtual void OnBusyEnd() = 0;
    virtual void ReloadTexts(int languageId) = 0;
    virtual void OnDiskFull() = 0;
    virtual void Detach() = 0;
    virtual void OnStatesRefresh() = 0;

protected:
    ~CFirmwareView() = default;
};
