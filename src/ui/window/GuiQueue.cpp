#include "ui/window/GuiQueue.h"

#include <QMetaObject>

void GuiQueue::Post(std::function<void()> call) {
    std::lock_guard guard(lock_);
    if (detached_) return;
    calls_.push_back(std::move(call));
    if (drainScheduled_) return;
    drainScheduled_ = true;
    QMetaObject::invokeMethod(this, [this] { RunPending(); }, Qt::QueuedConnection);
}

void GuiQueue::RunPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard guard(lock_);
        batch.swap(calls_);
        drainScheduled_ = false;
    }
    for (auto& call : batch) {
        if (Detached()) return;  // a call of this batch may have detached the page
        call();
    }
}

void GuiQueue::Detach() {
    std::lock_guard guard(lock_);
    detached_ = true;
    calls_.clear();
}

bool GuiQueue::Detached() const {
    std::lock_guard guard(lock_);
    return detached_;
}
