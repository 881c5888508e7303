// The main controller without a window: Busy, the exit request from each origin and the exit steps
// that are checked again each time a timer fires. The timers are fired by hand, one step at a time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <chrono>
#include <thread>

#include "UpgradeFakes.h"
#include "app/MainController.h"
#include "firmware/FirmwareTransport.h"
#include "net/ResultCodes.h"
#include "platform/Connectivity.h"
#include "platform/DiskSpace.h"
#include "platform/Clock.h"
#include "platform/Trace.h"
#include "support/TempDir.h"
#include "upgrade/UpgradeManager.h"
#include "upgrade/UpgradeThreads.h"

namespace {

// What the window would show.
class RecordingWindow : public ControllerView {
public:
    void LockPageButtons(bool locked) override { buttonsLocked = locked; }
    void ShowBalloon(const QString&, const QString& text, int) override { balloons.append(text); }
    void ShowExitRefusal(const QString& text) override { refusals.append(text); }
    void PrepareExitSequence() override { ++prepared; }
    void ExitFinished() override { ++finished; }

    bool buttonsLocked = false;
    QStringList balloons;
    QStringList refusals;
    int prepared = 0;
    int finished = 0;
};

// No firmware server, a network that is up, a disk with room.
class NoServer : public IFirmwareTransport {
public:
    int FetchCatalogue(const QString&, QString&) override { return HTTP_CANNOT_CONNECT; }
    int FetchImage(DownloadItem&, const QString&, int32_t, int32_t) override {
        return HTTP_CANNOT_CONNECT;
    }
};
class Online : public IConnectivity {
public:
    bool IsConnected() override { return true; }
};
class RoomyDisk : public IDiskSpace {
public:
    std::optional<uint64_t> FreeBytes(const QString&) override { return uint64_t{1} << 40; }
};

bool WaitUntil(const std::function<bool()>& condition, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class MainControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTraceFile(dir.File("trace.log"));
        ControllerEnvironment environment;
        environment.managers.storageFolder = dir.Path();
        environment.managers.serverUrl = QStringLiteral("http://fw.test");
        environment.managers.searchAdapters = QStringLiteral("fut-no-such-adapter");
        environment.managers.clock = &clock;
        environment.managers.connectivity = &connectivity;
        environment.managers.diskSpace = &disk;
        environment.managers.transport = &server;
        environment.managers.cameraRequests = &camera;
        environment.timeScale = 100;
        controller = std::make_unique<MainController>(environment, window);
        controller->AssembleManagers(nullptr, nullptr);
    }
    void TearDown() override {
        camera.Release(QStringLiteral("upgradeFirmware"));
        controller.reset();
        // Detached procedures still use the clock and the camera of this fixture.
        EXPECT_TRUE(WaitForUpgradeThreads(std::chrono::seconds(60)));
        SetTraceFile(QString());
    }

