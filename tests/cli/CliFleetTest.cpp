// firmware-upgrade-cli end to end against the simulated fleet (CliFleetFixture.h).
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "CliFleetFixture.h"

namespace {

// Cameras 1 to 4: default credentials, a camera of its own password, the 74xR family (two
// images), one that is already up to date.
QJsonArray MixedFleet() {
    return QJsonArray{
        CliFleetTest::Plain(1),
        CliFleetTest::Plain(2, {{"password", CANARY}}),
        CliFleetTest::Camera(3, {{"modelName", "Quorvane-74xR"},
                                 {"productName", "KX-740R"},
                                 {"hardwareVersion", "V2"},
                                 {"firmwareVersion", "2.5.0"}}),
        CliFleetTest::Plain(4, {{"firmwareVersion", "2.0.0"}}),
    };
}

TEST_F(CliFleetTest, ScanFindsTheFleet) {
    StartFleet(MixedFleet());
    const CliResult scan = Run({"scan", "--json"});
    ASSERT_EQ(scan.exitCode, 0) << Describe(scan);
    const auto cameras = ByMac(ParseObject(scan.out).value("cameras").toArray());
    ASSERT_EQ(cameras.size(), 4u) << Describe(scan);
    struct Expected {
        int index;
        QString model;
        QString firmware;
        QString latest;
        bool defaultLogin;
    };
    for (const Expected& e : {Expected{1, "QC-3120", "1.0.0", "2.0.0", true},
                              // Without a login the search cannot read the product name, which
                              // the library lookup needs.
                              Expected{2, "QC-3120", "1.0.0", "", false},
                              Expected{3, "Quorvane-74xR", "2.5.0", "3.1.0", true},
                              Expected{4, "QC-3120", "2.0.0", "2.0.0", true}}) {
        SCOPED_TRACE(e.index);
        ASSERT_EQ(cameras.count(Mac(e.index)), 1u);
        const QJsonObject camera = cameras.at(Mac(e.index));
        EXPECT_EQ(camera.value("address").toString(), env_.camAddresses.value(e.index - 1));
        EXPECT_EQ(camera.value("model").toString(), e.model);
        EXPECT_EQ(camera.value("firmware").toString(), e.firmware);
        EXPECT_EQ(camera.value("latestFirmware").toString(), e.latest);
        EXPECT_EQ(camera.value("defaultLogin").toBool(), e.defaultLogin);
    }
    // The table form carries the same cameras.
    const CliResult table = Run({"scan"});
    ASSERT_EQ(table.exitCode, 0) << Describe(table);
    EXPECT_TRUE(table.out.startsWith(QStringLiteral("NAME"))) << Describe(table);
    for (int index = 1; index <= 4; ++index) EXPECT_TRUE(table.out.contains(Mac(index)));
}

TEST_F(CliFleetTest, UpgradeAllUpgradesTheFleet) {
    StartFleet(MixedFleet());
    TempDir out;
    const QString report = out.File(QStringLiteral("report.csv"));
    const CliResult upgrade =
        Run({"upgrade", "--all", "--json-lines", "--report", report}, {{"FWUP_PASSWORD", CANARY}});
    ASSERT_EQ(upgrade.exitCode, 0) << Describe(upgrade);

    // One JSON line per status change, then the outcome.
    QStringList lines = upgrade.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 5);
    const QJsonObject outcome = ParseObject(lines.takeLast());
    EXPECT_EQ(outcome.value("event").toString(), QStringLiteral("result"));
    EXPECT_TRUE(outcome.value("succeeded").toBool());
    std::map<QString, QStringList> statuses;
    for (const QString& line : lines) {
        const QJsonObject event = ParseObject(line);
        EXPECT_EQ(event.value("event").toString(), QStringLiteral("status"));
        statuses[event.value("mac").toString()].append(event.value("status").toString());
    }
    const auto cameras = ByMac(outcome.value("cameras").toArray());
    ASSERT_EQ(cameras.size(), 4u);
    for (int index = 1; index <= 4; ++index) {
        SCOPED_TRACE(index);
        const QJsonObject camera = cameras.at(Mac(index));
        const bool upToDate = index == 4;
        EXPECT_EQ(camera.value("result").toInt(), upToDate ? -503 : 0);
        // The English layout file beside the program, not the built-in Chinese default.
        EXPECT_EQ(camera.value("status").toString(),
                  upToDate ? QStringLiteral("Already up to date") : QStringLiteral("Success"));
        EXPECT_EQ(statuses[Mac(index)].last(), camera.value("status").toString());
        // The version the camera reported once its last image was in.
        EXPECT_EQ(camera.value("versionAfter").toString(),
                  upToDate ? QString() : (index == 3 ? QStringLiteral("3.1.0") : QStringLiteral("2.0.0")));
        if (!upToDate) {
            EXPECT_FALSE(statuses[Mac(index)].filter(QStringLiteral("% (")).isEmpty());
        }
    }

