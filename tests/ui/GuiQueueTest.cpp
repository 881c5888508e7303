// View calls from worker threads reach the GUI thread in order, never wait for it, and are
// dropped after Detach.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "ui/window/GuiQueue.h"

namespace {

class GuiQueueTest : public ::testing::Test {
protected:
    // Runs the event loop until `done` or 5 s.
    static bool RunUntil(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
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

}  // namespace
