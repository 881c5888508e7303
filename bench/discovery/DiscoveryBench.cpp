// Discovery benchmark: both searches against a simulated fleet inside the harness's namespaces
// (run it through bench/discovery/run.sh). Prints when every camera reached the listener, when the
// runs ended, the protocol's floor (the last reply plus the 2-second quiet phase) and the CPU time.
#include <sys/resource.h>

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "discovery/CQVBroadcastSearch.h"
#include "discovery/CQVUPnPSearch.h"
#include "discovery/CameraFoundListener.h"
#include "discovery/CameraRecord.h"
#include "net/HttpRequests.h"
#include "platform/Clock.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sums user and system CPU time of the whole process (every thread, via RUSAGE_SELF), adding
// seconds and microseconds separately. For example, 1 s 600000 µs of user time plus 0 s 500000 µs
// of system time gives 1 + 1.1 = 2.1 s.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Both searches report to this one listener, possibly from their own threads, so every member
// takes lock_. Cameras are keyed by MAC address: a camera reported by both broadcast and UPnP
// counts once in first_ but twice in reports_.
class FirstSightings final : public ICameraFoundListener {
public:
    explicit FirstSightings(Clock::time_point start) : start_(start) {}
    void OnCameraFound(const CameraRecord& record) override {
        // The time is read before taking the lock, so waiting for the lock does not delay the
        // recorded sighting.
        const double at = std::chrono::duration<double>(Clock::now() - start_).count();
        std::lock_guard guard(lock_);
        // emplace keeps the first time for a MAC address; later reports of the same camera leave
        // it unchanged.
        first_.emplace(record.macAddress, at);
        ++reports_;
    }
    int Cameras() const {
        std::lock_guard guard(lock_);
        return static_cast<int>(first_.size());
    }
    // The latest of the first sightings is when the last new camera arrived. With no cameras this
    // returns 0.
    double LastFirstSighting() const {
        std::lock_guard guard(lock_);
        double last = 0;
        for (const auto& [mac, at] : first_) last = std::max(last, at);
        return last;
    }
    int Reports() const {
        std::lock_guard guard(lock_);
        return reports_;
    }

private:
    const Clock::time_point start_;
    mutable std::mutex lock_;
    std::map<QString, double> first_;
    int reports_ = 0;
};

// A search is finished only when no run is active and every accepted reply has ended up reported,
// dropped, failed to fetch or refused by a handler. For example, with 10 accepted, 8 reported and
// 1 dropped, it keeps waiting for the tenth.
bool Finished(const CSearch& search) {
    const SearchStats s = search.Stats();
    return search.GetRunningCount() == 0 &&
           s.reported + s.dropped + s.fetchFailures + s.handlersRefused == s.repliesAccepted;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: discovery_bench EXPECTED_CAMERAS INTERFACE [HANDLER_THREADS]\n");
        return 2;
    }
    if (qEnvironmentVariable("FUT_NETNS_TOOL").isEmpty()) {
        std::fprintf(
            stderr,
            "discovery_bench sends discovery traffic: run it through bench/discovery/run.sh\n");
        return 2;
    }
    // toInt gives 0 for a non-numeric argument, which makes the camera count reached at once.
    const int expected = QString::fromLocal8Bit(argv[1]).toInt();
    const int handlerThreads =
        argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : CSearch::HANDLER_THREADS;
    HttpInitialize();

    const Clock::time_point start = Clock::now();
    // Later subtracted from each search's lastDatagramMs, so both are read as milliseconds on the
    // same tick clock.
    const uint64_t startTick = SystemClock().TickMs();
    const double cpuStart = CpuSeconds();
    FirstSightings listener(start);
    // -1 means not yet measured; allFound stays -1 in the output if fewer than expected cameras
    // were ever found.
    double allFound = -1, runsEnded = -1;
    SearchStats broadcastStats, upnpStats;
    {
        CQVBroadcastSearch broadcast;
        CQVUPnPSearch upnp;
        for (CSearch* search : {static_cast<CSearch*>(&broadcast), static_cast<CSearch*>(&upnp)}) {
            search->AddListener(&listener);
            search->SetFilter({QStringLiteral("Quorvane")});
            search->SetAdapterLimit(QString::fromLocal8Bit(argv[2]));
            search->SetHandlerThreads(handlerThreads);
        }
        upnp.Start();
        broadcast.Start();
        const Clock::time_point limit = start + std::chrono::minutes(10);
        // Polls every 5 ms for at most 10 minutes. allFound takes the recorded sighting time, not
        // the poll time, so the polling interval adds no error.
        while (Clock::now() < limit && !(Finished(broadcast) && Finished(upnp))) {
            if (allFound < 0 && listener.Cameras() >= expected)
                allFound = listener.LastFirstSighting();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        runsEnded = std::chrono::duration<double>(Clock::now() - start).count();
        broadcastStats = broadcast.Stats();
        upnpStats = upnp.Stats();
    }
    // Catches cameras whose first sighting came between the last poll and the end of the runs.
    if (allFound < 0 && listener.Cameras() >= expected) allFound = listener.LastFirstSighting();
    const double cpu = CpuSeconds() - cpuStart;
    auto seconds = [&](uint64_t tick) {
        // A zero tick (no datagram) maps to 0 s. For example, startTick + 3250 maps to 3.25 s.
        return tick ? static_cast<double>(tick - startTick) / 1000.0 : 0.0;
    };
    const double lastReply =
        std::max(seconds(broadcastStats.lastDatagramMs), seconds(upnpStats.lastDatagramMs));
    // For example, a last reply at 3.25 s gives a floor of 5.25 s; runs ending at 5.50 s give
    // ended/floor 1.05.
    const double floor = lastReply + 2.0;
    std::printf("handler threads %d  cameras %d/%d  reports %d  replies broadcast %d upnp %d\n",
                handlerThreads, listener.Cameras(), expected, listener.Reports(),
                broadcastStats.repliesAccepted, upnpStats.repliesAccepted);
    std::printf(
        "all found %.2f s  runs ended %.2f s  last reply %.2f s  floor %.2f s  "
        "ended/floor %.2f  cpu %.2f s\n",
        allFound, runsEnded, lastReply, floor, runsEnded / floor, cpu);
    return listener.Cameras() >= expected ? 0 : 1;
}
