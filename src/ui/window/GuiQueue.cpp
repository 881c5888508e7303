#include "ui/window/GuiQueue.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

void GuiQueue::Post(std::function<void()> call) {
    PostSteps([call = std::move(call)] {
        call();
        return false;
    });
}

void GuiQueue::PostSteps(std::function<bool()> step) {
    std::lock_guard guard(lock_);
    if (detached_) return;
    ++posted_;
    calls_.push_back(std::move(step));
    if (drainScheduled_) return;
    drainScheduled_ = true;
    ScheduleSlice();
}

void GuiQueue::ScheduleSlice() {
    QMetaObject::invokeMethod(this, [this] { RunSlice(); }, Qt::QueuedConnection);
}

void GuiQueue::RunSlice() {
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        if (running_.empty() && !TakePosted()) return;
        // Queued behind whatever the event loop holds now: paints and timers come first.
        if (slice.elapsed() >= SLICE_MS) {
            ScheduleSlice();
            return;
        }
        std::function<bool()> call = std::move(running_.front());
        running_.pop_front();
        yield_ = false;
        if (call() && !detached_) running_.push_front(std::move(call));
        if (yield_) {
            RetrySoon();
            return;
        }
    }
}

// A millisecond's pause rather than a queued call: the thread that holds the lock may need the
// CPU that an immediate retry would take.
void GuiQueue::RetrySoon() {
    QTimer::singleShot(1, this, [this] { RunSlice(); });
}

// Never waits for the lock: a worker preempted while it posts (workers run at a lower priority)
// would hold the window up for as long as it is kept off the CPU.
bool GuiQueue::TakePosted() {
    std::unique_lock guard(lock_, std::try_to_lock);
    if (!guard.owns_lock()) {
        RetrySoon();
        return false;
    }
    if (detached_ || calls_.empty()) {
        drainScheduled_ = false;
        return false;
    }
    running_.swap(calls_);
    return true;
}

void GuiQueue::RunPending() {
    std::deque<std::function<bool()>> batch;
    batch.swap(running_);
    {
        std::lock_guard guard(lock_);
        for (auto& call : calls_) batch.push_back(std::move(call));
        calls_.clear();
    }
    for (auto& call : batch) {
        // A call of this batch may have detached the page.
        while (!Detached() && call()) {
        }
        if (Detached()) return;
    }
}

void GuiQueue::Detach() {
    std::lock_guard guard(lock_);
    detached_ = true;
    calls_.clear();
    running_.clear();
}

quint64 GuiQueue::Posted() const {
    std::lock_guard guard(lock_);
    return posted_;
}

bool GuiQueue::Detached() const { return detached_; }
