// Upgrade procedures end to end over HTTP against simulated cameras on 127.0.0.1
// (camsim --http-only). Camera control is replaced by one that asks camsim whether the camera is
// back online, so reboots are real: the camera is silent until its reboot time has passed.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>

#include "CamsimCameraControl.h"
#include "CamsimProcess.h"
#include "StoredImageFile.h"
#include "UpgradeFakes.h"
#include "net/HttpRequests.h"
#include "platform/Clock.h"
#include "support/TempDir.h"
#include "upgrade/MultipartBody.h"
#include "upgrade/SpeedDomeUpgradeProcedure.h"
#include "upgrade/UpgradeManager.h"
#include "upgrade/UpgradeNotice.h"
#include "upgrade/UpgradeThreads.h"

namespace {

// Every camera is created with this password and every upgrade is queued with it. The manager's
// default credentials admin/tovqe match only the restore login given to the camera named reset.
const QString kPassword = QStringLiteral("cam-pass");

// Fills in empty answers and kPassword, and appends the reboot fault after any faults the caller
// listed, so those stay in effect.
QJsonObject Camera(const QString& mac, QJsonObject fields) {
    fields.insert("answers", QJsonArray{});
    fields.insert("password", kPassword);
    // Reboots take 20 ms here, 2 s on the procedures' scaled clock.
    QJsonArray faults = fields.value("faults").toArray();
    faults.append("reboot=20");
    fields.insert("faults", faults);
    return LoopbackCamera(mac, fields);
}

// Shared by the whole suite. It is passed to StartLoopbackFleet in SetUpTestSuite and deleted in
// TearDownTestSuite. Each fixture's control binds a reference to *camsim when the fixture is
// built.
CamsimProcess* camsim = nullptr;

QJsonObject CameraState(const QString& mac) { return CamsimCameraState(*camsim, mac); }

// Each test gets a fresh manager, log, view and control, while camsim runs for the whole suite.
// Every camera is used by one test only, so the counters a test reads from CameraState come from
// that test's upgrades.
class UpgradeCamsimTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        HttpInitialize();
        // The MACs double as keys for CameraState, camsim's ports and the control. Names starting
        // with https are reached on their HTTPS port, and the tests upgrade names starting with
        // dome as speed domes.
        const QJsonArray fleet{
            Camera("plain", {{"modelName", "QC-3120"}, {"productName", "KX-211R"}}),
            Camera("family74", {{"modelName", "KX-740R"}}),
            Camera("refusing", {{"faults", QJsonArray{"status=/cgi-bin/system.cgi:401"}}}),
            Camera("dump", {{"config", "dump"}, {"auth", "digest"}}),
            Camera("https-off", {{"scheme", "https"}, {"faults", QJsonArray{"http-disabled"}}}),
            Camera("reset", {{"faults", QJsonArray{"restore-login=admin:tovqe"}}}),
            Camera("no-restore", {{"faults", QJsonArray{"refuse-restore"}}}),
            Camera("rejecting", {{"faults", QJsonArray{"reject-config"}}}),
            Camera("lost", {{"faults", QJsonArray{"never-back"}}}),
            Camera("dome", {{"modelName", "EQN-280R"}, {"firmwareVersion", "gk1.0.0NSA"}}),
            Camera("dome-lost", {{"modelName", "EQN-280R"}, {"faults", QJsonArray{"never-back"}}}),
            Camera("lost-2nd", {{"faults", QJsonArray{"never-back-after=2"}}}),
            Camera("dome-lost-2nd",
                   {{"modelName", "EQN-280R"}, {"faults", QJsonArray{"never-back-after=2"}}}),
            Camera("keeps", {{"firmwareVersion", "1.2.3"}, {"faults", QJsonArray{"keeps-firmware"}}}),
            Camera("dome-keeps", {{"modelName", "EQN-280R"},
                                  {"firmwareVersion", "gk1.2.3NSA"},
                                  {"faults", QJsonArray{"keeps-firmware"}}}),
            Camera("dome-401",
                   {{"modelName", "EQN-280R"},
                    {"faults", QJsonArray{"status=/cgi-bin/admin/beforeupgrade.cgi:401"}}}),
            Camera("once-basic", {}),
            Camera("once-digest", {{"auth", "digest"}}),
            Camera("dome-once-digest", {{"modelName", "EQN-280R"}, {"auth", "digest"}}),
        };
        StartLoopbackFleet(fleet, camsim);
    }
    static void TearDownTestSuite() {
        delete camsim;
        camsim = nullptr;
    }
    // The view, control and default credentials must be registered before Upgrade queues any work
    // on the manager.
    void SetUp() override {
        manager.AddView(view);
        manager.AddCameraControl(control);
        manager.SetDefaultCredentials({QStringLiteral("admin"), QStringLiteral("tovqe")});
    }
    // Waits up to 30 seconds for upgrade threads so none is still running when the fixture's
    // members are destroyed.
    void TearDown() override {
        EXPECT_TRUE(WaitForUpgradeThreads(std::chrono::seconds(30)));
    }

    // A stored image the simulated camera accepts, announcing `version`.
    QString Image(const QString& name, const QString& version, int payloadBytes = 4096) {
        // A version line, then payloadBytes filler bytes of i*7 cut to a char. With version 2.0.0
        // the line is 30 bytes, so the default image is 30 + 4096 bytes, the lastImageBytes the
        // first test expects.
        QByteArray image = "CAMSIM-FIRMWARE version=" + version.toUtf8() + "\n";
        for (int i = 0; i < payloadBytes; ++i) image.append(static_cast<char>(i * 7));
        return WriteStoredImage(dir, name, image);
    }

    // `images` are installed in order; the camera must end on `targetVersion`.
    RecordedNotice Upgrade(const QString& mac, const QStringList& images,
                           const QString& targetVersion, bool family74xR = false,
                           bool speedDome = false) {
        // Same scheme and port choice as CamsimCameraControl::RecheckCamera, so the camera is
        // addressed alike before and after its reboot.
        const bool https = mac.startsWith(QLatin1String("https"));
        manager.AddUpgrade(https ? QStringLiteral("https") : QStringLiteral("http"), mac,
                           QStringLiteral("127.0.0.1"),
                           https ? camsim->HttpsPort(mac) : camsim->HttpPort(mac),
                           QStringLiteral("admin"), kPassword, family74xR, speedDome, images,
                           targetVersion);
        // Blocks until the log holds the finished notice, whose result each test checks.
        return log.WaitForFinished();
    }
    // Notice codes in arrival order, progress notices left out.
    std::vector<int> Codes() const { return log.CodesOtherThanProgress(); }

    TempDir dir;
    // Slow enough that real request times (TLS hand-shakes included) stay small on this clock.
    ScaledClock clock{100};
    EventLog log;
    RecordingView view{log};
    UpgradeManager manager{clock};
    // Declared after manager because it keeps references to it and to *camsim, and members are
    // built in declaration order.
    CamsimCameraControl control{manager, *camsim};
};

