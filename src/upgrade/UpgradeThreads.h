#pragma once

#include <chrono>
#include <functional>

// Procedure threads run detached: the manager keeps no handle and may be deleted while detached
// tasks finish. They are counted process-wide so that whoever must can wait for their end.
bool StartUpgradeThread(std::function<void()> body);
int RunningUpgradeThreads();
// True when every counted thread ended within the real-time limit.
bool WaitForUpgradeThreads(std::chrono::milliseconds limit);
