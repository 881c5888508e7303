// "library" commands of firmware-upgrade-cli as a child process against the firmware server
// fixture (HTTPS on 127.0.0.1, certificate of the test CA named in the settings).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <chrono>
#include <thread>

#include "CliProcess.h"
#include "FirmwareFakes.h"
#include "FirmwareServer.h"
#include "platform/SettingsBackend.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

namespace {

const QString CAMERA_SERIES = QStringLiteral("QC-3120 Series");
const QString FAMILY_SERIES = QStringLiteral("KX-740R Series");

QByteArray RandomBytes(int size) {
    QByteArray bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

class CliLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The firmware server's settings as an administrator would write them.
        auto backend = MakeFileSettingsBackend(settings.Path(), settings.Path());
        ASSERT_TRUE(backend->WriteValue(SettingsKey::MachineApplication, QStringLiteral("CABundle"),
                                        TestCertificates::Shared().CaFile()));
        ASSERT_TRUE(backend->WriteValue(SettingsKey::MachineApplication, QStringLiteral("URL"),
                                        server.BaseUrl()));
        for (const FirmwareServer::Image& image : images) server.Add(image);
        server.PublishCatalogue();
    }

    CliResult Run(const QStringList& arguments, const QMap<QString, QString>& environment = {}) {
        return RunCli(QStringList{QStringLiteral("--settings"), settings.Path(),
                                  QStringLiteral("--storage"), storage.Path()} +
                          arguments,
                      environment);
    }
    CliProcess& Start(const QStringList& arguments) {
        process.Start(QStringList{QStringLiteral("--settings"), settings.Path(),
                                  QStringLiteral("--storage"), storage.Path()} +
                      arguments);
        return process;
    }
    QString Stored(const QString& fileName) const { return storage.File(fileName); }
    QJsonObject SeriesEntry(const QJsonObject& status, const QString& name) {
        for (const QJsonValue& entry : status.value("series").toArray())
            if (entry.toObject().value("name").toString() == name) return entry.toObject();
        return {};
    }

    TempDir settings;
    TempDir storage;
    FirmwareServer server;
    CliProcess process;
    const std::vector<FirmwareServer::Image> images{
        {CAMERA_SERIES, "QC-3120", "V2", "2.0.0", "qc3120_200.bin", RandomBytes(300000), {}},
        {FAMILY_SERIES, "Quorvane-74xR", "V2", "3.0.0", "kx740_a.bin", RandomBytes(20000),
         "KX-740Rp"},
        {FAMILY_SERIES, "Quorvane-74xR", "V2", "3.1.0", "kx740_b.bin", RandomBytes(30000),
         "KX-740Rp"},
    };
};

