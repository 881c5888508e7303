// Upgrade history benchmark: 100,000 records (2,000 cameras in 50 runs) in the current file and
// its three old ones, as rotation leaves them. Measures, as the median of 7 rounds:
// - `history --last 50` and `history --mac MAC` (one camera, 50 outcomes spread over every file):
//   the query in this process, and the whole command (firmware-upgrade-cli, process start
//   included), against `tail -n 150` and `grep -F MAC` over the same files;
// - one append with its disk sync, 500 times, against open + write + fsync + close of the same
//   bytes done directly.
//   history_bench [CLI=path of firmware-upgrade-cli]
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/UpgradeHistoryQuery.h"
#include "upgrade/UpgradeHistoryFile.h"
#include "upgrade/UpgradeHistoryRecord.h"

namespace {

constexpr int CAMERAS = 2000;
constexpr int RUNS = 50;
constexpr int ROUNDS = 7;
constexpr int APPENDS = 500;

QString Mac(int camera) {
    return QStringLiteral("02:77:%1:%2:00:01")
        .arg(camera / 256, 2, 16, QLatin1Char('0'))
        .arg(camera % 256, 2, 16, QLatin1Char('0'))
        .toUpper();
}

HistoryRecord Record(int run, int camera) {
    HistoryRecord record;
    record.event = HISTORY_ENDED;
    record.runId = QStringLiteral("20261217-%1-00c0ffee").arg(run, 6, 10, QLatin1Char('0'));
    record.frontEnd = QStringLiteral("window");
    record.toolVersion = QStringLiteral("1.0.3.22");
    record.started = QDateTime(QDate(2026, 1, 1), QTime(20, 0), Qt::UTC).addDays(run);
    record.ended = record.started.addSecs(510);
    record.mac = Mac(camera);
    record.name = QStringLiteral("Camera %1").arg(camera);
    record.model = QStringLiteral("QC-3120");
    record.address = QStringLiteral("10.1.%1.%2").arg(camera / 250).arg(camera % 250 + 1);
    record.versionBefore = QStringLiteral("1.0.%1").arg(run);
    record.versionAfter = QStringLiteral("1.0.%1").arg(run + 1);
    record.images = {QStringLiteral("qc3120_10%1.bin").arg(run + 1)};
    record.result = camera % 20 == 0 ? -10 : 0;
    record.resultText =
        camera % 20 == 0 ? QStringLiteral("Upgrade error(-10)") : QStringLiteral("Success");
    record.seconds = 510.4;
    return record;
}

// Writes the records oldest first into files of at most ROTATE_BYTES, named as rotation names
// them; returns how many of them the four files hold.
int WriteHistory(const QString& folder) {
    QByteArray all;
    std::vector<qsizetype> lineStarts;
    for (int run = 0; run < RUNS; ++run)
        for (int camera = 0; camera < CAMERAS; ++camera) {
            lineStarts.push_back(all.size());
            all += HistoryRecordLine(Record(run, camera)) + '\n';
        }
    // Fill from the newest backwards, as rotation would have left them.
    std::vector<QByteArray> files;
    QByteArray current;
    int kept = 0;
    for (auto it = lineStarts.rbegin(); it != lineStarts.rend() && files.size() < 4; ++it) {
        const qsizetype end = it == lineStarts.rbegin() ? all.size() : *(it - 1);
        const QByteArray line = all.mid(*it, end - *it);
        if (current.size() + line.size() > UpgradeHistoryFile::ROTATE_BYTES) {
            files.push_back(current);
            current.clear();
            if (files.size() == 4) break;
        }
        current.prepend(line);
        ++kept;
    }
    if (files.size() < 4 && !current.isEmpty()) files.push_back(current);
    const QString path = UpgradeHistoryFile(folder).Path();
    for (size_t i = 0; i < files.size(); ++i) {
        QFile file(i == 0 ? path : path + QLatin1Char('.') + QString::number(i));
        if (!file.open(QIODevice::WriteOnly)) return -1;
        file.write(files[i]);
    }
    return kept;
}

// CPU time of this thread, or of the children waited for, in ms: what a loaded machine does not
// inflate the way it inflates wall time.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double ChildrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Mean CPU ms per round of `work`, by `cpuMs`.
double MeanCpuMs(int rounds, const std::function<double()>& cpuMs,
                 const std::function<void()>& work) {
    const double before = cpuMs();
    for (int round = 0; round < rounds; ++round) work();
    return (cpuMs() - before) / rounds;
}

double MedianMs(int rounds, const std::function<void()>& work) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void RunQuietly(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(60000);
}

}  // namespace