// One image, then the configuration restore. The restored text carries productName=KX-210K rather
// than the KX-211R the camera started with.
TEST_F(UpgradeCamsimTest, StandardCameraIsUpgradedAndGetsItsConfigurationBack) {
    const RecordedNotice finished = Upgrade("plain", {Image("plain.bin", "2.0.0")}, "2.0.0");
    EXPECT_EQ(finished.result, 0);
    // The first notice's seconds is the duration announced up front: 510 for one standard image,
    // against 1195 for two family images and 735 for two dome images below.
    EXPECT_EQ(log.Notices().front().seconds, 510);
    EXPECT_EQ(Codes(), (std::vector<int>{NOTICE_UPLOAD_DONE, NOTICE_FINISHED}));

    const QJsonObject state = CameraState("plain");
    EXPECT_EQ(state.value("firmwareVersion").toString(), QStringLiteral("2.0.0"));
    EXPECT_EQ(state.value("images").toInt(), 1);
    EXPECT_EQ(state.value("lastImageBytes").toInt(),
              QByteArray("CAMSIM-FIRMWARE version=2.0.0\n").size() + 4096);
    EXPECT_EQ(state.value("restores").toInt(), 1);
    EXPECT_EQ(state.value("reboots").toInt(), 2);
    // A plain HTTP camera needs no HTTP settings change, unlike https-off.
    EXPECT_EQ(state.value("httpSettings").toInt(), 0);
    const QString restored = state.value("restoredConfig").toString();
    EXPECT_TRUE(restored.contains(QStringLiteral("productName=KX-210K"))) << qPrintable(restored);
    EXPECT_FALSE(restored.contains(QStringLiteral("KX-211R")));
}