TEST_F(CliLibraryTest, DownloadOfTheCatalogueThenStatusAndRecords) {
    CliResult status = Run({"library", "status", "--json"});
    ASSERT_EQ(status.exitCode, 0) << Describe(status);
    QJsonObject document = ParseObject(status.out);
    EXPECT_EQ(document.value("catalogue").toString(), QStringLiteral("fetched"));
    EXPECT_EQ(document.value("series").toArray().size(), 2);
    EXPECT_EQ(SeriesEntry(document, CAMERA_SERIES).value("status").toString(),
              QStringLiteral("Older"));
    EXPECT_EQ(SeriesEntry(document, FAMILY_SERIES).value("downloadBytes").toInt(), 50000);

    const CliResult download = Run({"library", "download", "--all"});
    ASSERT_EQ(download.exitCode, 0) << Describe(download);
    // Not a terminal: plain progress lines, the final word of each series, then the summary.
    EXPECT_TRUE(download.err.contains(CAMERA_SERIES + QStringLiteral(": Latest")))
        << Describe(download);
    EXPECT_TRUE(
        download.out.contains(QRegularExpression(QStringLiteral("KX-740R Series +Latest +yes"))))
        << Describe(download);
    for (const FirmwareServer::Image& image : images)
        EXPECT_EQ(ReadAll(Stored(image.fileName)), ImageFile(image.body))
            << image.fileName.toStdString();

    status = Run({"library", "status", "--json"});
    ASSERT_EQ(status.exitCode, 0) << Describe(status);
    document = ParseObject(status.out);
    for (const QString& series : {CAMERA_SERIES, FAMILY_SERIES})
        EXPECT_EQ(SeriesEntry(document, series).value("status").toString(),
                  QStringLiteral("Latest"));

    const CliResult records = Run({"library", "records", FAMILY_SERIES, "--json"});
    ASSERT_EQ(records.exitCode, 0) << Describe(records);
    const QJsonArray entries = ParseObject(records.out).value("records").toArray();
    ASSERT_EQ(entries.size(), 2);
    QStringList seen;
    for (const QJsonValue& value : entries) {
        const QJsonObject record = value.toObject();
        EXPECT_EQ(record.value("series").toString(), FAMILY_SERIES);
        EXPECT_EQ(record.value("productName").toString(), QStringLiteral("KX-740Rp"));
        EXPECT_EQ(record.value("storedVersion").toString(),
                  record.value("latestVersion").toString());
        seen.append(record.value("latestVersion").toString() + u' ' +
                    record.value("file").toString() + u' ' +
                    QString::number(record.value("size").toInt()));
    }
    seen.sort();
    EXPECT_EQ(seen, QStringList({"3.0.0 kx740_a.bin 20000", "3.1.0 kx740_b.bin 30000"}));
}

// A first run without a server: "config set-server" keeps an address only once its catalogue
// loads, and the library commands then use it.
TEST_F(CliLibraryTest, SetServerKeepsOnlyAnAddressWhoseCatalogueLoads) {
    auto backend = MakeFileSettingsBackend(settings.Path(), settings.Path());
    ASSERT_TRUE(backend->WriteValue(SettingsKey::MachineApplication, QStringLiteral("URL"), {}));
    const auto storedUrl = [&] {
        return backend->ReadValue(SettingsKey::Application, QStringLiteral("URL")).value_or("?");
    };
    struct Case {
        QString url;
        int exitCode;
    };
    const std::vector<Case> refused{{QStringLiteral("ftp://127.0.0.1/"), 2},
                                    {server.BaseUrl() + QStringLiteral("/nothing-here"), 1}};
    for (const Case& c : refused) {
        const CliResult result = Run({"config", "set-server", c.url});
        EXPECT_EQ(result.exitCode, c.exitCode) << Describe(result);
        EXPECT_EQ(storedUrl(), QString()) << "nothing changed";
    }
    const CliResult set = Run({"config", "set-server", server.BaseUrl() + QStringLiteral("/")});
    ASSERT_EQ(set.exitCode, 0) << Describe(set);
    EXPECT_EQ(storedUrl(), server.BaseUrl());
    const CliResult status = Run({"library", "status", "--json"});
    ASSERT_EQ(status.exitCode, 0) << Describe(status);
    EXPECT_TRUE(status.out.contains(CAMERA_SERIES)) << Describe(status);
}

TEST_F(CliLibraryTest, ImageThatFailsItsCheckIsNotReportedAsLatest) {
    // The server hands out other bytes than the catalogue's MD5 names.
    Route wrong;
    wrong.body = RandomBytes(300000);
    server.Http().Serve("/fw/qc3120_200.bin", wrong);
    const CliResult download = Run({"library", "download", CAMERA_SERIES});
    EXPECT_EQ(download.exitCode, 1) << Describe(download);
    EXPECT_TRUE(
        download.out.contains(QRegularExpression(QStringLiteral("QC-3120 Series +Older +no"))))
        << Describe(download);
    EXPECT_FALSE(QFileInfo::exists(Stored(QStringLiteral("qc3120_200.bin"))));
}

