// The assembled managers, without a window, upgrading a mixed fleet end to end inside the network
// namespaces of scripts/netns/netns.sh: firmware library downloaded from the fixture server,
// both searches, identification, upgrades with reboots and rediscovery, configuration restore.
// Skips when not started through the harness.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <map>
#include <mutex>
#include <thread>

#include "CamsimProcess.h"
#include "FirmwareFakes.h"
#include "FirmwareServer.h"
#include "NetnsTestEnv.h"
#include "app/Managers.h"
#include "camera/CameraControl.h"
#include "camera/CameraView.h"
#include "discovery/CQVBroadcastSearch.h"
#include "discovery/CQVUPnPSearch.h"
#include "discovery/CameraList.h"
#include "discovery/CameraRecord.h"
#include "firmware/FirmwareControl.h"
#include "firmware/FirmwareManager.h"
#include "net/HttpRequests.h"
#include "platform/Clock.h"
#include "platform/Trace.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

namespace {

// CANARY is the password that some cameras carry and that the user types for them. The test's last
// step scans every file under the storage folder for its bytes, so it must not equal any other
// password or setting used here.
const QString CANARY = QStringLiteral("canary-pw-5e1d");
// FLEET matches the 30 entries MixedFleet builds (indices 1 to 30). SetUp skips nothing but fails
// if the harness provides fewer camera addresses.
constexpr int FLEET = 30;

// The image is a header line naming the version, then 20000 random bytes, so each image differs
// from every other. The version in the header is the one the expectations later read back from
// each camera.
QByteArray CamsimImage(const QString& version) {
    QByteArray image = "CAMSIM-FIRMWARE version=" + version.toUtf8() + "\n";
    for (int i = 0; i < 20000; ++i)
        image.append(static_cast<char>(QRandomGenerator::global()->bounded(256)));
    return image;
}

// The index is zero-padded to two decimal digits: 7 gives "02:77:20:00:00:07" and 30 gives
// "02:77:20:00:00:30". The same function names a camera when it is created, given credentials and
// looked up in the results.
QString Mac(int index) { return QStringLiteral("02:77:20:00:00:%1").arg(index, 2, 10, QChar(u'0')); }

// The final notice of each camera, and whether it was ever shown progress.
class FinalNotices : public CCameraView {
public:
    void ClearCameraLists() override {}
    void QueueFoundCamera(const CameraRecord&) override {}
    void AddUpgradeRow(const CameraRecord&) override {}
    // Only code 32 is kept, keyed by the camera key the view receives (the test looks these keys
    // up by MAC); a second code 32 for the same key overwrites the first. The mutex guards the map
    // because Finals is polled from the test thread.
    void OnUpgradeNotice(const QString& key, int code, int, int, int result) override {
        std::lock_guard guard(lock_);
        if (code == 32) finals_[key] = result;
    }
    void ShowBusyAnimation(bool) override {}
    void LockControls() override {}
    void OnAllUpgradesFinished() override {}
    void ReloadTexts(int) override {}
    void Detach() override {}