    // The cameras: new firmware, configuration restored; the up-to-date one untouched.
    EXPECT_EQ(CameraState(1).value("firmwareVersion").toString(), QStringLiteral("2.0.0"));
    EXPECT_EQ(CameraState(1).value("restores").toInt(), 1);
    EXPECT_EQ(CameraState(2).value("firmwareVersion").toString(), QStringLiteral("2.0.0"));
    EXPECT_EQ(CameraState(3).value("firmwareVersion").toString(), QStringLiteral("3.1.0"));
    EXPECT_EQ(CameraState(3).value("images").toInt(), 2);
    EXPECT_EQ(CameraState(4).value("images").toInt(), 0);

    // The report: a header and one line per camera, matching the outcome.
    QStringList rows =
        QString::fromUtf8(ReadAll(report)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.takeFirst(),
              QStringLiteral("mac,address,model,version_before,result,status,seconds,version_after"));
    for (const QString& row : rows) {
        const QStringList fields = row.split(u',');
        ASSERT_EQ(fields.size(), 8) << row.toStdString();
        ASSERT_EQ(cameras.count(fields[0]), 1u) << row.toStdString();
        const QJsonObject camera = cameras.at(fields[0]);
        EXPECT_EQ(fields[1], camera.value("address").toString());
        EXPECT_EQ(fields[3], camera.value("versionBefore").toString());
        EXPECT_EQ(fields[4].toInt(), camera.value("result").toInt());
        EXPECT_EQ(fields[5], camera.value("status").toString());
        // An up-to-date camera is done within a few milliseconds ("0.0"); an upgrade takes time.
        bool number = false;
        const double seconds = fields[6].toDouble(&number);
        EXPECT_TRUE(number && seconds >= 0.0) << row.toStdString();
        if (!fields[7].isEmpty() && fields[7] != fields[3]) {
            EXPECT_GT(seconds, 0.0) << row.toStdString();
        }
        EXPECT_EQ(fields[7], camera.value("versionAfter").toString());
    }

