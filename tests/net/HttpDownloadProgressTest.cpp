// Progress reports of the file sink, driven by a manual clock.
#include <gtest/gtest.h>

#include <vector>

#include "firmware/DownloadItem.h"
#include "firmware/HttpDownload.h"
#include "net/DownloadProgressOwner.h"
#include "support/ManualClock.h"

namespace {

// Holds the arguments of one ReportProgress call.
struct Report {
    QString series, model, hwVer, fwVer, path;
    int state;
    unsigned secondsLeft, percent;
    bool notCancelled;
};

// Keeps every report in the order it arrived.
class RecordingOwner : public IDownloadProgressOwner {
public:
    void ReportProgress(const QString& series, const QString& model, const QString& hwVer,
                        const QString& fwVer, const QString& localPath, int state,
                        unsigned secondsLeft, unsigned percent, bool notCancelled) override {
        reports.push_back(
            {series, model, hwVer, fwVer, localPath, state, secondsLeft, percent, notCancelled});
    }
    std::vector<Report> reports;
};

class Progress : public testing::Test {
protected:
    void SetUp() override {
        item.Model = "QV-100";
        item.HWVer = "2";
        item.FWVer = "1.2.3";
        item.LocalPath = "/tmp/qv.bin";
        item.Owner = &owner;
        sink.item = &item;
        sink.name = "QV series";
        sink.JobBytes = 100000;
        // OnStart comes after the job fields are set and reads the clock, which is at 5,000 ms, as
        // the start time.
        sink.OnStart();
    }

    // One chunk after `elapsedMs` more milliseconds.
    void Chunk(uint64_t elapsedMs, int32_t bytes, int32_t remaining) {
        clock.Advance(elapsedMs);
        sink.OnProgress(bytes, remaining);
    }

    // `clock` is declared before `sink`, so it is built before the sink takes it. Time then moves
    // only through Advance and Set.
    ManualClock clock{5000};
    RecordingOwner owner;
    DownloadItem item;
    CHTTPDownload sink{clock};
};

// There are 100 chunks of 100 ms, 10 s in all. The step at which a new report appears marks when
// it was made.
TEST_F(Progress, NoneInTheFirstSecondAndAtMostNineInTenSeconds) {
    std::vector<uint64_t> reportTimes;
    for (int step = 1; step <= 100; ++step) {
        Chunk(100, 1000, 90000);
        if (owner.reports.size() > reportTimes.size()) reportTimes.push_back(step * 100);
    }
    ASSERT_FALSE(reportTimes.empty());
    EXPECT_GT(reportTimes.front(), 1000u);
    EXPECT_LE(reportTimes.size(), 9u);
    for (size_t i = 1; i < reportTimes.size(); ++i)
        EXPECT_GT(reportTimes[i] - reportTimes[i - 1], 1000u);
}

TEST_F(Progress, SecondsLeftIsTheMeanOfTheLastThreeSamples) {
    // 1,000 bytes per 2 s: the raw samples are remaining / 500, i.e. 30, 20, 10 and 6.
    for (int32_t remaining : {15000, 10000, 5000, 3000}) Chunk(2000, 1000, remaining);
    std::vector<unsigned> reported;
    for (const Report& report : owner.reports) reported.push_back(report.secondsLeft);
    // Each value is the mean of up to the last three samples: 30, then (30+20)/2 = 25, then
    // (30+20+10)/3 = 20, then (20+10+6)/3 = 12.
    EXPECT_EQ(reported, (std::vector<unsigned>{30, 25, 20, 12}));
}

struct PercentCase {
    int32_t jobBytes, remaining, laterBytes;
    unsigned percent;
};

class ProgressPercent : public Progress, public testing::WithParamInterface<PercentCase> {};

TEST_P(ProgressPercent, DescribesTheWholeJob) {
    const PercentCase c = GetParam();
    sink.JobBytes = c.jobBytes;
    sink.LaterBytes = c.laterBytes;
    // A single chunk after 1,500 ms gives exactly one report.
    Chunk(1500, 1000, c.remaining);
    ASSERT_EQ(owner.reports.size(), 1u);
    EXPECT_EQ(owner.reports[0].percent, c.percent);
}

// The percent is the part of JobBytes already done. 2,500 remaining of 10,000 gives 75. 1,000
// remaining plus 1,500 in later images also gives 75. 2 of 3 remaining gives 33 after truncation.
// A zero job gives 0.
INSTANTIATE_TEST_SUITE_P(Download, ProgressPercent,
                         testing::Values(PercentCase{10000, 2500, 0, 75},
                                         PercentCase{10000, 1000, 1500, 75},
                                         PercentCase{3, 2, 0, 33}, PercentCase{0, 2500, 0, 0},
                                         // No known remainder (no Content-Length): never
                                         // done before the end; nor when single precision
                                         // rounds 99.999999 up.
                                         PercentCase{10000, -270000000, 0, 99},
                                         PercentCase{100000000, 1, 0, 99},
                                         // A catalogue that understates the job: never below 0.
                                         PercentCase{10000, 50000, 0, 0},
                                         PercentCase{-1, 2500, 0, 0}));

TEST_F(Progress, ReportCarriesTheItemAndTheCancelState) {
    item.Cancel = true;
    Chunk(1001, 1000, 4000);
    ASSERT_EQ(owner.reports.size(), 1u);
    const Report& report = owner.reports[0];
    EXPECT_EQ(report.series, QStringLiteral("QV series"));
    EXPECT_EQ(report.model, QStringLiteral("QV-100"));
    EXPECT_EQ(report.hwVer, QStringLiteral("2"));
    EXPECT_EQ(report.fwVer, QStringLiteral("1.2.3"));
    EXPECT_EQ(report.path, QStringLiteral("/tmp/qv.bin"));
    // While the download is running, the reported state is 0.
    EXPECT_EQ(report.state, 0);
    EXPECT_EQ(report.secondsLeft, 4u);  // 4,000 bytes at 1,000 bytes per 1.001 s
    // With Cancel set on the item, the report says it is cancelled.
    EXPECT_FALSE(report.notCancelled);
}

TEST_F(Progress, LastChunkOfTheLastImageIsNotReported) {
    // Nothing remains here and LaterBytes is 0, so the image is finished and no report is made.
    Chunk(5000, 1000, 0);
    EXPECT_TRUE(owner.reports.empty());
    sink.LaterBytes = 20000;  // more images follow: it is
    Chunk(5000, 1000, 0);
    EXPECT_EQ(owner.reports.size(), 1u);
}

TEST_F(Progress, ElapsedTimeSurvivesTheTickCountWrapping) {
    clock.Set(0xFFFFFF00u);
    sink.OnStart();
    clock.Set(0x100000000ull + 800);  // 1,055 ms later by the wrap rule
    sink.OnProgress(1000, 4000);
    // One report means the sink measured the time across the wrap as just over a second, not as a
    // huge or negative span.
    EXPECT_EQ(owner.reports.size(), 1u);
}

}  // namespace