    // Returns a copy taken under the lock, so callers can iterate it without holding the mutex
    // while notices keep arriving.
    std::map<QString, int> Finals() const {
        std::lock_guard guard(lock_);
        return finals_;
    }

private:
    mutable std::mutex lock_;
    std::map<QString, int> finals_;
};

// Polls every 50 ms, seconds*20 times (60 seconds gives 1200 polls), then checks once more so a
// condition that turns true during the last sleep still counts. Waits here are wall-clock, not the
// scaled clock.
bool WaitFor(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// One camera's simulator settings, the password typed for it, and what the test expects
// afterwards. An empty versionAfter means the camera is not queried after the upgrade.
struct Expectation {
    int index;
    QJsonObject camera;  // fleet entry without mac and address
    QString password;    // what the user types for it
    int result;          // the final notice's result
    QString versionAfter;
};

class FleetUpgradeTest : public ::testing::Test {
protected:
    // Skips unless the harness environment is readable, then registers four images in three series
    // with the fixture server. The KX-740R series gets two versions, 3.0.0 and 3.1.0. The
    // catalogue is published before the test assembles the managers that download it.
    void SetUp() override {
        QString skip;
        if (!ReadNetnsTestEnv(env, skip)) GTEST_SKIP() << skip.toStdString();
        ASSERT_GE(env.camAddresses.size(), FLEET) << "the harness must provide --cams 30";
        // HTTP is initialised before any request the managers or the test make.
        HttpInitialize();
        // The trace goes into the storage folder, so the final canary scan covers it too.
        SetTraceFile(storage.File(QStringLiteral("trace.log")));
        for (const auto& image : std::vector<FirmwareServer::Image>{
                 {"QC-3120 Series", "QC-3120", "V2", "2.0.0", "qc3120_200.bin",
                  CamsimImage("2.0.0"), {}},
                 {"KX-740R Series", "Quorvane-74xR", "V2", "3.0.0", "kx740_300.bin",
                  CamsimImage("3.0.0"), "KX-740R"},
                 {"KX-740R Series", "Quorvane-74xR", "V2", "3.1.0", "kx740_310.bin",
                  CamsimImage("3.1.0"), "KX-740R"},
                 {"EQN Series", "EQN-280R-Z30", "V1", "gk1.2.4NSA", "eqn_124.bin",
                  CamsimImage("gk1.2.4NSA"), "EQN-280R-Z30"}})
            server.Add(image);
        server.PublishCatalogue();
    }
    // An empty path stops tracing into the temporary folder before it goes away.
    void TearDown() override { SetTraceFile(QString()); }

    NetnsTestEnv env;
    TempDir storage;
    FirmwareServer server;
};

// The fleet is built as follows. Cameras 1-12 are QC-3120 at 1.0.0, and 3, 6, 9 and 12 use CANARY.
// Cameras 13-20 are KX-740R with digest auth and are expected to reach 3.1.0, the newer of the two
// images. Cameras 21-24 are EQN and answer both searches. Camera 25 is HTTPS-only. Camera 26 never
// returns (-10). Camera 27's own password differs from the typed one (-301). Cameras 28-30 are
// already at 2.0.0 (-503).
std::vector<Expectation> MixedFleet() {
    std::vector<Expectation> fleet;
    const QJsonObject plain{{"modelName", "QC-3120"}, {"hardwareVersion", "V2"},
                            {"firmwareVersion", "1.0.0"}};
    for (int i = 1; i <= 12; ++i) {
        QJsonObject camera = plain;
        // i % 3 == 0 selects 3, 6, 9 and 12; for them both the camera and the typed password are
        // CANARY, and the others get the other password.
        const bool own = i % 3 == 0;  // some cameras carry the canary password
        if (own) camera.insert("password", CANARY);
        fleet.push_back({i, camera, own ? CANARY : QStringLiteral("tovqe"), 0, "2.0.0"});
    }
    for (int i = 13; i <= 20; ++i)
        fleet.push_back({i,
                         {{"modelName", "Quorvane-74xR"},
                          {"productName", "KX-740R"},
                          {"hardwareVersion", "V2"},
                          {"firmwareVersion", "2.5.0"},
                          {"auth", "digest"}},
                         "tovqe",
                         0,
                         "3.1.0"});
    for (int i = 21; i <= 24; ++i)
        fleet.push_back({i,
                         {{"modelName", "EQN-280R-Z30"},
                          {"brandModel", "EQN-280R-Z30"},
                          {"firmwareVersion", "gk1.2.3NSA"},
                          {"answers", QJsonArray{"broadcast", "ssdp"}}},
                         "tovqe",
                         0,
                         "gk1.2.4NSA"});
    QJsonObject https = plain;
    https.insert("scheme", "https");
    https.insert("password", CANARY);
    https.insert("faults", QJsonArray{"http-disabled"});
    fleet.push_back({25, https, CANARY, 0, "2.0.0"});
    QJsonObject lost = plain;
    lost.insert("faults", QJsonArray{"never-back"});
    // versionAfter stays empty so the later state query skips this camera, which is expected not
    // to come back.
    fleet.push_back({26, lost, "tovqe", -10, ""});
    QJsonObject locked = plain;
    locked.insert("password", QStringLiteral("something-else"));
    // The user types CANARY but the camera holds another password; the expected version stays
    // 1.0.0 because nothing is flashed.
    fleet.push_back({27, locked, CANARY, -301, "1.0.0"});
    for (int i = 28; i <= 30; ++i) {
        QJsonObject current = plain;
        current.insert("firmwareVersion", "2.0.0");
        fleet.push_back({i, current, "tovqe", -503, "2.0.0"});
    }
    return fleet;
}

TEST_F(FleetUpgradeTest, MixedFleetEndsWithTheDocumentedCodes) {
    const std::vector<Expectation> fleet = MixedFleet();
    QJsonArray cameras;
    // Each entry gets its MAC and the harness address at position index-1. "reboot=1000" is
    // appended to any faults list the entry already has, so cameras 25 and 26 keep their own
    // entries as well.
    for (const Expectation& e : fleet) {
        QJsonObject camera = e.camera;
        camera.insert("mac", Mac(e.index));
        camera.insert("address", env.camAddresses.value(e.index - 1));
        QJsonArray faults = camera.value("faults").toArray();
        faults.append("reboot=1000");
        camera.insert("faults", faults);
        cameras.append(camera);
    }
    CamsimProcess camsim;
    QString error;
    ASSERT_TRUE(camsim.Start(cameras, env.camsNamespace, error)) << error.toStdString();

    // Waits run five times faster; the searches run on the same clock, as the procedures count
    // their reboot waits on it.
    ScaledClock clock(5.0);
    // The connectivity fake reports online, so the store load is not held back by a connectivity
    // check.
    FakeConnectivity online(true);
    RecordingView library;
    FinalNotices page;
    ManagerEnvironment environment;
    environment.storageFolder = storage.Path();
    environment.serverUrl = server.BaseUrl();
    environment.searchAdapters = env.interfaceName;
    environment.clock = &clock;
    environment.connectivity = &online;
    environment.firmwareCaBundle = TestCertificates::Shared().CaFile();
    Managers managers(environment);
    managers.AssembleManagers(&library, &page);

    // The library: catalogue check, then every series downloaded and verified.
    managers.StartStoreLoad();
    // BusyEnd marks the end of the catalogue check; series downloads are requested only after it.
    ASSERT_TRUE(library.WaitFor(QStringLiteral("BusyEnd")));
    for (const char* series : {"QC-3120 Series", "KX-740R Series", "EQN Series"})
        managers.GetFirmwareControl()->DownloadSeries(QLatin1String(series));
    // Both conditions are required: AllDone has been seen and no download is still running. Within
    // 120 s this lets every series be downloaded and verified before the completeness checks.
    ASSERT_TRUE(WaitFor([&] { return library.Count(QStringLiteral("AllDone")) > 0 &&
                                     !managers.DownloadsRunning(); }, 120));
    for (const char* series : {"QC-3120 Series", "KX-740R Series", "EQN Series"})
        ASSERT_TRUE(managers.Firmware()->IsSeriesComplete(QLatin1String(series))) << series;

    // Search, then what the upgrade page does: credentials per camera, select all, start.
    CameraControl& control = *managers.GetCameraControl();
    CameraList& list = *managers.Cameras();
    // The factory chooses the UPnP or broadcast search by flag, and both get the scaled clock.
    control.SetSearchFactory([&clock](bool upnp) -> std::unique_ptr<CSearch> {
        if (upnp) return std::make_unique<CQVUPnPSearch>(clock);
        return std::make_unique<CQVBroadcastSearch>(clock);
    });
    control.StartSearch();
    // Waiting for 30 cameras, then for the search to stop, means both searches have finished
    // before credentials are set.
    ASSERT_TRUE(WaitFor([&] { return list.OrderCount() >= FLEET; }, 60))
        << list.OrderCount() << " cameras found";
    ASSERT_TRUE(WaitFor([&] { return !control.Searching(); }, 60));
    // All 30 cameras get credentials by MAC, including the ones expected to fail.
    for (const Expectation& e : fleet)
        control.SetCameraCredentials(Mac(e.index), QStringLiteral("admin"), e.password, true);
    control.StartIdentification();
    // The run is finished when every camera has a final notice, with 400 s allowed for downloads,
    // reboots and rediscovery. The test then waits for IsUpgrading to clear before reading the
    // results.
    ASSERT_TRUE(WaitFor([&] { return static_cast<int>(page.Finals().size()) == FLEET; }, 400))
        << page.Finals().size() << " cameras finished";
    ASSERT_TRUE(WaitFor([&] { return !managers.IsUpgrading(); }, 60));

    const std::map<QString, int> finals = page.Finals();
    for (const Expectation& e : fleet) {
        SCOPED_TRACE(e.index);
        // std::map::count is 0 or 1, so this checks that a final notice exists for the MAC before
        // at() reads it.
        ASSERT_EQ(finals.count(Mac(e.index)), 1u);
        EXPECT_EQ(finals.at(Mac(e.index)), e.result);
    }

    // A later search sees the upgraded versions; the camera that did not come back stays away.
    control.StartSearch();
    // FLEET - 1 because camera 26 is expected to stay away.
    ASSERT_TRUE(WaitFor([&] { return list.OrderCount() >= FLEET - 1; }, 60));
    ASSERT_TRUE(WaitFor([&] { return !control.Searching(); }, 60));
    for (const Expectation& e : fleet) {
        if (e.versionAfter.isEmpty()) continue;
        SCOPED_TRACE(e.index);
        QString state;
        // The simulator's own state endpoint is read at the camera's address and its per-MAC HTTP
        // port, with a 3000 timeout. If the request fails, state stays empty, the parsed object is
        // empty, and the version check fails.
        HttpGetText({}, {},
                    QStringLiteral("http://%1:%2/camsim/upgrade-state")
                        .arg(env.camAddresses.value(e.index - 1))
                        .arg(camsim.HttpPort(Mac(e.index))),
                    state, 3000);
        const QJsonObject camera = QJsonDocument::fromJson(state.toUtf8()).object();
        EXPECT_EQ(camera.value("firmwareVersion").toString(), e.versionAfter);
        const bool upgraded = e.result == 0;
        const bool speedDome = e.camera.value("modelName").toString().startsWith("EQN");
        // A restore is expected only for cameras with result 0 that are not EQN models. Index 5
        // expects 1; index 22 (EQN, result 0) and index 27 (-301) expect 0.
        EXPECT_EQ(camera.value("restores").toInt(), upgraded && !speedDome ? 1 : 0)
            << "the configuration went back once, and only to cameras upgraded with a restore";
        if (!upgraded) {
            // Cameras 27-30 ended without an upgrade, so none of them may have received an image.
            EXPECT_EQ(camera.value("images").toInt(), 0);
        }
    }
    // The files are scanned only after the managers stop and the exit sequence runs, so the scan
    // sees everything the tool writes.
    managers.StopManagers();
    managers.RunExitSequence();

    // The canary password never reaches a file of the tool: store, images, trace.
    QDirIterator files(storage.Path(), QDir::Files, QDirIterator::Subdirectories);
    int checked = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(CANARY.toUtf8())) << file.fileName().toStdString();
        ++checked;
    }
    // At least five files must be scanned, so an empty folder cannot pass the canary check
    // vacuously.
    EXPECT_GE(checked, 5) << "store, trace and images were written";
}

}  // namespace