    // A later search sees the new versions.
    const CliResult scan = Run({"scan", "--json"});
    ASSERT_EQ(scan.exitCode, 0) << Describe(scan);
    const auto after = ByMac(ParseObject(scan.out).value("cameras").toArray());
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after.at(Mac(1)).value("firmware").toString(), QStringLiteral("2.0.0"));
    EXPECT_EQ(after.at(Mac(3)).value("firmware").toString(), QStringLiteral("3.1.0"));

    // The history holds the run: a record per camera, the upgraded ones with their images.
    const CliResult history = Run({"history", "--json", "--last", "4"});
    ASSERT_EQ(history.exitCode, 0) << Describe(history);
    const auto recorded = ByMac(ParseObject(history.out).value("outcomes").toArray());
    ASSERT_EQ(recorded.size(), 4u) << Describe(history);
    for (int index = 1; index <= 4; ++index) {
        SCOPED_TRACE(index);
        const QJsonObject outcome = recorded.at(Mac(index));
        const QJsonObject camera = cameras.at(Mac(index));
        EXPECT_EQ(outcome.value("event").toString(), QStringLiteral("ended"));
        EXPECT_EQ(outcome.value("frontEnd").toString(), QStringLiteral("command line"));
        EXPECT_EQ(outcome.value("result").toInt(), camera.value("result").toInt());
        EXPECT_EQ(outcome.value("resultText").toString(), camera.value("status").toString());
        EXPECT_EQ(outcome.value("versionBefore").toString(),
                  camera.value("versionBefore").toString());
        EXPECT_EQ(outcome.value("versionAfter").toString(),
                  camera.value("versionAfter").toString());
        EXPECT_EQ(outcome.value("address").toString(), env_.camAddresses.value(index - 1));
        EXPECT_EQ(outcome.value("run").toString(), recorded.at(Mac(1)).value("run").toString());
        EXPECT_EQ(outcome.value("images").toArray().size(), index == 3 ? 2 : index == 4 ? 0 : 1);
    }
    EXPECT_EQ(recorded.at(Mac(3)).value("images").toArray().last().toString(),
              QStringLiteral("kx740_310.bin"));

    // The password never shows: not in the output, the report, the settings or the library.
    EXPECT_FALSE(upgrade.out.contains(CANARY));
    EXPECT_FALSE(upgrade.err.contains(CANARY));
    EXPECT_FALSE(ReadAll(report).contains(CANARY.toUtf8()));
    for (const QString& folder : {shared_->settings.Path(), shared_->storage.Path()}) {
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) EXPECT_FALSE(ReadAll(files.next()).contains(CANARY.toUtf8()));
    }
}

TEST_F(CliFleetTest, WrongPasswordFails) {
    StartFleet({Plain(5, {{"password", OTHER_PASSWORD}})});
    const CliResult upgrade =
        Run({"upgrade", "--mac", Mac(5), "--json"}, {{"FWUP_PASSWORD", CANARY}});
    EXPECT_EQ(upgrade.exitCode, 1) << Describe(upgrade);
    const QJsonObject camera =
        ParseObject(upgrade.out).value("cameras").toArray().first().toObject();
    EXPECT_EQ(camera.value("result").toInt(), -301);
    EXPECT_EQ(camera.value("status").toString(), QStringLiteral("Password error"));
    EXPECT_FALSE(camera.value("succeeded").toBool());
    EXPECT_EQ(CameraState(5).value("images").toInt(), 0);
    EXPECT_EQ(CameraState(5).value("firmwareVersion").toString(), QStringLiteral("1.0.0"));
    ExpectLastRecorded(Mac(5), -301, QStringLiteral("Password error"));
}

// The library holds no image of the camera's model: nothing was compared, so it is not "up to
// date" and not a success.
TEST_F(CliFleetTest, ModelMissingFromTheLibraryHasItsOwnResult) {
    QJsonObject camera = Plain(5);
    camera.insert("modelName", "PT-2100");
    StartFleet({camera});
    const CliResult upgrade = Run({"upgrade", "--mac", Mac(5), "--json"});
    EXPECT_EQ(upgrade.exitCode, 1) << Describe(upgrade);
    const QJsonObject outcome =
        ParseObject(upgrade.out).value("cameras").toArray().first().toObject();
    EXPECT_EQ(outcome.value("result").toInt(), -17) << Describe(upgrade);
    EXPECT_EQ(outcome.value("status").toString(), QStringLiteral("No firmware in the library"));
    EXPECT_FALSE(outcome.value("succeeded").toBool());
    EXPECT_EQ(CameraState(5).value("images").toInt(), 0);
}

