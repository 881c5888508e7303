// The firmware side against a real HTTPS firmware server on 127.0.0.1: catalogue check,
// downloads with resume, server faults, certificate verification.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRandomGenerator>
#include <future>
#include <thread>

#include "FirmwareLibrary.h"
#include "FirmwareServer.h"
#include "firmware/DownloadItem.h"
#include "firmware/DownloadStates.h"
#include "net/ResultCodes.h"
#include "support/TempDir.h"

namespace {

// The generator is seeded with the size, so two calls with the same size return the same bytes, in
// every run.
QByteArray RandomBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(static_cast<quint32>(size));
    for (char& c : bytes) c = static_cast<char>(generator.bounded(256));
    return bytes;
}

FirmwareServer::Image MakeImage(const QString& series, const QString& model,
                                const QString& fileName, int size) {
    // Every image has hardware version H1, firmware version 2.0 and no product name, so its
    // catalogue entry leaves ProductName out.
    return {
        series,   model, QStringLiteral("H1"), QStringLiteral("2.0"), fileName, RandomBytes(size),
        QString()};
}

qint64 FileSize(const QString& path) { return QFileInfo(path).size(); }

// Waits until the file at `path` has grown past `bytes`.
bool WaitGrown(const QString& path, qint64 bytes) {
    // Polls once a millisecond for at most 20000 tries, about 20 seconds, and then reports whether
    // the file is larger than bytes.
    for (int i = 0; i < 20000 && FileSize(path) <= bytes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return FileSize(path) > bytes;
}

class FirmwareServerTest : public ::testing::Test {
protected:
    QString Stored(const QString& name) const { return dir.File(name); }
    // Series A with the one image "a.bin", served with a fault.
    FirmwareServer::Image ServeOne(int size, FirmwareServer::Fault fault, size_t cutAfter = 0) {
        const auto image =
            MakeImage(QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("a.bin"), size);
        server.Add(image);
        server.PublishCatalogue();
        // Publishing comes before the fault, since Add serves the image without one and SetFault
        // then replaces that route.
        server.SetFault(image.fileName, fault, cutAfter);
        return image;
    }
    // The second request asked for the rest of a `partial`-byte file, which now holds the image.
    void ExpectResumed(const FirmwareServer::Image& image, qint64 partial) {
        const auto requests = server.RequestsFor(image.fileName);
        ASSERT_EQ(requests.size(), 2u);
        // The stored file is four bytes longer than the image bytes it holds, so a partial file of
        // N bytes resumes at image byte N - 4; for example, 102404 bytes give the header
        // bytes=102400-.
        EXPECT_EQ(requests[1].Header("Range"), "bytes=" + std::to_string(partial - 4) + "-");
        EXPECT_EQ(ReadFile(Stored(image.fileName)), ImageFile(image.body));
    }

    TempDir dir;
    FirmwareServer server;
    ScaledClock fast{100.0};  // retry waits of 50 ms
};

TEST_F(FirmwareServerTest, CatalogueToVerifiedImagesAndBackAfterARestart) {
    const auto a1 =
        MakeImage(QStringLiteral("A"), QStringLiteral("M1"), QStringLiteral("a1.bin"), 250000);
    const auto a2 =
        MakeImage(QStringLiteral("A"), QStringLiteral("M2"), QStringLiteral("a2.bin"), 1000);
    auto b1 = MakeImage(QStringLiteral("B"), QStringLiteral("M3"), QStringLiteral("b.bin"), 5000);
    auto b2 = b1;
    b2.model = QStringLiteral("M4");  // two records share one image
    // b1 and b2 are two catalogue records with the same file b.bin, which the test later expects
    // to be requested only once.
    for (const auto& image : {a1, a2, b1, b2}) server.Add(image);
    server.PublishCatalogue();
    {
        FirmwareLibrary lib(dir.Path(), server.BaseUrl(), fast);
        ASSERT_TRUE(lib.LoadAndCheck());
        // Each of the four catalogue records brings its own SeriesFound event, so A and B each
        // appear twice, between BusyBegin and CheckCompleted.
        EXPECT_EQ(
            lib.view.Events(),
            QStringList({QStringLiteral("BusyBegin"), QStringLiteral("SeriesFound A 0 0"),
                         QStringLiteral("SeriesFound A 0 0"), QStringLiteral("SeriesFound B 0 0"),
                         QStringLiteral("SeriesFound B 0 0"), QStringLiteral("CheckCompleted"),
                         QStringLiteral("BusyEnd")}));
        lib.control.DownloadSeries(QStringLiteral("A"));
        lib.control.DownloadSeries(QStringLiteral("B"));
        // After each series reports Progress with 2, the Progress events with 1 are counted: two
        // for A's two files, and one for B, whose two records share b.bin.
        ASSERT_TRUE(lib.view.WaitFor(QStringLiteral("Progress A 2 0 100")));
        ASSERT_TRUE(lib.view.WaitFor(QStringLiteral("Progress B 2 0 100")));
        EXPECT_EQ(lib.view.Count(QStringLiteral("Progress A 1 0 100")), 2);
        EXPECT_EQ(lib.view.Count(QStringLiteral("Progress B 1 0 100")), 1);
        // Set while the library is still alive, so the store file read after the block holds
        // Checked="1" for A.
        lib.firmware.SetSeriesChecked(QStringLiteral("A"), true);
    }
    for (const auto& image : {a1, a2, b1})
        EXPECT_EQ(ReadFile(Stored(image.fileName)), ImageFile(image.body))
            << image.fileName.toStdString();
    const auto requests = server.RequestsFor(QStringLiteral("a1.bin"));
    ASSERT_EQ(requests.size(), 1u);
    // A single POST with no Range header fetched a1.bin whole: the first download starts from an
    // empty folder, so there is nothing to resume.
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].HeaderCount("Range"), 0);
    EXPECT_EQ(server.RequestsFor(QStringLiteral("b.bin")).size(), 1u);
    const QByteArray store = ReadFile(Stored(QStringLiteral("firmware.xml")));
    // The catalogue sent no ProductName for a1, so the store line carries the model M1 in its
    // place.
    EXPECT_TRUE(
        store.contains("Series=\"A\" Checked=\"1\" ProductName=\"M1\" Model=\"M1\" "
                       "HWVer=\"H1\" FWVer=\"2.0\" Filename=\"a1.bin\""));
    EXPECT_TRUE(store.endsWith("</Firmwares>"));

    // After a restart the library is complete: nothing is fetched again.
    FirmwareLibrary again(dir.Path(), server.BaseUrl(), fast);
    ASSERT_TRUE(again.LoadAndCheck());
    EXPECT_TRUE(again.view.Events().contains(QStringLiteral("SeriesFound A 1 0")));
    again.control.DownloadSeries(QStringLiteral("A"));
    again.control.DownloadSeries(QStringLiteral("B"));
    // With every image already stored, the only outcomes after BusyEnd are the two Requested
    // events, and a1.bin still shows just its first request, so no transfer starts.
    EXPECT_EQ(again.view.Outcomes().mid(again.view.Outcomes().indexOf("BusyEnd") + 1),
              QStringList({QStringLiteral("Requested A 1"), QStringLiteral("Requested B 1")}));
    EXPECT_EQ(server.RequestsFor(QStringLiteral("a1.bin")).size(), 1u);
    QStringList versions, paths;
    // M4 is the second record of the shared b.bin, so the camera lookup returns that stored file.
    ASSERT_TRUE(again.firmware.FindFirmwareForCamera(QStringLiteral("M4"), QStringLiteral("H1"),
                                                     QStringLiteral("M4"), versions, paths));
    EXPECT_EQ(paths, QStringList({Stored(QStringLiteral("b.bin"))}));
}

