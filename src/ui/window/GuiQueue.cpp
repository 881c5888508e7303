#include "ui/window/GuiQueue.h"

#include <QElapsedTimer>
#include <QMetaObject>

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
        std::function<bool()> call;
        {
            std::lock_guard guard(lock_);
            if (detached_ || calls_.empty()) {
                drainScheduled_ = false;
                return;
            }
            // Queued behind whatever the event loop holds now: paints and timers come first.
            if (slice.elapsed() >= SLICE_MS) {
                ScheduleSlice();
                return;
            }
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        if (!call()) continue;
        std::lock_guard guard(lock_);
        if (!detached_) calls_.push_front(std::move(call));
    }
}

void GuiQueue::RunPending() {
    std::deque<std::function<bool()>> batch;
    {
        std::lock_guard guard(lock_);
        batch.swap(calls_);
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
}

quint64 GuiQueue::Posted() const {
    std::lock_guard guard(lock_);
    return posted_;
}

bool GuiQueue::Detached() const {
    std::lock_guard guard(lock_);
    return detached_;
}
