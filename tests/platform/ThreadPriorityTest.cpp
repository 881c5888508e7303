/*
 * Checks that LowerThisThreadsPriority raises the nice value of the calling thread alone. A thread
 * it starts inherits that value, and its creator keeps its own.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "platform/ThreadPriority.h"

namespace {

// getpriority given the kernel thread id reads the nice value of this one thread.
int NiceOfThisThread() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }

TEST(ThreadPriority, LowersTheCallerAndWhatItStartsButNotItsCreator) {
    const int creator = NiceOfThisThread();
    int lowered = 0;
    int started = 0;
    bool result = false;
    std::thread([&] {
        result = LowerThisThreadsPriority();
        lowered = NiceOfThisThread();
        std::thread([&] { started = NiceOfThisThread(); }).join();
    }).join();
    ASSERT_TRUE(result);
    EXPECT_GT(lowered, creator);
    EXPECT_EQ(started, lowered) << "a thread started by a lowered one inherits its priority";
    EXPECT_EQ(NiceOfThisThread(), creator) << "the creating thread keeps its own";
}

}  // namespace
