// Downloads a large image from the fixture server on 127.0.0.1 with HttpFetch + CHTTPDownload,
// and the same file with the curl command in the same run. Prints both throughputs, the ratio to
// the ceiling of the request loop's pacing (102,400 bytes per chunk, 15 ms pause after each), and
// the peak memory of the HttpFetch run. Usage: net_fetch_bench [MiB ...] (default: 16 64).
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <cstdio>

#include "firmware/DownloadItem.h"
#include "firmware/HttpDownload.h"
#include "net/DownloadProgressOwner.h"
#include "net/HttpRequests.h"
#include "net/ResultCodes.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace {

// One 102,400-byte chunk per 15 ms is 6,826,666.7 bytes/s, about 6.51 MiB/s.
constexpr double kCeilingBytesPerSecond = 102400.0 / 0.015;
constexpr double kMiB = 1024.0 * 1024.0;

// Counts every progress report that the fetch makes and keeps the last percentage.
class CountingOwner : public IDownloadProgressOwner {
public:
    void ReportProgress(const QString&, const QString&, const QString&, const QString&,
                        const QString&, int, unsigned, unsigned percent, bool) override {
        ++reports;
        lastPercent = percent;
    }
    int reports = 0;
    unsigned lastPercent = 0;
};

// Kibibytes of a "VmXXX:" line of /proc/self/status.
long StatusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ')[0].toLong();
    return -1;
}

void ResetPeakMemory() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // Restarts VmHWM from the current resident size, so the later reading covers only the fetch.
    if (clearRefs.open(QIODevice::WriteOnly)) clearRefs.write("5");
}

// The source file has no length prefix: it holds exactly the patterned bytes, filled in whole 1
// MiB blocks. Returns the hex MD5 of those bytes.
QByteArray WriteImage(const QString& path, qint64 size) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QCryptographicHash md5(QCryptographicHash::Md5);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += block.size()) {
        for (int i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((written + i) * 2654435761u >> 24);
        file.write(block);
        md5.addData(block);
    }
    return md5.result().toHex();
}

// skip is 4 for the fetched file to leave out its 4-byte prefix. A failed open or seek gives an
// empty result, which never equals a 32-character digest.
QByteArray Md5Of(const QString& path, qint64 skip) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(skip)) return {};
    QCryptographicHash md5(QCryptographicHash::Md5);
    md5.addData(&file);
    return md5.result().toHex();
}

// Zero ms gives 0 instead of dividing by zero. For example, 64 MiB in 10,000 ms gives 6.4 MiB/s.
double Rate(qint64 bytes, qint64 ms) { return ms > 0 ? bytes / kMiB / (ms / 1000.0) : 0; }

// Each size gets its own source file and server. curl runs first and HttpFetch second, against the
// same URL.
bool RunOnce(int mebibytes, const TempDir& dir, QTextStream& out) {
    const qint64 size = qint64{mebibytes} * 1024 * 1024;
    const QString source = dir.File(QStringLiteral("source-%1.bin").arg(mebibytes));
    const QByteArray md5 = WriteImage(source, size);
    TestHttpServer server;
    Route route;
    route.file = source;
    server.Serve("/image.bin", route);
    const QString url = server.Url(QStringLiteral("/image.bin"));

    const QString curlFile = dir.File(QStringLiteral("curl-%1.bin").arg(mebibytes));
    QElapsedTimer timer;
    timer.start();
    const int curlExit =
        QProcess::execute(QStringLiteral("curl"),
                          {"-sS", "--noproxy", "*", "--data-binary", "", "-o", curlFile, url});
    const qint64 curlMs = timer.elapsed();

    CountingOwner owner;
    DownloadItem item;
    item.Owner = &owner;
    CHTTPDownload sink;
    sink.item = &item;
    sink.name = QStringLiteral("bench");
    sink.JobBytes = static_cast<int32_t>(size);
    QString target = dir.File(QStringLiteral("fetch-%1.bin").arg(mebibytes));
    // Read before the reset, so the printed peak can be compared with the resident size the fetch
    // started from.
    const long rssBefore = StatusKiB("VmRSS:");
    ResetPeakMemory();
    timer.restart();
    const int code = HttpFetch(30000, sink, {}, {}, url, target, false);
    const qint64 fetchMs = timer.elapsed();
    const long peak = StatusKiB("VmHWM:");

    // The fetched file must be exactly 4 bytes longer than the source, and its bytes after those 4
    // must hash the same.
    const bool fetchOk =
        code == HTTP_OK && QFile(target).size() == size + 4 && Md5Of(target, 4) == md5;
    // curl's copy has no prefix and is hashed whole.
    const bool curlOk = curlExit == 0 && Md5Of(curlFile, 0) == md5;
    const double fetchRate = Rate(size, fetchMs);
    out << QStringLiteral("%1 MiB image\n").arg(mebibytes)
        << QStringLiteral("  curl command      : %1 ms, %2 MiB/s%3\n")
               .arg(curlMs)
               .arg(Rate(size, curlMs), 0, 'f', 1)
               .arg(curlOk ? "" : "  (FAILED)")
        << QStringLiteral(
               "  HttpFetch+file    : %1 ms, %2 MiB/s, result %3%4, %5 progress reports\n")
               .arg(fetchMs)
               .arg(fetchRate, 0, 'f', 2)
               .arg(code)
               .arg(fetchOk ? "" : "  (FAILED)")
               .arg(owner.reports)
        << QStringLiteral("  pacing ceiling    : %1 MiB/s; HttpFetch reaches %2 %\n")
               .arg(kCeilingBytesPerSecond / kMiB, 0, 'f', 2)
               .arg(100.0 * fetchRate * kMiB / kCeilingBytesPerSecond, 0, 'f', 1)
        << QStringLiteral("  HttpFetch / curl  : %1\n")
               .arg(fetchRate / Rate(size, curlMs), 0, 'f', 4)
        << QStringLiteral(
               "  memory            : RSS before %1 KiB, peak (VmHWM) during run %2 KiB\n")
               .arg(rssBefore)
               .arg(peak);
    out.flush();
    // Each size's three files are removed after its report, so the temporary folder never holds
    // more than one size at a time.
    QFile::remove(source);
    QFile::remove(curlFile);
    QFile::remove(target);
    return fetchOk && curlOk;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    HttpInitialize();
    ClearProxyEnvironment();
    QList<int> sizes;
    // A non-numeric argument becomes 0 MiB; unlike the other benchmarks, sizes are not raised to
    // 1.
    for (int i = 1; i < argc; ++i) sizes.append(QByteArray(argv[i]).toInt());
    if (sizes.isEmpty()) sizes = {16, 64};
    TempDir dir;
    QTextStream out(stdout);
    bool ok = true;
    // RunOnce comes before && so every size still runs after a failure.
    for (int mebibytes : sizes) ok = RunOnce(mebibytes, dir, out) && ok;
    return ok ? 0 : 1;
}
