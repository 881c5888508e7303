// "library" commands of firmware-upgrade-cli as a child process against the firmware server
// fixture (HTTPS on 127.0.0.1, certificate of the test CA named in the settings).
#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "CliProcess.h"
#include "FirmwareFakes.h"
#include "FirmwareServer.h"
#include "platform/SettingsBackend.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

namespace {

// This series has a single image in the fixture.
const QString CAMERA_SERIES = QStringLiteral("QC-3120 Series");
// This series has two images that share one model and one product name.
const QString FAMILY_SERIES = QStringLiteral("KX-740R Series");

// Fresh random bytes give every image, and every substitute body, its own content and MD5. A wrong
// body therefore never matches a catalogue entry by chance.
QByteArray RandomBytes(int size) {
    QByteArray bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Each test starts with its own settings and storage folders and a running HTTPS firmware server.
// The server publishes a catalogue of three images in two series.
class CliLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The firmware server's settings as an administrator would write them.
        auto backend = MakeFileSettingsBackend(settings.Path(), settings.Path());
        // CABundle names the test CA's file, so the child can verify the fixture's HTTPS
        // certificate. URL points at the fixture server.
        ASSERT_TRUE(backend->WriteValue(SettingsKey::MachineApplication, QStringLiteral("CABundle"),
                                        TestCertificates::Shared().CaFile()));
        ASSERT_TRUE(backend->WriteValue(SettingsKey::MachineApplication, QStringLiteral("URL"),
                                        server.BaseUrl()));
        // All images are added before the catalogue is published, so the catalogue lists all
        // three.
        for (const FirmwareServer::Image& image : images) server.Add(image);
        server.PublishCatalogue();
    }

    // The environment map lets a test pass variables such as FWUP_TIME_SCALE to the child.
    CliResult Run(const QStringList& arguments, const QMap<QString, QString>& environment = {}) {
        return RunCli(QStringList{QStringLiteral("--settings"), settings.Path(),
                                  QStringLiteral("--storage"), storage.Path()} +
                          arguments,
                      environment);
    }
    // Starts the fixture's long-running process without waiting for it, and returns it so the test
    // can interrupt it and collect its result later.
    CliProcess& Start(const QStringList& arguments) {
        process.Start(QStringList{QStringLiteral("--settings"), settings.Path(),
                                  QStringLiteral("--storage"), storage.Path()} +
                      arguments);
        return process;
    }
    QString Stored(const QString& fileName) const { return storage.File(fileName); }
    // The catalogue as the fixture publishes it.
    QByteArray CatalogueText() const {
        // The text is rebuilt from the same image list the server was given, so it can be served
        // again whole or cut short.
        QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Firmwares>");
        for (const FirmwareServer::Image& image : images) text += CatalogueEntry(image);
        return (text + QStringLiteral("</Firmwares>")).toUtf8();
    }
    // Replaces the catalogue's route with any body, always labelled text/xml, even when the body
    // is not XML.
    void ServeCatalogue(const QByteArray& body) {
        Route route;
        route.body = body;
        route.contentType = "text/xml";
        server.Http().Serve("/fw/Firmware_V2.xml", route);
    }
    // An unknown name yields an empty object. Its status then reads as an empty string, and the
    // comparison fails instead of crashing.
    QJsonObject SeriesEntry(const QJsonObject& status, const QString& name) {
        for (const QJsonValue& entry : status.value("series").toArray())
            if (entry.toObject().value("name").toString() == name) return entry.toObject();
        return {};
    }

    TempDir settings;
    TempDir storage;
    FirmwareServer server;
    CliProcess process;
    // The fields are series, model, hardware, version, file name, body and product name. Only the
    // family images have a product name.
    const std::vector<FirmwareServer::Image> images{
        {CAMERA_SERIES, "QC-3120", "V2", "2.0.0", "qc3120_200.bin", RandomBytes(300000), {}},
        {FAMILY_SERIES, "Quorvane-74xR", "V2", "3.0.0", "kx740_a.bin", RandomBytes(20000),
         "KX-740Rp"},
        {FAMILY_SERIES, "Quorvane-74xR", "V2", "3.1.0", "kx740_b.bin", RandomBytes(30000),
         "KX-740Rp"},
    };
};

