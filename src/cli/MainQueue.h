#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// The views are called on worker threads, often under a manager's lock. They only post what
// happened here; the main thread runs it, so the terminal and the views' state have one thread.
class MainQueue {
public:
    // Any thread; never blocks on the main thread.
    void Post(std::function<void()> task);
    // Main thread: runs posted tasks until `step` returns true. `step` runs after each batch and
    // at least every 100 ms.
    void RunUntil(const std::function<bool()>& step);
    // Main thread: runs posted tasks for `ms` milliseconds (waits that must keep output flowing).
    void RunFor(int ms);
    // Main thread: runs what is posted now.
    void RunPending();

private:
    std::mutex lock_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};
