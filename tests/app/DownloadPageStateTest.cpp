// The download page's rules: statuses by report, highlight and notices, the first-check latch,
// the user's ticks, sorting and renumbering.
#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>
#include <functional>
#include <vector>

#include "app/DownloadPageState.h"
#include "app/PageLinks.h"
#include "firmware/DownloadStates.h"

namespace {

// Stands in for both the firmware queries and the series requests. Queries are answered from the
// four sets. Every command is recorded as text in `calls`, and each stop's end callback is kept in
// stopsPending until the test runs it.
class FakeLibrary : public FirmwareQueries, public SeriesRequests {
public:
    bool IsSeriesComplete(const QString& series) override { return complete.contains(series); }
    bool IsSeriesCurrent(const QString& series) override { return !stale.contains(series); }
    bool SeriesNeedsDownload(const QString& series) override { return outdated.contains(series); }
    // judgements counts whole passes. Each state is built from the same three sets that the
    // single-series queries read, over the listed series and every series named in those sets.
    QHash<QString, SeriesState> JudgeEverySeries() override {
        ++judgements;
        QHash<QString, SeriesState> states;
        QSet<QString> known = series;  // the library holds every series the page lists
        known.unite(complete).unite(outdated).unite(stale);
        for (const QString& series : known)
            states.insert(series, {outdated.contains(series), complete.contains(series),
                                   !stale.contains(series)});
        return states;
    }
    QStringList StoredVersions(const QString&, const QString&, const QString&) override {
        return {};
    }
    void DownloadSeries(const QString& series) override { calls.append("download " + series); }
    // The end callback is not run here; the stop takes effect only when the test calls it from
    // stopsPending.
    void CancelSeries(const QString& series, std::function<void()> ended) override {
        calls.append("cancel " + series);
        stopsPending.push_back(std::move(ended));
    }
    void AddSelection(const QString& series) override { calls.append("select " + series); }
    void DownloadSelected() override { calls.append("download selected"); }
    void StopAll(std::function<void()> ended) override {
        calls.append("stop all");
        stopsPending.push_back(std::move(ended));
    }
    void SetSeriesChecked(const QString& series, bool checked) override {
        calls.append(QStringLiteral("keep %1 %2").arg(series).arg(checked));
    }

    QSet<QString> complete;
    QSet<QString> stale;  // an older image is stored
    QSet<QString> outdated;
    QSet<QString> series;
    int judgements = 0;  // passes over the whole library
    QStringList calls;
    std::vector<std::function<void()>> stopsPending;  // the stops' ends, reported by the test
};

// The rows are found in the order B, A, C, not alphabetically, so sorting visibly changes the
// order. Each is found unticked and is also listed in the library, so JudgeEverySeries covers it.
class DownloadPageStateTest : public testing::Test {
protected:
    DownloadPageStateTest() : page(DownloadStatusTexts{}) {
        page.Attach(&library, &library);
        page.SetDownloadedNotice([this](const QString& series) { downloaded.append(series); });
        page.SetNewFirmwareNotice([this] { ++newFirmwareNotices; });
        for (const char* series : {"B Series", "A Series", "C Series"}) {
            page.OnSeriesFound(series, false);
            library.series.insert(series);
        }
    }

    // Rows are looked up by series name, so the helpers stay correct after sorting moves rows.
    int Row(const QString& series) const { return page.FindRow(series); }
    bool Highlighted(const QString& series) const {
        return page.Rows().IsHighlighted(Row(series));
    }
    QStringList Column(CellKind kind) const {
        QStringList texts;
        for (int row = 0; row < page.Rows().RowCount(); ++row)
            texts.append(page.Rows().CellText(row, kind));
        return texts;
    }