TEST_F(CliLibraryTest, DownloadOfTheCatalogueThenStatusAndRecords) {
    // The first status fetches the catalogue while nothing is stored. The camera series therefore
    // shows "Older", and the family series needs 20000 + 30000 = 50000 bytes.
    CliResult status = Run({"library", "status", "--json"});
    ASSERT_EQ(status.exitCode, 0) << Describe(status);
    QJsonObject document = ParseObject(status.out);
    EXPECT_EQ(document.value("catalogue").toString(), QStringLiteral("fetched"));
    EXPECT_EQ(document.value("series").toArray().size(), 2);
    EXPECT_EQ(SeriesEntry(document, CAMERA_SERIES).value("status").toString(),
              QStringLiteral("Older"));
    EXPECT_EQ(SeriesEntry(document, FAMILY_SERIES).value("downloadBytes").toInt(), 50000);

    // Without a terminal, progress and the per-series result go to stderr, and the summary table
    // goes to stdout.
    const CliResult download = Run({"library", "download", "--all"});
    ASSERT_EQ(download.exitCode, 0) << Describe(download);
    // Not a terminal: plain progress lines, the final word of each series, then the summary.
    EXPECT_TRUE(download.err.contains(CAMERA_SERIES + QStringLiteral(": Latest")))
        << Describe(download);
    EXPECT_TRUE(
        download.out.contains(QRegularExpression(QStringLiteral("KX-740R Series +Latest +yes"))))
        << Describe(download);
    // Each stored file must equal ImageFile of its body, which is the stored form rather than the
    // raw bytes served.
    for (const FirmwareServer::Image& image : images)
        EXPECT_EQ(ReadAll(Stored(image.fileName)), ImageFile(image.body))
            << image.fileName.toStdString();

    // After the download, both series report "Latest".
    status = Run({"library", "status", "--json"});
    ASSERT_EQ(status.exitCode, 0) << Describe(status);
    document = ParseObject(status.out);
    for (const QString& series : {CAMERA_SERIES, FAMILY_SERIES})
        EXPECT_EQ(SeriesEntry(document, series).value("status").toString(),
                  QStringLiteral("Latest"));

    // The two family records must both carry the product name and have a stored version equal to
    // the latest version.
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
        // Each record becomes one string of version, file and size. The list is sorted afterwards,
        // because the order of the records is not checked.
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
    // The machine-level URL is set to an empty value, so the program starts with no server.
    auto backend = MakeFileSettingsBackend(settings.Path(), settings.Path());
    ASSERT_TRUE(backend->WriteValue(SettingsKey::MachineApplication, QStringLiteral("URL"), {}));
    // The URL is read in Application scope. A missing key reads as "?" and would fail the check
    // that it is empty.
    const auto storedUrl = [&] {
        return backend->ReadValue(SettingsKey::Application, QStringLiteral("URL")).value_or("?");
    };
    struct Case {
        QString url;
        int exitCode;
    };
    // An ftp address is refused as bad input (2). An address on the server where no catalogue
    // exists is refused after trying it (1).
    const std::vector<Case> refused{{QStringLiteral("ftp://127.0.0.1/"), 2},
                                    {server.BaseUrl() + QStringLiteral("/nothing-here"), 1}};
    for (const Case& c : refused) {
        const CliResult result = Run({"config", "set-server", c.url});
        EXPECT_EQ(result.exitCode, c.exitCode) << Describe(result);
        // Neither refusal may store an address.
        EXPECT_EQ(storedUrl(), QString()) << "nothing changed";
    }
    // The address is given with a trailing slash, and the check expects it stored without one.
    const CliResult set = Run({"config", "set-server", server.BaseUrl() + QStringLiteral("/")});
    ASSERT_EQ(set.exitCode, 0) << Describe(set);
    EXPECT_EQ(storedUrl(), server.BaseUrl());
    // The stored address is then used by status with no --server.
    const CliResult status = Run({"library", "status", "--json"});
    ASSERT_EQ(status.exitCode, 0) << Describe(status);
    EXPECT_TRUE(status.out.contains(CAMERA_SERIES)) << Describe(status);
}