TEST_F(CliFleetTest, CameraThatNeverComesBackFails) {
    StartFleet({Plain(6, {{"faults", QJsonArray{"never-back"}}})});
    const CliResult upgrade = Run({"upgrade", "--mac", Mac(6)});
    EXPECT_EQ(upgrade.exitCode, 1) << Describe(upgrade);
    EXPECT_TRUE(upgrade.out.contains(QStringLiteral("Upgrade error(-10)"))) << Describe(upgrade);
    EXPECT_TRUE(upgrade.err.contains(QStringLiteral("Upgrade error(-10)"))) << Describe(upgrade);
    EXPECT_EQ(CameraState(6).value("images").toInt(), 1);
    ExpectLastRecorded(Mac(6), -10, QStringLiteral("Upgrade error(-10)"));
}

TEST_F(CliFleetTest, CameraWithoutPasswordIsRefusedBeforeAnythingStarts) {
    StartFleet({Plain(7, {{"password", CANARY}})});
    const CliResult upgrade = Run({"upgrade", "--mac", Mac(7)});
    EXPECT_EQ(upgrade.exitCode, 2) << Describe(upgrade);
    EXPECT_TRUE(upgrade.err.contains(QStringLiteral("Please enter the correct password.")))
        << Describe(upgrade);
    EXPECT_TRUE(upgrade.err.contains(Mac(7))) << Describe(upgrade);
    EXPECT_EQ(CameraState(7).value("images").toInt(), 0);

    const CliResult unknown = Run({"upgrade", "--mac", "02:77:10:00:00:99"});
    EXPECT_EQ(unknown.exitCode, 1) << Describe(unknown);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("no camera was found with the MAC address")))
        << Describe(unknown);
}

TEST_F(CliFleetTest, MacClaimedFromTwoAddressesIsListedAsAConflict) {
    // The device on address 2 claims the MAC address of camera 1, which has a password.
    QJsonObject impostor = Plain(2);
    impostor.insert("mac", Mac(1));
    StartFleet({Plain(1, {{"password", CANARY}}), impostor});
    const CliResult scan = Run({"scan", "--json"});
    ASSERT_EQ(scan.exitCode, 0) << Describe(scan);
    const QJsonArray cameras = ParseObject(scan.out).value("cameras").toArray();
    ASSERT_EQ(cameras.size(), 1) << Describe(scan);
    EXPECT_EQ(cameras[0].toObject().value("error").toString(), QStringLiteral("Address conflict"));
    const CliResult table = Run({"scan"});
    ASSERT_EQ(table.exitCode, 0) << Describe(table);
    EXPECT_TRUE(table.out.contains(QStringLiteral("Address conflict"))) << Describe(table);

    // No password is asked for, as none would be sent: the camera ends as a conflict.
    const CliResult upgrade = Run({"upgrade", "--mac", Mac(1), "--json"});
    EXPECT_EQ(upgrade.exitCode, 1) << Describe(upgrade);
    const QJsonObject outcome =
        ParseObject(upgrade.out).value("cameras").toArray().first().toObject();
    EXPECT_EQ(outcome.value("result").toInt(), -14) << Describe(upgrade);
    EXPECT_EQ(outcome.value("status").toString(), QStringLiteral("Address conflict"));
    for (int index : {1, 2})
        EXPECT_EQ(FetchCamsimUpgradeState(env_.camAddresses.value(index - 1), 80, 3000)
                      .value("images")
                      .toInt(),
                  0)
            << index;
}

