#pragma once

#include <atomic>
#include <thread>

// Ctrl-C (SIGINT) and SIGTERM do not end the program: they are counted, and each command decides
// what an interruption means (downloads cancel; upgrades that have started run to their end).
// Construct it first in main, before any other thread starts, so that every thread inherits the
// blocked signals and only the watcher takes them.
class InterruptWatcher {
public:
    InterruptWatcher();
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

private:
    void Watch();

    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// How many interruptions arrived so far.
int InterruptCount();
