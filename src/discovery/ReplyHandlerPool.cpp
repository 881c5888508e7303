#include "discovery/ReplyHandlerPool.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "platform/ThreadPriority.h"

ReplyHandlerPool::ReplyHandlerPool(int size) : size_(std::max(1, size)) {}

ReplyHandlerPool::~ReplyHandlerPool() { workers_.WaitIdle(); }

void ReplyHandlerPool::SetSize(int size) {
    std::lock_guard guard(lock_);
    size_ = std::max(1, size);
}

int ReplyHandlerPool::Size() const {
    std::lock_guard guard(lock_);
    return size_;
}

bool ReplyHandlerPool::Submit(uint32_t key, Job job) {
    std::lock_guard guard(lock_);
    auto [queue, fresh] = queues_.try_emplace(key);
    queue->second.push_back(std::move(job));
    if (!fresh) return true;  // runs after the key's running or queued jobs
    ready_.push_back(key);
    if (threads_ >= size_) return true;  // a running thread takes it
    ++threads_;
    workers_.Enter();
    try {
        std::thread([this] {
            // A fleet's replies come in a burst: the window listing the cameras goes first.
            LowerThisThreadsPriority();
            Work();
        }).detach();
    } catch (const std::system_error&) {
        --threads_;
        workers_.Leave();
        if (threads_ > 0) return true;
        // Nothing runs, so this job is the only one queued.
        ready_.pop_back();
        queues_.erase(queue);
        return false;
    }
    return true;
}

void ReplyHandlerPool::Work() {
    std::unique_lock guard(lock_);
    while (!ready_.empty()) {
        const uint32_t key = ready_.front();
        ready_.pop_front();
        auto queue = queues_.find(key);
        Job job = std::move(queue->second.front());
        queue->second.pop_front();
        guard.unlock();
        job();
        job = nullptr;  // what the job holds goes before its successor runs
        guard.lock();
        queue = queues_.find(key);
        if (queue->second.empty())
            queues_.erase(queue);
        else
            ready_.push_back(key);
    }
    --threads_;
    guard.unlock();
    workers_.Leave();
}
