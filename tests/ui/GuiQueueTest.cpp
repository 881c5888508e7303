// View calls from worker threads reach the GUI thread in order, never wait for it, and are
// dropped after Detach.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/EventLoopWait.h"
#include "ui/window/GuiBatches.h"
#include "ui/window/GuiQueue.h"

namespace {

class GuiQueueTest : public ::testing::Test {
protected:
    static bool RunUntil(const std::function<bool()>& done) { return RunEventsUntil(done); }
    static void RunFor(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    int argc_ = 0;
    QCoreApplication app_{argc_, nullptr};
};

TEST_F(GuiQueueTest, CallsOfEachThreadArriveInOrderOnTheGuiThread) {
    GuiQueue queue;
    constexpr int THREADS = 4;
    constexpr int CALLS = 2000;
    std::map<int, std::vector<int>> seen;  // GUI thread only
    int ran = 0;
    std::atomic<int> wrongThread{0};
    QThread* gui = QThread::currentThread();
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < CALLS; ++i)
                queue.Post([&, t, i] {
                    if (QThread::currentThread() != gui) ++wrongThread;
                    seen[t].push_back(i);
                    ++ran;
                });
        });
    // The workers never wait for the GUI thread: they finish before it runs anything.
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(ran, 0);
    ASSERT_TRUE(RunUntil([&] { return ran == THREADS * CALLS; }));
    for (int t = 0; t < THREADS; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(CALLS));
        for (int i = 0; i < CALLS; ++i) ASSERT_EQ(seen[t][i], i);
    }
    EXPECT_EQ(wrongThread.load(), 0);
}

TEST_F(GuiQueueTest, CallsAfterDetachAreDropped) {
    GuiQueue queue;
    int ran = 0;
    queue.Post([&] { ++ran; });
    queue.Detach();  // before the queued call ran
    std::thread late([&] { queue.Post([&] { ++ran; }); });
    late.join();
    RunFor(30);
    EXPECT_EQ(ran, 0);
}

TEST_F(GuiQueueTest, DetachFromAQueuedCallStopsTheRest) {
    GuiQueue queue;
    int ran = 0;
    queue.Post([&] {
        ++ran;
        queue.Detach();
    });
    queue.Post([&] { ++ran; });
    ASSERT_TRUE(RunUntil([&] { return ran > 0; }));
    RunFor(30);
    EXPECT_EQ(ran, 1);
}

TEST_F(GuiQueueTest, SteppedWorkKeepsItsPlaceAheadOfLaterCalls) {
    GuiQueue queue;
    std::vector<int> order;  // 0: a step, 1: the later call
    int steps = 0;
    queue.PostSteps([&] {
        order.push_back(0);
        return ++steps < 3;
    });
    queue.Post([&] { order.push_back(1); });
    ASSERT_TRUE(RunUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<int>{0, 0, 0, 1}));
}

// A step that cannot go on now (a worker holds a lock it needs) yields: the event loop runs
// before the step runs again, and later calls still wait behind it.
TEST_F(GuiQueueTest, AYieldingStepLetsEventsThroughAndKeepsItsPlace) {
    GuiQueue queue;
    std::vector<std::string> order;
    int runs = 0;
    queue.PostSteps([&] {
        order.push_back("step");
        if (++runs > 1) return false;
        QTimer::singleShot(0, [&] { order.push_back("timer"); });
        queue.Yield();
        return true;
    });
    queue.Post([&] { order.push_back("later"); });
    ASSERT_TRUE(RunUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<std::string>{"step", "timer", "step", "later"}));
}

TEST_F(GuiQueueTest, ALongBacklogLetsOtherEventsThroughBetweenSlices) {
    GuiQueue queue;
    constexpr int CALLS = 100;
    int ran = 0;
    for (int i = 0; i < CALLS; ++i)
        queue.Post([&] {
            QElapsedTimer busy;  // each call holds the GUI thread for a millisecond
            busy.start();
            while (busy.elapsed() < 1) {
            }
            ++ran;
        });
    int ranWhenTimerFired = -1;
    QTimer::singleShot(0, [&] { ranWhenTimerFired = ran; });
    ASSERT_TRUE(RunUntil([&] { return ran == CALLS; }));
    // The timer came between two slices, not after the whole backlog.
    EXPECT_GE(ranWhenTimerFired, 0);
    EXPECT_LT(ranWhenTimerFired, CALLS);
}

// Batched reports and other calls of one thread keep their order, whether a report joins the
// open batch or, after another call or after the batch ran empty, opens a new one.
TEST_F(GuiQueueTest, BatchedReportsKeepTheirPlaceAmongOtherCalls) {
    GuiQueue queue;
    std::vector<int> seen;  // GUI thread only
    GuiBatches<int> batches(queue, [&](int& item) { seen.push_back(item); });
    std::vector<int> expected;
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i) {
            batches.Add(i);
            expected.push_back(i);
            if (i % 300 == 299) {
                queue.Post([&seen, i] { seen.push_back(-i); });
                expected.push_back(-i);
            }
        }
    });
    worker.join();
    // 1,000 reports and 3 other calls: 4 batches and the 3 calls were queued.
    EXPECT_EQ(queue.Posted(), 7u);
    ASSERT_TRUE(RunUntil([&] { return seen.size() == expected.size(); }));
    EXPECT_EQ(seen, expected);

    // The batch ran empty: a later report opens a new one and still arrives.
    batches.Add(5000);
    ASSERT_TRUE(RunUntil([&] { return seen.size() == expected.size() + 1; }));
    EXPECT_EQ(seen.back(), 5000);
}

}  // namespace
