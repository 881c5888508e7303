// Window benchmark: how long the GUI thread is held up while the core works, and how soon the
// program shows its first painted window. Run it through bench/ui/run.sh.
//
//   ui_bench fleet CAMERAS [UPGRADE_CAMERAS]   inside the namespace harness, with camsim and the
//                                              demonstration firmware server
//   ui_bench first-paint RUNS PROGRAM          starts PROGRAM RUNS times
//
// fleet: the real window and managers. A 10 ms timer on the GUI thread records how late each tick
// comes; the worst delay is taken over the search on the Upgrade page and over the upgrade of the
// first UPGRADE_CAMERAS cameras found (the library downloaded first), with the window idle as the
// machine's baseline; during the upgrade the window is minimised and restored ("restore": the
// worst delay in the 2 s after the restore). Every event delivery on the GUI thread is timed on
// the wall clock and on the thread's CPU clock: a long delivery with little CPU time waited for a
// CPU, it did not work.
// first-paint: the time from starting the program to its first flush of the main window to the
// screen (Qt's painting log on stderr), measured by this process, which starts it.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/FrontEndClock.h"
#include "net/HttpRequests.h"
#include "platform/Connectivity.h"
#include "ui/window/DownloadPage.h"
#include "ui/window/MainWindow.h"
#include "ui/window/UpgradePage.h"

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;

double Milliseconds(SteadyClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A 10 ms timer on the GUI thread; each tick's lateness is how long the thread was busy.
class TickProbe {
public:
    static constexpr int PERIOD_MS = 10;

    TickProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(PERIOD_MS);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }
    void Start() {
        delays_.clear();
        start_ = last_ = SteadyClock::now();
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    double Worst() const { return delays_.empty() ? 0 : *std::max_element(delays_.begin(), delays_.end()); }
    double Percentile(double p) const {
        if (delays_.empty()) return 0;
        std::vector<double> sorted = delays_;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()))];
    }
    size_t Ticks() const { return delays_.size(); }
    double WorstAt() const { return worstAt_; }

private:
    void Tick() {
        const SteadyClock::time_point now = SteadyClock::now();
        const double delay = std::max(0.0, Milliseconds(now - last_) - PERIOD_MS);
        if (delays_.empty() || delay > Worst()) worstAt_ = Milliseconds(last_ - start_) / 1000;
        delays_.push_back(delay);
        last_ = now;
    }
    QTimer timer_;
    SteadyClock::time_point start_;
    SteadyClock::time_point last_;
    double worstAt_ = 0;  // seconds into the phase at which the worst delay began
    std::vector<double> delays_;
};

// CPU time of the calling thread: a delivery that took long on the wall clock but little on the
// CPU was waiting for the CPU (other processes), not working.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The application whose event deliveries on the GUI thread are timed: the longest ones name the
// receivers that hold the thread up.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0) return QApplication::notify(receiver, event);
        ++depth_;
        // Read before the delivery: a receiver may delete itself in it (single-shot timers do).
        const QString type = QString::number(event->type());
        const QLatin1String receiverClass(receiver->metaObject()->className());
        const SteadyClock::time_point start = SteadyClock::now();
        const double cpuStart = ThreadCpuMs();
        const bool result = QApplication::notify(receiver, event);
        const double ms = Milliseconds(SteadyClock::now() - start);
        const double cpu = ThreadCpuMs() - cpuStart;
        --depth_;
        if (cpu >= 20)
            busy_ << QStringLiteral("%1 ms on the CPU: %2 event %3, %4 s into the phase")
                         .arg(cpu, 0, 'f', 1)
                         .arg(receiverClass, type)
                         .arg(Milliseconds(start - phaseStart_) / 1000, 0, 'f', 1);
        if (cpu > mostCpu_.first)
            mostCpu_ = {cpu, QStringLiteral("%1 event %2, %3 s into the phase")
                                 .arg(receiverClass, type)
                                 .arg(Milliseconds(start - phaseStart_) / 1000, 0, 'f', 1)};
        if (ms >= 5)
            longest_.push_back(
                {ms, QStringLiteral("(%1 ms on the CPU) %2 event %3")
                         .arg(cpu, 0, 'f', 1)
                         .arg(receiverClass, type)});
        return result;
    }
    void Reset() {
        phaseStart_ = SteadyClock::now();
        longest_.clear();
        busy_.clear();
        mostCpu_ = {};
    }
    const QStringList& Busy() const { return busy_; }
    // The delivery that used the most CPU time.
    QString MostCpu() const {
        return QStringLiteral("%1 ms %2").arg(mostCpu_.first, 0, 'f', 1).arg(mostCpu_.second);
    }
    // The longest deliveries, longest first.
    QStringList Longest(int count) {
        std::sort(longest_.begin(), longest_.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        QStringList lines;
        for (int i = 0; i < count && i < static_cast<int>(longest_.size()); ++i)
            lines << QStringLiteral("%1 ms %2").arg(longest_[i].first, 0, 'f', 1).arg(longest_[i].second);
        return lines;
    }

private:
    int depth_ = 0;
    std::vector<std::pair<double, QString>> longest_;
    std::pair<double, QString> mostCpu_;
    QStringList busy_;  // deliveries that used 20 ms of CPU or more
    SteadyClock::time_point phaseStart_ = SteadyClock::now();
};

