/*
 * Keeps cameras that reboot. Reboot takes a camera offline and, if it comes back, files its return
 * under the due time in a multimap. One thread, started by the constructor, sleeps until the
 * earliest entry is due and then brings back every camera whose time has passed. The lock and
 * condition variable are shared by both sides, and the destructor sets the stop flag and joins,
 * dropping returns still pending.
 */
#include "RebootScheduler.h"

#include "CameraState.h"

namespace camsim {

// The thread starts in the initializer. thread_ is declared last, so the lock, map and flag
// already exist when Run first takes the lock.
RebootScheduler::RebootScheduler() : thread_([this] { Run(); }) {}

RebootScheduler::~RebootScheduler() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void RebootScheduler::Reboot(CameraState& camera, int realMs, const std::string& newVersion,
                             bool comesBack) {
    camera.SetOnline(false);
    // The reboot count rises on every reboot, including one that never comes back.
    camera.SetValue("upgrade.reboots",
                    std::to_string(std::atoi(camera.Value("upgrade.reboots", "0").c_str()) + 1));
    if (!comesBack) return;
    {
        std::lock_guard guard(lock_);
        // Each Return holds a raw camera pointer, so the camera must outlive the scheduler.
        returns_.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs),
                         Return{&camera, newVersion});
    }
    changed_.notify_all();
}

void RebootScheduler::Run() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        if (returns_.empty()) {
            changed_.wait(guard);
            continue;
        }
        const auto due = returns_.begin()->first;
        // Any wake before the due time goes back to the loop top, which rereads the earliest entry
        // and the stop flag. Such a wake may come from a new and possibly earlier return, from a
        // stop, or be spurious.
        if (changed_.wait_until(guard, due) != std::cv_status::timeout) continue;
        // Several returns can share or pass one due time, so all of them are drained here, under
        // the lock.
        while (!returns_.empty() && returns_.begin()->first <= std::chrono::steady_clock::now()) {
            const Return back = returns_.begin()->second;
            returns_.erase(returns_.begin());
            if (!back.version.empty()) back.camera->SetFirmwareVersion(back.version);
            back.camera->SetOnline(true);
        }
    }
}

}  // namespace camsim
