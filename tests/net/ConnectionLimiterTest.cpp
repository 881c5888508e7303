#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "net/ConnectionLimiter.h"

namespace {

TEST(ConnectionLimiter, SixthSlotWaitsForARelease) {
    ConnectionLimiter limiter(5);
    std::vector<ConnectionLimiter::Slot> held;
    for (int i = 0; i < 5; ++i) held.push_back(limiter.Acquire("camera:80"));
    EXPECT_EQ(limiter.InUse("CAMERA:80"), 5);

    std::atomic<bool> acquired{false};
    std::thread sixth([&] {
        ConnectionLimiter::Slot slot = limiter.Acquire("camera:80");
        acquired = true;
    });
    // Another server is not affected by the full one.
    { ConnectionLimiter::Slot other = limiter.Acquire("camera:443"); }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired.load());
    held.pop_back();
    sixth.join();
    EXPECT_TRUE(acquired.load());
    held.clear();
    EXPECT_EQ(limiter.InUse("camera:80"), 0);
}

}  // namespace