// Both images must reach the camera in list order, each with its own upload-done notice, ending on
// the last one's version.
TEST_F(UpgradeCamsimTest, FamilyCameraTakesTwoImagesInOrder) {
    const RecordedNotice finished = Upgrade(
        "family74", {Image("a.bin", "3.0.0"), Image("b.bin", "3.1.0")}, "3.1.0",
        /*family74xR=*/true);
    EXPECT_EQ(finished.result, 0);
    EXPECT_EQ(log.Notices().front().seconds, 1195);
    EXPECT_EQ(log.NoticesWithCode(NOTICE_UPLOAD_DONE).size(), 2u);
    const QJsonObject state = CameraState("family74");
    EXPECT_EQ(state.value("images").toInt(), 2);
    EXPECT_EQ(state.value("firmwareVersion").toString(), QStringLiteral("3.1.0"));
}

// Each case rebuilds the body the procedure would send for the same stored image and compares its
// ContentLength with the bytes camsim received. A second transfer of the image would raise that
// count. Digest cameras must never have been sent Basic authorization.
TEST_F(UpgradeCamsimTest, EachImageCrossesTheWireOnceWithTheSchemeTheCameraAsked) {
    const struct {
        const char* mac;
        bool dome;
        bool digest;
    } cases[] = {
        {"once-basic", false, false}, {"once-digest", false, true}, {"dome-once-digest", true, true}};
    for (const auto& c : cases) {
        // Clearing the log makes WaitForFinished and Codes see only this case's notices.
        log.Clear();
        const QString version = c.dome ? QStringLiteral("gk2.0.0NSA") : QStringLiteral("2.0.0");
        // The same file name is rewritten for each case with that case's version.
        const QString image = Image(QStringLiteral("once.bin"), version, 300000);
        EXPECT_EQ(Upgrade(c.mac, {image}, version, false, c.dome).result, 0) << c.mac;
        MultipartBody body;
        ASSERT_EQ(c.dome ? BuildNamedImageBody(image, SpeedDomePartName(image), body)
                         : BuildFirmwareImageBody(image, body),
                  HTTP_OK);
        const QJsonObject state = CameraState(c.mac);
        EXPECT_EQ(state.value("images").toInt(), 1) << c.mac;
        EXPECT_EQ(state.value("imageBytesReceived").toInteger(), body.ContentLength()) << c.mac;
        if (c.digest)
            EXPECT_EQ(state.value("basicAuthorizations").toInt(), 0) << c.mac;
        else
            EXPECT_GT(state.value("basicAuthorizations").toInt(), 0) << c.mac;
    }
}

// A 401 on the first status check ends the upgrade before any image is sent.
TEST_F(UpgradeCamsimTest, RefusedFirstCheckEndsAtOnce) {
    EXPECT_EQ(Upgrade("refusing", {Image("r.bin", "2.0.0")}, "2.0.0").result, HTTP_UNAUTHORIZED);
    EXPECT_EQ(Codes(), (std::vector<int>{NOTICE_FAILED_BEFORE_UPLOAD, NOTICE_FINISHED}));
    EXPECT_EQ(CameraState("refusing").value("images").toInt(), 0);
}

