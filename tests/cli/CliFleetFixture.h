// The fixture of the command line's end-to-end tests inside the network namespaces of
// scripts/netns/netns.sh: the program here (in the tool namespace, with the firmware server
// fixture on its 127.0.0.1), the simulated fleet in the cameras' namespace, a library downloaded
// once per suite. Waits run 20 times faster (FWUP_TIME_SCALE). Skips outside the harness.
#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <map>

#include "CamsimProcess.h"
#include "CamsimState.h"
#include "CliProcess.h"
#include "FirmwareServer.h"
#include "NetnsTestEnv.h"
#include "net/HttpRequests.h"
#include "platform/SettingsBackend.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

namespace {

const QString CANARY = QStringLiteral("fleet-canary-7f3a");  // the password of some cameras
const QString OTHER_PASSWORD = QStringLiteral("not-what-was-given");

// Builds a fake image: a text header line naming the version, then payloadBytes random bytes, so
// two images of the same version still differ. A count of zero or less gives the header alone.
[[maybe_unused]] QByteArray CamsimImage(const QString& version, int payloadBytes) {
    QByteArray image = "CAMSIM-FIRMWARE version=" + version.toUtf8() + "\n";
    for (int i = 0; i < payloadBytes; ++i)
        image.append(static_cast<char>(QRandomGenerator::global()->bounded(256)));
    return image;
}

// Pads the index in decimal to two digits, so Mac(7) is "02:77:10:00:00:07" and Mac(10) is
// "02:77:10:00:00:10".
[[maybe_unused]] QString Mac(int index) {
    return QStringLiteral("02:77:10:00:00:%1").arg(index, 2, 10, QChar(u'0'));
}

// Keys each camera by its "mac" field. If two entries share a MAC, the later one replaces the
// earlier, so tests compare the map's size with the expected count.
[[maybe_unused]] std::map<QString, QJsonObject> ByMac(const QJsonArray& cameras) {
    std::map<QString, QJsonObject> byMac;
    for (const QJsonValue& value : cameras)
        byMac[value.toObject().value("mac").toString()] = value.toObject();
    return byMac;
}

class CliFleetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Leaves shared_ null when the harness is absent or short of addresses; SetUp then skips
        // every test. Ten addresses are needed because the tests use indices up to 10.
        if (!ReadNetnsTestEnv(env_, skipReason_)) return;
        if (env_.camAddresses.size() < 10) {
            skipReason_ = QStringLiteral("the harness must provide 10 camera addresses (--cams)");
            return;
        }
        // HTTP is initialised before Shared is built and before the first program run.
        HttpInitialize();
        shared_ = new Shared;
        // The library the upgrades use, downloaded by the program itself.
        const CliResult download = shared_->Run({"library", "download", "--all"}, {});
        // A failed download is kept rather than ending the suite, so each test's SetUp fails with
        // the program's own description of the failure.
        if (download.exitCode != 0) libraryError_ = QString::fromStdString(Describe(download));
    }
    static void TearDownTestSuite() {
        // Deleting a null pointer does nothing, so this also holds for a skipped suite.
        delete shared_;
        shared_ = nullptr;
    }
    void SetUp() override {
        if (!skipReason_.isEmpty()) GTEST_SKIP() << skipReason_.toStdString();
        ASSERT_TRUE(libraryError_.isEmpty()) << libraryError_.toStdString();
    }

public:
    // A camera of the fleet on the harness's address `index` (1-based).
    static QJsonObject Camera(int index, QJsonObject fields) {
        // These fields are written over the caller's, so a test that needs another MAC must insert
        // it after this call.
        fields.insert("mac", Mac(index));
        fields.insert("address", env_.camAddresses.value(index - 1));
        // Appends to the caller's faults instead of replacing them.
        QJsonArray faults = fields.value("faults").toArray();
        faults.append("reboot=1000");  // one real second
        fields.insert("faults", faults);
        return fields;
    }
    static QJsonObject Plain(int index, QJsonObject fields = {}) {
        // Model and hardware replace the caller's values, while a caller's firmware version is
        // kept, with "1.0.0" as the default.
        fields.insert("modelName", "QC-3120");
        fields.insert("hardwareVersion", "V2");
        fields.insert("firmwareVersion", fields.value("firmwareVersion").toString("1.0.0"));
        return Camera(index, fields);
    }

