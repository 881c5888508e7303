// Upgrade engine benchmark: N simulated cameras (camsim --http-only on 127.0.0.1), one stored
// image of M MiB each, upgraded by the upgrade manager with real HTTP uploads on a scaled clock.
// Camera control is replaced by a stand-in that asks camsim whether a camera is back.
// Prints the wall time against the ideal of the 24-slot pipeline (from the median slot time and
// the median upgrade time measured in the same run), the peak memory above idle, the CPU time,
// and one upload of the image against curl posting the same bytes (the median of alternating
// rounds).
//   upgrade_bench [CAMERAS=100] [IMAGE_MIB=32] [CLOCK_FACTOR=100]
#include <sys/resource.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <queue>
#include <thread>

#include "CamsimCameraControl.h"
#include "CamsimProcess.h"
#include "camera/CameraView.h"
#include "net/HttpRequests.h"
#include "platform/Clock.h"
#include "upgrade/MultipartBody.h"
#include "upgrade/UpgradeManager.h"
#include "upgrade/UpgradeNotice.h"
#include "upgrade/UpgradeThreads.h"
#include "upgrade/Uploads.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kReferenceRounds = 3;

double Seconds(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// "VmRSS" or "VmHWM" of this process in MiB.
double StatusMiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(strlen(field)) + 1)
                       .trimmed()
                       .split(' ')[0]
                       .toDouble() /
                   1024.0;
    return -1;
}

// A stored image (4-byte length header) that the simulated cameras accept.
bool WriteImage(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray head = "CAMSIM-FIRMWARE version=9.0.0\n";
    char header[4];
    qToLittleEndian<quint32>(static_cast<quint32>(bytes), header);
    file.write(header, 4);
    file.write(head);
    QByteArray block(1 << 20, '\0');
    for (qsizetype i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + 7);
    for (qint64 left = bytes - head.size(); left > 0; left -= block.size())
        file.write(block.constData(), std::min<qint64>(left, block.size()));
    return file.error() == QFile::NoError;
}

// The upload's exact request body in a file, for curl to post the same bytes.
bool WriteBodyFile(const QString& imagePath, const QString& bodyPath, QByteArray& contentType) {
    MultipartBody body;
    if (BuildFirmwareImageBody(imagePath, body) != 0) return false;
    contentType = body.contentType;
    MultipartBodySource source(body);
    QFile file(bodyPath);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray buffer(1 << 20, '\0');
    for (int64_t count; (count = source.Read(buffer.data(), buffer.size())) > 0;)
        file.write(buffer.constData(), count);
    return file.size() == body.ContentLength();
}

// Real time of each camera's first notice, its first code 2 and its final notice.
class TimingView : public CCameraView {
public:
    struct Times {
        SteadyClock::time_point start, slotFreed, finished;
        bool started = false, freed = false, done = false;
        int result = 0;
    };
    void ClearCameraLists() override {}
    void QueueFoundCamera(const CameraRecord&) override {}
    void AddUpgradeRow(const CameraRecord&) override {}
    void OnUpgradeNotice(const QString& key, int code, int seconds, int, int result) override {
        const auto now = SteadyClock::now();
        std::lock_guard guard(lock_);
        Times& times = times_[key];
        if (!times.started && !(code == NOTICE_PROGRESS && seconds == 0)) {
            times.started = true;
            times.start = now;
        }
        if (code == NOTICE_UPLOAD_DONE && !times.freed) {
            times.freed = true;
            times.slotFreed = now;
        }
        if (code == NOTICE_FINISHED) {
            times.done = true;
            times.finished = now;
            times.result = result;
        }
    }
    void ShowBusyAnimation(bool) override {}
    void LockControls() override {}
    void OnAllUpgradesFinished() override {
        std::lock_guard guard(lock_);
        allFinished_ = true;
        finishedChanged_.notify_all();
    }
    void ReloadTexts(int) override {}
    void Detach() override {}

    bool WaitAllFinished(std::chrono::seconds limit) {
        std::unique_lock guard(lock_);
        return finishedChanged_.wait_for(guard, limit, [&] { return allFinished_; });
    }
    std::map<QString, Times> Snapshot() {
        std::lock_guard guard(lock_);
        return times_;
    }

private:
    std::mutex lock_;
    std::condition_variable finishedChanged_;
    std::map<QString, Times> times_;
    bool allFinished_ = false;
};

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString Mac(int index) { return QStringLiteral("bench%1").arg(index, 3, 10, QLatin1Char('0')); }

}  // namespace

