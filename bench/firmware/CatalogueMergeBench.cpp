// Merging a large catalogue into the library (FirmwareManager::MergeCatalogue: parse, merge,
// prune, notifications to one listener that only counts), the questions a status report asks of
// every series afterwards (download size, whether it needs a download, whether it is complete),
// one save of the store, the peak memory of the whole run, and how soon a cancel ends a running
// merge. A hostile server can send any number of entries; all of it must stay linear.
// Each size runs in a process of its own, so that its peak memory is its own.
// Usage: firmware_merge_bench [ENTRIES ...] (default 5000 20000 200000).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "firmware/FirmwareManager.h"
#include "firmware/FirmwareTransport.h"
#include "firmware/FirmwareView.h"
#include "platform/Connectivity.h"
#include "support/TempDir.h"

namespace {

class NoTransport : public IFirmwareTransport {
public:
    int FetchCatalogue(const QString&, QString&) override { return -8; }
    int FetchImage(DownloadItem&, const QString&, int32_t, int32_t) override { return -8; }
};

class Offline : public IConnectivity {
public:
    bool IsConnected() override { return false; }
};

class CountingView : public CFirmwareView {
public:
    void OnDownloadProgress(const QString&, int, unsigned, unsigned) override {}
    void SetSeriesLatest(const QString&, bool) override {}
    void OnAllDownloadsDone() override {}
    void OnSeriesFound(const QString&, bool, int) override { ++found; }
    void OnSeriesRequested(const QString&, bool) override {}
    void OnSeriesRemoved(const QString&) override {}
    void OnCheckCompleted() override {}
    void OnBusyBegin() override {}
    void OnBusyEnd() override {}
    void ReloadTexts(int) override {}
    void OnDiskFull() override {}
    void Detach() override {}
    void OnStatesRefresh() override {}
    std::atomic<long> found{0};
};

// Every entry its own series and model, as a hostile catalogue would have it.
QString Catalogue(int entries) {
    QString text = QStringLiteral("<?xml version=\"1.0\"?><Firmwares>");
    for (int i = 0; i < entries; ++i)
        text += QStringLiteral(
                    "<Firmware Series=\"S%1\" Model=\"M%1\" HWVer=\"H\" FWVer=\"1.%1\" "
                    "Filename=\"f%1.bin\" MD5=\"0123456789abcdef0123456789abcdef\" Size=\"%1\"/>")
                    .arg(i);
    return text + QStringLiteral("</Firmwares>");
}

long PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;  // kB on Linux
}

bool RunSize(int entries, QTextStream& out) {
    NoTransport transport;
    Offline offline;
    QElapsedTimer total;
    total.start();
    const QString text = Catalogue(entries);
    TempDir dir;
    CountingView view;
    FirmwareManager manager(dir.Path(), QString(), offline, transport);
    manager.AddListener(&view);
    QElapsedTimer timer;
    timer.start();
    manager.MergeCatalogue(text);
    const qint64 mergeMs = timer.restart();
    bool ok = view.found == entries && manager.Series().size() == size_t(entries);
    // What "library status" and the download page ask of every series after a check.
    int64_t bytes = 0;
    int needed = 0;
    int complete = 0;
    for (const FirmwareSeries& series : manager.Series()) {
        bytes += manager.GetSeriesDownloadSize(series.Name);
        needed += manager.SeriesNeedsDownload(series.Name, FirmwareManager::Hashing::KnownOnly);
        complete += manager.IsSeriesComplete(series.Name);
    }
    const qint64 questionsMs = timer.restart();
    manager.SaveStore();
    const qint64 saveMs = timer.restart();
    ok = ok && needed == entries && complete == 0 && bytes == int64_t(entries) * (entries - 1) / 2;
    out << QStringLiteral("%1 entries: merged in %2 ms, questions per series %3 ms, save %4 ms")
               .arg(entries)
               .arg(mergeMs)
               .arg(questionsMs)
               .arg(saveMs);
#ifndef MERGE_BENCH_WITHOUT_CANCEL
    // A second check of the same catalogue, cancelled 50 ms after it began.
    FirmwareManager again(dir.Path(), QString(), offline, transport);
    std::atomic<qint64> endedMs{-1};
    QElapsedTimer since;
    since.start();
    std::thread merge([&] {
        again.MergeCatalogue(text);
        endedMs = since.elapsed();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const qint64 cancelledAt = since.elapsed();
    again.CancelCheck();
    merge.join();
    out << QStringLiteral("; cancelled at %1 ms, ended %2 ms later")
               .arg(cancelledAt)
               .arg(std::max<qint64>(0, endedMs - cancelledAt));
#endif
    out << QStringLiteral("; whole run %1 ms, peak %2 MB").arg(total.elapsed()).arg(PeakMegabytes());
    out << (ok ? "\n" : "  (WRONG RESULT)\n");
    out.flush();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.append(std::max(1, atoi(argv[i])));
    if (sizes.isEmpty()) sizes = {5000, 20000, 200000};
    QTextStream out(stdout);
    bool ok = true;
    for (const int entries : sizes) {
        out.flush();
        const pid_t child = fork();
        if (child == 0) _exit(RunSize(entries, out) ? 0 : 1);
        int status = 0;
        ok = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
             WEXITSTATUS(status) == 0 && ok;
    }
    return ok ? 0 : 1;
}