    FakeLibrary library;
    DownloadPageState page;
    QStringList downloaded;
    int newFirmwareNotices = 0;
};

TEST_F(DownloadPageStateTest, SeriesRowsAreFoundOnceAndRemoved) {
    // Finding A again, this time ticked, adds no row and leaves its tick at 0; only the new series
    // D is ticked and numbered 4.
    page.OnSeriesFound("A Series", true);
    page.OnSeriesFound("D Series", true);
    EXPECT_EQ(Column(CellKind::SERIES_NAME),
              QStringList({"B Series", "A Series", "C Series", "D Series"}));
    EXPECT_EQ(Column(CellKind::NUMBER), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(Column(CellKind::CHECK_STATE), QStringList({"0", "0", "0", "1"}));
    page.OnSeriesRemoved("A Series");
    // Removing a series that has no row is ignored.
    page.OnSeriesRemoved("unknown");
    EXPECT_EQ(Column(CellKind::SERIES_NAME), QStringList({"B Series", "C Series", "D Series"}));
    // Reports for a series without a row change nothing.
    page.OnDownloadProgress("A Series", DL_JOB_DONE, 0, 100);
    page.OnSeriesRequested("A Series", true, true);
    EXPECT_TRUE(downloaded.isEmpty());
}

// A request followed to its end: each step's report, then the status, highlight and notice.
TEST_F(DownloadPageStateTest, StatusHighlightAndNoticeThroughARequest) {
    struct Report {
        int state;
        unsigned seconds;
        unsigned percent;
    };
    struct Case {
        const char* what;
        bool complete;  // every image stored when the job ends
        std::vector<Report> reports;
        QString status;
        bool highlighted;
        bool notice;
        bool stale = false;  // an older image stored in place of the latest
    };
    // The status text joins the percent with the time left as hh:mm:ss: 3725 seconds is 1 h, 2 min
    // and 5 s, so 37% reads "37% (01:02:05 left)". A failure stays shown after the job ends unless
    // every image is stored; an incomplete or stale series ends as "Older".
    const std::vector<Case> cases{
        {"running", false, {{DL_PROGRESS, 3725, 37}}, "37% (01:02:05 left)", false, false},
        {"an item done leaves the status", false,
         {{DL_PROGRESS, 3600, 5}, {DL_ITEM_DONE, 0, 100}}, "5% (01:00:00 left)", false, false},
        {"every image stored", true, {{DL_PROGRESS, 10, 90}, {DL_JOB_DONE, 0, 100}}, "Latest",
         true, true},
        {"network failure kept at the end", false,
         {{DL_NETWORK_ERROR, 0, 0}, {DL_JOB_DONE, 0, 100}}, "Network break", false, false},
        {"disk full kept at the end", false, {{DL_NO_SPACE, 0, 0}, {DL_JOB_DONE, 0, 100}},
         "Not enough free space", false, false},
        {"image failed its check", false, {{DL_PROGRESS, 1, 99}, {DL_JOB_DONE, 0, 100}}, "Older",
         false, false},
        {"a failure on the way, then every image stored", true,
         {{DL_NETWORK_ERROR, 0, 0}, {DL_JOB_DONE, 0, 100}}, "Latest", true, true},
        {"cancelled", false, {{DL_PROGRESS, 10, 50}, {DL_CANCELLED, 0, 100}}, "Older", false,
         false},
        {"the older image is kept, the new one failed its check", true,
         {{DL_PROGRESS, 1, 99}, {DL_JOB_DONE, 0, 100}}, "Older", false, false, true},
        {"cancelled after a failure, then a job without it", false,
         {{DL_NO_SPACE, 0, 0}, {DL_CANCELLED, 0, 0}, {DL_JOB_DONE, 0, 100}}, "Older", false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The library's sets and the row's highlight are reset, so each case starts from an
        // unhighlighted row with no notice.
        library.complete = c.complete ? QSet<QString>{"A Series"} : QSet<QString>{};
        library.stale = c.stale ? QSet<QString>{"A Series"} : QSet<QString>{};
        downloaded.clear();
        page.Rows().SetHighlighted(Row("A Series"), false);
        // Once a request is expected and made, the row reads "Waiting" and the request has not
        // ended.
        page.ExpectRequest("A Series");
        page.OnSeriesRequested("A Series", false, true);
        EXPECT_EQ(page.Status("A Series"), "Waiting");
        EXPECT_FALSE(page.RequestEnded("A Series"));
        for (const Report& r : c.reports)
            page.OnDownloadProgress("A Series", r.state, r.seconds, r.percent);
        EXPECT_EQ(page.Status("A Series"), c.status);
        EXPECT_EQ(Highlighted("A Series"), c.highlighted);
        EXPECT_EQ(downloaded, c.notice ? QStringList{"A Series"} : QStringList{});
        // Only DL_JOB_DONE or DL_CANCELLED ends a request; an item done or a progress report
        // leaves it open.
        const bool ended = c.reports.back().state == DL_JOB_DONE ||
                           c.reports.back().state == DL_CANCELLED;
        EXPECT_EQ(page.RequestEnded("A Series"), ended);
    }
}

TEST_F(DownloadPageStateTest, NothingQueued) {
    struct Case {
        const char* what;
        bool complete;
        bool connected;
        QString status;
        bool highlighted;
        bool ended;
        bool stale = false;
    };
    const std::vector<Case> cases{
        {"all stored, online", true, true, "Latest", true, true},
        {"all stored, offline", true, false, "Latest", true, true},
        // Online with images missing, nothing was queued because the series downloads already:
        // its running status stays and its own job ends it.
        {"still downloading", false, true, "12% (00:00:40 left)", false, false},
        {"offline with images missing", false, false, "File is not exist!", false, true},
        {"older images stored while the latest download", true, true, "12% (00:00:40 left)",
         false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        library.complete = c.complete ? QSet<QString>{"A Series"} : QSet<QString>{};
        library.stale = c.stale ? QSet<QString>{"A Series"} : QSet<QString>{};
        downloaded.clear();
        page.OnSeriesRequested("A Series", false, true);
        // Every case first has a running download at 12% with 40 s left, highlighted at 875,
        // before the second request.
        page.OnDownloadProgress("A Series", DL_PROGRESS, 40, 12);
        page.Rows().SetHighlighted(Row("A Series"), true);
        page.OnSeriesRequested("A Series", true, c.connected);
        EXPECT_EQ(page.Status("A Series"), c.status);
        // The highlight set at 875 stays while the request has not ended; once it ends, the case's
        // own highlight holds.
        EXPECT_EQ(Highlighted("A Series"), c.highlighted || !c.ended);
        // The downloaded notice comes only when the request ended with every image stored.
        EXPECT_EQ(downloaded, c.ended && c.complete ? QStringList{"A Series"} : QStringList{});
        EXPECT_EQ(page.RequestEnded("A Series"), c.ended);
    }
}

TEST_F(DownloadPageStateTest, CheckCompletedAndTheFirstCheckLatch) {
    library.outdated = {"B Series"};
    library.complete = {"A Series"};
    // B is outdated and reads "Older", A is complete and reads "Latest" with a highlight, and C,
    // neither, reads "File is not exist!".
    page.OnCheckCompleted(false);
    EXPECT_EQ(Column(CellKind::DOWNLOAD_STATUS),
              QStringList({"Older", "Latest", "File is not exist!"}));
    EXPECT_FALSE(Highlighted("B Series"));
    EXPECT_TRUE(Highlighted("A Series"));
    EXPECT_FALSE(Highlighted("C Series"));
    EXPECT_EQ(newFirmwareNotices, 0);  // the first check after start never raises it

    // With true, C, which needs no download, reads "Latest" and is highlighted, and the outdated B
    // raises one notice. The next check, with nothing outdated, raises none.
    page.OnCheckCompleted(true);
    EXPECT_EQ(Column(CellKind::DOWNLOAD_STATUS), QStringList({"Older", "Latest", "Latest"}));
    EXPECT_TRUE(Highlighted("C Series"));
    EXPECT_EQ(newFirmwareNotices, 1);
    library.outdated.clear();
    page.OnCheckCompleted(true);
    EXPECT_EQ(newFirmwareNotices, 1);
    EXPECT_EQ(library.judgements, 3);  // once per check, not per row

    // Shown a row at a time (as a window spreads it): the rows of the check's end, then the
    // notice; a row found meanwhile waits for the next check.
    library.outdated = {"C Series"};
    // With a judgement given and a step of one row, the first call shows row 1. The first
    // ContinueCheckCompleted shows row 2 and returns true because a row remains. The second shows
    // row 3, returns false and only then raises the notice, so the count goes from 1 to 2. D,
    // found meanwhile, keeps an empty status.
    page.OnCheckCompleted(true, library.JudgeEverySeries(), 1);
    page.OnSeriesFound("D Series", false);
    EXPECT_TRUE(page.CheckCompletionPending());
    EXPECT_TRUE(page.ContinueCheckCompleted(1));
    EXPECT_EQ(newFirmwareNotices, 1);
    EXPECT_FALSE(page.ContinueCheckCompleted(1));
    EXPECT_FALSE(page.CheckCompletionPending());
    EXPECT_EQ(Column(CellKind::DOWNLOAD_STATUS), QStringList({"Latest", "Latest", "Older", ""}));
    EXPECT_EQ(newFirmwareNotices, 2);
    page.OnSeriesRemoved("D Series");
    library.outdated.clear();

    // After a refresh, B and C, which are not complete, read "Older" even with nothing outdated,
    // while the complete A stays "Latest".
    page.OnStatesRefresh();
    EXPECT_EQ(Column(CellKind::DOWNLOAD_STATUS), QStringList({"Older", "Latest", "Older"}));
    // SetSeriesLatest overrides the judged status of that one row.
    page.SetSeriesLatest("B Series", true);
    EXPECT_EQ(page.Status("B Series"), "Latest");

    // Without a library the reports that need it leave the rows as they are.
    page.Detach();
    library.outdated = {"A Series"};
    page.OnCheckCompleted(true);
    page.OnStatesRefresh();
    page.OnDownloadProgress("A Series", DL_JOB_DONE, 0, 100);
    EXPECT_EQ(Column(CellKind::DOWNLOAD_STATUS), QStringList({"Latest", "Latest", "Older"}));
    EXPECT_TRUE(library.calls.isEmpty());
}

TEST_F(DownloadPageStateTest, TicksGoToTheFirmwareControl) {
    // Ticking B requests its download, unticking cancels it, row -1 is ignored, and a tick set on
    // the rows directly sends nothing.
    page.SetChecked(Row("B Series"), true);
    page.SetChecked(Row("B Series"), false);
    page.SetChecked(-1, true);
    page.Rows().SetChecked(Row("C Series"), true);
    // Every series is handed over, also the ticked one.
    page.SelectAll();
    EXPECT_EQ(Column(CellKind::CHECK_STATE), QStringList({"1", "1", "1"}));
    page.SaveSelection();
    page.CancelAll();
    EXPECT_EQ(Column(CellKind::CHECK_STATE), QStringList({"0", "0", "0"}));
    page.Rows().SetChecked(Row("A Series"), true);
    // When busy ends, every ticked row is requested, and here only A is ticked.
    page.OnBusyBegin();
    EXPECT_TRUE(page.Busy());
    page.OnBusyEnd();
    EXPECT_FALSE(page.Busy());
    EXPECT_EQ(library.calls,
              QStringList({"download B Series", "cancel B Series", "select B Series",
                           "select A Series", "select C Series", "download selected",
                           "keep B Series 1", "keep A Series 1", "keep C Series 1", "stop all",
                           "download A Series"}));

    // In steps: each step looks at its share of the rows, in order.
    library.calls.clear();
    page.Rows().SetChecked(Row("C Series"), true);
    page.OnBusyBegin();
    ASSERT_EQ(page.Rows().RowCount(), 3);
    // In steps, Busy is already false after the first step. Row 0 is B, unticked, so that step
    // sends nothing. The next two steps request A and C in row order, and the step that reaches
    // the last row returns false.
    EXPECT_TRUE(page.OnBusyEnd(1));
    EXPECT_FALSE(page.Busy());
    EXPECT_EQ(library.calls.size(), page.Rows().IsChecked(0) ? 1 : 0);
    EXPECT_TRUE(page.ContinueBusyEnd(1));
    EXPECT_FALSE(page.ContinueBusyEnd(1));
    const bool aFirst = Row("A Series") < Row("C Series");
    EXPECT_EQ(library.calls, aFirst ? QStringList({"download A Series", "download C Series"})
                                    : QStringList({"download C Series", "download A Series"}));
    EXPECT_FALSE(page.ContinueBusyEnd(1));

    // Without a firmware control a tick is only shown.
    page.Attach(&library, nullptr);
    library.calls.clear();
    page.SetChecked(Row("B Series"), true);
    page.SelectAll();
    page.OnBusyEnd();
    EXPECT_TRUE(page.Rows().IsChecked(Row("B Series")));
    EXPECT_TRUE(library.calls.isEmpty());
}

TEST_F(DownloadPageStateTest, StopsTakeEffectWhenTheJobsReportTheirEnd) {
    int done = 0;
    // A tick takes effect at once. The untick and CancelAll go out as two stops, and their
    // callbacks run only when the library reports each end, bringing the count from 1 to 3.
    page.SetChecked(Row("B Series"), true, [&] { ++done; });
    EXPECT_EQ(done, 1);  // a tick takes effect at once
    page.SetChecked(Row("B Series"), false, [&] { ++done; });
    page.CancelAll([&] { ++done; });
    EXPECT_EQ(done, 1);
    ASSERT_EQ(library.stopsPending.size(), 2u);
    for (auto& ended : library.stopsPending) ended();
    EXPECT_EQ(done, 3);
    // Nothing to stop without a firmware control.
    page.Attach(&library, nullptr);
    // With no firmware control there is nothing to stop, so both callbacks run at once and the
    // count reaches 5.
    page.CancelAll([&] { ++done; });
    page.SetChecked(Row("A Series"), false, [&] { ++done; });
    EXPECT_EQ(done, 5);
}

TEST_F(DownloadPageStateTest, HeaderClicksSortBothWaysAndRenumber) {
    const int seriesColumn = page.Rows().ColumnOf(CellKind::SERIES_NAME);
    // The first click on a column sorts ascending and the second descending; either way the
    // numbers are rewritten as 1, 2, 3 in the new order.
    page.SortByColumn(seriesColumn);
    EXPECT_EQ(Column(CellKind::SERIES_NAME), QStringList({"A Series", "B Series", "C Series"}));
    EXPECT_EQ(Column(CellKind::NUMBER), QStringList({"1", "2", "3"}));
    page.SortByColumn(seriesColumn);
    EXPECT_EQ(Column(CellKind::SERIES_NAME), QStringList({"C Series", "B Series", "A Series"}));
    EXPECT_EQ(Column(CellKind::NUMBER), QStringList({"1", "2", "3"}));
    // Reports still find their rows by series.
    page.OnDownloadProgress("A Series", DL_PROGRESS, 5, 1);
    EXPECT_EQ(page.Rows().CellText(2, CellKind::DOWNLOAD_STATUS), "1% (00:00:05 left)");
}

}  // namespace
