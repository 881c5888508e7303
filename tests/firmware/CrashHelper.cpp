// Child process of the crash tests; the test kills it with SIGKILL at an awkward moment.
//   firmware_crash_helper download <storage> <server URL> <CA file>
//       loads the library, checks the catalogue and downloads every series.
//   firmware_crash_helper save <storage> <records>
//       saves a store of that many records over and over.
// Each mode prints one line once it has reached the state the test waits for, and gives up
// after a minute so that nothing is left running when a test fails.
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "FirmwareLibrary.h"
#include "net/HttpRequests.h"
#include "platform/Clock.h"
#include "support/TestHttpServer.h"

namespace {

constexpr auto GIVE_UP = std::chrono::seconds(60);

int Download(const QString& storage, const QString& serverUrl, const QString& caFile) {
    HttpInitialize();
    ClearProxyEnvironment();
    FirmwareLibrary lib(storage, serverUrl, SystemClock(), HttpFirmwareTransport::TIMEOUT_MS,
                        caFile);
    if (!lib.LoadAndCheck()) return 2;
    for (const FirmwareSeries& series : lib.firmware.Series())
        lib.control.DownloadSeries(series.Name);
    printf("downloading\n");
    fflush(stdout);
    std::this_thread::sleep_for(GIVE_UP);
    return 3;
}

int Save(const QString& storage, int records) {
    FakeConnectivity offline(false);
    FakeTransport transport;
    FirmwareManager manager(storage, QString(), offline, transport);
    for (int i = 0; i < records; ++i) {
        FirmwareRecord record;
        record.ProductName = record.Model = QStringLiteral("Model-%1").arg(i);
        record.HWVer = QStringLiteral("H");
        record.StoredFWVer = record.LatestFWVer = QStringLiteral("1.0");
        record.StoredFilename = record.LatestFilename = QStringLiteral("x.bin");
        record.StoredMD5 = record.LatestMD5 = QStringLiteral("0123456789abcdef0123456789abcdef");
        manager.MergeCatalogueEntry(QStringLiteral("Series %1").arg(i % 7), record);
    }
    if (!manager.SaveStore()) return 2;
    printf("saving\n");
    fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + GIVE_UP;
    while (std::chrono::steady_clock::now() < end) manager.SaveStore();
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "download") == 0)
        return Download(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        QString::fromLocal8Bit(argv[4]));
    if (argc == 4 && strcmp(argv[1], "save") == 0)
        return Save(QString::fromLocal8Bit(argv[2]), atoi(argv[3]));
    fprintf(stderr, "usage: firmware_crash_helper download|save ...\n");
    return 1;
}