TEST_F(CliFleetTest, WrongPasswordIsTriedOnceWhileOtherCamerasReboot) {
    // Camera 1 has a password of its own (Digest, as the lockout report had it) and is given a
    // wrong one; cameras 2 to 5 upgrade meanwhile, each reboot taking 4 s (80 scaled seconds;
    // 2.5 s for the 74xR family, whose last wait is the shorter one), so that the searches that
    // look for them run again and again.
    const QJsonArray slowReboot{"reboot=4000"};
    StartFleet({Plain(1, {{"password", OTHER_PASSWORD}, {"auth", "digest"}}),
                Plain(2, {{"faults", slowReboot}}), Plain(3, {{"faults", slowReboot}}),
                Camera(4, {{"modelName", "Quorvane-74xR"},
                           {"productName", "KX-740R"},
                           {"hardwareVersion", "V2"},
                           {"firmwareVersion", "2.5.0"},
                           {"faults", QJsonArray{"reboot=2500"}}}),
                Plain(5, {{"faults", slowReboot}})});
    TempDir dir;
    const QString passwords = dir.File(QStringLiteral("passwords"));
    QFile file(passwords);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((Mac(1) + u' ' + CANARY + u'\n').toUtf8());
    file.close();
    const CliResult upgrade =
        Run({"upgrade", "--all", "--password-file", passwords, "--json"});
    EXPECT_EQ(upgrade.exitCode, 1) << Describe(upgrade);
    const auto cameras = ByMac(ParseObject(upgrade.out).value("cameras").toArray());
    ASSERT_EQ(cameras.size(), 5u) << Describe(upgrade);
    EXPECT_EQ(cameras.at(Mac(1)).value("result").toInt(), -301);
    EXPECT_EQ(cameras.at(Mac(1)).value("status").toString(), QStringLiteral("Password error"));
    for (int index = 2; index <= 5; ++index)
        EXPECT_EQ(cameras.at(Mac(index)).value("result").toInt(), 0)
            << index << " " << QJsonDocument(CameraState(index)).toJson().toStdString()
            << Describe(upgrade);

    // Nine reboots, six of 80 scaled seconds and three of 50: over 10 scaled minutes of reboot
    // waits.
    int reboots = 0;
    for (int index = 2; index <= 5; ++index) reboots += CameraState(index).value("reboots").toInt();
    EXPECT_GE(reboots, 9);
    // The default probe of the search and the wrong password, once each; nothing uploaded.
    const QJsonObject state = CameraState(1);
    RecordProperty("refusedLogins", state.value("refusedLogins").toInt());
    RecordProperty("reboots", reboots);
    EXPECT_GE(state.value("refusedLogins").toInt(), 1);
    EXPECT_LE(state.value("refusedLogins").toInt(), 2);
    EXPECT_EQ(state.value("images").toInt(), 0);
    EXPECT_EQ(state.value("imageBytesReceived").toInt(), 0);
}

// A device on a second address announces camera 1's MAC address in another spelling. Camera 1
// answers SSDP (its UDN holds the MAC address in capitals); the impostor answers SSDP with a UDN
// in lower case, or the broadcast search, whose answer carries the MAC address as text.
TEST_F(CliFleetTest, MacInAnotherSpellingFromASecondAddressIsAConflict) {
    struct Case {
        const char* name;
        QJsonObject impostor;
    };
    const QJsonObject dome{{"modelName", "EQN-280R"}, {"answers", QJsonArray{"broadcast"}}};
    const auto broadcastDome = [&](const char* mac) {
        QJsonObject fields = dome;
        fields.insert("mac", mac);
        return fields;
    };
    const Case cases[] = {
        {"UDN in lower case", {{"udn", "uuid:camsim-0000-001c270000aa"}}},
        {"lower case", broadcastDome("00:1c:27:00:00:aa")},
        {"dashes", broadcastDome("00-1c-27-00-00-aa")},
        {"no separators", broadcastDome("001c270000aa")},
    };
    const QString mac = QStringLiteral("00:1C:27:00:00:AA");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camsim_.Stop();
        QJsonObject camera = Plain(1, {{"password", CANARY}});
        camera.insert("mac", mac);
        // A dome keeps its model; the MAC address it claims replaces the harness's.
        const bool dome = c.impostor.contains("mac");
        QJsonObject impostor = dome ? Camera(2, c.impostor) : Plain(2, c.impostor);
        if (dome) impostor.insert("mac", c.impostor.value("mac"));
        StartFleet({camera, impostor});

        // Several rounds of searching (60 scaled seconds), so that a late broadcast answer is
        // not missed.
        const CliResult scan = Run({"scan", "--seconds", "60", "--json"});
        ASSERT_EQ(scan.exitCode, 0) << Describe(scan);
        const QJsonArray listed = ParseObject(scan.out).value("cameras").toArray();
        ASSERT_EQ(listed.size(), 1) << Describe(scan);
        EXPECT_EQ(listed[0].toObject().value("mac").toString(), mac);
        EXPECT_EQ(listed[0].toObject().value("error").toString(),
                  QStringLiteral("Address conflict"));

        const CliResult upgrade =
            Run({"upgrade", "--mac", "00:1c:27:00:00:aa", "--seconds", "60", "--json"},
                {{"FWUP_PASSWORD", CANARY}});
        EXPECT_EQ(upgrade.exitCode, 1) << Describe(upgrade);
        const QJsonObject outcome =
            ParseObject(upgrade.out).value("cameras").toArray().first().toObject();
        EXPECT_EQ(outcome.value("result").toInt(), -14) << Describe(upgrade);
        for (int index : {1, 2}) {
            const QJsonObject state =
                FetchCamsimUpgradeState(env_.camAddresses.value(index - 1), 80, 3000);
            EXPECT_FALSE(state.value("passwordsReceived").toArray().contains(CANARY)) << index;
            EXPECT_EQ(state.value("images").toInt(), 0) << index;
        }
    }
}