int main(int argc, char* argv[]) {
    const QString cli = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QTemporaryDir storage;
    QTemporaryDir settings;
    const int kept = WriteHistory(storage.path());
    UpgradeHistoryFile file(storage.path());
    qint64 bytes = 0;
    for (const QString& path : file.Files()) bytes += QFileInfo(path).size();
    std::printf("history: %d of %d records kept in %lld files, %.1f MiB\n", kept, RUNS * CAMERAS,
                static_cast<long long>(file.Files().size()),
                static_cast<double>(bytes) / 1048576.0);

    const QString mac = Mac(1234);
    HistoryQuery last;
    last.last = 50;
    HistoryQuery byMac;
    byMac.macs = {mac};
    size_t found = 0;
    const double lastMs =
        MedianMs(ROUNDS, [&] { found = FindUpgradeOutcomes(file, last).outcomes.size(); });
    std::printf("query --last 50:    %7.1f ms, CPU %.1f ms (%zu outcomes)\n", lastMs,
                MeanCpuMs(ROUNDS, ThreadCpuMs, [&] { FindUpgradeOutcomes(file, last); }), found);
    const double macMs =
        MedianMs(ROUNDS, [&] { found = FindUpgradeOutcomes(file, byMac).outcomes.size(); });
    std::printf("query --mac:        %7.1f ms, CPU %.1f ms (%zu outcomes)\n", macMs,
                MeanCpuMs(ROUNDS, ThreadCpuMs, [&] { FindUpgradeOutcomes(file, byMac); }), found);

    QStringList files = file.Files();
    const double tailMs = MedianMs(ROUNDS, [&] {
        RunQuietly(QStringLiteral("tail"),
                   {QStringLiteral("-n"), QStringLiteral("150"), files.first()});
    });
    const double grepMs = MedianMs(ROUNDS, [&] {
        RunQuietly(QStringLiteral("grep"), QStringList{QStringLiteral("-F"), mac} + files);
    });
    if (!cli.isEmpty()) {
        const QStringList common{QStringLiteral("--settings"), settings.path(),
                                 QStringLiteral("--storage"), storage.path(),
                                 QStringLiteral("history")};
        const double cliLastMs = MedianMs(ROUNDS, [&] {
            RunQuietly(cli, common + QStringList{QStringLiteral("--last"), QStringLiteral("50")});
        });
        const double cliMacMs = MedianMs(ROUNDS, [&] {
            RunQuietly(cli, common + QStringList{QStringLiteral("--mac"), mac});
        });
        // The program's own start, for what the commands add to it.
        const double versionMs =
            MedianMs(ROUNDS, [&] { RunQuietly(cli, {QStringLiteral("--version")}); });
        const auto cpu = [&](const QStringList& arguments) {
            return MeanCpuMs(ROUNDS, ChildrenCpuMs, [&] { RunQuietly(cli, arguments); });
        };
        std::printf("command --version:  %7.1f ms, CPU %.1f ms (the program's start)\n", versionMs,
                    cpu({QStringLiteral("--version")}));
        std::printf(
            "command --last 50:  %7.1f ms, CPU %.1f ms   tail -n 150: %6.1f ms\n", cliLastMs,
            cpu(common + QStringList{QStringLiteral("--last"), QStringLiteral("50")}), tailMs);
        std::printf("command --mac:      %7.1f ms, CPU %.1f ms   grep -F:     %6.1f ms\n", cliMacMs,
                    cpu(common + QStringList{QStringLiteral("--mac"), mac}), grepMs);
    } else {
        std::printf("tail -n 150: %.1f ms, grep -F: %.1f ms (no CLI given)\n", tailMs, grepMs);
    }

    // Appends with their sync, into a history of their own.
    QTemporaryDir appendDir;
    UpgradeHistoryFile appendFile(appendDir.path());
    const HistoryRecord record = Record(RUNS, 7);
    const QByteArray line = HistoryRecordLine(record) + '\n';
    const double appendMs = MedianMs(APPENDS, [&] { appendFile.Append(record); });
    const QByteArray rawPath = QDir(appendDir.path()).filePath(QStringLiteral("raw")).toLocal8Bit();
    const double rawMs = MedianMs(APPENDS, [&] {
        const int fd = ::open(rawPath.constData(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        if (fd < 0) return;
        if (::write(fd, line.constData(), static_cast<size_t>(line.size())) < 0)
            std::perror("write");
        ::fsync(fd);
        ::close(fd);
    });
    std::printf("append + sync:      %7.2f ms   write + fsync: %6.2f ms   ratio %.2f\n", appendMs,
                rawMs, appendMs / rawMs);
    return 0;
}
