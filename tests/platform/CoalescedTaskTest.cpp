// A burst of requests costs one run, later requests are never lost, and a request never waits
// for a run under way.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/CoalescedTask.h"

namespace {

// A task that, while closed, holds its run until the test opens it.
struct Gate {
    void Pass() {
        std::unique_lock guard(lock);
        ++entered;
        changed.notify_all();
        changed.wait(guard, [&] { return open; });
    }
    void WaitEntered(int runs) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return entered >= runs; });
    }
    void Open() {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
    std::mutex lock;
    std::condition_variable changed;
    int entered = 0;
    bool open = false;
};

TEST(CoalescedTaskTest, RequestsDuringARunFoldIntoOneLaterRun) {
    Gate gate;
    CoalescedTask task([&] { gate.Pass(); }, std::chrono::milliseconds(0));
    task.Request();
    gate.WaitEntered(1);
    // The run under way holds its thread; these return at once and make one more run.
    for (int i = 0; i < 90; ++i) task.Request();
    gate.Open();
    task.Flush();
    EXPECT_EQ(task.Runs(), 2u);
    task.Flush();  // nothing requested since: no run
    EXPECT_EQ(task.Runs(), 2u);
}

TEST(CoalescedTaskTest, ABurstWithinTheGatheringIsOneRunAndFlushCutsItShort) {
    int runs = 0;  // read after Flush, which orders it
    // A gathering far longer than any test: only Flush ends it.
    CoalescedTask task([&] { ++runs; }, std::chrono::hours(1));
    for (int i = 0; i < 30; ++i) task.Request();
    task.Flush();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(task.Runs(), 1u);
}

TEST(CoalescedTaskTest, DestructionRunsWhatWasRequested) {
    int runs = 0;
    {
        CoalescedTask task([&] { ++runs; }, std::chrono::hours(1));
        task.Request();
    }
    EXPECT_EQ(runs, 1);
}

}  // namespace
