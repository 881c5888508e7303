#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ui/window/GuiQueue.h"

// Reports that a busy thread sends by the thousand (the series a catalogue check finds) are
// queued in batches, one queued call per batch instead of one per report: freeing a queued call
// per report made the GUI thread wait, over and over, for the sending thread's allocator. The
// order of calls holds: a report joins the open batch only while nothing else was posted to the
// queue after that batch.
template <typename Item>
class GuiBatches {
public:
    // `show` runs on the GUI thread, once per item, in order.
    GuiBatches(GuiQueue& queue, std::function<void(Item&)> show)
        : queue_(queue), show_(std::move(show)) {}

    // Any thread.
    void Add(Item item) {
        std::lock_guard guard(lock_);
        if (!open_ || openAt_ != queue_.Posted()) {
            open_ = std::make_shared<Batch>();
            queue_.PostSteps([this, batch = open_] { return ShowSome(*batch); });
            openAt_ = queue_.Posted();
        }
        open_->items.push_back(std::move(item));
    }

private:
    static constexpr size_t ITEMS_PER_STEP = 256;

    // A deque: the sending thread appends under the lock, and a vector regrowing there would
    // move every waiting item while the GUI thread waits for that lock.
    struct Batch {
        std::deque<Item> items;  // not yet shown
    };

    // GUI thread: a step's worth of the batch; true while more remain. An emptied batch is
    // closed, so that a later item opens a new one rather than join one no longer queued.
    bool ShowSome(Batch& batch) {
        std::vector<Item> some;
        some.reserve(ITEMS_PER_STEP);
        bool more;
        {
            // The sending thread runs below the window's priority: kept off the CPU while it
            // holds the lock, it would hold the window up with it.
            std::unique_lock guard(lock_, std::try_to_lock);
            if (!guard.owns_lock()) {
                queue_.Yield();
                return true;
            }
            while (some.size() < ITEMS_PER_STEP && !batch.items.empty()) {
                some.push_back(std::move(batch.items.front()));
                batch.items.pop_front();
            }
            more = !batch.items.empty();
            if (!more && open_.get() == &batch) open_.reset();
        }
        for (Item& item : some) show_(item);
        return more;
    }

    GuiQueue& queue_;
    const std::function<void(Item&)> show_;
    std::mutex lock_;
    std::shared_ptr<Batch> open_;  // the batch new items join
    quint64 openAt_ = 0;           // the queue's count of posted calls when it was opened
};
