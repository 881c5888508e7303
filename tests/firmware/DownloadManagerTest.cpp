// The download queue: jobs per series, at most five workers, attempts, outcomes and cancels.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <memory>

#include "FirmwareFakes.h"
#include "firmware/DownloadManager.h"
#include "firmware/DownloadStates.h"
#include "net/ResultCodes.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

namespace {

// Records what reaches the firmware control.
class RecordingClient : public IDownloadClient {
public:
    // Worker threads may call this while the test reads Adopted, hence the lock; each entry is
    // "series filename", e.g. "S a.bin".
    void OnItemDownloaded(const QString& series, const QString&, const QString&, const QString&,
                          const QString& localPath) override {
        std::lock_guard guard(lock);
        adopted.append(series + QLatin1Char(' ') + QFileInfo(localPath).fileName());
    }
    // Only the series named in complete counts as complete; the offline cancel test uses this.
    bool IsSeriesComplete(const QString& series) override { return series == complete; }
    QStringList Md5sOfImage(const QString&) override { return {}; }
    QStringList Adopted() {
        std::lock_guard guard(lock);
        return adopted;
    }
    std::mutex lock;
    QStringList adopted;
    QString complete;
};

class DownloadManagerTest : public ::testing::Test {
protected:
    // A fresh manager per test, with the listener and the firmware control attached before any job
    // is queued.
    void SetUp() override {
        manager = std::make_unique<DownloadManager>(transport, clock, offline);
        manager->AddListener(&view);
        manager->SetFirmwareControl(&client);
    }
    QString Url(const QString& name) const { return QStringLiteral("http://fw.test/") + name; }
    QString Path(const QString& name) const { return dir.File(name); }
    // Queues one image of a series; its body is `body` and its MD5 matches it.
    bool Add(const QString& series, const QString& name, const QByteArray& body = "body",
             int32_t size = 4, int32_t jobBytes = 100) {
        return manager->AddDownload(series, QStringLiteral("M"), QStringLiteral("H"),
                                    QStringLiteral("1"), Url(name), Path(name), Md5Hex(body), size,
                                    jobBytes);
    }
    // The default outcome answers any attempt not covered by a script: result 0, this body, not
    // held.
    void Serve(const QString& name, const QByteArray& body) {
        transport.SetDefault(Url(name), {0, body, false});
    }
    // A held transfer blocks until ReleaseHeld, letting the test observe workers that are still
    // running.
    void Hold(const QString& name) { transport.SetDefault(Url(name), {0, "body", true}); }
    bool WaitIdle() {
        for (int i = 0; i < 10000 && manager->RunningCount() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return manager->RunningCount() == 0;
    }
    // Succeeds only when exactly count transfers are held; more than count also fails.
    bool WaitHeld(int count) {
        for (int i = 0; i < 10000 && transport.HeldNow() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return transport.HeldNow() == count;
    }

    // Series A and B both want "shared.bin"; the first transfer of it ends as `first` says, once
    // released; any later one serves the image.
    void StartSharedImage(FakeTransport::Outcome first) {
        transport.Script(Url(QStringLiteral("shared.bin")), {first});
        Serve(QStringLiteral("shared.bin"), "body");
        ASSERT_TRUE(Add(QStringLiteral("A"), QStringLiteral("shared.bin")));
        ASSERT_TRUE(Add(QStringLiteral("B"), QStringLiteral("shared.bin")));
        manager->StartQueued();
        ASSERT_TRUE(WaitHeld(1));
    }

    TempDir dir;
    FakeTransport transport;
    ScaledClock clock{1000.0};  // the 5-second retry wait takes 5 ms
    // Atomic because the manager may read it from worker threads while the test thread sets it.
    std::atomic<bool> offline{false};
    RecordingView view;
    RecordingClient client;
    std::unique_ptr<DownloadManager> manager;
};

TEST_F(DownloadManagerTest, TwoImagesOfASeriesMakeOneJobFetchedInOrder) {
    Serve(QStringLiteral("a.bin"), "body");
    Serve(QStringLiteral("b.bin"), "body");
    EXPECT_TRUE(Add(QStringLiteral("S"), QStringLiteral("a.bin")));
    EXPECT_TRUE(Add(QStringLiteral("S"), QStringLiteral("b.bin")));
    EXPECT_TRUE(Add(QStringLiteral("S"), QStringLiteral("b.bin")));  // same path: no second item
    // Both images of S form one job.
    EXPECT_EQ(manager->QueuedJobs(), QStringList({QStringLiteral("S")}));
    EXPECT_TRUE(transport.Attempts().isEmpty());  // nothing starts before StartQueued

    manager->StartQueued();
    ASSERT_TRUE(view.WaitFor(QStringLiteral("AllDone")));
    EXPECT_EQ(transport.Attempts(),
              QStringList({Url(QStringLiteral("a.bin")), Url(QStringLiteral("b.bin"))}));
    // Each verified image reports code 1, the job's end reports 2, and AllDone follows.
    EXPECT_EQ(
        view.Outcomes(),
        QStringList({QStringLiteral("Progress S 1 0 100"), QStringLiteral("Progress S 1 0 100"),
                     QStringLiteral("Progress S 2 0 100"), QStringLiteral("AllDone")}));
    EXPECT_EQ(client.Adopted(),
              QStringList({QStringLiteral("S a.bin"), QStringLiteral("S b.bin")}));
    // A verified path is not queued again in this run.
    EXPECT_FALSE(Add(QStringLiteral("S"), QStringLiteral("a.bin")));
    // A path marked completed cannot be queued by any series, not only by the one that fetched it.
    manager->AddCompletedPath(Path(QStringLiteral("c.bin")));
    EXPECT_FALSE(Add(QStringLiteral("T"), QStringLiteral("c.bin")));
}

TEST_F(DownloadManagerTest, SevenSeriesRunFiveAtATime) {
    for (int i = 0; i < 7; ++i) {
        const QString name = QStringLiteral("s%1.bin").arg(i);
        Hold(name);
        ASSERT_TRUE(Add(QStringLiteral("S%1").arg(i), name));
    }
    manager->StartQueued();
    // Exactly five transfers held, so the sixth and seventh series wait in the queue.
    ASSERT_TRUE(WaitHeld(5));
    EXPECT_EQ(manager->RunningCount(), 5);
    EXPECT_EQ(manager->QueuedJobs(), QStringList({QStringLiteral("S5"), QStringLiteral("S6")}));
    // An image of a running series adds nothing and still counts as covered.
    EXPECT_TRUE(Add(QStringLiteral("S0"), QStringLiteral("extra.bin")));

    // Cancelling the running S0 reports code 4 and frees a slot, which S5 takes, so five are held
    // again.
    manager->CancelSeries(QStringLiteral("S0"));
    ASSERT_TRUE(view.WaitFor(QStringLiteral("Progress S0 4 0 100")));
    ASSERT_TRUE(WaitHeld(5));  // S5 took the free slot
    EXPECT_EQ(manager->QueuedJobs(), QStringList({QStringLiteral("S6")}));

    transport.ReleaseHeld();
    ASSERT_TRUE(view.WaitFor(QStringLiteral("AllDone")));
    ASSERT_TRUE(WaitIdle());
    // Never more than five transfers at once; each of S1 to S6 ends exactly once with code 2,
    // while S0 ended with 4.
    EXPECT_EQ(transport.MaxHeld(), 5);
    EXPECT_FALSE(transport.Attempts().contains(Url(QStringLiteral("extra.bin"))));
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(view.Count(QStringLiteral("Progress S%1 2 0 100").arg(i)), 1) << i;
}

TEST_F(DownloadManagerTest, OtherFailuresAreRetriedUntilCancelled) {
    // Every attempt on a.bin fails, so the job keeps retrying it after the clock's retry wait and
    // never reaches b.bin; only the cancel ends S.
    transport.Script(Url(QStringLiteral("a.bin")), {{-101, {}, false}, {-1, {}, false}});
    transport.SetDefault(Url(QStringLiteral("a.bin")), {-101, {}, false});
    Serve(QStringLiteral("b.bin"), "body");
    Add(QStringLiteral("S"), QStringLiteral("a.bin"));
    Add(QStringLiteral("S"), QStringLiteral("b.bin"));
    manager->StartQueued();
    for (int i = 0; i < 10000 && transport.Attempts().size() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    manager->CancelSeries(QStringLiteral("S"));
    ASSERT_TRUE(view.WaitFor(QStringLiteral("Progress S 4 0 100")));
    ASSERT_TRUE(WaitIdle());
    const QStringList attempts = transport.Attempts();
    EXPECT_GE(attempts.size(), 4);
    EXPECT_FALSE(attempts.contains(Url(QStringLiteral("b.bin"))));  // never got past the 404
    // The cancelled job reports code 4 and no AllDone.
    EXPECT_EQ(view.Count(QStringLiteral("AllDone")), 0);
}

TEST_F(DownloadManagerTest, OutcomesOfAnAttempt) {
    struct Case {
        const char* name;
        int result;
        QByteArray served;  // body written on success
        QStringList expected;
        bool fileKept;
        // When set, the transport reports this digest of what it wrote, and that digest decides
        // the outcome instead of the served body.
        QString received{};  // the digest of what the transfer wrote, when it reports one
    };
    const Case cases[] = {
        {"verified", 0, "body", {"Progress S 1 0 100", "Progress S 2 0 100", "AllDone"}, true},
        {"md5 mismatch", 0, "tampered", {"Progress S 2 0 100", "AllDone"}, false},
        // The digest taken while writing decides; the file is not read back.
        {"written whole", 0, "tampered",
         {"Progress S 1 0 100", "Progress S 2 0 100", "AllDone"}, true, Md5Hex("body")},
        {"written whole, wrong", 0, "body", {"Progress S 2 0 100", "AllDone"}, false,
         Md5Hex("tampered")},
        {"cannot write", HTTP_WRITE_FAILED, {}, {"Progress S 2 0 100", "AllDone"}, false},
        {"name not resolved",
         -7,
         {},
         {"Progress S 8 0 100", "Progress S 2 0 100", "AllDone"},
         false},
        {"cannot connect", -8, {}, {"Progress S 8 0 100", "Progress S 2 0 100", "AllDone"}, false},
        {"timeout", -2, {}, {"Progress S 8 0 100", "Progress S 2 0 100", "AllDone"}, false},
        {"no space", -9, {}, {"Progress S 16 0 100", "Progress S 2 0 100", "AllDone"}, false},
    };
    // Attempts accumulate across cases, so each case uses its own image name; its single count
    // stays meaningful.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.Clear();
        const QString name = QStringLiteral("%1.bin").arg(c.name);
        FakeTransport::Outcome outcome{c.result, c.served, false};
        outcome.receivedMd5 = c.received;
        transport.Script(Url(name), {outcome});
        Serve(QStringLiteral("next.bin"), "next");
        ASSERT_TRUE(Add(QStringLiteral("S"), name));
        // The follow-up image gets a path per case, because a path verified in an earlier case
        // would be refused.
        ASSERT_TRUE(manager->AddDownload(
            QStringLiteral("S"), QString(), QString(), QString(), Url(QStringLiteral("next.bin")),
            Path(QStringLiteral("next-%1").arg(name)), Md5Hex("next"), 4, 8));
        manager->StartQueued();
        ASSERT_TRUE(view.WaitFor(QStringLiteral("AllDone")));
        QStringList expected = c.expected;
        // Every outcome is followed by the next image, which is verified.
        expected.insert(expected.size() - 2, QStringLiteral("Progress S 1 0 100"));
        EXPECT_EQ(view.Outcomes(), expected);
        // Only a verified image is kept on disk; every failure outcome leaves no file behind.
        EXPECT_EQ(QFileInfo::exists(Path(name)), c.fileKept);
        // Each of these failures is tried once; the job then moves on to the next image instead of
        // retrying as in the previous test.
        EXPECT_EQ(transport.Attempts().count(Url(name)), 1);  // never tried again by the job
    }
}

TEST_F(DownloadManagerTest, SeriesTickedAgainWhileItsCancelledJobWindsDown) {
    // After cancel, this transfer takes 300 ms to end, which gives time to queue the series again.
    FakeTransport::Outcome slowToStop{0, "body", true};
    slowToStop.windDownMs = 300;
    transport.Script(Url(QStringLiteral("a.bin")), {slowToStop});
    Serve(QStringLiteral("a.bin"), "body");
    ASSERT_TRUE(Add(QStringLiteral("S"), QStringLiteral("a.bin")));
    manager->StartQueued();
    ASSERT_TRUE(WaitHeld(1));
    manager->CancelSeries(QStringLiteral("S"));
    // Ticked again before the cancelled transfer has ended: queued behind it, not lost.
    ASSERT_TRUE(Add(QStringLiteral("S"), QStringLiteral("a.bin")));
    EXPECT_EQ(manager->QueuedJobs(), QStringList({QStringLiteral("S")}));
    manager->StartQueued();
    EXPECT_EQ(manager->RunningCount(), 1) << "the new job waits for the old one";
    // The job's end is reported before the manager counts it out; the last notice comes after.
    ASSERT_TRUE(view.WaitFor(QStringLiteral("AllDone")));
    ASSERT_TRUE(WaitIdle());
    // The old job reports its cancel first, then the new job verifies the image and ends; the two
    // transfers of a.bin never overlapped.
    EXPECT_EQ(view.Outcomes(),
              QStringList({QStringLiteral("Progress S 4 0 100"), QStringLiteral("Progress S 1 0 100"),
                           QStringLiteral("Progress S 2 0 100"), QStringLiteral("AllDone")}));
    EXPECT_EQ(transport.Attempts().size(), 2);
    EXPECT_EQ(transport.MaxConcurrent(), 1);
}

TEST_F(DownloadManagerTest, SeriesSharingAnImageFetchItOnce) {
    // Two running workers but one attempt: the second series waits for the image rather than
    // fetching it.
    ASSERT_NO_FATAL_FAILURE(StartSharedImage({0, "body", true}));
    EXPECT_EQ(manager->RunningCount(), 2);
    // B's worker waits for the file instead of opening it a second time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(transport.Attempts().size(), 1);
    transport.ReleaseHeld();
    ASSERT_TRUE(view.WaitFor(QStringLiteral("AllDone")));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(transport.Attempts().size(), 1);
    EXPECT_EQ(transport.MaxConcurrent(), 1);
    QStringList adopted = client.Adopted();
    adopted.sort();
    EXPECT_EQ(adopted, QStringList({QStringLiteral("A shared.bin"), QStringLiteral("B shared.bin")}));
    // Both series adopt the image, and B reports it verified exactly once.
    EXPECT_EQ(view.Count(QStringLiteral("Progress B 1 0 100")), 1);
}

TEST_F(DownloadManagerTest, SeriesWaitingForASharedImageTakesOverWhenItFails) {
    // The first transfer fails after release; the waiting series then makes the second attempt and
    // is served the image, so only one series adopts it.
    ASSERT_NO_FATAL_FAILURE(StartSharedImage({HTTP_CANNOT_CONNECT, {}, true}));
    transport.ReleaseHeld();
    ASSERT_TRUE(view.WaitFor(QStringLiteral("AllDone")));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(transport.Attempts().size(), 2);
    EXPECT_EQ(transport.MaxConcurrent(), 1);
    EXPECT_EQ(client.Adopted().size(), 1);
}

TEST_F(DownloadManagerTest, CancelEndsASeriesWaitingForASharedImageAtOnce) {
    // A writes the image (held), then B comes for it and waits.
    transport.Script(Url(QStringLiteral("shared.bin")), {{0, "body", true}});
    Serve(QStringLiteral("shared.bin"), "body");
    ASSERT_TRUE(Add(QStringLiteral("A"), QStringLiteral("shared.bin")));
    manager->StartQueued();
    ASSERT_TRUE(WaitHeld(1));
    ASSERT_TRUE(Add(QStringLiteral("B"), QStringLiteral("shared.bin")));
    manager->StartQueued();
    // Polls until B is seen waiting for A's image.
    for (int i = 0; i < 10000 && manager->WaitingForImages() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(manager->WaitingForImages(), 1);
    manager->CancelSeries(QStringLiteral("B"));
    // B ends while A's transfer of the image is still held.
    ASSERT_TRUE(view.WaitFor(QStringLiteral("Progress B 4 0 100"), 1, std::chrono::seconds(5)));
    EXPECT_EQ(transport.HeldNow(), 1);
    EXPECT_EQ(transport.Attempts().size(), 1u);
    transport.ReleaseHeld();
    ASSERT_TRUE(view.WaitFor(QStringLiteral("AllDone")));
    EXPECT_EQ(client.Adopted(), QStringList({QStringLiteral("A shared.bin")}));
}

TEST_F(DownloadManagerTest, CancelOfQueuedAndOfflineSeries) {
    // Cancelling a queued job reports code 4 at once, on the calling thread, with no transfer
    // started.
    Add(QStringLiteral("Q"), QStringLiteral("q.bin"));
    manager->CancelSeries(QStringLiteral("Q"));
    EXPECT_EQ(view.Events(), QStringList({QStringLiteral("Progress Q 4 0 100")}));
    EXPECT_TRUE(manager->QueuedJobs().isEmpty());

    offline = true;
    client.complete = QStringLiteral("Done");
    view.Clear();
    // A series with no job reports 2 when the client says it is complete and 4 otherwise.
    manager->CancelSeries(QStringLiteral("Done"));
    manager->CancelSeries(QStringLiteral("Missing"));
    EXPECT_EQ(view.Events(), QStringList({QStringLiteral("Progress Done 2 0 100"),
                                          QStringLiteral("Progress Missing 4 0 100")}));

    view.Clear();
    Add(QStringLiteral("X"), QStringLiteral("x.bin"));
    Add(QStringLiteral("Y"), QStringLiteral("y.bin"));
    // Each queued series reports 4, followed by one StatesRefresh.
    manager->CancelAll();
    EXPECT_EQ(view.Events(),
              QStringList({QStringLiteral("Progress X 4 0 100"),
                           QStringLiteral("Progress Y 4 0 100"), QStringLiteral("StatesRefresh")}));
    EXPECT_TRUE(transport.Attempts().isEmpty());
}

TEST_F(DownloadManagerTest, NoSpaceStopsRunningAndQueuedTransfers) {
    for (int i = 0; i < 6; ++i) {
        Hold(QStringLiteral("s%1.bin").arg(i));
        Add(QStringLiteral("S%1").arg(i), QStringLiteral("s%1.bin").arg(i));
    }
    manager->StartQueued();
    ASSERT_TRUE(WaitHeld(5));
    // Losing space ends the five running transfers with 16, and the queued sixth, started without
    // space, stops with 16 too.
    manager->SetSpaceAvailable(false);
    // All five end with no space; the queued sixth starts without space and stops at once.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(view.WaitFor(QStringLiteral("Progress S%1 16 0 100").arg(i))) << i;
    ASSERT_TRUE(view.WaitFor(QStringLiteral("AllDone")));
}

TEST_F(DownloadManagerTest, VerifyImageStreamsAndIgnoresLetterCase) {
    // Just over 3 MiB and not a round size, so verifying it reads the file in more than one piece.
    const QByteArray body(3 * 1024 * 1024 + 17, 'x');
    WriteFile(Path(QStringLiteral("big.bin")), ImageFile(body));
    EXPECT_TRUE(manager->VerifyImage(Path(QStringLiteral("big.bin")), Md5Hex(body)));
    EXPECT_TRUE(manager->VerifyImage(Path(QStringLiteral("big.bin")), Md5Hex(body).toUpper()));
    EXPECT_FALSE(manager->VerifyImage(Path(QStringLiteral("big.bin")), Md5Hex("other")));
    EXPECT_FALSE(manager->VerifyImage(Path(QStringLiteral("missing.bin")), Md5Hex(body)));
    WriteFile(Path(QStringLiteral("tiny.bin")), "ab");
    // Two bytes written without ImageFile match the digest of an empty body.
    EXPECT_TRUE(manager->VerifyImage(Path(QStringLiteral("tiny.bin")), Md5Hex(QByteArray())));
}

TEST_F(DownloadManagerTest, DestructionCancelsAndWaitsForWorkers) {
    Hold(QStringLiteral("a.bin"));
    Add(QStringLiteral("A"), QStringLiteral("a.bin"));
    Add(QStringLiteral("B"), QStringLiteral("b.bin"));
    manager->StartQueued();
    ASSERT_TRUE(WaitHeld(1));
    // Listeners are removed first so teardown sends no notices; reset returns only after the held
    // transfer of A has stopped and queued B has ended.
    manager->ClearListeners();
    manager.reset();  // returns only once both workers have ended
    EXPECT_EQ(transport.HeldNow(), 0);
    EXPECT_TRUE(view.Events().isEmpty());
}

}  // namespace