TEST_F(CliLibraryTest, ImageThatFailsItsCheckIsNotReportedAsLatest) {
    // The server hands out other bytes than the catalogue's MD5 names.
    Route wrong;
    // The body is random, so its MD5 cannot match the one the catalogue gives for qc3120_200.bin.
    wrong.body = RandomBytes(300000);
    server.Http().Serve("/fw/qc3120_200.bin", wrong);
    const CliResult download = Run({"library", "download", CAMERA_SERIES});
    // A failed check ends with status 1, and the series stays "Older" with no file kept under the
    // image's name.
    EXPECT_EQ(download.exitCode, 1) << Describe(download);
    EXPECT_TRUE(
        download.out.contains(QRegularExpression(QStringLiteral("QC-3120 Series +Older +no"))))
        << Describe(download);
    EXPECT_FALSE(QFileInfo::exists(Stored(QStringLiteral("qc3120_200.bin"))));
}

TEST_F(CliLibraryTest, ImageThatNeverArrivesGivesItsSeriesUp) {
    // Every request for kx740_b.bin is answered as not found, while the other two images are
    // served as usual.
    server.SetFault(QStringLiteral("kx740_b.bin"), FirmwareServer::Fault::NotFound);
    // The 5-second retry waits take half a second.
    const CliResult download = Run({"library", "download", "--all"}, {{"FWUP_TIME_SCALE", "10"}});
    EXPECT_EQ(download.exitCode, 1) << Describe(download);
    EXPECT_TRUE(download.err.contains(
        QStringLiteral("KX-740R Series: given up after 5 failed attempts (error -101)")))
        << Describe(download);
    // Given up at the fifth failure, before (or just as) the sixth attempt starts.
    const size_t attempts = server.RequestsFor(QStringLiteral("kx740_b.bin")).size();
    // Between five and six requests were made.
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
    // The process is left running so the test can interrupt it once the transfer has stalled.
    CliProcess& cli = Start({"library", "download", CAMERA_SERIES});
    const QString partialPath = Stored(QStringLiteral("qc3120_200.bin"));
    qint64 size = 0;
    // Polls every 50 ms, at most 400 times (20 s), until the file has kept one size above 4 for
    // six polls in a row. By then, the transfer has stopped and the program is waiting to retry.
    for (int steady = 0, i = 0; i < 400 && steady < 6; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const qint64 now = QFileInfo(partialPath).size();
        // Any change in size, or a size of 4 or less, sets the count of steady polls back to zero.
        steady = now > 4 && now == size ? steady + 1 : 0;
        size = now;
    }
    // A size of 4 or less would mean that no image bytes were written before the connection
    // dropped.
    ASSERT_GT(size, 4) << cli.ErrSoFar().toStdString();
    cli.Interrupt();
    const CliResult stopped = cli.Finish(60000);
    // 130 is the shell's status for a process ended by SIGINT (128 + 2).
    EXPECT_EQ(stopped.exitCode, 130) << Describe(stopped);
    EXPECT_TRUE(stopped.err.contains(QStringLiteral("Stopping the downloads")))
        << Describe(stopped);
    EXPECT_TRUE(
        stopped.out.contains(QRegularExpression(QStringLiteral("QC-3120 Series +Older +no"))))
        << Describe(stopped);
    // The partial file is kept: it is bigger than 4 bytes but smaller than the complete stored
    // file of 4 + 300000 bytes.
    const qint64 partial = QFileInfo(partialPath).size();
    EXPECT_GT(partial, 4);
    EXPECT_LT(partial, 4 + 300000);

    // The next run gets the image without any dropped connection.
    server.SetFault(QStringLiteral("qc3120_200.bin"), FirmwareServer::Fault::None);
    const CliResult resumed = Run({"library", "download", CAMERA_SERIES});
    EXPECT_EQ(resumed.exitCode, 0) << Describe(resumed);
    const auto requests = server.RequestsFor(QStringLiteral("qc3120_200.bin"));
    ASSERT_GE(requests.size(), 2u);
    // The stored file runs 4 bytes ahead of the body, so the resumed request starts at the partial
    // size minus 4. For example, a partial file of 150004 bytes would ask for "bytes=150000-".
    EXPECT_EQ(requests.back().Header("Range"), "bytes=" + std::to_string(partial - 4) + "-");
    // The resumed file must equal, byte for byte, what an uninterrupted download stores.
    EXPECT_EQ(ReadAll(partialPath), ImageFile(images[0].body));
}

