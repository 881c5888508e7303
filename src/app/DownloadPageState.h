#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <limits>
#include <map>
#include <optional>

#include "app/RowModel.h"
#include "app/StatusTexts.h"
#include "firmware/SeriesState.h"

class FirmwareQueries;
class SeriesRequests;

// What the download page shows and decides: one row per firmware series with its tick, running
// number, name and status, written from the managers' reports and the user's ticks. Used on one
// thread: a front end hands the reports of the worker threads over to it first.
class DownloadPageState {
public:
    explicit DownloadPageState(const DownloadStatusTexts& texts);

    // Either may be null: without a firmware library the reports that need it change nothing;
    // without series requests the user's ticks go nowhere.
    void Attach(FirmwareQueries* firmware, SeriesRequests* requests);
    void Detach() { Attach(nullptr, nullptr); }
    // A language change: rows keep their texts until they are next written.
    void SetTexts(const DownloadStatusTexts& texts) { texts_ = texts; }
    const DownloadStatusTexts& Texts() const { return texts_; }

    // Main-window notices: "%s has been downloaded", "New firmware available".
    void SetDownloadedNotice(std::function<void(const QString& series)> notice) {
        downloadedNotice_ = std::move(notice);
    }
    void SetNewFirmwareNotice(std::function<void()> notice) {
        newFirmwareNotice_ = std::move(notice);
    }

    // Columns: check, number, series, status.
    const RowModel& Rows() const { return rows_; }
    RowModel& Rows() { return rows_; }
    int FindRow(const QString& series) const {
        return rows_.FindRow(CellKind::SERIES_NAME, series);
    }
    QString Series(int row) const { return rows_.CellText(row, CellKind::SERIES_NAME); }
    QString Status(const QString& series) const;
    bool Busy() const { return busy_; }

    // A request of the series is on its way: it has not ended before its next final report
    // (job done, cancelled, or nothing to fetch).
    void ExpectRequest(const QString& series);
    bool RequestEnded(const QString& series) const;

    // Reports of the managers.
    void OnDownloadProgress(const QString& series, int state, unsigned secondsLeft,
                            unsigned percent);
    void SetSeriesLatest(const QString& series, bool latest);
    void OnSeriesFound(const QString& series, bool checked);
    // `connected`: whether the system was online when the request was made.
    void OnSeriesRequested(const QString& series, bool nothingQueued, bool connected);
    void OnSeriesRemoved(const QString& series);
    // Judges every series itself, in one pass over the library, and shows the verdicts.
    void OnCheckCompleted(bool connected);
    // `states`: every series as judged when the check ended (FirmwareQueries::JudgeEverySeries,
    // which a window asks on the reporting thread); a row whose series it does not name keeps
    // its status. Shows at most `rowLimit` rows now; the rest follow with
    // ContinueCheckCompleted, so that a catalogue of 150,000 series need not hold a window's
    // thread at once.
    void OnCheckCompleted(bool connected, QHash<QString, SeriesState> states,
                          int rowLimit = std::numeric_limits<int>::max());
    // Shows at most `rowLimit` more rows of the check's end; false once every row is shown (and
    // the "New firmware available" notice raised if due).
    bool ContinueCheckCompleted(int rowLimit);
    bool CheckCompletionPending() const { return checkEnd_.has_value(); }
    void OnBusyBegin() { busy_ = true; }
    // Requests every ticked series: at most `rowLimit` rows now, the rest with ContinueBusyEnd
    // (a walk over 150,000 rows holds a thread for several milliseconds). True while rows remain.
    bool OnBusyEnd(int rowLimit = std::numeric_limits<int>::max());
    bool ContinueBusyEnd(int rowLimit);
    void OnStatesRefresh();

    // The user's actions. `done`, when given, runs once the change has taken effect: at once for
    // a tick; for an untick and Cancel All once the stopped downloads have reported their end,
    // which may be later and on another thread (stopping never waits).
    void SetChecked(int row, bool checked, std::function<void()> done = {});
    void SelectAll();
    void CancelAll(std::function<void()> done = {});
    // Hands every row's tick to the library to be kept (exit).
    void SaveSelection();
    // A click on a column header: the other direction than last time, then renumbered.
    void SortByColumn(int column);

private:
    // The current request of a series.
    struct Request {
        bool ended = true;
        QString failure;  // "Network break" or "Not enough free space" met on the way
    };
    // A check's end being shown.
    struct CheckEnd {
        bool connected = false;
        QHash<QString, SeriesState> states;
        QHash<QString, SeriesState>::iterator next;  // the next series to show
        bool somethingNew = false;
    };

    void Write(int row, const QString& status) {
        rows_.SetCell(row, CellKind::DOWNLOAD_STATUS, status);
    }
    // Every image stored, and each the latest: an older image kept while its successor failed
    // or still downloads does not count.
    bool Downloaded(const QString& series) const;
    void ShowDownloaded(int row, const QString& series);
    void EndJob(int row, const QString& series);

    DownloadStatusTexts texts_;
    FirmwareQueries* firmware_ = nullptr;
    SeriesRequests* requests_ = nullptr;
    RowModel rows_;
    std::map<QString, Request> requestsBySeries_;
    std::optional<int> busyEndRow_;  // the next row whose tick the busy end looks at
    std::optional<CheckEnd> checkEnd_;
    bool busy_ = false;
    bool firstCheckPending_ = true;
    bool sortDescending_ = true;  // the first click sorts ascending
    std::function<void(const QString&)> downloadedNotice_;
    std::function<void()> newFirmwareNotice_;
};
