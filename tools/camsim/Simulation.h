#pragma once

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "CameraState.h"
#include "FleetFile.h"

namespace camsim {

// The running fleet: every camera's state and the time scale of simulated durations.
struct Simulation {
    double timeScale = 1.0;
    std::vector<std::unique_ptr<CameraState>> cameras;

    // Sleeps a simulated duration: `ms` divided by the time scale.
    void SleepScaled(int ms) const {
        std::this_thread::sleep_for(
            std::chrono::microseconds(static_cast<long long>(ms * 1000.0 / timeScale)));
    }
};

}  // namespace camsim