int main(int argc, char** argv) {
    const int cameras = argc > 1 ? std::atoi(argv[1]) : 100;
    const int imageMiB = argc > 2 ? std::atoi(argv[2]) : 32;
    const double factor = argc > 3 ? std::atof(argv[3]) : 100;
    HttpInitialize();

    QTemporaryDir dir;
    const QString imagePath = dir.filePath(QStringLiteral("image.bin"));
    if (!WriteImage(imagePath, qint64(imageMiB) << 20)) {
        std::fprintf(stderr, "cannot write the image\n");
        return 1;
    }
    QJsonArray fleet;
    // Each reference upload goes to a fresh camera, since an accepted image reboots it.
    QStringList references;
    for (int i = 0; i < kReferenceRounds; ++i)
        references << QStringLiteral("reference-curl-%1").arg(i)
                   << QStringLiteral("reference-own-%1").arg(i);
    for (int i = 0; i < cameras + references.size(); ++i) {
        fleet.append(QJsonObject{
            {"mac", i < cameras ? Mac(i) : references[i - cameras]},
            {"address", "127.0.0.1"},
            {"httpPort", 0},
            {"answers", QJsonArray{}},
            // 30 s reboots on the procedures' clock.
            {"faults", QJsonArray{QStringLiteral("reboot=%1").arg(qRound(30000 / factor))}}});
    }
    CamsimProcess camsim;
    QString error;
    if (!camsim.Start(fleet, QString(), error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    // Reference: the same request body posted by curl and by the upload operation, each to a
    // camera of its own, in alternating rounds so that a change of machine load hits both.
    auto referenceUrl = [&](const QString& mac) {
        return QStringLiteral("http://127.0.0.1:%1/cgi-bin/upgradeFirmware.cgi")
            .arg(camsim.HttpPort(mac));
    };
    const QString bodyPath = dir.filePath(QStringLiteral("body.bin"));
    QByteArray contentType;
    if (!WriteBodyFile(imagePath, bodyPath, contentType)) {
        std::fprintf(stderr, "cannot write the request body\n");
        return 1;
    }
    std::vector<double> curlTimes, uploadTimes, ratios;
    int referenceResult = 0;
    for (int round = 0; round < kReferenceRounds; ++round) {
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   QStringList{"-s", "-o", "/dev/null", "-w", "%{time_total}", "-u", "admin:tovqe",
                               "-H", "Expect:", "-H",
                               "Content-Type: " + QString::fromLatin1(contentType),
                               "--data-binary", "@" + bodyPath,
                               referenceUrl(references[2 * round])});
        curl.waitForFinished(300000);
        curlTimes.push_back(curl.readAllStandardOutput().toDouble());
        const auto uploadStart = SteadyClock::now();
        QString answer;
        referenceResult |=
            UploadFirmwareImage(QStringLiteral("admin"), QStringLiteral("tovqe"),
                                referenceUrl(references[2 * round + 1]), imagePath, answer);
        uploadTimes.push_back(Seconds(uploadStart, SteadyClock::now()));
        ratios.push_back(curlTimes.back() > 0 ? uploadTimes.back() / curlTimes.back() : 0);
    }
    QFile::remove(bodyPath);

    // Restart the peak (VmHWM) from here, so that it covers the upgrades alone.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) clearRefs.write("5");
    clearRefs.close();
    const double idleMiB = StatusMiB("VmRSS:");
    const double cpuBefore = CpuSeconds();
    ScaledClock clock(factor);
    TimingView view;
    const auto start = SteadyClock::now();
    {
        UpgradeManager manager(clock);
        CamsimCameraControl control(manager, camsim);
        manager.AddView(view);
        manager.AddCameraControl(control);
        for (int i = 0; i < cameras; ++i)
            manager.AddUpgrade(QStringLiteral("http"), Mac(i), QStringLiteral("127.0.0.1"),
                               camsim.HttpPort(Mac(i)), QStringLiteral("admin"),
                               QStringLiteral("tovqe"), false, false, {imagePath},
                               QStringLiteral("9.0.0"));
        if (!view.WaitAllFinished(std::chrono::seconds(1800))) std::fprintf(stderr, "time-out\n");
        WaitForUpgradeThreads(std::chrono::seconds(60));
    }
    const auto end = SteadyClock::now();
    const double cpu = CpuSeconds() - cpuBefore;
    const double peakMiB = StatusMiB("VmHWM:");

    // Ideal: the measured per-camera times laid into 24 slots, each camera starting the moment
    // a slot frees (its code 2, or its end when it has none), in the order they were added.
    std::vector<double> slotTimes, upgradeTimes;
    std::priority_queue<double, std::vector<double>, std::greater<>> slotFree;
    for (int i = 0; i < MAX_RUNNING_UPGRADES; ++i) slotFree.push(0);
    double ideal = 0;
    int succeeded = 0;
    for (const auto& [key, times] : view.Snapshot()) {  // keys sort in the order added
        if (!times.done) continue;
        if (times.result == 0) ++succeeded;
        const double upgradeTime = Seconds(times.start, times.finished);
        const double slotTime = times.freed ? Seconds(times.start, times.slotFreed) : upgradeTime;
        slotTimes.push_back(slotTime);
        upgradeTimes.push_back(upgradeTime);
        const double startAt = slotFree.top();
        slotFree.pop();
        slotFree.push(startAt + slotTime);
        ideal = std::max(ideal, startAt + upgradeTime);
    }
    const double wall = Seconds(start, end);
    const double slot = Median(slotTimes);
    const double upgrade = Median(upgradeTimes);

    std::printf("cameras %d, image %d MiB, clock factor %.0f: %d upgraded\n", cameras, imageMiB,
                factor, succeeded);
    std::printf(
        "wall %.2f s (%.0f s on the procedures' clock); ideal 24-slot pipeline %.2f s "
        "(median slot %.2f s, median upgrade %.2f s); ratio %.2f\n",
        wall, wall * factor, ideal, slot, upgrade, ideal > 0 ? wall / ideal : 0);
    std::printf("memory: idle %.0f MiB, peak %.0f MiB, peak above idle %.0f MiB\n", idleMiB,
                peakMiB, peakMiB - idleMiB);
    std::printf("CPU %.2f s (%.3f s per camera)\n", cpu, cpu / std::max(cameras, 1));
    for (int round = 0; round < kReferenceRounds; ++round)
        std::printf("one upload of the image: %.3f s; curl, same bytes: %.3f s; ratio %.2f\n",
                    uploadTimes[round], curlTimes[round], ratios[round]);
    std::printf("one upload against curl: median ratio %.2f of %d rounds (results %s)\n",
                Median(ratios), kReferenceRounds, referenceResult == 0 ? "all 0" : "not all 0");
    return succeeded == cameras ? 0 : 1;
}
