#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

// Counts the detached worker threads of an owner so that the owner can wait for all of them
// before it goes away. Leave() is the last thing a worker does that touches its owner.
class WorkerCount {
public:
    void Enter() {
        std::lock_guard guard(lock_);
        ++count_;
    }
    void Leave() {
        std::lock_guard guard(lock_);
        --count_;
        // Notified under the lock: once it is released the owner may be gone.
        idle_.notify_all();
    }
    // Runs body on a detached thread counted here; false, with nothing counted, where no thread
    // could start.
    bool StartDetached(std::function<void()> body) {
        Enter();
        try {
            std::thread([this, body = std::move(body)] {
                body();
                Leave();
            }).detach();
            return true;
        } catch (const std::system_error&) {
            Leave();
            return false;
        }
    }
    bool WaitIdleFor(std::chrono::milliseconds timeout) {
        std::unique_lock guard(lock_);
        return idle_.wait_for(guard, timeout, [this] { return count_ == 0; });
    }
    void WaitIdle() {
        std::unique_lock guard(lock_);
        idle_.wait(guard, [this] { return count_ == 0; });
    }

private:
    std::mutex lock_;
    std::condition_variable idle_;
    int count_ = 0;
};
