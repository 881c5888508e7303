/*
 * Adapts the firmware view interface to the terminal the same way: each report from a worker
 * thread is posted to MainQueue and applied to DownloadPageState on the main thread. After a
 * report has changed a series' row, changed_ is called with that series, or with every series
 * after a completed check or a states refresh. OnDiskFull only forwards to diskFull_, and
 * busyEnds_ counts the applied OnBusyEnd reports, read through BusyEnds.
 */
#include "cli/TerminalFirmwareView.h"

#include "cli/MainQueue.h"
#include "platform/Connectivity.h"

TerminalFirmwareView::TerminalFirmwareView(MainQueue& queue, IConnectivity& connectivity,
                                           const DownloadStatusTexts& texts)
    : queue_(queue), connectivity_(connectivity), state_(texts) {}

void TerminalFirmwareView::Changed(const QString& series) {
    // Needs a callback and a row for the series, so removed or unknown series call nothing.
    if (changed_ && state_.FindRow(series) >= 0) changed_(series);
}

void TerminalFirmwareView::AllChanged() {
    // RowCount is read on each pass, and Changed is called once per row.
    for (int row = 0; row < state_.Rows().RowCount(); ++row) Changed(state_.Series(row));
}

void TerminalFirmwareView::OnDownloadProgress(const QString& series, int state,
                                              unsigned secondsLeft, unsigned percent) {
    // `[=, this]` copies the series and numbers into the task.
    queue_.Post([=, this] {
        state_.OnDownloadProgress(series, state, secondsLeft, percent);
        Changed(series);
    });
}

void TerminalFirmwareView::SetSeriesLatest(const QString& series, bool latest) {
    queue_.Post([=, this] {
        state_.SetSeriesLatest(series, latest);
        Changed(series);
    });
}

void TerminalFirmwareView::OnSeriesFound(const QString& series, bool checked, int) {
    // The third argument is ignored; neither this nor OnSeriesRemoved calls changed_.
    queue_.Post([=, this] { state_.OnSeriesFound(series, checked); });
}

void TerminalFirmwareView::OnSeriesRequested(const QString& series, bool nothingQueued) {
    // Read here, as the page does: the answer belongs to the moment of the request.
    const bool connected = connectivity_.IsConnected();
    queue_.Post([=, this] {
        state_.OnSeriesRequested(series, nothingQueued, connected);
        Changed(series);
    });
}

void TerminalFirmwareView::OnSeriesRemoved(const QString& series) {
    queue_.Post([=, this] { state_.OnSeriesRemoved(series); });
}

void TerminalFirmwareView::OnCheckCompleted() {
    queue_.Post([this] {
        state_.OnCheckCompleted(connectivity_.IsConnected());
        AllChanged();
    });
}

void TerminalFirmwareView::OnBusyBegin() {
    queue_.Post([this] { state_.OnBusyBegin(); });
}

void TerminalFirmwareView::OnBusyEnd() {
    queue_.Post([this] {
        state_.OnBusyEnd();
        ++busyEnds_;
    });
}

void TerminalFirmwareView::OnDiskFull() {
    queue_.Post([this] {
        // Without a callback the disk-full report is dropped.
        if (diskFull_) diskFull_();
    });
}

// Called on the main thread in the exit sequence, before the managers go: reports still queued
// must find them gone.
void TerminalFirmwareView::Detach() { state_.Detach(); }

void TerminalFirmwareView::OnStatesRefresh() {
    queue_.Post([this] {
        state_.OnStatesRefresh();
        AllChanged();
    });
}
