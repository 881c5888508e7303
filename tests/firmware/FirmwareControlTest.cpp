// The firmware control: series requests, selections, stopping, and the disk-space monitor.
#include <QDateTime>
#include <QFileInfo>
#include <future>
#include <thread>

#include "StoreTestSupport.h"
#include "firmware/DownloadManager.h"
#include "firmware/DownloadStates.h"
#include "firmware/FirmwareControl.h"
#include "platform/Clock.h"

namespace {

const QString A = QStringLiteral("A");
const QString M = QStringLiteral("M");
const QString H = QStringLiteral("H");
constexpr uint64_t MIB = 1024 * 1024;

// Virtual time that advances by exactly what is slept; each sleep yields briefly for real.
class StepClock : public IClock {
public:
    uint64_t TickMs() override { return now; }
    void SleepMs(uint32_t ms) override {
        now += ms;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    QDateTime LocalNow() override { return QDateTime::currentDateTime(); }
    std::atomic<uint64_t> now{0};
};

class FirmwareControlTest : public StoreFixture {
protected:
    void SetUp() override {
        Make(QStringLiteral("http://fw.test"));
        downloads = std::make_unique<DownloadManager>(transport, clock, offline);
        control = std::make_unique<FirmwareControl>(disk, clock);
        control->SetDownloadManager(downloads.get());
        control->SetFirmwareManager(manager.get());
        downloads->SetFirmwareControl(control.get());
        downloads->AddListener(&view);
        control->AddView(&view);
    }
    void TearDown() override {
        control->Stop();
        StopAllAndWait();
        control.reset();
        downloads.reset();
    }
    // Stopping is a request; this waits for its reported end.
    void StopAllAndWait() {
        std::promise<void> ended;
        control->StopAll([&] { ended.set_value(); });
        ended.get_future().wait();
    }
    // Series A: a stored, verified image and a record whose image is still missing.
    void StoreOneOfTwo() {
        storedMd5 = PutImage(QStringLiteral("a.bin"), "stored");
        PutStore({StoreLine(A, 1, M, QStringLiteral("M1"), H, QStringLiteral("1"),
                            QStringLiteral("a.bin"), storedMd5, 6)});
        LoadAndWait();
        ASSERT_TRUE(Merge({Entry(A, M, QStringLiteral("M1"), H, QStringLiteral("1"),
                                 QStringLiteral("a.bin"), storedMd5, 6),
                           Entry(A, M, QStringLiteral("M2"), H, QStringLiteral("1"),
                                 QStringLiteral("b.bin"), Md5Hex("fresh"), 5),
                           Entry(A, M, QStringLiteral("M3"), H, QStringLiteral("1"),
                                 QStringLiteral("b.bin"), Md5Hex("fresh"), 5)}));
        view.Clear();
    }

    void RequestAfterChange(const QByteArray& body, const QStringList& attempts);

