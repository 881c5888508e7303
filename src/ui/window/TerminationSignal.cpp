/*
 * Turns SIGTERM into a GUI-thread callback with a self-pipe. The handler writes one byte, and a
 * QSocketNotifier on the read end wakes the event loop. Its slot then drains the pipe and runs the
 * callback. Without a pipe, nothing is installed.
 */
#include "ui/window/TerminationSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int wakePipe[2] = {-1, -1};

// Async-signal-safe: only a write to the pipe that the GUI thread watches.
void HandleTerm(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakePipe[1], &byte, 1);
}
}  // namespace

void OnTerminationSignal(std::function<void()> onTerminate) {
    // O_NONBLOCK lets the drain loop stop at an empty pipe instead of blocking, and keeps the
    // handler's write from blocking on a full one.
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read,
                                         QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [callback = std::move(onTerminate)] {
                         char drained[16];
                         // Signals that arrive before the slot runs collapse into one callback,
                         // since every pending byte is read here.
                         while (read(wakePipe[0], drained, sizeof drained) > 0) {
                         }
                         callback();
                     });
    struct sigaction action = {};
    action.sa_handler = HandleTerm;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
}
