// The reply handler pool: one address's handlers one at a time and in order, different addresses
// side by side up to the pool's size, and destruction after every queued handler ran. Runs under
// ThreadSanitizer too (label "concurrency").
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "discovery/ReplyHandlerPool.h"

namespace {

// Lets `count` threads through only together; false when they did not all arrive in time.
class Meeting {
public:
    explicit Meeting(int count) : count_(count) {}
    bool Arrive() {
        std::unique_lock guard(lock_);
        if (++arrived_ >= count_) all_.notify_all();
        return all_.wait_for(guard, std::chrono::seconds(10), [this] { return arrived_ >= count_; });
    }

private:
    std::mutex lock_;
    std::condition_variable all_;
    const int count_;
    int arrived_ = 0;
};

// Active and peak counts, overall and per key.
class Occupancy {
public:
    void Enter(uint32_t key, int sequence) {
        std::lock_guard guard(lock_);
        peak_ = std::max(peak_, ++active_);
        peakPerKey_ = std::max(peakPerKey_, ++activePerKey_[key]);
        order_[key].push_back(sequence);
    }
    void Leave(uint32_t key) {
        std::lock_guard guard(lock_);
        --active_;
        --activePerKey_[key];
    }
    int Peak() const {
        std::lock_guard guard(lock_);
        return peak_;
    }
    int PeakPerKey() const {
        std::lock_guard guard(lock_);
        return peakPerKey_;
    }
    std::vector<int> Order(uint32_t key) const {
        std::lock_guard guard(lock_);
        auto found = order_.find(key);
        return found == order_.end() ? std::vector<int>() : found->second;
    }

private:
    mutable std::mutex lock_;
    int active_ = 0;
    int peak_ = 0;
    int peakPerKey_ = 0;
    std::map<uint32_t, int> activePerKey_;
    std::map<uint32_t, std::vector<int>> order_;
};

TEST(ReplyHandlerPoolTest, OneKeyInOrderKeysSideBySideNeverMoreThanTheSize) {
    constexpr int SIZE = 3;
    constexpr int KEYS = 5;
    constexpr int JOBS_PER_KEY = 40;
    Occupancy occupancy;
    Meeting firstJobs(SIZE);  // fails unless SIZE keys really run at once
    std::atomic<int> met{0};
    {
        ReplyHandlerPool pool(SIZE);
        for (int job = 0; job < JOBS_PER_KEY; ++job) {
            for (uint32_t key = 0; key < KEYS; ++key) {
                ASSERT_TRUE(pool.Submit(key, [&, key, job] {
                    occupancy.Enter(key, job);
                    if (job == 0 && key < SIZE) met += firstJobs.Arrive();
                    std::this_thread::yield();
                    occupancy.Leave(key);
                }));
            }
        }
    }  // waits for every job
    EXPECT_EQ(met.load(), SIZE);
    EXPECT_EQ(occupancy.Peak(), SIZE);
    EXPECT_EQ(occupancy.PeakPerKey(), 1);
    std::vector<int> expected(JOBS_PER_KEY);
    for (int job = 0; job < JOBS_PER_KEY; ++job) expected[job] = job;
    for (uint32_t key = 0; key < KEYS; ++key) EXPECT_EQ(occupancy.Order(key), expected) << key;
}

TEST(ReplyHandlerPoolTest, SizeOneRunsEverythingOneAfterTheOther) {
    Occupancy occupancy;
    std::atomic<int> ran{0};
    {
        ReplyHandlerPool pool(8);
        pool.SetSize(0);  // held at 1
        EXPECT_EQ(pool.Size(), 1);
        for (uint32_t key = 0; key < 20; ++key) {
            pool.Submit(key, [&, key] {
                occupancy.Enter(key, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                occupancy.Leave(key);
                ++ran;
            });
        }
    }
    EXPECT_EQ(ran.load(), 20);
    EXPECT_EQ(occupancy.Peak(), 1);
}

TEST(ReplyHandlerPoolTest, JobsSubmittedFromARunningJobStillRun) {
    std::atomic<int> ran{0};
    {
        auto pool = std::make_unique<ReplyHandlerPool>(2);
        ReplyHandlerPool* raw = pool.get();
        pool->Submit(1, [&, raw] {
            ++ran;
            raw->Submit(1, [&] { ++ran; });  // same key: after this one ends
            raw->Submit(2, [&] { ++ran; });
        });
        pool.reset();
    }
    EXPECT_EQ(ran.load(), 3);
}

}  // namespace