TEST_F(CliFleetTest, CameraCertificateIsPinnedAtItsFirstLoginAndAChangeMustBeTrusted) {
    const int index = 10;
    const QJsonArray fleet{Plain(index, {{"scheme", "https"}})};
    StartFleet(fleet);
    const CliResult scan = Run({"scan", "--json"});
    ASSERT_EQ(scan.exitCode, 0) << Describe(scan);
    const QByteArray pins =
        ReadAll(QDir(shared_->storage.Path()).filePath(QStringLiteral("camera-certificates")));
    EXPECT_TRUE(pins.contains(Mac(index).toUpper().toLatin1() + ' ')) << pins.toStdString();
    EXPECT_EQ(QFile::permissions(
                  QDir(shared_->storage.Path()).filePath(QStringLiteral("camera-certificates"))) &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());

    // Restarted, the simulator serves a certificate made anew: nothing with credentials reaches
    // the camera, and it ends with the new result.
    camsim_.Stop();
    StartFleet(fleet);
    const CliResult refused = Run({"upgrade", "--mac", Mac(index), "--json"},
                                  {{"FWUP_PASSWORD", CANARY}});
    EXPECT_EQ(refused.exitCode, 1) << Describe(refused);
    const QJsonObject outcome =
        ParseObject(refused.out).value("cameras").toArray().first().toObject();
    EXPECT_EQ(outcome.value("result").toInt(), -20) << Describe(refused);
    EXPECT_EQ(outcome.value("status").toString(), QStringLiteral("Certificate changed"));
    EXPECT_EQ(CameraState(index).value("credentialRequests").toInt(), 0);
    EXPECT_EQ(CameraState(index).value("images").toInt(), 0);

    // Accepted by the user, the camera is upgraded with it.
    const CliResult unknown = Run({"cameras", "trust", "02:77:10:00:00:77"});
    EXPECT_EQ(unknown.exitCode, 1) << Describe(unknown);
    const CliResult trust = Run({"cameras", "trust", Mac(index).toLower()});
    ASSERT_EQ(trust.exitCode, 0) << Describe(trust);
    const CliResult upgrade = Run({"upgrade", "--mac", Mac(index), "--json"});
    EXPECT_EQ(upgrade.exitCode, 0) << Describe(upgrade);
    EXPECT_EQ(CameraState(index).value("firmwareVersion").toString(), QStringLiteral("2.0.0"));
}

