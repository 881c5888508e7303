// Five series downloading at once from the HTTPS fixture server on 127.0.0.1, through the whole
// firmware side (download manager, file sink, MD5 verification, adoption). Prints the aggregate
// throughput against five times the request loop's pacing ceiling (102,400 bytes per 15 ms), and
// one series alone against the ceiling, in the same run.
// Usage: firmware_parallel_bench [MiB per image] (default 32).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>

#include "FirmwareLibrary.h"
#include "FirmwareServer.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

namespace {

constexpr double CEILING_BYTES_PER_SECOND = 102400.0 / 0.015;
constexpr double MIB = 1024.0 * 1024.0;

QString Series(int i) { return QStringLiteral("Series %1").arg(i); }

// Downloads `count` series in parallel; returns the wall time in ms, or -1 on failure.
qint64 DownloadSeries(FirmwareServer& server, int count) {
    TempDir dir;
    FirmwareLibrary lib(dir.Path(), server.BaseUrl(), SystemClock());
    if (!lib.LoadAndCheck()) return -1;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) lib.control.AddSelection(Series(i));
    lib.control.DownloadSelected();
    for (int i = 0; i < count; ++i)
        if (!lib.view.WaitFor(QStringLiteral("Progress %1 1 0 100").arg(Series(i)), 1,
                              std::chrono::minutes(10)))
            return -1;
    const qint64 ms = timer.elapsed();
    for (int i = 0; i < count; ++i)
        if (lib.firmware.SeriesNeedsDownload(Series(i))) return -1;
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int mebibytes = argc > 1 ? std::max(1, atoi(argv[1])) : 32;
    FirmwareServer server;
    for (int i = 0; i < 5; ++i) {
        QByteArray body(mebibytes * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype b = 0; b < body.size(); ++b)
            body[b] = static_cast<char>((b + i) * 2654435761u >> 24);
        server.Add({Series(i), QStringLiteral("M%1").arg(i), QStringLiteral("H"),
                    QStringLiteral("1.0"), QStringLiteral("image-%1.bin").arg(i), body, QString()});
    }
    server.PublishCatalogue();

    QTextStream out(stdout);
    const qint64 oneMs = DownloadSeries(server, 1);
    const qint64 fiveMs = DownloadSeries(server, 5);
    const double ceiling = CEILING_BYTES_PER_SECOND / MIB;
    const double oneRate = oneMs > 0 ? mebibytes / (oneMs / 1000.0) : 0;
    const double fiveRate = fiveMs > 0 ? 5.0 * mebibytes / (fiveMs / 1000.0) : 0;
    out << QStringLiteral("%1 MiB per image over HTTPS, verified and adopted\n").arg(mebibytes)
        << QStringLiteral("  one series   : %1 ms, %2 MiB/s = %3 % of the ceiling %4 MiB/s\n")
               .arg(oneMs)
               .arg(oneRate, 0, 'f', 2)
               .arg(100.0 * oneRate / ceiling, 0, 'f', 1)
               .arg(ceiling, 0, 'f', 2)
        << QStringLiteral(
               "  five series  : %1 ms, %2 MiB/s aggregate = %3 % of 5 x ceiling %4 MiB/s\n")
               .arg(fiveMs)
               .arg(fiveRate, 0, 'f', 2)
               .arg(100.0 * fiveRate / (5 * ceiling), 0, 'f', 1)
               .arg(5 * ceiling, 0, 'f', 2);
    out.flush();
    return oneMs > 0 && fiveMs > 0 ? 0 : 1;
}
