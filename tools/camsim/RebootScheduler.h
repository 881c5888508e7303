#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace camsim {

class CameraState;

// Reboots cameras: a rebooting camera is offline (no discovery answers, no upgrade CGIs) for its
// reboot time and then back, possibly with a new firmware version. One thread serves every
// camera; destruction stops it without bringing pending cameras back.
class RebootScheduler {
public:
    RebootScheduler();
    ~RebootScheduler();
    RebootScheduler(const RebootScheduler&) = delete;
    RebootScheduler& operator=(const RebootScheduler&) = delete;

    // Takes the camera offline now. After `realMs` (already scaled) it comes back with
    // `newVersion` (unchanged when empty), unless `comesBack` is false.
    void Reboot(CameraState& camera, int realMs, const std::string& newVersion, bool comesBack);

private:
    struct Return {
        CameraState* camera;
        std::string version;
    };
    void Run();

    std::mutex lock_;
    std::condition_variable changed_;
    std::multimap<std::chrono::steady_clock::time_point, Return> returns_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace camsim
