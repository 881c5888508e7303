#pragma once

#include <mutex>
#include <vector>

// The listeners an object reports to (not owned). Reports iterate a snapshot, so that a listener
// can be added or the list cleared while a worker thread is calling the others.
template <typename Listener>
class ListenerList {
public:
    void Add(Listener* listener) {
        std::lock_guard guard(lock_);
        listeners_.push_back(listener);
    }
    void Clear() {
        std::lock_guard guard(lock_);
        listeners_.clear();
    }
    std::vector<Listener*> Snapshot() const {
        std::lock_guard guard(lock_);
        return listeners_;
    }

private:
    mutable std::mutex lock_;
    std::vector<Listener*> listeners_;
};
