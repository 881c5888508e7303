#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "platform/WorkerCount.h"

// Runs the reply handlers of one search on at most `Size()` threads at once. Handlers with the
// same key (the address that answered) run one after the other in the order they came, so the
// requests to one device keep their order and a repeated answer finds the first one's result;
// handlers of different addresses run side by side, so one slow device holds up no other.
// Threads are started on demand and end when nothing is left to run.
class ReplyHandlerPool {
public:
    using Job = std::function<void()>;

    explicit ReplyHandlerPool(int size);
    // Waits until every thread of the pool has ended; queued jobs still run first.
    ~ReplyHandlerPool();
    ReplyHandlerPool(const ReplyHandlerPool&) = delete;
    ReplyHandlerPool& operator=(const ReplyHandlerPool&) = delete;

    // At least 1; threads already running go on until nothing is left to run.
    void SetSize(int size);
    int Size() const;
    // Queues `job` behind the jobs of `key`. False (job not queued) only when no thread runs and
    // none could be started.
    bool Submit(uint32_t key, Job job);

private:
    void Work();

    mutable std::mutex lock_;
    int size_;
    int threads_ = 0;
    // Jobs per key; a key stays here while one of its jobs runs, so that later ones wait.
    std::map<uint32_t, std::deque<Job>> queues_;
    std::deque<uint32_t> ready_;  // keys with a job to run and none running
    WorkerCount workers_;
};
