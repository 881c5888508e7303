// Time from the last byte of an image landing in its file to the image being verified, for the
// file sink that hashes while it writes (the download path) against verification read back from
// disk (the path before, still used for images adopted without a download). The body is fed to
// the sink in the transfer's 102,400-byte chunks straight from memory, so only the sink's own
// work is timed. A second run resumes a half-written file: its part is hashed when the transfer
// resumes, not after the last byte.
// Usage: firmware_verify_latency_bench [MiB ...] (default 16 64 256).
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <atomic>

#include "firmware/DownloadItem.h"
#include "firmware/DownloadManager.h"
#include "firmware/FirmwareTransport.h"
#include "firmware/HttpDownload.h"
#include "firmware/ImageMd5.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

namespace {

constexpr int CHUNK = 102400;
constexpr int ROUNDS = 3;

class NoTransport : public IFirmwareTransport {
public:
    int FetchCatalogue(const QString&, QString&) override { return -8; }
    int FetchImage(DownloadItem&, const QString&, int32_t, int32_t) override { return -8; }
};

QByteArray Body(qint64 bytes) {
    QByteArray body(bytes, Qt::Uninitialized);
    for (qint64 i = 0; i < bytes; ++i) body[i] = static_cast<char>((i * 2654435761u) >> 24);
    return body;
}

double Ms(qint64 ns) { return ns / 1e6; }

struct Figures {
    double afterLastByteMs = 0;  // End + digest comparison
    double resumeHashMs = 0;     // Begin of a resumed transfer (hashes the part on disk)
    double fromDiskMs = 0;       // VerifyImage reading the finished file back
    bool ok = false;
};

// Feeds body[from, end) to a sink for `path`, which holds body[0, from) when from > 0.
Figures Feed(const QString& path, const QByteArray& body, qint64 from, const QString& md5,
             DownloadManager& manager) {
    Figures figures;
    DownloadItem item;
    item.Size = static_cast<int32_t>(body.size());
    CHTTPDownload sink;
    sink.item = &item;
    uint32_t offset = 0, total = 0;
    sink.QueryResume(path, offset, total);
    const auto rest = static_cast<uint32_t>(body.size() - from);
    sink.OnAnswer(from > 0 ? 206 : 200, static_cast<uint32_t>(from), rest);
    QElapsedTimer timer;
    timer.start();
    sink.Begin(path, rest);
    figures.resumeHashMs = Ms(timer.nsecsElapsed());
    for (qint64 at = from; at < body.size(); at += CHUNK)
        sink.Write(body.constData() + at, static_cast<int32_t>(std::min<qint64>(CHUNK, body.size() - at)));
    timer.restart();
    QString target = path;
    sink.End(target);
    figures.ok = SameMd5(sink.ReceivedMd5(), md5);
    figures.afterLastByteMs = Ms(timer.nsecsElapsed());
    timer.restart();
    figures.ok = manager.VerifyImage(path, md5) && figures.ok;
    figures.fromDiskMs = Ms(timer.nsecsElapsed());
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.append(std::max(1, atoi(argv[i])));
    if (sizes.isEmpty()) sizes = {16, 64, 256};
    TempDir dir;
    NoTransport transport;
    std::atomic<bool> offline{false};
    DownloadManager manager(transport, SystemClock(), offline);
    QTextStream out(stdout);
    bool ok = true;
    out << "image | last byte -> verified (hashed while written) | same, resumed at half "
           "(hash of the part at resume) | read back from disk (VerifyImage), best of "
        << ROUNDS << "\n";
    for (const int mebibytes : sizes) {
        const QByteArray body = Body(qint64{mebibytes} * 1024 * 1024);
        const QString md5 =
            QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());
        const QString path = dir.File(QStringLiteral("image.bin"));
        Figures fresh, resumed;
        for (int round = 0; round < ROUNDS; ++round) {
            QFile::remove(path);
            const Figures f = Feed(path, body, 0, md5, manager);
            QFile::remove(path);
            // The first half, as an interrupted transfer leaves it.
            {
                QFile part(path);
                part.open(QIODevice::WriteOnly);
                const quint32 n = static_cast<quint32>(body.size());
                const char prefix[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
                part.write(prefix, 4);
                part.write(body.constData(), body.size() / 2);
            }
            const Figures r = Feed(path, body, body.size() / 2, md5, manager);
            ok = ok && f.ok && r.ok;
            if (round == 0 || f.afterLastByteMs < fresh.afterLastByteMs) fresh.afterLastByteMs = f.afterLastByteMs;
            if (round == 0 || f.fromDiskMs < fresh.fromDiskMs) fresh.fromDiskMs = f.fromDiskMs;
            if (round == 0 || r.afterLastByteMs < resumed.afterLastByteMs) resumed.afterLastByteMs = r.afterLastByteMs;
            if (round == 0 || r.resumeHashMs < resumed.resumeHashMs) resumed.resumeHashMs = r.resumeHashMs;
        }
        out << QStringLiteral("%1 MiB | %2 ms | %3 ms (%4 ms at resume) | %5 ms%6\n")
                   .arg(mebibytes)
                   .arg(fresh.afterLastByteMs, 0, 'f', 3)
                   .arg(resumed.afterLastByteMs, 0, 'f', 3)
                   .arg(resumed.resumeHashMs, 0, 'f', 1)
                   .arg(fresh.fromDiskMs, 0, 'f', 1)
                   .arg(ok ? "" : "  (MD5 MISMATCH)");
        out.flush();
    }
    return ok ? 0 : 1;
}