TEST_F(CliLibraryTest, ImageThatNeverArrivesGivesItsSeriesUp) {
    server.SetFault(QStringLiteral("kx740_b.bin"), FirmwareServer::Fault::NotFound);
    // The 5-second retry waits take half a second.
    const CliResult download = Run({"library", "download", "--all"}, {{"FWUP_TIME_SCALE", "10"}});
    EXPECT_EQ(download.exitCode, 1) << Describe(download);
    EXPECT_TRUE(download.err.contains(
        QStringLiteral("KX-740R Series: given up after 5 failed attempts (error -101)")))
        << Describe(download);
    // Given up at the fifth failure, before (or just as) the sixth attempt starts.
    const size_t attempts = server.RequestsFor(QStringLiteral("kx740_b.bin")).size();
    EXPECT_GE(attempts, 5u);
    EXPECT_LE(attempts, 6u);
    EXPECT_TRUE(download.out.contains(
        QRegularExpression(QStringLiteral("KX-740R Series +Failed \\(error -101\\) +no"))))
        << Describe(download);
    // The other series is not held up by it.
    EXPECT_TRUE(
        download.out.contains(QRegularExpression(QStringLiteral("QC-3120 Series +Latest +yes"))))
        << Describe(download);
}

TEST_F(CliLibraryTest, CtrlCStopsTheDownloadAndTheNextRunResumesIt) {
    // The connection drops mid-image; Ctrl-C comes while the download waits for its retry.
    server.SetFault(QStringLiteral("qc3120_200.bin"), FirmwareServer::Fault::Drop, 150000);
    CliProcess& cli = Start({"library", "download", CAMERA_SERIES});
    const QString partialPath = Stored(QStringLiteral("qc3120_200.bin"));
    qint64 size = 0;
    for (int steady = 0, i = 0; i < 400 && steady < 6; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const qint64 now = QFileInfo(partialPath).size();
        steady = now > 4 && now == size ? steady + 1 : 0;
        size = now;
    }
    ASSERT_GT(size, 4) << cli.ErrSoFar().toStdString();
    cli.Interrupt();
    const CliResult stopped = cli.Finish(60000);
    EXPECT_EQ(stopped.exitCode, 130) << Describe(stopped);
    EXPECT_TRUE(stopped.err.contains(QStringLiteral("Stopping the downloads")))
        << Describe(stopped);
    EXPECT_TRUE(
        stopped.out.contains(QRegularExpression(QStringLiteral("QC-3120 Series +Older +no"))))
        << Describe(stopped);
    const qint64 partial = QFileInfo(partialPath).size();
    EXPECT_GT(partial, 4);
    EXPECT_LT(partial, 4 + 300000);

    server.SetFault(QStringLiteral("qc3120_200.bin"), FirmwareServer::Fault::None);
    const CliResult resumed = Run({"library", "download", CAMERA_SERIES});
    EXPECT_EQ(resumed.exitCode, 0) << Describe(resumed);
    const auto requests = server.RequestsFor(QStringLiteral("qc3120_200.bin"));
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.back().Header("Range"), "bytes=" + std::to_string(partial - 4) + "-");
    EXPECT_EQ(ReadAll(partialPath), ImageFile(images[0].body));
}

