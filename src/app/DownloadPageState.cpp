/*
 * Keeps the download page's row table and its per-series request records in step with manager
 * reports and user actions. Progress reports write a status cell and keep failures in
 * requestsBySeries_, so that a job's end shows Latest, the failure met, or Older. A check's end
 * and the busy end run in slices: the On… call starts the work in checkEnd_ or busyEndRow_, and
 * the matching Continue… call carries on until it returns false. Ticks go to SeriesRequests and
 * verdicts come from FirmwareQueries; without either, the work needing it is skipped.
 */
#include "app/DownloadPageState.h"

#include <utility>

#include "app/PageLinks.h"
#include "firmware/DownloadStates.h"

// These kinds define the four columns in display order.
DownloadPageState::DownloadPageState(const DownloadStatusTexts& texts)
    : texts_(texts),
      rows_({CellKind::CHECK_STATE, CellKind::NUMBER, CellKind::SERIES_NAME,
             CellKind::DOWNLOAD_STATUS}) {}

void DownloadPageState::Attach(FirmwareQueries* firmware, SeriesRequests* requests) {
    firmware_ = firmware;
    requests_ = requests;
}

QString DownloadPageState::Status(const QString& series) const {
    return rows_.CellText(FindRow(series), CellKind::DOWNLOAD_STATUS);
}

void DownloadPageState::ExpectRequest(const QString& series) {
    // Pending with no failure; the next final report marks it ended.
    requestsBySeries_[series] = Request{false, QString()};
}

bool DownloadPageState::RequestEnded(const QString& series) const {
    const auto it = requestsBySeries_.find(series);
    // A series never expected counts as ended.
    return it == requestsBySeries_.end() || it->second.ended;
}

bool DownloadPageState::Downloaded(const QString& series) const {
    // Without a library nothing counts as downloaded.
    return firmware_ && firmware_->IsSeriesComplete(series) && firmware_->IsSeriesCurrent(series);
}

void DownloadPageState::ShowDownloaded(int row, const QString& series) {
    rows_.SetHighlighted(row, true);
    Write(row, texts_.latest);
    if (downloadedNotice_) downloadedNotice_(series);
}

// Latest only when every latest image is stored; otherwise the failure the job met, or Older.
void DownloadPageState::EndJob(int row, const QString& series) {
    // operator[] creates a record for a series never expected, so every job end leaves an ended
    // record.
    Request& request = requestsBySeries_[series];
    request.ended = true;
    // The failure is taken out, so the next job starts without a stale one.
    const QString failure = std::exchange(request.failure, QString());
    // Without a library the request still ends, but the row keeps its status.
    if (!firmware_) return;
    if (Downloaded(series)) {
        ShowDownloaded(row, series);
        return;
    }
    rows_.SetHighlighted(row, false);
    Write(row, failure.isEmpty() ? texts_.older : failure);
}

void DownloadPageState::OnDownloadProgress(const QString& series, int state, unsigned secondsLeft,
                                           unsigned percent) {
    const int row = FindRow(series);
    if (row < 0) return;
    switch (state) {
        // A single item's end writes nothing; only the job's end decides the status.
        case DL_ITEM_DONE:
            return;
        case DL_JOB_DONE:
            EndJob(row, series);
            return;
        case DL_CANCELLED:
            // A default Request is ended with no failure; the cancelled status is then written
            // below.
            requestsBySeries_[series] = Request{};
            break;
        case DL_NETWORK_ERROR:
        case DL_NO_SPACE:
        case DL_MD5_CONFLICT:
            // The failure is kept until the job ends. For example, a network break followed by job
            // done with the series incomplete leaves the row showing the network-break text
            // instead of Older.
            requestsBySeries_[series].failure =
                FormatDownloadStatus(texts_, state, secondsLeft, percent);
            break;
        default:
            break;
    }
    // Each case that did not return writes its own status now, failures included.
    Write(row, FormatDownloadStatus(texts_, state, secondsLeft, percent));
}

void DownloadPageState::SetSeriesLatest(const QString& series, bool latest) {
    const int row = FindRow(series);
    if (row >= 0) Write(row, latest ? texts_.latest : texts_.older);
}

void DownloadPageState::OnSeriesFound(const QString& series, bool checked) {
    if (FindRow(series) >= 0) return;
    // The number is taken before the append, so the third row gets "3"; a series already listed is
    // ignored above.
    rows_.AppendRow({{CellKind::CHECK_STATE, checked ? QStringLiteral("1") : QStringLiteral("0")},
                     {CellKind::NUMBER, QString::number(rows_.RowCount() + 1)},
                     {CellKind::SERIES_NAME, series},
                     {CellKind::DOWNLOAD_STATUS, QString()}});
}

void DownloadPageState::OnSeriesRequested(const QString& series, bool nothingQueued,
                                          bool connected) {
    const int row = FindRow(series);
    if (row < 0) return;
    // Something was queued: the request stays open and the row shows Waiting until a final report.
    if (!nothingQueued) {
        requestsBySeries_[series] = Request{false, QString()};
        Write(row, texts_.waiting);
        return;
    }
    if (!firmware_) return;
    if (Downloaded(series)) {
        requestsBySeries_[series] = Request{};
        ShowDownloaded(row, series);
        return;
    }
    // Online, nothing was queued because the series is downloading already: its job reports
    // its own end.
    if (connected) return;
    // Offline and not downloaded: nothing can come, so the request ends and the row shows the file
    // as missing.
    requestsBySeries_[series] = Request{};
    rows_.SetHighlighted(row, false);
    Write(row, texts_.fileIsNotExist);
}

