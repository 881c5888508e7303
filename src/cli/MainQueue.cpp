/*
 * A task queue that any thread fills with Post and that the thread calling RunPending, RunUntil or
 * RunFor drains.
 */
#include "cli/MainQueue.h"

#include <chrono>

namespace {
constexpr auto STEP = std::chrono::milliseconds(100);
}

void MainQueue::Post(std::function<void()> task) {
    {
        std::lock_guard guard(lock_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_one();
}

void MainQueue::RunPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard guard(lock_);
        // The batch is taken under the lock and run outside it, so tasks may Post. Those new tasks
        // wait for the next round.
        batch.swap(tasks_);
    }
    for (auto& task : batch) task();
}

void MainQueue::RunUntil(const std::function<bool()>& step) {
    for (;;) {
        RunPending();
        if (step()) return;
        std::unique_lock guard(lock_);
        // Wakes on a post or after 100 ms, so the step is checked at least that often.
        posted_.wait_for(guard, STEP, [&] { return !tasks_.empty(); });
    }
}

void MainQueue::RunFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The end is noticed at the first check after the time has passed, up to one 100 ms wait late.
    RunUntil([&] { return std::chrono::steady_clock::now() >= end; });
}
