#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

// Runs the calling thread's event loop until `done` holds, at most `timeoutMs`; whether it held.
inline bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}