protected:
    void StartFleet(const QJsonArray& cameras) {
        QString error;
        ASSERT_TRUE(camsim_.Start(cameras, env_.camsNamespace, error)) << error.toStdString();
    }
    QJsonObject CameraState(int index) {
        return FetchCamsimUpgradeState(env_.camAddresses.value(index - 1),
                                       camsim_.HttpPort(Mac(index)), 3000);
    }
    CliResult Run(const QStringList& arguments, const QMap<QString, QString>& environment = {}) {
        return shared_->Run(arguments, environment);
    }
    // The camera's newest outcome in the history.
    void ExpectLastRecorded(const QString& mac, int result, const QString& text) {
        // Filtering by MAC with --last 1 yields that camera's newest record, even when other
        // cameras ran later.
        const CliResult history = Run({"history", "--json", "--last", "1", "--mac", mac});
        ASSERT_EQ(history.exitCode, 0) << Describe(history);
        const QJsonObject outcome =
            ParseObject(history.out).value("outcomes").toArray().first().toObject();
        EXPECT_EQ(outcome.value("result").toInt(), result) << Describe(history);
        EXPECT_EQ(outcome.value("resultText").toString(), text) << Describe(history);
    }
    QString HistoryFile() const {
        // Lives in the shared storage folder, so it keeps records from earlier tests in the suite.
        return shared_->storage.File(QStringLiteral("upgrade-history.jsonl"));
    }

    // What every test shares: the firmware server, the settings and the library.
    struct Shared {
        Shared() {
            // Writes the fixture's CA file and server URL into the settings before any run, so the
            // program downloads from the local firmware server and accepts its certificate.
            auto backend = MakeFileSettingsBackend(settings.Path(), settings.Path());
            backend->WriteValue(SettingsKey::MachineApplication, QStringLiteral("CABundle"),
                                TestCertificates::Shared().CaFile());
            backend->WriteValue(SettingsKey::MachineApplication, QStringLiteral("URL"),
                                server.BaseUrl());
            server.Add({"QC-3120 Series",
                        "QC-3120",
                        "V2",
                        "2.0.0",
                        "qc3120_200.bin",
                        CamsimImage("2.0.0", 40000),
                        {}});
            // Two KX-740R versions, so a 74xR camera at 2.5.0 takes both images in turn and ends
            // at 3.1.0.
            server.Add({"KX-740R Series", "Quorvane-74xR", "V2", "3.0.0", "kx740_300.bin",
                        CamsimImage("3.0.0", 30000), "KX-740R"});
            server.Add({"KX-740R Series", "Quorvane-74xR", "V2", "3.1.0", "kx740_310.bin",
                        CamsimImage("3.1.0", 30000), "KX-740R"});
            server.PublishCatalogue();
        }
        CliResult Run(const QStringList& arguments, QMap<QString, QString> environment) {
            // Replaces any scale the caller passed, so every run through here waits 20 times
            // faster.
            environment.insert(QStringLiteral("FWUP_TIME_SCALE"), QStringLiteral("20"));
            // Each run gets the same settings and storage folders, so history and pinned
            // certificates carry over between runs and tests.
            return RunCli(
                QStringList{"--settings", settings.Path(), "--storage", storage.Path()} + arguments,
                environment);
        }
        TempDir settings;
        TempDir storage;
        FirmwareServer server;
    };

    // These statics live for the whole suite. camsim_ belongs to each test, so every test starts
    // its own fleet.
    static inline NetnsTestEnv env_;
    static inline QString skipReason_;
    static inline QString libraryError_;
    static inline Shared* shared_ = nullptr;
    CamsimProcess camsim_;
};

}  // namespace