// Runs the event loop until `done` holds or `seconds` pass; false on timeout.
bool RunUntil(const std::function<bool()>& done, int seconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Answers the upgrade notice with Yes as soon as it is open; any other message is an error.
void AnswerUpgradeNotice(QString* other) {
    QTimer::singleShot(5, [other] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return AnswerUpgradeNotice(other);
        if (box->button(QMessageBox::Yes)) {
            box->button(QMessageBox::Yes)->click();
        } else {
            *other = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
}

void Report(const char* phase, double seconds, const TickProbe& probe, const QString& outcome,
            TimedApplication& app) {
    std::printf("%-8s %7.1f s  worst delay %6.1f ms (%.1f s in)  99th %5.1f ms  (%zu ticks)  %s\n",
                phase, seconds, probe.Worst(), probe.WorstAt(), probe.Percentile(0.99),
                probe.Ticks(), qPrintable(outcome));
    for (const QString& line : app.Longest(3)) std::printf("           longest: %s\n", qPrintable(line));
    std::printf("           most CPU in one delivery: %s\n", qPrintable(app.MostCpu()));
    for (const QString& line : app.Busy()) std::printf("           %s\n", qPrintable(line));
    std::fflush(stdout);
    app.Reset();
}

int RunFleet(int argc, char** argv, int cameras, int upgrades) {
    if (qEnvironmentVariable("FUT_NETNS_TOOL").isEmpty()) {
        std::fprintf(stderr, "ui_bench fleet sends discovery traffic: run it through bench/ui/run.sh\n");
        return 2;
    }
    HttpInitialize();
    TimedApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir storage;
    WindowEnvironment environment;
    environment.managers.storageFolder = storage.path();
    environment.managers.serverUrl = qEnvironmentVariable("FUT_BENCH_SERVER");
    environment.managers.clock = &FrontEndClock();
    environment.managers.connectivity = &SystemConnectivity();
    environment.timeScale = FrontEndTimeScale();
    environment.trayAvailable = false;
    environment.openWebPage = [](const QString&) {};
    MainWindow window(environment);
    window.show();
    UpgradePage& page = *window.Upgrades();
    TickProbe probe;

    // The library first: Select All downloads every series of the catalogue.
    if (!RunUntil([&] { return !window.TimerActive(3) && !window.Busy(); }, 60)) {
        std::fprintf(stderr, "ui_bench: the start-up check did not end\n");
        return 1;
    }
    // The baseline: the window idle, so the machine's own hiccups show.
    SteadyClock::time_point start = SteadyClock::now();
    app.Reset();
    probe.Start();
    RunUntil([] { return false; }, 5);
    probe.Stop();
    Report("idle", Milliseconds(SteadyClock::now() - start) / 1000, probe, QStringLiteral("nothing runs"), app);

    start = SteadyClock::now();
    probe.Start();
    window.Downloads()->SelectAllButton()->click();
    const bool downloaded = RunUntil(
        [&] { return !window.Busy() && !window.M().DownloadsRunning() &&
                     QDir(storage.path()).entryList({QStringLiteral("*.bin")}).size() >= 4; },
        120);
    probe.Stop();
    Report("download", Milliseconds(SteadyClock::now() - start) / 1000, probe,
           downloaded ? QStringLiteral("library downloaded") : QStringLiteral("DOWNLOAD INCOMPLETE"),
           app);
    if (!downloaded) return 1;

    // The search that showing the Upgrade page starts, until every camera is listed (the page
    // lists the found cameras one per tick of its queue timer).
    start = SteadyClock::now();
    probe.Start();
    const double switchCpu = ThreadCpuMs();
    window.SwitchPage(MainWindow::UPGRADE);  // what a click on the Upgrade button runs
    std::printf("           switching to the Upgrade page: %.1f ms (%.1f ms on the CPU)\n",
                Milliseconds(SteadyClock::now() - start), ThreadCpuMs() - switchCpu);
    const bool searched = RunUntil(
        [&] {
            return !page.BusyShown() && page.State().QueuedCount() == 0 &&
                   page.State().CameraRows().RowCount() >= cameras;
        },
        180);
    probe.Stop();
    const int listed = page.State().CameraRows().RowCount();
    Report("scan", Milliseconds(SteadyClock::now() - start) / 1000, probe,
           QStringLiteral("%1 of %2 cameras listed").arg(listed).arg(cameras), app);
    if (!searched || listed != cameras) return 1;
    if (upgrades == 0) return 0;

    // Upgrade the first `upgrades` rows.
    page.State().CancelAll();
    for (int row = 0; row < upgrades; ++row) page.State().SetCameraChecked(row, true);
    QString otherMessage;
    start = SteadyClock::now();
    probe.Start();
    AnswerUpgradeNotice(&otherMessage);
    page.Upgrade();
    const RowModel& progress = page.State().ProgressRows();
    const auto allFinished = [&] {
        if (progress.RowCount() < upgrades) return false;
        for (int row = 0; row < progress.RowCount(); ++row)
            if (!page.State().IsFinished(row)) return false;
        return true;
    };
    // Restoring the window while the cameras upgrade: it only redraws, the progress stays.
    const bool countingDown = RunUntil(
        [&] {
            for (int row = 0; row < progress.RowCount(); ++row)
                if (progress.CellText(row, CellKind::UPGRADE_STATUS).contains(QLatin1String("% (")))
                    return true;
            return !otherMessage.isEmpty();
        },
        300);
    if (countingDown && otherMessage.isEmpty()) {
        window.showMinimized();
        RunUntil([] { return false; }, 1);
        TickProbe restoreProbe;
        const SteadyClock::time_point restoreStart = SteadyClock::now();
        restoreProbe.Start();
        window.showNormal();
        RunUntil([] { return false; }, 2);
        restoreProbe.Stop();
        std::printf("%-8s %7.1f s  worst delay %6.1f ms (%.1f s in)  99th %5.1f ms  (%zu ticks)  %s\n",
                    "restore", Milliseconds(SteadyClock::now() - restoreStart) / 1000,
                    restoreProbe.Worst(), restoreProbe.WorstAt(), restoreProbe.Percentile(0.99),
                    restoreProbe.Ticks(),
                    page.ProgressViewShown() && progress.RowCount() == upgrades
                        ? "progress kept"
                        : "PROGRESS LOST");
        std::fflush(stdout);
    }
    const bool finished = RunUntil([&] { return !otherMessage.isEmpty() || allFinished(); }, 900);
    probe.Stop();
    int succeeded = 0;
    std::map<QString, int> others;  // by model and status
    for (int row = 0; row < progress.RowCount(); ++row) {
        const QString status = progress.CellText(row, CellKind::UPGRADE_STATUS);
        if (status == QLatin1String("Success"))
            ++succeeded;
        else
            ++others[progress.CellText(row, CellKind::MODEL) + QLatin1Char(' ') + status];
    }
    for (const auto& [what, count] : others)
        otherMessage += QStringLiteral("%1%2 x %3").arg(otherMessage.isEmpty() ? "" : "; ").arg(count).arg(what);
    Report("upgrade", Milliseconds(SteadyClock::now() - start) / 1000, probe,
           QStringLiteral("%1 of %2 cameras \"Success\"%3")
               .arg(succeeded)
               .arg(upgrades)
               .arg(otherMessage.isEmpty() ? QString() : QStringLiteral("; ") + otherMessage),
           app);
    return finished && succeeded == upgrades ? 0 : 1;
}

// CPU time (user and system, all threads) that process `pid` has used so far.
double ProcessCpuMs(pid_t pid) {
    FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat) return -1;
    char text[1024] = {};
    const size_t length = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    text[length] = 0;
    // Fields after the command name (in parentheses): state is field 3, utime 14, stime 15.
    const char* rest = std::strrchr(text, ')');
    unsigned long utime = 0, stime = 0;
    if (!rest || std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                             &utime, &stime) != 2)
        return -1;
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct PaintTime {
    double wallMs = -1;
    double cpuMs = -1;
};

// Starts `program` with Qt's painting log on stderr; the time until the first flush of a
// top-level window (wallMs negative if it never came) and the CPU time the program used until then.
PaintTime FirstPaint(const char* program) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    setenv("QT_LOGGING_RULES", "qt.widgets.painting=true", 1);
    char* args[] = {const_cast<char*>(program), nullptr};
    pid_t child = 0;
    const SteadyClock::time_point start = SteadyClock::now();
    const int spawned = posix_spawn(&child, program, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    PaintTime at;
    if (spawned == 0) {
        FILE* log = fdopen(pipeFds[0], "r");
        char line[4096];
        while (at.wallMs < 0 && std::fgets(line, sizeof line, log))
            if (std::strstr(line, "Flushing top level")) {
                at.wallMs = Milliseconds(SteadyClock::now() - start);
                at.cpuMs = ProcessCpuMs(child);
            }
        kill(child, SIGTERM);  // the orderly exit
        while (std::fgets(line, sizeof line, log)) {
        }
        std::fclose(log);
        waitpid(child, nullptr, 0);
    } else {
        close(pipeFds[0]);
    }
    return at;
}

int RunFirstPaint(int runs, const char* program) {
    std::vector<double> times;
    std::vector<double> cpu;
    for (int run = 0; run < runs; ++run) {
        const PaintTime paint = FirstPaint(program);
        if (paint.wallMs < 0) {
            std::fprintf(stderr, "ui_bench: %s painted no window\n", program);
            return 1;
        }
        times.push_back(paint.wallMs);
        cpu.push_back(paint.cpuMs);
        std::printf("first paint, run %d: %.0f ms (%.0f ms on the CPU)\n", run + 1, paint.wallMs,
                    paint.cpuMs);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("first paint: median %.0f ms, worst %.0f ms over %d runs; CPU median %.0f ms\n",
                times[times.size() / 2], times.back(), runs, cpu[cpu.size() / 2]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "fleet") == 0)
        return RunFleet(argc, argv, std::atoi(argv[2]), argc >= 4 ? std::atoi(argv[3]) : 0);
    if (argc == 4 && std::strcmp(argv[1], "first-paint") == 0)
        return RunFirstPaint(std::max(1, std::atoi(argv[2])), argv[3]);
    std::fprintf(stderr,
                 "usage: ui_bench fleet CAMERAS [UPGRADE_CAMERAS]\n"
                 "       ui_bench first-paint RUNS PROGRAM\n");
    return 2;
}