// The restored configuration is the one read from the camera's dump, which includes
// hardwareVersion.
TEST_F(UpgradeCamsimTest, ConfigurationFromTheDump) {
    EXPECT_EQ(Upgrade("dump", {Image("d.bin", "2.0.0")}, "2.0.0").result, 0);
    const QJsonObject state = CameraState("dump");
    EXPECT_EQ(state.value("restores").toInt(), 1);
    EXPECT_TRUE(
        state.value("restoredConfig").toString().contains(QStringLiteral("hardwareVersion=")));
}

// The HTTPS camera has plain HTTP turned on once, on its own HTTP port, before its configuration
// goes back.
TEST_F(UpgradeCamsimTest, HttpsCameraGetsPlainHttpEnabledForTheRestore) {
    EXPECT_EQ(Upgrade("https-off", {Image("h.bin", "2.0.0")}, "2.0.0").result, 0);
    const QJsonObject state = CameraState("https-off");
    EXPECT_EQ(state.value("httpSettings").toInt(), 1);
    EXPECT_TRUE(state.value("httpEnabled").toBool());
    EXPECT_EQ(state.value("httpPortSet").toString(),
              QString::number(camsim->HttpPort("https-off")));
    EXPECT_EQ(state.value("restores").toInt(), 1);
}

// The reset camera accepts the restore only with admin:tovqe, the default credentials SetUp gives
// the manager.
TEST_F(UpgradeCamsimTest, RestoreWithFactoryCredentialsAfterTheCameraReset) {
    EXPECT_EQ(Upgrade("reset", {Image("f.bin", "2.0.0")}, "2.0.0").result, 0);
    EXPECT_EQ(CameraState("reset").value("restores").toInt(), 1);
}

// Both failures come after the upload, so they share one notice sequence while their results
// differ.
TEST_F(UpgradeCamsimTest, RestoreFailures) {
    const struct {
        const char* mac;
        int result;
    } cases[] = {{"no-restore", HTTP_UNAUTHORIZED}, {"rejecting", UPGRADE_CONFIG_REJECTED}};
    for (const auto& c : cases) {
        log.Clear();
        EXPECT_EQ(Upgrade(c.mac, {Image("x.bin", "2.0.0")}, "2.0.0").result, c.result) << c.mac;
        EXPECT_EQ(Codes(), (std::vector<int>{NOTICE_UPLOAD_DONE, NOTICE_FAILED_AFTER_UPLOAD,
                                             NOTICE_FINISHED}))
            << c.mac;
        // The image is in; only the configuration did not go back.
        EXPECT_EQ(CameraState(c.mac).value("firmwareVersion").toString(), QStringLiteral("2.0.0"));
        EXPECT_EQ(CameraState(c.mac).value("restores").toInt(), 0);
    }
}

// The camera goes silent after its first image, for a standard camera and for a speed dome alike.
TEST_F(UpgradeCamsimTest, CameraThatNeverComesBack) {
    for (const char* mac : {"lost", "dome-lost"}) {
        log.Clear();
        const bool dome = QString::fromLatin1(mac).startsWith(QLatin1String("dome"));
        EXPECT_EQ(
            Upgrade(mac, {Image("l1.bin", "2.0.0"), Image("l2.bin", "2.1.0")}, "2.1.0", false, dome)
                .result,
            UPGRADE_CAMERA_LOST)
            << mac;
        EXPECT_EQ(Codes(), (std::vector<int>{NOTICE_UPLOAD_DONE, NOTICE_FINISHED}));
        // The first image went in; the camera stayed silent, so the second was never sent.
        EXPECT_EQ(CameraState(mac).value("images").toInt(), 1) << mac;
        EXPECT_FALSE(CameraState(mac).value("online").toBool());
    }
}

