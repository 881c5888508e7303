#pragma once

#include <mutex>
#include <vector>

class CFirmwareView;

// The views a manager reports to (not owned). Reports iterate a copy, so that a view can be
// removed while a worker thread is calling the others, and no manager lock is held meanwhile.
class ViewList {
public:
    void Add(CFirmwareView* view) {
        std::lock_guard guard(lock_);
        views_.push_back(view);
    }
    void Clear() {
        std::lock_guard guard(lock_);
        views_.clear();
    }
    std::vector<CFirmwareView*> Snapshot() const {
        std::lock_guard guard(lock_);
        return views_;
    }

private:
    mutable std::mutex lock_;
    std::vector<CFirmwareView*> views_;
};
