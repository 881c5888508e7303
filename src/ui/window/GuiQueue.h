#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

// Hands a page's view calls from any thread to the GUI thread. The managers call the views under
// their own locks, so a call only appends to the queue and never waits for the GUI thread; the GUI
// thread runs the calls in the order they were posted. After Detach, calls still queued and calls
// posted later are dropped.
class GuiQueue : public QObject {
    Q_OBJECT

public:
    // Created on the GUI thread.
    explicit GuiQueue(QObject* parent = nullptr) : QObject(parent) {}

    // Any thread.
    void Post(std::function<void()> call);
    // GUI thread.
    void Detach();
    bool Detached() const;
    // GUI thread: runs what is queued now (the exit sequence, tests).
    void RunPending();

private:
    mutable std::mutex lock_;
    std::deque<std::function<void()>> calls_;
    bool drainScheduled_ = false;
    bool detached_ = false;
};
