#pragma once

#include <QObject>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

// Hands a page's view calls from any thread to the GUI thread. The managers call the views under
// their own locks, so a call only appends to the queue and never waits for the GUI thread; the GUI
// thread runs the calls in the order they were posted, in slices of a few milliseconds so that a
// long backlog (a large catalogue announces every series) lets the window repaint between them.
// After Detach, calls still queued and calls posted later are dropped.
class GuiQueue : public QObject {
    Q_OBJECT

public:
    // Created on the GUI thread.
    explicit GuiQueue(QObject* parent = nullptr) : QObject(parent) {}

    // Any thread.
    void Post(std::function<void()> call);
    // A long piece of work in steps: `step` runs again, ahead of every later call, until it
    // returns false; each step should take well under a slice.
    void PostSteps(std::function<bool()> step);
    // Any thread: how many calls were posted so far.
    quint64 Posted() const;
    // GUI thread.
    void Detach();
    bool Detached() const;
    // GUI thread: runs what is queued now (the exit sequence, tests).
    void RunPending();
    // GUI thread, inside a step that returns true: it cannot go on without waiting for another
    // thread (a lock that a worker holds). The slice ends and the step runs again shortly, ahead
    // of every later call, while paints and timers go on.
    void Yield() { yield_ = true; }

    static constexpr int SLICE_MS = 6;

private:
    // Runs calls for up to SLICE_MS, then leaves the rest to a later turn of the event loop.
    void RunSlice();
    void ScheduleSlice();
    void RetrySoon();
    // Moves the posted calls to running_; false when none are posted, or when a worker holds
    // the lock (the slice is tried again shortly).
    bool TakePosted();

    mutable std::mutex lock_;
    std::deque<std::function<bool()>> calls_;  // posted; true: run again
    std::deque<std::function<bool()>> running_;  // GUI thread only: taken, ahead of calls_
    quint64 posted_ = 0;
    bool drainScheduled_ = false;
    std::atomic<bool> detached_ = false;  // written under the lock
    bool yield_ = false;                  // GUI thread only
};
