// View calls from worker threads reach the GUI thread in order, never wait for it, and are
// dropped after Detach.
#include <QTest>
#include <QThread>
#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "ui/window/GuiQueue.h"

class GuiQueueTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void CallsOfEachThreadArriveInOrder() {
        GuiQueue queue;
        constexpr int THREADS = 4;
        constexpr int CALLS = 2000;
        std::map<int, std::vector<int>> seen;  // GUI thread only
        std::atomic<int> wrongThread{0};
        QThread* gui = QThread::currentThread();
        std::vector<std::thread> workers;
        for (int t = 0; t < THREADS; ++t)
            workers.emplace_back([&, t] {
                for (int i = 0; i < CALLS; ++i)
                    queue.Post([&, t, i] {
                        if (QThread::currentThread() != gui) ++wrongThread;
                        seen[t].push_back(i);
                    });
            });
        // The workers never wait for the GUI thread: they finish before it runs anything.
        for (auto& worker : workers) worker.join();
        QCOMPARE(int(seen.size()), 0);
        QTRY_COMPARE(int(seen.size()), THREADS);
        for (int t = 0; t < THREADS; ++t) {
            QTRY_COMPARE(int(seen[t].size()), CALLS);
            for (int i = 0; i < CALLS; ++i) QCOMPARE(seen[t][i], i);
        }
        QCOMPARE(wrongThread.load(), 0);
    }

    void CallsAfterDetachAreDropped() {
        GuiQueue queue;
        int ran = 0;
        queue.Post([&] { ++ran; });
        queue.Detach();  // before the queued call ran
        std::thread late([&] { queue.Post([&] { ++ran; }); });
        late.join();
        QTest::qWait(20);
        QCOMPARE(ran, 0);
    }

    void DetachFromAQueuedCallStopsTheRest() {
        GuiQueue queue;
        int ran = 0;
        queue.Post([&] {
            ++ran;
            queue.Detach();
        });
        queue.Post([&] { ++ran; });
        QTRY_COMPARE(ran, 1);
        QTest::qWait(20);
        QCOMPARE(ran, 1);
    }
};

QTEST_MAIN(GuiQueueTest)
#include "GuiQueueTest.moc"
