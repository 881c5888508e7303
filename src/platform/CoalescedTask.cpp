/*
 * Runs a task on one worker thread that sleeps until requests are counted, waits out the gather
 * time, then serves every request counted before the run began. The requested and served counters
 * share one mutex, which ties Request, Flush and the destructor to the loop; wake_ rouses the
 * worker and ran_ rouses waiting flushers.
 */
#include "platform/CoalescedTask.h"

CoalescedTask::CoalescedTask(std::function<void()> task, std::chrono::milliseconds gather)
    : task_(std::move(task)), gather_(gather), thread_([this] { Loop(); }) {}

CoalescedTask::~CoalescedTask() {
    {
        std::lock_guard guard(lock_);
        ending_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void CoalescedTask::Request() {
    {
        std::lock_guard guard(lock_);
        ++requested_;
    }
    wake_.notify_all();
}

void CoalescedTask::Flush() {
    std::unique_lock guard(lock_);
    const uint64_t target = requested_;
    ++flushing_;
    wake_.notify_all();
    // Only a run that began after every request seen here raises served_ to the target.
    ran_.wait(guard, [&] { return served_ >= target; });
    --flushing_;
}

uint64_t CoalescedTask::Runs() const {
    std::lock_guard guard(lock_);
    return runs_;
}

void CoalescedTask::Loop() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [&] { return requested_ > served_ || ending_; });
        if (requested_ == served_) return;  // ending with nothing to do
        wake_.wait_for(guard, gather_, [&] { return ending_ || flushing_ > 0; });
        const uint64_t upTo = requested_;
        guard.unlock();
        task_();
        guard.lock();
        // Requests made while task_ ran stay above served_, so the loop runs once more for them.
        served_ = upTo;
        ++runs_;
        ran_.notify_all();
    }
}