    QStringList Trace() const {
        QFile file(dir.File("trace.log"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    int TraceCount(const QString& part) const { return Trace().filter(part).size(); }

    // One camera held in its upload until the test releases it.
    void StartUploadingCamera() {
        camera.HoldUploads(true);
        ASSERT_TRUE(controller->M().Upgrades()->AddUpgrade(
            "http", "cam1", "127.0.0.1", 80, "admin", "pw", false, false,
            {dir.File("image.bin")}, "2.0"));
        ASSERT_TRUE(WaitUntil([&] { return camera.HeldUploads() == 1; }));
    }

    TempDir dir;
    ScaledClock clock{100.0};
    NoServer server;
    Online connectivity;
    RoomyDisk disk;
    ScriptedCamera camera;
    RecordingWindow window;
    std::unique_ptr<MainController> controller;
};

TEST_F(MainControllerTest, BusyHoldsWhileEitherTheWorkOrARunLasts) {
    controller->SetBusy(true);
    controller->SetRunActive(true);
    controller->Fire(5);  // the search's end
    EXPECT_TRUE(controller->Busy()) << "a run is not ended by the end of other work";
    EXPECT_TRUE(window.buttonsLocked);
    controller->SetRunActive(false);
    EXPECT_FALSE(controller->Busy());
    EXPECT_FALSE(window.buttonsLocked);
    controller->NotifyRunFinished(11, 1);
    EXPECT_EQ(window.balloons, QStringList{"Upgrade finished: 11 succeeded, 1 failed"});
}

TEST_F(MainControllerTest, UserExitWaitsForWorkAndForARunStartedMeanwhile) {
    controller->SetBusy(true);  // start-up work
    EXPECT_EQ(controller->ExitRequest(ExitOrigin::USER), ExitAnswer::ACCEPTED);
    EXPECT_TRUE(controller->TimerActive(1));
    EXPECT_EQ(controller->ExitRequest(ExitOrigin::USER), ExitAnswer::IGNORED);
    controller->Fire(1);
    EXPECT_FALSE(controller->TimerActive(2)) << "waits while Busy";
    controller->Fire(5);
    controller->SetRunActive(true);  // Upgrade confirmed before the timer came round
    controller->Fire(1);
    EXPECT_FALSE(controller->TimerActive(2)) << "waits for the run";
    controller->SetRunActive(false);
    controller->Fire(1);
    EXPECT_TRUE(controller->TimerActive(2));
    controller->Fire(2);
    EXPECT_EQ(window.prepared, 1);
    EXPECT_EQ(window.finished, 1);
    EXPECT_TRUE(controller->ExitSequenceDone());
    EXPECT_EQ(TraceCount("spend time"), 5);
    EXPECT_TRUE(window.refusals.isEmpty());
}

TEST_F(MainControllerTest, UserExitIsRefusedWhileACameraUpgrades) {
    StartUploadingCamera();
    EXPECT_EQ(controller->ExitRequest(ExitOrigin::USER), ExitAnswer::REFUSED);
    EXPECT_EQ(window.refusals, QStringList{"Some cameras are still upgrading, please wait."});
    EXPECT_FALSE(controller->TimerActive(1));
    EXPECT_FALSE(controller->ExitRequested());
    camera.Release(QStringLiteral("upgradeFirmware"));
    // The camera never comes back in this fixture: its run ends after the reboot wait.
    ASSERT_TRUE(WaitUntil([&] { return !controller->M().IsUpgrading(); }));
    EXPECT_EQ(controller->ExitRequest(ExitOrigin::USER), ExitAnswer::ACCEPTED);
}

// A signal (or the session's end) is never refused and opens nothing; the exit waits only for the
// upload in progress, and traces what the camera was left without.
TEST_F(MainControllerTest, SignalDuringAnUploadEndsOnceTheUploadHasEnded) {
    StartUploadingCamera();
    EXPECT_EQ(controller->ExitRequest(ExitOrigin::SIGNAL), ExitAnswer::ACCEPTED);
    EXPECT_EQ(controller->ExitRequest(ExitOrigin::SIGNAL), ExitAnswer::IGNORED);
    EXPECT_TRUE(window.refusals.isEmpty());
    EXPECT_FALSE(controller->M().Upgrades()->AddUpgrade("http", "cam2", "127.0.0.1", 80, "admin",
                                                         "pw", false, false, {"x"}, "2.0"))
        << "no camera starts any more";
    for (int step = 0; step < 3; ++step) {
        controller->Fire(1);
        EXPECT_FALSE(controller->TimerActive(2)) << "an upload is never cut short";
    }
    camera.Release(QStringLiteral("upgradeFirmware"));
    ASSERT_TRUE(WaitUntil([&] { return !controller->M().CameraInCriticalStage(); }));
    controller->Fire(1);
    ASSERT_TRUE(controller->TimerActive(2));
    controller->Fire(2);
    EXPECT_EQ(window.finished, 1);
    const QStringList undone = Trace().filter("left undone");
    ASSERT_EQ(undone.size(), 1) << Trace().join('\n').toStdString();
    EXPECT_TRUE(undone[0].contains("cam1")) << undone[0].toStdString();
    EXPECT_TRUE(undone[0].contains("configuration restore not done")) << undone[0].toStdString();
    EXPECT_EQ(TraceCount("spend time"), 5);
}

// A user's exit waiting for a run is taken over by a signal: the run is no longer waited for.
TEST_F(MainControllerTest, SignalTakesOverAUserExitWaitingForARun) {
    EXPECT_EQ(controller->ExitRequest(ExitOrigin::USER), ExitAnswer::ACCEPTED);
    controller->SetRunActive(true);
    controller->Fire(1);
    EXPECT_FALSE(controller->TimerActive(2));
    EXPECT_EQ(controller->ExitRequest(ExitOrigin::SESSION_END), ExitAnswer::IGNORED);
    controller->Fire(1);
    ASSERT_TRUE(controller->TimerActive(2));
    controller->Fire(2);
    EXPECT_EQ(window.finished, 1);
}

// Destroyed before its exit ran, in the middle of an upload: the managers go only once the
// upload has ended.
TEST_F(MainControllerTest, DestructionWaitsForTheUploadInProgress) {
    StartUploadingCamera();
    // The upload ends a little later, while the destructor waits (or before it began: the trace
    // is the same then).
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        camera.Release(QStringLiteral("upgradeFirmware"));
    });
    controller.reset();
    release.join();
    const QStringList lines = Trace();
    const auto uploadEnd = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains("left undone");
    });
    ASSERT_NE(uploadEnd, lines.end());
    EXPECT_TRUE(uploadEnd->contains("0 image(s) not uploaded"))
        << uploadEnd->toStdString() << ": deleted during the upload";
    EXPECT_EQ(TraceCount("spend time"), 5);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the controller's timers need an event dispatcher
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
