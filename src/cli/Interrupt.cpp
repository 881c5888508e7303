/*
 * Counts SIGINT and SIGTERM on a thread of its own instead of letting them end the program. The
 * constructor blocks the watched signals in the calling thread, so threads started later inherit
 * the mask, and only the watcher takes the signals, through sigwait. The destructor sets stopping_
 * and sends SIGUSR1 to the watcher, so its sigwait returns and the loop sees the flag.
 */
#include "cli/Interrupt.h"

#include <pthread.h>
#include <signal.h>

namespace {

std::atomic<int> interrupts{0};

sigset_t WatchedSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);  // only to wake the watcher when the program ends
    return signals;
}

}  // namespace

int InterruptCount() { return interrupts.load(); }

InterruptWatcher::InterruptWatcher() {
    const sigset_t signals = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    thread_ = std::thread([this] { Watch(); });
}

InterruptWatcher::~InterruptWatcher() {
    stopping_ = true;
    pthread_kill(thread_.native_handle(), SIGUSR1);
    thread_.join();
}

void InterruptWatcher::Watch() {
    const sigset_t signals = WatchedSignals();
    while (!stopping_) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0) continue;
        if (signal == SIGINT || signal == SIGTERM) ++interrupts;
    }
}