TEST_F(CliLibraryTest, TicksAreKeptInTheStoreAndTyposChangeNothing) {
    ASSERT_EQ(Run({"library", "download", "--all"}).exitCode, 0);
    const QString store = Stored(QStringLiteral("firmware.xml"));

    CliResult tick = Run({"library", "tick", CAMERA_SERIES});
    ASSERT_EQ(tick.exitCode, 0) << Describe(tick);
    const CliResult status = Run({"library", "status", "--offline", "--json"});
    ASSERT_EQ(status.exitCode, 0) << Describe(status);
    const QJsonObject document = ParseObject(status.out);
    EXPECT_EQ(document.value("catalogue").toString(), QStringLiteral("offline"));
    EXPECT_TRUE(SeriesEntry(document, CAMERA_SERIES).value("ticked").toBool());
    EXPECT_FALSE(SeriesEntry(document, FAMILY_SERIES).value("ticked").toBool());
    EXPECT_TRUE(ReadAll(store).contains(
        QStringLiteral("Series=\"%1\" Checked=\"1\"").arg(CAMERA_SERIES).toUtf8()));

    // Only the ticked series is what --ticked (and a plain download) asks for.
    server.Http().ClearRequests();
    const CliResult ticked = Run({"library", "download"});
    EXPECT_EQ(ticked.exitCode, 0) << Describe(ticked);
    EXPECT_TRUE(ticked.out.contains(CAMERA_SERIES)) << Describe(ticked);
    EXPECT_FALSE(ticked.out.contains(FAMILY_SERIES)) << Describe(ticked);

    const QByteArray before = ReadAll(store);
    for (const QStringList& typo : {QStringList{"library", "tick", "QC-3120 Serie"},
                                    QStringList{"library", "untick", CAMERA_SERIES, "Nope"}}) {
        const CliResult refused = Run(typo);
        EXPECT_EQ(refused.exitCode, 2) << Describe(refused);
        EXPECT_TRUE(refused.err.contains(QStringLiteral("unknown series"))) << Describe(refused);
        EXPECT_EQ(ReadAll(store), before);
    }
    const CliResult unknownDownload = Run({"library", "download", "Nope"});
    EXPECT_EQ(unknownDownload.exitCode, 2) << Describe(unknownDownload);
    EXPECT_TRUE(unknownDownload.err.contains(QStringLiteral("unknown series \"Nope\"")));

    tick = Run({"library", "untick", CAMERA_SERIES});
    ASSERT_EQ(tick.exitCode, 0) << Describe(tick);
    EXPECT_FALSE(ReadAll(store).contains("Checked=\"1\""));
}

TEST_F(CliLibraryTest, UnreachableServerIsReportedAndTheLibraryShownAsItWas) {
    ASSERT_EQ(Run({"library", "download", "--all"}).exitCode, 0);
    const CliResult status =
        Run({"library", "status", "--json", "--server",
             QStringLiteral("https://127.0.0.1:%1/fw").arg(UnusedLocalPort())});
    EXPECT_EQ(status.exitCode, 1) << Describe(status);
    EXPECT_TRUE(status.err.contains(QStringLiteral("could not be fetched"))) << Describe(status);
    const QJsonObject document = ParseObject(status.out);
    EXPECT_EQ(document.value("catalogue").toString(), QStringLiteral("failed"));
    EXPECT_EQ(SeriesEntry(document, CAMERA_SERIES).value("status").toString(),
              QStringLiteral("Latest"));

    // A download run without its catalogue has not succeeded, whatever it finds stored.
    const CliResult download =
        Run({"library", "download", "--all", "--server",
             QStringLiteral("https://127.0.0.1:%1/fw").arg(UnusedLocalPort())});
    EXPECT_EQ(download.exitCode, 1) << Describe(download);
    EXPECT_TRUE(download.err.contains(QStringLiteral("could not be fetched"))) << Describe(download);
}

// No built-in server address: each command that fetches says how to set one, not "from  (error".
TEST_F(CliLibraryTest, NoServerSetIsReportedWithHowToSetIt) {
    TempDir bare;  // settings without "URL"
    const QString machineFile = bare.File(QStringLiteral("Quorvane/Firmware Upgrade Tool.conf"));
    for (const QStringList& command : {QStringList{"library", "status"},
                                       QStringList{"library", "download", "--all"}}) {
        const CliResult run =
            RunCli(QStringList{"--settings", bare.Path(), "--storage", storage.Path()} + command);
        SCOPED_TRACE(command.join(u' ').toStdString());
        if (command.contains("status")) EXPECT_EQ(run.exitCode, 1) << Describe(run);
        EXPECT_TRUE(run.err.contains(QStringLiteral("No firmware server is set"))) << Describe(run);
        EXPECT_TRUE(run.err.contains(QStringLiteral("\"URL=")) && run.err.contains(machineFile))
            << Describe(run);
        EXPECT_TRUE(run.err.contains(QStringLiteral("--server URL"))) << Describe(run);
        EXPECT_FALSE(run.err.contains(QStringLiteral("(error"))) << Describe(run);
    }
}

}  // namespace
