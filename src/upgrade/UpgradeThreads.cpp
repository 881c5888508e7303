/*
 * Counts the running procedure threads in one process-wide counter under a mutex, so callers can
 * read the count or wait, up to a time limit, until it reaches zero.
 */
#include "upgrade/UpgradeThreads.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

struct ThreadCount {
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
};

ThreadCount& Count() {
    static ThreadCount count;
    return count;
}

}  // namespace

bool StartUpgradeThread(std::function<void()> body) {
    ThreadCount& count = Count();
    {
        std::lock_guard guard(count.lock);
        // The count goes up before the thread exists, so a waiter can never see zero between the
        // launch and the thread's first step.
        ++count.running;
    }
    try {
        std::thread([body = std::move(body)] {
            body();
            ThreadCount& count = Count();
            std::lock_guard guard(count.lock);
            --count.running;
            count.ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard guard(count.lock);
        --count.running;
        count.ended.notify_all();
        return false;
    }
    return true;
}

int RunningUpgradeThreads() {
    ThreadCount& count = Count();
    std::lock_guard guard(count.lock);
    return count.running;
}

bool WaitForUpgradeThreads(std::chrono::milliseconds limit) {
    ThreadCount& count = Count();
    std::unique_lock guard(count.lock);
    // The predicate form rechecks the count after every wake-up and returns its value when the
    // limit runs out.
    return count.ended.wait_for(guard, limit, [&] { return count.running == 0; });
}
