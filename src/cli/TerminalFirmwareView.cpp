#include "cli/TerminalFirmwareView.h"

#include <algorithm>

#include "cli/MainQueue.h"
#include "firmware/DownloadStates.h"
#include "firmware/FirmwareManager.h"
#include "platform/Connectivity.h"

TerminalFirmwareView::TerminalFirmwareView(MainQueue& queue, IConnectivity& connectivity,
                                           const DownloadStatusTexts& texts)
    : queue_(queue), connectivity_(connectivity), texts_(texts) {}

TerminalFirmwareView::Row* TerminalFirmwareView::Find(const QString& series) {
    auto it = std::find_if(rows_.begin(), rows_.end(),
                           [&](const Row& row) { return row.series == series; });
    return it == rows_.end() ? nullptr : &*it;
}

const TerminalFirmwareView::Row* TerminalFirmwareView::FindRow(const QString& series) const {
    return const_cast<TerminalFirmwareView*>(this)->Find(series);
}

void TerminalFirmwareView::Write(Row& row, const QString& status) {
    row.status = status;
    if (changed_) changed_(row);
}

void TerminalFirmwareView::ExpectRequest(const QString& series) {
    if (Row* row = Find(series)) {
        row->ended = false;
        row->cancelled = false;
        row->lastFailure.clear();
    }
}

void TerminalFirmwareView::OnDownloadProgress(const QString& series, int state,
                                              unsigned secondsLeft, unsigned percent) {
    queue_.Post([=, this] { ApplyProgress(series, state, secondsLeft, percent); });
}

void TerminalFirmwareView::ApplyProgress(const QString& series, int state, unsigned secondsLeft,
                                         unsigned percent) {
    Row* row = Find(series);
    if (!row) return;
    const QString status = FormatDownloadStatus(texts_, state, secondsLeft, percent);
    if (state == DL_NETWORK_ERROR || state == DL_NO_SPACE) row->lastFailure = status;
    if (state == DL_JOB_DONE || state == DL_CANCELLED) {
        row->ended = true;
        row->cancelled = state == DL_CANCELLED;
        row->highlighted = state == DL_JOB_DONE;
    }
    if (!status.isEmpty()) Write(*row, status);
}

void TerminalFirmwareView::SetSeriesLatest(const QString& series, bool latest) {
    queue_.Post([=, this] {
        if (Row* row = Find(series)) Write(*row, latest ? texts_.latest : texts_.older);
    });
}

void TerminalFirmwareView::OnSeriesFound(const QString& series, bool checked, int) {
    queue_.Post([=, this] {
        if (Find(series)) return;
        Row row;
        row.series = series;
        row.checked = checked;
        rows_.push_back(row);
    });
}

void TerminalFirmwareView::OnSeriesRequested(const QString& series, bool nothingQueued) {
    // Read here, as the page does: the answer belongs to the moment of the request.
    const bool connected = connectivity_.IsConnected();
    queue_.Post([=, this] {
        Row* row = Find(series);
        if (!row) return;
        if (!nothingQueued) {
            Write(*row, texts_.waiting);
            return;
        }
        row->ended = true;
        const bool complete = firmware_ && firmware_->IsSeriesComplete(series);
        row->highlighted = connected || complete;
        Write(*row, row->highlighted ? texts_.latest : texts_.fileIsNotExist);
    });
}

void TerminalFirmwareView::OnSeriesRemoved(const QString& series) {
    queue_.Post([=, this] {
        rows_.erase(std::remove_if(rows_.begin(), rows_.end(),
                                   [&](const Row& row) { return row.series == series; }),
                    rows_.end());
    });
}

void TerminalFirmwareView::OnCheckCompleted() {
    queue_.Post([this] { ApplyCheckCompleted(); });
}

void TerminalFirmwareView::ApplyCheckCompleted() {
    const bool connected = connectivity_.IsConnected();
    for (Row& row : rows_) {
        if (!firmware_) return;
        QString status = texts_.latest;
        if (firmware_->SeriesNeedsDownload(row.series))
            status = texts_.older;
        else if (!connected && !firmware_->IsSeriesComplete(row.series))
            status = texts_.fileIsNotExist;
        row.highlighted = status == texts_.latest;
        Write(row, status);
    }
}

void TerminalFirmwareView::OnBusyBegin() {
    queue_.Post([this] { busy_ = true; });
}

void TerminalFirmwareView::OnBusyEnd() {
    queue_.Post([this] {
        busy_ = false;
        ++busyEnds_;
    });
}

void TerminalFirmwareView::OnDiskFull() {
    queue_.Post([this] {
        if (diskFull_) diskFull_();
    });
}

void TerminalFirmwareView::Detach() { firmware_ = nullptr; }

void TerminalFirmwareView::OnStatesRefresh() {
    queue_.Post([this] { ApplyStatesRefresh(); });
}

void TerminalFirmwareView::ApplyStatesRefresh() {
    for (Row& row : rows_) {
        if (!firmware_) return;
        const int state = firmware_->IsSeriesComplete(row.series) ? DL_JOB_DONE : DL_CANCELLED;
        Write(row, FormatDownloadStatus(texts_, state, 0, 100));
    }
}
