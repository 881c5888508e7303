/*
 * Drives UpgradeManager through whole upgrade tasks against a ScriptedCamera, which answers and
 * records each request, and a FakeCameraControl, which decides whether, where and when the camera
 * comes back after a reboot and reports conflicts and versions. The fixture wires one manager to a
 * RecordingView that writes notices into an EventLog. Run queues a task with AddUpgrade and blocks
 * until the log holds the final notice, so a test then inspects the notices, events and recorded
 * calls. Cases that need untouched camera or control state build an Isolated manager that still
 * reports to a shared log. TearDown waits for the upgrade threads, and a StepLog listener checks
 * the order in which listeners and views hear a task.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "UpgradeFakes.h"
#include "platform/Clock.h"
#include "support/ManualClock.h"
#include "upgrade/UpgradeListener.h"
#include "upgrade/UpgradeManager.h"
#include "upgrade/UpgradeNotice.h"
#include "upgrade/UpgradeSteps.h"
#include "upgrade/UpgradeThreads.h"

namespace {

const QString kKey = QStringLiteral("cam");
// The account the camera falls back to after new firmware, as the start-up read it.
const CameraCredentials FACTORY{QStringLiteral("factory"), QStringLiteral("factory-pw")};

// Defaults describe an ordinary camera over http on port 80 with one image; tests change only the
// fields a case is about, and Run passes every field to AddUpgrade.
struct TaskSpec {
    QString scheme = QStringLiteral("http");
    int port = 80;
    bool family74xR = false;
    bool speedDome = false;
    QStringList images = {QStringLiteral("/lib/one.bin")};
    // A speed dome is compared with the gk-prefixed form that SetUp's Properties answer carries;
    // other cameras with the plain form.
    QString TargetVersion() const {
        return speedDome ? QStringLiteral("gk2.0.0NSA") : QStringLiteral("2.0.0");
    }
};

class UpgradeProcedureTest : public ::testing::Test {
protected:
    // A manager of its own around a fresh scripted camera, reporting to the fixture's log.
    struct Isolated {
        // Members are declared camera, manager, control, so each exists before the next one's
        // constructor takes a reference to it. The wiring repeats SetUp's, but SetUp's return
        // address and Properties answer are not repeated, so each test scripts what its case
        // needs.
        Isolated(IClock& clock, EventLog& log, RecordingView& view)
            : manager(clock, camera), control(manager, log) {
            manager.AddView(view);
            manager.AddCameraControl(control);
            manager.SetDefaultCredentials(FACTORY);
        }
        ScriptedCamera camera;
        UpgradeManager manager;
        FakeCameraControl control;
    };

    void SetUp() override {
        manager.AddView(view);
        manager.AddCameraControl(control);
        // These are the credentials a refused restore is retried with, as
        // RefusedRestoreIsRetriedWithTheDefaultCredentials checks.
        manager.SetDefaultCredentials(FACTORY);
        // By default the camera comes back where it was, running the version it was given.
        control.SetReturnAddress(kKey, QStringLiteral("http"), kKey, 80);
        // Properties fetches get the dome version line, so a speed-dome task reading its version
        // after the reboot sees gk2.0.0NSA, the TaskSpec target.
        camera.OnCall(CameraCall::Fetch, QStringLiteral("group=Properties"), -1, 0,
                      QStringLiteral("root.Properties.Firmware.Version=gk2.0.0NSA\r\n"));
    }
    void TearDown() override {
        // Waiting before members are destroyed keeps a task's worker from touching the manager,
        // camera or log after the test body returns; 30 seconds bounds a task that never ends.
        EXPECT_TRUE(WaitForUpgradeThreads(std::chrono::seconds(30)));
    }

    // Runs one task to its final notice and returns that notice.
    RecordedNotice Run(const TaskSpec& setup = {}) {
        // Host and key are both kKey; the user and pw credentials passed here are what the
        // requests of a normal run carry.
        manager.AddUpgrade(setup.scheme, kKey, kKey, setup.port, QStringLiteral("user"),
                           QStringLiteral("pw"), setup.family74xR, setup.speedDome, setup.images,
                           setup.TargetVersion());
        // Only the final notice is returned; events and camera calls stay in the log and camera
        // for the test to examine.
        return log.WaitForFinished();
    }
    // Progress ticks are dropped because their number depends on timing, leaving the milestone
    // codes to compare as an exact sequence.
    std::vector<int> Codes() const { return log.CodesOtherThanProgress(); }

    // Declared before the manager that takes it, as log, view and camera are, so construction
    // follows dependency order and destruction runs the other way after TearDown.
    ScaledClock clock{500};
    EventLog log;
    RecordingView view{log};
    ScriptedCamera camera;
    UpgradeManager manager{clock, camera};
    FakeCameraControl control{manager, log};
};

TEST_F(UpgradeProcedureTest, OrdinaryCameraWithOneImage) {
    camera.OnCall(CameraCall::Fetch, QStringLiteral("ConfigFile.cgi?action=get"), -1, 0,
                  QStringLiteral("name=KX-211R\r\nmodel=KX-211R\r\n"));
    const RecordedNotice finished = Run();
    EXPECT_EQ(finished.result, 0);
    EXPECT_EQ(finished.seconds, 0);
    EXPECT_EQ(finished.percent, 100);

    const auto notices = log.Notices();
    EXPECT_EQ(notices.front().code, NOTICE_PROGRESS);
    // 510 is 340 + 20 + 150 for one ordinary image, as BudgetsOfTheFirstNotice breaks it down.
    EXPECT_EQ(notices.front().seconds, 510);
    EXPECT_EQ(notices.front().percent, 0);
    const auto uploadDone = log.NoticesWithCode(NOTICE_UPLOAD_DONE);
    ASSERT_EQ(uploadDone.size(), 1u);
    // With 340 of 510 seconds left, 170 are used, and 170 / 510 is about a third, hence 33
    // percent.
    EXPECT_EQ(uploadDone[0].seconds, 340);
    EXPECT_EQ(uploadDone[0].percent, 33);
    EXPECT_EQ(Codes(), (std::vector<int>{NOTICE_UPLOAD_DONE, NOTICE_FINISHED}));

    const auto calls = camera.Calls();
    // Four calls only: the check, the configuration read, the image and the restore; an ordinary
    // camera's version after the upgrade does not come from a camera call.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].url, QStringLiteral("http://cam:80/cgi-bin/system.cgi"));
    EXPECT_EQ(calls[0].timeoutMs, 2000);
    EXPECT_EQ(calls[1].url, QStringLiteral("http://cam:80/cgi-bin/ConfigFile.cgi?action=get"));
    EXPECT_EQ(calls[1].timeoutMs, 10000);
    EXPECT_EQ(calls[2].kind, CameraCall::FirmwareImage);
    EXPECT_EQ(calls[2].url, QStringLiteral("http://cam:80/cgi-bin/upgradeFirmware.cgi"));
    EXPECT_EQ(calls[2].path, QStringLiteral("/lib/one.bin"));
    EXPECT_EQ(calls[3].kind, CameraCall::Configuration);
    EXPECT_EQ(calls[3].url, QStringLiteral("http://cam:80/cgi-bin/ConfigFile.cgi"));
    EXPECT_EQ(calls[3].payload, QStringLiteral("name=KX-210K\r\nmodel=KX-210K\r\n"));
    // Nothing is refused in this run, so the FACTORY credentials never appear.
    for (const CameraCall& call : calls) {
        EXPECT_EQ(call.userName, QStringLiteral("user"));
        EXPECT_EQ(call.password, QStringLiteral("pw"));
    }
    // Forgotten once per reboot, then rechecked until back.
    EXPECT_EQ(log.Count(UpgradeEvent::Forget), 2);
    // The two forgets match the two reboots an ordinary camera goes through in
    // ListenersHearTheStepsAndTheEndBeforeTheViews, one after the image and one after the restore.
    EXPECT_GE(log.Count(UpgradeEvent::Recheck), 4);
}

TEST_F(UpgradeProcedureTest, BudgetsOfTheFirstNotice) {
    // In the rows a 74xR image costs 490 against 340, a dome adds 10 where others add 20 + 150,
    // and 45 appears once in both the two- and three-image rows.
    struct Case {
        bool family74xR;
        bool speedDome;
        int images;
        int budget;
    } cases[] = {{false, false, 1, 510},   // 340 + 20 + 150
                 {true, false, 2, 1195},   // 2 x 490 + 20 + 150 + 45
                 {false, true, 1, 350},    // 340 + 10
                 {false, true, 3, 1075}};  // 3 x 340 + 10 + 45
    for (const Case& c : cases) {
        // The fixture's manager and camera are reused across rows and only the log is cleared;
        // camera calls keep growing, so the checks here look at notices alone.
        log.Clear();
        TaskSpec setup;
        setup.family74xR = c.family74xR;
        setup.speedDome = c.speedDome;
        setup.images.clear();
        for (int i = 0; i < c.images; ++i) setup.images << QStringLiteral("/lib/%1.bin").arg(i);
        // The streamed budget names the failing row.
        EXPECT_EQ(Run(setup).result, 0) << c.budget;
        const auto notices = log.Notices();
        EXPECT_EQ(notices.front().seconds, c.budget);
        EXPECT_EQ(notices.front().percent, 0);
        // Each image gets exactly one upload-done notice.
        EXPECT_EQ(static_cast<int>(log.NoticesWithCode(NOTICE_UPLOAD_DONE).size()), c.images);
    }
}

TEST_F(UpgradeProcedureTest, SlowUploadShowsTheEndOfItsWindow) {
    // 400 s uploads outlast both windows (150 s, 300 s for the 74xR family).
    camera.SetUploadDuration(&clock, 400000);
    for (bool family74xR : {false, true}) {
        log.Clear();
        TaskSpec setup;
        setup.family74xR = family74xR;
        ASSERT_EQ(Run(setup).result, 0);
        // Worked: 340 + 150 = 490 for an ordinary camera, 490 + 150 = 640 for the 74xR family.
        const int afterPreparation = family74xR ? 490 + 150 : 340 + 150;
        // Both rows end at 340: 490 - 150 and 640 - 300.
        const int windowEnd = afterPreparation - (family74xR ? 300 : 150);
        std::vector<int> duringUpload;
        for (const RecordedNotice& notice : log.Notices()) {
            // Notices before the first upload-done belong to the upload of the single image.
            if (notice.code == NOTICE_UPLOAD_DONE) break;
            duringUpload.push_back(notice.seconds);
        }
        // Countdown from the budget after preparation down to the window's end, where it stays.
        ASSERT_GE(duringUpload.size(), 10u);
        EXPECT_EQ(*std::min_element(duringUpload.begin(), duringUpload.end()), windowEnd);
        EXPECT_EQ(duringUpload.back(), windowEnd);
        // The twentieth notice from the end already sits at the floor, so the countdown rests
        // there rather than passing it once.
        EXPECT_EQ(duringUpload[duringUpload.size() - 20], windowEnd);
        EXPECT_EQ(log.NoticesWithCode(NOTICE_UPLOAD_DONE)[0].seconds, windowEnd);
    }
}

TEST_F(UpgradeProcedureTest, FailuresBeforeTheUpload) {
    struct Case {
        const char* name;
        const char* failingUrl;
        int times;
        int code;
        int expectedCalls;
    } cases[] = {
        {"first check refused", "system.cgi", 1, HTTP_UNAUTHORIZED, 1},
        {"no configuration anywhere", "onfig", 2, HTTP_NOT_FOUND, 3},
        // Refused credentials are not sent a second time (to the dump): cameras lock accounts.
        {"configuration refused", "onfig", 1, HTTP_UNAUTHORIZED, 2},
    };
    // "onfig" matches both ConfigFile.cgi and configfile.dump. Two 404s give system.cgi,
    // ConfigFile.cgi and the dump, 3 calls; one 401 gives 2 because the dump is not tried; a
    // refused first check ends after its one call.
    for (const Case& c : cases) {
        log.Clear();
        ScriptedCamera& cam = camera;
        cam.OnNext(QString::fromLatin1(c.failingUrl), c.times, c.code);
        // Calls from earlier rows remain in the shared camera, so only the difference counts.
        const size_t callsBefore = cam.Calls().size();
        const RecordedNotice finished = Run();
        // The failing HTTP code becomes the task's result and is repeated in the failure notice.
        EXPECT_EQ(finished.result, c.code) << c.name;
        EXPECT_EQ(Codes(), (std::vector<int>{NOTICE_FAILED_BEFORE_UPLOAD, NOTICE_FINISHED}))
            << c.name;
        EXPECT_EQ(log.NoticesWithCode(NOTICE_FAILED_BEFORE_UPLOAD)[0].result, c.code);
        EXPECT_EQ(cam.Calls().size() - callsBefore, static_cast<size_t>(c.expectedCalls)) << c.name;
    }
}

TEST_F(UpgradeProcedureTest, ClaimBeforeTheUploadEndsAsAConflictWithNothingMoreSent) {
    struct Case {
        const char* name;
        const char* claimedDuring;  // the call during which a second address claims the camera
        bool speedDome;
        size_t calls;
    } cases[] = {
        {"standard, during the first check", "system.cgi", false, 1},
        {"standard, while its configuration is saved", "ConfigFile.cgi", false, 2},
        {"speed dome, during the announcement", "beforeupgrade.cgi", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets an Isolated manager so its WhenCalled hook and recorded calls do not carry
        // into later rows.
        Isolated isolated(clock, log, view);
        log.Clear();
        isolated.camera.WhenCalled(QString::fromLatin1(c.claimedDuring),
                                   [&] { isolated.manager.ReportCameraConflict(kKey); });
        TaskSpec setup;
        setup.speedDome = c.speedDome;
        isolated.manager.AddUpgrade(setup.scheme, kKey, kKey, setup.port, QStringLiteral("user"),
                                    QStringLiteral("pw"), false, setup.speedDome, setup.images,
                                    setup.TargetVersion());
        EXPECT_EQ(log.WaitForFinished().result, CAMERA_ADDRESS_CONFLICT);
        EXPECT_EQ(Codes(), (std::vector<int>{NOTICE_FAILED_BEFORE_UPLOAD, NOTICE_FINISHED}));
        // The counts show the claimed call is the last: claimed during ConfigFile.cgi, a standard
        // camera has had system.cgi and the configuration read, 2 calls.
        EXPECT_EQ(isolated.camera.Calls().size(), c.calls);
        for (const CameraCall& call : isolated.camera.Calls())
            EXPECT_NE(call.kind, CameraCall::NamedImage);
        EXPECT_EQ(log.Count(UpgradeEvent::Forget), 0) << "no upload, no reboot";
    }
}

TEST_F(UpgradeProcedureTest, ConfigurationFromTheDumpWhenConfigFileIsMissing) {
    camera.On(QStringLiteral("ConfigFile.cgi?action=get"), HTTP_NOT_FOUND);
    camera.On(QStringLiteral("configfile.dump?action=get"), 0, QStringLiteral("saved=1\r\n"));
    EXPECT_EQ(Run().result, 0);
    // The path also matches the ConfigFile.cgi?action=get read, so only the last match is checked
    // as the restore.
    const auto restores = camera.CallsTo(QStringLiteral("/cgi-bin/ConfigFile.cgi"));
    ASSERT_EQ(restores.back().kind, CameraCall::Configuration);
    // The dump's text is restored unchanged.
    EXPECT_EQ(restores.back().payload, QStringLiteral("saved=1\r\n"));
}

TEST_F(UpgradeProcedureTest, HttpsCameraWithHttpDisabledGetsItEnabled) {
    control.SetReturnAddress(kKey, QStringLiteral("https"), kKey, 443);
    // HTTP is reported disabled on port 8080.
    camera.On(QStringLiteral("http.cgi?action=get"), 0,
              QStringLiteral("enabled=0\r\nport=8080\r\n"));
    TaskSpec setup;
    setup.scheme = QStringLiteral("https");
    setup.port = 443;
    EXPECT_EQ(Run(setup).result, 0);

    const auto posts = camera.CallsTo(QStringLiteral("/cgi-bin/http.cgi"));
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].url, QStringLiteral("https://cam:443/cgi-bin/http.cgi?action=get"));
    EXPECT_EQ(posts[0].timeoutMs, 10000);
    EXPECT_EQ(posts[1].kind, CameraCall::PostForm);
    EXPECT_EQ(posts[1].url, QStringLiteral("https://cam:443/cgi-bin/http.cgi"));
    // setAll turns HTTP on and keeps the camera's own port.
    EXPECT_EQ(posts[1].payload, QStringLiteral("action=setAll&enabled=1&port=8080"));
    EXPECT_EQ(posts[1].timeoutMs, 10000);
    EXPECT_EQ(camera.Calls().back().kind, CameraCall::Configuration);
    // The restore then goes over plain http to 8080, not to the https port 443 the camera returned
    // on.
    EXPECT_EQ(camera.Calls().back().url, QStringLiteral("http://cam:8080/cgi-bin/ConfigFile.cgi"));
}

TEST_F(UpgradeProcedureTest, HttpsCameraWithHttpEnabledIsOnlyAsked) {
    control.SetReturnAddress(kKey, QStringLiteral("https"), kKey, 443);
    camera.On(QStringLiteral("http.cgi?action=get"), 0, QStringLiteral("enabled=1\r\nport=81\r\n"));
    TaskSpec setup;
    setup.scheme = QStringLiteral("https");
    setup.port = 443;
    EXPECT_EQ(Run(setup).result, 0);
    // enabled=1 needs no post, and the restore uses the reported port 81.
    EXPECT_EQ(camera.CallsTo(QStringLiteral("/cgi-bin/http.cgi")).size(), 1u);
    EXPECT_EQ(camera.Calls().back().url, QStringLiteral("http://cam:81/cgi-bin/ConfigFile.cgi"));
}

TEST_F(UpgradeProcedureTest, FailuresAfterTheUpload) {
    struct Case {
        const char* name;
        bool https;
        int postResult;
        std::vector<int> restoreResults;
        int expected;
        int restoreCalls;
    } cases[] = {
        {"enabling HTTP fails", true, HTTP_TIMEOUT, {}, HTTP_TIMEOUT, 0},
        {"restore refused twice",
         false,
         0,
         {HTTP_UNAUTHORIZED, HTTP_UNAUTHORIZED},
         HTTP_UNAUTHORIZED,
         2},
        {"configuration rejected", false, 0, {UPGRADE_CONFIG_REJECTED}, UPGRADE_CONFIG_REJECTED, 1},
        {"restore not found", false, 0, {HTTP_NOT_FOUND}, HTTP_NOT_FOUND, 1},
    };
    // A failing HTTP-enable post, reached only on an https return, skips the restore; a 401
    // restore is tried once more with FACTORY, so two refusals give two restores; a rejected or
    // missing configuration is not retried.
    for (const Case& c : cases) {
        log.Clear();
        Isolated isolated(clock, log, view);
        ScriptedCamera& scripted = isolated.camera;
        UpgradeManager& local = isolated.manager;
        FakeCameraControl& localControl = isolated.control;
        localControl.SetReturnAddress(
            kKey, c.https ? QStringLiteral("https") : QStringLiteral("http"), kKey, 443);
        scripted.OnCall(CameraCall::PostForm, QStringLiteral("http.cgi"), -1, c.postResult);
        for (int code : c.restoreResults)
            scripted.OnCall(CameraCall::Configuration, QStringLiteral("ConfigFile.cgi"), 1, code);
        local.AddUpgrade(c.https ? QStringLiteral("https") : QStringLiteral("http"), kKey, kKey,
                         443, QStringLiteral("user"), QStringLiteral("pw"), false, false,
                         {QStringLiteral("/lib/one.bin")}, QStringLiteral("2.0.0"));
        ASSERT_TRUE(log.WaitFor(
            [](const EventLog& l) { return !l.NoticesWithCode(NOTICE_FINISHED).empty(); }));
        // Waiting for the threads as well makes the worker finish before isolated is destroyed at
        // the end of the row.
        ASSERT_TRUE(WaitForUpgradeThreads(std::chrono::seconds(30)));
        EXPECT_EQ(Codes(), (std::vector<int>{NOTICE_UPLOAD_DONE, NOTICE_FAILED_AFTER_UPLOAD,
                                             NOTICE_FINISHED}))
            << c.name;
        EXPECT_EQ(log.NoticesWithCode(NOTICE_FAILED_AFTER_UPLOAD)[0].result, c.expected);
        // The code reported after the upload is also the task's final result.
        EXPECT_EQ(log.NoticesWithCode(NOTICE_FINISHED)[0].result, c.expected) << c.name;
        int restores = 0;
        for (const CameraCall& call : scripted.Calls())
            restores += call.kind == CameraCall::Configuration ? 1 : 0;
        EXPECT_EQ(restores, c.restoreCalls) << c.name;
    }
}

TEST_F(UpgradeProcedureTest, RefusedRestoreIsRetriedWithTheDefaultCredentials) {
    camera.OnCall(CameraCall::Configuration, QStringLiteral("ConfigFile.cgi"), 1,
                  HTTP_UNAUTHORIZED);
    EXPECT_EQ(Run().result, 0);
    std::vector<CameraCall> restores;
    for (const CameraCall& call : camera.Calls())
        if (call.kind == CameraCall::Configuration) restores.push_back(call);
    ASSERT_EQ(restores.size(), 2u);
    EXPECT_EQ(restores[0].userName, QStringLiteral("user"));
    // The retry uses SetUp's FACTORY account with the same URL and payload, and its success makes
    // the task succeed.
    EXPECT_EQ(restores[1].userName, QStringLiteral("factory"));
    EXPECT_EQ(restores[1].password, QStringLiteral("factory-pw"));
    EXPECT_EQ(restores[1].url, restores[0].url);
    EXPECT_EQ(restores[1].payload, restores[0].payload);
}

TEST_F(UpgradeProcedureTest, CameraBackOnANewAddressGetsItsConfigurationThere) {
    control.SetReturnAddress(kKey, QStringLiteral("http"), QStringLiteral("10.1.2.3"), 8081);
    EXPECT_EQ(Run().result, 0);
    // The restore follows the camera to its new host and port.
    EXPECT_EQ(camera.Calls().back().url,
              QStringLiteral("http://10.1.2.3:8081/cgi-bin/ConfigFile.cgi"));
}

// Events after the last recheck: the loop's own notice, then the pauses, then the end.
int ProgressNoticesAfterLastRecheck(const std::vector<UpgradeEvent>& events) {
    int count = 0;
    for (const UpgradeEvent& event : events) {
        // Each recheck resets the count, so only progress notices after the last recheck remain.
        if (event.kind == UpgradeEvent::Recheck) count = 0;
        if (event.kind == UpgradeEvent::Notice && event.notice.code == NOTICE_PROGRESS) ++count;
    }
    return count;
}

TEST_F(UpgradeProcedureTest, CameraLostAfterTheFirstOfTwoImages) {
    for (bool speedDome : {false, true}) {
        log.Clear();
        // With -1 the camera is not reported back in this test, so the first image's reboot wait
        // runs out.
        control.SetRechecksUntilBack(kKey, -1);
        const size_t callsBefore = camera.Calls().size();
        TaskSpec setup;
        setup.speedDome = speedDome;
        setup.images = {QStringLiteral("/lib/first.bin"), QStringLiteral("/lib/second.bin")};
        const RecordedNotice finished = Run(setup);
        // A lost camera ends the task without a failure notice, only upload-done and finished.
        EXPECT_EQ(finished.result, UPGRADE_CAMERA_LOST);
        EXPECT_EQ(Codes(), (std::vector<int>{NOTICE_UPLOAD_DONE, NOTICE_FINISHED}));

        std::vector<CameraCall> uploads;
        const auto calls = camera.Calls();
        for (size_t i = callsBefore; i < calls.size(); ++i)
            if (calls[i].kind == CameraCall::FirmwareImage ||
                calls[i].kind == CameraCall::NamedImage)
                uploads.push_back(calls[i]);
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0].path, QStringLiteral("/lib/first.bin"));
        // The image is the last call: nothing more goes to a camera that did not come back.
        EXPECT_EQ(calls.back().kind,
                  speedDome ? CameraCall::NamedImage : CameraCall::FirmwareImage);
        // The last recheck's notice, then the 45-second pause, before the end.
        EXPECT_EQ(ProgressNoticesAfterLastRecheck(log.Events()), 1 + 45);
    }
}

TEST_F(UpgradeProcedureTest, SpeedDomeSendsTheFileNameAsPartName) {
    TaskSpec setup;
    setup.speedDome = true;
    setup.images = {QStringLiteral("/store/Quorvane/EQN-280R/v2/EQN280R_2.1.0.bin"),
                   QStringLiteral("C:\\fw\\dome\\new image+1.bin")};
    EXPECT_EQ(Run(setup).result, 0);

    const auto calls = camera.Calls();
    // Announcement, two images and the version read: a dome gets no configuration restore.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].url, QStringLiteral("http://cam:80/cgi-bin/admin/beforeupgrade.cgi"));
    // The announcement is given 30 s, longer than the other reads.
    EXPECT_EQ(calls[0].timeoutMs, 30000);
    EXPECT_EQ(calls[1].kind, CameraCall::NamedImage);
    EXPECT_EQ(calls[1].path, setup.images[0]);
    // The part name is the text after the last slash or backslash.
    EXPECT_EQ(calls[1].partName, QStringLiteral("EQN280R_2.1.0.bin"));
    EXPECT_EQ(calls[1].url, QStringLiteral("http://cam:80/cgi-bin/admin/firmwareupgrade.cgi"
                                           "?filename=EQN280R_2.1.0.bin"));
    EXPECT_EQ(calls[2].partName, QStringLiteral("new image+1.bin"));
    // In the query the space becomes %20 and the plus %2B, while the part name keeps them as
    // written.
    EXPECT_EQ(calls[2].url, QStringLiteral("http://cam:80/cgi-bin/admin/firmwareupgrade.cgi"
                                           "?filename=new%20image%2B1.bin"));
    // The version is read with the task's credentials once the dome is back.
    EXPECT_EQ(calls[3].url, QStringLiteral("http://cam:80/cgi-bin/admin/param.cgi?action=list&"
                                           "group=Properties"));
    EXPECT_EQ(calls[3].password, QStringLiteral("pw"));
    // The stored version is the text after '=' up to the line feed, so the carriage return of
    // SetUp's answer stays on it.
    EXPECT_EQ(manager.VersionAfterUpgrade(kKey), QStringLiteral("gk2.0.0NSA\r"));
}

TEST_F(UpgradeProcedureTest, CameraLostAfterItsSecondImageEndsLost) {
    for (bool speedDome : {false, true}) {
        log.Clear();
        // Back after the first reboot only, so the second image's reboot wait runs out.
        control.SetBackForReboots(kKey, 1);
        const size_t callsBefore = camera.Calls().size();
        TaskSpec setup;
        setup.speedDome = speedDome;
        setup.images = {QStringLiteral("/lib/first.bin"), QStringLiteral("/lib/second.bin")};
        EXPECT_EQ(Run(setup).result, UPGRADE_CAMERA_LOST) << speedDome;
        const auto calls = camera.Calls();
        int uploads = 0;
        for (size_t i = callsBefore; i < calls.size(); ++i) {
            uploads += calls[i].kind == CameraCall::FirmwareImage ||
                       calls[i].kind == CameraCall::NamedImage;
            // Nothing is posted to a camera that is still rebooting.
            EXPECT_NE(calls[i].kind, CameraCall::Configuration) << speedDome;
        }
        // Both images were sent before the camera was lost.
        EXPECT_EQ(uploads, 2) << speedDome;
        // Each image's reboot wait forgot the camera and rechecked it anew.
        EXPECT_EQ(log.Count(UpgradeEvent::Forget), 2) << speedDome;
    }
}

// Without authentication in the protocol, a device that answers with the camera's MAC address
// while the camera reboots looks like the camera back on another address. Such a return counts
// only at the end of the reboot allowance; a claim from a second address before then is a
// conflict, and nothing more goes to either address.
TEST_F(UpgradeProcedureTest, CameraBackOnAnotherAddressCountsOnlyWithoutACompetingClaim) {
    const struct {
        const char* name;
        bool speedDome;
        QString returnHost;
        int conflictAfter;  // rechecks after the forget; -1: never
        int expected;
        bool waitsOutTheAllowance;
    } cases[] = {
        {"own address", false, kKey, -1, 0, false},
        {"another address", false, QStringLiteral("10.1.2.3"), -1, 0, true},
        {"old address claims too", false, QStringLiteral("10.1.2.3"), 5, CAMERA_ADDRESS_CONFLICT,
         false},
        {"dome, old address claims too", true, QStringLiteral("10.1.2.3"), 5,
         CAMERA_ADDRESS_CONFLICT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        ManualClock steps;  // every one-second step of the wait counts exactly
        Isolated isolated(steps, log, view);
        isolated.control.SetReturnAddress(kKey, QStringLiteral("http"), c.returnHost, 80);
        // In the conflict rows the second claim comes on the fifth recheck after the forget.
        isolated.control.SetConflictAfterRechecks(kKey, c.conflictAfter);
        TaskSpec setup;
        setup.speedDome = c.speedDome;
        isolated.manager.AddUpgrade(setup.scheme, kKey, kKey, 80, QStringLiteral("user"),
                                    QStringLiteral("pw"), false, c.speedDome, setup.images,
                                    setup.TargetVersion());
        EXPECT_EQ(log.WaitForFinished().result, c.expected);
        // One recheck a second after the fixed pause: 120 when the allowance runs out.
        const int rechecks = log.Count(UpgradeEvent::Recheck);
        // Another address waits out the allowance; a home return or a conflict ends within 10
        // rechecks.
        if (c.waitsOutTheAllowance)
            EXPECT_GE(rechecks, REBOOT_LIMIT_SECONDS - FIXED_REBOOT_PAUSE_STEPS);
        else
            EXPECT_LT(rechecks, 10);
        const auto calls = isolated.camera.Calls();
        ASSERT_FALSE(calls.empty());
        const CameraCall& last = calls.back();
        if (c.expected == CAMERA_ADDRESS_CONFLICT) {
            // Nothing after the image: no restore, no version read with the credentials.
            EXPECT_TRUE(last.kind == CameraCall::FirmwareImage ||
                        last.kind == CameraCall::NamedImage)
                << last.url.toStdString();
        } else {
            EXPECT_EQ(last.kind, CameraCall::Configuration);
            // The restore goes to whichever host the camera came back on.
            EXPECT_TRUE(last.url.contains("//" + c.returnHost + ":")) << last.url.toStdString();
        }
    }
}

TEST_F(UpgradeProcedureTest, SuccessOnlyWhenTheCameraRunsTheNewFirmware) {
    const struct {
        const char* name;
        bool speedDome;
        QString reported;  // what the camera tells after its last image
        int expected;
    } cases[] = {
        {"newer still", false, QStringLiteral("2.0.1"), 0},
        {"old kept", false, QStringLiteral("1.2.3"), FIRMWARE_NOT_TAKEN},
        {"nothing read", false, QString(), FIRMWARE_NOT_CONFIRMED},
        {"dome old kept", true, QStringLiteral("root.Properties.Firmware.Version=gk1.9.9NSA\r\n"),
         FIRMWARE_NOT_TAKEN},
        {"dome unreadable", true, QStringLiteral("root.Other=1\r\n"), FIRMWARE_NOT_CONFIRMED},
    };
    // A report newer than the 2.0.0 target still counts as success; an older one ends
    // FIRMWARE_NOT_TAKEN and no readable version FIRMWARE_NOT_CONFIRMED.
    for (const auto& c : cases) {
        log.Clear();
        Isolated isolated(clock, log, view);
        ScriptedCamera& scripted = isolated.camera;
        UpgradeManager& local = isolated.manager;
        FakeCameraControl& localControl = isolated.control;
        // A dome's version comes from its Properties fetch, so it is scripted on the camera; an
        // ordinary camera's comes from the control.
        if (c.speedDome)
            scripted.OnCall(CameraCall::Fetch, QStringLiteral("group=Properties"), -1, 0,
                            c.reported);
        else
            localControl.SetReportedVersion(kKey, c.reported);
        TaskSpec setup;
        setup.speedDome = c.speedDome;
        local.AddUpgrade(setup.scheme, kKey, kKey, 80, QStringLiteral("user"),
                         QStringLiteral("pw"), false, c.speedDome, setup.images,
                         setup.TargetVersion());
        EXPECT_EQ(log.WaitForFinished().result, c.expected) << c.name;
        int restores = 0;
        for (const CameraCall& call : scripted.Calls())
            restores += call.kind == CameraCall::Configuration ? 1 : 0;
        // The camera keeps its settings whatever firmware it runs.
        EXPECT_EQ(restores, c.speedDome ? 0 : 1) << c.name;
    }
}

TEST_F(UpgradeProcedureTest, SpeedDomeRefusingTheAnnouncementGetsNoImage) {
    camera.On(QStringLiteral("beforeupgrade.cgi"), HTTP_UNAUTHORIZED);
    TaskSpec setup;
    setup.speedDome = true;
    EXPECT_EQ(Run(setup).result, HTTP_UNAUTHORIZED);
    EXPECT_EQ(Codes(), (std::vector<int>{NOTICE_FAILED_BEFORE_UPLOAD, NOTICE_FINISHED}));
    // The refused announcement is the only call.
    EXPECT_EQ(camera.Calls().size(), 1u);
}

TEST_F(UpgradeProcedureTest, FailedUploadEndsTheTaskAndSkipsLaterImages) {
    // Only the first image upload fails; that failure ends the task before b.bin.
    camera.OnCall(CameraCall::FirmwareImage, QStringLiteral("upgradeFirmware.cgi"), 1,
                  HTTP_CANNOT_CONNECT);
    TaskSpec setup;
    setup.images = {QStringLiteral("/lib/a.bin"), QStringLiteral("/lib/b.bin")};
    EXPECT_EQ(Run(setup).result, HTTP_CANNOT_CONNECT);
    const auto uploadDone = log.NoticesWithCode(NOTICE_UPLOAD_DONE);
    ASSERT_EQ(uploadDone.size(), 1u);
    // The failed upload still gets its upload-done notice, closed at 0 seconds and 100 percent and
    // carrying the error.
    EXPECT_EQ(uploadDone[0].seconds, 0);
    EXPECT_EQ(uploadDone[0].percent, 100);
    EXPECT_EQ(uploadDone[0].result, HTTP_CANNOT_CONNECT);
    EXPECT_EQ(camera.CallsTo(QStringLiteral("upgradeFirmware.cgi")).size(), 1u);
    // No reboot wait starts after a failed upload.
    EXPECT_EQ(log.Count(UpgradeEvent::Forget), 0);
}

}  // namespace

namespace {

// What a listener of the manager hears, and how many final notices the views had by then.
class StepLog : public UpgradeListener {
public:
    // Holds the views' EventLog so the finished line can record how many FINISHED notices the
    // views had at that moment.
    explicit StepLog(EventLog& views) : views_(views) {}
    void OnUpgradeHandedOver(const QString& key, const QStringList& images) override {
        Add(QStringLiteral("handed over %1 %2").arg(key, images.join(u' ')));
    }
    void OnUpgradeStep(const QString&, UpgradeStep step) override { Add(UpgradeStepName(step)); }
    void OnUpgradeFinished(const QString&, int result, const QString& host,
                           const QString& versionAfter) override {
        // The result fills %1, host and versionAfter %2 and %3, the count %4; a count of 0 shows
        // the listener heard the end before any view.
        Add(QStringLiteral("finished %1 at %2 with %3, views told: %4")
                .arg(result)
                .arg(host, versionAfter)
                .arg(views_.NoticesWithCode(NOTICE_FINISHED).size()));
    }
    QStringList Lines() const {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    void Add(const QString& line) {
        std::lock_guard guard(lock_);
        lines_.append(line);
    }
    EventLog& views_;
    // Callbacks arrive on the upgrade thread while the test reads Lines, so both sides take this
    // lock.
    mutable std::mutex lock_;
    QStringList lines_;
};

}  // namespace

TEST_F(UpgradeProcedureTest, ListenersHearTheStepsAndTheEndBeforeTheViews) {
    struct Case {
        bool speedDome;
        QStringList expected;
    };
    // An ordinary camera reboots twice, after the image and after the restore; a dome once and
    // gets no restore.
    const std::vector<Case> cases{
        {false,
         {"handed over cam /lib/one.bin", "uploading", "rebooting", "restoring the configuration",
          "rebooting", "finished 0 at 10.1.2.3 with 2.0.0, views told: 0"}},
        {true,
         {"handed over cam /lib/one.bin", "uploading", "rebooting",
          "finished 0 at 10.1.2.3 with gk2.0.0NSA, views told: 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speedDome);
        // A log of its own per row keeps the FINISHED count StepLog reads starting at zero.
        EventLog isolatedLog;
        RecordingView isolatedView(isolatedLog);
        Isolated isolated(clock, isolatedLog, isolatedView);
        isolated.camera.OnCall(CameraCall::Fetch, QStringLiteral("group=Properties"), -1, 0,
                               QStringLiteral("root.Properties.Firmware.Version=gk2.0.0NSA\n"));
        isolated.control.SetReturnAddress(kKey, QStringLiteral("http"), QStringLiteral("10.1.2.3"),
                                          80);
        StepLog steps(isolatedLog);
        // Added before the task so the handed-over line is heard.
        isolated.manager.AddListener(steps);
        TaskSpec setup;
        setup.speedDome = c.speedDome;
        isolated.manager.AddUpgrade(setup.scheme, kKey, kKey, setup.port, QStringLiteral("user"),
                                    QStringLiteral("pw"), false, setup.speedDome, setup.images,
                                    setup.TargetVersion());
        EXPECT_EQ(isolatedLog.WaitForFinished().result, 0);
        // Comparing joined strings prints the whole sequence on a mismatch.
        EXPECT_EQ(steps.Lines().join(" | ").toStdString(), c.expected.join(" | ").toStdString());
    }
}
