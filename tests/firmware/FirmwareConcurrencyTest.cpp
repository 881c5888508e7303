// Several series downloading at once while requests, cancels, disk-full flips and catalogue
// checks come from other threads. Also run under ThreadSanitizer (ctest label "concurrency").
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRandomGenerator>
#include <thread>

#include "FirmwareLibrary.h"
#include "FirmwareServer.h"
#include "firmware/DownloadStates.h"
#include "support/TempDir.h"

namespace {

// Seven series with two images each gives the server fixture fourteen images.
constexpr int SERIES = 7;
constexpr uint64_t MIB = 1024 * 1024;

QString SeriesName(int i) { return QStringLiteral("S%1").arg(i); }

TEST(FirmwareConcurrencyTest, QueueStaysConsistentUnderConcurrentCalls) {
    TempDir dir;
    FakeTransport transport;
    ScaledClock clock(1000.0);
    std::atomic<bool> offline{false};
    RecordingView view;
    DownloadManager manager(transport, clock, offline);
    manager.AddListener(&view);
    const auto url = [](int series, int item) {
        return QStringLiteral("http://fw.test/%1-%2.bin").arg(series).arg(item);
    };
    // Twenty series with two URLs each; the series where s % 4 == 3 (3, 7, 11, 15, 19) answer
    // -101, and the rest return "body" after a 1 ms real delay (the fourth Outcome field is
    // delayMs).
    for (int s = 0; s < 20; ++s)
        for (int i = 0; i < 2; ++i)
            transport.SetDefault(url(s, i), {s % 4 == 3 ? -101 : 0, "body", false, 1});

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // Returns whether AddDownload took the item; the expected digest is that of "body", so any
    // served image verifies.
    const auto add = [&](int s, int i) {
        return manager.AddDownload(
            SeriesName(s), QStringLiteral("M"), QStringLiteral("H"), QStringLiteral("1"), url(s, i),
            dir.File(QStringLiteral("%1-%2.bin").arg(s).arg(i)), Md5Hex("body"), 4, 8);
    };
    // Polls in 1 ms steps, at most 20000 times, and returns false instead of hanging when jobs
    // never drain.
    const auto waitIdle = [&] {
        for (int i = 0; i < 20000 && manager.RunningCount() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return manager.RunningCount() == 0;
    };
    // Runs 200 rounds, so each of the 20 series is requested ten times; it ignores stop, so it
    // always runs to its end.
    threads.emplace_back([&] {  // the page requesting series
        for (int round = 0; round < 200; ++round) {
            add(round % 20, 0);
            add(round % 20, 1);
            manager.StartQueued();
        }
    });
    threads.emplace_back([&] {  // the page unticking series
        // Every thread but the first also quits at the first round after stop is set.
        for (int round = 0; round < 300 && !stop; ++round) {
            manager.CancelSeries(SeriesName(round % 20));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    threads.emplace_back([&] {  // the disk monitor
        for (int round = 0; round < 300 && !stop; ++round) {
            // Space is withdrawn on every third round (0, 3, 6, ...) and restored on the next, so
            // running transfers keep losing and regaining their space flag.
            manager.SetSpaceAvailable(round % 3 != 0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    threads.emplace_back([&] {  // the main controller watching
        for (int round = 0; round < 300 && !stop; ++round) {
            // Checks the cap through both the count and the job list while the other threads
            // change the queue.
            EXPECT_LE(manager.RunningCount(), DownloadManager::MAX_RUNNING_JOBS);
            EXPECT_LE(manager.RunningJobs().size(), DownloadManager::MAX_RUNNING_JOBS);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    threads[0].join();
    // Set only after the requester has finished, so cancels, space flips and checks overlap the
    // whole request phase.
    stop = true;
    for (size_t i = 1; i < threads.size(); ++i) threads[i].join();
    // Clears whatever the disturbed phase left; both the running and the queued lists must then be
    // empty.
    manager.CancelAll();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(manager.RunningJobs().isEmpty());
    EXPECT_TRUE(manager.QueuedJobs().isEmpty());

    // Afterwards the queue works normally: every servable image gets verified exactly once.
    manager.SetSpaceAvailable(true);
    for (int s = 0; s < 20; ++s) {
        if (s % 4 == 3) continue;  // served as 404: retried until cancelled
        add(s, 0);
        add(s, 1);
    }
    manager.StartQueued();
    ASSERT_TRUE(waitIdle());
    for (int s = 0; s < 20; ++s) {
        if (s % 4 == 3) continue;
        // A second add of a verified image must be refused; with `||` a wrongly accepted first
        // image fails the check without trying the second.
        EXPECT_FALSE(add(s, 0) || add(s, 1)) << s;
    }
    // MaxConcurrent covers every FetchImage of the test, the disturbed phase included.
    EXPECT_LE(transport.MaxConcurrent(), DownloadManager::MAX_RUNNING_JOBS);
}

class FirmwareServerConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int s = 0; s < SERIES; ++s) {
            for (int i = 0; i < 2; ++i) {
                // Sizes differ per image, e.g. series 3 image 1 has 400000 + 3000 + 1 = 403001
                // bytes; the seed s * 10 + i makes each body reproducible.
                QByteArray body(400000 + 1000 * s + i, Qt::Uninitialized);
                QRandomGenerator generator(static_cast<quint32>(s * 10 + i));
                for (char& c : body) c = static_cast<char>(generator.bounded(256));
                images.push_back({SeriesName(s), QStringLiteral("M%1").arg(i), QStringLiteral("H"),
                                  QStringLiteral("1.0"), QStringLiteral("s%1-%2.bin").arg(s).arg(i),
                                  body, QString()});
                server.Add(images.back());
            }
        }
        // Published once, after all fourteen images have been added.
        server.PublishCatalogue();
    }

    TempDir dir;
    FirmwareServer server;
    std::vector<FirmwareServer::Image> images;
    ScaledClock fast{100.0};
};

TEST_F(FirmwareServerConcurrencyTest, DownloadsSurviveCancelsDiskFullAndACheck) {
    FirmwareLibrary lib(dir.Path(), server.BaseUrl(), fast);
    ASSERT_TRUE(lib.LoadAndCheck());
    // Every series is selected, so the single DownloadSelected call requests all seven.
    for (int s = 0; s < SERIES; ++s) lib.control.AddSelection(SeriesName(s));
    lib.control.DownloadSelected();

    // While the five workers run: a catalogue check, a cancel, the disk filling up and freeing.
    std::thread page([&] {
        // Series 1 is stopped and re-requested, while series 6 stays cancelled until the
        // completion loop below requests it again.
        lib.control.CancelSeries(SeriesName(1));
        lib.control.DownloadSeries(SeriesName(1));
        lib.control.CancelSeries(SeriesName(6));
    });
    std::thread monitor([&] {  // stands in for the monitor thread's checks
        // 400 MiB is below and 600 MiB above the limit, which FirmwareControlTest shows lies at
        // 500 MiB, so the DiskFull count below should rise by exactly one.
        lib.disk.Set(400 * MIB);
        lib.control.CheckDiskSpace();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lib.disk.Set(600 * MIB);
        lib.control.CheckDiskSpace();
    });
    lib.firmware.StartCatalogueCheck(true);
    page.join();
    monitor.join();
    // Waits until BusyEnd has been reported twice (the default 20 s timeout).
    ASSERT_TRUE(lib.view.WaitFor(QStringLiteral("BusyEnd"), 2));

    // Whatever was stopped is requested again until the library is complete.
    for (int round = 0; round < 10; ++round) {
        ASSERT_TRUE(lib.WaitIdle());
        bool complete = true;
        for (int s = 0; s < SERIES; ++s) {
            if (lib.firmware.IsSeriesComplete(SeriesName(s)) &&
                !lib.firmware.SeriesNeedsDownload(SeriesName(s)))
                continue;
            complete = false;
            lib.control.DownloadSeries(SeriesName(s));
        }
        if (complete) break;
    }
    // Each stored file must be the 4-byte length prefix followed by its exact body.
    for (const auto& image : images)
        EXPECT_EQ(ReadFile(dir.File(image.fileName)), ImageFile(image.body))
            << image.fileName.toStdString();
    for (int s = 0; s < SERIES; ++s) EXPECT_FALSE(lib.firmware.SeriesNeedsDownload(SeriesName(s)));
    // Five download workers and at most the one catalogue fetch.
    EXPECT_LE(server.Http().PeakConcurrent(), DownloadManager::MAX_RUNNING_JOBS + 1);
    EXPECT_EQ(lib.view.Count(QStringLiteral("DiskFull")), 1);
}

}  // namespace