TEST_F(CliFleetTest, CtrlCStopsOnlyTheCamerasThatHaveNotStarted) {
    // Camera 8 uploads slowly; camera 9 is still being identified when Ctrl-C comes.
    StartFleet({Plain(8, {{"faults", QJsonArray{"slow-upload=3000"}}}),
                Plain(9, {{"faults", QJsonArray{"delay=/cgi-bin/ConfigFile.cgi:4000"}}})});
    CliProcess cli;
    cli.Start({"--settings", shared_->settings.Path(), "--storage", shared_->storage.Path(),
               "upgrade", "--all", "--json"},
              {{"FWUP_TIME_SCALE", "20"}});
    ASSERT_TRUE(cli.WaitForStderr(
        Mac(8) + QStringLiteral("  ") + env_.camAddresses.value(7) + QStringLiteral(": 0% ("),
        60000))
        << cli.ErrSoFar().toStdString();
    cli.Interrupt();
    const CliResult result = cli.Finish();
    EXPECT_EQ(result.exitCode, 130) << Describe(result);
    EXPECT_TRUE(
        result.err.contains(QStringLiteral("Some cameras are still upgrading, please wait.")))
        << Describe(result);
    const auto cameras = ByMac(ParseObject(result.out).value("cameras").toArray());
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras.at(Mac(8)).value("status").toString(), QStringLiteral("Success"));
    EXPECT_TRUE(cameras.at(Mac(9)).value("stopped").toBool());
    EXPECT_EQ(CameraState(8).value("firmwareVersion").toString(), QStringLiteral("2.0.0"));
    EXPECT_EQ(CameraState(9).value("images").toInt(), 0);
}

// kill -9 while camera 8 uploads (slowly) and camera 9 reboots (and stays silent): the next
// start records both as interrupted, with the step each had reached.
TEST_F(CliFleetTest, KilledUpgradeLeavesInterruptedRecords) {
    StartFleet({Plain(8, {{"faults", QJsonArray{"slow-upload=60000"}}}),
                Plain(9, {{"faults", QJsonArray{"reboot=60000"}}})});
    // Only what this run adds counts: earlier tests upgraded cameras of the same addresses.
    const qsizetype recordedBefore = ReadAll(HistoryFile()).size();
    CliProcess cli;
    cli.Start({"--settings", shared_->settings.Path(), "--storage", shared_->storage.Path(),
               "upgrade", "--all"},
              {{"FWUP_TIME_SCALE", "20"}});
    // The steps are on disk as soon as they are reached.
    const auto reached = [&](int index, const char* step) {
        for (const QByteArray& line : ReadAll(HistoryFile()).mid(recordedBefore).split('\n'))
            if (line.contains(Mac(index).toUtf8()) && line.contains("\"event\":\"step\"") &&
                line.contains(QByteArray("\"step\":\"") + step))
                return true;
        return false;
    };
    QElapsedTimer waited;
    waited.start();
    while (!(reached(8, "uploading") && reached(9, "rebooting")) && waited.elapsed() < 60000)
        QThread::msleep(50);
    ASSERT_TRUE(reached(8, "uploading") && reached(9, "rebooting")) << cli.ErrSoFar().toStdString();
    cli.Kill();
    const CliResult killed = cli.Finish();
    EXPECT_NE(killed.exitCode, 0);

    const CliResult history = Run({"history", "--json", "--mac", Mac(8), "--mac", Mac(9)});
    ASSERT_EQ(history.exitCode, 0) << Describe(history);
    const QJsonArray outcomes = ParseObject(history.out).value("outcomes").toArray();
    std::map<QString, QJsonObject> interrupted;
    for (const QJsonValue& value : outcomes)
        if (value.toObject().value("event").toString() == QStringLiteral("interrupted"))
            interrupted[value.toObject().value("mac").toString()] = value.toObject();
    ASSERT_EQ(interrupted.size(), 2u) << Describe(history);
    EXPECT_EQ(interrupted[Mac(8)].value("step").toString(), QStringLiteral("uploading"));
    EXPECT_EQ(interrupted[Mac(9)].value("step").toString(), QStringLiteral("rebooting"));
    EXPECT_EQ(interrupted[Mac(9)].value("images").toArray().first().toString(),
              QStringLiteral("qc3120_200.bin"));
    // A later start adds nothing more.
    const CliResult again = Run({"history", "--json", "--mac", Mac(8), "--mac", Mac(9)});
    EXPECT_EQ(ParseObject(again.out).value("outcomes").toArray().size(), outcomes.size());
}