TEST_F(CliLibraryTest, TicksAreKeptInTheStoreAndTyposChangeNothing) {
    ASSERT_EQ(Run({"library", "download", "--all"}).exitCode, 0);
    const QString store = Stored(QStringLiteral("firmware.xml"));

    // A tick is kept in firmware.xml as Checked="1" on the series' entry.
    CliResult tick = Run({"library", "tick", CAMERA_SERIES});
    ASSERT_EQ(tick.exitCode, 0) << Describe(tick);
    // --offline fetches no catalogue and reports it as "offline", showing the ticks from the store
    // alone.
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
    // A download with no series, no --ticked and no --all takes only the ticked series.
    const CliResult ticked = Run({"library", "download"});
    EXPECT_EQ(ticked.exitCode, 0) << Describe(ticked);
    EXPECT_TRUE(ticked.out.contains(CAMERA_SERIES)) << Describe(ticked);
    EXPECT_FALSE(ticked.out.contains(FAMILY_SERIES)) << Describe(ticked);

    // The store is taken before the misspelled commands, so any write by them shows up as a
    // difference.
    const QByteArray before = ReadAll(store);
    // One case misspells the only name. The other mixes a known series with an unknown one, and
    // the whole command is refused, so the known series stays ticked as well.
    for (const QStringList& typo : {QStringList{"library", "tick", "QC-3120 Serie"},
                                    QStringList{"library", "untick", CAMERA_SERIES, "Nope"}}) {
        const CliResult refused = Run(typo);
        EXPECT_EQ(refused.exitCode, 2) << Describe(refused);
        EXPECT_TRUE(refused.err.contains(QStringLiteral("unknown series"))) << Describe(refused);
        EXPECT_EQ(ReadAll(store), before);
    }
    // An unknown series in download is refused with status 2, and the error names it in quotes.
    const CliResult unknownDownload = Run({"library", "download", "Nope"});
    EXPECT_EQ(unknownDownload.exitCode, 2) << Describe(unknownDownload);
    EXPECT_TRUE(unknownDownload.err.contains(QStringLiteral("unknown series \"Nope\"")));

    // Unticking removes every Checked="1" from the store.
    tick = Run({"library", "untick", CAMERA_SERIES});
    ASSERT_EQ(tick.exitCode, 0) << Describe(tick);
    EXPECT_FALSE(ReadAll(store).contains("Checked=\"1\""));
}

TEST_F(CliLibraryTest, UnreachableServerIsReportedAndTheLibraryShownAsItWas) {
    ASSERT_EQ(Run({"library", "download", "--all"}).exitCode, 0);
    // UnusedLocalPort gives a local port with no listener, so the catalogue request fails to
    // connect.
    const CliResult status =
        Run({"library", "status", "--json", "--server",
             QStringLiteral("https://127.0.0.1:%1/fw").arg(UnusedLocalPort())});
    // The status ends with 1 but still prints its JSON. The catalogue shows "failed", and the
    // series keep the state stored by the earlier download.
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
    // A fresh settings folder that has no URL entry at all.
    TempDir bare;  // settings without "URL"
    // The message must name this machine settings file under the bare folder as the place to add a
    // "URL=" line.
    const QString machineFile = bare.File(QStringLiteral("Quorvane/Firmware Upgrade Tool.conf"));
    for (const QStringList& command : {QStringList{"library", "status"},
                                       QStringList{"library", "download", "--all"}}) {
        const CliResult run =
            RunCli(QStringList{"--settings", bare.Path(), "--storage", storage.Path()} + command);
        SCOPED_TRACE(command.join(u' ').toStdString());
        // Only status has its exit code checked; for the download, only the messages are checked.
        if (command.contains("status")) EXPECT_EQ(run.exitCode, 1) << Describe(run);
        EXPECT_TRUE(run.err.contains(QStringLiteral("No firmware server is set"))) << Describe(run);
        EXPECT_TRUE(run.err.contains(QStringLiteral("\"URL=")) && run.err.contains(machineFile))
            << Describe(run);
        EXPECT_TRUE(run.err.contains(QStringLiteral("--server URL"))) << Describe(run);
        EXPECT_FALSE(run.err.contains(QStringLiteral("(error"))) << Describe(run);
    }
}