TEST_F(FirmwareServerTest, UnverifiedOrMissingCatalogueChangesNothing) {
    // A store with series A; every catalogue below would remove it if it were accepted.
    const QByteArray body = "stored image";
    WriteFile(Stored(QStringLiteral("a.bin")), ImageFile(body));
    WriteFile(Stored(QStringLiteral("firmware.xml")),
              QStringLiteral("<Firmwares><Firmware Series=\"A\" Checked=\"1\" Model=\"M\" "
                             "FWVer=\"1\" Filename=\"a.bin\" MD5=\"%1\" Size=\"12\"/></Firmwares>")
                  .arg(Md5Hex(body))
                  .toUtf8());
    server.Add(
        MakeImage(QStringLiteral("Other"), QStringLiteral("X"), QStringLiteral("x.bin"), 10));
    server.PublishCatalogue();
    // This server presents a certificate from no trusted CA, so its catalogue must never be read;
    // the last check shows it saw no request at all.
    TestHttpServer untrusted(TestCertificates::Shared().SelfSigned());
    untrusted.Serve("/fw/Firmware_V2.xml", ReadFile(Stored(QStringLiteral("firmware.xml"))));
    TestHttpServer plain;
    const struct {
        const char* name;
        QString url;
    } cases[] = {
        {"no server URL", QString()},
        {"certificate of an unknown CA", untrusted.Url(QStringLiteral("/fw"))},
        {"catalogue not found", server.Http().Url(QStringLiteral("/elsewhere"))},
        {"nothing listening", QStringLiteral("https://127.0.0.1:%1").arg(UnusedLocalPort())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh library over the same folder for each case, with a 2000 ms time-out so the
        // unreachable cases end quickly; a case that changed the store would show up in the next
        // one.
        FirmwareLibrary lib(dir.Path(), c.url, fast, 2000);
        ASSERT_TRUE(lib.LoadAndCheck());
        // Every failure leaves the check to end normally, reporting only the stored series A,
        // whose record and image both stay.
        EXPECT_EQ(lib.view.Events(),
                  QStringList({QStringLiteral("BusyBegin"), QStringLiteral("SeriesFound A 1 0"),
                               QStringLiteral("CheckCompleted"), QStringLiteral("BusyEnd")}));
        EXPECT_EQ(lib.firmware.GetRecordCount(QStringLiteral("A")), 1);
        EXPECT_TRUE(QFileInfo::exists(Stored(QStringLiteral("a.bin"))));
    }
    EXPECT_EQ(untrusted.Requests().size(), 0u);  // the TLS handshake already failed
}

TEST_F(FirmwareServerTest, ImageIsDownloadedOnlyFromAServerWithAValidCertificate) {
    const QByteArray body = RandomBytes(5000);
    const QString path = Stored(QStringLiteral("a.bin"));
    const struct {
        const char* name;
        TlsFiles certificate;
        int code;
    } cases[] = {
        {"trusted", TestCertificates::Shared().Trusted(), HTTP_OK},
        {"unknown CA", TestCertificates::Shared().SelfSigned(), HTTP_FAILED},
        {"expired", TestCertificates::Shared().Expired(), HTTP_FAILED},
        {"wrong name", TestCertificates::Shared().WrongName(), HTTP_FAILED},
    };
    // The transport alone, outside the library, trusting only the test CA file, with a 2000 ms
    // time-out.
    HttpFirmwareTransport transport(fast, TestCertificates::Shared().CaFile(), 2000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The trusted case runs first and leaves the file behind, so it is removed for each case
        // to prove that a failing case creates none.
        QFile::remove(path);
        TestHttpServer images(c.certificate);
        images.Serve("/fw/a.bin", body);
        DownloadItem item;
        item.URL = images.Url(QStringLiteral("/fw/a.bin"));
        item.LocalPath = path;
        item.Size = static_cast<int32_t>(body.size());
        EXPECT_EQ(transport.FetchImage(item, QStringLiteral("A"), 0, item.Size), c.code);
        if (c.code == HTTP_OK) {
            EXPECT_EQ(ReadFile(path), ImageFile(body));
        } else {
            EXPECT_TRUE(images.Requests().empty());  // the TLS handshake already failed
            EXPECT_FALSE(QFileInfo::exists(path));
        }
    }
}

TEST_F(FirmwareServerTest, NotFoundImageIsRetriedUntilCancelled) {
    ServeOne(100, FirmwareServer::Fault::NotFound);
    FirmwareLibrary lib(dir.Path(), server.BaseUrl(), fast);
    ASSERT_TRUE(lib.LoadAndCheck());
    lib.control.DownloadSeries(QStringLiteral("A"));
    // Waits up to about 20 seconds for a third request, which shows the 404 leads to further
    // attempts rather than ending the image.
    for (int i = 0; i < 20000 && server.RequestsFor(QStringLiteral("a.bin")).size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(server.RequestsFor(QStringLiteral("a.bin")).size(), 3u);
    lib.control.CancelSeries(QStringLiteral("A"));
    // After the cancel the series reports Progress with 4, and there is neither a finished image
    // nor AllDone.
    ASSERT_TRUE(lib.view.WaitFor(QStringLiteral("Progress A 4 0 100")));
    EXPECT_EQ(lib.view.Count(QStringLiteral("Progress A 1 0 100")), 0);
    EXPECT_EQ(lib.view.Count(QStringLiteral("AllDone")), 0);
}

TEST_F(FirmwareServerTest, DroppedConnectionIsRetriedWithARange) {
    const auto image = ServeOne(300000, FirmwareServer::Fault::Drop, 120000);
    // The retry wait runs on this clock and blocks until Open, so the test can measure the partial
    // file between the failed attempt and its retry.
    GateClock gate;
    FirmwareLibrary lib(dir.Path(), server.BaseUrl(), gate);
    ASSERT_TRUE(lib.LoadAndCheck());
    lib.control.DownloadSeries(QStringLiteral("A"));
    ASSERT_TRUE(gate.WaitForSleeper());  // the attempt failed; its retry waits
    const qint64 partial = FileSize(Stored(QStringLiteral("a.bin")));
    // The drop after 120000 body bytes leaves more than the four extra bytes but less than the
    // full 300004-byte file.
    EXPECT_GT(partial, 4);
    EXPECT_LT(partial, 300004);
    // The fault is lifted before the gate opens, so the single retry succeeds with a Range that
    // starts at partial - 4.
    server.SetFault(QStringLiteral("a.bin"), FirmwareServer::Fault::None);
    gate.Open();
    ASSERT_TRUE(lib.view.WaitFor(QStringLiteral("Progress A 2 0 100")));
    EXPECT_EQ(lib.view.Count(QStringLiteral("Progress A 1 0 100")), 1);
    ExpectResumed(image, partial);
}

TEST_F(FirmwareServerTest, StalledTransferResumesAtTheNextRequest) {
    const auto image = ServeOne(200000, FirmwareServer::Fault::Stall, 150000);
    // A 1000 ms time-out ends the stalled transfer quickly.
    FirmwareLibrary lib(dir.Path(), server.BaseUrl(), fast, 1000);
    ASSERT_TRUE(lib.LoadAndCheck());
    lib.control.DownloadSeries(QStringLiteral("A"));
    ASSERT_TRUE(lib.view.WaitFor(QStringLiteral("Progress A 2 0 100")));
    // The stalled attempt reports Progress with 8 and the series then ends with Progress 2, with
    // no success and no retry; only the second DownloadSeries completes the image.
    EXPECT_EQ(
        lib.view.Outcomes().filter(QStringLiteral("Progress")),
        QStringList({QStringLiteral("Progress A 8 0 100"), QStringLiteral("Progress A 2 0 100")}));
    ASSERT_TRUE(lib.WaitIdle());  // the job is reported done just before it leaves the list
    // Reads fill 102,400-byte chunks: the first one reached the file before the stall.
    const qint64 partial = FileSize(Stored(QStringLiteral("a.bin")));
    // The server sent 150000 bytes before stalling, but only the first full 102400-byte chunk was
    // written, so the remaining 47600 never reached the file and the file holds 102404 bytes.
    EXPECT_EQ(partial, 4 + 102400);

    server.SetFault(QStringLiteral("a.bin"), FirmwareServer::Fault::None);
    // The same library starts the series again, so the resumed request is the second request for
    // a.bin.
    lib.control.DownloadSeries(QStringLiteral("A"));
    ASSERT_TRUE(lib.view.WaitFor(QStringLiteral("Progress A 1 0 100")));
    ExpectResumed(image, partial);
}

TEST_F(FirmwareServerTest, CancelEndsAStalledTransferWithoutWaitingForItsTimeOut) {
    ServeOne(200000, FirmwareServer::Fault::Stall, 150000);
    // A time-out far beyond the wait below: only the cancel can end the transfer in time.
    FirmwareLibrary lib(dir.Path(), server.BaseUrl(), fast, 600000);
    ASSERT_TRUE(lib.LoadAndCheck());
    lib.control.DownloadSeries(QStringLiteral("A"));
    // The first chunk has landed; the server sends nothing more.
    ASSERT_TRUE(WaitGrown(Stored(QStringLiteral("a.bin")), 102400));

    std::promise<void> ended;
    // StopAll takes a callback that runs once everything has stopped; the promise lets the test
    // wait 20 seconds for it, far less than the 600-second time-out.
    lib.control.StopAll([&] { ended.set_value(); });
    ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The only Progress is the one with 4 that a cancel gives, as in the not-found test, and there
    // is nothing for the stalled image.
    EXPECT_EQ(lib.view.Outcomes().filter(QStringLiteral("Progress")),
              QStringList({QStringLiteral("Progress A 4 0 100")}));
}

TEST_F(FirmwareServerTest, IgnoredRangeStillEndsWithTheVerifiedImage) {
    const auto image = ServeOne(50000, FirmwareServer::Fault::IgnoreRange);
    // A stored prefix of 20004 bytes, which holds 20000 image bytes, makes the first request ask
    // for bytes=20000-; the server ignores that and sends the whole image.
    WriteFile(Stored(QStringLiteral("a.bin")), ImageFile(image.body).left(20004));
    FirmwareLibrary lib(dir.Path(), server.BaseUrl(), fast);
    ASSERT_TRUE(lib.LoadAndCheck());
    lib.control.DownloadSeries(QStringLiteral("A"));
    ASSERT_TRUE(lib.view.WaitFor(QStringLiteral("Progress A 2 0 100")));
    EXPECT_EQ(server.RequestsFor(QStringLiteral("a.bin")).at(0).Header("Range"), "bytes=20000-");
    // One success, and the file equals the image exactly, so the full answer did not land after
    // the prefix.
    EXPECT_EQ(lib.view.Count(QStringLiteral("Progress A 1 0 100")), 1);
    EXPECT_EQ(ReadFile(Stored(QStringLiteral("a.bin"))), ImageFile(image.body));
}

TEST_F(FirmwareServerTest, FullDiskStopsTheTransferWhichResumesLater) {
    const auto image = ServeOne(3000000, FirmwareServer::Fault::None);
    FirmwareLibrary lib(dir.Path(), server.BaseUrl(), fast);
    ASSERT_TRUE(lib.LoadAndCheck());
    lib.control.DownloadSeries(QStringLiteral("A"));
    // Waiting past 300000 bytes puts the full-disk report in the middle of the 3000000-byte
    // transfer.
    ASSERT_TRUE(WaitGrown(Stored(QStringLiteral("a.bin")), 300000));
    // 400 MiB, 419430400 bytes, counts as full here, while the 600 MiB given later does not;
    // CheckDiskSpace makes the control act on the new value.
    lib.disk.Set(400ull * 1024 * 1024);
    lib.control.CheckDiskSpace();
    // The stop shows as Progress with 16, with exactly one DiskFull event and no finished image.
    ASSERT_TRUE(lib.view.WaitFor(QStringLiteral("Progress A 16 0 100")));
    EXPECT_EQ(lib.view.Count(QStringLiteral("DiskFull")), 1);
    ASSERT_TRUE(lib.WaitIdle());
    const qint64 partial = FileSize(Stored(QStringLiteral("a.bin")));
    EXPECT_LT(partial, 3000004);
    EXPECT_EQ(lib.view.Count(QStringLiteral("Progress A 1 0 100")), 0);

    lib.disk.Set(600ull * 1024 * 1024);
    lib.control.CheckDiskSpace();
    // Space is back, so a new DownloadSeries resumes from the partial file left by the stop.
    lib.control.DownloadSeries(QStringLiteral("A"));
    ASSERT_TRUE(lib.view.WaitFor(QStringLiteral("Progress A 1 0 100")));
    ExpectResumed(image, partial);
}

TEST_F(FirmwareServerTest, ImageRepublishedShorterIsFetchedAgainWhole) {
    const auto image = ServeOne(50000, FirmwareServer::Fault::None);
    // Left from the longer image once published under the same name.
    QByteArray stale = ImageFile(RandomBytes(90000)).left(60004);
    WriteFile(Stored(QStringLiteral("a.bin")), stale);
    FirmwareLibrary lib(dir.Path(), server.BaseUrl(), fast);
    ASSERT_TRUE(lib.LoadAndCheck());
    lib.control.DownloadSeries(QStringLiteral("A"));
    ASSERT_TRUE(lib.view.WaitFor(QStringLiteral("Progress A 2 0 100")));
    EXPECT_EQ(lib.view.Count(QStringLiteral("Progress A 1 0 100")), 1);
    const auto requests = server.RequestsFor(QStringLiteral("a.bin"));
    ASSERT_EQ(requests.size(), 2u);
    // The first request asks for bytes=60000-, past the end of the 50000-byte image, and the
    // second asks again with no Range and gets the whole file.
    EXPECT_EQ(requests[0].Header("Range"), "bytes=60000-");
    EXPECT_EQ(requests[1].HeaderCount("Range"), 0);
    EXPECT_EQ(ReadFile(Stored(QStringLiteral("a.bin"))), ImageFile(image.body));
}

TEST_F(FirmwareServerTest, TwoSeriesSharingAnImageFetchItOnceAndBothEndLatest) {
    // 32 MiB, 33554432 bytes, listed by both series under the same file name; the AllDone wait
    // below allows 120 seconds for it.
    auto a = MakeImage(QStringLiteral("A"), QStringLiteral("MA"), QStringLiteral("shared.bin"),
                       32 * 1024 * 1024);
    auto b = a;
    b.series = QStringLiteral("B");
    b.model = QStringLiteral("MB");
    server.Add(a);
    server.Add(b);
    server.PublishCatalogue();
    FirmwareLibrary lib(dir.Path(), server.BaseUrl(), fast);
    ASSERT_TRUE(lib.LoadAndCheck());
    lib.control.AddSelection(QStringLiteral("A"));
    lib.control.AddSelection(QStringLiteral("B"));
    // Both series start from one DownloadSelected call, so the shared file is requested once and
    // each series still reports its own finished image.
    lib.control.DownloadSelected();
    ASSERT_TRUE(lib.view.WaitFor(QStringLiteral("AllDone"), 1, std::chrono::seconds(120)));
    ASSERT_TRUE(lib.WaitIdle());
    EXPECT_EQ(server.RequestsFor(QStringLiteral("shared.bin")).size(), 1u);
    EXPECT_EQ(lib.view.Count(QStringLiteral("Progress A 1 0 100")), 1);
    EXPECT_EQ(lib.view.Count(QStringLiteral("Progress B 1 0 100")), 1);
    // Neither series needs a download afterwards, so the single file counts as stored for the
    // records of both.
    EXPECT_FALSE(lib.firmware.SeriesNeedsDownload(QStringLiteral("A")));
    EXPECT_FALSE(lib.firmware.SeriesNeedsDownload(QStringLiteral("B")));
    EXPECT_EQ(ReadFile(Stored(QStringLiteral("shared.bin"))), ImageFile(a.body));
}

TEST_F(FirmwareServerTest, FileNamesThatNeedEncodingAreFetchedByTheirName) {
    // A space, #, ?, % and a non-ASCII letter must reach the server as the file's own path, so
    // each image is requested exactly once under its name.
    const QStringList names = {QStringLiteral("fw 2.bin"), QStringLiteral("fw#2.bin"),
                               QStringLiteral("fw?2.bin"), QStringLiteral("100%.bin"),
                               QStringLiteral("caf\u00e9.bin")};
    std::vector<FirmwareServer::Image> images;
    for (const QString& name : names) {
        // Sizes 1000 to 1004 give each image different random bytes, and the model is the file
        // name too.
        images.push_back(MakeImage(QStringLiteral("A"), name, name, 1000 + int(images.size())));
        server.Add(images.back());
    }
    server.PublishCatalogue();
    FirmwareLibrary lib(dir.Path(), server.BaseUrl(), fast);
    ASSERT_TRUE(lib.LoadAndCheck());
    lib.control.DownloadSeries(QStringLiteral("A"));
    ASSERT_TRUE(lib.view.WaitFor(QStringLiteral("Progress A 2 0 100")));
    EXPECT_EQ(lib.view.Count(QStringLiteral("Progress A 1 0 100")), int(names.size()));
    for (const auto& image : images) {
        EXPECT_EQ(server.RequestsFor(image.fileName).size(), 1u) << image.fileName.toStdString();
        EXPECT_EQ(ReadFile(Stored(image.fileName)), ImageFile(image.body));
    }
}

TEST_F(FirmwareServerTest, MissingStorageFolderFailsTheImageOnce) {
    ServeOne(5000, FirmwareServer::Fault::None);
    // The storage folder does not exist; the last check expects it still missing, so the download
    // does not create it.
    const QString missing = dir.File(QStringLiteral("not/there"));
    FirmwareLibrary lib(missing, server.BaseUrl(), fast);
    ASSERT_TRUE(lib.LoadAndCheck());
    lib.control.DownloadSeries(QStringLiteral("A"));
    ASSERT_TRUE(lib.view.WaitFor(QStringLiteral("Progress A 2 0 100")));
    // The series ends with Progress 2 and no finished image, after a single request, and still
    // needs its download.
    EXPECT_EQ(lib.view.Count(QStringLiteral("Progress A 1 0 100")), 0);
    EXPECT_EQ(server.RequestsFor(QStringLiteral("a.bin")).size(), 1u) << "not retried for ever";
    EXPECT_TRUE(lib.firmware.SeriesNeedsDownload(QStringLiteral("A")));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

}  // namespace
