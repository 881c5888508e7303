/*
 * Tests UpgradeManager's scheduling through the fakes. The fixture wires a RecordingView and a
 * FakeCameraControl into a manager that uses a ScaledClock and a ScriptedCamera holding every
 * upload. Each test adds cameras keyed cam00, cam01 and so on, releases their uploads one host at
 * a time, and checks the order of events in the log. The checks cover four rules: at most 24
 * cameras run at once, a queued camera starts on another's upload-done notice rather than its end,
 * each batch ends with exactly one "all finished", and nothing reaches the manager after
 * DetachAll.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "UpgradeFakes.h"
#include "platform/Clock.h"
#include "upgrade/UpgradeManager.h"
#include "upgrade/UpgradeNotice.h"
#include "upgrade/UpgradeThreads.h"

namespace {

// Keys are zero-padded to two digits: Key(3) is "cam03". HostPart(3) is "//cam03:", which matches
// only URLs with that host, such as "//cam03:80/cgi-bin/upgradeFirmware.cgi".
QString Key(int index) { return QStringLiteral("cam%1").arg(index, 2, 10, QLatin1Char('0')); }
QString HostPart(int index) { return QStringLiteral("//%1:").arg(Key(index)); }

// Position in the log of the first event that matches, or -1.
int IndexOf(const std::vector<UpgradeEvent>& events,
            const std::function<bool(const UpgradeEvent&)>& match) {
    for (size_t i = 0; i < events.size(); ++i)
        if (match(events[i])) return static_cast<int>(i);
    return -1;
}

auto NoticeOf(const QString& key, int code) {
    return [key, code](const UpgradeEvent& event) {
        return event.kind == UpgradeEvent::Notice && event.notice.key == key &&
               event.notice.code == code;
    };
}

// Any notice of `key` other than the queued task's "Waiting".
auto StartedNoticeOf(const QString& key) {
    // A queued camera's "Waiting" is the progress notice with zero seconds, so any other notice
    // shows that its task has begun.
    return [key](const UpgradeEvent& event) {
        return event.kind == UpgradeEvent::Notice && event.notice.key == key &&
               !(event.notice.code == NOTICE_PROGRESS && event.notice.seconds == 0);
    };
}

class UpgradeManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager->AddView(view);
        manager->AddCameraControl(control);
        // Holding from the start parks every task at its first upload, so each test decides when
        // each upload phase ends.
        camera.HoldUploads(true);
    }
    void TearDown() override {
        // One release per key plus one that matches any URL. Entries stay pending, so uploads that
        // arrive later are freed too, and the 30 s wait stops threads from outliving the fakes.
        for (int i = 0; i < 30; ++i) camera.Release(HostPart(i));
        camera.Release(QStringLiteral("//"));
        EXPECT_TRUE(WaitForUpgradeThreads(std::chrono::seconds(30)));
    }

    void Add(int index, int images = 1) {
        QStringList paths;
        for (int i = 0; i < images; ++i) paths << QStringLiteral("/lib/image%1.bin").arg(i);
        // The key also serves as the host, on port 80, with target version "2.0.0". Each of the
        // `images` paths gets its own upload.
        manager->AddUpgrade(QStringLiteral("http"), Key(index), Key(index), 80,
                            QStringLiteral("admin"), QStringLiteral("pw"), false, false, paths,
                            QStringLiteral("2.0.0"));
    }
    bool Finished(int index) {
        return IndexOf(log.Events(), NoticeOf(Key(index), NOTICE_FINISHED)) >= 0;
    }
    // Uploads are recorded only after release, so this sees the calls a task makes before its
    // upload.
    bool Started(int index) { return !camera.CallsTo(HostPart(index)).empty(); }

    // Slow enough that 25 threads on two cores (and under ThreadSanitizer) keep up with it.
    ScaledClock clock{200};
    EventLog log;
    RecordingView view{log};
    ScriptedCamera camera;
    std::unique_ptr<UpgradeManager> manager = std::make_unique<UpgradeManager>(clock, camera);
    // Members are built in declaration order: the manager needs clock and camera, and control
    // dereferences manager, so each must stay below what it uses. Destruction runs in reverse,
    // with control going first.
    FakeCameraControl control{*manager, log};
};

TEST_F(UpgradeManagerTest, TwentyFifthCameraWaitsUntilAnUploadPhaseEnds) {
    for (int i = 0; i < 25; ++i) Add(i);
    // "Waiting" is delivered before AddUpgrade returns and is the queued camera's only notice.
    std::vector<RecordedNotice> queued = log.Notices(Key(24));
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].code, NOTICE_PROGRESS);
    EXPECT_EQ(queued[0].seconds, 0);
    EXPECT_EQ(queued[0].percent, 0);
    EXPECT_TRUE(manager->IsUpgrading());

    // 24 tasks park at their upload, and the 25th stays queued with only its "Waiting" notice.
    ASSERT_TRUE(WaitUntil([&] { return camera.HeldUploads() == 24; }));
    EXPECT_FALSE(Started(24));
    EXPECT_EQ(log.Notices(Key(24)).size(), 1u);

    // Releasing one upload must start the queued camera, and camera 3's upload-done notice must
    // come first in the log.
    camera.Release(HostPart(3));
    ASSERT_TRUE(WaitUntil([&] { return IndexOf(log.Events(), StartedNoticeOf(Key(24))) >= 0; }));
    const auto events = log.Events();
    const int uploadDone = IndexOf(events, NoticeOf(Key(3), NOTICE_UPLOAD_DONE));
    ASSERT_GE(uploadDone, 0);
    EXPECT_LT(uploadDone, IndexOf(events, StartedNoticeOf(Key(24))));

    for (int i = 0; i < 25; ++i) camera.Release(HostPart(i));
    ASSERT_TRUE(log.WaitFor([](const EventLog& l) { return l.Count(UpgradeEvent::AllFinished); }));
    ASSERT_TRUE(WaitForUpgradeThreads(std::chrono::seconds(30)));
    for (int i = 0; i < 25; ++i) {
        const auto finished = log.Notices(Key(i)).back();
        EXPECT_EQ(finished.code, NOTICE_FINISHED) << i;
        EXPECT_EQ(finished.result, 0) << i;
    }
    // Started by the code 2 of camera 3, not by its end.
    EXPECT_LT(IndexOf(log.Events(), StartedNoticeOf(Key(24))),
              IndexOf(log.Events(), NoticeOf(Key(3), NOTICE_FINISHED)));
    EXPECT_EQ(log.Count(UpgradeEvent::AllFinished), 1);
    // "All finished" arrives once, after every other event.
    EXPECT_EQ(log.Events().back().kind, UpgradeEvent::AllFinished);
    EXPECT_FALSE(manager->IsUpgrading());
}

TEST_F(UpgradeManagerTest, EachOfTwoUploadPhasesStartsOnePendingCamera) {
    // Camera 0 has two images, so it goes through two upload phases.
    Add(0, 2);
    for (int i = 1; i < 26; ++i) Add(i);
    ASSERT_TRUE(WaitUntil([&] { return camera.HeldUploads() == 24; }));

    camera.Release(HostPart(0));
    ASSERT_TRUE(WaitUntil([&] { return Started(24); }));
    // Camera 0 comes back and sends its second image; only that frees the next slot.
    ASSERT_TRUE(WaitUntil([&] { return camera.HeldUploads() == 25; }));
    EXPECT_FALSE(Started(25));
    camera.Release(HostPart(0));
    ASSERT_TRUE(WaitUntil([&] { return Started(25); }));

    std::vector<RecordedNotice> uploadsDone;
    for (const RecordedNotice& notice : log.Notices(Key(0)))
        if (notice.code == NOTICE_UPLOAD_DONE) uploadsDone.push_back(notice);
    ASSERT_EQ(uploadsDone.size(), 2u);
    EXPECT_GT(uploadsDone[0].seconds, 0);
    EXPECT_EQ(uploadsDone[1].result, 0);
}

TEST_F(UpgradeManagerTest, TaskFailingBeforeItsUploadGivesItsSlotBack) {
    // The first call to camera 5 fails, so its task ends before any upload and gives back its slot
    // without an upload-done notice.
    camera.OnNext(HostPart(5), 1, HTTP_UNAUTHORIZED);
    for (int i = 0; i < 25; ++i) Add(i);
    // Camera 5 ends with notices 1 and 32 only; the queued camera then takes its slot.
    ASSERT_TRUE(WaitUntil([&] { return Started(24); }));
    const auto notices = log.Notices(Key(5));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].code, NOTICE_FAILED_BEFORE_UPLOAD);
    EXPECT_EQ(notices[1].code, NOTICE_FINISHED);
    EXPECT_EQ(notices[1].result, HTTP_UNAUTHORIZED);
    EXPECT_EQ(log.Count(UpgradeEvent::AllFinished), 0);
}

TEST_F(UpgradeManagerTest, OneAllFinishedPerBatchAlsoWhenTheLastFails) {
    // Only camera 1's first firmware upload fails; its upload-done notice must still come before
    // its finished notice.
    camera.OnCall(CameraCall::FirmwareImage, HostPart(1), 1, HTTP_CANNOT_CONNECT);
    Add(0);
    Add(1);
    camera.Release(HostPart(0));
    ASSERT_TRUE(WaitUntil([&] { return Finished(0); }));
    EXPECT_TRUE(manager->IsUpgrading());
    EXPECT_EQ(log.Count(UpgradeEvent::AllFinished), 0);

    camera.Release(HostPart(1));
    ASSERT_TRUE(log.WaitFor([](const EventLog& l) { return l.Count(UpgradeEvent::AllFinished); }));
    const auto last = log.Notices(Key(1));
    ASSERT_GE(last.size(), 2u);
    EXPECT_EQ(last[last.size() - 2].code, NOTICE_UPLOAD_DONE);
    EXPECT_EQ(last.back().code, NOTICE_FINISHED);
    EXPECT_EQ(last.back().result, HTTP_CANNOT_CONNECT);
    EXPECT_FALSE(manager->IsUpgrading());

    // A second batch ends with its own single call.
    Add(2);
    EXPECT_TRUE(manager->IsUpgrading());
    camera.Release(HostPart(2));
    ASSERT_TRUE(
        log.WaitFor([](const EventLog& l) { return l.Count(UpgradeEvent::AllFinished) == 2; }));
    ASSERT_TRUE(WaitForUpgradeThreads(std::chrono::seconds(30)));
    EXPECT_EQ(log.Count(UpgradeEvent::AllFinished), 2);
}

TEST_F(UpgradeManagerTest, MultiImageTasksDoNotLiftTheLimitOfTheNextBatch) {
    // Three extra code-2 notices in the first batch.
    for (int i = 0; i < 3; ++i) Add(i, 2);
    // Each host is released twice; the pending entries free the second uploads as they arrive.
    for (int i = 0; i < 6; ++i) camera.Release(HostPart(i % 3));
    ASSERT_TRUE(log.WaitFor([](const EventLog& l) { return l.Count(UpgradeEvent::AllFinished); }));

    // Cameras 3 to 27 make 25 new tasks. The first batch's extra upload-done notices must not
    // count as free slots, so camera 27 waits.
    for (int i = 3; i < 28; ++i) Add(i);
    ASSERT_TRUE(WaitUntil([&] { return camera.HeldUploads() == 24; }));
    EXPECT_FALSE(Started(27));
    EXPECT_EQ(log.Notices(Key(27)).size(), 1u);
}

TEST_F(UpgradeManagerTest, DetachedTasksNeverReachTheDeletedManager) {
    for (int i = 0; i < 25; ++i) Add(i);
    ASSERT_TRUE(WaitUntil([&] { return camera.HeldUploads() == 24; }));
    // DetachAll comes before the manager is deleted, and the running tasks must never call the
    // deleted manager.
    manager->DetachAll();
    const size_t eventsAtDetach = log.Events().size();
    manager.reset();

    for (int i = 0; i < 25; ++i) camera.Release(HostPart(i));
    ASSERT_TRUE(WaitForUpgradeThreads(std::chrono::seconds(30)));
    // Queued cameras never start; running ones carry on silently, without forget or recheck.
    EXPECT_FALSE(Started(24));
    EXPECT_EQ(log.Events().size(), eventsAtDetach);
    EXPECT_EQ(log.Count(UpgradeEvent::Recheck), 0);
    // They still did their work: each sent its image and, never seen again, no configuration.
    EXPECT_EQ(camera.CallsTo(QStringLiteral("upgradeFirmware.cgi")).size(), 24u);
    for (const CameraCall& call : camera.Calls()) EXPECT_NE(call.kind, CameraCall::Configuration);
}

TEST_F(UpgradeManagerTest, CameraBackReportForUnknownKeyChangesNothing) {
    Add(0);
    // "other" has no task, so its new address must never appear in a call.
    manager->ReportCameraBack(QStringLiteral("other"), QStringLiteral("https"),
                              QStringLiteral("10.9.9.9"), 443);
    camera.Release(HostPart(0));
    ASSERT_TRUE(WaitUntil([&] { return Finished(0); }));
    for (const CameraCall& call : camera.Calls())
        EXPECT_FALSE(call.url.contains(QStringLiteral("10.9.9.9"))) << qPrintable(call.url);
}

TEST_F(UpgradeManagerTest, OneUpgradePerCameraAndEveryTaskTrackedToItsEnd) {
    Add(0);
    Add(1);
    ASSERT_TRUE(WaitUntil([&] { return camera.HeldUploads() == 2; }));
    // The second Add for cam00 is refused: only one firmware upload to cam00 and two finished
    // notices follow.
    Add(0);  // pressed again while the first runs: refused
    camera.Release(HostPart(1));
    ASSERT_TRUE(WaitUntil([&] { return Finished(1); }));
    // cam00's own task is still known: the exit check sees it.
    EXPECT_TRUE(manager->IsUpgrading());
    camera.Release(HostPart(0));
    ASSERT_TRUE(WaitForUpgradeThreads(std::chrono::seconds(30)));
    EXPECT_EQ(camera.CallsTo(QStringLiteral("//cam00:80/cgi-bin/upgradeFirmware.cgi")).size(), 1u);
    EXPECT_EQ(log.NoticesWithCode(NOTICE_FINISHED).size(), 2u);
    EXPECT_FALSE(manager->IsUpgrading());
    EXPECT_EQ(log.Count(UpgradeEvent::AllFinished), 1);
}

TEST_F(UpgradeManagerTest, NothingStartsAfterTheExitSequenceBegan) {
    // After DetachAll, an Add neither queues a task, notifies the view, nor calls the camera.
    manager->DetachAll();
    Add(0);
    EXPECT_FALSE(manager->IsUpgrading());
    EXPECT_TRUE(log.Events().empty());
    EXPECT_TRUE(camera.Calls().empty());
}

}  // namespace