TEST_F(CliLibraryTest, AnswersThatAreNoCatalogueChangeNothing) {
    ASSERT_EQ(Run({"library", "download", "--all"}).exitCode, 0);
    const QString store = Stored(QStringLiteral("firmware.xml"));
    // The store is taken after a complete download, so every bad answer below must leave it byte
    // for byte the same.
    const QByteArray before = ReadAll(store);
    const QString notCatalogue =
        QStringLiteral("The firmware server did not answer with a firmware catalogue");
    const QString noSeries = QStringLiteral("The firmware catalogue lists no series");
    // The whole text is cut to half its size for one case and is served again whole at the end.
    const QByteArray whole = CatalogueText();
    const struct {
        const char* name;
        QByteArray body;
        QString message;
    } cases[] = {
        {"captive portal page",
         "<?xml version=\"1.0\"?><!DOCTYPE html><html xmlns=\"http://www.w3.org/1999/xhtml\">"
         "<head><title>Sign in</title></head><body><form><input name=\"user\"/></form></body>"
         "</html>",
         notCatalogue},
        {"another XML", "<error><Firmware Series=\"X\" Filename=\"x.bin\"/></error>", notCatalogue},
        {"truncated catalogue", whole.left(whole.size() / 2), notCatalogue},
        {"empty body", QByteArray(), notCatalogue},
        {"plain text", "Service Unavailable", notCatalogue},
        {"catalogue without series", "<?xml version=\"1.0\"?><Firmwares>\r\n</Firmwares>", noSeries},
    };
    // Each bad body replaces the catalogue in turn. Every one must give status 1 and its message,
    // while the JSON still lists the two stored series, and the store and the image files stay
    // unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServeCatalogue(c.body);
        const CliResult status = Run({"library", "status", "--json"});
        EXPECT_EQ(status.exitCode, 1) << Describe(status);
        EXPECT_TRUE(status.err.contains(c.message)) << Describe(status);
        const QJsonObject document = ParseObject(status.out);
        EXPECT_EQ(document.value("series").toArray().size(), 2);
        EXPECT_EQ(SeriesEntry(document, CAMERA_SERIES).value("status").toString(),
                  QStringLiteral("Latest"));
        EXPECT_EQ(ReadAll(store), before);
        for (const FirmwareServer::Image& image : images)
            EXPECT_EQ(ReadAll(Stored(image.fileName)), ImageFile(image.body))
                << image.fileName.toStdString();
    }
    // The same catalogue again is merged as before.
    ServeCatalogue(whole);
    // Serving the complete catalogue again brings status back to 0.
    const CliResult status = Run({"library", "status"});
    EXPECT_EQ(status.exitCode, 0) << Describe(status);
}