// Here both images go in before the camera goes silent.
TEST_F(UpgradeCamsimTest, CameraThatNeverComesBackAfterItsSecondImage) {
    for (const char* mac : {"lost-2nd", "dome-lost-2nd"}) {
        log.Clear();
        const bool dome = QString::fromLatin1(mac).startsWith(QLatin1String("dome"));
        const QString v1 = dome ? QStringLiteral("gk2.0.0NSA") : QStringLiteral("2.0.0");
        const QString v2 = dome ? QStringLiteral("gk2.1.0NSA") : QStringLiteral("2.1.0");
        EXPECT_EQ(Upgrade(mac, {Image("s1.bin", v1), Image("s2.bin", v2)}, v2, false, dome).result,
                  UPGRADE_CAMERA_LOST)
            << mac;
        const QJsonObject state = CameraState(mac);
        EXPECT_EQ(state.value("images").toInt(), 2) << mac;
        // No configuration was posted to the silent camera.
        EXPECT_EQ(state.value("restores").toInt(), 0) << mac;
        EXPECT_FALSE(state.value("online").toBool()) << mac;
    }
}

// The camera returns still on its old firmware. The version checked here is the one camsim shows,
// which CamsimCameraControl passes to ReportCameraBack.
TEST_F(UpgradeCamsimTest, CameraThatKeepsItsOldFirmwareIsNoSuccess) {
    for (const char* mac : {"keeps", "dome-keeps"}) {
        log.Clear();
        const bool dome = QString::fromLatin1(mac).startsWith(QLatin1String("dome"));
        const QString target = dome ? QStringLiteral("gk2.0.0NSA") : QStringLiteral("2.0.0");
        EXPECT_EQ(Upgrade(mac, {Image("k.bin", target)}, target, false, dome).result,
                  FIRMWARE_NOT_TAKEN)
            << mac;
        const QJsonObject state = CameraState(mac);
        EXPECT_EQ(state.value("images").toInt(), 1) << mac;
        // The standard camera got its configuration back all the same.
        EXPECT_EQ(state.value("restores").toInt(), dome ? 0 : 1) << mac;
        EXPECT_TRUE(manager.VersionAfterUpgrade(mac).startsWith(
            dome ? QStringLiteral("gk1.2.3NSA") : QStringLiteral("1.2.3")))
            << mac;
    }
}

// Images stored deep in a library path reach the dome under their bare file name, as
// SpeedDomePartName gives it. Domes get no configuration restore.
TEST_F(UpgradeCamsimTest, SpeedDomeGetsEachImageUnderItsFileName) {
    QDir().mkpath(dir.File(QStringLiteral("lib/EQN-280R/v2")));
    const QString first = Image(QStringLiteral("lib/EQN-280R/v2/EQN280R_gk2.0.0NSA.bin"),
                                QStringLiteral("gk2.0.0NSA"));
    const QString second = Image(QStringLiteral("lib/EQN-280R/v2/EQN280R_gk2.0.1NSA.bin"),
                                 QStringLiteral("gk2.0.1NSA"));
    const RecordedNotice finished = Upgrade("dome", {first, second}, "gk2.0.1NSA", false, true);
    EXPECT_EQ(finished.result, 0);
    // 2 * 340 + 10 + 45 = 735.
    EXPECT_EQ(log.Notices().front().seconds, 2 * 340 + 10 + 45);
    const QJsonObject state = CameraState("dome");
    EXPECT_EQ(state.value("images").toInt(), 2);
    EXPECT_EQ(state.value("lastImage").toString(), QStringLiteral("EQN280R_gk2.0.1NSA.bin"));
    EXPECT_EQ(state.value("firmwareVersion").toString(), QStringLiteral("gk2.0.1NSA"));
    EXPECT_EQ(state.value("restores").toInt(), 0);
}

// A 401 on the dome's pre-upgrade announcement ends the upgrade before any image is sent.
TEST_F(UpgradeCamsimTest, SpeedDomeRefusingTheAnnouncement) {
    EXPECT_EQ(Upgrade("dome-401", {Image("n.bin", "gk2NSA")}, "gk2NSA", false, true).result,
              HTTP_UNAUTHORIZED);
    EXPECT_EQ(Codes(), (std::vector<int>{NOTICE_FAILED_BEFORE_UPLOAD, NOTICE_FINISHED}));
    EXPECT_EQ(CameraState("dome-401").value("images").toInt(), 0);
}

}  // namespace