    ScaledClock clock{1000.0};
    std::atomic<bool> offline{false};
    FakeDiskSpace disk;
    std::unique_ptr<DownloadManager> downloads;
    std::unique_ptr<FirmwareControl> control;
    QString storedMd5;
};

TEST_F(FirmwareControlTest, CompleteSeriesQueuesNothingAndConfirmsItsImages) {
    storedMd5 = PutImage(QStringLiteral("a.bin"), "stored");
    PutStore(
        {StoreLine(A, 1, M, M, H, QStringLiteral("1"), QStringLiteral("a.bin"), storedMd5, 6)});
    LoadAndWait();
    QFile::remove(dir.File(QStringLiteral("firmware.xml")));
    view.Clear();

    control->DownloadSeries(A);
    EXPECT_EQ(view.Events(), QStringList({QStringLiteral("Requested A 1")}));
    EXPECT_TRUE(downloads->QueuedJobs().isEmpty());
    EXPECT_TRUE(downloads->RunningJobs().isEmpty());
    // The image was confirmed: the store is written again (by the manager's save thread) and
    // its path counts as done.
    manager->WaitForSaves();
    EXPECT_TRUE(HasFile(QStringLiteral("firmware.xml")));
    EXPECT_FALSE(downloads->AddDownload(A, M, H, QStringLiteral("1"), QString(),
                                        dir.File(QStringLiteral("a.bin")), storedMd5, 6, 6));
}

// A stored image rewritten with `body` after the check took its digest, then its series
// requested: the request reads no image and queues it; the worker hashes it and fetches it only
// when it is not the right one.
void FirmwareControlTest::RequestAfterChange(const QByteArray& body, const QStringList& attempts) {
    storedMd5 = PutImage(QStringLiteral("a.bin"), "stored");
    PutStore(
        {StoreLine(A, 1, M, M, H, QStringLiteral("1"), QStringLiteral("a.bin"), storedMd5, 6)});
    LoadAndWait();
    transport.SetDefault(QStringLiteral("http://fw.test/a.bin"), {0, "stored", false});
    const QString path = dir.File(QStringLiteral("a.bin"));
    const QDateTime later = QFileInfo(path).lastModified().addSecs(10);
    ASSERT_TRUE(WriteFile(path, ImageFile(body)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(later, QFileDevice::FileModificationTime));
    file.close();
    view.Clear();

    control->DownloadSeries(A);
    ASSERT_TRUE(view.WaitFor(QStringLiteral("AllDone")));
    EXPECT_EQ(view.Outcomes(),
              QStringList({QStringLiteral("Requested A 0"), QStringLiteral("Progress A 1 0 100"),
                           QStringLiteral("Progress A 2 0 100"), QStringLiteral("AllDone")}));
    EXPECT_EQ(transport.Attempts(), attempts);
    EXPECT_EQ(ReadFile(path), ImageFile("stored"));
    // The download handed its verdict over: the next question needs no hashing.
    EXPECT_FALSE(manager->NeedsDownload(A, 0, FirmwareManager::Hashing::KnownOnly));
}

TEST_F(FirmwareControlTest, ImageTouchedSinceItsDigestIsTakenWithoutATransfer) {
    RequestAfterChange("stored", {});
}

TEST_F(FirmwareControlTest, ImageChangedSinceItsDigestIsFetchedAgain) {
    RequestAfterChange("STORED", {QStringLiteral("http://fw.test/a.bin")});
}

TEST_F(FirmwareControlTest, MissingImageIsDownloadedVerifiedAndAdopted) {
    StoreOneOfTwo();
    transport.SetDefault(QStringLiteral("http://fw.test/b.bin"), {0, "fresh", false});

    control->DownloadSeries(A);
    ASSERT_TRUE(view.WaitFor(QStringLiteral("AllDone")));
    EXPECT_EQ(view.Outcomes(),
              QStringList({QStringLiteral("Requested A 0"), QStringLiteral("Progress A 1 0 100"),
                           QStringLiteral("Progress A 2 0 100"), QStringLiteral("AllDone")}));
    // One job, one item (the image shared by M2 and M3), sized as the whole series.
    EXPECT_EQ(transport.AttemptSizes(), QStringList({QStringLiteral("http://fw.test/b.bin 0 11")}));
    for (int i = 1; i < 3; ++i) EXPECT_EQ(Record(A, i)->StoredFilename, QStringLiteral("b.bin"));
    manager->WaitForSaves();
    EXPECT_TRUE(ReadFile(dir.File(QStringLiteral("firmware.xml"))).contains("Filename=\"b.bin\""));
    EXPECT_FALSE(manager->SeriesNeedsDownload(A));
}

TEST_F(FirmwareControlTest, RequestForARunningSeriesAddsNothing) {
    StoreOneOfTwo();
    transport.SetDefault(QStringLiteral("http://fw.test/b.bin"), {0, "fresh", true});
    control->DownloadSeries(A);
    for (int i = 0; i < 5000 && transport.HeldNow() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(transport.HeldNow(), 1);
    control->DownloadSeries(A);
    EXPECT_EQ(view.Outcomes(),
              QStringList({QStringLiteral("Requested A 0"), QStringLiteral("Requested A 0")}));
    EXPECT_EQ(downloads->RunningJobs(), QStringList({A}));
    EXPECT_TRUE(downloads->QueuedJobs().isEmpty());

    StopAllAndWait();
    EXPECT_EQ(downloads->RunningCount(), 0);
    EXPECT_EQ(view.Count(QStringLiteral("Progress A 4 0 100")), 1);
}

// A server stalled mid-image: the stop returns at once, and its end is reported only after the
// job's own final report, when the stalled transfer has given up.
TEST_F(FirmwareControlTest, StopsReturnAtOnceAndReportTheirEndAfterTheJobs) {
    StoreOneOfTwo();
    for (const bool all : {true, false}) {
        SCOPED_TRACE(all ? "StopAll" : "CancelSeries");
        view.Clear();
        FakeTransport::Outcome stalled{0, "fresh", true};
        stalled.ignoreCancel = true;
        transport.Script(QStringLiteral("http://fw.test/b.bin"), {stalled});
        control->DownloadSeries(A);
        for (int i = 0; i < 5000 && transport.HeldNow() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(transport.HeldNow(), 1);

        std::promise<int> ended;  // the job-end reports seen when the stop's end came
        const auto reportEnd = [&] {
            ended.set_value(view.Count(QStringLiteral("Progress A 4 0 100")));
        };
        if (all)
            control->StopAll(reportEnd);
        else
            control->CancelSeries(A, reportEnd);
        std::future<int> end = ended.get_future();
        EXPECT_EQ(end.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        EXPECT_EQ(downloads->RunningJobs(), QStringList({A}));
        transport.ReleaseHeld();
        EXPECT_EQ(end.get(), 1);
        EXPECT_EQ(downloads->RunningCount(), 0);
        transport.ResetHeld();
    }
}

TEST_F(FirmwareControlTest, DownloadSelectedTakesStoreSeriesInStoreOrder) {
    ASSERT_TRUE(Merge({Entry(QStringLiteral("S1"), M, M, H, QStringLiteral("1"),
                             QStringLiteral("1.bin"), QString(), 1),
                       Entry(QStringLiteral("S2"), M, M, H, QStringLiteral("1"),
                             QStringLiteral("2.bin"), QString(), 1),
                       Entry(QStringLiteral("S3"), M, M, H, QStringLiteral("1"),
                             QStringLiteral("3.bin"), QString(), 1)}));
    view.Clear();
    control->AddSelection(QStringLiteral("S3"));
    control->AddSelection(QStringLiteral("Unknown"));
    control->AddSelection(QStringLiteral("S1"));
    control->AddSelection(QStringLiteral("S1"));
    for (const char* name : {"1.bin", "3.bin"})
        transport.SetDefault(QStringLiteral("http://fw.test/") + QLatin1StringView(name),
                             {0, "x", true});
    control->DownloadSelected();
    EXPECT_EQ(view.Outcomes(),
              QStringList({QStringLiteral("Requested S1 0"), QStringLiteral("Requested S3 0")}));
    for (int i = 0; i < 5000 && transport.HeldNow() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(downloads->RunningJobs(), QStringList({QStringLiteral("S1"), QStringLiteral("S3")}));
}

TEST_F(FirmwareControlTest, DiskFullIsRaisedOncePerDropWhileAJobRuns) {
    disk.Set(400 * MIB);
    control->CheckDiskSpace();  // no job runs: no balloon
    EXPECT_EQ(view.Count(QStringLiteral("DiskFull")), 0);
    EXPECT_EQ(disk.Queried().last(), manager->StorageFolder());

    StoreOneOfTwo();
    transport.SetDefault(QStringLiteral("http://fw.test/b.bin"), {0, "fresh", true});
    struct Step {
        std::optional<uint64_t> free;
        int diskFullSoFar;
    };
    const Step steps[] = {
        {600 * MIB, 0},     {400 * MIB, 1},  // drop: once
        {400 * MIB, 1},                      // still low: nothing more
        {std::nullopt, 1},                   // a failed query counts as enough space
        {500 * MIB - 1, 2},                  // dropped again
        {500 * MIB, 2},                      // the limit itself is enough
        {100 * MIB, 3},
    };
    int stops = 0;
    for (const Step& step : steps) {
        // A job runs at every check: a new request after each stop for lack of space.
        if (transport.HeldNow() == 0) {
            control->DownloadSeries(A);
            for (int i = 0; i < 5000 && transport.HeldNow() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(transport.HeldNow(), 1);
        }
        disk.Set(step.free);
        control->CheckDiskSpace();
        EXPECT_EQ(view.Count(QStringLiteral("DiskFull")), step.diskFullSoFar);
        if (step.free && *step.free < FirmwareControl::MIN_FREE_BYTES) {
            // The running transfer stops after its current chunk.
            ASSERT_TRUE(view.WaitFor(QStringLiteral("Progress A 16 0 100"), ++stops));
            for (int i = 0; i < 5000 && downloads->RunningCount() > 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(downloads->RunningCount(), 0);
        }
    }
}

TEST_F(FirmwareControlTest, MonitorChecksEvery30SecondsAndEndsWithin100MsOfStop) {
    StepClock steps;
    auto monitor = std::make_unique<FirmwareControl>(disk, steps);
    monitor->SetDownloadManager(downloads.get());
    monitor->SetFirmwareManager(manager.get());
    monitor->StartDiskMonitor();
    for (int i = 0; i < 20000 && disk.Queried().size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(disk.Queried().size(), 3);
    monitor->Stop();
    const uint64_t stoppedAt = steps.now;
    monitor.reset();  // joins the monitor thread
    EXPECT_LE(steps.now - stoppedAt, 100u);
    EXPECT_GE(stoppedAt, 2u * 30000u);
}

}  // namespace