TEST_F(CliLibraryTest, ImageLargerThanItsCatalogueSizeIsRefused) {
    // kx740_a.bin is 20,000 bytes in the catalogue.
    const std::string path = "/fw/kx740_a.bin";
    // There are three ways to deliver more than the 20000 bytes the catalogue gives for
    // kx740_a.bin.
    const struct {
        const char* name;
        std::function<void()> serve;
    } cases[] = {
        {"Content-Length of 4,000,000,000",
         [&] {
             // The response announces 4,000,000,000 bytes and produces zeros on demand, at most
             // 65536 bytes per call, so no body of that size is ever held.
             server.Http().Handle(path, [](const httplib::Request&, httplib::Response& response) {
                 response.set_content_provider(
                     4000000000u, "application/octet-stream",
                     [](size_t, size_t length, httplib::DataSink& sink) {
                         // The buffer is static, so every call of the provider reuses one block of
                         // zeros.
                         static const std::string zeros(65536, '\0');
                         return sink.write(zeros.data(), std::min(length, zeros.size()));
                     });
             });
         }},
        {"Content-Length past the size", [&] {
             // A normal body 204800 bytes longer than the catalogue size, with a Content-Length
             // that says so.
             server.Http().Serve(path, RandomBytes(20000 + 200 * 1024));
         }},
        {"unannounced body running past the size",
         [&] {
             // The same oversized body is sent chunked, so no length is known before the bytes
             // pass 20000.
             Route route;
             route.body = RandomBytes(20000 + 200 * 1024);
             route.delivery = Route::Delivery::Chunked;
             server.Http().Serve(path, route);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.serve();
        // Requests are cleared for each case, so the Range check sees only this case's attempts.
        server.Http().ClearRequests();
        const CliResult download =
            Run({"library", "download", FAMILY_SERIES}, {{"FWUP_TIME_SCALE", "10"}});
        EXPECT_EQ(download.exitCode, 1) << Describe(download);
        EXPECT_TRUE(download.err.contains(
            QStringLiteral("KX-740R Series: given up after 5 failed attempts (error -1)")))
            << Describe(download);
        // Nothing is kept to be resumed: each attempt starts from the first byte.
        EXPECT_FALSE(QFileInfo::exists(Stored(QStringLiteral("kx740_a.bin"))));
        // No attempt carries a Range header, so no partial download was resumed.
        for (const RecordedRequest& request : server.RequestsFor(QStringLiteral("kx740_a.bin")))
            EXPECT_EQ(request.Header("Range"), "");
        // Progress must never reach "100%" for an image that was refused.
        EXPECT_FALSE(download.err.contains(QStringLiteral("100%"))) << Describe(download);
    }
}

TEST_F(CliLibraryTest, FileNamedWithTwoMd5sIsKeptForTheOneItMatches) {
    // Two series name one file with different MD5s; the server can serve only one body, the one
    // of QC-3120. Either series may come first and fetch it.
    const QString other = QStringLiteral("Other Series");
    // Same file name as the QC-3120 image but a different random body, so the two catalogue
    // entries name different MD5s for one file.
    const FirmwareServer::Image otherImage{
        other, "QC-9000", "V1", "1.0.0", "qc3120_200.bin", RandomBytes(300000), {}};
    const struct {
        const char* name;
        QString entries;
    } orders[] = {
        {"the other series first", CatalogueEntry(otherImage) + CatalogueEntry(images[0])},
        {"the right series first", CatalogueEntry(images[0]) + CatalogueEntry(otherImage)},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.name);
        // A fresh storage folder for each order keeps the first order's download from counting for
        // the second.
        TempDir folder;
        // This catalogue holds only the two clashing entries and replaces the fixture's catalogue.
        ServeCatalogue((QStringLiteral("<?xml version=\"1.0\"?><Firmwares>") + order.entries +
                        QStringLiteral("</Firmwares>"))
                           .toUtf8());
        server.Http().ClearRequests();
        // The fixture's settings are combined with this order's own storage folder.
        const QStringList where{"--settings", settings.Path(), "--storage", folder.Path()};
        const CliResult download = RunCli(where + QStringList{"library", "download", "--all"});
        // The run ends with status 1: QC-3120 is "Latest", while the other series ends with "MD5
        // conflict".
        EXPECT_EQ(download.exitCode, 1) << Describe(download);
        EXPECT_TRUE(download.out.contains(
            QRegularExpression(QStringLiteral("QC-3120 Series +Latest +yes"))))
            << Describe(download);
        EXPECT_TRUE(download.out.contains(
            QRegularExpression(QStringLiteral("Other Series +MD5 conflict +no"))))
            << Describe(download);
        // Whichever entry comes first, the file is requested only once.
        EXPECT_EQ(server.RequestsFor(QStringLiteral("qc3120_200.bin")).size(), 1u);
        const QString image = folder.File(QStringLiteral("qc3120_200.bin"));
        EXPECT_EQ(ReadAll(image), ImageFile(images[0].body));

        // The next check keeps the image for the series it is right for.
        const CliResult status = RunCli(where + QStringList{"library", "status", "--json"});
        // The check is read offline from nothing but the library; it finds the file right for
        // QC-3120 and keeps it unchanged.
        EXPECT_EQ(status.exitCode, 0) << Describe(status);
        const QJsonObject document = ParseObject(status.out);
        EXPECT_EQ(SeriesEntry(document, CAMERA_SERIES).value("status").toString(),
                  QStringLiteral("Latest"));
        // The other series must not be reported "Latest" for a file whose MD5 is not its own.
        EXPECT_NE(SeriesEntry(document, other).value("status").toString(),
                  QStringLiteral("Latest"));
        EXPECT_EQ(ReadAll(image), ImageFile(images[0].body));
    }
}

TEST_F(CliLibraryTest, SecondWriterOfAFolderWaitsForTheFirst) {
    // The first command's catalogue is held until the second one has said that it waits.
    std::mutex lock;
    std::condition_variable released;
    bool open = false;
    const QByteArray catalogue = CatalogueText();
    // Every catalogue request blocks until open is set, or for at most 120 seconds. The first
    // command thus holds the folder while it waits for its catalogue.
    server.Http().Handle("/fw/Firmware_V2.xml", [&](const httplib::Request&,
                                                    httplib::Response& response) {
        std::unique_lock guard(lock);
        released.wait_for(guard, std::chrono::seconds(120), [&] { return open; });
        response.set_content(catalogue.toStdString(), "text/xml");
    });
    CliProcess first;
    first.Start({"--settings", settings.Path(), "--storage", storage.Path(), "library",
                 "download", "--all"});
    // The holder names itself in the lock file once it holds the lock.
    const QString lockFile = Stored(QStringLiteral("firmware.lock"));
    // Polls every 10 ms for up to 20 seconds until the lock file names its holder.
    for (int i = 0; i < 2000 && ReadAll(lockFile).trimmed().isEmpty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const QByteArray holder = ReadAll(lockFile).trimmed();
    ASSERT_FALSE(holder.isEmpty()) << first.ErrSoFar().toStdString();

    // The expected message ends in a Unicode ellipsis and names the pid read from the lock file.
    const QString waiting = QStringLiteral(
        "The firmware library is in use by another program (pid %1); waiting\u2026")
                                .arg(QString::fromLatin1(holder));
    // With --no-wait, the second writer prints the same message and ends with status 1 instead of
    // waiting.
    const CliResult refused = Run({"library", "download", "--all", "--no-wait"});
    EXPECT_EQ(refused.exitCode, 1) << Describe(refused);
    EXPECT_TRUE(refused.err.contains(waiting)) << Describe(refused);
    // A reader works alongside.
    const CliResult reader = Run({"library", "status", "--offline"});
    EXPECT_EQ(reader.exitCode, 0) << Describe(reader);

    // The second writer starts while the first is still blocked on its catalogue.
    process.Start({"--settings", settings.Path(), "--storage", storage.Path(), "library",
                   "download", "--all"});
    // Waits up to 60 seconds for the wait message. The catalogue is released whether or not the
    // message came, so the first process is never left blocked, and only then does the ASSERT run.
    const bool told = process.WaitForStderr(waiting, 60000);
    {
        // open is set under the mutex, so the handler's wait predicate sees the change.
        std::lock_guard guard(lock);
        open = true;
    }
    released.notify_all();
    ASSERT_TRUE(told) << process.ErrSoFar().toStdString();
    const CliResult one = first.Finish();
    const CliResult two = process.Finish();
    EXPECT_EQ(one.exitCode, 0) << Describe(one);
    EXPECT_EQ(two.exitCode, 0) << Describe(two);
    for (const FirmwareServer::Image& image : images) {
        EXPECT_EQ(ReadAll(Stored(image.fileName)), ImageFile(image.body))
            << image.fileName.toStdString();
        // Each image is requested only once: the second writer finds the first writer's files
        // stored and does not fetch them again.
        EXPECT_EQ(server.RequestsFor(image.fileName).size(), 1u) << image.fileName.toStdString();
    }
    const QString store = QString::fromUtf8(ReadAll(Stored(QStringLiteral("firmware.xml"))));
    // The store holds exactly three entries, none with an empty file name and each file named
    // once, so the second writer neither duplicated nor blanked an entry.
    EXPECT_EQ(store.count(QStringLiteral("<Firmware ")), 3) << store.toStdString();
    EXPECT_FALSE(store.contains(QStringLiteral("Filename=\"\""))) << store.toStdString();
    for (const FirmwareServer::Image& image : images)
        EXPECT_EQ(store.count(QStringLiteral("Filename=\"%1\"").arg(image.fileName)), 1);
}

}  // namespace
