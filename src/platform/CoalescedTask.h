#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Runs a task on a thread of its own when asked. Requests that come while a run is gathering or
// under way are folded into one later run, so a burst of requests costs one run: the task takes
// its snapshot of the state when it starts, after the burst. Request never waits.
class CoalescedTask {
public:
    // `gather`: how long a run waits after the first request of a burst for the rest of it.
    CoalescedTask(std::function<void()> task, std::chrono::milliseconds gather);
    // Runs what was requested and has not run yet, then ends the thread.
    ~CoalescedTask();
    CoalescedTask(const CoalescedTask&) = delete;
    CoalescedTask& operator=(const CoalescedTask&) = delete;

    // Any thread.
    void Request();
    // Returns once a run that started after every earlier request has ended; cuts the gathering
    // short. For the command line, tests and the exit, never the GUI thread.
    void Flush();
    uint64_t Runs() const;

private:
    void Loop();

    const std::function<void()> task_;
    const std::chrono::milliseconds gather_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable ran_;
    uint64_t requested_ = 0;  // requests so far
    uint64_t served_ = 0;     // requests that a finished run started after
    uint64_t runs_ = 0;
    int flushing_ = 0;
    bool ending_ = false;
    std::thread thread_;  // last: started once the fields above exist
};