void DownloadPageState::OnSeriesRemoved(const QString& series) {
    rows_.RemoveRow(FindRow(series));
    requestsBySeries_.erase(series);
}

void DownloadPageState::OnCheckCompleted(bool connected) {
    // Without a library the hash is empty. No row changes, but the first check still counts as
    // done.
    OnCheckCompleted(connected, firmware_ ? firmware_->JudgeEverySeries()
                                          : QHash<QString, SeriesState>());
}

void DownloadPageState::OnCheckCompleted(bool connected, QHash<QString, SeriesState> states,
                                         int rowLimit) {
    // A check that ends while the last one is still shown: that one first, whole.
    while (ContinueCheckCompleted(std::numeric_limits<int>::max())) {
    }
    checkEnd_ = CheckEnd{};  // not emplace(): clang finds the nested type not constructible here
    checkEnd_->connected = connected;
    checkEnd_->states = std::move(states);
    // Erasing through this iterator yields the next one, so iteration and freeing go together.
    checkEnd_->next = checkEnd_->states.begin();
    ContinueCheckCompleted(rowLimit);
}

bool DownloadPageState::ContinueCheckCompleted(int rowLimit) {
    if (!checkEnd_) return false;
    CheckEnd& end = *checkEnd_;
    // Each series is dropped once shown: freeing 150,000 of them at the end took 9 ms in one step.
    for (int shown = 0; shown < rowLimit && end.next != end.states.end() && firmware_;
         ++shown, end.next = end.states.erase(end.next)) {
        const int row = FindRow(end.next.key());
        if (row < 0) continue;  // a series without a row
        const SeriesState& state = end.next.value();
        QString status = texts_.latest;
        // Priority: needing a download gives Older; otherwise, offline and incomplete gives file
        // missing; otherwise Latest. Only Latest rows are highlighted.
        if (state.needsDownload) {
            status = texts_.older;
            end.somethingNew = true;
        } else if (!end.connected && !state.complete) {
            status = texts_.fileIsNotExist;
        }
        Write(row, status);
        rows_.SetHighlighted(row, status == texts_.latest);
    }
    // If the library is detached midway, the check ends here and the remaining series are not
    // shown.
    if (firmware_ && end.next != end.states.end()) return true;
    // The first check after start never raises the notice.
    if (end.somethingNew && !firstCheckPending_ && newFirmwareNotice_) newFirmwareNotice_();
    firstCheckPending_ = false;
    checkEnd_.reset();
    return false;
}

bool DownloadPageState::OnBusyEnd(int rowLimit) {
    busy_ = false;
    // Busy clears at once, even while requests continue in later slices; the walk starts from row
    // 0.
    busyEndRow_ = 0;
    return ContinueBusyEnd(rowLimit);
}

bool DownloadPageState::ContinueBusyEnd(int rowLimit) {
    if (!busyEndRow_) return false;
    int& row = *busyEndRow_;
    // looked counts every row examined, ticked or not; without requests the walk ends and its
    // position is dropped.
    for (int looked = 0; requests_ && looked < rowLimit && row < rows_.RowCount(); ++looked, ++row)
        if (rows_.IsChecked(row)) requests_->DownloadSeries(Series(row));
    if (requests_ && row < rows_.RowCount()) return true;
    busyEndRow_.reset();
    return false;
}

void DownloadPageState::OnStatesRefresh() {
    if (!firmware_) return;
    const QHash<QString, SeriesState> states = firmware_->JudgeEverySeries();
    for (int row = 0; row < rows_.RowCount(); ++row) {
        // A series absent from states takes a default-constructed SeriesState.
        const int state = states.value(Series(row)).complete ? DL_JOB_DONE : DL_CANCELLED;
        Write(row, FormatDownloadStatus(texts_, state, 0, 100));
    }
}

void DownloadPageState::SetChecked(int row, bool checked, std::function<void()> done) {
    if (row >= 0 && row < rows_.RowCount()) {
        rows_.SetChecked(row, checked);
        // Unticking hands done to CancelSeries, which runs it later. Ticking requests the series
        // and runs done here, as does an out-of-range row.
        if (requests_ && !checked) {
            requests_->CancelSeries(Series(row), std::move(done));
            return;
        }
        if (requests_) requests_->DownloadSeries(Series(row));
    }
    if (done) done();
}

void DownloadPageState::SelectAll() {
    if (!requests_) return;
    for (int row = 0; row < rows_.RowCount(); ++row) {
        rows_.SetChecked(row, true);
        // Every row joins the selection first, then one DownloadSelected requests them all.
        requests_->AddSelection(Series(row));
    }
    requests_->DownloadSelected();
}

void DownloadPageState::CancelAll(std::function<void()> done) {
    if (!requests_) {
        if (done) done();
        return;
    }
    for (int row = 0; row < rows_.RowCount(); ++row) rows_.SetChecked(row, false);
    requests_->StopAll(std::move(done));
}

void DownloadPageState::SaveSelection() {
    if (!requests_) return;
    // Every row's tick is handed over, unticked rows included.
    for (int row = 0; row < rows_.RowCount(); ++row)
        requests_->SetSeriesChecked(Series(row), rows_.IsChecked(row));
}

void DownloadPageState::SortByColumn(int column) {
    // The flag flips before sorting: it starts true, so the first click sorts ascending.
    sortDescending_ = !sortDescending_;
    rows_.Sort(column, !sortDescending_);
    // Renumbering after the sort makes the number column follow the new order.
    rows_.Renumber();
}
