/*
 * Tests the per-host connection limit. The first test holds five slots for one host and checks
 * that a sixth Acquire blocks until one is released. It also checks that another host is not held
 * back and that host keys ignore case. The second test sends six slow requests at once through
 * both request operations and checks that the server sees at most five together.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "net/HttpBase.h"
#include "net/HttpRequests.h"
#include "net/ResultCodes.h"
#include "support/TestHttpServer.h"

// The per-host connection limit, alone and under the request operations.
#include "net/ConnectionLimiter.h"

namespace {

TEST(ConnectionLimiter, SixthSlotWaitsForARelease) {
    ConnectionLimiter limiter(5);
    std::vector<ConnectionLimiter::Slot> held;
    for (int i = 0; i < 5; ++i) held.push_back(limiter.Acquire("camera:80"));
    // The slots were taken as "camera:80", so counting them under "CAMERA:80" shows that host keys
    // compare without case.
    EXPECT_EQ(limiter.InUse("CAMERA:80"), 5);

    std::atomic<bool> acquired{false};
    std::thread sixth([&] {
        ConnectionLimiter::Slot slot = limiter.Acquire("camera:80");
        acquired = true;
    });
    // Another server is not affected by the full one.
    { ConnectionLimiter::Slot other = limiter.Acquire("camera:443"); }
    // The 50 ms gives the sixth thread time to reach Acquire and block there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired.load());
    // Destroying a Slot releases it, which lets the waiting thread through.
    held.pop_back();
    sixth.join();
    EXPECT_TRUE(acquired.load());
    held.clear();
    // The sixth thread's slot was released when its lambda returned, so after the clear nothing is
    // held.
    EXPECT_EQ(limiter.InUse("camera:80"), 0);
}

TEST(HttpConnectionLimit, AtMostFiveConcurrentRequestsPerHost) {
    TestHttpServer server;
    Route slow;
    slow.body = "done";
    slow.delayMs = 700;
    server.Serve("/slow", slow);
    std::vector<int> codes(6, 1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < codes.size(); ++i) {
        threads.emplace_back([&, i] {
            QString text;
            // Odd threads use HttpGetText and even ones HttpFetch, so the limit is shared by both
            // operations.
            codes[i] = i % 2 ? HttpGetText({}, {}, server.Url("/slow"), text, 3000) : [&] {
                CHTTPBase sink;
                return HttpFetch(3000, sink, {}, {}, server.Url("/slow"), text, false);
            }();
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(codes, std::vector<int>(6, HTTP_OK));
    EXPECT_EQ(server.Requests().size(), 6u);
    // Each reply takes 700 ms, so five stay open while the sixth waits. The sixth ends around
    // 1,400 ms, inside the 3,000 ms timeout.
    EXPECT_EQ(server.PeakConcurrent(), 5);
}

}  // namespace
