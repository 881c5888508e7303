/*
 * Counts the connections in use per lower-cased host:port under one mutex. Acquire waits on the
 * condition variable while the count is at the limit, then raises it. A Slot's destructor lowers
 * the count and wakes every waiter. A moved-from Slot has a null owner, so only its last holder
 * releases.
 */
#include "net/ConnectionLimiter.h"

#include <utility>

// A limit of zero or less becomes one, so that a slot can be granted at all.
ConnectionLimiter::ConnectionLimiter(int perHost) : perHost_(perHost > 0 ? perHost : 1) {}

ConnectionLimiter& ConnectionLimiter::Global() {
    static ConnectionLimiter limiter;
    return limiter;
}

ConnectionLimiter::Slot ConnectionLimiter::Acquire(const QString& hostPort) {
    const QString key = hostPort.toLower();
    std::unique_lock guard(lock_);
    // operator[] creates a zero count for a host not seen yet, so its first caller passes at once.
    freed_.wait(guard, [&] { return inUse_[key] < perHost_; });
    ++inUse_[key];
    return Slot(this, key);
}

int ConnectionLimiter::InUse(const QString& hostPort) const {
    std::lock_guard guard(lock_);
    auto found = inUse_.find(hostPort.toLower());
    return found == inUse_.end() ? 0 : found->second;
}

void ConnectionLimiter::Release(const QString& key) {
    {
        std::lock_guard guard(lock_);
        // The entry is dropped at zero, and InUse then answers 0 from its not-found branch.
        if (--inUse_[key] <= 0) inUse_.erase(key);
    }
    freed_.notify_all();
}

ConnectionLimiter::Slot::Slot(ConnectionLimiter* owner, QString key)
    : owner_(owner), key_(std::move(key)) {}

ConnectionLimiter::Slot::Slot(Slot&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), key_(std::move(other.key_)) {}

ConnectionLimiter::Slot::~Slot() {
    if (owner_) owner_->Release(key_);
}