TEST_F(CliFleetTest, EndlessConfigurationAnswerEndsAsAnIdentificationError) {
    StartFleet({Plain(10, {{"config", "dump"},
                           {"faults", QJsonArray{"endless=/cgi-bin/ConfigFile.cgi",
                                                 "endless=/configfile.dump"}}})});
    const CliResult upgrade = Run({"upgrade", "--mac", Mac(10), "--json"});
    EXPECT_EQ(upgrade.exitCode, 1) << Describe(upgrade);
    const QJsonObject camera =
        ParseObject(upgrade.out).value("cameras").toArray().first().toObject();
    EXPECT_EQ(camera.value("result").toInt(), -15) << Describe(upgrade);
    EXPECT_FALSE(camera.value("succeeded").toBool());
    EXPECT_EQ(CameraState(10).value("images").toInt(), 0);
}

TEST_F(CliFleetTest, CtrlCEndsAScanHeldByTricklingCameras) {
    // One byte every 400 ms: camera 1 on its description, camera 2 on the product-name CGI, whose
    // requests may last 10 s each.
    StartFleet({Plain(1, {{"faults", QJsonArray{"trickle=/description.xml:400"}}}),
                Plain(2, {{"faults", QJsonArray{"trickle=/cgi-bin/systemGT.cgi:400"}}})});
    CliProcess cli;
    cli.Start({"--settings", shared_->settings.Path(), "--storage", shared_->storage.Path(),
               "scan", "--json"},
              {{"FWUP_TIME_SCALE", "20"}});
    // Ctrl-C comes once camera 2's product-name CGI has begun to trickle.
    QElapsedTimer waited;
    waited.start();
    while (CameraState(2).value("productNameRequests").toInt() == 0 && waited.elapsed() < 60000)
        QThread::msleep(50);
    ASSERT_GT(CameraState(2).value("productNameRequests").toInt(), 0) << cli.ErrSoFar().toStdString();
    QElapsedTimer sinceInterrupt;
    sinceInterrupt.start();
    cli.Interrupt();
    const CliResult result = cli.Finish(30000);
    const qint64 endedAfterMs = sinceInterrupt.elapsed();
    EXPECT_EQ(result.exitCode, 130) << "still scanning when Ctrl-C came; " << Describe(result);
    EXPECT_LT(endedAfterMs, 1500) << Describe(result);
}

TEST_F(CliFleetTest, FloodOfAnswersEndsInTheNormalTimeWithoutDuplicates) {
    StartFleet({Plain(3), Plain(4)});
    QElapsedTimer clock;
    clock.start();
    const CliResult normal = Run({"scan", "--json"});
    const qint64 normalMs = clock.elapsed();
    ASSERT_EQ(normal.exitCode, 0) << Describe(normal);
    camsim_.Stop();

    // Camera 3 answers every search 1,000 times within 2 s, each SSDP answer with a LOCATION of
    // its own, as spoofed answers would.
    StartFleet({Plain(3, {{"faults", QJsonArray{"flood=1000"}}}), Plain(4)});
    clock.restart();
    const CliResult flooded = Run({"scan", "--json"});
    const qint64 floodedMs = clock.elapsed();
    ASSERT_EQ(flooded.exitCode, 0) << Describe(flooded);
    const QJsonArray cameras = ParseObject(flooded.out).value("cameras").toArray();
    EXPECT_EQ(cameras.size(), 2) << Describe(flooded);
    const auto byMac = ByMac(cameras);
    EXPECT_EQ(byMac.count(Mac(3)), 1u);
    EXPECT_EQ(byMac.count(Mac(4)), 1u);
    EXPECT_LT(floodedMs, 2 * normalMs + 10000) << "normal scan: " << normalMs << " ms";
}

}  // namespace
