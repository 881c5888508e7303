/*
 * Tests the Managers container assembled from a ManagerEnvironment that the fixture fills with
 * fakes. One test checks the exit sequence: five managers are deleted in a fixed order, and a
 * series tick set after StopManagers still reaches firmware.xml. The other two check that the
 * environment's camera account and camera requests reach each search the camera control starts.
 * Searches come from a factory that builds SilentSearch objects, and trace lines are read back
 * from a file in the temporary folder. Each test calls AssembleManagers first and ends with
 * StopManagers or RunExitSequence.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "FirmwareFakes.h"
#include "app/Managers.h"
#include "camera/CameraControl.h"
#include "discovery/CSearch.h"
#include "firmware/FirmwareControl.h"
#include "firmware/FirmwareManager.h"
#include "net/ResultCodes.h"
#include "platform/Clock.h"
#include "platform/Trace.h"
#include "support/TempDir.h"
#include "upgrade/UpgradeRequests.h"

namespace {

// A search that sends nothing and remembers the account it was handed.
class SilentSearch : public CSearch {
public:
    SilentSearch() : CSearch(QStringLiteral("silent"), SystemClock()) {}
    // ShutDown runs here while the SilentSearch part still exists; from the CSearch destructor,
    // virtual calls would no longer reach these overrides.
    ~SilentSearch() override { ShutDown(); }
    // Start reports success without sending anything, and HandleReply drops every reply, so a
    // round never finds a camera.
    bool Start() override { return true; }
    void HandleReply(const ReplyBuffer&) override {}
};

// Camera requests that reach no camera: only their identity matters here.
class UnreachableCameras : public UpgradeRequests {
public:
    // Every request fails with HTTP_CANNOT_CONNECT; the tests compare only the addresses of these
    // objects, never their answers.
    int Fetch(int, const QString&, const QString&, const QString&, QString&, bool) override {
        return HTTP_CANNOT_CONNECT;
    }
    int PostForm(const QString&, const QString&, const QString&, const QString&, int, QString&,
                 bool) override {
        return HTTP_CANNOT_CONNECT;
    }
    int UploadFirmwareImage(const QString&, const QString&, const QString&, const QString&,
                            QString&) override {
        return HTTP_CANNOT_CONNECT;
    }
    int UploadNamedImage(const QString&, const QString&, const QString&, const QString&,
                         const QString&, QString&) override {
        return HTTP_CANNOT_CONNECT;
    }
    int UploadConfiguration(const QString&, const QString&, const QString&, const QString&,
                            QString&) override {
        return HTTP_CANNOT_CONNECT;
    }
};

class ManagersFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The trace file is set before anything else, so everything the managers trace during the
        // test lands in this fixture's folder.
        SetTraceFile(dir.File("trace.log"));
        environment.storageFolder = dir.Path();
        environment.serverUrl = QStringLiteral("http://127.0.0.1:9");
        environment.clock = &clock;
        environment.diskSpace = &disk;
        environment.connectivity = &connectivity;
        environment.transport = &transport;
    }
    void TearDown() override { SetTraceFile(QString()); }

    // Starts a search round of the camera control with searches that send nothing.
    static std::vector<SilentSearch*> StartSilentSearches(Managers& managers) {
        std::vector<SilentSearch*> searches;
        // The factory's bool argument is ignored; the unique_ptr is handed to the camera control,
        // so the vector keeps only borrowed pointers.
        managers.GetCameraControl()->SetSearchFactory([&searches](bool) {
            auto search = std::make_unique<SilentSearch>();
            searches.push_back(search.get());
            return search;
        });
        // The tests count the searches as soon as this call returns, so they rely on StartSearch
        // calling the factory before it returns.
        managers.GetCameraControl()->StartSearch();
        return searches;
    }

    // The whole file is read again on each call; a missing file gives an empty list, and empty
    // lines are dropped.
    QStringList TraceLines() {
        QFile file(dir.File("trace.log"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    TempDir dir;
    ScaledClock clock{100.0};
    FakeDiskSpace disk;
    FakeConnectivity connectivity{false};
    FakeTransport transport;
    ManagerEnvironment environment;
};

TEST_F(ManagersFixture, ExitDeletesFiveManagersInOrderAndKeepsTheTicks) {
    Managers managers(environment);
    managers.AssembleManagers(nullptr, nullptr);
    // One catalogue entry for series A, model M, hardware V1, firmware 1.0, file a.bin.
    ASSERT_TRUE(managers.Firmware()->MergeCatalogue(QStringLiteral(
        "<Firmwares><Firmware Series=\"A\" ProductName=\"P\" Model=\"M\" HWVer=\"V1\" "
        "FWVer=\"1.0\" Filename=\"a.bin\" MD5=\"00000000000000000000000000000000\" "
        "Size=\"4\"/></Firmwares>")));
    // The store keeps records that hold an image: the series' image has arrived.
    managers.Firmware()->OnDownloadCompleted(QStringLiteral("A"), QStringLiteral("M"),
                                             QStringLiteral("V1"), QStringLiteral("1.0"),
                                             dir.File("a.bin"));
    // Nothing is upgrading or downloading, so the exit sequence has no work to wait for.
    EXPECT_FALSE(managers.IsUpgrading());
    EXPECT_FALSE(managers.DownloadsRunning());
    managers.StopManagers();
    // What the download page does at exit: save its ticks through the firmware control.
    managers.GetFirmwareControl()->SetSeriesChecked(QStringLiteral("A"), true);
    // After RunExitSequence the managers are gone, which is why Firmware() reads null.
    managers.RunExitSequence();
    EXPECT_EQ(managers.Firmware(), nullptr);

    QStringList deletions;
    for (const QString& line : TraceLines())
        if (line.contains(QStringLiteral("spend time"))) deletions.append(line);
    // One "spend time" line per deleted manager: exactly five, in the order listed below.
    ASSERT_EQ(deletions.size(), 5);
    const char* order[] = {"firmware control", "camera control", "download manager",
                           "upgrade manager", "firmware manager"};
    for (int i = 0; i < 5; ++i) {
        // Only the text up to "00:0" is compared, so the rest of the elapsed time may vary; for i
        // = 0 the line must begin "... - Delete firmware control spend time: 00:0".
        EXPECT_TRUE(deletions[i].startsWith(QStringLiteral("RUVOzeverIriv - Delete %1 spend time: 00:0")
                                                .arg(QLatin1String(order[i]))))
            << deletions[i].toStdString();
    }
    QFile store(dir.File("firmware.xml"));
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    // The tick set after StopManagers was saved into firmware.xml by the time the exit sequence
    // returned.
    EXPECT_TRUE(store.readAll().contains("Series=\"A\" Checked=\"1\""));
}

TEST_F(ManagersFixture, TheEnvironmentsCameraAccountReachesEverySearch) {
    environment.cameraCredentials = {QStringLiteral("operator"), QStringLiteral("s3cret")};
    Managers managers(environment);
    managers.AssembleManagers(nullptr, nullptr);
    const std::vector<SilentSearch*> searches = StartSilentSearches(managers);
    // Each search round is expected to build two searches.
    ASSERT_EQ(searches.size(), 2u);
    for (const SilentSearch* search : searches) {
        EXPECT_EQ(search->DefaultCredentials().userName, QStringLiteral("operator"));
        EXPECT_EQ(search->DefaultCredentials().password, QStringLiteral("s3cret"));
    }
    managers.StopManagers();
}

TEST_F(ManagersFixture, TheSearchesProbeThroughTheEnvironmentsCameraRequests) {
    UnreachableCameras upgrades;
    UnreachableCameras probes;
    struct Case {
        CameraRequests* probeRequests;
        CameraRequests* expected;
    };
    // Without requests of their own the probes share those of the upgrades.
    for (const Case& c : {Case{nullptr, &upgrades}, Case{&probes, &probes}}) {
        // The fixture's environment is shared by both cases, so each pass sets both pointers again
        // before building its own Managers.
        environment.cameraRequests = &upgrades;
        environment.probeRequests = c.probeRequests;
        Managers managers(environment);
        managers.AssembleManagers(nullptr, nullptr);
        const std::vector<SilentSearch*> searches = StartSilentSearches(managers);
        ASSERT_EQ(searches.size(), 2u);
        // Identity is compared by address: the search must hold the very object the environment
        // named.
        for (const SilentSearch* search : searches) EXPECT_EQ(&search->Requests(), c.expected);
        managers.StopManagers();
    }
}

}  // namespace
