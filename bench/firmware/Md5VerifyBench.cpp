// MD5 verification of a stored image (DownloadManager::VerifyImage, streaming) against the md5sum
// command on the same file in the same run, both with the file in the page cache. Prints the
// throughput ratio and the peak memory of the verification for a small and the large image.
// Usage: firmware_md5_bench [MiB] (default 256).
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <algorithm>
#include <atomic>

#include "firmware/DownloadManager.h"
#include "firmware/FirmwareTransport.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

namespace {

constexpr double MIB = 1024.0 * 1024.0;
// Each reader's figure is its shortest time over three rounds, so one slow run does not set it.
constexpr int ROUNDS = 3;

// Every fetch returns -8. The manager needs a transport, but this program only calls VerifyImage.
class NoTransport : public IFirmwareTransport {
public:
    int FetchCatalogue(const QString&, QString&) override { return -8; }
    int FetchImage(DownloadItem&, const QString&, int32_t, int32_t) override { return -8; }
};

// A stored image: 4-byte length prefix, then `mebibytes` of patterned bytes. Returns its MD5.
QString WriteStoredImage(const QString& path, int mebibytes) {
    QFile file(path);
    // Returns an empty digest if the file cannot be created.
    if (!file.open(QIODevice::WriteOnly)) return {};
    const quint32 length = static_cast<quint32>(mebibytes) * 1024 * 1024;
    // The length is stored least significant byte first. For example, 16 MiB (0x01000000) is
    // written as 00 00 00 01.
    const char prefix[4] = {char(length), char(length >> 8), char(length >> 16),
                            char(length >> 24)};
    file.write(prefix, 4);
    // The digest covers only the bytes after the 4-byte prefix; Run::ok is true only if
    // VerifyImage accepts the file against it.
    QCryptographicHash md5(QCryptographicHash::Md5);
    // One 1 MiB block is refilled and reused, so writing the image never needs memory for the
    // whole file.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int m = 0; m < mebibytes; ++m) {
        for (int i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((qint64{m} * block.size() + i) * 2654435761u >> 24);
        file.write(block);
        md5.addData(block);
    }
    return QString::fromLatin1(md5.result().toHex());
}

// A "VmXXX:" figure of /proc/self/status in KiB: VmHWM is the peak since the last reset.
long StatusKiB(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(field.size()).trimmed().split(' ')[0].toLong();
    // Returns -1 if the file cannot be read or the field is absent.
    return -1;
}

void ResetPeak() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" makes the kernel restart VmHWM from the current resident size; if the open
    // fails, the peak still covers everything since process start.
    if (clearRefs.open(QIODevice::WriteOnly)) clearRefs.write("5");
}

struct Run {
    qint64 ms = 0;
    long peakKiB = 0;
    bool ok = false;
};

Run Verify(DownloadManager& manager, const QString& path, const QString& md5) {
    // Reset before timing, so peakKiB covers this verification on top of whatever was already
    // resident.
    ResetPeak();
    QElapsedTimer timer;
    timer.start();
    Run run;
    run.ok = manager.VerifyImage(path, md5);
    run.ms = timer.elapsed();
    run.peakKiB = StatusKiB("VmHWM:");
    return run;
}

qint64 Md5sum(const QString& path) {
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    // The time includes starting the md5sum process; a non-zero exit gives -1, which fails the
    // run.
    process.start(QStringLiteral("md5sum"), {path});
    process.waitForFinished(-1);
    return process.exitCode() == 0 ? timer.elapsed() : -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Defaults to 256; a non-numeric or non-positive argument is raised to 1.
    const int mebibytes = argc > 1 ? std::max(1, atoi(argv[1])) : 256;
    TempDir dir;
    NoTransport transport;
    std::atomic<bool> offline{false};
    DownloadManager manager(transport, SystemClock(), offline);
    QTextStream out(stdout);

    const QString small = dir.File(QStringLiteral("small.bin"));
    const QString large = dir.File(QStringLiteral("large.bin"));
    const QString smallMd5 = WriteStoredImage(small, 16);
    const QString largeMd5 = WriteStoredImage(large, mebibytes);
    // Only reads the file into the page cache; the time is discarded.
    Md5sum(large);  // page cache warm for both readers

    qint64 bestOurs = -1, bestMd5sum = -1;
    long peakLarge = 0;
    bool ok = true;
    // Each round times VerifyImage and then md5sum. The best time of each and the highest peak are
    // kept.
    for (int round = 0; round < ROUNDS; ++round) {
        const Run ours = Verify(manager, large, largeMd5);
        const qint64 reference = Md5sum(large);
        ok = ok && ours.ok && reference >= 0;
        if (bestOurs < 0 || ours.ms < bestOurs) bestOurs = ours.ms;
        if (bestMd5sum < 0 || reference < bestMd5sum) bestMd5sum = reference;
        peakLarge = std::max(peakLarge, ours.peakKiB);
    }
    // Resident size before the small run, printed so that its peak can be read against it.
    const long residentBefore = StatusKiB("VmRSS:");
    const Run smallRun = Verify(manager, small, smallMd5);
    ok = ok && smallRun.ok;

    // For example, 256 MiB in 512 ms gives 500 MiB/s; a ratio above 1 means VerifyImage was
    // faster.
    const double oursRate = mebibytes / (bestOurs / 1000.0);
    const double md5sumRate = mebibytes / (bestMd5sum / 1000.0);
    out << QStringLiteral("%1 MiB stored image, best of %2 rounds each\n")
               .arg(mebibytes)
               .arg(ROUNDS)
        << QStringLiteral("  VerifyImage   : %1 ms, %2 MiB/s%3\n")
               .arg(bestOurs)
               .arg(oursRate, 0, 'f', 1)
               .arg(ok ? "" : "  (FAILED)")
        << QStringLiteral("  md5sum        : %1 ms, %2 MiB/s\n")
               .arg(bestMd5sum)
               .arg(md5sumRate, 0, 'f', 1)
        << QStringLiteral("  ratio (VerifyImage / md5sum throughput): %1\n")
               .arg(oursRate / md5sumRate, 0, 'f', 3)
        << QStringLiteral(
               "  peak memory (VmHWM) while verifying: %1 KiB for %2 MiB, %3 KiB for 16 MiB "
               "(resident before: %4 KiB)\n")
               .arg(peakLarge)
               .arg(mebibytes)
               .arg(smallRun.peakKiB)
               .arg(residentBefore);
    out.flush();
    return ok ? 0 : 1;
}
